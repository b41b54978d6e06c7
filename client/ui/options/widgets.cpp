/*
 * Draws the options bar's controls by hand on top of ImGui and lays them out from left to right.
 * The line being filled is the thread-local g_flow: a widget announces itself with next_item,
 * which adds the spacing or wraps, then allocates its rectangle, paints it and returns what was
 * clicked or changed. Flow and Column objects save the previous line and put it back when
 * destroyed, so they must be nested as scoped locals. Values are edited in place through
 * references, and storing them further is left to the caller.
 */
#include "client/ui/options/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "client/theme/controls.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"
#include "client/tools/option_values.h"
#include "platform/gui/gui_context.h"
#include "shared/markup_metrics/markup_metrics.h"

namespace client::ui::options {

namespace th = client::theme;
namespace ov = client::tools::options;
using platform::gui::Family;

namespace {

constexpr th::Color kFrameFill = th::rgb(0x211C17);
constexpr th::Color kFrameEdge = th::rgb(0x3C3228);
constexpr th::Color kBadgeActiveFill = th::rgb(0x2A231A);
constexpr th::Color kBadgeActiveText = th::rgb(0xEBCD96);
constexpr th::Color kBadgeRestText = th::rgb(0xDCBE8C);
constexpr th::Color kCaption = th::rgb(0xC6AA7E);
constexpr th::Color kValue = th::rgb(0xEBCD96);
constexpr th::Color kRailRest = th::rgb(0x3A3127);
constexpr th::Color kRailHot = th::rgb(0x483D30);
constexpr th::Color kRailFilled = th::rgb(0xC4984E);
constexpr th::Color kSegOnFill = th::rgb(0x4A3A20), kSegOffFill = th::rgb(0x26211B);
constexpr th::Color kSegOnText = th::rgb(0xF5E1B4), kSegOffText = th::rgb(0xA89A88);
constexpr th::Color kSegOnEdge = th::rgb(0xDCBE8C), kSegOffEdge = th::rgb(0x3A3229);
constexpr th::Color kSwatchOn = th::rgb(0xDCBE8C);
constexpr th::Color kTipText = th::IVORY;
constexpr th::Color kHint = th::rgb(0xAA967D);
// The handle's centre stays one radius away from both rail ends, so its travel is 76 - 2 * 7 = 62
// points.
constexpr float kSliderLength = 76;
constexpr float kSliderHeight = 18;
constexpr float kHandleRadius = 7;

// The innermost open line, or null when widgets stand alone; next_item then does nothing.
thread_local Flow* g_flow = nullptr;

th::Color accent_color(uint32_t hex) { return th::rgb(hex); }

struct Sensed {
  bool hovered = false, held = false, clicked = false;
};

// Click sensing over a rectangle that an enclosing item already took.
Sensed sense(const th::Rect& r, ImGuiID id) {
  Sensed s;
  const ImRect bb(r.min, r.max);
  // ItemAdd registers the rectangle without moving the layout cursor, so the enclosing frame keeps
  // its place. It returns false for a clipped item, and the result is then all false.
  if (!ImGui::ItemAdd(bb, id)) return s;
  s.clicked = ImGui::ButtonBehavior(bb, id, &s.hovered, &s.held, ImGuiButtonFlags_MouseButtonLeft);
  return s;
}

// One storage slot holds the open dropdown's id, so opening one closes another. The key depends on
// the window and the ID stack, so readers and writers must share both.
ImGuiID dropdown_key() { return ImGui::GetID("##options_open_dropdown"); }

// Draws caption, rail and value in one frame and writes a dragged value back. Returns true only
// when the snapped value differs from the old one, so holding the handle still reports nothing.
bool slider_impl(std::string_view caption, float& value, float lo, float hi, float step, bool pct) {
  next_item();
  const std::string text = pct ? ov::pct_text(value) : ov::slider_text(value);
  const ImVec2 cs = th::text_size(Family::Proportional, 11, caption);
  const ImVec2 vs = th::text_size(Family::Proportional, 11, text);
  // Padding, caption, rail and number side by side: a caption 40 wide and a number 15 wide give 8
  // + 40 + 7 + 76 + 7 + 15 + 8 = 161.
  const float w = 8 + cs.x + 7 + kSliderLength + 7 + vs.x + 8;
  const float h = 2 + std::max({kSliderHeight, cs.y, vs.y}) + 2;
  th::Response frame = th::allocate(ImVec2(w, h), th::Sense::Hover);
  const float cy = frame.rect.center().y;
  const float rail_left = frame.rect.min.x + 8 + cs.x + 7;
  const th::Rect rail_rect{ImVec2(rail_left, cy - kSliderHeight / 2), ImVec2(rail_left + kSliderLength, cy + kSliderHeight / 2)};
  // The id comes from the caption alone, so two sliders with the same caption need different ID
  // scopes.
  const ImGuiID id = ImGui::GetID(caption.data(), caption.data() + caption.size());
  const Sensed s = sense(rail_rect, id);
  const float span = kSliderLength - 2 * kHandleRadius;
  bool changed = false;
  if (s.held && hi > lo) {
    // Maps the mouse to the handle's travel: 38 points into the rail gives (38 - 7) / 62 = 0.5,
    // which over 10 to 120 is 65 before snapping. The clamp matters because a drag goes on when
    // the mouse leaves the rail.
    const float t = std::clamp((ImGui::GetIO().MousePos.x - rail_left - kHandleRadius) / span, 0.0f, 1.0f);
    const float next = ov::snap_to_step(lo + t * (hi - lo), lo, hi, step);
    if (!(next == value)) {
      value = next;
      changed = true;
    }
  }
  // Only painting is skipped when the frame is out of view; a change already made is still
  // reported.
  if (!ImGui::IsRectVisible(frame.rect.min, frame.rect.max)) return changed;
  th::Painter p = th::painter();
  p.rect_filled(frame.rect, 5, kFrameFill);
  p.rect_stroke(frame.rect, 5, th::Stroke{1, kFrameEdge});
  p.text(ImVec2(frame.rect.min.x + 8, cy - cs.y / 2), Family::Proportional, 11, kCaption, caption);
  // An empty range would divide by zero, and a NaN would pass through the clamp, so both put the
  // handle at the left end.
  float t = hi > lo && std::isfinite(value) ? (value - lo) / (hi - lo) : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float hx = rail_left + kHandleRadius + t * span;
  const th::Color rail = s.hovered || s.held ? kRailHot : kRailRest;
  p.rect_filled(th::Rect{ImVec2(rail_left, cy - 2), ImVec2(rail_left + kSliderLength, cy + 2)}, 2, rail);
  p.rect_filled(th::Rect{ImVec2(rail_left, cy - 2), ImVec2(hx, cy + 2)}, 2, kRailFilled);
  p.circle(ImVec2(hx, cy), kHandleRadius, rail);
  p.text(ImVec2(rail_left + kSliderLength + 7, cy - vs.y / 2), Family::Proportional, 11, kValue, text);
  return changed;
}

}  // namespace

// next_item must run while g_flow is still the outer line. That makes the whole inner flow one
// item there, spaced once from its neighbour.
Flow::Flow(float spacing) : spacing_(spacing), outer_(g_flow) {
  if (outer_) next_item();
  g_flow = this;
}
// A wrapping line remembers its items' widths in ImGui's storage under key, so two wrapping lines
// in one window need different keys.
Flow::Flow(float spacing, ImGuiID key, float line_gap) : Flow(spacing) {
  wraps_ = true;
  key_ = key;
  line_gap_ = line_gap;
}
Flow::~Flow() {
  // The last item has no successor to close it, so its width is stored here.
  if (wraps_) end_item();
  g_flow = outer_;
}

// Ends the current item of a wrapping line: its width is kept for the next frame, which is asked
// for when the width changed.
void Flow::end_item() {
  if (item_ < 0) return;
  // The width is how far the cursor has moved since the item began, so a gap added after a widget
  // counts as part of that widget's item.
  const float w = th::cursor().x - item_x_;
  ImGuiStorage* st = ImGui::GetStateStorage();
  // Items are known by their position in the line. When one is inserted, those behind it use a
  // neighbour's width for one frame, and the repaint then corrects them.
  const ImGuiID id = ImHashData(&item_, sizeof item_, key_);
  if (st->GetFloat(id, 0) != w) {
    st->SetFloat(id, w);
    platform::gui::gui().repaint->request();
  }
}

// Decides from last frame's width whether the item still fits, because its real width is known
// only after drawing. With spacing 4, a stored width of 60 and 62 points left, 64 > 62 starts a
// new row and the spacing is dropped. An item not seen before counts as 0 wide, and the first item
// never breaks.
void Flow::begin_item() {
  end_item();
  ++item_;
  const float w = ImGui::GetStateStorage()->GetFloat(ImHashData(&item_, sizeof item_, key_), 0);
  if (started_) {
    if (spacing_ + w > th::available_width()) {
      th::control_row_break(line_gap_);
      ++lines_;
    } else {
      th::add_space(spacing_);
    }
  }
  // Taken after the break or the spacing, so neither is counted in the item's width.
  item_x_ = th::cursor().x;
}

// Suspends the surrounding line so that widgets inside add no horizontal spacing. It does not
// announce itself as an item.
Column::Column() : saved_(g_flow) { g_flow = nullptr; }
Column::~Column() { g_flow = saved_; }

// To be called once before each item is placed; a second call for the same item would add the
// spacing twice.
void next_item() {
  Flow* f = g_flow;
  if (!f) return;
  if (f->wraps_)
    f->begin_item();
  else if (f->started_)
    th::add_space(f->spacing_);
  f->started_ = true;
}

// Adds to the line's own spacing and does not replace it: gap(4) in a Flow(3) leaves 7 points
// before the next item.
void gap(float points) { th::add_space(points); }

th::Color to_theme(MarkColor c) { return th::Color{c.r, c.g, c.b, c.a}; }

// The accent colours only the edge of an active badge; a resting one gets the plain frame colour.
void draw_badge(std::string_view text, uint32_t accent, bool active) {
  next_item();
  const ImVec2 ts = th::text_size(Family::Proportional, 12, text);
  th::Response r = th::allocate(ImVec2(ts.x + 16, ts.y + 7), th::Sense::Hover);
  if (!ImGui::IsRectVisible(r.rect.min, r.rect.max)) return;
  th::Painter p = th::painter();
  p.rect_filled(r.rect, 5, active ? kBadgeActiveFill : kFrameFill);
  p.rect_stroke(r.rect, 5, th::Stroke{1, active ? accent_color(accent) : kFrameEdge});
  p.text(ImVec2(r.rect.min.x + 8, r.rect.min.y + 3.5f), Family::Proportional, 12,
         active ? kBadgeActiveText : kBadgeRestText, text);
}

bool draw_slider(std::string_view caption, float& value, float lo, float hi) {
  return slider_impl(caption, value, lo, hi, 1.0f, false);
}

// Value and limits are fractions, so the step of 0.01 is one percent.
bool draw_slider_pct(std::string_view caption, float& value, float lo, float hi) {
  return slider_impl(caption, value, lo, hi, 0.01f, true);
}

void draw_separator() {
  next_item();
  const float h = std::max(1.0f, th::available_height());
  // The height is what the row offers, held between 1 and 24 points. The line stands in the middle
  // of a 10 point wide slot.
  th::Response r = th::allocate(ImVec2(2 + 6 + 2, std::min(h, 24.0f)), th::Sense::Hover);
  const float x = r.rect.min.x + 5;
  th::painter().line_segment(ImVec2(x, r.rect.min.y), ImVec2(x, r.rect.max.y), th::visuals().noninteractive.bg_stroke);
}

// The full text serves as the id while only display_text's part is measured and painted, which is
// why callers add "##" suffixes. Text 30 wide gives a segment of 42, or min_width if that is
// larger.
th::Response draw_segment(std::string_view text, bool selected, float min_width) {
  next_item();
  const std::string_view shown = th::display_text(text);
  const ImVec2 ts = th::text_size(Family::Proportional, 11, shown);
  th::Response r = th::allocate(ImVec2(std::max(min_width, ts.x + 12), std::max(19.0f, ts.y + 6)), th::Sense::Click, text);
  if (!ImGui::IsRectVisible(r.rect.min, r.rect.max)) return r;
  th::Painter p = th::painter();
  p.rect_filled(r.rect, 4, selected ? kSegOnFill : kSegOffFill);
  p.rect_stroke(r.rect, 4, th::Stroke{1, selected ? kSegOnEdge : kSegOffEdge});
  const ImVec2 c = r.rect.center();
  p.text(ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), Family::Proportional, 11, selected ? kSegOnText : kSegOffText, shown);
  return r;
}

