/*
 * Draws, places, moves and hit-tests violin guides, which are either a horizontal bow ruler or a
 * shift line with an arrow head. Records hold their ends as page fractions, and ends_in_points
 * turns them into points for both drawing and hit testing, so the two agree. layout_into clamps
 * the width and sanitises the style once, then hands them to ruler_layout or shift_layout, which
 * rely on that.
 */
#include "shared/violin/guide.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "shared/violin/layout_builder.h"

namespace shared::violin {

namespace {

using LP = tools::Point;

constexpr float kPi = std::numbers::pi_v<float>;
// Lengths beyond this (in points) come only from damaged records; their wave gets the least
// segments instead of millions.
constexpr float kMaxWaveLength = 1e6f;

LP add(LP a, LP b) { return {a.x + b.x, a.y + b.y}; }
LP sub(LP a, LP b) { return {a.x - b.x, a.y - b.y}; }
LP mul(LP a, float k) { return {a.x * k, a.y * k}; }
float dist(LP a, LP b) { return std::hypot(a.x - b.x, a.y - b.y); }

float unit_or_one(float unit) { return (std::isfinite(unit) && unit > 0.0f) ? unit : 1.0f; }

// Shift limited so that both coordinates stay in 0..1; an empty or undefined range keeps the axis.
float limited_shift(float d, float a, float b) {
  // With ends at 0.2 and 0.9 the shift may run from -0.2 to 0.1, so a wish of 0.3 becomes 0.1.
  const float lo = -std::fmin(a, b);
  const float hi = 1.0f - std::fmax(a, b);
  if (!(lo <= hi) || std::isnan(d)) return 0.0f;
  return std::clamp(d, lo, hi);
}

void ruler_layout(LayoutBuilder& out, const ViolinGuideData& g, const ViolinGuideStyle& style, float w, float W,
                  float H) {
  const GuideEnds e = ends_in_points(g, W, H);
  const float left = std::fmin(e.start.x, e.end.x);
  const float right = std::fmax(e.start.x, e.end.x);
  const float y = e.start.y;
  out.band({{left, y - 6.0f}, {right, y + 6.0f}}, band_color(style.contact_point));
  out.segment({left, y - 6.0f}, {right, y - 6.0f}, w);
  out.segment({left, y + 6.0f}, {right, y + 6.0f}, w);
  out.segment({left, y - 9.0f}, {left, y + 9.0f}, w);
  out.segment({right, y - 9.0f}, {right, y + 9.0f}, w);
  // Subdividing into 4 draws 3 inner lines; 1 draws none, as the ends have their own ticks.
  const uint8_t n = style.subdivisions;
  if (n >= 2) {
    for (uint8_t i = 1; i < n; ++i) {
      const float x = left + static_cast<float>(i) * (right - left) / static_cast<float>(n);
      out.segment({x, y - 6.0f}, {x, y + 6.0f}, 0.6f * w);
    }
  }
  const float mid = (left + right) / 2.0f;
  out.text(label(style.division), {mid, y - 17.0f}, 10.0f);
  out.text(label(style.contact_point), {mid, y + 17.0f}, 10.0f);
}

// Offsets of the 7 points of a bracket arc of radius 5 from `from` to `to` degrees.
struct ArcTable {
  std::array<LP, 7> points{};
  ArcTable(float from, float to) {
    for (int j = 0; j <= 6; ++j) {
      const float deg = from + (to - from) * static_cast<float>(j) / 6.0f;
      const float th = deg * kPi / 180.0f;
      points[j] = {5.0f * std::cos(th), 5.0f * std::sin(th)};
    }
  }
};

// The table holds offsets only, so one table serves any centre without new trigonometry.
void arc(LayoutBuilder& out, LP g, const ArcTable& table, float width) {
  auto& s = out.stroke(width);
  for (const LP& d : table.points) s.points.push_back({g.x + d.x, g.y + d.y});
}

void shift_layout(LayoutBuilder& out, const ViolinGuideData& g, const ViolinGuideStyle& style, float w, float W,
                  float H) {
  const GuideEnds e = ends_in_points(g, W, H);
  const LP a = e.start, b = e.end;
  const LP d = sub(b, a);
  const float L = std::hypot(d.x, d.y);
  // Ends that nearly coincide have no usable direction, so the line counts as pointing right
  // instead of dividing by almost zero.
  const LP u = L > 0.001f ? LP{d.x / L, d.y / L} : LP{1.0f, 0.0f};
  // The normal is flipped for lines running left, so it points up the page in both directions, and
  // to the right for vertical lines. The finger label therefore keeps its side when the ends are
  // swapped.
  LP n{u.y, -u.x};
  if (u.x < 0.0f || (u.x == 0.0f && u.y < 0.0f)) n = {-n.x, -n.y};

  auto& body = out.stroke(w, style.line_style == ShiftLineStyle::Dashed);
  if (style.line_style == ShiftLineStyle::Portamento) {
    const bool sane = std::isfinite(L) && L <= kMaxWaveLength;
    // A wave is 8 points long with 8 segments each, so 40 points make 5 waves and 40 segments. The
    // finite and length checks come before the conversion to int, which would be undefined for NaN
    // or a value too large.
    const int k = sane ? static_cast<int>(std::max(std::ceil(L * 0.125f * 8.0f), 2.0f)) : 2;
    const float amp = 0.5f * w + 2.0f;
    for (int i = 0; i <= k; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(k);
      // The second sine is 0 at both ends and 1 in the middle, so the wave swells and fades and
      // meets the end points without a jump.
      const float swing = std::sin(2.0f * kPi * L * t * 0.125f) * amp * std::sin(kPi * t);
      body.points.push_back(add(add(a, mul(u, t * L)), mul(n, swing)));
    }
  } else {
    body.points.push_back(a);
    body.points.push_back(b);
  }

  // A width of 2 gives a head of 8: the wings start 8 behind the tip, 4 to each side.
  const float head = 1.5f * w + 5.0f;
  const LP c = sub(b, mul(u, head));
  auto& arrow = out.stroke(w);
  arrow.points.push_back(add(c, mul(n, head / 2.0f)));
  arrow.points.push_back(b);
  arrow.points.push_back(sub(c, mul(n, head / 2.0f)));

  if (auto text = finger_label(style)) out.text(*text, add(add(a, mul(u, L / 2.0f)), mul(n, 0.5f * w + 8.0f)), 10.0f);

  if (style.show_guide_note) {
    // Places the note 5 points behind the arrow head, on the side away from the finger label. With
    // length 100 and head 8, t is 0.87; a line shorter than head + 5 puts it at the start.
    const float t = std::min(std::max(L - head - 5.0f, 0.0f) / std::max(L, 0.001f), 1.0f);
    const LP gn = sub(add(a, mul(u, t * L)), mul(n, 0.5f * w + 7.5f));
    out.dot(gn, 2.5f);
    const float bw = std::max(0.6f * w, 0.6f);
    // The arcs bulge left and right, enclosing the dot like a pair of round brackets.
    static const ArcTable left(120.0f, 240.0f), right(-60.0f, 60.0f);
    arc(out, gn, left, bw);
    arc(out, gn, right, bw);
  }
}

}  // namespace

// Entries are indexed by enum value and must keep its order; the remainder maps a value beyond the
// table back into it.
std::string_view label(BowDivisionPreset division) {
  constexpr std::array<std::string_view, 6> t = {"W.B.", "U.H.", "L.H.", "M.", "Fr.", "Pt."};
  return t[static_cast<size_t>(division) % t.size()];
}

std::string_view label(ContactPointZone zone) {
  constexpr std::array<std::string_view, 3> t = {"Tasto", "Ord.", "Pont."};
  return t[static_cast<size_t>(zone) % t.size()];
}

model::Color band_color(ContactPointZone zone) {
  switch (zone) {
    case ContactPointZone::Tasto: return {70, 120, 200, 70};
    case ContactPointZone::Ordinario: return {150, 150, 150, 50};
    case ContactPointZone::Ponticello: return {200, 70, 60, 70};
  }
  // Reached only by a value outside the enumerators, which gets the Ordinario colour.
  return {150, 150, 150, 50};
}

float clamp_width(float width) {
  if (!std::isfinite(width)) return 1.5f;
  return std::clamp(width, 0.5f, 6.0f);
}

ViolinGuideStyle sanitized(const ViolinGuideStyle& style) {
  ViolinGuideStyle s = style;
  // A finger above 4 is removed, not clamped, so that no wrong number is shown.
  if (s.start_finger && *s.start_finger > 4) s.start_finger.reset();
  if (s.end_finger && *s.end_finger > 4) s.end_finger.reset();
  s.subdivisions = std::clamp<uint8_t>(s.subdivisions, 1, 8);
  return s;
}

std::optional<std::string> finger_label(const ViolinGuideStyle& style) {
  if (style.start_finger && style.end_finger)
    return std::to_string(*style.start_finger) + "-" + std::to_string(*style.end_finger);
  if (style.start_finger) return std::to_string(*style.start_finger);
  if (style.end_finger) return std::to_string(*style.end_finger);
  return std::nullopt;
}

// A pointer closer than 6 points to the start gives no shift line, but a ruler still gets a
// default length of 0.2 of the page width to the right, cut at the page edge: a start at 0.9 ends
// at 1.0.
std::optional<Point> placement_end(ViolinGuideKind kind, Point start, Point pointer, float W, float H) {
  const float px = std::clamp(pointer.x, 0.0f, 1.0f);
  const float dx = px - start.x;
  if (kind == ViolinGuideKind::BowRuler) {
    if (std::fabs(dx) * W < 6.0f) return Point{std::min(start.x + 0.2f, 1.0f), start.y};
    return Point{px, start.y};
  }
  const float py = std::clamp(pointer.y, 0.0f, 1.0f);
  if (std::hypot(dx * W, (py - start.y) * H) >= 6.0f) return Point{px, py};
  return std::nullopt;
}

ViolinGuideData moved(const ViolinGuideData& guide, GuidePart part, float dx, float dy) {
  ViolinGuideData g = guide;
  switch (part) {
    case GuidePart::Start:
      g.start = {std::clamp(g.start.x + dx, 0.0f, 1.0f), std::clamp(g.start.y + dy, 0.0f, 1.0f)};
      break;
    case GuidePart::End:
      g.end = {std::clamp(g.end.x + dx, 0.0f, 1.0f), std::clamp(g.end.y + dy, 0.0f, 1.0f)};
      break;
    case GuidePart::Body: {
      // Both ends take the same limited shift, so the guide keeps its length and angle at the page
      // edge; clamping each end by itself would squash it.
      const float sx = limited_shift(dx, g.start.x, g.end.x);
      const float sy = limited_shift(dy, g.start.y, g.end.y);
      g.start = {g.start.x + sx, g.start.y + sy};
      g.end = {g.end.x + sx, g.end.y + sy};
      break;
    }
  }
  // Keeps the ruler level after any move: dragging its start up or down takes the end along, and
  // dragging its end vertically has no effect.
  if (g.kind == ViolinGuideKind::BowRuler) g.end.y = g.start.y;
  return g;
}

GuideEnds ends_in_points(const ViolinGuideData& g, float W, float H) {
  const float end_y = g.kind == ViolinGuideKind::BowRuler ? g.start.y : g.end.y;
  return {{g.start.x * W, g.start.y * H}, {g.end.x * W, end_y * H}};
}

std::optional<GuidePart> hit(const ViolinGuideData& guide, float W, float H, float px, float py, float unit) {
  const float u = unit_or_one(unit);
  const GuideEnds e = ends_in_points(guide, W, H);
  const LP p{px, py};
  // The ends are tested before the body, which passes through them, and the end before the start,
  // so it wins where both are in reach.
  if (dist(p, e.end) <= 10.0f * u) return GuidePart::End;
  if (dist(p, e.start) <= 10.0f * u) return GuidePart::Start;
  if (guide.kind == ViolinGuideKind::BowRuler) {
    const float lo = std::fmin(e.start.x, e.end.x) - 8.0f * u;
    const float hi = std::fmax(e.start.x, e.end.x) + 8.0f * u;
    // The extra 9 points match the ruler's end ticks, which reach 9 above and below its axis
    // whatever the unit.
    if (lo <= p.x && p.x <= hi && std::fabs(p.y - e.start.y) <= 8.0f * u + 9.0f) return GuidePart::Body;
    return std::nullopt;
  }
  const LP se = sub(e.end, e.start);
  const float len2 = se.x * se.x + se.y * se.y;
  // Stays 0 for a line of zero length, so the distance is measured from its start and nothing is
  // divided by 0.
  float t = 0.0f;
  if (len2 > 0.0f) {
    const LP sp = sub(p, e.start);
    t = std::clamp((sp.x * se.x + sp.y * se.y) / len2, 0.0f, 1.0f);
  }
  const LP closest = add(e.start, mul(se, t));
  // Half the width is added so that the reach of 8 units counts from the edge of the stroke, not
  // from its centre line.
  if (dist(p, closest) <= 8.0f * u + clamp_width(guide.width) / 2.0f) return GuidePart::Body;
  return std::nullopt;
}

void layout_into(tools::GuideLayout& out, const ViolinGuideData& guide, float W, float H) {
  LayoutBuilder b(out);
  const float w = clamp_width(guide.width);
  const ViolinGuideStyle style = sanitized(guide.style);
  if (guide.kind == ViolinGuideKind::BowRuler) ruler_layout(b, guide, style, w, W, H);
  else shift_layout(b, guide, style, w, W, H);
}

tools::GuideLayout layout(const ViolinGuideData& guide, float W, float H) {
  tools::GuideLayout out;
  layout_into(out, guide, W, H);
  return out;
}

}  // namespace shared::violin
