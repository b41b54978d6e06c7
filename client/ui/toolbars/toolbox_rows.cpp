#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <optional>

#include "client/actions/frame_driver.h"
#include "client/actions/toolbar_ops.h"
#include "client/actions/zoom_span.h"
#include "client/theme/painter.h"
#include "client/tools/tool_change.h"
#include "client/ui/pending_phases.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "client/ui/toolbars/toolbars.h"

namespace client::ui::toolbars {

using platform::gui::Family;
using tools::ToolType;

namespace {

constexpr ImGuiWindowFlags kBarFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoFocusOnAppearing;  // a row switched on leaves an open menu open

// A panel across the window's width below the bars already drawn this frame.
bool begin_top_panel(app::PdfViewerApp& app, const char* id, theme::Color fill, theme::Color stroke, ImVec2 margin) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x, vp->Pos.y + app.toolbars.top_bars_height));
  ImGui::SetNextWindowSizeConstraints(ImVec2(vp->Size.x, 0), ImVec2(vp->Size.x, vp->Size.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(fill.packed()));
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(stroke.packed()));
  const bool open = ImGui::Begin(id, nullptr, kBarFlags);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  return open;
}

// Set when a panel's content no longer fits the height it was given (the window was resized and
// a row wrapped or unwrapped): its size follows one frame later, so that frame is asked for.
thread_local bool g_unsettled = false;

void end_top_panel(app::PdfViewerApp& app) {
  app.toolbars.top_bars_height += ImGui::GetWindowSize().y;
  const ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (std::fabs((w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y) - w->ContentSize.y) > 0.5f) g_unsettled = true;
  ImGui::End();
}

void separator() {
  ImGui::SameLine(0, 6);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float h = ImGui::GetFrameHeight();
  theme::Painter(ImGui::GetWindowDrawList())
      .line_segment(ImVec2(at.x, at.y), ImVec2(at.x, at.y + h), theme::Stroke{1.0f, theme::rgb(0x3C342C)});
  ImGui::Dummy(ImVec2(1, h));
  ImGui::SameLine(0, 6);
}

// The toolbox's items left to right, a further line started when the next one would run past
// the line's end: on the first line the pinned right end, below it the window's right edge. A
// separator between two groups is drawn only when both sides share a line.
class RowFlow {
 public:
  RowFlow(float first_end, float end) : first_end_(first_end), end_(end) {}
  // Before an item (or a group kept together) `width` wide.
  void next(float width) {
    constexpr float kSeparatorWidth = 6 + 1 + 6;
    const float gap = separator_ ? kSeparatorWidth : ImGui::GetStyle().ItemSpacing.x;
    const float line_end = first_line_ ? first_end_ : end_;
    if (ImGui::GetItemRectMax().x + gap + width <= line_end) {
      if (separator_) separator();
      else ImGui::SameLine();
    } else {
      first_line_ = false;  // the last item already moved the cursor onto a new line
    }
    separator_ = false;
  }
  void separator_next() { separator_ = true; }

 private:
  float first_end_, end_;
  bool first_line_ = true;
  bool separator_ = false;
};

// Items of a row that may wrap: a new line when the next item does not fit.
void wrap_before(float width) {
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width > right) return;
  ImGui::SameLine();
}

float tool_button_width(ToolType t, std::string_view label, float font) {
  const auto& st = ImGui::GetStyle();
  const auto& info = tools::tool_info(t);
  if (info.painted != tools::PaintedIcon::None)
    return toolbar_icon_side(font) + 4 + theme::text_size(Family::Proportional, font, label).x + 2 * st.FramePadding.x;
  return glyph_size(info.glyph, font).x +
         theme::text_size(Family::Proportional, font, " ").x + theme::text_size(Family::Proportional, font, label).x;
}

