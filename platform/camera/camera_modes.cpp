/*
 * Picks one camera mode from a device's offers, skipping formats the layer does not accept; with
 * no accepted mode the result is empty.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/camera/camera.h"

namespace platform::camera {

bool accepted(PixelFormat f) {
  return f == PixelFormat::Mjpeg || f == PixelFormat::Yuyv || f == PixelFormat::Nv12 || f == PixelFormat::Rgb24 ||
         f == PixelFormat::Bgr24;
}

namespace {
double size_gap(const CameraMode& m) {
  // Widened to double before multiplying, so large sizes cannot wrap in 32 bits.
  return std::fabs(static_cast<double>(m.width) * m.height - 640.0 * 480.0);
}
}  // namespace

std::optional<CameraMode> closest_mode(std::span<const CameraMode> offered) {
  std::optional<CameraMode> best;
  auto key = [](const CameraMode& m) {
    // Compared left to right: 640x480 YUYV at 15 fps gives (0, 15, 1) and beats 1280x720 MJPEG at
    // 30 fps, (614400, 0, 0).
    return std::tuple{size_gap(m), std::fabs(m.fps - 30.0), m.format == PixelFormat::Mjpeg ? 0 : 1};
  };
  for (const auto& m : offered)
    if (accepted(m.format) && (!best || key(m) < key(*best))) best = m;
  return best;
}

std::optional<CameraMode> fastest_mode(std::span<const CameraMode> offered) {
  std::optional<CameraMode> best;
  for (const auto& m : offered) {
    if (!accepted(m.format)) continue;
    if (!best || m.fps > best->fps || (m.fps == best->fps && size_gap(m) < size_gap(*best))) best = m;
  }
  return best;
}

}  // namespace platform::camera
