/*
 * Sizes and places content on top of ImGui and paints the frames, cards and dimming layers around
 * it. A container whose size depends on its content reserves a slot in the draw order, runs the
 * body, measures it and then fills the slot, so the background lies under content that was drawn
 * earlier. ImGui windows and popups get their frame straight after Begin instead. Card backgrounds
 * come from one template that either paints at once or records shapes for paint_shapes to replay.
 * State that outlives a call includes the dimming windows' ids, the open control rows and the
 * start time of the entrance sequence.
 */
#include "client/theme/layout.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "client/theme/row.h"
#include "client/theme/style.h"
#include "platform/gui/gui_context.h"

namespace client::theme {

namespace {

constexpr Color kPanelFill = rgb(0x1A1613);
constexpr Color kModalFill = Color{0x1A, 0x18, 0x16, 245};
constexpr Color kCardTop = rgb(0x241F1A);
constexpr Color kCardBottom = rgb(0x1C1815);
constexpr float kCardRadius = 24;
constexpr float kWellRadius = 14;
// Margin lists left, right, top, bottom. The Surface constructor and Surface::end each pick the
// margin by kind and must agree, or the background no longer fits around the content.
constexpr Margin kCardMargin{18, 18, 16, 16};
constexpr Margin kWellMargin{16, 16, 12, 12};
constexpr float kHoverTime = 0.12f;

// The mesh rows of a vertically graded rounded rectangle into `v` and `idx` (cleared first).
void build_gradient(const Rect& rect, float radius, Color top, Color bottom, std::vector<MeshVertex>& v,
                    std::vector<uint32_t>& idx) {
  v.clear();
  idx.clear();
  const float w = rect.width(), h = rect.height();
  // Written as a negated comparison so that a NaN size is rejected along with zero and negative
  // ones; the outputs then stay empty, which callers test for.
  if (!(w > 0) || !(h > 0)) return;
  // The radius is capped at half the shorter side, so the two rounded ends never overlap.
  const float r = std::max(0.0f, std::min({radius, h / 2, w / 2}));
  thread_local std::vector<float> ys;
  ys.clear();
  // Each rounded end gets 21 rows, dense enough for its curve to look smooth. With radius 24 they
  // are 1.2 apart.
  for (int i = 0; i <= 20; ++i) ys.push_back(rect.min.y + float(i) * r / 20);
  const float mid0 = rect.min.y + r, mid1 = rect.max.y - r;
  if (mid1 > mid0) {
    const float span = mid1 - mid0;
    // The straight part needs rows only for the colour, at most 10 apart. A rectangle 100 high
    // with radius 24 has a span of 52, giving 6 steps of about 8.7.
    const int n = std::max(1, int(std::ceil(span / 10)));
    for (int i = 1; i <= n; ++i) ys.push_back(mid0 + float(i) * span / float(n));
  }
  for (int i = 0; i <= 20; ++i) ys.push_back(mid1 + float(i) * r / 20);
  std::sort(ys.begin(), ys.end());
  // Compacts the sorted rows in place, dropping any closer than 0.01 to the last one kept. This
  // removes the rows shared by neighbouring parts, and with radius 0 folds the 21 equal rows of an
  // end into one, so no zero-height strips are built.
  size_t kept = 0;
  for (size_t i = 0; i < ys.size(); ++i)
    if (kept == 0 || ys[i] - ys[kept - 1] >= 0.01f) ys[kept++] = ys[i];
  ys.resize(kept);
  for (float y : ys) {
    float inset = 0;
    // The distance to the nearer horizontal edge lets one formula serve both rounded ends.
    const float d = std::min(y - rect.min.y, rect.max.y - y);
    if (r > 0 && d < r) inset = cap_inset(d, r);
    const Color c = lerp_color(top, bottom, std::clamp((y - rect.min.y) / h, 0.0f, 1.0f));
    v.push_back(MeshVertex{ImVec2(rect.min.x + inset, y), c});
    v.push_back(MeshVertex{ImVec2(rect.max.x - inset, y), c});
  }
  // Row k owns vertices 2k (left) and 2k + 1 (right), so each pair of neighbouring rows forms a
  // quad of two triangles. This relies on exactly two vertices having been pushed per row.
  for (uint32_t k = 0; k + 1 < uint32_t(ys.size()); ++k) {
    const uint32_t a = 2 * k;
    idx.insert(idx.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
  }
}

// The card's background in painting order, to any sink (a painter or a recording).
template <class Sink>
void emit_card(const Rect& rect, float t, Sink& sink) {
  // Hover progress t runs from 0 to 1. Between those ends the shadow's alpha goes from 90 to 140,
  // its drop from 6 to 10 and its blur from 18 to 28, while the edge turns from EDGE to BRASS.
  const Rect g = rect.expand(t);
  // Clamped before the narrowing to uint8_t, where a value above 255 would wrap round to a faint
  // shadow.
  const int alpha = int(std::clamp(90.0f + 50.0f * t, 0.0f, 255.0f));
  sink.shadow(g, kCardRadius, ImVec2(0, 6 + 4 * t), 18 + 10 * t, 0, Color{0, 0, 0, uint8_t(alpha)});
  sink.gradient(g, kCardRadius, kCardTop, kCardBottom);
  // A faint highlight one point below the top edge. It starts and ends one radius in, so it stays
  // on the straight part and does not cross the rounded corners.
  sink.segment(ImVec2(g.min.x + kCardRadius, g.min.y + 1), ImVec2(g.max.x - kCardRadius, g.min.y + 1),
               Stroke{1, Color{255, 255, 255, 16}});
  sink.stroke(g, kCardRadius, Stroke{1, lerp_color(EDGE, BRASS, t)});
}

// Forwards each step straight to a painter, which it only references.
struct PaintSink {
  Painter& p;
  void shadow(const Rect& r, float radius, ImVec2 off, float blur, float spread, Color c) {
    p.shadow(r, radius, off, blur, spread, c);
  }
  void gradient(const Rect& r, float radius, Color a, Color b) { gradient_rect(p, r, radius, a, b); }
  void segment(ImVec2 a, ImVec2 b, Stroke s) { p.line_segment(a, b, s); }
  void stroke(const Rect& r, float radius, Stroke s) { p.rect_stroke(r, radius, s); }
};

// Appends each step to the caller's vector, which must outlive the sink. The fields filled here
// have to match those paint_shapes reads for the same kind: a shadow keeps its colour in fill,
// segments and strokes keep theirs in color.
struct RecordSink {
  std::vector<RecordedShape>& out;
  void shadow(const Rect& r, float radius, ImVec2 off, float blur, float spread, Color c) {
    RecordedShape s;
    s.kind = RecordedShape::Kind::Shadow;
    s.rect = r;
    s.radius = radius;
    s.offset = off;
    s.blur = blur;
    s.spread = spread;
    s.fill = c;
    out.push_back(std::move(s));
  }
  void gradient(const Rect& r, float radius, Color a, Color b) {
    auto g = gradient_shapes(r, radius, a, b);
    for (auto& s : g) out.push_back(std::move(s));
  }
  void segment(ImVec2 a, ImVec2 b, Stroke st) {
    RecordedShape s;
    s.kind = RecordedShape::Kind::Segment;
    s.points = {a, b};
    s.width = st.width;
    s.color = st.color;
    out.push_back(std::move(s));
  }
  void stroke(const Rect& r, float radius, Stroke st) {
    RecordedShape s;
    s.kind = RecordedShape::Kind::RectStroke;
    s.rect = r;
    s.radius = radius;
    s.width = st.width;
    s.color = st.color;
    out.push_back(std::move(s));
  }
};

// Ids of the windows made by dimming_layer. They carry the same NoBringToFrontOnFocus flag as
// background panels, so shield needs this set to tell the two apart.
thread_local std::unordered_set<ImGuiID> g_shields;

}  // namespace

// ---- Width tiers ----

Tier tier_for(float width) {
  // Each limit belongs to the wider tier: 700 is already Medium and 1040 already Wide.
  if (width < 700) return Tier::Narrow;
  if (width < 1040) return Tier::Medium;
  return Tier::Wide;
}

// The space kept free on both sides together, not per side; content_column halves what is left
// over.
float gutter(Tier t) {
  switch (t) {
    case Tier::Narrow: return 40;
    case Tier::Medium: return 56;
    case Tier::Wide: return 72;
  }
  return 40;
}

float column_max(Tier t) {
  switch (t) {
    case Tier::Narrow: return 560;
    case Tier::Medium: return 760;
    case Tier::Wide: return 1400;
  }
  return 560;
}

float column_width(float avail) {
  const Tier t = tier_for(avail);
  // At 800 available the tier is Medium and the width is min(760, 800 - 56) = 744; at 1000 the cap
  // of 760 wins. The floor of 240 can exceed a very small available width.
  return std::max(240.0f, std::min(column_max(t), avail - gutter(t)));
}

void content_column(FnRef<void(Tier)> body) {
  const float avail = available_width();
  const Tier tier = tier_for(avail);
  const float width = column_width(avail);
  // Clamped because the 240 floor can make the column wider than the space; it then starts at the
  // left edge instead of left of it.
  const float side = std::max(0.0f, (avail - width) * 0.5f);
  const ImVec2 start = cursor();
  ImGui::SetCursorScreenPos(ImVec2(start.x + side, start.y));
  Region child(width);
  body(tier);
  child.end();
}

void control_row(float height, FnRef<void()> body) {
  const ImVec2 start = cursor();
  const float avail = available_width();
  ImGui::SetCursorScreenPos(start);
  // Rows form a stack, so a body may open a row inside a row. The body must leave the stack as it
  // found it, since the code below reads and pops the top entry.
  row_stack().push_back(RowState{ImGui::GetCurrentWindow(), start.x, start.y, height, start.x + avail, start.x});
  body();
  // Reads top back from the stack because control_row_break may have moved it. With height 30 and
  // one break of gap 8, top has moved by 38 and the row claims 68.
  const float bottom = row_stack().back().top + height;
  row_stack().pop_back();
  claim(start, ImVec2(avail, bottom - start.y));
}

void control_row_break(float gap) {
  RowState* r = current_row();
  // Outside a control row the call does nothing.
  if (!r) return;
  r->x = r->left;
  // A negative gap counts as zero, so lines cannot overlap.
  r->top += r->height + std::max(0.0f, gap);
  ImGui::SetCursorScreenPos(ImVec2(r->x, r->top));
}

void push_right(float width) {
  // One item spacing is taken off along with the width: 300 available, a group of 80 and a spacing
  // of 8 give a gap of 212. If the group does not fit, the gap is zero.
  add_space(std::max(0.0f, available_width() - width - ImGui::GetStyle().ItemSpacing.x));
}

void rule() {
  Response r = allocate(ImVec2(available_width(), 1), Sense::Hover);
  painter().rect_filled(r.rect, 0, with_alpha(GILT, 40));
}

// ---- Labels ----

Response title(std::string_view text, float size) { return label(text, size, CREAM); }
Response caption(std::string_view text) { return label(text, 12, MUTED); }
// Draws nothing, unlike title and caption: it returns a value holding its own copy of the text, so
// the view need only be valid during the call.
StyledText hint(std::string_view text) { return StyledText{std::string(text), MUTED, 15}; }

// ---- Frames ----

FrameStyle panel_frame() {
  return FrameStyle{.inner = {16, 16, 12, 12}, .outer = {}, .radius = 20, .fill = kPanelFill, .stroke = {1, with_alpha(GILT, 30)}};
}

FrameStyle modal_frame() { return modal_frame_with_margin(Margin{24, 24, 20, 20}); }

FrameStyle modal_frame_with_margin(Margin margin) {
  return FrameStyle{.inner = margin,
                    .outer = {},
                    .radius = 12,
                    .fill = kModalFill,
                    .stroke = {1, with_alpha(GILT, 60)},
                    .shadow = {ImVec2(0, 8), 24, 0, Color{0, 0, 0, 150}}};
}

// Differs from the modal frame only in its shadow, which has less blur (16 instead of 24) and a
// lower alpha (120 instead of 150).
FrameStyle floating_panel_frame() {
  FrameStyle f = modal_frame();
  f.shadow = Shadow{ImVec2(0, 8), 16, 0, Color{0, 0, 0, 120}};
  return f;
}

FrameStyle window_frame() {
  // Read from the current style on each call, so the frame follows a style change without any
  // cached copy.
  const auto& v = visuals();
  const float m = spacing().window_margin;
  return FrameStyle{.inner = {m, m, m, m},
                    .outer = {},
                    .radius = v.window_rounding,
                    .fill = v.window_fill,
                    .stroke = v.window_stroke,
                    .shadow = {ImVec2(10, 20), 15, 0, Color{0, 0, 0, 96}}};
}

FrameStyle popup_frame() {
  const auto& v = visuals();
  const float m = spacing().menu_margin;
  return FrameStyle{.inner = {m, m, m, m},
                    .outer = {},
                    .radius = v.window_rounding,
                    .fill = v.window_fill,
                    .stroke = v.window_stroke,
                    .shadow = {ImVec2(6, 10), 8, 0, Color{0, 0, 0, 96}}};
}

// Paints from back to front: shadow, fill, edge. Parts with zero alpha, or an edge without width,
// are skipped.
void paint_frame(Painter& p, const Rect& rect, const FrameStyle& f) {
  if (f.shadow.color.a) p.shadow(rect, f.radius, f.shadow.offset, f.shadow.blur, f.shadow.spread, f.shadow.color);
  if (f.fill.a) p.rect_filled(rect, f.radius, f.fill);
  if (f.stroke.width > 0 && f.stroke.color.a) p.rect_stroke(rect, f.radius, f.stroke);
}

Response framed(const FrameStyle& f, FnRef<void()> body) {
  const ImVec2 start = cursor();
  const float avail = available_width();
  Painter p = painter();
  // Reserved before the body draws, because the frame's size is known only afterwards and its
  // background must still lie beneath the content.
  Slot slot = p.reserve();
  const ImVec2 inner0(start.x + f.outer.left + f.inner.left, start.y + f.outer.top + f.inner.top);
  ImGui::SetCursorScreenPos(inner0);
  Region content(avail - f.outer.left - f.outer.right - f.inner.left - f.inner.right, false);
  body();
  const Rect used = content.end();
  // Taking the maximum with the inner corner keeps an empty body from collapsing the frame:
  // panel_frame then still measures 32 by 24, its margins alone.
  const Rect frame{ImVec2(start.x + f.outer.left, start.y + f.outer.top),
                   ImVec2(std::max(used.max.x, inner0.x) + f.inner.right, std::max(used.max.y, inner0.y) + f.inner.bottom)};
  p.begin_fill(slot);
  // Only the painting is skipped when the frame is out of view; the slot is still closed and the
  // space still claimed, so scrolling keeps its full extent.
  if (ImGui::IsRectVisible(frame.min, frame.max)) paint_frame(p, frame, f);
  p.end_slot(slot);
  claim(start, ImVec2(frame.max.x + f.outer.right - start.x, frame.max.y + f.outer.bottom - start.y));
  Response r;
  // The reported rectangle and the hover test include the outer margin, which the painted frame
  // leaves out.
  r.rect = Rect{start, ImVec2(frame.max.x + f.outer.right, frame.max.y + f.outer.bottom)};
  // The flags keep the frame hovered while the mouse is over a child window or while a widget is
  // being held.
  r.hovered = ImGui::IsMouseHoveringRect(r.rect.min, r.rect.max) &&
              ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  return r;
}

namespace {
// Moves the triangles drawn into `dl` from index `first` on, all in its last command, to the front
// of the list: they go under what it held before. Left in place when they span commands.
void send_to_back(ImDrawList* dl, int first) {
  const int n = dl->IdxBuffer.Size - first;
  if (n <= 0 || dl->CmdBuffer.Size == 0) return;
  ImDrawCmd& last = dl->CmdBuffer.back();
  // The new triangles must all lie in the last command, as only then can one command describe
  // them. A callback command has no triangles to split off.
  if (int(last.IdxOffset) > first || last.UserCallback) return;
  // The copy keeps the clip rectangle, texture and vertex offset, which the moved indices still
  // need to draw correctly. It is taken before ElemCount is reduced.
  ImDrawCmd front = last;
  front.IdxOffset = 0;
  front.ElemCount = unsigned(n);
  last.ElemCount -= unsigned(n);
  // Only indices move; vertices stay where they are. With 30 old indices and 12 new ones, the 12
  // come first, the new front command covers 0 to 11, and the old commands shift by 12.
  std::rotate(dl->IdxBuffer.begin(), dl->IdxBuffer.begin() + first, dl->IdxBuffer.end());
  for (ImDrawCmd& c : dl->CmdBuffer) c.IdxOffset += unsigned(n);
  // Comes last because inserting may reallocate the buffer and leave the reference to the last
  // command dangling.
  dl->CmdBuffer.insert(dl->CmdBuffer.begin(), front);
}

// The frame goes under the scroll bars ImGui drew in Begin, so a window that scrolls shows them.
void paint_window_frame(const FrameStyle& f) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Replaces the window's clip rectangle instead of intersecting with it, since the shadow falls
  // outside the window.
  ImGui::PushClipRect(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y), false);
  // Taken right before painting, so that send_to_back moves the frame's triangles and nothing
  // else.
  const int first = w->DrawList->IdxBuffer.Size;
  Painter p(w->DrawList);
  paint_frame(p, Rect{w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)}, f);
  send_to_back(w->DrawList, first);
  ImGui::PopClipRect();
}