void tool_row(app::PdfViewerApp& app, std::span<const ToolType> row, float font, bool violin, bool piano,
              bool& first) {
  for (ToolType t : row) {
    const std::string_view label = tools::tool_label(t);
    if (!first) wrap_before(tool_button_width(t, label, font));
    first = false;
    if (render_selectable_tool_button(t, app.current_tool == t, label, font)) {
      if (violin) app::toggle_violin_tool(app, t);
      else if (piano) app::toggle_piano_tool(app, t);
      else app.current_tool = tools::toggled(app.current_tool, t);
    }
  }
}

template <class Hub>
void hub_buttons(app::PdfViewerApp& app, const std::array<Hub, 3>& hubs_list, float font, bool& first) {
  for (Hub hub : hubs_list) {
    ToolType t;
    std::span<const ToolType> tools_of;
    std::string_view label;
    if constexpr (std::is_same_v<Hub, tools::violin::ViolinHub>) {
      t = app::violin_hub_last(app, hub);
      tools_of = tools::violin::tools(hub);
      label = tools::violin::hub_label(hub);
    } else {
      t = app::piano_hub_last(app, hub);
      tools_of = tools::piano::tools(hub);
      label = tools::piano::hub_label(hub);
    }
    bool any = false;
    for (ToolType x : tools_of) any = any || x == app.current_tool;
    if (!first) wrap_before(tool_button_width(t, label, font) + 40);
    first = false;
    const auto chip = tools::row_chip(t);
    if (render_selectable_tool_button(t, any, label, font, chip.glyph, chip.painted))
      app.current_tool = tools::toggled(app.current_tool, t);
    if (ImGui::IsItemHovered()) {
      const std::string_view tip = tools::tool_label(t);
      ImGui::SetTooltip("%.*s", int(tip.size()), tip.data());
    }
    ImGui::SameLine();
    ImGui::PushID(label.data(), label.data() + label.size());
    if (ImGui::Button("\u23F7")) ImGui::OpenPopup("hub_menu");
    if (item_log()) note_item(std::string(label) + " \u23F7");
    if (ImGui::BeginPopup("hub_menu")) {
      for (ToolType x : tools_of)
        if (render_menu_tool_button(x, app.current_tool == x, tools::tool_label(x), font)) {
          app.current_tool = tools::toggled(app.current_tool, x);
          ImGui::CloseCurrentPopup();
        }
      ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::SameLine(0, 8);
    ImGui::Dummy(ImVec2(0, 0));
  }
}

// "×" and the flat/grouped switch at the row's right end.
void row_end(app::PdfViewerApp& app, bool violin) {
  const bool grouped = violin ? app.tools.switches.violin_toolbar_grouped : app.tools.switches.piano_toolbar_grouped;
  const char* group_label = grouped ? "\u229E" : "\u229F";
  const float w_close = ImGui::CalcTextSize("\u00D7").x, w_group = ImGui::CalcTextSize(group_label).x;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine();
  const float x = right - w_close - w_group - spacing;
  if (ImGui::GetCursorScreenPos().x > x) ImGui::NewLine();  // no room left on this line
  ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));  // pinned to the right edge
  if (ImGui::Selectable(grouped ? "\u229E##grouping" : "\u229F##grouping", false, 0, ImVec2(w_group, 0))) {
    if (violin) app::set_violin_toolbar_grouped(app, !grouped);
    else app::set_piano_toolbar_grouped(app, !grouped);
  }
  note_item(group_label);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", grouped ? "Show every tool (Flat)" : "Group the tools into three hubs");
  ImGui::SameLine();
  if (ImGui::Selectable("\u00D7##hide_row", false, 0, ImVec2(w_close, 0))) {
    if (violin) app::set_violin_toolbar(app, false);
    else app::set_piano_toolbar(app, false);
  }
  note_item("\u00D7");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", violin ? "Hide the violin toolbar" : "Hide the piano toolbar");
}

