#pragma once
// Rules of the voice highlights: voice numbers, their colours and names, the voice filter, and
// the smoothing of a drawn contour.
#include <cstdint>
#include <string_view>
#include <vector>

#include "shared/model/basic.h"

namespace shared::markup_metrics {

// 1 melody, 2 bass, 3 inner; anything else is 1.
constexpr uint8_t normalize_voice(uint8_t v) { return v >= 1 && v <= 3 ? v : 1; }
// The voice's fixed red, green and blue with the alpha raised to at least 26.
model::Color voice_color(uint8_t voice, uint8_t alpha);
std::string_view voice_label(uint8_t voice);
bool voice_visible(uint8_t filter_voice, bool filter_on, uint8_t voice);

// Consecutive duplicates dropped, then each inner point averaged with its neighbours
// (1/4, 1/2, 1/4); the ends stay. Empty only for an empty input.
std::vector<model::PagePoint> smooth_contour(const std::vector<model::PagePoint>& points);

}  // namespace shared::markup_metrics
