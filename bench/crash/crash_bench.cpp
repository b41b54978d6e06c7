// sanitize_backtrace over realistic frames: build paths, the cargo-style cache, home folders.
#include <benchmark/benchmark.h>

#include <string>

#include "shared/crash_report/crash_report.h"

namespace {

// Two lines a frame, a function and its source path, plus a system header path on frames 0, 10, 20
// and so on: 10 frames give 21 lines.
std::string backtrace(int frames) {
  std::string out;
  for (int i = 0; i < frames; ++i) {
    out += "  " + std::to_string(i) + ": client::sync::drain_network(client::app::PdfViewerApp&)\n";
    out += "             at /home/builder/src/cantelior/client/sync/room_sync.cpp:" + std::to_string(100 + i) + ":7\n";
    if (i % 10 == 0) out += "             at /usr/include/c++/12/bits/std_function.h:591:9\n";
  }
  return out;
}

void BM_SanitizeBacktrace(benchmark::State& state) {
  const std::string text = backtrace(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(shared::crash_report::sanitize_backtrace(text));
  // N is the number of frames. The text grows almost in step with it, so the linear fit asked for
  // at registration describes cost per frame.
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SanitizeBacktrace)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