template <class Body>
void instrument_row(app::PdfViewerApp& app, const char* id, bool shown, Body&& body) {
  if (!shown || !app::rows_visible(app)) return;
  if (begin_top_panel(app, id, theme::rgb(0x1C1916), theme::rgb(0x342D26), ImVec2(14, 6))) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(5, 4));
    body();
    ImGui::PopStyleVar();
  }
  end_top_panel(app);
}

constexpr float kRowFont = 10.0f;

// While following with an own span: "Your zoom", a button that snaps to the presenter's zoom when
// the two differ.
void presenter_zoom_mark(app::PdfViewerApp& app, float font_size, RowFlow& flow) {
  if (!app.presence.follow_presenter || !app.presence.own_zoom_span) return;
  const bool differs = app::zoom_differs_from_presenter(app);
  const char* text = differs ? "Your zoom \u00B7 Match" : "Your zoom";
  flow.next(theme::text_size(Family::Proportional, font_size, text).x + 2 * ImGui::GetStyle().FramePadding.x);
  bool clicked = false;
  centred_bar_item(font_size, [&] {
    if (!differs) ImGui::BeginDisabled();
    clicked = ImGui::Button(differs ? "Your zoom \u00B7 Match##presenter_zoom" : "Your zoom##presenter_zoom");
    if (!differs) ImGui::EndDisabled();
    note_item(text, differs);
  });
  if (differs && ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", "This zoom is yours \u2014 the presenter cannot change it. Click to snap to their current zoom.");
  if (clicked && differs) app::snap_to_presenter_zoom(app);
}

// Typing a document that has ended left in the field `id`: dropped, never applied to the next one.
void forget_zoom_typing(ImGuiID id) {
  ImGuiStorage& store = *ImGui::GetStateStorage();
  store.SetBool(ImHashStr("typing", 0, id), false);
  store.SetFloat(ImHashStr("typed", 0, id), NAN);
}

// A number typed into the drag field `id`, in the frame the typing ends (Enter, a click away or
// Escape): the number the field showed, NaN when it was empty or Escape ended it; none otherwise.
std::optional<float> typed_zoom_percent(ImGuiID id, bool escape) {
  ImGuiStorage& store = *ImGui::GetStateStorage();
  const ImGuiID typing_key = ImHashStr("typing", 0, id), typed_key = ImHashStr("typed", 0, id);
  const bool typing = ImGui::TempInputIsActive(id), was = store.GetBool(typing_key);
  float typed = store.GetFloat(typed_key, NAN);
  // The text as it stands now, while the text state is still this field's (the last digit may
  // come in the frame of the Enter).
  if (const ImGuiInputTextState* s = ImGui::GetInputTextState(id); s && (typing || was)) {
    typed = NAN;
    ImGui::DataTypeApplyOpFromText(s->TextA.Data, s->InitialTextA.Data, ImGuiDataType_Float, &typed, nullptr);
  }
  store.SetBool(typing_key, typing);
  store.SetFloat(typed_key, typing ? typed : NAN);
  if (typing || !was) return std::nullopt;
  return escape ? NAN : typed;
}

// The eye: green while page turning runs; struck through and muted while paused.
void hands_free_toolbar_button(app::PdfViewerApp& app, FrameEnv& env) {
  const bool paused = app::hands_free_paused(app);
  const theme::Color color = paused ? theme::rgb(0x968E84) : theme::rgb(0xA7C878);
  if (text_button("##hands_free", "\U0001F441", color, 14)) {
    app::toggle_hands_free_pause(app, env.gui.time());
    env.gui.repaint->request();
  }
  if (paused) {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const float y = (a.y + b.y) * 0.5f, pad = ImGui::GetStyle().FramePadding.x;
    theme::Painter(ImGui::GetWindowDrawList())
        .line_segment(ImVec2(a.x + pad, y), ImVec2(b.x - pad, y), theme::Stroke{1.0f, color});
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", paused ? "Hands-free page turning is paused. Click to resume (Ctrl+Shift+A)"
                                   : "Hands-free page turning is on. Click to pause (Ctrl+Shift+A)");
}

}  // namespace

