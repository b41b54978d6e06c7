#pragma once
// The hands-free camera thread: reads camera 0, turns at most one frame per 66 ms into a
// feature sample and feeds it to the hub.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/hands_free/frame.h"
#include "client/hands_free/hub.h"
#include "platform/camera/camera.h"

namespace client::hands_free::camera {

using platform::camera::CapturedFrame;
using platform::camera::FrameSource;

inline constexpr std::chrono::milliseconds kFrameSpacing{66};
// A fetch waits at most this long before the stop flag is read again.
inline constexpr std::chrono::milliseconds kFetchWait{100};

// One captured buffer as RGB; none when it does not decode or its size does not match.
std::optional<RgbFrame> decode_frame(const CapturedFrame& frame);
// The same into `out`, reusing its buffer.
bool decode_frame_into(const CapturedFrame& frame, RgbFrame& out);

struct CameraDeps {
  ModelLoader load_models;  // default: the face models
  // Opens the camera: the closest mode, or (`fastest`) the highest frame rate. Default: V4L2 camera 0.
  std::function<shared::Result<std::unique_ptr<FrameSource>>(bool fastest)> open;
  std::shared_ptr<shared::sys::Clock> clock;  // default: the hub's
};

// The thread body: none when the stop flag ended it, else the error text for the hub.
std::optional<std::string> run(GestureHub hub, const std::atomic<bool>& stop, CameraDeps deps);

// Starts `run` on the thread "hands-free-camera"; every exit but the stop flag reaches `fail`.
CameraHandle launch(GestureHub hub, CameraDeps deps);
// The default launcher.
CameraHandle webcam(GestureHub hub);

}  // namespace client::hands_free::camera
