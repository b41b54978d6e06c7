// Room synchronisation on the interface thread. Run with --benchmark_out=FILE: drain_network
// prints its two lines per received update on standard output.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "client/app/pdf_viewer_app.h"
#include "client/sync/live_stroke.h"
#include "client/sync/room_sync.h"

namespace {
// Allocations of at least 32 MiB: each is a copy of a large received buffer.
std::atomic<int> g_large_allocs{0};

}  // namespace

// Replaces the global allocator for the whole program, libraries included, so large blocks are
// counted wherever they are requested. The limit is 33,554,432 bytes, which a 50,000,000-byte PDF
// buffer passes. malloc may return null for a size of 0, hence the request for at least 1 byte.
// Relaxed order is enough because the counter orders no other memory.
void* operator new(size_t n) {
  if (n >= (size_t(32) << 20)) g_large_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both forms must hand memory back with free, since the replaced operator new takes it from
// malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using client::app::PdfViewerApp;
namespace msg = shared::messages;

constexpr int kMarks = 10000;

// Points run along a horizontal line, 0.001 apart. With 0 points the result has its id, author and
// thickness but no geometry, which is how the live-stroke benchmark starts before adding its own
// points.
shared::model::StrokeData stroke(const std::string& id, int points) {
  shared::model::StrokeData s;
  s.id = id;
  s.author = "ben";
  s.thickness = 2;
  for (int i = 0; i < points; ++i) s.points.push_back({i * 0.001f, 0.5f});
  return s;
}

// An application inside a room, with the far ends of both its channels held here: what it
// broadcasts arrives in sent, and what is put into relay is what drain_network reads. peer starts
// with the same document content and plays the other member.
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
    // Takes the document's present state as already sent, so the setup's 10,000 strokes are not
    // part of the first broadcast measured.
    app->room_sync.last_sent = app->doc().state_vector();
    peer.apply_update(app->doc().encode_state_as_update());
    // The first received update reads every map once; later ones follow the changed keys.
    relay.send(msg::SyncUpdate{"AB12", {0, 0}});
    client::sync::drain_network(*app);
  }
  ~Room() {
    // Members are destroyed only after this body, so without the reset the application would still
    // be alive while its session folder is deleted.
    app.reset();
    std::filesystem::remove_all(folder);
  }
  // Returns only what this insert added, by encoding against the state vector taken before it. The
  // inner scope ends the write transaction before the encoding. Each call needs a new i: a
  // repeated key would replace a mark, and the count checked after the drain loop would fall
  // short.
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
  // Each iteration adds one new key, so after 500 updates the mirror must hold 10,500 strokes. The
  // check runs once, outside the timing.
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
    // Discards the broadcast left by the previous iteration, so the queue does not grow with the
    // number of iterations.
    while (room.sent.try_recv()) {
    }
    state.ResumeTiming();
    client::sync::broadcast_crdt_update(*room.app);
  }
}
BENCHMARK(BM_OneBroadcast)->Unit(benchmark::kMicrosecond);

