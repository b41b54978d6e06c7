// The page code of long drags: a 1,000-point pen stroke (locally and in a room, where every
// point is a live write and the epilogue's update) and a Mover drag of a stored stroke. Each
// reports the median frame time of its second and last hundred points (best of the runs) and
// their ratio; the room run also reports one live write with its broadcast at 2,000 points.
// Last, the room eraser over 10,000 marks: one mark erased per frame, the whole state sent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "client/actions/epilogue.h"
#include "client/actions/page_mover.h"
#include "client/actions/page_tools.h"
#include "client/sidecar/kinds.h"
#include "shared/channel.h"
#include "shared/messages/messages.h"
#include "shared/safety.h"
#include "shared/sys/clock.h"
#include "bench/interact/marks.h"

namespace {

using client::app::FrameCtx;
using client::app::PdfViewerApp;
using client::tools::ToolType;
using Clock = std::chrono::steady_clock;

struct Session {
  std::filesystem::path folder;
  std::unique_ptr<PdfViewerApp> app;
  std::unique_ptr<shared::Receiver<shared::messages::MessagePayload>> rx;

  explicit Session(bool room) {
    folder = std::filesystem::temp_directory_path() / ("cantelior-drag-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    app = PdfViewerApp::with_session({folder, "ana", std::make_shared<shared::sys::FakeClock>(), 7});
    app->document.pages.page_textures.resize(2);
    if (room) {
      app->mode.value = client::app::AppMode::Room{"ROOM1", std::nullopt};
      auto [tx, r] = shared::channel<shared::messages::MessagePayload>();
      app->room_sync.outgoing = std::move(tx);
      rx = std::make_unique<shared::Receiver<shared::messages::MessagePayload>>(std::move(r));
    } else {
      app->mode.value = client::app::AppMode::LocalDocument{};
    }
  }
  ~Session() {
    app.reset();
    std::filesystem::remove_all(folder);
  }
  void drain() {
    while (rx && rx->try_recv()) {
    }
  }
};

client::app::ToolInput page_input() {
  client::app::ToolInput in;
  in.page.rect = {{0, 0}, {1200, 1600}};
  in.page.hovered = true;
  return in;
}

// A drag of `points` frames, each 3 points further along a zigzag; `times` gets each frame's cost.
void pen_drag(Session& s, size_t points, std::vector<double>& times) {
  s.app->current_tool = ToolType::Pencil;
  auto in = page_input();
  in.press = shared::tools::Point{10, 10};
  in.page.drag_started = in.page.dragged = true;
  times.clear();
  for (size_t i = 0; i < points; ++i) {
    const float x = 10.0f + float(i % 390) * 3.0f, y = 10.0f + float(i / 390) * 30.0f + float(i % 2);
    in.page.interact_pos = shared::tools::Point{x, y};
    FrameCtx ctx;
    const auto t0 = Clock::now();
    client::app::page_basic_tools(*s.app, ctx, in);
    client::app::send_frame_update(*s.app, ctx);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    s.drain();
    in.page.drag_started = false;
  }
  in.page.dragged = false;
  in.page.drag_stopped = true;
  FrameCtx ctx;
  client::app::page_basic_tools(*s.app, ctx, in);
  client::app::send_frame_update(*s.app, ctx);
  s.drain();
}

// The median frame of a block: a shared machine's stray delays do not count.
double mean(const std::vector<double>& v, size_t from, size_t to) {
  std::vector<double> block(v.begin() + long(from), v.begin() + long(to));
  std::nth_element(block.begin(), block.begin() + long(block.size() / 2), block.end());
  return block[block.size() / 2];
}

// The best run of each block.
void report(benchmark::State& state, const std::vector<double>& second, const std::vector<double>& last) {
  const double a = *std::min_element(second.begin(), second.end());
  const double b = *std::min_element(last.begin(), last.end());
  state.counters["second_100_us"] = a;
  state.counters["last_100_us"] = b;
  state.counters["last_over_second"] = b / a;
}

void BM_PenDrag1000(benchmark::State& state) {
  const bool room = state.range(0) != 0;
  std::vector<double> times, second, last;
  for (auto _ : state) {
    Session s(room);
    pen_drag(s, 1000, times);
    second.push_back(mean(times, 100, 200));
    last.push_back(mean(times, 900, 1000));
  }
  report(state, second, last);
  state.SetLabel(room ? "room" : "local");
}
BENCHMARK(BM_PenDrag1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// In a room, the 2,000th point: one live write of the whole stroke and the frame's update.
void BM_RoomLiveWriteAt2000(benchmark::State& state) {
  std::vector<double> times, at;
  for (auto _ : state) {
    Session s(true);
    pen_drag(s, 2000, times);
    at.push_back(mean(times, 1990, 2000));
  }
  state.counters["live_write_us"] = *std::min_element(at.begin(), at.end());
}
BENCHMARK(BM_RoomLiveWriteAt2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A Mover drag of a 100-point stroke for 1,000 frames, in a room.
void BM_MoverDrag1000(benchmark::State& state) {
  std::vector<double> second, last, times;
  for (auto _ : state) {
    Session s(true);
    shared::model::StrokeData st;
    st.id = "s";
    for (int k = 0; k < 100; ++k) st.points.push_back({0.2f + 0.001f * float(k), 0.2f});
    st.thickness = 2;
    {
      auto map = s.app->doc().get_or_insert_map("strokes_map");
      auto t = s.app->doc().transact_mut();
      t.insert(map, st.id, shared::encode(st));
    }
    s.app->current_tool = ToolType::Mover;
    s.app->selection = shared::tools::SelectedItem(shared::tools::SelectedKind::Stroke, "s");
    client::app::PageInput in = page_input().page;
    in.dragged = true;
    in.interact_pos = shared::tools::Point{300, 320};
    times.clear();
    for (int i = 0; i < 1000; ++i) {
      in.drag_delta = {i % 2 ? 0.5f : -0.4f, 0.1f};
      FrameCtx ctx;
      const auto t0 = Clock::now();
      client::app::page_mover(*s.app, ctx, in);
      client::app::send_frame_update(*s.app, ctx);
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    second.push_back(mean(times, 100, 200));
    last.push_back(mean(times, 900, 1000));
  }
  report(state, second, last);
}
BENCHMARK(BM_MoverDrag1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// A held eraser in a room over 10,000 marks of every kind (strokes of 100 points) on one page:
// each frame hit-tests, removes one mark and queues the whole state.
void BM_RoomEraserAt10000(benchmark::State& state) {
  std::vector<double> times;
  double bytes = 0;
  for (auto _ : state) {
    Session s(true);
    size_t n = 0;
    client::sidecar::for_each_kind([&](auto k, std::string_view root, auto) {
      using T = client::sidecar::RecordOf<decltype(k)::value>;
      auto map = s.app->doc().get_or_insert_map(root);
      auto t = s.app->doc().transact_mut();
      for (size_t i = 0; i < 455; ++i, ++n) {
        const T r = interact_bench::make_mark<T>(n, 0);
        t.insert(map, r.id, shared::encode(r));
      }
    });
    s.app->current_tool = ToolType::Eraser;
    client::app::PageInput in = page_input().page;
    in.primary_down = true;
    in.interact_pos = shared::tools::Point{0.05f * 1200, 0.05f * 1600};
    times.clear();
    for (int i = 0; i < 50; ++i) {
      FrameCtx ctx;
      const auto t0 = Clock::now();
      client::app::page_mover(*s.app, ctx, in);
      client::app::send_frame_update(*s.app, ctx);
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      while (auto m = s.rx->try_recv())
        if (auto* u = std::get_if<shared::messages::SyncUpdate>(&*m)) bytes = double(u->crdt_delta.size());
    }
  }
  state.counters["frame_us"] = mean(times, 0, times.size());
  state.counters["update_bytes"] = bytes;
}
BENCHMARK(BM_RoomEraserAt10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
