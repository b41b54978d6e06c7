#pragma once
// The camera layer: format negotiation over what a device offers, and a frame source.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shared/result.h"

namespace platform::camera {

enum class PixelFormat { Mjpeg, Yuyv, Nv12, Rgb24, Bgr24, Grey, Other };

struct CameraMode {
  PixelFormat format = PixelFormat::Other;
  uint32_t width = 0;
  uint32_t height = 0;
  double fps = 0.0;  // from the frame interval
  bool operator==(const CameraMode&) const = default;
};

// MJPEG, YUYV, NV12 and packed 24-bit RGB/BGR; grey never.
bool accepted(PixelFormat f);

// The accepted mode closest to 640 x 480 at 30 fps, preferring MJPEG: the smallest pixel-count
// difference, then the smallest frame-rate difference, then MJPEG before the other formats.
std::optional<CameraMode> closest_mode(std::span<const CameraMode> offered);
// The accepted mode with the highest frame rate (ties: the closest size to 640 x 480).
std::optional<CameraMode> fastest_mode(std::span<const CameraMode> offered);

struct CapturedFrame {
  PixelFormat format = PixelFormat::Other;
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> data;  // valid until the next fetch
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual shared::Status<std::string> start() = 0;
  // The next frame, or none when none came within `wait`.
  virtual shared::Result<std::optional<CapturedFrame>> fetch(std::chrono::milliseconds wait) = 0;
  virtual void stop() = 0;
};

// Opens camera 0 through Video4Linux2 in `mode_rule`'s choice of its modes.
shared::Result<std::unique_ptr<FrameSource>> open_v4l2(int index, bool fastest);

}  // namespace platform::camera
