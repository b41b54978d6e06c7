#pragma once
// One camera frame as 8-bit RGB, and what turns a frame into a feature sample.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "shared/gesture/engine.h"
#include "shared/result.h"

namespace client::hands_free {

struct RgbFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // row-major, 3 bytes per pixel
};

// The face-model pipeline seen from the camera thread; never fails per frame.
class FrameFeatures {
 public:
  virtual ~FrameFeatures() = default;
  virtual shared::gesture::FeatureSample features(const RgbFrame& frame) = 0;
};

using ModelLoader = std::function<shared::Result<std::unique_ptr<FrameFeatures>>()>;

}  // namespace client::hands_free