void render_guitar_toolbar(app::PdfViewerApp& app) {
  instrument_row(app, "##guitar_row", app.tools.switches.show_guitar_toolbar, [&] {
    bool first = true;
    tool_row(app, tools::kGuitarRowTools, kRowFont, false, false, first);
  });
}

void render_music_toolbar(app::PdfViewerApp& app) {
  instrument_row(app, "##music_row", app.tools.switches.show_music_toolbar, [&] {
    bool first = true;
    tool_row(app, tools::kMusicRowTools, kRowFont, false, false, first);
  });
}

void render_violin_toolbar(app::PdfViewerApp& app) {
  instrument_row(app, "##violin_row", app.tools.switches.show_violin_toolbar, [&] {
    bool first = true;
    if (app.tools.switches.violin_toolbar_grouped) hub_buttons(app, tools::violin::kHubs, kRowFont, first);
    else tool_row(app, tools::violin::kRowTools, kRowFont, true, false, first);
    row_end(app, true);
  });
}

void render_piano_toolbar(app::PdfViewerApp& app) {
  instrument_row(app, "##piano_row", app.tools.switches.show_piano_toolbar, [&] {
    bool first = true;
    if (app.tools.switches.piano_toolbar_grouped) hub_buttons(app, tools::piano::kHubs, kRowFont, first);
    else tool_row(app, tools::piano::kRowTools, kRowFont, false, true, first);
    row_end(app, false);
  });
}