unsigned open_dropdown_id() { return ImGui::GetStateStorage()->GetInt(dropdown_key(), 0); }

// Returns the chosen index in the frame of the click and nothing in other frames. The list is an
// ordinary window with its own open state, not an ImGui popup, so closing it is handled here.
std::optional<size_t> segment_dropdown(std::string_view id, std::string_view label, bool selected,
                                       const std::vector<DropdownOption>& options) {
  ImGuiStorage* st = ImGui::GetStateStorage();
  const ImGuiID key = dropdown_key();
  const ImGuiID popup = ImGui::GetID(id.data(), id.data() + id.size());
  std::string button_label(label);
  button_label += "##";
  button_label += id;
  const th::Response b = draw_segment(button_label, selected);
  // The storage holds ints, so the unsigned id is cast the same way for writing and comparing.
  bool open = st->GetInt(key, 0) == int(popup);
  if (b.clicked) {
    open = !open;
    st->SetInt(key, open ? int(popup) : 0);
    platform::gui::gui().repaint->request();
  }
  if (!open) return std::nullopt;
  std::optional<size_t> chosen;
  ImGui::SetNextWindowPos(ImVec2(b.rect.min.x, b.rect.max.y));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  char name[32];
  std::snprintf(name, sizeof name, "##dropdown_%08X", popup);
  bool list_hovered = false;
  if (th::begin_framed_window(name, nullptr, th::popup_frame(), flags)) {
    // The flags keep the list from taking focus when it appears, so it is raised explicitly to
    // stay above the bar.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    float width = b.rect.width();
    // The 12 matches the padding in draw_segment, so the widest label sets one common width and no
    // option is narrower than the button.
    for (const auto& o : options)
      width = std::max(width, th::text_size(Family::Proportional, 11, o.label).x + 12);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3));
    Flow* saved = g_flow;
    g_flow = nullptr;  // a column, not the bar's line
    for (size_t i = 0; i < options.size(); ++i) {
      // Lets options with equal labels keep separate ids.
      ImGui::PushID(int(i));
      if (draw_segment(options[i].label, options[i].selected, width).clicked) chosen = i;
      ImGui::PopID();
    }
    g_flow = saved;
    ImGui::PopStyleVar();
    // Pressing an option makes it the active item, which would normally block the hover test.
    // Without the flag that press would count as outside and close the list before the click
    // completes.
    list_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  }
  // Called whether or not the window began, as with ImGui's own Begin and End.
  th::end_framed_window();
  // A press on the button is excluded because the toggle above already deals with it.
  const bool outside = ImGui::IsMouseClicked(0) && !list_hovered && !b.hovered;
  if (chosen || outside || platform::gui::gui().input.key_pressed(platform::gui::Key::Escape)) st->SetInt(key, 0);
  return chosen;
}

