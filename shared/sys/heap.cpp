#include "shared/sys/heap.h"

#include <cstdlib>  // names the C library
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace shared::sys {

void give_back_free_heap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void give_back_free_heap_elsewhere() {
  try {
    std::thread(give_back_free_heap).detach();
  } catch (const std::system_error&) {
    give_back_free_heap();
  }
}

}  // namespace shared::sys
