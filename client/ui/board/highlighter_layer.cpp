/*
 * Paints highlighter ink as single polylines, after simplify has dropped the points that would
 * crowd or fold the line. Both shape functions share one scratch buffer per thread, so its
 * contents last only until the next call.
 */
#include "client/ui/board/highlighter_layer.h"

#include <cmath>

#include "client/canvas/painter.h"
#include "shared/markup_metrics/markup_metrics.h"

namespace client::ui::highlighter_layer {

namespace {
thread_local std::vector<ImVec2> g_simplified;
}

void simplify(const std::vector<ImVec2>& points, std::vector<ImVec2>& out) {
  out.clear();
  if (points.size() <= 2) {
    out.assign(points.begin(), points.end());
    return;
  }
  out.push_back(points[0]);
  bool have_dir = false;
  float dir_x = 0, dir_y = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const float dx = points[i].x - out.back().x, dy = points[i].y - out.back().y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Distance runs from the last kept point, so tiny steps add up: at 0.004 each, the third is
    // kept. The negated test also drops NaN.
    if (!(len >= 0.01f)) continue;
    const float ux = dx / len, uy = dy / len;
    // A turn of more than about 150 degrees is dropped, leaving the kept point and direction as
    // they were.
    if (have_dir && ux * dir_x + uy * dir_y < -0.87f) continue;
    out.push_back(points[i]);
    dir_x = ux;
    dir_y = uy;
    have_dir = true;
  }
}

void voice_shape(theme::Painter& p, const VoiceMark& mark, theme::Color color) {
  if (mark.points.empty()) return;
  if (mark.points.size() == 1) {
    canvas::safe_circle(p, mark.points[0], mark.radius, color);
    return;
  }
  simplify(mark.points, g_simplified);
  if (g_simplified.size() >= 2) canvas::safe_polyline(p, g_simplified, 2 * mark.radius, color);
}

void stroke_shape(theme::Painter& p, const std::vector<ImVec2>& points, float width, theme::Color color) {
  // Tested on the raw points, before simplifying can leave fewer than the two a line needs.
  if (shared::markup_metrics::stroke_is_dot(std::span(points), width)) return canvas::paint_stroke(p, points, width, color);
  simplify(points, g_simplified);
  if (g_simplified.size() >= 2) canvas::safe_polyline(p, g_simplified, width, color);
}

}  // namespace client::ui::highlighter_layer