std::optional<std::string_view> draw_articulations(std::string_view current) {
  next_item();
  std::optional<std::string_view> out;
  th::Slot slot;
  th::Painter p = th::painter();
  // The frame lies behind the segments, but its width is known only after them. A place in the
  // paint order is reserved now and filled at the end.
  slot = p.reserve();
  const ImVec2 start = th::cursor();
  th::add_space(4);
  {
    Flow row(3);
    for (std::string_view code : ov::kArticulations) {
      std::string label(ov::articulation_label(code));
      label += "##art_";
      label += code;
      if (draw_segment(label, code == current).clicked) out = code;
    }
  }
  th::add_space(4);
  const th::Rect r{ImVec2(start.x, start.y), ImVec2(th::cursor().x, start.y)};
  p.begin_fill(slot);
  const float h = 19 + 4;
  // The last submitted item gives the vertical centre. The height is a segment's least height of
  // 19 plus 2 points above and below.
  const float cy = ImGui::GetItemRectMin().y + (ImGui::GetItemRectMax().y - ImGui::GetItemRectMin().y) / 2;
  const th::Rect frame{ImVec2(r.min.x, cy - h / 2), ImVec2(r.max.x, cy + h / 2)};
  p.rect_filled(frame, 5, kFrameFill);
  p.rect_stroke(frame, 5, th::Stroke{1, kFrameEdge});
  p.end_slot(slot);
  return out;
}

