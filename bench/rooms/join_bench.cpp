// Joining a 10,000-mark room: from the RoomState frame arriving (decoded as the network thread
// does, queued, then one frame of the application on the frame harness) to the first painted
// frame, against its parts measured alone: the message decode, the document apply, the snapshot
// mirror and one paint pass (a steady frame of the joined room). Allocations of at least the
// state's size are counted (each one is a copy of the state), and the heap's growth is read.
#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/rooms/rooms_rig.h"
#include "client/sync/mirror.h"

namespace {
std::atomic<size_t> g_copy_threshold{~size_t(0)};
std::atomic<int> g_large{0};
}  // namespace

void* operator new(size_t n) {
  if (n >= g_copy_threshold.load(std::memory_order_relaxed)) g_large.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

using namespace rooms_bench;

namespace {

constexpr size_t kMarks = 10000;
constexpr uint16_t kPages = 10;
constexpr int kRuns = 7;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A joiner whose queue ends are the benchmark's, in the room, waiting for its state.
struct Joiner {
  ShellRig rig{"ana", kPages};
  shared::Sender<msg::MessagePayload> relay;
  shared::Receiver<msg::MessagePayload> sent;
  Joiner() {
    auto& a = rig.app();
    wire_room(a, relay, sent);
    a.mode.value = client::app::AppMode::Room{"JOIN0001", std::nullopt, false};
    a.room_sync.joining = true;
    for (int i = 0; i < 5; ++i) rig.frame();  // the room switch and the first layout
  }
};

}  // namespace

int main() {
  // The host's room: its whole state as the relay sends it to a joiner.
  auto host = member("host", 3, "ws://127.0.0.1:1/ws");
  fill_marks(*host, kMarks, kPages);
  const auto state = host->doc().encode_state_as_update();
  const auto frame = msg::encode(msg::RoomState{score_bytes(), state});
  host.reset();

  std::vector<double> join, decode, apply, mirror, paint, growth, doc_heap, mirror_heap;
  int copies = 0;
  for (int run = 0; run < kRuns; ++run) {
    // Joining.
    {
      Joiner j;
      const size_t heap0 = heap_in_use();
      g_large = 0;
      g_copy_threshold = state.size();
      const auto t0 = Clock::now();
      auto m = msg::decode(frame);
      if (!m) return 2;
      (void)j.relay.send(std::move(*m));
      j.rig.frame();
      join.push_back(ms_since(t0));
      g_copy_threshold = ~size_t(0);
      copies = std::max(copies, g_large.load());
      growth.push_back(double(heap_in_use()) - double(heap0));
      if (j.rig.app().sidecar().strokes.size() != kMarks) return 2;
      // One paint pass of the joined room: the marks decoded already, the page drawn anew (a
      // zoom a hair different, so no kept geometry fits).
      for (int i = 0; i < 3; ++i) j.rig.frame();
      std::vector<double> passes;
      for (int k = 1; k <= 5; ++k) {
        j.rig.app().zoom = k % 2 ? 1.0005f : 1.0f;
        const auto t1 = Clock::now();
        j.rig.frame();
        passes.push_back(ms_since(t1));
      }
      paint.push_back(median(passes));
    }
    // The parts alone.
    {
      const auto t0 = Clock::now();
      auto m = msg::decode(frame);
      decode.push_back(ms_since(t0));
      if (!m) return 2;
    }
    {
      const size_t h0 = heap_in_use();
      ydoc::Doc doc;
      const auto t0 = Clock::now();
      {
        auto txn = doc.transact_mut();
        if (!txn.apply_update(state)) return 2;
        txn.commit();
      }
      apply.push_back(ms_since(t0));
      doc_heap.push_back(double(heap_in_use()) - double(h0));
      const size_t h1 = heap_in_use();
      client::sidecar::SidecarState snap;
      client::sync::MirrorMarks marks;
      const auto t1 = Clock::now();
      client::sync::refresh_mirror(snap, doc, marks);
      mirror.push_back(ms_since(t1));
      mirror_heap.push_back(double(heap_in_use()) - double(h1));
      if (snap.strokes.size() != kMarks) return 2;
    }
  }
  const double parts = median(decode) + median(apply) + median(mirror) + median(paint);
  std::printf("state %zu bytes; median of %d runs: decode %.2f ms, apply %.2f ms, mirror %.2f ms, paint pass %.2f ms, "
              "join %.2f ms\n",
              state.size(), kRuns, median(decode), median(apply), median(mirror), median(paint), median(join));
  std::printf("heap: the document alone %.2fx the state, its mirrored snapshot alone %.2fx\n",
              median(doc_heap) / double(state.size()), median(mirror_heap) / double(state.size()));
  std::printf("| %-58s | %16s | %19s | %-6s |\n", "joining a 10,000-mark room", "measured", "target", "");
  bool ok = report("RoomState to first painted frame / sum of the parts", median(join) / parts, "x", "<=", 1.3);
  ok &= report("copies of the state (allocations >= its size)", copies, "", "<=", 1);
  ok &= report("heap growth / state size", median(growth) / double(state.size()), "x", "<=", 3.0);
  return ok ? 0 : 1;
}
