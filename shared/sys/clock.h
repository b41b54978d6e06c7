#pragma once
// Injectable clocks: steady time for intervals, wall time for stamps.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace shared::sys {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point steady_now() const = 0;
  // Milliseconds since 1970-01-01 00:00 UTC.
  virtual uint64_t wall_millis() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point steady_now() const override { return std::chrono::steady_clock::now(); }
  uint64_t wall_millis() const override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  }
};

// A clock that moves only when told (tests). Workers may read it while the test moves it.
class FakeClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point steady_now() const override {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(steady_.load()));
  }
  uint64_t wall_millis() const override { return wall_.load(); }
  void advance(std::chrono::milliseconds d) {
    steady_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(d).count();
    wall_ += static_cast<uint64_t>(d.count());
  }
  void set_wall_millis(uint64_t ms) { wall_ = ms; }

 private:
  std::atomic<std::chrono::steady_clock::rep> steady_{
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::hours(1)).count()};
  std::atomic<uint64_t> wall_{1'700'000'000'000ULL};
};

std::shared_ptr<Clock> system_clock();

}  // namespace shared::sys