// Returns the full pair even though one click changes only one half; the other half repeats the
// argument passed in.
std::optional<std::pair<std::string, std::string>> draw_barre_options(std::string_view fraction,
                                                                      std::string_view prefix) {
  std::optional<std::pair<std::string, std::string>> out;
  Flow row(4);
  for (std::string_view f : ov::kFractions) {
    next_item();
    std::string label(ov::fraction_label(f));
    label += "##fraction_";
    label += f;
    if (th::toggle_chip_sized(label, f == fraction, ImVec2(0, 34)).clicked)
      out = std::pair{std::string(f), std::string(prefix)};
  }
  // Comes on top of the row's spacing, so fractions and prefixes stand 14 points apart.
  th::add_space(10);
  for (std::string_view x : ov::kPrefixes) {
    next_item();
    std::string label(x);
    label += "##prefix";
    if (th::toggle_chip_sized(label, x == prefix, ImVec2(0, 34)).clicked)
      out = std::pair{std::string(fraction), std::string(x)};
  }
  return out;
}

// Offers voices 1 to 3; any other current value leaves all three unlit. The id is built from a
// single digit, which works only up to 9.
std::optional<uint8_t> draw_voice_swatches(uint8_t current) {
  std::optional<uint8_t> out;
  Flow row(4);
  for (uint8_t v = 1; v <= 3; ++v) {
    next_item();
    const std::string_view label = shared::markup_metrics::voice_label(v);
    const th::Color vc = to_theme(shared::markup_metrics::voice_color(v, 255));
    const ImVec2 ts = th::text_size(Family::Proportional, 12, label);
    std::string id("##voice_");
    id += char('0' + v);
    th::Response r = th::allocate(ImVec2(ts.x + 16, std::max(20.0f, ts.y + 6)), th::Sense::Click, id);
    if (r.clicked) out = v;
    th::Painter p = th::painter();
    const bool on = v == current;
    p.rect_filled(r.rect, 5, on ? vc : kFrameFill);
    p.rect_stroke(r.rect, 5, th::Stroke{1, vc});
    const ImVec2 c = r.rect.center();
    p.text(ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), Family::Proportional, 12, on ? th::BLACK : vc, label);
  }
  return out;
}

