#pragma once
// Flashes: the cleaning of a received flash and the fading of both kinds by age.
#include <cstdint>
#include <optional>

namespace shared::flash {

inline constexpr float kDefaultRadius = 28.3465f;  // 1 cm in PDF points
inline constexpr float kMaxRadius = 113.386f;      // 4 cm
inline constexpr uint64_t kPresenterLifetimeMs = 1000;
inline constexpr uint64_t kCommentJumpLifetimeMs = 2300;

struct Cleaned {
  float x = 0, y = 0, radius = kDefaultRadius;
};

// None when x or y is not finite; else x and y limited to 0..1 and the radius a finite positive
// value up to kMaxRadius (anything else becomes kDefaultRadius).
std::optional<Cleaned> sanitize(float x, float y, float radius);

// Presenter flash: 1 below 801 ms, a linear fade to 0 at 1000 ms.
float alpha_at(uint64_t age_ms);
// Comment jump: two pulses of 1300 ms (full below 701, fade to 1000, pause to 1300); 0 from 2300 ms.
float comment_jump_alpha_at(uint64_t age_ms);

}  // namespace shared::flash
