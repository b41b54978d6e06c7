/*
 * Passes gesture results from a camera thread to the interface under one lock. feed runs the
 * engine and queues its result, and the interface drains the queue with take_commands or
 * take_commands_into after a repaint. Copies of GestureHub share the same state, which is how
 * HandsFree hands the hub to the camera launcher and still controls it.
 */
#include "client/hands_free/hub.h"

#include "client/hands_free/camera.h"

namespace client::hands_free {

GestureHub::GestureHub(const GestureConfig& config, std::shared_ptr<shared::sys::Clock> clock)
    : clock_(clock ? std::move(clock) : shared::sys::system_clock()) {
  HubState s{shared::gesture::GestureEngine(config), {}, std::nullopt, nullptr, clock_->steady_now()};
  state_ = std::make_shared<shared::Mutex<HubState>>(std::move(s));
}

void GestureHub::set_repaint(Repaint repaint) { lock()->repaint = std::move(repaint); }

void GestureHub::feed(const FeatureSample& sample, std::chrono::steady_clock::time_point taken) {
  auto g = lock();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(taken - g->epoch).count();
  // The engine gets milliseconds since the hub's epoch; a frame taken before it counts as 0, since
  // a negative value would wrap to a huge unsigned one.
  auto r = g->engine.update(sample, ms > 0 ? static_cast<uint64_t>(ms) : 0);
  if (r.action == shared::gesture::NavAction::Disabled) return;
  g->queue.push_back(r);
  // The guard is still held, so the callback runs under the hub's lock and has to be short.
  if (g->repaint) g->repaint();
}

std::vector<ExecutedScroll> GestureHub::take_commands() {
  std::vector<ExecutedScroll> out;
  take_commands_into(out);
  return out;
}

void GestureHub::take_commands_into(std::vector<ExecutedScroll>& out) {
  out.clear();
  auto g = lock();
  out.insert(out.end(), g->queue.begin(), g->queue.end());
  g->queue.clear();
}

void GestureHub::fail(std::string error) {
  auto g = lock();
  g->error = std::move(error);
  if (g->repaint) g->repaint();
}

std::optional<std::string> GestureHub::take_error() {
  auto g = lock();
  // The exchange leaves none behind, so each error is handed out once.
  return std::exchange(g->error, std::nullopt);
}

void GestureHub::reset() {
  auto g = lock();
  // The epoch, repaint callback and any untaken error survive a reset.
  g->engine.reset();
  g->queue.clear();
}

void GestureHub::configure(const GestureConfig& config) { lock()->engine.configure(config); }
void GestureHub::set_paused(bool paused) { lock()->engine.set_paused(paused); }
bool GestureHub::is_paused() { return lock()->engine.is_paused(); }
GestureLevels GestureHub::levels() { return lock()->engine.levels(); }

std::optional<float> Notice::opacity(double now) const {
  // A clock reading before shown counts as age 0. At age 0.35 the opacity is 1 - 0.15 / 0.3 = 0.5.
  double age = std::max(0.0, now - shown);
  if (age > 0.5) return std::nullopt;
  if (age <= 0.2) return 1.0f;
  return static_cast<float>(1.0 - (age - 0.2) / 0.3);
}

HandsFree::HandsFree(GestureHub hub, CameraLauncher launcher)
    : hub_(std::move(hub)), launcher_(launcher ? std::move(launcher) : CameraLauncher(camera::webcam)) {}

void HandsFree::sync_camera(bool on, Repaint repaint) {
  if (on && !camera_) {
    // Old commands are dropped and the callback is set before launch, so the new thread's first
    // result finds both ready. While a camera is running, a new repaint argument is ignored.
    hub_.reset();
    hub_.set_repaint(std::move(repaint));
    camera_.emplace(launcher_(hub_));
  } else if (!on && camera_) {
    // This only sets the flag and does not wait for the thread to end.
    camera_->stop();
    camera_.reset();
    driver_.clear();
  }
}

bool HandsFree::toggle_pause(bool enabled, double now) {
  if (!enabled) {
    // The engine's pause state stays untouched when the feature is off.
    notice_ = Notice{kNoticeOff, now, false};
    return false;
  }
  bool paused = !hub_.is_paused();
  hub_.set_paused(paused);
  notice_ = paused ? Notice{kNoticePaused, now, false} : Notice{kNoticeActive, now, true};
  return notice_->running;
}

}  // namespace client::hands_free
