/*
 * Hands every caller the same SystemClock, created on first use.
 */
#include "shared/sys/clock.h"

namespace shared::sys {
std::shared_ptr<Clock> system_clock() {
  static std::shared_ptr<Clock> c = std::make_shared<SystemClock>();
  return c;
}
}  // namespace shared::sys
