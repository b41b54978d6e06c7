#pragma once
// The gesture engine: a pure state machine over per-frame face features with millisecond
// times. At most one command per sample; no clock, thread or device of its own.
#include <cstdint>
#include <optional>

#include "shared/gesture/config.h"

namespace shared::gesture {

// Eye closures (the engine uses the smaller), lips right, lips left (0..1), yaw in degrees.
struct FeatureSample {
  float eye_a = 0.0f;
  float eye_b = 0.0f;
  float lips_right = 0.0f;
  float lips_left = 0.0f;
  float yaw = 90.0f;
  bool operator==(const FeatureSample&) const = default;
};

struct GestureLevels {
  float blink = 0.0f;
  float lips_left = 0.0f;
  float lips_right = 0.0f;
  float blink_progress = 0.0f;
  float blink_threshold = 0.0f;
  float left_trigger = 0.0f;
  float right_trigger = 0.0f;
  bool suspended = false;
  bool operator==(const GestureLevels&) const = default;
};

struct ExecutedScroll {
  NavAction action = NavAction::Disabled;
  float scroll_percent = 0.3f;
  bool operator==(const ExecutedScroll&) const = default;
};

class GestureEngine {
 public:
  explicit GestureEngine(const GestureConfig& config = {});

  // `Disabled` when nothing fired; otherwise the action and the clamped scroll percent.
  ExecutedScroll update(const FeatureSample& s, uint64_t now_ms);
  GestureLevels levels() const { return levels_; }
  void configure(const GestureActionMapping& mapping, const GestureSensitivities& sensitivity);
  void configure(const GestureConfig& c) { configure(c.mapping, c.sensitivity); }
  void set_paused(bool paused);
  bool is_paused() const { return paused_; }
  // The initial state, keeping the configuration and the paused flag.
  void reset();
  // Forgets a blink or lip hold in progress.
  void clear_partial();

 private:
  enum class Side { Right, Left };
  ExecutedScroll decide(float blink, const FeatureSample& s, uint64_t now, bool suspended);
  ExecutedScroll fire(NavAction a, GestureSensitivity from, uint64_t now);

  GestureActionMapping mapping_;
  GestureSensitivities sensitivity_;
  std::optional<uint64_t> closed_since_;
  std::optional<Side> lip_side_;
  uint64_t lip_since_ = 0;
  uint64_t cooldown_until_ = 0;
  bool paused_ = false;
  bool suspended_ = false;
  bool eyes_closed_ = false;
  bool blink_armed_ = true;
  bool lips_armed_ = true;
  GestureLevels levels_;
};

}  // namespace shared::gesture