void render_toolbox(app::PdfViewerApp& app, FrameEnv& env) {
  if (app.status.windows.full_screen) return;
  if (begin_top_panel(app, "##toolbox", theme::rgb(0x221E1A), theme::rgb(0x3C342C), ImVec2(14, 8))) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(5, 4));
    const float first_top = ImGui::GetCursorScreenPos().y;
    ImGui::PushFont(theme::font(Family::Proportional, 14));
    ImGui::BeginGroup();
    render_menu_items(app, env);
    ImGui::EndGroup();
    ImGui::PopFont();
    constexpr float kFont = 10.5f;
    // The right end is pinned to the first line's right edge; what does not fit before it goes
    // onto further lines below.
    const bool hands_free = app.history().config.hands_free.enabled;
    const auto& st = ImGui::GetStyle();
    const float pad = 2 * st.FramePadding.x;
    const auto text_w = [](float font, std::string_view s) { return theme::text_size(Family::Proportional, font, s).x; };
    const auto glyph_label_w = [&](std::string_view glyph, std::string_view label) {
      return text_w(kFont, glyph) + text_w(kFont, " ") + text_w(kFont, label) + pad;
    };
    const float close_w = glyph_label_w("\u274C", "Close");
    const float gear_w = text_w(14, "\u2699") + pad;
    const float eye_w = hands_free ? ImGui::CalcTextSize("\U0001F441").x + pad + st.ItemSpacing.x : 0;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const float end_x = std::floor(right - close_w - gear_w - eye_w - st.ItemSpacing.x);
    RowFlow flow(end_x - st.ItemSpacing.x, right);
    flow.separator_next();
    if (!app.read_only) {
      for (ToolType t : tools::kToolboxTools) {
        const std::string_view label = tools::tool_label(t);
        flow.next(tool_button_width(t, label, kFont));
        if (render_selectable_tool_button(t, app.current_tool == t, label, kFont))
          app.current_tool = tools::toggled(app.current_tool, t);
        if (t == ToolType::MagicPen && ImGui::IsItemHovered())
          ImGui::SetTooltip("%s", "Draws like the Pencil. Hold still for a moment to open a dial of other tools.");
      }
      flow.separator_next();
      // Undo and Redo go onto a further line together.
      const float undo_w = glyph_label_w("\u21A9", "Undo"), redo_w = glyph_label_w("\u21AA", "Redo");
      flow.next(undo_w + st.ItemSpacing.x + redo_w);
      if (format_tool_label_selectable("Undo", "\u21A9", "Undo", false, kFont, true)) app::undo_step(app);
      flow.next(redo_w);
      if (format_tool_label_selectable("Redo", "\u21AA", "Redo", false, kFont, true)) app::redo_step(app);
      flow.separator_next();
    }
    // The zoom controls in the row's text size, on the tool buttons' centre line; the three go
    // onto a further line together.
    const float out_w = text_w(kFont, "- Zoom Out") + pad, in_w = text_w(kFont, "+ Zoom In") + pad;
    constexpr float kPercentW = 64;
    const float zoom_before = app.zoom;
    flow.next(out_w + kPercentW + in_w + 2 * st.ItemSpacing.x);
    centred_bar_item(kFont, [&] {
      if (ImGui::Button("- Zoom Out")) app::zoom_step(app, 0.8f);
      note_item("- Zoom Out");
    });
    flow.next(kPercentW);
    const long shown = app::zoom_percent(app.zoom);
    float pct = static_cast<float>(shown);
    centred_bar_item(kFont, [&] {
      ImGui::SetNextItemWidth(kPercentW);
      // A click without a drag opens the field for typing, as the page field does.
      ImGuiIO& io = ImGui::GetIO();
      const bool click_to_type = io.ConfigDragClickToInputText;
      io.ConfigDragClickToInputText = true;
      const ImGuiID field = ImGui::GetID("##zoom_percent");
      if (new_document_for_field(field, app.board.document)) forget_zoom_typing(field);
      const bool changed =
          ImGui::DragFloat("##zoom_percent", &pct, 5.0f, 20.0f, 500.0f, "%.0f%%", ImGuiSliderFlags_AlwaysClamp);
      io.ConfigDragClickToInputText = click_to_type;
      // A typed number waits until it is done: Enter, or a click away, takes what the field shows;
      // Escape, or a number that comes to the zoom shown once held within the field's range,
      // keeps the zoom. A drag zooms at once.
      if (const auto typed = typed_zoom_percent(field, env.gui.input.key_pressed(platform::gui::Key::Escape))) {
        if (std::isfinite(*typed) && std::lround(app::clamp_zoom_percent(*typed)) != shown)
          app::set_zoom_percent(app, *typed);
      } else if (changed && !ImGui::TempInputIsActive(field)) {
        app::set_zoom_percent(app, pct);
      }
      note_item("zoom percent");
    });
    flow.next(in_w);
    centred_bar_item(kFont, [&] {
      if (ImGui::Button("+ Zoom In")) app::zoom_step(app, 1.2f);
      note_item("+ Zoom In");
    });
    if (app.zoom != zoom_before) app::note_user_zoom_change(app);
    presenter_zoom_mark(app, kFont, flow);

    // The right end on the first line, first item rightmost.
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(end_x, first_top));
    if (hands_free) {
      hands_free_toolbar_button(app, env);
      ImGui::SameLine();
    }
    if (text_button("\u2699##preferences", "\u2699", theme::BRASS, 14)) app::open_preferences(app);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Preferences (Ctrl+,)");
    ImGui::SameLine();
    if (format_tool_label_selectable("Close", "\u274C", "Close", false, kFont, true)) app::close_from_toolbox(app);
    ImGui::PopStyleVar();
  }
  end_top_panel(app);
}

void render_toolbars(app::PdfViewerApp& app, FrameEnv& env, app::FrameCtx&) {
  app.toolbars.top_bars_height = 0;
  g_unsettled = false;
  if (auto* log = item_log()) log->items.clear();
  render_toolbox(app, env);
  render_guitar_toolbar(app);
  app::note_tool_change(app);
  render_music_toolbar(app);
  app::note_tool_change(app);
  render_violin_toolbar(app);
  app::note_tool_change(app);
  render_piano_toolbar(app);
  app::note_tool_change(app);
  if (g_unsettled) env.gui.repaint->request();
}

}  // namespace client::ui::toolbars
