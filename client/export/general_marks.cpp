// Strokes, voice highlights, texts, barres, metric rulers, ligados and the finger and string stamps.
#include <algorithm>
#include <cmath>

#include "client/bidi/shaping.h"
#include "client/export/drawers.h"
#include "client/export/helvetica_metrics.h"
#include "shared/markup_metrics/markup_metrics.h"
#include "shared/metric_ruler/geometry.h"

namespace client::pdf_export {
namespace {

using K = model::MarkKind;

// Needs at least one point, since the first is read unchecked; both callers make sure of that.
void polyline(Canvas& cv, const std::vector<m::PagePoint>& pts, Color color, float width) {
  PathSpec& p = cv.path();
  p.begin(cv.page_point(pts[0].x, pts[0].y));
  for (size_t i = 1; i < pts.size(); ++i) p.line(cv.page_point(pts[i].x, pts[i].y));
  cv.stroke(p, color, width);
}

// A dot (a press that did not move) is a disc as wide as the line.
void strokes(Canvas& cv, Marks<m::StrokeData> list) {
  cv.set_kind(K::Stroke);
  std::vector<Point> at;
  for (const auto* s : list) {
    // A press that did not move must therefore still carry two points to be drawn.
    if (s->points.size() < 2) continue;
    // Sizes are stored at the board's zoom, so dividing by z gives page points: a thickness of 6
    // at zoom 2 is 3 points wide.
    const float width = s->thickness / cv.z();
    at.clear();
    for (const auto& q : s->points) at.push_back(cv.page_point(q.x, q.y));
    // The points were mapped first so that they and the width are in the same unit for this test.
    if (!shared::markup_metrics::stroke_is_dot(std::span<const Point>(at), width)) {
      polyline(cv, s->points, s->color, width);
      continue;
    }
    PathSpec& p = cv.path();
    cv.circle(p, at[0], width * 0.5f);
    cv.fill(p, s->color);
  }
}

// The size acts as a radius: one point becomes a disc of that radius and several become a line
// twice as wide, so both look equally thick.
void voice_highlights(Canvas& cv, Marks<m::VoiceHighlightData> list) {
  cv.set_kind(K::VoiceHighlight);
  for (const auto* v : list) {
    if (v->points.empty()) continue;
    if (v->points.size() == 1) {
      PathSpec& p = cv.path();
      cv.circle(p, cv.page_point(v->points[0].x, v->points[0].y), v->size / cv.z());
      cv.fill(p, v->color);
    } else {
      polyline(cv, v->points, v->color, 2 * v->size / cv.z());
    }
  }
}

// As the board lays a text out: its top-left corner at the point, sized by the board's face.
void texts(Canvas& cv, Marks<m::TextData> list) {
  cv.set_kind(K::Text);
  // Measured once for the whole list, from the proportional face, because the board's layout is
  // what both branches below must match.
  const BoardTextMetrics metrics = BoardTextMetrics::of(cv.fonts().proportional_face.get());
  for (const auto* t : list) {
    const Point top = cv.page_point(t->pos.x, t->pos.y);
    const float size = t->size / cv.z();
    // Text with even one character outside Helvetica's encoding goes entirely through the board's
    // own drawing path.
    if (!helvetica_can_show(t->text)) {
      // Shaped and ordered as on the board; right-to-left text ends where the board ends it.
      const bool rtl = bidi::contains_rtl(t->text);
      // If reshaping yields nothing, the text is drawn in its stored order rather than lost.
      const std::string shaped = rtl ? bidi::bidi_reshape(t->text).value_or(t->text) : t->text;
      std::optional<float> right;
      // The box is measured at the unscaled size and its width then divided by the zoom, giving
      // the right edge in page points. Left-to-right text leaves the edge unset.
      if (rtl) right = top.x + shared::markup_metrics::text_box(t->text, t->size).first / cv.z();
      cv.draw_board_text(shaped, size, t->color, top, right);
      continue;
    }
    // On the board's baseline, Helvetica's capitals (by its published cap height) as tall as the
    // board face's.
    const Point baseline{top.x, top.y - metrics.ascent * size};
    // The size is scaled so that capitals match in height: with a board cap height of 0.7 and size
    // 12, it is 0.7 * 12 / 0.718, about 11.7. The placement ignores the measured box because the
    // baseline is already known.
    cv.draw_text(t->text, FontChoice::Helvetica, metrics.cap * size / helvetica::kCapHeight, t->color,
                 [&](const std::optional<Box>&) { return baseline; });
  }
}

void barres(Canvas& cv, Marks<m::BarreData> list) {
  cv.set_kind(K::Barre);
  const float z = cv.z();
  for (const auto* b : list) {
    const Point s = cv.page_point(b->start.x, b->start.y);
    const Point e = cv.page_point(b->end.x, b->end.y);
    const float dx = e.x - s.x, dy = e.y - s.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    PathSpec& p = cv.path();
    p.begin(s);
    // Dashes of 5 points every 8 points, in page points whatever the zoom.
    for (float t = 0; t < len; t += 8) {
      const Point a{s.x + dx * t / len, s.y + dy * t / len};
      const float u = std::min(t + 5, len);
      const Point q{s.x + dx * u / len, s.y + dy * u / len};
      // The first dash starts where begin left the pen, so only later ones need a move.
      if (t > 0) p.move(a);
      p.line(q);
    }
    cv.stroke(p, b->color, b->thickness / z);

    const bool prop = cv.fonts().has_proportional();
    // Without the proportional face the label goes to Helvetica, so its fraction signs are spelt
    // out first.
    const std::string text = prop ? b->label : barre_label_ascii_fallback(b->label);
    // Taking the smaller x keeps the label on the left whichever way the barre was drawn; its
    // height still follows the start point.
    const float left = std::min(b->start.x, b->end.x) * cv.W();
    cv.draw_text(text, prop ? FontChoice::Proportional : FontChoice::Helvetica, 16 / z, b->color,
                 [&](const std::optional<Box>& box) {
                   const float w = box ? box->w() : 16.0f;
                   // Lowers the baseline by 0.35 of the text height so that the text straddles the
                   // line's height. Without a box a height of 16 is assumed, hence 5.6.
                   const float drop = box ? 0.35f * box->h() : 5.6f;
                   return Point{left - w - 5 / z, s.y - drop};
                 });
  }
}

// The layout is worked out in page points with y running down from the top of the page, so each y
// is subtracted from H on its way to the canvas.
void metric_rulers(Canvas& cv, Marks<mr::MetricRulerData> list) {
  cv.set_kind(K::MetricRuler);
  mr::RulerLayout lay;
  for (const auto* r : list) {
    const mr::RailOrigin rail = mr::rail_origin(*r, cv.W(), cv.H());
    const float x0 = rail.left.x, y0 = rail.left.y, H = cv.H();
    mr::layout_into(lay, r->config, rail.length, r->size / cv.z());
    for (const mr::RulerLine& l : lay.lines) {
      PathSpec& p = cv.path();
      p.begin({x0 + l.from.x, H - (y0 + l.from.y)});
      p.line({x0 + l.to.x, H - (y0 + l.to.y)});
      cv.stroke(p, mr::rgba(l.tone, r->color), l.width);
    }
    for (const mr::RulerText& t : lay.labels) {
      FontChoice font;
      if (t.music_glyphs) {
        // Music labels have no substitute: without the music font they are left out and the
        // ruler's other labels are still drawn.
        if (!cv.fonts().has_music()) continue;
        font = FontChoice::Music;
      } else {
        font = cv.fonts().has_proportional() ? FontChoice::Proportional : FontChoice::Helvetica;
      }
      const Point at{x0 + t.pos.x, H - (y0 + t.pos.y)};
      const auto anchor = t.anchor;
      const float size = t.size;
      cv.draw_text(t.text, font, size, mr::rgba(t.tone, r->color), [&](const std::optional<Box>& box) {
        const float w = box ? box->w() : size;
        const float h = box ? box->h() : size;
        // For CenterTop the point is the middle of the text's top edge, so the origin moves left
        // by half the width and down by the height. Other anchors use the point as it is. Without
        // a box the font size stands in for both measures.
        return anchor == mr::TextAnchor::CenterTop ? Point{at.x - w / 2, at.y - h} : at;
      });
    }
  }
}

void ligados(Canvas& cv, Marks<m::LigadoData> list) {
  cv.set_kind(K::Ligado);
  const float z = cv.z();
  for (const auto* l : list) {
    const Point s = cv.page_point(l->start.x, l->start.y);
    const Point e = cv.page_point(l->end.x, l->end.y);
    const Point mid{(s.x + e.x) / 2, (s.y + e.y) / 2};
    // The bow is a fraction of the page height; a positive one bends the curve downwards in PDF
    // space.
    const float b = l->bow * cv.H();
    // A quadratic curve passes halfway between its chord's middle and its control point, so the
    // control point lies at twice the bow for the curve to reach exactly b.
    const Point q{mid.x, mid.y - 2 * b};
    PathSpec& p = cv.path();
    p.begin(s);
    // The same quadratic written as a cubic, with each control point two thirds of the way from an
    // end to q. From (0,100) to (90,100) with b 10, q is (45,80) and the controls are (30,86.7)
    // and (60,86.7).
    p.bezier({s.x + (q.x - s.x) * 2 / 3, s.y + (q.y - s.y) * 2 / 3}, {e.x + (q.x - e.x) * 2 / 3, e.y + (q.y - e.y) * 2 / 3},
             e);
    cv.stroke(p, l->color, l->thickness / z);
    if (l->articulation.empty()) continue;
    // The curve's true midpoint, (45,90) in that example, and not the control point.
    const Point apex{mid.x, mid.y - b};
    const float ts = l->text_size / z;
    const float bow = l->bow;
    cv.draw_text(l->articulation, FontChoice::Helvetica, ts, l->color, [&](const std::optional<Box>& box) {
      // Without a box the label starts at the apex instead of being centred on it, and the text
      // size serves as its height.
      return pdf_label_corner(apex, bow, box ? box->w() : 0.0f, box ? box->h() : ts);
    });
  }
}

// Serves stamps that differ only in where their text comes from; text_of picks it from the record.
template <class T, class TextOf>
void letter_stamps(Canvas& cv, K kind, Marks<T> list, TextOf text_of) {
  cv.set_kind(kind);
  for (const auto* s : list)
    cv.draw_text_centred(text_of(*s), FontChoice::Helvetica, s->size / cv.z(), s->color,
                         cv.page_point(s->pos.x, s->pos.y));
}

void string_stamps(Canvas& cv, Marks<m::StringStampData> list) {
  cv.set_kind(K::StringStamp);
  for (const auto* s : list) {
    const float sz = s->size / cv.z();
    const Point c = cv.page_point(s->pos.x, s->pos.y);
    const bool x = s->number == m::StringNumber::X;
    // X stands alone and larger, while the other values get a ring of radius 0.7 of the size
    // around smaller text.
    if (!x) {
      PathSpec& p = cv.path();
      cv.polygon_ring(p, c, 0.7f * sz, 32);
      cv.stroke(p, s->color, 0.08f * sz);
    }
    cv.draw_text_centred(m::as_str(s->number), FontChoice::Helvetica, (x ? 1.2f : 0.95f) * sz, s->color, c);
  }
}

}  // namespace

// Every drawer called here sets its own kind before drawing. A new one must do so too, or its
// marks would go out under the kind set before it.
void draw_general_marks(Canvas& cv, const PageMarks& pm) {
  strokes(cv, pm.strokes);
  voice_highlights(cv, pm.voice_highlights);
  texts(cv, pm.texts);
  barres(cv, pm.barres);
  metric_rulers(cv, pm.metric_rulers);
  ligados(cv, pm.ligados);
  letter_stamps(cv, K::VemuStamp, pm.vemu_stamps, [](const m::VemuStampData& s) { return m::as_str(s.finger); });
  letter_stamps(cv, K::LhStamp, pm.lh_stamps, [](const m::LhStampData& s) { return m::as_str(s.finger); });
  string_stamps(cv, pm.string_stamps);
}

}  // namespace client::pdf_export
