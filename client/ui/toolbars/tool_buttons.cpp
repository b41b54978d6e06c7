/*
 * Draws the buttons that the bars and menus share, placing glyphs, painted icons and labels itself
 * while ImGui handles the clicks. The two tool-button functions look up a tool and choose between
 * a painted icon and a text glyph. In a bar each button is centred on a line of common height:
 * centre_next sets ImGui's line offset before the item and end_centred clears it afterwards, so
 * the two must surround exactly one item. In a popup that step is skipped. Buttons end by
 * reporting to note_item, which writes to one shared log when a caller has set it.
 */
#include "client/ui/toolbars/tool_buttons.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "client/canvas/painter.h"
#include "client/theme/icons.h"
#include "client/theme/style.h"
#include "shared/violin/stamp.h"

namespace client::ui::toolbars {

using platform::gui::Family;
using tools::PaintedIcon;

namespace {
// Null means nothing is recorded. The log belongs to whoever set it and must outlive its use here.
ItemLog* g_log = nullptr;

// Bars lay their buttons out on lines of one height with each button centred on it; menus stack
// entries without it.
bool in_bar() { return (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_Popup) == 0; }

// The height of a bar's line of tool buttons: the tallest of a framed button, a painted-icon
// button and the interaction height.
float bar_line_height(float font_size) {
  // The icon side stops growing at 16, so for larger fonts the font size takes over: at 20 the
  // icon is 16 and the line is reckoned from 20 plus padding. GetFrameHeight depends on the font
  // pushed at the time, so buttons on one line should ask under the same font.
  const ImGuiStyle& st = ImGui::GetStyle();
  const float painted = std::max(toolbar_icon_side(font_size), font_size) + 2 * st.FramePadding.y;
  return std::max({ImGui::GetFrameHeight(), painted, theme::spacing().interact_size.y});
}

// The next item, `height` tall and laid out with a text baseline, sits `down` below the top of a
// line at least `line_height` tall. Returns `down`.
float centre_next(float line_height, float height, float baseline = 0.0f) {
  // A 17 tall item on a 24 tall line gets floor(3.5) = 3, which keeps it on whole points; an item
  // taller than the line gets 0 and not a negative shift. ImGui subtracts a framed item's own text
  // baseline from the line offset, so such callers pass their padding as baseline and the item
  // still moves by exactly this amount.
  const float down = std::max(0.0f, std::floor((line_height - height) * 0.5f));
  auto& dc = ImGui::GetCurrentWindow()->DC;
  dc.CurrLineTextBaseOffset = down + baseline;
  dc.CurrLineSize.y = std::max(dc.CurrLineSize.y, line_height);
  return down;
}
// After the item: the line's next items start from the top again.
void end_centred() { ImGui::GetCurrentWindow()->DC.PrevLineTextBaseOffset = 0.0f; }

// The three painted tool icons are the look's own.
void paint_icon(PaintedIcon icon, theme::Painter& p, const theme::Rect& r, theme::Color c) {
  switch (icon) {
    case PaintedIcon::Accidental: theme::icon_accidental(p, r, c); break;
    case PaintedIcon::MetricRuler: theme::icon_metric_ruler(p, r, c); break;
    case PaintedIcon::Fretboard: theme::icon_fretboard(p, r, c); break;
    case PaintedIcon::None: break;
  }
}

// The Bow tool's glyph, the down-bow sign, is a combining character: alone it is drawn as a speck
// above the line. Buttons paint the sign as the page paints its stamp (a bar and two legs).
constexpr std::string_view kDownBowGlyph = "\U0001D1AA";

// The sign in a square of `side` whose left edge is at x, centred on y.
void paint_down_bow(theme::Painter& p, float x, float cy, float side, theme::Color c) {
  namespace vn = shared::violin;
  const auto h = vn::half_ratio(vn::ViolinSymbol::DownBow);
  // Scales the sign by its longer half so that it fills 0.8 of the square: with side 16 and a
  // longer half ratio of 0.5 the size is 12.8. The 0.01 keeps the division away from zero.
  const float size = 0.8f * side / (2 * std::max({h.x, h.y, 0.01f}));
  canvas::paint_violin_stamp(p, vn::ViolinSymbol::DownBow, c, ImVec2(x + side * 0.5f, cy), size);
}

// A painted-icon button: icon square, 4 (toolbar) or 6 (menu) points, the label.
bool painted_button(std::string_view label, PaintedIcon icon, bool selected, float font_size, bool menu) {
  const ImGuiStyle& st = ImGui::GetStyle();
  const float s = menu ? menu_icon_side(font_size) : toolbar_icon_side(font_size);
  const float gap = menu ? 6.0f : 4.0f;
  const ImVec2 ts = theme::text_size(Family::Proportional, font_size, label);
  ImVec2 size(s + gap + ts.x + 2 * st.FramePadding.x, std::max(s, ts.y) + 2 * st.FramePadding.y);
  // A menu row stretches over the free width so the whole line can be clicked; a toolbar button
  // keeps its width but is at least the interaction height.
  if (menu) size.x = std::max(ImGui::GetContentRegionAvail().x, size.x);
  else size.y = std::max(size.y, theme::spacing().interact_size.y);
  ImVec2 at = ImGui::GetCursorScreenPos();
  // The rectangle is built by hand below, so the shift has to be added here as well as to ImGui's
  // line offset.
  if (!menu && in_bar()) at.y += centre_next(bar_line_height(font_size), size.y);
  // The id comes from the label, so two of these buttons with the same label in one id scope would
  // collide.
  ImGui::PushID(label.data(), label.data() + label.size());
  const ImGuiID id = ImGui::GetID("##tool");
  ImGui::PopID();
  const ImRect bb(at, ImVec2(at.x + size.x, at.y + size.y));
  ImGui::ItemSize(size, 0.0f);
  end_centred();
  bool clicked = false, hovered_now = false, held = false;
  // ItemAdd returns false for a clipped item, which then cannot be clicked.
  if (ImGui::ItemAdd(bb, id)) clicked = ImGui::ButtonBehavior(bb, id, &hovered_now, &held);
  const bool hovered = ImGui::IsItemHovered();
  const theme::Rect r{bb.Min, bb.Max};
  theme::Painter p(ImGui::GetWindowDrawList());
  // A selected menu row gets no fill of its own, only white text and icon; the stronger alpha of
  // 40 shows there once it is hovered or focused.
  if ((!menu && selected) || hovered || ImGui::IsItemFocused())
    p.rect_filled(r, st.FrameRounding, theme::rgba(255, 255, 255, selected ? 40 : 20));
  const theme::Color text = selected ? theme::WHITE : theme::IVORY;
  const theme::Color ic = selected ? theme::WHITE : hovered ? theme::BRASS_LIGHT : theme::BRASS;
  const float cy = (r.min.y + r.max.y) * 0.5f;
  const float cx = r.min.x + st.FramePadding.x + s * 0.5f;
  paint_icon(icon, p, theme::Rect{ImVec2(cx - s / 2, cy - s / 2), ImVec2(cx + s / 2, cy + s / 2)}, ic);
  p.text(ImVec2(r.min.x + st.FramePadding.x + s + gap, cy - ts.y * 0.5f), Family::Proportional, font_size, text, label);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  note_item(label, true, selected);
  return clicked;
}
}  // namespace

// With a repeated label the earliest record wins. The result points into the log's own items, and
// is null when nothing matches.
const ItemRecord* ItemLog::find(std::string_view label) const {
  for (const auto& i : items)
    if (i.label == label) return &i;
  return nullptr;
}

void set_item_log(ItemLog* log) { g_log = log; }

// Remembers per field the last document number seen and returns true when it changes. ImGui keeps
// its own copy of the text while a field is being edited, so a field still active is deactivated
// to stop the old document's text carrying over. The memory sits in the current window's storage,
// so call it inside the field's window. A field not seen before counts as having document 0.
bool new_document_for_field(ImGuiID id, uint64_t document) {
  ImGuiStorage& store = *ImGui::GetStateStorage();
  const ImGuiID seen_key = ImHashStr("document", 0, id);
  // The number as two halves: storage holds 32-bit values.
  const int lo = int(uint32_t(document)), hi = int(uint32_t(document >> 32));
  if (store.GetInt(seen_key, 0) == lo && store.GetInt(seen_key + 1, 0) == hi) return false;
  store.SetInt(seen_key, lo);
  store.SetInt(seen_key + 1, hi);
  if (ImGui::GetActiveID() == id) ImGui::ClearActiveID();
  return true;
}
ItemLog* item_log() { return g_log; }

void note_item(std::string_view label, bool enabled, bool selected) {
  if (!g_log) return;
  g_log->items.push_back({std::string(label), theme::Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}, enabled,
                          selected});
}

