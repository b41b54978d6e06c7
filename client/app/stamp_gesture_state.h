#pragma once
// The one gesture state the stamp dial tools share (only one tool is armed at a time).
#include <chrono>
#include <cstdint>

#include "shared/tools/guide_layout.h"

namespace client::tools {

struct StampGesture {
  enum class Stage : uint8_t { Idle, Pressed, Menu };
  Stage stage = Stage::Idle;
  shared::tools::Point origin;  // screen point of the press
  uint16_t page = 0;
  std::chrono::steady_clock::time_point started{};
  bool idle() const { return stage == Stage::Idle; }
};

inline constexpr float kStampMenuTravel = 5.0f;
inline constexpr int64_t kStampMenuMs = 75;
inline constexpr int64_t kStampPaintMs = 125;

}  // namespace client::tools
