/*
 * Turns each frame's face features into at most one scroll command. Each update settles the
 * head-turn suspension, lets decide move the latches and time the holds, and records the levels
 * last, so they show the state after the decision. A gesture that fires starts a cooldown and
 * disarms its latch until the feature relaxes, so one long hold fires once. Callers must pass
 * times from one clock.
 */
#include "shared/gesture/engine.h"

#include <algorithm>
#include <cmath>

namespace shared::gesture {

shared::Result<HandsFreePrefs> lenient(std::string_view json) {
  auto tape = shared::codec::parse_json(json);
  if (!tape) return shared::fail(tape.error());
  HandsFreePrefs p;
  shared::codec::Codec<HandsFreePrefs>::from_json(*tape, 0, p);
  return p;
}

GestureEngine::GestureEngine(const GestureConfig& config) : mapping_(config.mapping), sensitivity_(config.sensitivity) {}

void GestureEngine::configure(const GestureActionMapping& mapping, const GestureSensitivities& sensitivity) {
  mapping_ = mapping;
  sensitivity_ = sensitivity;
}

void GestureEngine::set_paused(bool paused) {
  paused_ = paused;
  if (paused) clear_partial();
}

void GestureEngine::clear_partial() {
  closed_since_.reset();
  lip_side_.reset();
}

void GestureEngine::reset() {
  // Starting from a fresh engine also drops the cooldown, the suspension and the levels.
  GestureEngine fresh(GestureConfig{sensitivity_, mapping_});
  fresh.paused_ = paused_;
  *this = fresh;
}

// The cooldown starts even when the mapped action is Disabled. At Medium, firing at 5000 blocks
// samples until 6000.
ExecutedScroll GestureEngine::fire(NavAction a, GestureSensitivity from, uint64_t now) {
  clear_partial();
  cooldown_until_ = now + thresholds(from).cooldown_ms;
  return {a, mapping_.clamped_scroll_percent()};
}

ExecutedScroll GestureEngine::update(const FeatureSample& s, uint64_t now) {
  const float blink = std::min(s.eye_a, s.eye_b);  // NaN in the comparison keeps the first
  const float yaw = std::fabs(s.yaw);
  // Two limits stop flicker: a turn above 30 degrees suspends, 20 or less resumes, and 25 keeps
  // the current state.
  if (suspended_) {
    if (yaw <= 20.0f) suspended_ = false;
  } else if (yaw > 30.0f) {
    suspended_ = true;
    clear_partial();
  }
  ExecutedScroll r = decide(blink, s, now, suspended_);
  const Thresholds tb = thresholds(sensitivity_.long_blink);
  float progress = 0.0f;
  // After a blink has fired its latch is disarmed, so the progress drops to 0 although the eyes
  // are still closed.
  if (blink_armed_ && closed_since_) {
    uint64_t held = now > *closed_since_ ? now - *closed_since_ : 0;
    progress = std::min(static_cast<float>(held) / static_cast<float>(tb.blink_hold_ms), 1.0f);
  }
  levels_ = {blink,           s.lips_left,
             s.lips_right,    progress,
             tb.blink_closed, thresholds(sensitivity_.lip_left).lip_trigger,
             thresholds(sensitivity_.lip_right).lip_trigger, suspended_};
  return r;
}

ExecutedScroll GestureEngine::decide(float blink, const FeatureSample& s, uint64_t now, bool suspended) {
  const Thresholds tb = thresholds(sensitivity_.long_blink);
  const Thresholds tr = thresholds(sensitivity_.lip_right);
  const Thresholds tl = thresholds(sensitivity_.lip_left);
  // Values between the two limits keep the last state: at Medium, 0.35 neither closes nor opens
  // the eyes.
  if (blink >= tb.blink_closed) {
    eyes_closed_ = true;
  } else if (blink <= tb.blink_open) {
    eyes_closed_ = false;
    blink_armed_ = true;
    closed_since_.reset();
  }
  if (!lips_armed_ && s.lips_right <= tr.lip_relaxed && s.lips_left <= tl.lip_relaxed) lips_armed_ = true;

  const ExecutedScroll none{NavAction::Disabled, mapping_.clamped_scroll_percent()};
  // The latches above still move here, but a blink hold is timed only from the first sample after
  // the block ends.
  if (paused_ || suspended || now < cooldown_until_) {
    closed_since_.reset();
    return none;
  }
  if (eyes_closed_ && blink_armed_) {
    if (!closed_since_) {
      closed_since_ = now;
    } else if ((now > *closed_since_ ? now - *closed_since_ : 0) >= tb.blink_hold_ms) {
      blink_armed_ = false;
      return fire(mapping_.long_blink, sensitivity_.long_blink, now);
    }
  }
  if (!lips_armed_) {
    lip_side_.reset();
    return none;
  }
  const float right = s.lips_right / tr.lip_trigger;
  const float left = s.lips_left / tl.lip_trigger;
  if (!(right >= 1.0f || left >= 1.0f)) {
    lip_side_.reset();
    return none;
  }
  // Each side is measured against its own trigger, so different sensitivities compare fairly; a
  // tie goes to the right.
  const Side side = left > right ? Side::Left : Side::Right;
  if (lip_side_ != side) {
    lip_side_ = side;
    lip_since_ = now;
    return none;
  }
  const Thresholds& t = side == Side::Right ? tr : tl;
  if ((now > lip_since_ ? now - lip_since_ : 0) < t.lip_hold_ms) return none;
  lips_armed_ = false;
  // Inverting swaps only the action; hold time and cooldown still follow the side that moved.
  bool right_action = (side == Side::Right) != mapping_.invert_lips;
  return fire(right_action ? mapping_.lip_right : mapping_.lip_left,
              side == Side::Right ? sensitivity_.lip_right : sensitivity_.lip_left, now);
}

}  // namespace shared::gesture
