/*
 * Works from the midpoint of the slur's chord: control_point feeds distance, which walks the curve
 * in short chords and keeps the least dist_to_segment, while apex feeds label_anchor.
 */
#include "shared/tools/ligado_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace shared::ligado_layout {

// A quadratic curve reaches only halfway to its control point, so the offset is doubled: bow 10
// puts the control point 20 below the chord's midpoint and the curve's middle 10 below.
Point control_point(Point s, Point e, float bow) { return {(s.x + e.x) * 0.5f, (s.y + e.y) * 0.5f + 2.0f * bow}; }

Point apex(Point s, Point e, float bow) { return {(s.x + e.x) * 0.5f, (s.y + e.y) * 0.5f + bow}; }

LabelAnchor label_anchor(Point s, Point e, float bow, float scale) {
  const Point a = apex(s, e, bow);
  if (bow < 0.0f) return {{a.x, a.y - 4.0f * scale}, false};
  return {{a.x, a.y + 4.0f * scale}, true};
}

float initial_bow(Point s, Point e) {
  const float d = std::hypot(e.x - s.x, e.y - s.y);
  // A chord of 100 gives 22; the floor of 8 holds below about 36 and the cap of 60 above about
  // 273.
  const float mag = std::min(60.0f, std::max(8.0f, 0.22f * d));
  return s.y < e.y ? mag : -mag;
}

float dist_to_segment(Point p, Point a, Point b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // Without this exit the division below would be 0 / 0.
  if (len2 == 0.0f) return std::hypot(p.x - a.x, p.y - a.y);
  const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

float distance(Point s, Point e, float bow, Point p) {
  const Point c = control_point(s, e, bow);
  float best = std::numeric_limits<float>::max();
  Point prev = s;
  for (int i = 1; i <= 24; ++i) {
    const float t = static_cast<float>(i) / 24.0f, u = 1.0f - t;
    const Point q{u * u * s.x + 2.0f * t * u * c.x + t * t * e.x, u * u * s.y + 2.0f * t * u * c.y + t * t * e.y};
    best = std::min(best, dist_to_segment(p, prev, q));
    prev = q;
  }
  return best;
}

}  // namespace shared::ligado_layout