// A font of 11.5 gives 13.8, while 9 is raised to 12 and 20 is held at 16.
float toolbar_icon_side(float font_size) { return std::clamp(font_size * 1.2f, 12.0f, 16.0f); }
// The menu font of 11.5 gives 13.225, which the lower bound lifts to 14.
float menu_icon_side(float font_size) { return std::clamp(font_size * 1.15f, 14.0f, 18.0f); }

// The down-bow sign is painted, not typed, so its room is the square it is painted in and not the
// font's measure.
ImVec2 glyph_size(std::string_view glyph, float font_size) {
  if (glyph == kDownBowGlyph) {
    const float side = toolbar_icon_side(font_size);
    return ImVec2(side, side);
  }
  return theme::text_size(Family::Proportional, font_size, glyph);
}

bool format_tool_label_selectable(std::string_view id, std::string_view glyph, std::string_view label, bool selected,
                                  float font_size, bool plain_button) {
  const ImGuiStyle& st = ImGui::GetStyle();
  const ImVec2 gs = glyph_size(glyph, font_size);
  const ImVec2 sp = theme::text_size(Family::Proportional, font_size, " ");
  const ImVec2 ls = theme::text_size(Family::Proportional, font_size, label);
  const float h = std::max(gs.y, ls.y);
  const ImVec2 content(gs.x + sp.x + ls.x, h);
  // Taken before the item is submitted, because that moves the cursor and the text is drawn
  // afterwards on top.
  ImVec2 at = ImGui::GetCursorScreenPos();
  const bool centred = in_bar();
  ImGui::PushID(id.data(), id.data() + id.size());
  bool clicked;
  ImVec2 text_at = at;
  if (plain_button) {
    const ImVec2 size(content.x + 2 * st.FramePadding.x, content.y + 2 * st.FramePadding.y);
    if (centred) at.y += centre_next(bar_line_height(font_size), size.y, st.FramePadding.y);
    // The flag makes ImGui apply the line offset to the button; without it the frame would stay at
    // the top while the text below is drawn lower.
    clicked = ImGui::ButtonEx("##b", size, centred ? ImGuiButtonFlags_AlignTextBaseLine : 0);
    text_at = ImVec2(at.x + st.FramePadding.x, at.y + st.FramePadding.y);
  } else {
    if (centred) at.y += centre_next(bar_line_height(font_size), content.y);
    clicked = ImGui::Selectable("##s", selected, ImGuiSelectableFlags_DontClosePopups, content);
    text_at = at;
  }
  if (centred) end_centred();
  ImGui::PopID();
  theme::Painter p(ImGui::GetWindowDrawList());
  const theme::Color glyph_color = selected ? theme::WHITE : theme::BRASS;
  if (glyph == kDownBowGlyph)
    paint_down_bow(p, text_at.x, text_at.y + ls.y * 0.5f, gs.x, glyph_color);
  else
    p.text(text_at, Family::Proportional, font_size, glyph_color, glyph);
  p.text(ImVec2(text_at.x + gs.x + sp.x, text_at.y), Family::Proportional, font_size,
         selected ? theme::WHITE : theme::IVORY, label);
  note_item(label, true, selected);
  return clicked;
}

