/*
 * Draws the preferences window anew each frame from the application's state: header, tab column,
 * then the chosen page. A tab click writes the chosen tab into the window state, and the page
 * dispatcher reads it later in the same frame, so the new page shows at once. The switches flip a
 * local copy and hand the new value to a setter of the application, except Mine Only, which is
 * bound straight to the view's field. A close by icon or Escape is applied only after the window
 * has been ended.
 */
#include "client/ui/preferences/preferences_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>

#include "client/actions/toolbar_ops.h"
#include "client/theme/controls.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"

namespace client::ui::preferences {

namespace th = client::theme;
using app::SettingsTab;
using platform::gui::Family;
using platform::gui::Key;

namespace {

constexpr float kWidth = 660, kHeight = 500;
constexpr float kTabColumn = 160;
constexpr th::Color kSwitchOnFill = th::rgba(0x99, 0xB7, 0x6E, 217);
constexpr th::Color kSwitchOnEdge = th::rgb(0xA7C878);
constexpr th::Color kKnobOn = th::rgb(0x120F0C);
constexpr th::Color kTabHoverFill = th::rgba(70, 58, 45, 140);

struct Tab {
  SettingsTab tab;
  std::string_view title;
};
// The order here is the order on screen only: selection goes by the enum value, so rows can be
// moved freely. A new tab needs a row here and a case in page().
constexpr std::array<Tab, 5> kTabs = {{{SettingsTab::General, "General"},
                                       {SettingsTab::DisplayBoard, "Display & Board"},
                                       {SettingsTab::AutoPageTurn, "Auto Page Turn"},
                                       {SettingsTab::ToolsMarkups, "Tools & Markups"},
                                       {SettingsTab::AccountRooms, "Account & Rooms"}}};

// The text goes through "%s" because SetTooltip takes a format string; a percent sign in it would
// otherwise be read as a conversion.
void tooltip_when(bool hovered, const char* text) {
  if (hovered) ImGui::SetTooltip("%s", text);
}

// The modal rule: a 1-point line in white at alpha 16, then 8 of space.
void modal_rule() {
  th::Response r = th::allocate(ImVec2(th::available_width(), 1), th::Sense::Hover);
  th::painter().rect_filled(r.rect, 0, th::with_alpha(th::WHITE, 16));
  th::add_space(8);
}

void key_row(const std::string& keys, std::string_view description) {
  th::control_row(22, [&] {
    th::count_badge_tinted(keys, th::BRASS);
    th::add_space(8);
    th::label(description, 13, th::IVORY, Family::Proportional, false);
  });
  th::add_space(4);
}

// There is no default case: a tab value without a case of its own draws an empty page.
void page(app::PdfViewerApp& app, SettingsTab tab) {
  switch (tab) {
    case SettingsTab::General: general_page(app); break;
    case SettingsTab::DisplayBoard: display_page(app); break;
    case SettingsTab::AutoPageTurn: auto_page_turn_page(app); break;
    case SettingsTab::ToolsMarkups: tools_page(app); break;
    case SettingsTab::AccountRooms: account_page(); break;
  }
}

}  // namespace

th::Response tab_button(std::string_view label, bool selected) {
  th::Response r = th::allocate(ImVec2(th::available_width(), 34), th::Sense::Click, label);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // The row's space and its click are already taken above, so leaving out the painting of a
  // clipped row changes neither the layout nor the result.
  if (!ImGui::IsRectVisible(r.rect.min, r.rect.max)) return r;
  th::Painter p = th::painter();
  th::Color text = th::IVORY;
  if (selected) {
    p.rect_filled(r.rect, 8, th::with_alpha(th::BRASS, 45));
    p.rect_stroke(r.rect, 8, th::Stroke{1, th::BRASS});
    const float cy = r.rect.center().y;
    // The accent bar covers 4 to 7 from the left edge and is 14 high. The selected title starts at
    // 15 instead of 12 to stand clear of it.
    p.rect_filled(th::Rect{ImVec2(r.rect.min.x + 4, cy - 7), ImVec2(r.rect.min.x + 7, cy + 7)}, 1.5f, th::BRASS);
    text = th::BRASS_LIGHT;
  } else if (r.hovered) {
    p.rect_filled(r.rect, 8, kTabHoverFill);
    p.rect_stroke(r.rect, 8, th::Stroke{1, th::EDGE});
    text = th::CREAM;
  }
  const std::string_view shown = th::display_text(label);
  const ImVec2 ts = th::text_size(Family::Proportional, 14, shown);
  p.text(ImVec2(r.rect.min.x + (selected ? 15 : 12), r.rect.center().y - ts.y * 0.5f), Family::Proportional, 14, text,
         shown);
  return r;
}

// Flips `value` before painting, so the track already shows the new state in the frame of the
// click.
th::Response switch_(bool& value, std::string_view label, float text_size) {
  const std::string_view shown = th::display_text(label);
  const ImVec2 ts = th::text_size(Family::Proportional, text_size, shown);
  // 46 is the 36 of the track plus the 10 before the text; the height never falls below the
  // track's 20.
  th::Response r = th::allocate(ImVec2(ts.x + 46, std::max(ts.y, 20.0f)), th::Sense::Click, label);
  if (r.clicked) {
    value = !value;
    r.changed = true;
  }
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Runs before the clipping test, so the animation is fed every frame the switch is laid out,
  // painted or not.
  const float t = th::animate_bool(r.id, value, th::spacing().animation_time);
  if (!ImGui::IsRectVisible(r.rect.min, r.rect.max)) return r;
  th::Painter p = th::painter();
  const float cy = r.rect.center().y;
  const th::Rect track{ImVec2(r.rect.min.x, cy - 10), ImVec2(r.rect.min.x + 36, cy + 10)};
  if (value) {
    p.rect_filled(track, 10, kSwitchOnFill);
    p.rect_stroke(track, 10, th::Stroke{1.5f, kSwitchOnEdge});
  } else {
    p.rect_filled(track, 10, th::WELL_HOVER);
    p.rect_stroke(track, 10, th::Stroke{1.5f, r.hovered ? th::BRASS : th::MUTED});
  }
  // The knob's centre slides from 10 (t = 0) to 26 (t = 1); with radius 7 it keeps 3 clear of
  // either end of the 36 wide track. Only the position is animated, the colours change at once.
  p.circle(ImVec2(track.min.x + 10 + 16 * t, cy), 7, value ? kKnobOn : th::MUTED);
  p.text(ImVec2(track.max.x + 10, cy - ts.y * 0.5f), Family::Proportional, text_size, th::IVORY, shown);
  return r;
}

void section(std::string_view title) {
  th::add_space(12);
  th::eyebrow(title);
  th::add_space(4);
}

void hint(std::string_view text) { th::label(text, 12, th::MUTED); }

// The keys are plain text and bind nothing: a shortcut changed elsewhere must be changed here as
// well.
void general_page(app::PdfViewerApp&) {
  section("KEYBOARD");
  const std::string mod = "Ctrl";
  key_row(mod + "+,", "Open Preferences");
  key_row(mod + "+Shift+A", "Pause or resume hands-free page turning");
  key_row("Page Up / Page Down", "Move through the score a screen at a time");
  key_row("F11", "Fullscreen");
}

void display_page(app::PdfViewerApp& app) {
  section("BOARD");
  auto& sw = app.tools.switches;
  // The switch flips this copy, so the stored flag still has its old value when the setter is
  // called.
  bool tip = sw.show_tip_bar;
  if (switch_(tip, "Tip Bar", 15).changed) app::set_tip_bar(app, tip);
  bool bottom = sw.show_bottom_bar;
  if (switch_(bottom, "Bottom Bar", 15).changed) app::set_bottom_bar(app, bottom);
  // Edits the view's field in place, so no setter runs; the response serves only for the tooltip.
  tooltip_when(switch_(app.view.mine_only, "Mine Only", 15).hovered, "Show only the markups you made");
}

void tools_page(app::PdfViewerApp& app) {
  section("SECONDARY TOOLBAR");
  hint("One at a time: turning one on puts the others away.");
  // A reference, not a copy: each reload of `v` below sees the flags as the setters called earlier
  // in this frame left them.
  const auto& sw = app.tools.switches;
  bool v = sw.show_guitar_toolbar;
  if (switch_(v, "Guitar toolbar", 15).changed) app::set_guitar_toolbar(app, v);
  v = sw.show_music_toolbar;
  if (switch_(v, "Music toolbar", 15).changed) app::set_music_toolbar(app, v);
  v = sw.show_violin_toolbar;
  if (switch_(v, "Violin toolbar", 15).changed) app::set_violin_toolbar(app, v);
  // Tests the live flag after the setter has run, not `v`, so the grouping switch follows the
  // toolbar's actual state.
  if (sw.show_violin_toolbar) {
    v = sw.violin_toolbar_grouped;
    if (switch_(v, "Group the violin tools into three hubs", 15).changed) app::set_violin_toolbar_grouped(app, v);
  }
  v = sw.show_piano_toolbar;
  if (switch_(v, "Piano toolbar", 15).changed) app::set_piano_toolbar(app, v);
  if (sw.show_piano_toolbar) {
    v = sw.piano_toolbar_grouped;
    if (switch_(v, "Group the piano tools into three hubs", 15).changed) app::set_piano_toolbar_grouped(app, v);
  }
}

void account_page() {
  section("ACCOUNT");
  hint("Your account settings and signing out are on the start screen, behind the gear symbol \u2699 beside your name.");
  section("ROOMS");
  hint("Who can edit a room is set when you share it, from Collaboration \u25B8 Share Room.");
}

void render_preferences_window(app::PdfViewerApp& app, FrameEnv& env) {
  auto& w = app.status.windows;
  if (!w.preferences_open) return;
  bool keep_open = true;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot of 0.5 puts the window's middle on the viewport's middle, and ImGuiCond_Always keeps
  // it there when the main window is resized.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  // In a window shorter than that, as tall as the window allows: the page area scrolls.
  constexpr float kEdge = 8;
  // A viewport 900 high gives 500, one 400 high gives 384, and one 150 high stops at the floor of
  // 200. The width is not adapted.
  ImGui::SetNextWindowSize(ImVec2(kWidth, std::clamp(vp->Size.y - 2 * kEdge, 200.0f, kHeight)), ImGuiCond_Always);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                     ImGuiWindowFlags_NoScrollWithMouse;
  if (th::begin_framed_window("Preferences", nullptr, th::modal_frame(), flags)) {
    // Repeated every frame, so a window that came forward in the meantime does not stay above this
    // one.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // Header.
    th::control_row(34, [&] {
      th::label("Preferences", 20, th::IVORY, Family::Proportional, false);
      // Fills the row up to the icon's 34, which puts the icon at the right edge; the maximum
      // keeps a narrow row from giving a negative space.
      th::add_space(std::max(0.0f, th::available_width() - 34));
      const th::Response close = th::icon_button_sized(th::icon_close, th::MUTED, 34, "##prefs_close");
      tooltip_when(close.hovered, "Close (Esc)");
      if (close.clicked) keep_open = false;
    });
    modal_rule();

    // Body: tab column, separator, page area.
    const ImVec2 at = th::cursor();
    // Position and size are read before the tab column moves the cursor, as the separator and the
    // page are both placed from them.
    const float body_w = th::available_width();
    // At least 1, because ImGui takes a child size of zero or less as relative to the space left.
    const float body_h = std::max(1.0f, th::available_height());
    {
      th::Region tabs(kTabColumn, false);
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 4));
      // On a click the buttons are painted with the selection as it stood when each was reached,
      // so the highlight is fully right from the next frame on.
      for (const Tab& t : kTabs)
        if (tab_button(t.title, w.preferences_tab == t.tab).clicked) w.preferences_tab = t.tab;
      ImGui::PopStyleVar();
      tabs.end();
    }
    const float sep_x = at.x + kTabColumn + 3;
    th::painter().line_segment(ImVec2(sep_x, at.y + 30), ImVec2(sep_x, at.y + body_h - 30),
                               th::visuals().noninteractive.bg_stroke);
    const float page_x = at.x + kTabColumn + 6;
    ImGui::SetCursorScreenPos(ImVec2(page_x, at.y));
    if (ImGui::BeginChild("##prefs_page", ImVec2(std::max(1.0f, at.x + body_w - page_x), body_h), false,
                          ImGuiWindowFlags_NoBackground)) {
      // Gives each tab its own id scope, so equal labels on two pages do not share widget state
      // such as the knob's animation.
      ImGui::PushID(static_cast<int>(w.preferences_tab));
      page(app, w.preferences_tab);
      ImGui::PopID();
    }
    // ImGui requires EndChild whatever BeginChild returned, hence its place outside the if.
    ImGui::EndChild();
  }
  th::end_framed_window();
  // Both ways of closing take effect here, after the window's end: this frame is drawn whole and
  // the next call returns at the top.
  if (!keep_open || env.gui.input.key_pressed(Key::Escape)) w.preferences_open = false;
}

}  // namespace client::ui::preferences
