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

// Points closer than 1e-6 to the last kept one dropped (the first is kept).
std::vector<model::PagePoint> dedupe_contour(const std::vector<model::PagePoint>& points);
// More than 24 points: exactly 24, index i * (n - 1) / 23, first and last kept.
std::vector<model::PagePoint> decimate_contour(const std::vector<model::PagePoint>& points);
// One corner-cutting pass: first point, the 1/4 and 3/4 points of every segment, last point
// (n points become 2n); fewer than 3 points stay as they are.
std::vector<model::PagePoint> chaikin(const std::vector<model::PagePoint>& points);
// Deduped; two or fewer points stay as they are; else decimated and corner-cut twice.
std::vector<model::PagePoint> smooth_contour(const std::vector<model::PagePoint>& points);

}  // namespace shared::markup_metrics
