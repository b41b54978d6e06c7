/*
 * Draws the bar along the bottom of the viewport, with page navigation on the left and the sharing
 * or room controls on the right. render_bottom_bar reads the page and the mode from app in each
 * frame and sends clicks to the page operations or to the hooks in app.commands. A page number
 * being typed is kept in ImGui's window storage between frames and turns the page only when the
 * edit ends. The bar leaves its height and the room button's rectangle in app.toolbars.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "client/actions/toolbar_ops.h"
#include "client/theme/painter.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "client/ui/toolbars/toolbars.h"

namespace client::ui::toolbars {

using platform::gui::Family;

namespace {

constexpr theme::Color kBarFill = theme::rgb(0x1E1A16);

// A premultiplied fill composed over the bar's own fill (straight alpha cannot hold colour
// above alpha).
theme::Color over_bar(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // The colour is already multiplied by its alpha, so only the background is scaled. For (88, 29,
  // 4, 25) over the bar's (30, 26, 22) the background keeps 230/255, which gives (115, 52, 24).
  // The 0.5 rounds to nearest and the minimum stops an overflow.
  const auto mix = [a](uint8_t c, uint8_t bg) {
    return static_cast<uint8_t>(std::min(255.0, c + bg * (1.0 - a / 255.0) + 0.5));
  };
  return theme::Color{mix(r, kBarFill.r), mix(g, kBarFill.g), mix(b, kBarFill.b), 255};
}

// Reads the frame padding in force at the call, so it must run under the same style as the button
// it measures; inside the bar that adds 12 to the text.
float button_width(std::string_view text, float font) {
  return theme::text_size(Family::Proportional, font, text).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// Sets its own padding of 6 by 3 and text size 12, so button_width, called under the bar's style,
// does not describe it; the width sum for the room adds the 12 by hand.
bool filled_button(const char* id, std::string_view text, theme::Color text_color, theme::Color fill, bool enabled) {
  ImGui::PushStyleColor(ImGuiCol_Button, ImGui::ColorConvertU32ToFloat4(fill.packed()));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 3));
  const bool clicked = text_button(id, text, text_color, 12, enabled);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  return clicked;
}

// Hooks may be empty. The buttons are also disabled in that case, by passing the hook's bool as
// their enabled flag.
void run(app::PdfViewerApp& app, const app::CommandHooks::Hook& hook) {
  if (hook) hook(app);
}

// Negative, to be distinct from 0 for nothing typed and from page numbers, which start at 1.
constexpr int kErased = -1;

// True for an empty text as well, since the loop then finds nothing to object to.
bool blank(const ImGuiInputTextState& s) {
  for (int i = 0; i < s.CurLenW; ++i)
    if (s.TextW[i] != ' ' && s.TextW[i] != '\t') return false;
  return true;
}

}  // namespace

void render_bottom_bar(app::PdfViewerApp& app, FrameEnv& env) {
  // Reset first, so that a hidden bar reports no height; the real one is stored at the end.
  app.toolbars.bottom_bar_height = 0;
  if (!app.tools.switches.show_bottom_bar || app.status.windows.full_screen) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot of (0, 1) pins the lower left corner, so the bar grows upwards when its content gets
  // taller.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x, vp->Pos.y + vp->Size.y), ImGuiCond_Always, ImVec2(0, 1));
  // The smallest and the largest width are equal, which leaves only the height to the automatic
  // sizing.
  ImGui::SetNextWindowSizeConstraints(ImVec2(vp->Size.x, 0), ImVec2(vp->Size.x, vp->Size.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(kBarFill.packed()));
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(theme::rgb(0x373028).packed()));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoFocusOnAppearing;  // a bar switched on leaves an open menu open
  const bool open = ImGui::Begin("##bottom_bar", nullptr, flags);
  // Begin has already used these styles, so they are removed before the content and do not reach
  // the items or the tooltip.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  if (open) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, 4));
    ImGui::PushFont(theme::font(Family::Proportional, 14));
    const size_t count = app::page_count(app);
    if (count > 0) {
      if (ImGui::Button("\u25C0")) app::previous_page(app);
      note_item("\u25C0");
      ImGui::SameLine();
      // current_page counts from zero and may lie past the end: 9 in a document of 5 pages shows
      // 5. The test for count > 0 keeps count - 1 from wrapping round.
      const int shown_page = static_cast<int>(std::min(app.board.current_page, count - 1) + 1);
      ImGui::SetNextItemWidth(56);
      // A click without a drag opens the field for typing, as a text field.
      ImGuiIO& io = ImGui::GetIO();
      // The setting applies to all of ImGui, so it is saved, switched on for this one field and
      // put back right after it.
      const bool click_to_type = io.ConfigDragClickToInputText;
      io.ConfigDragClickToInputText = true;
      // A typed number waits for Enter or for the field to lose focus, which take what the field
      // shows: nothing when it is empty. Escape keeps the page. A drag turns pages at once.
      const ImGuiID field = ImGui::GetID("##page_number");
      ImGuiStorage& typed_store = *ImGui::GetStateStorage();
      const ImGuiID typed_key = ImGui::GetID("##page_number_typed");
      // A number left over from another document must not turn a page in this one.
      if (new_document_for_field(field, app.board.document)) typed_store.SetInt(typed_key, 0);
      const int typed = typed_store.GetInt(typed_key, 0);  // 0: nothing typed, kErased: the field emptied
      // Read before the field is drawn and again after it: true then false marks the frame in
      // which the edit ended.
      const bool was_typing = ImGui::TempInputIsActive(field);
      // While typing, an edit is a change from what was typed before (from the page, once emptied).
      int number = was_typing && typed > 0 ? typed : shown_page;
      // A quarter of a page for each pixel, so dragging 40 pixels moves 10 pages. AlwaysClamp
      // covers typed numbers too: 99 in a document of 12 pages becomes 12.
      const bool changed = ImGui::DragInt("##page_number", &number, 0.25f, 1, static_cast<int>(count), "%d",
                                          ImGuiSliderFlags_AlwaysClamp);
      io.ConfigDragClickToInputText = click_to_type;
      const bool typing = ImGui::TempInputIsActive(field);
      // The field's own text, in the frames it is edited and the one that ends the edit.
      const ImGuiInputTextState* text = was_typing || typing ? ImGui::GetInputTextState(field) : nullptr;
      const bool empty = text && blank(*text);
      if (typing) {
        // During typing the number is only stored: entering 12 goes through 1 without visiting
        // page 1.
        if (empty) typed_store.SetInt(typed_key, kErased);
        else if (changed) typed_store.SetInt(typed_key, number);
      } else if (typed != 0 || (was_typing && changed)) {
        // The edit has just ended; clearing the entry keeps this branch from running again in the
        // next frame.
        typed_store.SetInt(typed_key, 0);
        // The last digit may come with the Enter; an emptied field never turns the page.
        const int chosen = was_typing && (changed || text) ? (empty ? kErased : number) : typed;
        if (!env.gui.input.key_pressed(platform::gui::Key::Escape) && chosen > 0 && chosen != shown_page)
          app::go_to_page_number(app, chosen);
      } else if (changed) {
        // Reached by a drag, where nothing was typed; number is already clamped to the existing
        // pages.
        app::go_to_page_number(app, number);
      }
      note_item("page number");
      ImGui::SameLine();
      const std::string of = "/ " + std::to_string(count);
      ImGui::TextUnformatted(of.c_str());
      ImGui::SameLine();
      if (ImGui::Button("\u25B6")) app::next_page(app);
      note_item("\u25B6");
    } else {
      // Without pages this keeps the bar as high as a row of buttons and gives the SameLine in
      // place an item to follow.
      ImGui::Dummy(ImVec2(0, ImGui::GetFrameHeight()));
    }

    // The right side, first item rightmost.
    const auto& st = ImGui::GetStyle();
    // The content region is relative to the window, so the window's position is added to get a
    // screen coordinate.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    auto place = [&](float width) {
      ImGui::SameLine();
      const float x = right - width;
      // Never moves left of the cursor: with right at 800 and a width of 300 the group starts at
      // 500, but at 560 if the page controls reach that far, so the two do not overlap.
      ImGui::SetCursorScreenPos(ImVec2(std::max(x, ImGui::GetCursorScreenPos().x), ImGui::GetCursorScreenPos().y));
    };
    if (std::holds_alternative<app::AppMode::LocalDocument>(app.mode.value)) {
      constexpr std::string_view kShare = "Share \U0001F517", kLocal = "\U0001F512 Local Only";
      const float w_share = button_width(kShare, 14);
      const float w_local = theme::text_size(Family::Proportional, 14, kLocal).x;
      place(w_share + st.ItemSpacing.x + w_local);
      // Painted directly, so the frame padding is added by hand to line the text up with the
      // button's; the Dummy below then reserves its space.
      theme::Painter(ImGui::GetWindowDrawList())
          .text(ImVec2(ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y + st.FramePadding.y),
                Family::Proportional, 14, theme::rgb(0xDCDCDC), kLocal);
      ImGui::Dummy(ImVec2(w_local, ImGui::GetFrameHeight()));
      ImGui::SameLine();
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const bool clicked = text_button("##share_local", kShare, theme::IVORY, 14, static_cast<bool>(app.commands.share_room));
      const ImVec2 end = ImGui::GetItemRectMax();
      // The share-room window opens above whichever of the two buttons was drawn.
      app.toolbars.room_button_rect = app::WidgetRect{at.x, at.y, end.x - at.x, end.y - at.y};
      if (clicked) run(app, app.commands.share_room);
    } else if (auto* room = std::get_if<app::AppMode::Room>(&app.mode.value)) {
      const std::string label = room->name ? "Room: " + *room->name + " (" + room->code + ")" : "Room: " + room->code;
      const bool presenting = app::is_presenting(app);
      // Starting is ruled out while presenting, so at most one of the two buttons is drawn.
      const bool start = !presenting && app::can_start_presenting(app);
      constexpr std::string_view kStop = "\u23F9 Stop Presenting", kStart = "\U0001F4E1 Start Presenting";
      // The whole group has to be measured before placing it. The optional part adds two gaps, 1
      // for the separator, the text at size 12 and the button's padding of 6 on each side.
      float width = button_width(label, 14);
      if (presenting || start)
        width += 2 * st.ItemSpacing.x + 1 + theme::text_size(Family::Proportional, 12, presenting ? kStop : kStart).x +
                 12;
      place(width);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      if (text_button("##room_button", label, theme::rgb(0x64C8FF), 14, static_cast<bool>(app.commands.open_room_window))) {
        // The button works as a toggle: it closes an open room window itself and leaves opening to
        // the hook.
        if (app.share.room_window_open) app.share.room_window_open = false;
        else run(app, app.commands.open_room_window);
      }
      const ImVec2 end = ImGui::GetItemRectMax();
      app.toolbars.room_button_rect = app::WidgetRect{at.x, at.y, end.x - at.x, end.y - at.y};
      // The flag lets the tooltip appear even when the button is disabled for want of a hook.
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", "Click to view connected users");
      if (presenting || start) {
        ImGui::SameLine();
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        ImGui::SameLine();
        if (presenting) {
          if (filled_button("##stop_presenting", kStop, theme::rgb(0xFF9B50), over_bar(88, 29, 4, 25),
                            static_cast<bool>(app.commands.stop_presenting)))
            run(app, app.commands.stop_presenting);
        } else if (filled_button("##start_presenting", kStart, theme::rgb(0x64DC8C), over_bar(4, 67, 29, 25),
                                 static_cast<bool>(app.commands.start_presenting))) {
          run(app, app.commands.start_presenting);
        }
      }
    }
    ImGui::PopFont();
    ImGui::PopStyleVar();
  }
  // Must come before End, while the bar is still the current window.
  app.toolbars.bottom_bar_height = ImGui::GetWindowSize().y;
  ImGui::End();
}

}  // namespace client::ui::toolbars
