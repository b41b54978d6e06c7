/*
 * Cleans incoming flash values and turns a flash's age into its opacity.
 */
#include "shared/flash/flash.h"

#include <algorithm>
#include <cmath>

namespace shared::flash {

std::optional<Cleaned> sanitize(float x, float y, float radius) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  Cleaned c;
  c.x = std::clamp(x, 0.0f, 1.0f);
  c.y = std::clamp(y, 0.0f, 1.0f);
  c.radius = std::isfinite(radius) && radius > 0 ? std::min(radius, kMaxRadius) : kDefaultRadius;
  return c;
}

float alpha_at(uint64_t age_ms) {
  if (age_ms >= kPresenterLifetimeMs) return 0.0f;
  if (age_ms < 801) return 1.0f;
  // At 900 ms this gives 100 / 200 = 0.5.
  return float(1000 - age_ms) / 200.0f;
}

float comment_jump_alpha_at(uint64_t age_ms) {
  if (age_ms >= kCommentJumpLifetimeMs) return 0.0f;
  // Maps the second pulse onto the first: at 2150 ms t is 850, so the result is 150 / 300 = 0.5.
  const uint64_t t = age_ms >= 1300 ? age_ms - 1300 : age_ms;
  if (t >= 1000) return 0.0f;
  if (t < 701) return 1.0f;
  return float(1000 - t) / 300.0f;
}

}  // namespace shared::flash
