#pragma once
// Whether a window at rest stops asking for frames.
#include <chrono>
#include <functional>

#include "tests/harness/frame_harness.h"

namespace harness {

// Frames of `frame`, each after the repaints asked so far are taken, until three in a row ask for
// none (true), for at most 60 frames (false).
inline bool comes_to_rest(FrameHarness& h, const std::function<void()>& frame) {
  int frames = 0, quiet = 0;
  while (quiet < 3 && frames++ < 60) {
    h.ctx().repaint->take_due(std::chrono::steady_clock::time_point::max());
    frame();
    quiet = h.repaint_requested() ? 0 : quiet + 1;
  }
  return quiet == 3;
}

}  // namespace harness
