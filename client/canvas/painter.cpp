/*
 * Turns geometry and text from the music tools into painter calls, skipping or limiting numbers
 * that cannot be drawn. Text is measured first, then an anchor places its ink box or line box, and
 * the painted box goes back to the caller. The guide, ruler, stamp and fretboard painters lay out
 * or scale their shapes and hand most of them to the safe_* primitives, which do the finiteness
 * checks. The thread-local buffers are refilled by each call that uses them, so such a painter
 * must finish reading one before another call starts filling it.
 */
#include "client/canvas/painter.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "shared/markup_metrics/markup_metrics.h"
#include "shared/metric_ruler/geometry.h"
#include "shared/piano/marks.h"
#include "shared/piano/stamps.h"
#include "shared/violin/stamp.h"

namespace client::canvas {

namespace {
using platform::gui::Family;

// Scratch storage reused every frame (no allocation once warm). Painters do not nest.
thread_local std::vector<ImVec2> g_points;
// Filled by paint_piano_mark and read by paint_guide_layout during the same call. This works
// because paint_guide_layout writes only to g_points.
thread_local shared::tools::GuideLayout g_layout;
thread_local shared::metric_ruler::RulerLayout g_ruler;

ImVec2 map(ImVec2 origin, float scale, shared::tools::Point q) { return ImVec2(origin.x + q.x * scale, origin.y + q.y * scale); }

Rect unite(const Rect& a, const Rect& b) {
  return Rect{ImVec2(std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)),
              ImVec2(std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y))};
}

// Infinity is refused here, whereas clamp_extent turns it into kMaxExtent. The text functions call
// this before their own std::min, so an infinite font size paints nothing.
bool usable_size(float size) { return std::isfinite(size) && size > 0; }

// Left and Top need no shift, because pos is then already the min corner. A 40 by 10 box at (100,
// 50) with kRightCenter covers (60, 45) to (100, 55).
Rect place_box(ImVec2 box, Anchor anchor, ImVec2 pos) {
  float x = pos.x, y = pos.y;
  if (anchor.h == HAlign::Center) x -= box.x * 0.5f;
  if (anchor.h == HAlign::Right) x -= box.x;
  if (anchor.v == VAlign::Center) y -= box.y * 0.5f;
  if (anchor.v == VAlign::Bottom) y -= box.y;
  return Rect{ImVec2(x, y), ImVec2(x + box.x, y + box.y)};
}
}  // namespace

