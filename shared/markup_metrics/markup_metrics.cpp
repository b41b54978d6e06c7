#include "shared/markup_metrics/markup_metrics.h"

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

bool voice_visible(uint8_t filter_voice, bool filter_on, uint8_t voice) {
  return !filter_on || normalize_voice(filter_voice) == normalize_voice(voice);
}

std::vector<model::PagePoint> dedupe_contour(const std::vector<model::PagePoint>& points) {
  std::vector<model::PagePoint> out;
  out.reserve(points.size());
  for (const auto& p : points) {
    if (!out.empty()) {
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
  return chaikin(chaikin(decimate_contour(kept)));
}

}  // namespace shared::markup_metrics
