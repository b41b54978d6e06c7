/*
 * Keeps the dial's circle inside a rectangle, one axis at a time, and turns a pointer vector into
 * one of fifteen symbols by its angle.
 */
#include "client/model/notation_dial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace client::notation_dial {

namespace {

float clamp_axis(float lo, float hi, float v, float r) {
  // Also keeps std::clamp's lower bound from passing its upper one. From 0 to 100, radius 60 gives
  // 50; radius 20 moves 5 to 20.
  if (2.0f * r > hi - lo) return (lo + hi) * 0.5f;
  return std::clamp(v, lo + r, hi - r);
}

}  // namespace

Point clamp_center(const Rect& rect, Point point, float radius) {
  return {clamp_axis(rect.min.x, rect.max.x, point.x, radius), clamp_axis(rect.min.y, rect.max.y, point.y, radius)};
}

std::optional<NotationSymbol> symbol_from_vector(float dx, float dy) {
  constexpr float tau = 2.0f * std::numbers::pi_v<float>;
  if (!(std::hypot(dx, dy) >= 10.0f)) return std::nullopt;
  // The last term is half a slice, so index 0 is centred straight up: there a / 0.41887903 is 0.5,
  // which floors to 0.
  float a = std::atan2(dy, dx) + std::numbers::pi_v<float> / 2.0f + 0.20943952f;
  a = std::fmod(a, tau);
  if (a < 0.0f) a += tau;
  const float slice = std::floor(a / 0.41887903f);
  const int i = std::isnan(slice) ? 0 : static_cast<int>(std::clamp(slice, 0.0f, 14.0f));
  return shared::model::notation_symbol_from_index(static_cast<uint32_t>(i));
}

std::string_view symbol_glyph(NotationSymbol symbol) { return shared::model::as_str(symbol); }

}  // namespace client::notation_dial
