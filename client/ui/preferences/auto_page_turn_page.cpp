// The "Auto Page Turn" page: hands-free on or off, how far a scroll moves, and per gesture its
// action, its sensitivity and its live meters. Every frame starts from the user state and ends
// with one write when something changed.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/app/pdf_viewer_app.h"
#include "client/actions/hands_free_settings.h"
#include "client/hands_free/viewport.h"
#include "client/theme/controls.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"
#include "client/ui/preferences/hands_free_page.h"
#include "client/ui/preferences/preferences_window.h"
#include "platform/gui/gui_context.h"

namespace client::ui::preferences {

namespace th = client::theme;
using platform::gui::Family;
using shared::gesture::GestureType;

namespace {

constexpr th::Color kGreen = th::rgb(0xA7C878);
constexpr th::Color kSliderIdle = th::rgb(0x3A3127);
constexpr th::Color kSliderHot = th::rgb(0x483D30);
constexpr th::Color kBoxOpen = th::rgb(0x26201A);
constexpr th::Color kBoxHover = th::rgb(0x221C17);
constexpr th::Color kRowHoverFill = th::rgba(70, 58, 45, 140);
constexpr th::Color kPeakLine = th::rgba(0xB7, 0xA8, 0x8B, 153);
constexpr th::Color kThresholdLine = th::rgb(0xD66A54);
constexpr float kChipGapX = 8, kChipGapY = 6, kChipHeight = 34;
constexpr float kBoxW = 200, kBoxH = 30, kRowH = 26;
constexpr float kSliderW = 140, kSliderH = 18;
constexpr float kBarW = 220, kBarH = 10;

// In the order the chips stand. gesture_block uses this table both to label chip i and to turn a
// clicked index back into a level, so reordering it moves label and value together.
constexpr std::array<GestureSensitivity, 5> kLevels = {GestureSensitivity::Low, GestureSensitivity::Medium,
                                                       GestureSensitivity::High, GestureSensitivity::UltraHigh,
                                                       GestureSensitivity::Maximum};

// The foot (screen y) of the action list open this frame, or 0: the page reaches down to it.
thread_local float g_open_list_foot = 0;

// An open action list counts as the page's content: the page reaches below it and scrolls so
// that the whole list shows inside the page area.
void reach_open_list() {
  // Read and cleared in one step: an open list writes its foot again each frame, so once it closes
  // the page returns to its own height.
  const float foot = std::exchange(g_open_list_foot, 0.0f);
  if (foot <= 0) return;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // The filler takes up just what is missing between the end of the content and the foot, and
  // nothing when the content already reaches further down.
  if (foot > w->DC.CursorPos.y) ImGui::Dummy(ImVec2(0, foot - w->DC.CursorPos.y));
  // How far the list hangs below the visible area. With the foot at 640 and the area ending at
  // 600, the page scrolls 40 points further. The half-point tolerance keeps a rounding remainder
  // from asking for a repaint on every frame.
  const float over = foot - w->InnerClipRect.Max.y;
  if (over > 0.5f) {
    ImGui::SetScrollY(w->Scroll.y + over);
    platform::gui::gui().repaint->request();  // the page's new height takes a frame to scroll into
  }
}

// Text formatted into a fixed buffer: no allocation per frame.
struct Short {
  // Filled without a terminating zero, so read it through view(), which carries the length. The
  // view points into this object and must not outlive it.
  char buf[96];
  size_t n = 0;
  template <class... A>
  explicit Short(fmt::format_string<A...> f, A&&... a) {
    // format_to_n reports the length the whole text would have had, not what it wrote. A text of
    // 120 bytes leaves 95 in the buffer and returns 120, so the length is cut to 95 below; without
    // that view() would run past the end.
    n = fmt::format_to_n(buf, sizeof buf - 1, f, std::forward<A>(a)...).size;
    n = std::min(n, sizeof buf - 1);
  }
  std::string_view view() const { return {buf, n}; }
};

// Text width at 13 points plus the padding on both sides: a 40-point label with padding 12 gives
// 64. chip_row needs this before it draws the chip, to choose between a gap and a new line.
float chip_width(std::string_view label) {
  return th::text_size(Family::Proportional, 13, label).x + 2 * th::spacing().button_padding.x;
}

// Chips left to right, wrapping onto a new line when the next one does not fit. `label(i)` gives
// chip i's text, `on(i)` its state; returns the index clicked or -1.
template <class Label, class On>
int chip_row(size_t count, Label&& label, On&& on) {
  int clicked = -1;
  th::control_row(kChipHeight, [&] {
    for (size_t i = 0; i < count; ++i) {
      // Kept in a local because the views taken from it below point into its buffer.
      const auto text = label(i);
      const float w = chip_width(text.view());
      if (i > 0) {
        // The gap counts as part of the next chip's need: with 90 points left, a chip of 85 needs
        // 93 and goes to the next line. The first chip skips this test, so a chip wider than the
        // row does not leave an empty line above it.
        if (th::available_width() < kChipGapX + w) th::control_row_break(kChipGapY);
        else th::add_space(kChipGapX);
      }
      if (th::toggle_chip(text.view(), on(i)).clicked) clicked = int(i);
    }
  });
  return clicked;
}

// The comparison is exact, so the mark goes to a preset stored as the very float 0.3f. Formatting
// without decimals hides float noise: 0.3f times 100 still reads 30%.
Short preset_label(float preset) {
  if (preset == 0.3f) return Short("{:.0f}% (Default)", preset * 100);
  return Short("{:.0f}%", preset * 100);
}

// Whole percents 5..100 in steps of 5; true when the user moved it to another value.
bool percent_slider(int& value) {
  const th::Response r = th::allocate(ImVec2(kSliderW, kSliderH), th::Sense::ClickAndDrag, "##hf_scroll_slider");
  // The handle's radius is 18 / 2.5 = 7.2, and its centre travels the width less one radius at
  // each end, 140 − 14.4 = 125.6 points, so the handle stays inside the control at both extremes.
  const float radius = kSliderH / 2.5f;
  const float left = r.rect.min.x + radius, span = std::max(1.0f, kSliderW - 2 * radius);
  bool changed = false;
  if (r.held) {
    // While held, the pointer may leave the control; clamping then pins the value to the nearer
    // end.
    const float t = std::clamp((ImGui::GetIO().MousePos.x - left) / span, 0.0f, 1.0f);
    // Nineteen steps between twenty stops: t = 0.3 gives 5.7, rounds to 6, and makes 5 + 30 = 35.
    const int v = 5 + 5 * int(std::lround(t * 19));
    // Holding the handle still, or moving it within one step, reports no change, so the caller
    // leaves the share as it is.
    if (v != value) {
      value = v;
      changed = true;
    }
  }
  if (r.hovered || r.held) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  th::Painter p = th::painter();
  const float cy = r.rect.center().y;
  // Uses the value just set, so the handle follows the pointer in the same frame. A value of 35
  // sits 30/95 of the way along; one outside 5..100 is drawn at the nearer end.
  const float hx = left + span * float(std::clamp(value, 5, 100) - 5) / 95.0f;
  const float rail = std::max(2.0f, std::floor(kSliderH / 4));
  p.rect_filled(th::Rect{ImVec2(r.rect.min.x, cy - rail), ImVec2(r.rect.max.x, cy + rail)}, rail, kSliderIdle);
  p.rect_filled(th::Rect{ImVec2(r.rect.min.x, cy - rail), ImVec2(hx, cy + rail)}, rail, th::BRASS);
  const auto& v = th::visuals();
  const th::WidgetVisuals& state = r.held ? v.active : r.hovered ? v.hovered : v.inactive;
  p.circle(ImVec2(hx, cy), radius, r.held || r.hovered ? kSliderHot : kSliderIdle, state.fg_stroke);
  return changed;
}

// Both shares not numbers count as equal, so an unreadable share is not written every frame.
bool same_config(const GestureConfig& a, const GestureConfig& b) {
  if (a == b) return true;
  // Reached when the plain comparison fails, which an unreadable share causes even against itself.
  // If either share is a number the configurations do differ, and picking a preset over an
  // unreadable share is therefore saved.
  if (!std::isnan(a.mapping.scroll_percent) || !std::isnan(b.mapping.scroll_percent)) return false;
  // Both shares are unreadable here. They are blanked in copies and the rest compared, so a
  // changed action or sensitivity still counts as a difference.
  GestureConfig x = a, y = b;
  x.mapping.scroll_percent = y.mapping.scroll_percent = 0;
  return x == y;
}

// The chips and the slider edit the same share. The chips run first, so a clicked preset already
// shows on the slider in this frame.
void scroll_controls(float& share) {
  section("SCROLL DISPLACEMENT");
  const int chip = chip_row(
      kScrollPresets.size(), [](size_t i) { return preset_label(kScrollPresets[i]); },
      [&](size_t i) { return std::fabs(share - kScrollPresets[i]) < 0.001f; });
  if (chip >= 0) share = kScrollPresets[size_t(chip)];

  th::add_space(8);
  th::FrameStyle frame;
  frame.inner = {12, 12, 8, 8};
  frame.radius = 12;
  frame.fill = th::WELL;
  frame.stroke = {1, th::EDGE};
  th::framed(frame, [&] {
    // The snapped value is for display: a share lying between steps is shown rounded but stays as
    // stored until a chip or the slider changes it.
    int value = int(std::lround(100 * client::hands_free::viewport::snap_scroll_percent(share)));
    const float custom_w = th::text_size(Family::Proportional, 12, "Custom:").x;
    // Measured from the widest reading, so the row keeps its width as the number goes from one
    // digit to three.
    const float readout_w = th::text_size(Family::Proportional, 13, "100%").x;
    th::Region row(custom_w + 10 + kSliderW + 10 + readout_w);
    th::control_row(kSliderH, [&] {
      th::label("Custom:", 12, th::MUTED, Family::Proportional, false);
      th::add_space(10);
      if (percent_slider(value)) share = client::hands_free::viewport::snap_scroll_percent(float(value) / 100.0f);
      th::add_space(10);
      // Built after the slider has run, so the number matches the handle while it is dragged.
      const Short readout("{:.0f}%", float(value));
      th::label(readout.view(), 13, th::BRASS_LIGHT, Family::Proportional, false);
    });
    row.end();
  });
  hint("How far a scroll moves, as a share of the window. Page Down and Page Up always turn a whole page.");
}

}  // namespace

// LipLeft leaves the switch for the final return, which also answers for a value outside the
// enumeration, so each path returns a text. The other switches over enumerations that return a
// value here are built the same way.
std::string_view Gesture::title() const {
  switch (type) {
    case GestureType::LongBlink: return "Long Blink";
    case GestureType::LipRight: return "Lip Right";
    case GestureType::LipLeft: break;
  }
  return "Lip Left";
}

std::string_view Gesture::hint() const {
  switch (type) {
    case GestureType::LongBlink: return "Close both eyes and hold them shut. Ordinary blinks never count.";
    case GestureType::LipRight: return "Hold your lips to your right.";
    case GestureType::LipLeft: break;
  }
  return "Hold your lips to your left.";
}

// The reference points into the given config, so whoever assigns to it edits that config in place;
// it is valid as long as the config is.
NavAction& Gesture::action(GestureConfig& config) const {
  switch (type) {
    case GestureType::LongBlink: return config.mapping.long_blink;
    case GestureType::LipRight: return config.mapping.lip_right;
    case GestureType::LipLeft: break;
  }
  return config.mapping.lip_left;
}

// Also a reference into the given config: gesture_block assigns the clicked level through it.
GestureSensitivity& Gesture::sensitivity(GestureConfig& config) const {
  switch (type) {
    case GestureType::LongBlink: return config.sensitivity.long_blink;
    case GestureType::LipRight: return config.sensitivity.lip_right;
    case GestureType::LipLeft: break;
  }
  return config.sensitivity.lip_left;
}

// These texts also seed the row ids in draw_action_dropdown, so two actions offered there must not
// share a label.
std::string_view action_label(NavAction action) {
  switch (action) {
    case NavAction::PageDown: return "Page Down";
    case NavAction::PageUp: return "Page Up";
    case NavAction::ScrollDown: return "Scroll Down %";
    case NavAction::ScrollUp: return "Scroll Up %";
    case NavAction::Disabled: break;
  }
  return "Disabled";
}

std::string_view sensitivity_label(GestureSensitivity s) {
  switch (s) {
    case GestureSensitivity::Low: return "Low";
    case GestureSensitivity::Medium: return "Medium";
    case GestureSensitivity::High: return "High";
    case GestureSensitivity::UltraHigh: return "Ultra High";
    case GestureSensitivity::Maximum: break;
  }
  return "Maximum";
}

// Level, peak and threshold are shares of one, drawn on the same 220-point bar. With a threshold
// of 0.6, a level of 0.42 fills 92.4 points in brass and one of 0.65 fills 143 points in green.
void meter(std::string_view label, float level, float peak, float threshold) {
  // The test for not-a-number comes first because clamp would pass such a value through and give
  // the bar an undefined end. It counts as zero instead, and values beyond 0..1 stop at the ends.
  const auto x_of = [](float left, float v) { return left + (std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f)) * kBarW; };
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  th::control_row(14, [&] {
    const th::Response cell = th::allocate(ImVec2(80, 14), th::Sense::Hover);
    th::Painter p = th::painter();
    const ImVec2 ls = th::text_size(Family::Proportional, 11, label);
    p.text(ImVec2(cell.rect.min.x, cell.rect.center().y - ls.y * 0.5f), Family::Proportional, 11, th::MUTED, label);
    th::add_space(gap);

    const th::Response bar = th::allocate(ImVec2(kBarW, kBarH), th::Sense::Hover);
    const float left = bar.rect.min.x;
    p.rect_filled(bar.rect, 3, th::WELL);
    const float lx = x_of(left, level);
    // An empty bar draws no fill. That covers an unreadable level too, whose position is the left
    // edge.
    if (lx > left) p.rect_filled(th::Rect{bar.rect.min, ImVec2(lx, bar.rect.max.y)}, 3, level >= threshold ? kGreen : th::BRASS);
    const float px = x_of(left, peak);
    p.line_segment(ImVec2(px, bar.rect.min.y), ImVec2(px, bar.rect.max.y), {1, kPeakLine});
    const float tx = x_of(left, threshold);
    // Two points longer than the bar at each end and twice as thick as the peak line, so the
    // threshold can be told apart where both fall together.
    p.line_segment(ImVec2(tx, bar.rect.min.y - 2), ImVec2(tx, bar.rect.max.y + 2), {2, kThresholdLine});
    th::add_space(gap);

    // Unlike the bar, the text is not clamped: a level of 1.2 fills the bar and reads 120%.
    const float shown = std::isnan(level) ? 0.0f : level;
    const Short reading("{:.0f}% \u00B7 fires at {:.0f}%", shown * 100, threshold * 100);
    th::label(reading.view(), 11, th::MUTED, Family::Proportional, false);
  });
}

