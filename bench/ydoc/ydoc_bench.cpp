// Workloads (the same ones run on yjs by ydoc_bench.mjs):
//  a: 10,000 map sets over the 22 record maps in one transaction, then encoding the whole document
//  b: 10,000 sets, each its own transaction (ids cycle over 1,000 entries), then encoding since an empty state vector
//  c: applying the 10,000-struct update of (a) to an empty document
//  d: 1,000 undo/redo cycles over a document of 100 one-step writes
// Set YDOC_BENCH_DUMP=<dir> to write the documents of a and b there for comparison with yjs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ydoc/ydoc.h"

namespace {

const char* const kMaps[22] = {
    "strokes_map", "texts_map", "barres_map", "comments_map", "audios_map", "vemu_stamps_map", "lh_stamps_map",
    "string_stamps_map", "ligados_map", "accidental_stamps_map", "voice_highlights_map", "fretboard_diagrams_map",
    "notation_stamps_map", "metric_rulers_map", "violin_stamps_map", "violin_guides_map", "violin_fingerboards_map",
    "violin_harmonics_map", "piano_stamps_map", "piano_guides_map", "piano_marks_map", "piano_keyboards_map"};

constexpr int kSets = 10000;

// Deterministic record-like payload for set i.
ydoc::Bytes value(int i) {
  ydoc::Bytes b(48);
  std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + 12345u;
  for (auto& c : b) {
    x = x * 1103515245u + 12345u;
    c = static_cast<std::uint8_t>(x >> 24);
  }
  return b;
}

std::string key(int i) { return "mark-" + std::to_string(i); }

void count_memory(benchmark::State& state) {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_kb"] = static_cast<double>(ru.ru_maxrss);
}

void dump(const char* name, const ydoc::Bytes& b) {
  const char* dir = std::getenv("YDOC_BENCH_DUMP");
  if (!dir) return;
  std::string path = std::string(dir) + "/cpp_" + name + ".bin";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
}

ydoc::Bytes workload_a() {
  ydoc::Doc doc(ydoc::DocOptions{1, true});
  std::vector<ydoc::MapRef> maps;
  for (const char* n : kMaps) maps.push_back(doc.get_or_insert_map(n));
  {
    auto t = doc.transact_mut();
    for (int i = 0; i < kSets; ++i) t.insert(maps[i % 22], key(i), value(i));
  }
  return doc.encode_state_as_update();
}

void BM_a_sets_one_transaction(benchmark::State& state) {
  ydoc::Bytes out;
  for (auto _ : state) {
    out = workload_a();
    benchmark::DoNotOptimize(out.data());
  }
  dump("a", out);
  count_memory(state);
}

void BM_b_sets_own_transactions(benchmark::State& state) {
  ydoc::Bytes out;
  for (auto _ : state) {
    ydoc::Doc doc(ydoc::DocOptions{1, true});
    std::vector<ydoc::MapRef> maps;
    for (const char* n : kMaps) maps.push_back(doc.get_or_insert_map(n));
    for (int i = 0; i < kSets; ++i) {
      int id = i % 1000;
      auto t = doc.transact_mut();
      t.insert(maps[id % 22], key(id), value(i));
    }
    out = doc.encode_state_as_update(ydoc::StateVector{});
    benchmark::DoNotOptimize(out.data());
  }
  dump("b", out);
  count_memory(state);
}

void BM_c_apply_update(benchmark::State& state) {
  ydoc::Bytes update = workload_a();
  ydoc::Bytes out;
  for (auto _ : state) {
    ydoc::Doc doc(ydoc::DocOptions{2, true});
    if (!doc.apply_update(update).ok()) state.SkipWithError("apply failed");
    benchmark::DoNotOptimize(&doc);
    state.PauseTiming();
    out = doc.encode_state_as_update();
    state.ResumeTiming();
  }
  dump("c", out);
  count_memory(state);
}

void BM_d_undo_redo_cycles(benchmark::State& state) {
  ydoc::Bytes out;
  for (auto _ : state) {
    state.PauseTiming();
    ydoc::Doc doc(ydoc::DocOptions{1, true});
    std::vector<ydoc::MapRef> maps;
    for (const char* n : kMaps) maps.push_back(doc.get_or_insert_map(n));
    ydoc::UndoManager um(doc, maps[0]);
    for (int m = 1; m < 22; ++m)
      if (m != 4) um.add_to_scope(maps[m]);
    for (int i = 0; i < 100; ++i) {
      um.stop_capturing();
      auto t = doc.transact_mut();
      t.insert(maps[(i % 22 == 4) ? 0 : i % 22], key(i % 50), value(i));
      t.commit();
      um.stop_capturing();
    }
    state.ResumeTiming();
    for (int c = 0; c < 1000; ++c) {
      um.undo();
      um.redo();
    }
    state.PauseTiming();
    out = doc.encode_state_as_update();
    state.ResumeTiming();
  }
  dump("d", out);
  count_memory(state);
}

}  // namespace

BENCHMARK(BM_a_sets_one_transaction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_b_sets_own_transactions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_c_apply_update)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_d_undo_redo_cycles)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