// Pushes exactly three style variables, which each caller pops with PopStyleVar(3); change both
// together. ImGui has one padding value per axis, so the left and top margins serve both sides.
// Its own border is set to zero because the frame paints the edge.
void push_frame_style(const FrameStyle& f, bool popup) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(f.inner.left, f.inner.top));
  ImGui::PushStyleVar(popup ? ImGuiStyleVar_PopupRounding : ImGuiStyleVar_WindowRounding, f.radius);
  ImGui::PushStyleVar(popup ? ImGuiStyleVar_PopupBorderSize : ImGuiStyleVar_WindowBorderSize, 0.0f);
}
}  // namespace

bool begin_framed_window(const char* name, bool* open, const FrameStyle& f, ImGuiWindowFlags flags) {
  push_frame_style(f, false);
  const bool shown = ImGui::Begin(name, open, flags | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBackground);
  // Popped straight after Begin, which has already read them, so that windows and popups opened
  // from the content do not inherit them.
  ImGui::PopStyleVar(3);
  if (shown) paint_window_frame(f);
  return shown;
}

void end_framed_window() { ImGui::End(); }

bool begin_framed_popup(const char* str_id, const FrameStyle& f, ImGuiWindowFlags flags) {
  push_frame_style(f, true);
  const bool shown = ImGui::BeginPopup(str_id, flags | ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar(3);
  if (shown) paint_window_frame(f);
  return shown;
}

bool begin_framed_popup(ImGuiID id, const FrameStyle& f, ImGuiWindowFlags flags) {
  push_frame_style(f, true);
  // BeginPopupEx takes the id as it is and, unlike BeginPopup, does not add the auto-resize,
  // no-title-bar and no-saved-settings flags, so they are given here.
  const bool shown = ImGui::BeginPopupEx(id, flags | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground);
  ImGui::PopStyleVar(3);
  if (shown) paint_window_frame(f);
  return shown;
}

void end_framed_popup() { ImGui::EndPopup(); }

namespace {

// The dimming window over the whole screen, taking every click and drag.
ImGuiWindow* dimming_layer(std::string_view id) {
  char name[128];  // ImGui wants a terminated name; no allocation per frame
  // Longer ids are cut to 127 characters; two that differ only after that would share one window.
  const size_t n = std::min(id.size(), sizeof name - 1);
  std::memcpy(name, id.data(), n);
  name[n] = 0;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  // NoBringToFrontOnFocus matters most: without it, a click on the layer would raise it above the
  // modal it belongs to.
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::Begin(name, nullptr, flags);
  ImGui::PopStyleVar(3);
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  g_shields.insert(win->ID);
  // One item of the full screen size catches the mouse, so presses land on it and not on the
  // windows beneath.
  const Response r = allocate(vp->Size, Sense::ClickAndDrag, "##shield");
  painter().rect_filled(r.rect, 0, Color{0, 0, 0, 160});
  ImGui::End();
  return win;
}

}  // namespace

void shield(std::string_view id) {
  ImGuiWindow* win = dimming_layer(id);
  // Keep it directly above the background panels (and their children), below every other window.
  ImGuiContext& g = *GImGui;
  // ImGui keeps this list in display order from back to front. The layer is taken out first, so
  // the position computed below is valid for the list it is inserted into.
  for (int i = 0; i < g.Windows.Size; ++i)
    if (g.Windows[i] == win) {
      g.Windows.erase(g.Windows.Data + i);
      break;
    }
  // Ends one past the last window whose root is a background panel, or at 0 if there is none. For
  // panel, panel child, another shield, menu it is 2, so the layer goes right after the child.
  // Testing the root keeps a panel's children below the layer too.
  int at = 0;
  for (int i = 0; i < g.Windows.Size; ++i) {
    ImGuiWindow* root = g.Windows[i]->RootWindow;
    if ((root->Flags & ImGuiWindowFlags_NoBringToFrontOnFocus) && !g_shields.count(root->ID)) at = i + 1;
  }
  g.Windows.insert(g.Windows.Data + at, win);
}

// Raised again on each call, so a window meant to stay above it has to be brought to the front
// afterwards.
void cover(std::string_view id) { ImGui::BringWindowToDisplayFront(dimming_layer(id)); }

// ---- Painted surfaces ----

float cap_inset(float d, float r) { return r - std::sqrt(std::max(0.0f, r * r - (r - d) * (r - d))); }

std::vector<RecordedShape> gradient_shapes(const Rect& rect, float radius, Color top, Color bottom) {
  std::vector<MeshVertex> v;
  std::vector<uint32_t> idx;
  build_gradient(rect, radius, top, bottom, v, idx);
  std::vector<RecordedShape> out;
  // An empty rectangle yields no shape at all, not a mesh without points.
  if (v.empty()) return out;
  RecordedShape s;
  s.kind = RecordedShape::Kind::Mesh;
  // Points and colours are pushed in pairs, since paint_shapes reads both with the same index.
  for (const auto& x : v) {
    s.points.push_back(x.pos);
    s.colors.push_back(x.color);
  }
  s.indices = std::move(idx);
  out.push_back(std::move(s));
  return out;
}

void gradient_rect(Painter& p, const Rect& rect, float radius, Color top, Color bottom) {
  // Kept between calls to reuse their memory when painting each frame; build_gradient clears them
  // first.
  thread_local std::vector<MeshVertex> v;
  thread_local std::vector<uint32_t> idx;
  build_gradient(rect, radius, top, bottom, v, idx);
  if (!v.empty()) p.mesh(v, idx);
}

void gradient_hairline(Painter& p, const Rect& rect, Color color) {
  // The line fades in over the first 18 percent and out over the last: at width 200 the columns
  // sit at 0, 36, 164 and 200, and only the outer two are transparent.
  const float xs[4] = {rect.min.x, rect.min.x + 0.18f * rect.width(), rect.min.x + 0.82f * rect.width(), rect.max.x};
  const Color clear = with_alpha(color, 0);
  MeshVertex v[8];
  for (int c = 0; c < 4; ++c) {
    const Color col = (c == 0 || c == 3) ? clear : color;
    v[2 * c] = MeshVertex{ImVec2(xs[c], rect.min.y), col};
    v[2 * c + 1] = MeshVertex{ImVec2(xs[c], rect.max.y), col};
  }
  // Three quads side by side; even vertices lie on the top edge and odd ones on the bottom.
  static constexpr uint32_t idx[18] = {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4, 4, 5, 6, 5, 7, 6};
  p.mesh(v, idx);
}

std::vector<RecordedShape> card_shapes(const Rect& rect, float hover) {
  std::vector<RecordedShape> out;
  // Runs the same emit_card as the live card, so a change to the card's look reaches both.
  RecordSink sink{out};
  emit_card(rect, hover, sink);
  return out;
}

void paint_shapes(Painter& p, const std::vector<RecordedShape>& shapes) {
  using K = RecordedShape::Kind;
  for (const auto& s : shapes) {
    switch (s.kind) {
      case K::Segment:
        // A segment without exactly two points is skipped, which keeps the indexing in range.
        if (s.points.size() == 2) p.line_segment(s.points[0], s.points[1], Stroke{s.width, s.color});
        break;
      case K::Polyline:
        // The fill goes first so the outline stays visible on top. It assumes a convex outline,
        // while the stroke does not.
        if (s.fill.a) p.convex_fill(s.points, s.fill);
        if (s.width > 0) p.polyline(s.points, s.closed, Stroke{s.width, s.color});
        break;
      case K::Circle: p.circle(s.center, s.radius, s.fill, Stroke{s.width, s.color}); break;
      case K::RectFill: p.rect_filled(s.rect, s.radius, s.fill); break;
      case K::RectStroke: p.rect_stroke(s.rect, s.radius, Stroke{s.width, s.color}); break;
      case K::Mesh: {
        thread_local std::vector<MeshVertex> v;
        v.clear();
        for (size_t i = 0; i < s.points.size(); ++i) v.push_back(MeshVertex{s.points[i], s.colors[i]});
        p.mesh(v, s.indices);
        break;
      }
      case K::Shadow: p.shadow(s.rect, s.radius, s.offset, s.blur, s.spread, s.fill); break;
      case K::Text: p.text(s.center, s.family, s.size, s.color, s.text); break;
      case K::Image: break;
    }
  }
}

// ---- Containers and motion ----

Surface::Surface(SurfaceKind kind, IdSource id) : kind_(kind), id_(id.id) {
  const Margin m = kind_ == SurfaceKind::Card ? kCardMargin : kWellMargin;
  start_ = cursor();
  const float avail = available_width();
  Painter p = painter();
  // Holds the background's place behind the content until end() knows the size and hover state.
  slot_ = p.reserve();
  ImGui::SetCursorScreenPos(ImVec2(start_.x + m.left, start_.y + m.top));
  region_.emplace(avail - m.left - m.right, false);
  // The content spans the column: its width is at least the available width.
  ImGui::Dummy(ImVec2(std::max(0.0f, avail - m.left - m.right), 0));
  // Dummy moved the cursor to the next line; this puts it back so the content starts at the top
  // margin.
  ImGui::SetCursorScreenPos(ImVec2(start_.x + m.left, start_.y + m.top));
}

Response Surface::end() {
  Response r;
  // Makes end() safe to call twice: the second call returns a default Response and claims no
  // space.
  if (!open_) return r;
  open_ = false;
  const Margin m = kind_ == SurfaceKind::Card ? kCardMargin : kWellMargin;
  const Rect used = region_->end();
  region_.reset();
  const Rect outer{start_, ImVec2(std::max(used.max.x, start_.x + m.left) + m.right,
                                  std::max(used.max.y, start_.y + m.top) + m.bottom)};
  claim(start_, ImVec2(outer.width(), outer.height()));
  r.id = id_;
  r.rect = outer;
  r.hovered = ImGui::IsMouseHoveringRect(outer.min, outer.max, true) &&
              ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // The animation state is stored under the id, so two surfaces sharing one would disturb each
  // other's fade. It also advances while the surface is out of view, because it runs before the
  // visibility test.
  const float hover = std::clamp(animate_bool(id_, r.hovered, kHoverTime), 0.0f, 1.0f);
  Painter p = painter();
  p.begin_fill(slot_);
  if (ImGui::IsRectVisible(outer.min, outer.max) && !ImGui::GetCurrentWindow()->SkipItems) {
    if (kind_ == SurfaceKind::Card) {
      PaintSink sink{p};
      emit_card(outer, hover, sink);
    } else {
      p.rect_filled(outer, kWellRadius, lerp_color(WELL, WELL_HOVER, hover));
      p.rect_stroke(outer, kWellRadius, Stroke{1, lerp_color(WELL_EDGE, BRASS, hover)});
    }
  }
  // Closed even when nothing was painted, to match begin_fill.
  p.end_slot(slot_);
  return r;
}

Surface::~Surface() {
  // Covers a body that leaves by an exception or an early exit; after a normal end() it does
  // nothing.
  if (open_) end();
}

float stagger(unsigned index) {
  auto& g = platform::gui::gui();
  const double now = g.time();
  static const ImGuiID key = ImHashStr("vemu_entrance_start");
  auto it = g.values.find(key);
  // Whichever item asks first sets the start time for all of them. Items that first appear after
  // the sequence has run out therefore show at once, without motion.
  if (it == g.values.end()) it = g.values.emplace(key, now).first;
  const double start = it->second;
  // Items start 0.04 s apart and take 0.28 s each, so index 5 runs from 0.20 s to 0.48 s.
  const double t = std::clamp(((now - start) - 0.04 * double(index)) / 0.28, 0.0, 1.0);
  // Asks for another frame while the item is still moving; otherwise an idle interface could stop
  // partway.
  if (t < 1) g.repaint->request();
  const double u = 1 - t;
  // Cubic ease-out, fast at first and slow at the end: halfway through, at t = 0.5, the result is
  // already 0.875.
  return float(1 - u * u * u);
}

void entrance(unsigned index, FnRef<void()> body) {
  const float e = stagger(index);
  if (e >= 1) {
    body();
    return;
  }
  // The item starts 6 points low and rises into place as it fades in; at progress 0.875 it is 0.75
  // low. The offset takes up layout space, so what follows shifts with it.
  add_space((1 - e) * 6);
  OpacityScope scope(e);
  body();
}

}  // namespace client::theme
