#pragma once
// Rules of the voice highlights and text marks: voice numbers, their colours and names, the voice
// filter, the smoothing of a drawn contour, the highlighter's colour on white, the box of a text
// mark and the hit tests of texts and voice highlights.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/model/basic.h"

namespace shared::markup_metrics {

// 1 melody, 2 bass, 3 inner; anything else is 1.
constexpr uint8_t normalize_voice(uint8_t v) { return v >= 1 && v <= 3 ? v : 1; }
// The voice's fixed red, green and blue with the alpha raised to at least 26.
model::Color voice_color(uint8_t voice, uint8_t alpha);
std::string_view voice_label(uint8_t voice);
// True when the filter is off, else when both voices normalise to the same one.
bool voice_visible(uint8_t voice, bool filter_on, uint8_t filter_voice);

// Points closer than 1e-6 to the last kept one dropped (the first is kept).
std::vector<model::PagePoint> dedupe_contour(const std::vector<model::PagePoint>& points);
// More than 24 points: exactly 24, index i * (n - 1) / 23, first and last kept.
std::vector<model::PagePoint> decimate_contour(const std::vector<model::PagePoint>& points);
// One corner-cutting pass: first point, the 1/4 and 3/4 points of every segment, last point
// (n points become 2n); fewer than 3 points stay as they are.
std::vector<model::PagePoint> chaikin(const std::vector<model::PagePoint>& points);
// Deduped; two or fewer points stay as they are; else decimated and corner-cut twice.
std::vector<model::PagePoint> smooth_contour(const std::vector<model::PagePoint>& points);

// The colour a translucent colour leaves on white paper: each channel
// round((c - 255) * a / 255 + 255), half away from zero, clamped to 0..255.
std::array<uint8_t, 3> multiply_paint_rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// A stroke this thick (6.0 included) is painted as highlighter ink; NaN is not.
constexpr bool is_highlighter(float thickness) { return thickness >= model::kHighlighterThickness; }

// Width: the longest line's scalar count * size * 0.6; height: the line count (at least 1) *
// size * 1.2. Lines are split at line feeds, so a trailing line feed adds an empty line.
std::pair<float, float> text_box(std::string_view text, float size);
// Within 5 of the text's box, whose top-left corner is (box_x, box_y); edges count.
bool text_hit(std::string_view text, float px, float py, float box_x, float box_y, float size);

struct Vec2 {
  float x = 0;
  float y = 0;
};

// A freehand stroke of two or more points all within half its width of the first is a dot (a
// press that did not move): painted as a disc as wide as the line. Any points with x and y.
template <class P>
bool stroke_is_dot(std::span<const P> points, float width) {
  if (points.size() < 2) return false;
  const float reach2 = width * width * 0.25f;
  for (const P& q : points) {
    const float dx = q.x - points[0].x, dy = q.y - points[0].y;
    if (!(dx * dx + dy * dy <= reach2)) return false;
  }
  return true;
}
// Within radius + slack of the one point, or of one segment of the polyline.
bool voice_hit(std::span<const Vec2> points, Vec2 p, float radius, float slack);

}  // namespace shared::markup_metrics