void draw_action_dropdown(theme::IdSource id, NavAction& action) {
  const ImGuiID popup = id.id;
  // Taken before the click is handled, so that a click on the box of an open list closes it. The
  // state is asked again afterwards, and the box and its list are drawn to match the click in the
  // same frame.
  const bool open = ImGui::IsPopupOpen(popup, 0);
  const th::Response box = th::allocate(ImVec2(kBoxW, kBoxH), th::Sense::Hover, {}, ImHashStr("box", 0, popup));
  // Sensed past an open list, so another gesture's box opens its own list at once.
  const bool hovered = ImGui::IsMouseHoveringRect(box.rect.min, box.rect.max) &&
                       ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (hovered && ImGui::IsMouseClicked(0)) {
    // CloseCurrentPopup works from inside a popup, and this code runs outside the list. The size
    // of the begin stack is the number of popups being drawn around this point, so the list above
    // them closes while they stay open.
    if (open) ImGui::ClosePopupToLevel(ImGui::GetCurrentContext()->BeginPopupStack.Size, true);
    else ImGui::OpenPopupEx(popup);
    platform::gui::gui().repaint->request();
  }
  const bool shown_open = ImGui::IsPopupOpen(popup, 0);

  th::Painter p = th::painter();
  p.rect_filled(box.rect, 8, shown_open ? kBoxOpen : hovered ? kBoxHover : th::WELL);
  p.rect_stroke(box.rect, 8, {1, shown_open || hovered ? th::BRASS : th::EDGE});
  const float cy = box.rect.center().y;
  const ImVec2 ls = th::text_size(Family::Proportional, 11.5f, "Action:");
  p.text(ImVec2(box.rect.min.x + 10, cy - ls.y * 0.5f), Family::Proportional, 11.5f, th::MUTED, "Action:");
  const std::string_view current = action_label(action);
  const ImVec2 cs = th::text_size(Family::Proportional, 13, current);
  p.text(ImVec2(box.rect.min.x + 10 + ls.x + 6, cy - cs.y * 0.5f), Family::Proportional, 13,
         shown_open ? th::BRASS_LIGHT : th::CREAM, current);
  th::paint_chevron(p, ImVec2(box.rect.max.x - 14, cy), shown_open,
                    shown_open || hovered ? th::BRASS_LIGHT : th::BRASS);

  constexpr float kRowGap = 3;
  if (shown_open) {
    const th::FrameStyle f = th::popup_frame();
    const float rows = float(kActionOptions.size());
    // Computes the height before the list is laid out; for five rows it is 5 × 26 + 4 × 3 = 142
    // points plus the frame's inner margins. Row height and gap must stay those used for the rows
    // below, or the page reaches too far or not far enough.
    g_open_list_foot = box.rect.max.y + f.inner.top + rows * kRowH + (rows - 1) * kRowGap + f.inner.bottom;
  }
  // Set on each frame, so the list stays attached to the box while reach_open_list scrolls the
  // page.
  ImGui::SetNextWindowPos(ImVec2(box.rect.min.x, box.rect.max.y));
  // Makes the real gap between rows the one counted in the foot above. It is popped after the
  // popup block, whether or not the list was shown.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, kRowGap));
  if (th::begin_framed_popup(popup, th::popup_frame())) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());  // above the window brought forward each frame
    // The list takes the Escape that closes it: the window around it stays open.
    if (platform::gui::gui().input.consume_shortcut({}, platform::gui::Key::Escape)) ImGui::CloseCurrentPopup();
    for (NavAction option : kActionOptions) {
      const std::string_view text = action_label(option);
      // The row's id comes from its label, seeded with the popup's id, so the same action in
      // another gesture's list has a different id.
      const th::Response row = th::allocate(ImVec2(kBoxW, kRowH), th::Sense::Click, {},
                                            ImHashStr(text.data(), text.size(), popup));
      if (row.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      th::Painter rp = th::painter();
      const bool current_row = option == action;
      th::Color color = th::IVORY;
      if (current_row) {
        rp.rect_filled(row.rect, 5, th::with_alpha(th::BRASS, 45));
        rp.rect_stroke(row.rect, 5, {1, th::with_alpha(th::BRASS, 100)});
        color = th::BRASS_LIGHT;
      } else if (row.hovered) {
        rp.rect_filled(row.rect, 5, kRowHoverFill);
        rp.rect_stroke(row.rect, 5, {1, th::EDGE});
        color = th::CREAM;
      }
      const float ry = row.rect.center().y;
      const ImVec2 ts = th::text_size(Family::Proportional, 12.5f, text);
      rp.text(ImVec2(row.rect.min.x + 10, ry - ts.y * 0.5f), Family::Proportional, 12.5f, color, text);
      if (current_row) th::paint_check(rp, ImVec2(row.rect.max.x - 14, ry));
      if (row.clicked) {
        // Writes through the reference into the caller's config; saving is left to the comparison
        // at the end of auto_page_turn_page.
        action = option;
        ImGui::CloseCurrentPopup();
      }
    }
    th::end_framed_popup();
  }
  ImGui::PopStyleVar();
}

