// The benchmarks' marks of every kind: spread in three columns, strokes of 100 points.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace interact_bench {

template <class T>
T make_mark(size_t i, uint16_t page) {
  T r{};
  r.id = "m-" + std::to_string(i);
  r.page_index = page;
  const float x = 0.05f + 0.3f * float(i % 3), y = 0.05f + 0.001f * float(i % 300);
  if constexpr (requires { r.pos.x; }) r.pos = {x, y};
  if constexpr (requires { r.start.x; }) {
    r.start = {x, y};
    r.end = {x + 0.1f, y};
  }
  if constexpr (requires { r.points; }) {
    for (int k = 0; k < 100; ++k) r.points.push_back({x + 0.001f * float(k), y});
  }
  if constexpr (requires { r.size; }) r.size = 20;
  if constexpr (requires { r.thickness; }) r.thickness = 2;
  return r;
}

}  // namespace interact_bench
