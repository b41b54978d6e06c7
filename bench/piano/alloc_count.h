#pragma once
// Counts heap allocations made by this process (the benchmark replaces operator new).
#include <atomic>
#include <cstddef>

namespace piano_bench {
extern std::atomic<size_t> g_allocations;
}
