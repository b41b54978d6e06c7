#include "shared/sys/heap.h"

#include <cstdlib>  // names the C library
#include <system_error>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace shared::sys {

namespace {

// A trim holds each arena's lock while it walks it, and every thread's malloc and free in that
// arena wait (the frame's among them): one trim at a time, and a request while it runs makes it
// walk once more after, rather than a second trim waiting on the same locks.
std::mutex g_trim_mu;
bool g_trimming = false, g_again = false;

void trim_once() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

void give_back_free_heap() {
  {
    std::lock_guard lk(g_trim_mu);
    if (g_trimming) {
      g_again = true;
      return;
    }
    g_trimming = true;
  }
  for (;;) {
    trim_once();
    std::lock_guard lk(g_trim_mu);
    if (!std::exchange(g_again, false)) {
      g_trimming = false;
      return;
    }
  }
}

void give_back_free_heap_elsewhere() {
  try {
    std::thread(give_back_free_heap).detach();
  } catch (const std::system_error&) {
    give_back_free_heap();
  }
}

}  // namespace shared::sys
