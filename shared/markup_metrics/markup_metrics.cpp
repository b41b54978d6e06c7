/*
 * Works out colours, labels, smoothed outlines, text boxes and hit tests for voice highlights and
 * text marks, from the arguments alone. Colour, label and filter all normalise the voice number
 * first, so they agree on an unknown one. Smoothing chains the contour functions: near-duplicates
 * go first, then the count is cut, then corners are cut twice. The text hit test reuses the text
 * box, so both follow one size rule.
 */
#include "shared/markup_metrics/markup_metrics.h"

#include <algorithm>
#include <cmath>

namespace shared::markup_metrics {

model::Color voice_color(uint8_t voice, uint8_t alpha) {
  const uint8_t a = alpha < 26 ? 26 : alpha;
  switch (normalize_voice(voice)) {
    case 2: return {77, 150, 255, a};
    case 3: return {255, 217, 61, a};
    default: return {255, 107, 107, a};
  }
}

std::string_view voice_label(uint8_t voice) {
  switch (normalize_voice(voice)) {
    case 3: return "Inner";
    case 2: return "Bass";
    default: return "Melody";
  }
}

bool voice_visible(uint8_t voice, bool filter_on, uint8_t filter_voice) {
  return !filter_on || normalize_voice(filter_voice) == normalize_voice(voice);
}

std::vector<model::PagePoint> dedupe_contour(const std::vector<model::PagePoint>& points) {
  std::vector<model::PagePoint> out;
  out.reserve(points.size());
  for (const auto& p : points) {
    if (!out.empty()) {
      // The distance is to the last kept point, not the previous input, so tiny steps add up: from
      // 0, steps of 4e-7 are dropped twice and the third, at 1.2e-6, is kept.
      const double dx = double(p.x) - out.back().x, dy = double(p.y) - out.back().y;
      // A distance that is not a number is not "1e-6 or more": the point is dropped.
      if (!(std::sqrt(dx * dx + dy * dy) >= 1e-6)) continue;
    }
    out.push_back(p);
  }
  return out;
}

std::vector<model::PagePoint> decimate_contour(const std::vector<model::PagePoint>& points) {
  constexpr size_t kKeep = 24;
  const size_t n = points.size();
  if (n <= kKeep) return points;
  std::vector<model::PagePoint> out;
  out.reserve(kKeep);
  // Multiplying before the integer division spreads the picks evenly: 47 points give indices 0, 2,
  // 4 up to 46. With n above 24 no index repeats.
  for (size_t i = 0; i < kKeep; ++i) out.push_back(points[i * (n - 1) / (kKeep - 1)]);
  return out;
}

std::vector<model::PagePoint> chaikin(const std::vector<model::PagePoint>& points) {
  if (points.size() < 3) return points;
  std::vector<model::PagePoint> out;
  out.reserve(points.size() * 2);
  out.push_back(points.front());
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const auto a = points[i], b = points[i + 1];
    out.push_back({a.x + (b.x - a.x) * 0.25f, a.y + (b.y - a.y) * 0.25f});
    out.push_back({a.x + (b.x - a.x) * 0.75f, a.y + (b.y - a.y) * 0.75f});
  }
  out.push_back(points.back());
  return out;
}

std::vector<model::PagePoint> smooth_contour(const std::vector<model::PagePoint>& points) {
  auto kept = dedupe_contour(points);
  if (kept.size() <= 2) return kept;
  // Decimating before the two doubling passes limits the result to 24 * 4 = 96 points.
  return chaikin(chaikin(decimate_contour(kept)));
}

std::array<uint8_t, 3> multiply_paint_rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  auto ch = [a](uint8_t c) {
    // Alpha 0 leaves white, 255 the colour itself. For c = 107 and a = 128: -148 * 128 / 255 + 255
    // = 180.7, so 181.
    const double v = std::round((double(c) - 255.0) * double(a) / 255.0 + 255.0);  // std::round: half away
    return uint8_t(std::clamp(v, 0.0, 255.0));
  };
  return {ch(r), ch(g), ch(b)};
}

std::pair<float, float> text_box(std::string_view text, float size) {
  size_t lines = 1, longest = 0, current = 0;
  for (unsigned char c : text) {
    if (c == '\n') {
      longest = std::max(longest, current);
      current = 0;
      ++lines;
    } else if ((c & 0xC0) != 0x80) {
      ++current;  // one scalar value per lead byte
    }
  }
  // The last line has no line feed to close it. "ab", a line feed and "abcd" at size 10 give about
  // 24 by 24.
  longest = std::max(longest, current);
  return {float(longest) * size * 0.6f, float(lines) * size * 1.2f};
}

bool text_hit(std::string_view text, float px, float py, float box_x, float box_y, float size) {
  const auto [w, h] = text_box(text, size);
  return box_x - 5 <= px && px <= box_x + w + 5 && box_y - 5 <= py && py <= box_y + h + 5;
}

namespace {
float distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  float qx = a.x, qy = a.y;
  // A segment of almost no length counts as its start point, which avoids dividing by zero.
  if (len2 > 1.1920929e-7f) {
    // The clamp keeps the nearest point between the two ends rather than on the endless line.
    const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f);
    qx = a.x + dx * t;
    qy = a.y + dy * t;
  }
  return std::hypot(p.x - qx, p.y - qy);
}
}  // namespace

bool voice_hit(std::span<const Vec2> points, Vec2 p, float radius, float slack) {
  if (points.empty()) return false;
  const float reach = radius + slack;
  // One point forms no segment, so the loop below would never test it.
  if (points.size() == 1) return std::hypot(p.x - points[0].x, p.y - points[0].y) <= reach;
  for (size_t i = 0; i + 1 < points.size(); ++i)
    if (distance_to_segment(p, points[i], points[i + 1]) <= reach) return true;
  return false;
}

}  // namespace shared::markup_metrics
