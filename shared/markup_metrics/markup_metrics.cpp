#include "shared/markup_metrics/markup_metrics.h"

namespace shared::markup_metrics {

model::Color voice_color(uint8_t voice, uint8_t alpha) {
  const uint8_t a = alpha < 26 ? 26 : alpha;
  switch (normalize_voice(voice)) {
    case 2: return {77, 150, 255, a};
    case 3: return {76, 195, 120, a};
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

std::vector<model::PagePoint> smooth_contour(const std::vector<model::PagePoint>& points) {
  std::vector<model::PagePoint> dedup;
  dedup.reserve(points.size());
  for (const auto& p : points)
    if (dedup.empty() || !(dedup.back() == p)) dedup.push_back(p);
  if (dedup.size() < 3) return dedup;
  std::vector<model::PagePoint> out(dedup.size());
  out.front() = dedup.front();
  out.back() = dedup.back();
  for (size_t i = 1; i + 1 < dedup.size(); ++i) {
    out[i] = {dedup[i - 1].x * 0.25f + dedup[i].x * 0.5f + dedup[i + 1].x * 0.25f,
              dedup[i - 1].y * 0.25f + dedup[i].y * 0.5f + dedup[i + 1].y * 0.25f};
  }
  return out;
}

}  // namespace shared::markup_metrics
