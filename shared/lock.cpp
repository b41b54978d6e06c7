/*
 * Prints one line to stderr at the first recovery; the atomic exchange picks a single caller.
 */
#include "shared/lock.h"

#include <cstdio>

namespace shared {

std::atomic<bool> POISON_REPORTED{false};

void report_poison_recovery() {
  if (!POISON_REPORTED.exchange(true, std::memory_order_seq_cst)) {
    std::fputs("Recovering from a poisoned lock; a thread panicked while holding it\n", stderr);
  }
}

}  // namespace shared
