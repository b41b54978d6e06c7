// Repaint requests from any thread: one atomic deadline, and a wake-up of the interface thread
// (glfwPostEmptyEvent in the window) when a request moves the deadline earlier.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "shared/sys/clock.h"

namespace platform::gui {

class Repaint {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  Repaint(std::shared_ptr<shared::sys::Clock> clock, std::function<void()> wake)
      : clock_(std::move(clock)), wake_(std::move(wake)) {}

  void request() { request_at(clock_->steady_now()); }
  void request_after(std::chrono::nanoseconds d) { request_at(clock_->steady_now() + d); }
  void request_at(TimePoint t) {
    const int64_t ns = t.time_since_epoch().count();
    int64_t cur = deadline_.load(std::memory_order_relaxed);
    while (ns < cur && !deadline_.compare_exchange_weak(cur, ns, std::memory_order_acq_rel)) {
    }
    if (ns < cur && wake_) wake_();
  }
  std::optional<TimePoint> deadline() const {
    const int64_t v = deadline_.load(std::memory_order_acquire);
    if (v == kNone) return std::nullopt;
    return TimePoint(TimePoint::duration(v));
  }
  // Interface thread, when a frame starts: forgets a deadline that has come (later ones stay).
  bool take_due(TimePoint now) {
    int64_t cur = deadline_.load(std::memory_order_acquire);
    while (cur != kNone && cur <= now.time_since_epoch().count()) {
      if (deadline_.compare_exchange_weak(cur, kNone, std::memory_order_acq_rel)) return true;
    }
    return false;
  }
  // A handle for threads that only ask for the next frame.
  std::function<void()> handle(const std::shared_ptr<Repaint>& self) const {
    std::weak_ptr<Repaint> w = self;
    return [w] {
      if (auto r = w.lock()) r->request();
    };
  }
  const std::shared_ptr<shared::sys::Clock>& clock() const { return clock_; }

 private:
  static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  std::shared_ptr<shared::sys::Clock> clock_;
  std::function<void()> wake_;
  std::atomic<int64_t> deadline_{kNone};
};

}  // namespace platform::gui
