#pragma once
// Heap allocations made by this process so far. Linking bench_alloc replaces the global
// operator new with a counting one.
#include <cstddef>

namespace bench {
size_t allocations();
}