bool render_selectable_tool_button(tools::ToolType tool, bool selected, std::string_view label, float font_size,
                                   std::string_view glyph_override, PaintedIcon icon_override) {
  const auto& info = tools::tool_info(tool);
  // An explicit icon wins over a glyph, and a glyph alone suppresses the tool's usual icon: the
  // choice is then None and the text path draws the override. The tool's own icon applies only
  // when neither is given.
  const PaintedIcon icon = glyph_override.empty() && icon_override == PaintedIcon::None ? info.painted : icon_override;
  if (icon != PaintedIcon::None) return painted_button(label, icon, selected, font_size, false);
  return format_tool_label_selectable(label, glyph_override.empty() ? info.glyph : glyph_override, label, selected,
                                      font_size);
}

bool render_menu_tool_button(tools::ToolType tool, bool selected, std::string_view label, float font_size) {
  const auto& info = tools::tool_info(tool);
  if (info.painted != PaintedIcon::None) return painted_button(label, info.painted, selected, font_size, true);
  return format_tool_label_selectable(label, info.glyph, label, selected, font_size, true);
}

void centred_bar_item(float font_size, const std::function<void()>& item) {
  if (!in_bar()) {
    ImGui::PushFont(theme::font(Family::Proportional, font_size));
    item();
    ImGui::PopFont();
    return;
  }
  // Measured before the font is pushed, to match the tool buttons on the same line, whereas the
  // item's frame height below is taken under the new font.
  const float line = bar_line_height(font_size);
  ImGui::PushFont(theme::font(Family::Proportional, font_size));
  auto& dc = ImGui::GetCurrentWindow()->DC;
  const float top = dc.CursorPos.y;
  const float down = centre_next(line, ImGui::GetFrameHeight(), ImGui::GetStyle().FramePadding.y);
  dc.CursorPos.y = top + down;
  item();
  // The next item on the line starts from its top; a new line starts below the line's height.
  dc.CursorPosPrevLine.y = top;
  dc.CursorPos.y -= down;
  end_centred();
  ImGui::PopFont();
}

// ImGui draws any part of the id that precedes "##" itself, so visible text belongs in the text
// argument.
bool text_button(const char* id, std::string_view text, theme::Color color, float font_size, bool enabled) {
  const ImGuiStyle& st = ImGui::GetStyle();
  const ImVec2 ts = theme::text_size(Family::Proportional, font_size, text);
  const ImVec2 size(ts.x + 2 * st.FramePadding.x, ts.y + 2 * st.FramePadding.y);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::Button(id, size);
  if (!enabled) ImGui::EndDisabled();
  theme::Color c = color;
  // The painter bypasses ImGui's disabled fading, so the alpha is scaled here and truncated: 255
  // at a factor of 0.5 becomes 127.
  if (!enabled) c.a = static_cast<uint8_t>(c.a * st.DisabledAlpha);
  theme::Painter(ImGui::GetWindowDrawList())
      .text(ImVec2(at.x + st.FramePadding.x, at.y + st.FramePadding.y), Family::Proportional, font_size, c, text);
  note_item(text, enabled);
  return clicked && enabled;
}

}  // namespace client::ui::toolbars