// A stroke drawn point by point: each point re-encodes the whole stroke as its live copy and
// broadcasts; the release replaces the live copy by the stored stroke.
void BM_LiveStroke2000(benchmark::State& state) {
  Room room;
  size_t largest_update = 0, final_record = 0, growth = 0;
  int n = 0;
  // Empties the queue and keeps the size of the largest update seen in any iteration. std::get
  // throws if a message is anything but a SyncUpdate.
  auto drain_sent = [&] {
    msg::MessagePayload m;
    while (room.sent.try_recv(m) == shared::RecvStatus::Value)
      largest_update = std::max(largest_update, std::get<msg::SyncUpdate>(m).crdt_delta.size());
  };
  for (auto _ : state) {
    state.PauseTiming();
    const size_t before = room.app->doc().encode_state_as_update().size();
    auto s = stroke("live" + std::to_string(n++), 0);
    state.ResumeTiming();
    // The stroke is written whole at every point, so one pass encodes 1 + 2 + ... + 2000 =
    // 2,001,000 points in total. Draining happens with the clock stopped, after each broadcast.
    for (int p = 0; p < 2000; ++p) {
      s.points.push_back({p * 0.0005f, 0.25f});
      client::sync::write_live_stroke(*room.app, s);
      client::sync::broadcast_crdt_update(*room.app);
      state.PauseTiming();
      drain_sent();
      state.ResumeTiming();
    }
    // Removing the live copy and storing the final stroke both come before the broadcast, so a
    // single call covers the two changes.
    client::sync::remove_live_stroke(*room.app, s.id);
    room.app->write_one_step(s);
    client::sync::broadcast_crdt_update(*room.app);
    state.PauseTiming();
    drain_sent();
    final_record = shared::encode(s).size();
    growth = room.app->doc().encode_state_as_update().size() - before;
    if (!room.app->undo_mgr().can_undo()) state.SkipWithError("the stored stroke is no undo step");
    state.ResumeTiming();
  }
  // A rate divides the count by the elapsed time and the invert flag turns that over, giving
  // seconds per point: 3 iterations make 6,000 points, so 3 seconds in all would show as 0.0005.
  state.counters["time_per_point"] =
      benchmark::Counter(double(state.iterations()) * 2000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["largest_update_over_record"] = double(largest_update) / double(final_record);
  state.counters["growth_over_record"] = double(growth) / double(final_record);
}
BENCHMARK(BM_LiveStroke2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A joining member receives a 50 MB room state: from the received frame through decode, the queue
// and drain_network to the page stream's loader. The bytes are copied once, by decode; the
// baseline is one memcpy of the same size.
constexpr size_t kRoomPdf = 50'000'000;

void BM_RoomState50MB(benchmark::State& state) {
  auto folder = std::filesystem::temp_directory_path() / ("net-bench-rs-" + std::to_string(::getpid()));
  auto app = PdfViewerApp::with_session({folder, "ana", shared::sys::system_clock(), 1});
  app->mode.value = client::app::AppMode::Room{"AB12", std::nullopt};
  std::vector<uint8_t> loaded;
  app->room_sync.hooks.load_pdf = [&](std::vector<uint8_t> b) { loaded = std::move(b); };
  auto [itx, irx] = shared::channel<msg::MessagePayload>();
  app->room_sync.incoming = std::move(irx);
  ydoc::Doc host{ydoc::DocOptions{7}};
  {
    auto t = host.transact_mut();
    t.insert_text(host.get_or_insert_map("room_metadata"), "room_name", "Big score");
  }
  // Encoded once, outside the loop, and only read by decode, so every iteration starts from the
  // same frame.
  const auto frame = msg::encode(msg::RoomState{std::vector<uint8_t>(kRoomPdf, 0x25), host.encode_state_as_update()});
  int copies = 0;
  for (auto _ : state) {
    state.PauseTiming();
    loaded.clear();
    // clear alone keeps the capacity; this asks for the previous 50 MB to be released as well. The
    // allocation counter is reset afterwards, just before the timed part.
    loaded.shrink_to_fit();
    g_large_allocs = 0;
    state.ResumeTiming();
    auto m = msg::decode(frame);
    itx.send(std::move(*m));
    client::sync::drain_network(*app);
    state.PauseTiming();
    // Keeps the worst iteration, so one extra large buffer in any of them shows in the result.
    copies = std::max(copies, g_large_allocs.load());
    if (loaded.size() != kRoomPdf) state.SkipWithError("the PDF did not reach the loader");
    state.ResumeTiming();
  }
  state.counters["copies"] = copies;
  // The loading hook refers to the local variable loaded, which would be destroyed before app at
  // the end of the scope. Resetting here ends the application while that variable still exists,
  // and before its folder is removed.
  app.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RoomState50MB)->Unit(benchmark::kMillisecond);

void BM_Memcpy50MB(benchmark::State& state) {
  std::vector<uint8_t> src(kRoomPdf, 0x25);
  for (auto _ : state) {
    // The destination is allocated anew in each timed pass, as the decoded copy is in the
    // benchmark above.
    std::vector<uint8_t> dst(src.size());
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_Memcpy50MB)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
