#pragma once
// The gesture hub shared by the camera thread and the interface thread, the camera's stop
// handle, and `HandsFree`, which starts and stops the camera and keeps the pause notices.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/hands_free/viewport.h"
#include "shared/gesture/engine.h"
#include "shared/lock.h"
#include "shared/sys/clock.h"

namespace client::hands_free {

using shared::gesture::ExecutedScroll;
using shared::gesture::FeatureSample;
using shared::gesture::GestureConfig;
using shared::gesture::GestureLevels;

using Repaint = std::function<void()>;

struct HubState {
  shared::gesture::GestureEngine engine;
  std::deque<ExecutedScroll> queue;
  std::optional<std::string> error;
  Repaint repaint;
  std::chrono::steady_clock::time_point epoch;
};

// A cloneable handle; every operation locks the state (a poisoned lock is used as it is).
class GestureHub {
 public:
  explicit GestureHub(const GestureConfig& config, std::shared_ptr<shared::sys::Clock> clock = nullptr);

  void set_repaint(Repaint repaint);
  void feed(const FeatureSample& sample, std::chrono::steady_clock::time_point taken);
  std::vector<ExecutedScroll> take_commands();
  // Appends the queued commands to `out` (cleared first); no allocation once `out` has room.
  void take_commands_into(std::vector<ExecutedScroll>& out);
  void fail(std::string error);
  std::optional<std::string> take_error();
  void reset();
  void configure(const GestureConfig& config);
  void set_paused(bool paused);
  bool is_paused();
  GestureLevels levels();
  const std::shared_ptr<shared::sys::Clock>& clock() const { return clock_; }

 private:
  shared::MutexGuard<HubState> lock() { return state_->lock().guard; }
  std::shared_ptr<shared::Mutex<HubState>> state_;
  std::shared_ptr<shared::sys::Clock> clock_;
};

// The stop flag of one camera thread; dropping the handle sets it.
class CameraHandle {
 public:
  CameraHandle() : stop_(std::make_shared<std::atomic<bool>>(false)) {}
  CameraHandle(CameraHandle&&) noexcept = default;
  CameraHandle& operator=(CameraHandle&& o) noexcept {
    if (this != &o) {
      stop();
      stop_ = std::move(o.stop_);
    }
    return *this;
  }
  ~CameraHandle() { stop(); }
  void stop() {
    if (stop_) stop_->store(true);
  }
  const std::shared_ptr<std::atomic<bool>>& flag() const { return stop_; }

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
};

using CameraLauncher = std::function<CameraHandle(GestureHub)>;

struct Notice {
  const char* text;
  double shown;  // seconds on the window's input clock
  bool running;  // the "active" notice
  // 1 up to 0.2 s, fading to 0 at 0.5 s; none after that.
  std::optional<float> opacity(double now) const;
};

inline constexpr const char* kNoticeActive = "▶ Auto-Scroll Active";
inline constexpr const char* kNoticePaused = "⏸ Auto-Scroll Paused";
inline constexpr const char* kNoticeOff = "Hands-free page turning is off — turn it on in Preferences";

class HandsFree {
 public:
  // The default launcher starts the real camera thread.
  explicit HandsFree(GestureHub hub, CameraLauncher launcher = {});

  void sync_camera(bool on, Repaint repaint);
  // Returns the flag of the notice it shows (true for the running notice).
  bool toggle_pause(bool enabled, double now);
  bool is_paused() { return hub_.is_paused(); }
  bool is_camera_running() const { return camera_.has_value(); }
  void set_launcher(CameraLauncher launcher) { launcher_ = std::move(launcher); }
  GestureHub& hub() { return hub_; }
  viewport::ScrollDriver& driver() { return driver_; }
  std::optional<Notice>& notice() { return notice_; }

 private:
  viewport::ScrollDriver driver_;
  std::optional<Notice> notice_;
  GestureHub hub_;
  CameraLauncher launcher_;
  std::optional<CameraHandle> camera_;
};

}  // namespace client::hands_free