// Edits the working config in place. A null levels means there are no live readings: the action
// and sensitivity can still be set, and the meters are left out.
void gesture_block(const Gesture& gesture, GestureConfig& config, const GestureLevels* levels, const Peaks& peaks) {
  th::add_space(12);
  th::label(gesture.title(), 15, th::IVORY);
  hint(gesture.hint());
  th::add_space(4);
  // The title is part of the id, which gives each gesture a popup of its own.
  draw_action_dropdown(th::IdSource("hands_free_action_dropdown", gesture.title()), gesture.action(config));
  th::add_space(8);
  GestureSensitivity& level = gesture.sensitivity(config);
  const int chip = chip_row(
      kLevels.size(), [](size_t i) { return Short("{}", sensitivity_label(kLevels[i])); },
      [&](size_t i) { return level == kLevels[i]; });
  if (chip >= 0) level = kLevels[size_t(chip)];
  if (!levels) return;
  th::add_space(4);
  // Looked up after the chips have been handled, so a newly chosen sensitivity moves the threshold
  // line in the same frame.
  const auto t = shared::gesture::thresholds(level);
  switch (gesture.type) {
    case GestureType::LongBlink:
      meter("Eyes closed", levels->blink, peaks[0], t.blink_closed);
      // The progress is passed as its own peak as well, so the peak line marks the end of the fill
      // and no separate maximum is kept. The threshold of 1 stands for the complete hold.
      meter("Held", levels->blink_progress, levels->blink_progress, 1.0f);
      break;
    case GestureType::LipRight: meter("Lips right", levels->lips_right, peaks[2], t.lip_trigger); break;
    case GestureType::LipLeft: meter("Lips left", levels->lips_left, peaks[1], t.lip_trigger); break;
  }
}

