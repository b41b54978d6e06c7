/*
 * Draws the look's shapes into an ImGui draw list and, while a log is installed, records them
 * there too. Drawing scales alpha through col() and skips what would be invisible; the log gets
 * the unscaled colours with the opacity beside them. The log, scope opacity and slot state are
 * thread-local, so separate Painter objects on a thread share them. A background that depends on
 * its content's size uses a slot: reserve(), content, begin_fill(), background, end_slot().
 */
#include "client/theme/painter.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/gui/gui_context.h"

namespace client::theme {

namespace {
// Not owned: the log must outlive its installation, which ends when another log or null is
// installed.
thread_local ShapeLog* g_log = nullptr;
thread_local size_t g_insert_at = SIZE_MAX;  // while a slot is filled: where its shapes go
// A deque, because each Slot holds a raw pointer to its splitter and growing at the end must not
// move the existing ones.
thread_local std::deque<ImDrawListSplitter> g_splitters;
thread_local size_t g_splitter_depth = 0;

constexpr int kCornerSegments = 8;
}  // namespace

float& current_opacity_ref() {
  thread_local float o = 1.0f;
  return o;
}
float current_opacity() { return current_opacity_ref(); }
void set_current_opacity(float o) { current_opacity_ref() = o; }

void set_shape_log(ShapeLog* log) { g_log = log; }
ShapeLog* shape_log() { return g_log; }

// Both opacities multiply: alpha 200 under 0.5 and 0.5 becomes 50. A product of 1 or more leaves
// the colour untouched, so opacity can't brighten.
uint32_t Painter::col(Color c) const {
  const float o = opacity_ * current_opacity_ref();
  if (o < 1.0f) c.a = uint8_t(std::lround(std::clamp(float(c.a) * o, 0.0f, 255.0f)));
  return c.packed();
}

void Painter::record(RecordedShape&& s) {
  if (!g_log) return;
  s.opacity = opacity_ * current_opacity_ref();
  // Fill shapes go before the content already logged, and the position advances to keep their own
  // order. With a slot at 3 and content at 3 and 4, two fills land at 3 and 4 and the content
  // moves to 5 and 6.
  if (g_insert_at != SIZE_MAX && g_insert_at <= g_log->shapes.size()) {
    g_log->shapes.insert(g_log->shapes.begin() + std::ptrdiff_t(g_insert_at), std::move(s));
    ++g_insert_at;
  } else {
    g_log->shapes.push_back(std::move(s));
  }
}

void Painter::line_segment(ImVec2 a, ImVec2 b, Stroke s) {
  if (s.width > 0 && s.color.a) list_->AddLine(a, b, col(s.color), s.width);
  // Recorded even when the width or alpha kept it from being drawn; the other shapes do the same.
  if (g_log) {
    RecordedShape r;
    r.kind = RecordedShape::Kind::Segment;
    r.points = {a, b};
    r.width = s.width;
    r.color = s.color;
    record(std::move(r));
  }
}

void Painter::polyline(std::span<const ImVec2> pts, bool closed, Stroke s) {
  if (pts.size() >= 2 && s.width > 0 && s.color.a)
    list_->AddPolyline(pts.data(), int(pts.size()), col(s.color), closed ? ImDrawFlags_Closed : ImDrawFlags_None, s.width);
  if (g_log) {
    RecordedShape r;
    r.kind = RecordedShape::Kind::Polyline;
    r.points.assign(pts.begin(), pts.end());
    r.closed = closed;
    r.width = s.width;
    r.color = s.color;
    record(std::move(r));
  }
}

void Painter::convex_fill(std::span<const ImVec2> pts, Color fill) {
  if (pts.size() >= 3 && fill.a) list_->AddConvexPolyFilled(pts.data(), int(pts.size()), col(fill));
  if (g_log) {
    RecordedShape r;
    r.kind = RecordedShape::Kind::Polyline;
    r.points.assign(pts.begin(), pts.end());
    // Width stays 0, so in the log a fill differs from a stroked closed polyline by its fill
    // colour.
    r.closed = true;
    r.fill = fill;
    record(std::move(r));
  }
}

void Painter::circle(ImVec2 c, float radius, Color fill, Stroke s) {
  // Segments grow with the radius within 12 to 96: radius 10 gives 15 + 8 = 23, radius 60 is
  // capped at 96. Fill and outline share the count so their edges match.
  const int segs = std::clamp(int(std::ceil(radius * 1.5f)) + 8, 12, 96);
  if (fill.a && radius > 0) list_->AddCircleFilled(c, radius, col(fill), segs);
  if (s.width > 0 && s.color.a && radius > 0) list_->AddCircle(c, radius, col(s.color), segs, s.width);
  if (g_log) {
    RecordedShape r;
    r.kind = RecordedShape::Kind::Circle;
    r.center = c;
    r.radius = radius;
    r.fill = fill;
    r.width = s.width;
    r.color = s.color;
    record(std::move(r));
  }
}

void Painter::rect_filled(const Rect& rc, float radius, Color fill) {
  if (fill.a && rc.width() > 0 && rc.height() > 0) list_->AddRectFilled(rc.min, rc.max, col(fill), radius);
  if (g_log) {
    RecordedShape r;
    r.kind = RecordedShape::Kind::RectFill;
    r.rect = rc;
    r.radius = radius;
    r.fill = fill;
    record(std::move(r));
  }
}

void Painter::rect_stroke(const Rect& rc, float radius, Stroke s) {
  // ImGui strokes on the rectangle's edge inset by half a pixel; the outline is centred on the edge.
  if (s.width > 0 && s.color.a) list_->AddRect(rc.min, rc.max, col(s.color), radius, ImDrawFlags_None, s.width);
  if (g_log) {
    RecordedShape r;
    r.kind = RecordedShape::Kind::RectStroke;
    r.rect = rc;
    r.radius = radius;
    r.width = s.width;
    r.color = s.color;
    record(std::move(r));
  }
}

void Painter::mesh(std::span<const MeshVertex> v, std::span<const uint32_t> idx) {
  if (!v.empty() && !idx.empty()) {
    list_->PrimReserve(int(idx.size()), int(v.size()));
    const ImVec2 uv = list_->_Data->TexUvWhitePixel;
    // Read after PrimReserve, which may start a new vertex offset and reset the current index.
    // Mesh indices count from 0, so with a base of 100 index 2 is written as 102.
    const ImDrawIdx base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
    for (const auto& x : v) {
      list_->_VtxWritePtr->pos = x.pos;
      list_->_VtxWritePtr->uv = uv;
      list_->_VtxWritePtr->col = col(x.color);
      ++list_->_VtxWritePtr;
    }
    for (uint32_t i : idx) *list_->_IdxWritePtr++ = static_cast<ImDrawIdx>(base + i);
    list_->_VtxCurrentIdx += unsigned(v.size());
  }
  if (g_log) {
    RecordedShape r;
    r.kind = RecordedShape::Kind::Mesh;
    r.points.reserve(v.size());
    for (const auto& x : v) {
      r.points.push_back(x.pos);
      r.colors.push_back(x.color);
    }
    r.indices.assign(idx.begin(), idx.end());
    record(std::move(r));
  }
}

void rounded_rect_path(const Rect& r, float radius, std::vector<ImVec2>& out) {
  out.clear();
  // At most half the shorter side, so corners can't overlap: a 40 by 10 rectangle limits radius 8
  // to 5.
  radius = std::max(0.0f, std::min({radius, r.width() * 0.5f, r.height() * 0.5f}));
  const ImVec2 centres[4] = {ImVec2(r.min.x + radius, r.min.y + radius), ImVec2(r.max.x - radius, r.min.y + radius),
                             ImVec2(r.max.x - radius, r.max.y - radius), ImVec2(r.min.x + radius, r.max.y - radius)};
  constexpr float pi = 3.14159265358979f;
  for (int c = 0; c < 4; ++c) {
    const float a0 = pi + c * pi * 0.5f;
    // Both ends of the quarter turn are included, giving 9 points per corner and 36 in all, even
    // at radius 0 where they coincide. shadow() needs this fixed count to pair two outlines point
    // by point.
    for (int i = 0; i <= kCornerSegments; ++i) {
      const float a = a0 + (pi * 0.5f) * float(i) / kCornerSegments;
      out.emplace_back(centres[c].x + std::cos(a) * radius, centres[c].y + std::sin(a) * radius);
    }
  }
}

// Builds a solid inner outline and a transparent outer one, half the blur to either side of the
// edge, and lets the GPU blend between them. Blur 8 with radius 6 gives an inner radius of 2 and
// an outer one of 10.
void Painter::shadow(const Rect& r, float radius, ImVec2 offset, float blur, float spread, Color c) {
  const Rect base = r.translate(offset).expand(spread);
  if (c.a && base.width() > 0 && base.height() > 0) {
    thread_local std::vector<ImVec2> inner, outer;
    const float half = std::max(0.0f, blur) * 0.5f;
    Rect in = base.expand(-half);
    // A blur wider than the box would turn the inner rectangle inside out: width 10 with blur 16
    // gives -6, so it collapses onto the centre line.
    if (in.width() < 0) in.min.x = in.max.x = base.center().x;
    if (in.height() < 0) in.min.y = in.max.y = base.center().y;
    rounded_rect_path(in, std::max(0.0f, radius - half), inner);
    rounded_rect_path(base.expand(half), radius + half, outer);
    const size_t n = inner.size();
    const uint32_t full = col(c);
    // Only the alpha byte is cleared; keeping the colour stops the feather from darkening towards
    // black.
    const uint32_t clear = full & 0x00FFFFFFu;
    // Must equal exactly what the loops below write: for 36 points, 72 vertices and 216 + 102 =
    // 318 indices.
    const int vtx = int(2 * n), idx = int(6 * n + 3 * (n - 2));
    list_->PrimReserve(idx, vtx);
    const ImVec2 uv = list_->_Data->TexUvWhitePixel;
    const ImDrawIdx b0 = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
    for (size_t i = 0; i < n; ++i) {
      *list_->_VtxWritePtr++ = ImDrawVert{inner[i], uv, full};
    }
    for (size_t i = 0; i < n; ++i) {
      *list_->_VtxWritePtr++ = ImDrawVert{outer[i], uv, blur > 0 ? clear : full};
    }
    for (size_t i = 2; i < n; ++i) {  // the inner fan
      *list_->_IdxWritePtr++ = b0;
      *list_->_IdxWritePtr++ = static_cast<ImDrawIdx>(b0 + i - 1);
      *list_->_IdxWritePtr++ = static_cast<ImDrawIdx>(b0 + i);
    }
    for (size_t i = 0; i < n; ++i) {  // the feathered ring
      // Wraps round so the last quad closes the ring.
      const size_t j = (i + 1) % n;
      const ImDrawIdx a = static_cast<ImDrawIdx>(b0 + i), b = static_cast<ImDrawIdx>(b0 + j), oa = static_cast<ImDrawIdx>(b0 + n + i), ob = static_cast<ImDrawIdx>(b0 + n + j);
      *list_->_IdxWritePtr++ = a;
      *list_->_IdxWritePtr++ = oa;
      *list_->_IdxWritePtr++ = ob;
      *list_->_IdxWritePtr++ = a;
      *list_->_IdxWritePtr++ = ob;
      *list_->_IdxWritePtr++ = b;
    }
    list_->_VtxCurrentIdx += unsigned(vtx);
  }
  if (g_log) {
    RecordedShape s;
    s.kind = RecordedShape::Kind::Shadow;
    s.rect = r;
    s.radius = radius;
    s.offset = offset;
    s.blur = blur;
    s.spread = spread;
    s.fill = c;
    record(std::move(s));
  }
}

ImFont* font(platform::gui::Family family, float size) {
  ImFont* f = platform::gui::gui().fonts.font(family, size);
  return f ? f : ImGui::GetFont();
}

// Choosing by text as well lets text_size() and Painter::text() measure and draw with the same
// font.
ImFont* font(platform::gui::Family family, float size, std::string_view text) {
  ImFont* f = platform::gui::gui().fonts.font_for(family, size, text);
  return f ? f : ImGui::GetFont();
}

ImVec2 text_size(platform::gui::Family family, float size, std::string_view s) {
  return font(family, size, s)->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
}

void Painter::text(ImVec2 pos, platform::gui::Family family, float size, Color c, std::string_view s, float wrap_width) {
  ImFont* f = font(family, size, s);
  if (!s.empty() && c.a) list_->AddText(f, size, pos, col(c), s.data(), s.data() + s.size(), wrap_width);
  if (g_log) {
    RecordedShape r;
    r.kind = RecordedShape::Kind::Text;
    r.center = pos;
    const ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, wrap_width, s.data(), s.data() + s.size());
    r.rect = Rect{pos, ImVec2(pos.x + ts.x, pos.y + ts.y)};
    r.text.assign(s);
    r.size = size;
    r.family = family;
    r.color = c;
    record(std::move(r));
  }
}

