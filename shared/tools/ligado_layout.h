#pragma once
// Slur geometry in screen points, shared by the painter and the hit test: a quadratic curve from
// start to end whose middle (the apex) lies bow below the chord's midpoint.
#include "shared/tools/guide_layout.h"

namespace shared::ligado_layout {

using tools::Point;

// bow: the signed arc height in screen points (positive bends down).
Point control_point(Point start, Point end, float bow);
Point apex(Point start, Point end, float bow);
// Where the articulation label sits and whether it hangs below that point (true) or stands above.
struct LabelAnchor {
  Point at;
  bool below = true;
};
LabelAnchor label_anchor(Point start, Point end, float bow, float scale);
// In page points: magnitude min(60, max(8, 0.22 d)), positive when start lies above end.
float initial_bow(Point start, Point end);

// The clamped distance from p to the segment a-b; a zero-length segment measures from a.
float dist_to_segment(Point p, Point a, Point b);
// The least distance from p to the curve taken as 24 chords.
float distance(Point start, Point end, float bow, Point p);

}  // namespace shared::ligado_layout