bool finite(ImVec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

float clamp_extent(float v) {
  if (!(v > 0)) return 0;  // NaN and negatives paint nothing
  return std::min(v, kMaxExtent);
}

// Sums glyph advances line by line and unites the quads of the visible glyphs. Two lines of widths
// 30 and 42 at size 10 give a line box of 42 by 20. Empty text or an unusable size returns the
// zero metrics.
TextMetrics measure_text(std::string_view text, float size) {
  TextMetrics m;
  if (!usable_size(size) || text.empty()) return m;
  size = std::min(size, kMaxExtent);
  ImFont* f = theme::font(Family::Proportional, size, text);
  // Glyph metrics are in the pixels of the font's own FontSize, which can differ from the size
  // asked for. A FontSize of 20 used for size 30 gives k = 1.5.
  const float k = size / f->FontSize;
  const float line_h = size;
  float x = 0, y = 0, widest = 0;
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  const char* s = text.data();
  const char* end = s + text.size();
  while (s < end) {
    // Where char is signed, a byte of 0x80 or more becomes a huge unsigned value here. It still
    // fails the ASCII test and goes to the UTF-8 decoder, which overwrites c.
    unsigned int c = unsigned(*s);
    if (c < 0x80) {
      ++s;
    } else {
      s += ImTextCharFromUtf8(&c, s, end);
      if (c == 0) break;
    }
    // Each newline closes a line and adds one line height, so a trailing newline counts as one
    // more, empty line.
    if (c == '\n') {
      widest = std::max(widest, x);
      x = 0;
      y += line_h;
      continue;
    }
    // Takes no width, so CRLF text measures the same as LF text.
    if (c == '\r') continue;
    const ImFontGlyph* g = f->FindGlyph(ImWchar(c));
    if (!g) continue;
    // A space is not Visible: it advances x and so widens the line box, but leaves the ink box
    // alone.
    if (g->Visible) {
      x0 = std::min(x0, x + g->X0 * k);
      y0 = std::min(y0, y + g->Y0 * k);
      x1 = std::max(x1, x + g->X1 * k);
      y1 = std::max(y1, y + g->Y1 * k);
    }
    x += g->AdvanceX * k;
  }
  // The last line has no newline to close it, so its width is taken here.
  widest = std::max(widest, x);
  m.line = ImVec2(widest, y + line_h);
  // Without a visible glyph the bounds are still the inverted infinities, this test fails and
  // has_ink stays false.
  if (x1 > x0 && y1 > y0) {
    m.has_ink = true;
    m.ink = Rect{ImVec2(x0, y0), ImVec2(x1, y1)};
  }
  return m;
}

// Places a box of the ink's size, then steps back by the ink's offset from the drawing origin. Ink
// from (2, 3) to (12, 9) centred on (100, 100) gets its box at (95, 97), so the origin is (93,
// 94).
ImVec2 ink_aligned_origin(const Rect& ink, Anchor anchor, ImVec2 pos) {
  const Rect placed = place_box(ImVec2(ink.width(), ink.height()), anchor, pos);
  return ImVec2(placed.min.x - ink.min.x, placed.min.y - ink.min.y);
}

Rect paint_text_ink_aligned(Painter& p, Anchor anchor, std::string_view text, float size, ImVec2 pos, Color color) {
  if (text.empty() || !finite(pos) || !usable_size(size)) return Rect{pos, pos};
  // Clamped before both measuring and drawing, so the returned box belongs to the size that is
  // painted.
  size = std::min(size, kMaxExtent);
  const TextMetrics m = measure_text(text, size);
  Rect placed;
  ImVec2 origin;
  if (m.has_ink && m.ink.width() > 0 && m.ink.height() > 0) {
    origin = ink_aligned_origin(m.ink, anchor, pos);
    placed = m.ink.translate(origin);
  } else {
    // Reached by text such as a run of spaces, which has a line box but no ink to align.
    placed = place_box(m.line, anchor, pos);
    origin = placed.min;
  }
  p.text(origin, Family::Proportional, size, color, text);
  return placed;
}

Rect paint_text_anchored(Painter& p, Anchor anchor, std::string_view text, float size, ImVec2 pos, Color color) {
  if (text.empty() || !finite(pos) || !usable_size(size)) return Rect{pos, pos};
  size = std::min(size, kMaxExtent);
  const Rect placed = place_box(measure_text(text, size).line, anchor, pos);
  p.text(placed.min, Family::Proportional, size, color, text);
  return placed;
}

void safe_segment(Painter& p, ImVec2 a, ImVec2 b, float width, Color c) {
  width = clamp_extent(width);
  if (width <= 0 || !finite(a) || !finite(b)) return;
  p.line_segment(a, b, {width, c});
}

// One non-finite point drops the whole line; it is not split around the bad point.
void safe_polyline(Painter& p, std::span<const ImVec2> pts, float width, Color c) {
  width = clamp_extent(width);
  if (width <= 0 || pts.size() < 2) return;
  for (const ImVec2& q : pts)
    if (!finite(q)) return;
  p.polyline(pts, false, {width, c});
}

// The disc's diameter equals the stroke width, so a dot is as wide as a line drawn with the same
// pen.
void paint_stroke(Painter& p, std::span<const ImVec2> pts, float width, Color c) {
  if (shared::markup_metrics::stroke_is_dot(pts, width)) safe_circle(p, pts[0], width * 0.5f, c);
  else safe_polyline(p, pts, width, c);
}

void safe_circle(Painter& p, ImVec2 c, float r, Color fill, float stroke_width, Color stroke) {
  r = clamp_extent(r);
  if (r <= 0 || !finite(c)) return;
  p.circle(c, r, fill, {clamp_extent(stroke_width), stroke});
}

// Clips each segment to the visible range and starts its dashes from the total length walked so
// far. The work therefore follows what is on screen, while the pattern stays where the whole line
// puts it.
void dashed_polyline(Painter& p, std::span<const ImVec2> pts, float width, float dash, float gap, Color c) {
  width = clamp_extent(width);
  if (width <= 0 || pts.size() < 2 || !(dash > 0) || !(gap >= 0) || !std::isfinite(dash) || !std::isfinite(gap)) return;
  for (const ImVec2& q : pts)
    if (!finite(q)) return;
  const double period = double(dash) + double(gap);
  if (period < 0.25) {  // finer than a pixel: a solid line
    p.polyline(pts, false, {width, c});
    return;
  }
  // The clip grown by the stroke: dashes outside it cannot show.
  const ImVec2 cmin = p.list()->GetClipRectMin(), cmax = p.list()->GetClipRectMax();
  const double pad = double(width) + 1.0;
  const double lo_x = cmin.x - pad, lo_y = cmin.y - pad, hi_x = cmax.x + pad, hi_y = cmax.y + pad;
  constexpr size_t kMaxDashes = 200000;  // per polyline; the clip holds far fewer
  size_t drawn = 0;
  double along = 0;  // length walked before this segment
  for (size_t i = 0; i + 1 < pts.size() && drawn < kMaxDashes; ++i) {
    const double ax = pts[i].x, ay = pts[i].y, bx = pts[i + 1].x, by = pts[i + 1].y;
    const double dx = bx - ax, dy = by - ay;
    const double len = std::sqrt(dx * dx + dy * dy);
    // A repeated point has no direction, and dividing by its zero length below would give NaN
    // positions.
    if (!(len > 0)) continue;
    // The parameter range [t0, t1] of this segment inside the clip (Liang–Barsky).
    double t0 = 0, t1 = 1;
    // Handles one clip edge. A negative q enters through the edge and raises t0, a positive q
    // leaves through it and lowers t1, and q of 0 runs parallel, so only the side counts. From x =
    // -10 to 30 with the left edge at 0, q is -40 and r is -10, giving t0 = 0.25.
    auto clip = [&](double q, double r) {
      if (q == 0) return r >= 0;
      const double t = r / q;
      if (q < 0) {
        if (t > t1) return false;
        t0 = std::max(t0, t);
      } else {
        if (t < t0) return false;
        t1 = std::min(t1, t);
      }
      return true;
    };
    const bool inside = clip(-dx, ax - lo_x) && clip(dx, hi_x - ax) && clip(-dy, ay - lo_y) && clip(dy, hi_y - ay);
    if (inside && t1 > t0) {
      const double s0 = t0 * len, s1 = t1 * len;  // along this segment
      // First dash start at or before s0 on the running pattern.
      double phase = std::fmod(along + s0, period);
      // May lie before s0, even below 0. With dash 6, gap 4, along 25 and s0 = 3, the phase is 28
      // mod 10 = 8 and start is -5. That dash ends at 1 and is skipped; the next one covers 5 to
      // 11.
      double start = s0 - phase;
      for (double s = start; s < s1 && drawn < kMaxDashes; s += period) {
        // Cuts the dash to the visible part of this segment. A dash that crosses a vertex is
        // painted in two pieces, the rest coming from the next segment.
        const double a = std::max(s, s0), b = std::min(s + double(dash), s1);
        if (b > a) {
          const ImVec2 pa(float(ax + dx * (a / len)), float(ay + dy * (a / len)));
          const ImVec2 pb(float(ax + dx * (b / len)), float(ay + dy * (b / len)));
          p.line_segment(pa, pb, {width, c});
          ++drawn;
        }
        if (s + period == s) break;  // no progress at this magnitude
      }
    }
    // Added for segments outside the clip too. Otherwise the dashes would shift along the line as
    // scrolling brings earlier segments in or out of view.
    along += len;
  }
}

// Boxes go first and texts last, so labels lie on top of the fills. Boxes carry their own colour;
// the other shapes take the one passed in.
void paint_guide_layout(Painter& p, const shared::tools::GuideLayout& layout, shared::model::Color color,
                        ImVec2 origin, float scale) {
  if (!finite(origin) || !std::isfinite(scale)) return;
  const Color c = to_color(color);
  for (const auto& b : layout.boxes) {
    const Rect r{map(origin, scale, b.rect.min), map(origin, scale, b.rect.max)};
    // Finite input can still overflow to infinity once scaled, so the mapped corners are checked
    // again.
    if (!finite(r.min) || !finite(r.max)) continue;
    // A negative scale swaps the corners, so min and max are sorted again.
    const Rect n{ImVec2(std::min(r.min.x, r.max.x), std::min(r.min.y, r.max.y)),
                 ImVec2(std::max(r.min.x, r.max.x), std::max(r.min.y, r.max.y))};
    p.rect_filled(n, 0, to_color(b.color));
  }
  for (const auto& s : layout.polylines) {
    g_points.clear();
    for (const auto& q : s.points) g_points.push_back(map(origin, scale, q));
    const float w = s.width * scale;
    if (s.dashed) {
      // The pattern is chosen from the unscaled width and then scaled with the line, so zooming
      // resizes the dashes without changing how many there are.
      const auto [dash, gap] = shared::tools::dash_pattern(s.width);
      dashed_polyline(p, g_points, w, dash * scale, gap * scale, c);
    } else {
      safe_polyline(p, g_points, w, c);
    }
  }
  for (const auto& d : layout.dots) safe_circle(p, map(origin, scale, d.center), d.radius * scale, c);
  for (const auto& t : layout.texts)
    paint_text_ink_aligned(p, kCenterCenter, t.text, t.size * scale, map(origin, scale, t.pos), c);
}

void paint_metric_ruler(Painter& p, const shared::metric_ruler::MetricRulerConfig& config,
                        shared::model::Color color, ImVec2 origin, float length, float size, float scale) {
  namespace mr = shared::metric_ruler;
  if (!finite(origin) || !std::isfinite(scale) || !std::isfinite(length) || !std::isfinite(size)) return;
  // Laid out before scaling, so zooming does not alter the ruler's divisions or labels; scale
  // enters only when the results are mapped.
  mr::layout_into(g_ruler, config, length, size);
  for (const auto& l : g_ruler.lines)
    safe_segment(p, map(origin, scale, l.from), map(origin, scale, l.to), l.width * scale, to_color(mr::rgba(l.tone, color)));
  for (const auto& t : g_ruler.labels)
    paint_text_ink_aligned(p, t.anchor == mr::TextAnchor::BottomLeft ? kLeftBottom : kCenterTop, t.text,
                           t.size * scale, map(origin, scale, t.pos), to_color(mr::rgba(t.tone, color)));
}

// Marks are stored as multiples of size around the centre. The returned box is the symbol's
// nominal box, widened only by the ink of its text; the painted marks themselves are not measured.
Rect paint_violin_stamp(Painter& p, shared::violin::ViolinSymbol symbol, Color color, ImVec2 centre, float size) {
  namespace v = shared::violin;
  const float w = v::kMarkStrokeRatio * size;
  auto at = [&](float x, float y) { return ImVec2(centre.x + x * size, centre.y + y * size); };
  for (const v::ViolinMark& m : v::marks(symbol)) {
    if (auto* l = std::get_if<v::MarkLine>(&m)) {
      safe_segment(p, at(l->x0, l->y0), at(l->x1, l->y1), w, color);
    } else if (auto* r = std::get_if<v::MarkRect>(&m)) {
      // Rectangles go straight to the painter, so they need the finiteness check and corner
      // sorting that no safe_* function does for them.
      const ImVec2 a = at(r->min_x, r->min_y), b = at(r->max_x, r->max_y);
      if (finite(a) && finite(b))
        p.rect_filled(Rect{ImVec2(std::min(a.x, b.x), std::min(a.y, b.y)), ImVec2(std::max(a.x, b.x), std::max(a.y, b.y))}, 0,
                      color);
    } else if (auto* g = std::get_if<v::MarkRing>(&m)) {
      safe_circle(p, at(g->cx, g->cy), g->radius * size, theme::TRANSPARENT, w, color);
    }
  }
  const auto h = v::half_ratio(symbol);
  Rect box{ImVec2(centre.x - size * h.x, centre.y - size * h.y), ImVec2(centre.x + size * h.x, centre.y + size * h.y)};
  if (auto t = v::text(symbol)) box = unite(box, paint_text_ink_aligned(p, kCenterCenter, *t, v::font_scale(symbol) * size, centre, color));
  return box;
}

// The result is never smaller than the nominal box, so a stamp with an empty label still returns
// its full extent.
Rect paint_piano_stamp(Painter& p, const shared::piano::PianoStampData& stamp, Color color, ImVec2 centre, float size) {
  namespace ps = shared::piano_stamp;
  const auto [hx, hy] = ps::half_ratio(stamp.symbol, stamp.hand, stamp.editorial);
  // The label is short; a small fixed buffer keeps the frame free of allocation.
  const std::string text = ps::label(stamp);
  const Rect ink = paint_text_ink_aligned(p, kCenterCenter, text, ps::font_scale(stamp.symbol) * size, centre, color);
  const Rect box{ImVec2(centre.x - size * hx, centre.y - size * hy), ImVec2(centre.x + size * hx, centre.y + size * hy)};
  return unite(box, ink);
}

Rect paint_piano_mark(Painter& p, const shared::piano::PianoMark& mark, shared::model::Color color, ImVec2 centre,
                      float scale) {
  shared::piano_interactive::layout_into(mark, 0, 0, scale, g_layout);
  // Painting reuses g_layout's own storage only for reading; copy the bounds first.
  const auto b = shared::tools::bounds(g_layout);
  // The layout already includes the scale, hence 1.0 here; passing scale again would apply it
  // twice.
  paint_guide_layout(p, g_layout, color, centre, 1.0f);
  return Rect{ImVec2(centre.x + b.min.x, centre.y + b.min.y), ImVec2(centre.x + b.max.x, centre.y + b.max.y)};
}

// Lengths are fractions of s, the width of the string grid. Cells are counted from 0 below the top
// line and strings from 1 to 6.
void paint_fretboard_diagram(Painter& p, const shared::model::FretboardDiagramData& d, ImVec2 corner, float s) {
  namespace fb = shared::fretboard;
  if (!finite(corner) || !std::isfinite(s)) return;
  s = std::clamp(s, -kMaxExtent, kMaxExtent);
  const Color c = to_color(d.color);
  const uint8_t frets = fb::clamp_frets(d.num_frets);
  const auto go = fb::grid_origin(d.starting_fret, d.tuning, s);
  const ImVec2 G(corner.x + go.x, corner.y + go.y);
  const float g = 0.28f * s;
  // The minimum widths keep small diagrams legible. At s = 20 the lines would be 0.4 and the nut
  // 1.4, so 0.5 and 1.5 are used; at s = 100 they are 2 and 7.
  const float t = std::max(0.02f * s, 0.5f);
  const float n = std::max(0.07f * s, 1.5f);
  auto sx = [&](uint8_t string) { return G.x + fb::string_x(string, s); };
  for (uint8_t st = 1; st <= 6; ++st) safe_segment(p, ImVec2(sx(st), G.y), ImVec2(sx(st), G.y + frets * g), t, c);
  // Only a diagram starting at fret 0 or 1 shows the nut, as a thicker top line.
  const bool nut = d.starting_fret == 0 || d.starting_fret == 1;
  for (uint32_t f = 0; f <= frets; ++f)
    safe_segment(p, ImVec2(G.x, G.y + f * g), ImVec2(G.x + s, G.y + f * g), f == 0 && nut ? n : t, c);
  // A barre beyond the last shown fret is dropped, as are such dots below.
  if (d.barre && (*d.barre)[0] < frets) {
    const auto [cell, a, b] = *d.barre;
    // The middle of the cell: with s = 100, g is 28 and cell 2 lies 70 below the top line.
    const float y = G.y + (cell + 0.5f) * g;
    // The strings may be stored in either order. The thickness of 0.136 is twice the dot radius of
    // 0.068, so the barre is as thick as a dot.
    safe_segment(p, ImVec2(sx(std::max(a, b)), y), ImVec2(sx(std::min(a, b)), y), 0.136f * s, c);
  }
  static constexpr std::string_view kFinger[] = {"", "1", "2", "3", "4", "T"};
  for (const auto& dot : d.dots) {
    const auto [string, cell, finger] = dot;
    if (cell >= frets) continue;
    const ImVec2 at(sx(string), G.y + (cell + 0.5f) * g);
    safe_circle(p, at, 0.068f * s, c);
    // A finger outside 1 to 5 leaves a plain dot, which also keeps the index within kFinger.
    if (finger >= 1 && finger <= 5) paint_text_anchored(p, kCenterCenter, kFinger[finger], 0.105f * s, at, theme::WHITE);
  }
  for (uint8_t st = 1; st <= 6; ++st) {
    // Slot 0 belongs to string 1. Values other than 1 and 2 paint nothing.
    const uint8_t m = d.open_mute[st - 1];
    if (m == 1 || m == 2)
      paint_text_anchored(p, kCenterCenter, m == 1 ? "O" : "X", 0.13f * s, ImVec2(sx(st), G.y - 0.095f * s), c);
  }
  // Stands level with the middle of the first cell and ends just left of the grid.
  if (auto label = fb::position_label(d.starting_fret))
    paint_text_anchored(p, kRightCenter, *label, 0.15f * s, ImVec2(G.x - 0.06f * s, G.y + 0.5f * g), c);
  if (!d.tuning.empty())
    if (auto badge = fb::tuning_badge(d.tuning))
      paint_text_ink_aligned(p, kLeftCenter, *badge, 0.105f * s, ImVec2(G.x, corner.y + 0.085f * s), c);
}

}  // namespace client::canvas