void Painter::image(ImTextureID tex, const Rect& rc, Color tint) {
  const platform::gui::Textures* store = platform::gui::gui().textures;
  const auto tiles = tex && store ? store->tiles(uint64_t(uintptr_t(tex))) : std::span<const platform::gui::Tile>{};
  if (!tiles.empty()) {
    // A texture held as tiles: each tile where its part of the image lies; the ones outside the
    // clip rectangle are left out.
    const ImVec2 clip_min = list_->GetClipRectMin(), clip_max = list_->GetClipRectMax();
    const float w = rc.max.x - rc.min.x, h = rc.max.y - rc.min.y;
    // Tile corners are fractions of the image: in a 200-wide rectangle, x0 = 0.5 and x1 = 1 cover
    // the right half. Tiles with id 0 leave their area unpainted.
    for (const auto& t : tiles) {
      if (!t.id) continue;
      const ImVec2 a(rc.min.x + w * t.x0, rc.min.y + h * t.y0), b(rc.min.x + w * t.x1, rc.min.y + h * t.y1);
      if (b.x <= clip_min.x || a.x >= clip_max.x || b.y <= clip_min.y || a.y >= clip_max.y) continue;
      list_->AddImage(reinterpret_cast<ImTextureID>(uintptr_t(t.id)), a, b, ImVec2(t.u0, t.v0), ImVec2(t.u1, t.v1),
                      col(tint));
    }
  } else if (tex) {
    list_->AddImage(tex, rc.min, rc.max, ImVec2(0, 0), ImVec2(1, 1), col(tint));
  }
  // One entry for the whole image, however many tiles were drawn.
  if (g_log) {
    RecordedShape r;
    r.kind = RecordedShape::Kind::Image;
    r.rect = rc;
    r.color = tint;
    record(std::move(r));
  }
}

Slot Painter::reserve() {
  Slot s;
  if (g_splitter_depth >= g_splitters.size()) g_splitters.emplace_back();
  // Each nested slot takes its own splitter, since one splitter can't be split again before it is
  // merged. Slots must therefore end in reverse order of reservation.
  s.splitter = &g_splitters[g_splitter_depth++];
  s.list = list_;
  s.splitter->Split(list_, 2);
  // Content goes to channel 1; channel 0 is kept for the fill, which Merge places first and so
  // behind.
  s.splitter->SetCurrentChannel(list_, 1);
  s.log_index = g_log ? g_log->shapes.size() : 0;
  return s;
}

void Painter::begin_fill(Slot& s) {
  if (!s.splitter) return;
  s.splitter->SetCurrentChannel(s.list, 0);
  if (g_log) g_insert_at = s.log_index;
}

void Painter::end_slot(Slot& s) {
  g_insert_at = SIZE_MAX;
  if (!s.splitter) return;
  s.splitter->Merge(s.list);
  // Marks the slot finished, so a second end_slot() neither merges nor lowers the depth again.
  s.splitter = nullptr;
  if (g_splitter_depth) --g_splitter_depth;
}

}  // namespace client::theme