// Returns true when the text or the die is clicked; both ask for another tip.
bool draw_tip(std::string_view badge, uint32_t accent, std::string_view tip) {
  draw_badge(badge, accent, false);
  draw_separator();
  next_item();
  const ImVec2 ts = th::text_size(Family::Proportional, 12, tip);
  th::Response t = th::allocate(ts, th::Sense::Click, "##tip_text");
  if (t.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  th::painter().text(t.rect.min, Family::Proportional, 12, kTipText, tip);
  th::add_space(6);
  Flow* saved = g_flow;
  // With no current line the die adds no spacing of its own and belongs to the text's item, so a
  // wrapping line cannot separate the two.
  g_flow = nullptr;  // the 6 points stand alone
  const th::Response die = draw_segment("\U0001F3B2##tip_die", false);
  g_flow = saved;
  if (die.hovered) ImGui::SetTooltip("%s", "Show another tip");
  return t.clicked || die.clicked;
}

th::Response draw_swatch(MarkColor color, bool selected) {
  next_item();
  // The id is the colour itself, alpha included, so the same colour twice in one ID scope would
  // clash. The 9 character prefix, 8 hex digits and the final null fit the 24 bytes.
  char id[24];
  std::snprintf(id, sizeof id, "##swatch_%02X%02X%02X%02X", color.r, color.g, color.b, color.a);
  th::Response r = th::allocate(ImVec2(18, 18), th::Sense::Click, id);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  th::Painter p = th::painter();
  p.rect_filled(r.rect.expand(-2), 3, to_theme(color));
  p.rect_stroke(r.rect.expand(-1), 4, selected ? th::Stroke{2, kSwatchOn} : th::Stroke{1, kFrameEdge});
  return r;
}

bool color_button(std::string_view id, MarkColor& color, const char* hover_text) {
  next_item();
  std::string label("##color_");
  label += id;
  th::Response r = th::allocate(ImVec2(40, 18), th::Sense::Click, label);
  if (r.hovered && hover_text) ImGui::SetTooltip("%s", hover_text);
  th::Painter p = th::painter();
  if (color.a < 255) {  // the colour over a light and a dark half shows its alpha
    p.rect_filled(th::Rect{r.rect.min, ImVec2(r.rect.center().x, r.rect.max.y)}, 0, th::rgb(0xCCCCCC));
    p.rect_filled(th::Rect{ImVec2(r.rect.center().x, r.rect.min.y), r.rect.max}, 0, th::rgb(0x333333));
  }
  p.rect_filled(r.rect, 2, to_theme(color));
  p.rect_stroke(r.rect, 2, th::Stroke{1, r.hovered ? th::EDGE : kFrameEdge});
  std::string popup("##picker_");
  popup += id;
  if (r.clicked) ImGui::OpenPopup(popup.c_str());
  bool changed = false;
  // Set every frame, open or not; BeginPopup uses up the position even when it returns false, so
  // it does not reach another window.
  ImGui::SetNextWindowPos(ImVec2(r.rect.min.x, r.rect.max.y + 4));
  if (ImGui::BeginPopup(popup.c_str())) {
    float f[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
    if (ImGui::ColorPicker4("##pick", f,
                            ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_NoSidePreview |
                                ImGuiColorEditFlags_AlphaPreviewHalf | ImGuiColorEditFlags_Uint8)) {
      auto byte = [](float v) {
        // The negated test also catches NaN, which would make the conversion to a byte undefined.
        // Otherwise 0.5 gives 127.5, rounded to 128, and values above 1 stop at 255.
        if (!(v > 0.0f)) return uint8_t(0);
        return uint8_t(std::min(255.0f, std::round(v * 255.0f)));
      };
      const MarkColor picked{byte(f[0]), byte(f[1]), byte(f[2]), byte(f[3])};
      // The picker can report an edit that rounds to the same four bytes; that is not passed on as
      // a change.
      if (!(picked == color)) {
        color = picked;
        changed = true;
      }
    }
    ImGui::EndPopup();
  }
  return changed;
}

// Writes the clicked swatch or the picked colour into color. A swatch always sets full opacity, so
// a lower alpha can come only from the picker.
bool color_strip(std::span<const ov::NamedColor> palette, MarkColor& color) {
  bool changed = false;
  for (const auto& named : palette) {
    const th::Response r = draw_swatch(named.color, ov::swatch_selected(color, named.color));
    if (r.hovered) ImGui::SetTooltip("%.*s", int(named.name.size()), named.name.data());
    if (r.clicked) {
      color = named.color;
      color.a = 255;
      changed = true;
    }
  }
  // Drawn after the swatches, so it already shows a colour clicked in this frame.
  changed |= color_button("strip", color, "Any colour");
  return changed;
}

void color_label() {
  next_item();
  th::label("Color", 12, kBadgeRestText, Family::Proportional, false);
}

void hint(std::string_view text) {
  next_item();
  th::label(text, 12, kHint, Family::Proportional, false);
}

}  // namespace client::ui::options
