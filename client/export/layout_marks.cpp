// The display-list kinds: violin guides, fingerboards and harmonics, piano guides, keyboards and
// marks, laid out at the zoomed page size and mapped back into PDF space.
#include <cmath>
#include <numbers>

#include "client/export/drawers.h"
#include "shared/piano/guide.h"
#include "shared/piano/keyboard.h"
#include "shared/piano/marks.h"
#include "shared/violin/fingerboard.h"
#include "shared/violin/guide.h"
#include "shared/violin/harmonic.h"

namespace client::pdf_export {
namespace {

using K = model::MarkKind;
namespace tl = shared::tools;

// Takes a layout in zoomed units with y running down and draws it in PDF space. Bands come first,
// then lines, dots and texts, so the order of these loops decides what is drawn over what.
void draw_layout(Canvas& cv, const tl::GuideLayout& lay, Color color) {
  const float z = cv.z(), H = cv.H();
  // At zoom 2 on a page 800 high, (100,200) becomes (50,700).
  auto map = [&](tl::Point p) { return Point{p.x / z, H - p.y / z}; };
  PathSpec& p = cv.path();
  // A fill colour closes and fills the outline and the width is ignored; a null one strokes it in
  // the layout's colour.
  auto shape = [&](const std::vector<Point>& pts, const Color* fill, float width) {
    if (pts.empty()) return;
    p.begin(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i) p.line(pts[i]);
    if (fill) {
      p.close = true;
      cv.fill(p, *fill);
    } else {
      cv.stroke(p, color, width);
    }
  };
  std::vector<Point> pts;
  for (const tl::GuideBand& b : lay.boxes) {
    const auto& r = b.rect;
    // The corners go round the rectangle in turn; another order would make the sides cross.
    pts = {map({r.min.x, r.min.y}), map({r.max.x, r.min.y}), map({r.max.x, r.max.y}), map({r.min.x, r.max.y})};
    shape(pts, &b.color, 0);
  }
  for (const tl::GuideStroke& s : lay.polylines) {
    pts.clear();
    for (const tl::Point& q : s.points) pts.push_back(map(q));
    const float w = s.width / z;
    if (!s.dashed) {
      shape(pts, nullptr, w);
      continue;
    }
    // The pattern is derived from the unscaled width and only then divided by the zoom, so dashes
    // keep their proportion to the line.
    const auto [dash, gap] = tl::dash_pattern(s.width);
    for (const auto& d : dash_polyline(pts, dash / z, gap / z)) shape(d, nullptr, w);
  }
  for (const tl::GuideDot& d : lay.dots) {
    pts.clear();
    // The 25th point meets the first again, giving 24 equal sides.
    for (int i = 0; i <= 24; ++i) {
      const double t = 2 * std::numbers::pi * i / 24;
      pts.push_back(map({d.center.x + d.radius * static_cast<float>(std::cos(t)),
                         d.center.y + d.radius * static_cast<float>(std::sin(t))}));
    }
    shape(pts, &color, 0);
  }
  const FontChoice font = cv.fonts().has_proportional() ? FontChoice::Proportional : FontChoice::Helvetica;
  for (const tl::GuideText& t : lay.texts) cv.draw_text_centred(t.text, font, t.size / z, color, map(t.pos));
}

// Gives the canvas the kind, then turns each record into a layout and draws it in that record's
// colour.
template <class T, class LayoutOf>
void kind(Canvas& cv, K k, Marks<T> list, LayoutOf layout_of) {
  cv.set_kind(k);
  for (const auto* r : list) draw_layout(cv, layout_of(*r), r->color);
}

}  // namespace

void draw_layout_marks(Canvas& cv, const PageMarks& pm) {
  // The layouts are computed at the zoomed page size, so the records' own sizes go in undivided;
  // draw_layout divides the zoom out once for everything. Dividing here as well would shrink the
  // marks twice.
  const float w = cv.W() * cv.z(), h = cv.H() * cv.z();
  kind(cv, K::ViolinGuide, pm.violin_guides, [&](const vn::ViolinGuideData& r) { return vn::layout(r, w, h); });
  kind(cv, K::ViolinFingerboard, pm.violin_fingerboards,
       [&](const vn::ViolinFingerboardData& r) { return vn::layout(r, w, h); });
  kind(cv, K::ViolinHarmonic, pm.violin_harmonics, [&](const vn::ViolinHarmonicData& r) { return vn::layout(r, w, h); });
  kind(cv, K::PianoGuide, pm.piano_guides, [&](const pn::PianoGuideData& r) { return shared::piano_guide::layout(r, w, h); });
  kind(cv, K::PianoKeyboard, pm.piano_keyboards,
       [&](const pn::PianoKeyboardData& r) { return shared::piano_keyboard::layout(r, w, h); });
  kind(cv, K::PianoMark, pm.piano_marks, [&](const pn::PianoMarkData& r) {
    return shared::piano_interactive::layout(r.mark, r.pos.x * w, r.pos.y * h, r.size);
  });
}

}  // namespace client::pdf_export