void auto_page_turn_page(app::PdfViewerApp& app) {
  auto& hf = app.audio.hands_free;
  // 1. A working copy of the user state, and the configuration as it was.
  shared::gesture::HandsFreePrefs working = app.history().config.hands_free;
  // The reference for the comparison at the end. The on/off state is not part of it: the switch
  // below passes that on at once through its own call, while every other control edits
  // working.config and waits for the final write.
  const GestureConfig kept = working.config;

  // 2–5.
  if (switch_(working.enabled, "Enable Hands-Free Page Turning", 20).changed)
    client::hands_free::set_hands_free_enabled(app, working.enabled);
  // With the switch on and no camera running, the status says that it is waiting for a score, so
  // the setting and the camera state are told apart.
  const bool running = hf.is_camera_running();
  const std::string_view status = !working.enabled ? "Off \u2014 the camera is not in use."
                                  : running        ? "On \u2014 watching for gestures."
                                                   : "On \u2014 the camera starts when a score is open.";
  th::label(status, 13, working.enabled ? kGreen : th::MUTED);
  hint("Turns the page from your face, through the camera, so both hands stay on the instrument.");
  th::label("\U0001F512 Privacy: the camera picture is read live, in memory, on this computer. It is never recorded, "
            "saved or sent, and nobody in a room can tell hands-free is on.",
            12, th::MUTED);

  // 6–8.
  scroll_controls(working.config.mapping.scroll_percent);

  // 9–10. One lock for the levels; the peaks only rise.
  section("GESTURES & SENSITIVITY");
  // Stays empty while the camera is off, which later hides the meters and the looking-away notice.
  // Otherwise one copy serves all gestures, so the meters of a frame belong to the same reading.
  std::optional<GestureLevels> levels;
  auto& peaks = app.status.windows.preference_peaks;
  if (running) {
    levels = hf.hub().levels();
    // This order fixes the meaning of the peak indexes: 0 for the blink, 1 for lips left, 2 for
    // lips right. gesture_block reads them by the same numbers, so both places must change
    // together.
    const float live[3] = {levels->blink, levels->lips_left, levels->lips_right};
    for (size_t i = 0; i < 3; ++i)
      if (!std::isnan(live[i])) peaks[i] = std::max(peaks[i], live[i]);
  } else {
    hint("Live readings appear here while the camera is on.");
  }

  // 11–12.
  for (const Gesture& g : kGestures) gesture_block(g, working.config, levels ? &*levels : nullptr, peaks);
  if (levels && levels->suspended)
    th::label("Looking away \u2014 gestures are ignored until you face the score.", th::text_style(th::TextStyle::Body).size,
              th::BRASS_LIGHT);

  // 13.
  th::add_space(8);
  switch_(working.config.mapping.invert_lips, "Invert Lip Directions", 15);

  // Comes after the last control: by now an open list has recorded its foot, and the layout cursor
  // stands at the end of the content, so just the missing height is added.
  reach_open_list();

  // 14.
  if (!same_config(working.config, kept)) client::hands_free::set_hands_free_config(app, working.config);
}

}  // namespace client::ui::preferences
