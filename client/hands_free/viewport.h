#pragma once
// Turns queued hands-free commands into eased scrolls of the board.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shared/gesture/engine.h"

namespace client::hands_free::viewport {

using shared::gesture::ExecutedScroll;
using shared::gesture::NavAction;

inline constexpr float kPageTolerance = 8.0f;
inline constexpr double kEaseSecs = 0.28;

// Not a number: 0.3; else clamped to 0.05..1.0 and rounded to a multiple of 1/20.
float snap_scroll_percent(float p);
// Quadratic ease-out.
float ease_out(float u);

struct BoardGeometry {
  std::vector<float> page_tops;  // ascending, relative to the top of the content
  float offset = 0.0f;
  float viewport_height = 0.0f;
  float content_height = 0.0f;

  float max_offset() const;
  // The last page whose top is at most offset + 8, if any.
  std::optional<size_t> current_page() const;
  float page_down() const;
  float page_up() const;
  float target_for(NavAction action, float scroll_percent) const;
};

struct ScrollAnim {
  double start_time = 0.0;
  float start = 0.0f;
  float target = 0.0f;
  // The offset at `now`, or none once the animation has ended (its target reached).
  std::optional<float> sample(double now) const;
};

class ScrollDriver {
 public:
  // The offset the board must show now, or none when no animation runs.
  std::optional<float> step(const BoardGeometry& g, std::span<const ExecutedScroll> commands, double now);
  bool is_animating() const { return anim_.has_value(); }
  void clear() {
    anim_.reset();
    last_written_.reset();
  }

 private:
  std::optional<ScrollAnim> anim_;
  std::optional<float> last_written_;
};

}  // namespace client::hands_free::viewport
