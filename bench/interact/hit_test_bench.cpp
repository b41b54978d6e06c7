// A miss over 10,000 marks of every kind (strokes of 100 points), through the decoded-record
// cache: all on the tested page, and spread over 20 pages; and the one-page miss decoding afresh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/common/alloc_counter.h"
#include "bench/interact/marks.h"
#include "client/actions/hit_test.h"
#include "client/model/record_cache.h"
#include "client/sidecar/kinds.h"
#include "shared/safety.h"

namespace {

using shared::model::PagePoint;


struct Fixture {
  ydoc::Doc doc;
  client::model::RecordCache cache;
  explicit Fixture(uint16_t pages) {
    size_t n = 0;
    client::sidecar::for_each_kind([&](auto k, std::string_view root, auto) {
      using T = client::sidecar::RecordOf<decltype(k)::value>;
      auto map = doc.get_or_insert_map(root);
      auto t = doc.transact_mut();
      for (size_t i = 0; i < 455; ++i, ++n) {
        const T r = interact_bench::make_mark<T>(n, uint16_t(n % pages));
        t.insert(map, r.id, shared::encode(r));
      }
    });
  }
};

void run(benchmark::State& state, uint16_t pages) {
  Fixture f(pages);
  auto t = f.doc.transact();
  size_t allocs = 0;
  // The first call fills the cache; what follows must not allocate.
  benchmark::DoNotOptimize(client::app::hit_test(f.cache, f.doc, t, 0, 0.97f, 0.98f, 600, 800, 1.0f));
  for (auto _ : state) {
    const size_t before = bench::allocations();
    // The bottom right corner of a 600 x 800 page: no mark lies there.
    benchmark::DoNotOptimize(client::app::hit_test(f.cache, f.doc, t, 0, 0.97f, 0.98f, 600, 800, 1.0f));
    allocs += bench::allocations() - before;
  }
  state.counters["marks"] = 22 * 455;
  state.counters["allocs_per_call"] = benchmark::Counter(double(allocs) / double(state.iterations()));
}

// The same miss decoding every record, as without the cache.
void BM_HitTestMissOnePageUncached(benchmark::State& state) {
  Fixture f(1);
  auto t = f.doc.transact();
  for (auto _ : state)
    benchmark::DoNotOptimize(client::app::hit_test(f.doc, t, 0, 0.97f, 0.98f, 600, 800, 1.0f));
}
BENCHMARK(BM_HitTestMissOnePageUncached)->Unit(benchmark::kMicrosecond);

void BM_HitTestMissOnePage(benchmark::State& s) { run(s, 1); }
void BM_HitTestMissTwentyPages(benchmark::State& s) { run(s, 20); }
BENCHMARK(BM_HitTestMissOnePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestMissTwentyPages)->Unit(benchmark::kMicrosecond);

}  // namespace
