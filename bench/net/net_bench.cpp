// Room synchronisation on the interface thread. Run with --benchmark_out=FILE: drain_network
// prints its two lines per received update on standard output.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "client/app/pdf_viewer_app.h"
#include "client/sync/room_sync.h"

namespace {

using client::app::PdfViewerApp;
namespace msg = shared::messages;

constexpr int kMarks = 10000;

shared::model::StrokeData stroke(const std::string& id, int points) {
  shared::model::StrokeData s;
  s.id = id;
  s.author = "ben";
  s.thickness = 2;
  for (int i = 0; i < points; ++i) s.points.push_back({i * 0.001f, 0.5f});
  return s;
}

struct Room {
  Room() {
    folder = std::filesystem::temp_directory_path() / ("net-bench-" + std::to_string(::getpid()));
    app = PdfViewerApp::with_session({folder, "ana", shared::sys::system_clock(), 1});
    client::sidecar::SidecarState snap;
    for (int i = 0; i < kMarks; ++i) {
      auto s = stroke("s" + std::to_string(i), 20);
      snap.strokes.emplace(s.id, s);
    }
    app->adopt_snapshot(std::move(snap), true);
    app->mode.value = client::app::AppMode::Room{"AB12", std::nullopt};
    auto [otx, orx] = shared::channel<msg::MessagePayload>();
    auto [itx, irx] = shared::channel<msg::MessagePayload>();
    app->room_sync.outgoing = std::move(otx);
    app->room_sync.incoming = std::move(irx);
    sent = std::move(orx);
    relay = std::move(itx);
    app->room_sync.last_sent = app->doc().state_vector();
    peer.apply_update(app->doc().encode_state_as_update());
    // The first received update reads every map once; later ones follow the changed keys.
    relay.send(msg::SyncUpdate{"AB12", {0, 0}});
    client::sync::drain_network(*app);
  }
  ~Room() {
    app.reset();
    std::filesystem::remove_all(folder);
  }
  std::vector<uint8_t> peer_mark(int i) {
    auto before = peer.state_vector();
    {
      auto t = peer.transact_mut();
      t.insert(peer.get_or_insert_map("strokes_map"), "p" + std::to_string(i), shared::encode(stroke("p", 20)));
    }
    return peer.encode_state_as_update(before);
  }
  std::filesystem::path folder;
  std::unique_ptr<PdfViewerApp> app;
  shared::Receiver<msg::MessagePayload> sent;
  shared::Sender<msg::MessagePayload> relay;
  ydoc::Doc peer{ydoc::DocOptions{99}};
};

void BM_DrainOneMarkUpdate(benchmark::State& state) {
  Room room;
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    room.relay.send(msg::SyncUpdate{"AB12", room.peer_mark(i++)});
    state.ResumeTiming();
    client::sync::drain_network(*room.app);
  }
  if (room.app->sidecar().strokes.size() != size_t(kMarks + i)) state.SkipWithError("mirror lost marks");
}
BENCHMARK(BM_DrainOneMarkUpdate)->Unit(benchmark::kMicrosecond);

// The baseline: the whole snapshot rebuilt from the document.
void BM_FromDocRebuild(benchmark::State& state) {
  Room room;
  for (auto _ : state) benchmark::DoNotOptimize(client::sidecar::SidecarState::from_doc(room.app->doc()));
}
BENCHMARK(BM_FromDocRebuild)->Unit(benchmark::kMicrosecond);

void BM_OneBroadcast(benchmark::State& state) {
  Room room;
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    room.app->write_one_step(stroke("l" + std::to_string(i++), 20));
    while (room.sent.try_recv()) {
    }
    state.ResumeTiming();
    client::sync::broadcast_crdt_update(*room.app);
  }
}
BENCHMARK(BM_OneBroadcast)->Unit(benchmark::kMicrosecond);

// A stroke drawn point by point: each point re-encodes the whole stroke, writes and broadcasts.
void BM_LiveStroke2000(benchmark::State& state) {
  Room room;
  size_t largest_update = 0, final_record = 0, growth = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const size_t before = room.app->doc().encode_state_as_update().size();
    auto s = stroke("live" + std::to_string(n++), 0);
    state.ResumeTiming();
    for (int p = 0; p < 2000; ++p) {
      s.points.push_back({p * 0.0005f, 0.25f});
      room.app->write_one_step(s);
      client::sync::broadcast_crdt_update(*room.app);
      state.PauseTiming();
      msg::MessagePayload m;
      while (room.sent.try_recv(m) == shared::RecvStatus::Value)
        largest_update = std::max(largest_update, std::get<msg::SyncUpdate>(m).crdt_delta.size());
      state.ResumeTiming();
    }
    state.PauseTiming();
    final_record = shared::encode(s).size();
    growth = room.app->doc().encode_state_as_update().size() - before;
    state.ResumeTiming();
  }
  state.counters["time_per_point"] =
      benchmark::Counter(double(state.iterations()) * 2000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["largest_update_over_record"] = double(largest_update) / double(final_record);
  state.counters["growth_over_record"] = double(growth) / double(final_record);
}
BENCHMARK(BM_LiveStroke2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
