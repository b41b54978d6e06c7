// One `tick` of the cross-device test driver in a room of 2,000 marks, in each phase that reads
// the document every tick: waiting for the partner's drawing, for its annotations, and for its
// comment to go. The partner's marks are not all there, so each phase stays where it is. Each
// phase is timed on a steady room and right after an edit.
#include <benchmark/benchmark.h>

#include "bench/rooms/rooms_rig.h"
#include "client/actions/cross_test_driver.h"

using namespace rooms_bench;
using client::app::CrossTestDriver;
using client::cross_test::CrossTestPhase;

namespace {

constexpr size_t kMarks = 2000;

struct TickRig {
  std::shared_ptr<shared::sys::FakeClock> clock = std::make_shared<shared::sys::FakeClock>();
  std::unique_ptr<PdfViewerApp> app;
  CrossTestDriver* driver = nullptr;
  CrossTestDriver::Painted painted = std::vector<shared::model::Color>{};
  explicit TickRig(CrossTestPhase phase) {
    auto session = client::app::AppSession::fresh();
    session.clock = clock;
    session.remove_folder = true;
    app = PdfViewerApp::with_session(std::move(session));
    app->mode.value = client::app::AppMode::Room{"TESTCOLLABAB12CD", std::nullopt, true};
    client::cross_test::CrossTestConfig config;
    config.headless = true;
    config.status_file = std::filesystem::temp_directory_path() / ("rooms-tick-bench-" + std::to_string(::getpid()));
    driver = &CrossTestDriver::install(*app, config);
    fill_marks(*app, kMarks - 2, 4, "iOSClient");
    client::sidecar::SidecarState& snap = app->sidecar();
    auto more = snap;
    shared::model::StrokeData blue;
    blue.id = "ios-blue";
    blue.author = "iOSClient";
    blue.color = {0, 122, 255, 255};
    blue.points = {{0.1f, 0.1f}, {0.2f, 0.2f}};
    more.strokes.emplace(blue.id, blue);
    shared::model::CommentData c;
    c.id = "ios-comment";
    c.author = "iOSClient";
    c.text = "iOS Comment";
    more.comments.emplace(c.id, c);
    app->adopt_snapshot(std::move(more), true);
    driver->phase = phase;
    driver->ios_comment_id = "ios-comment";
    if (phase == CrossTestPhase::DeletionSync) driver->step = 1;
  }
  ~TickRig() { std::filesystem::remove(driver->config.status_file); }
};

// Ticks in one phase; with `edit_first`, a member's stroke is written before each tick (outside
// the timing), so the tick reads the changed maps afresh.
void tick_loop(benchmark::State& state, bool edit_first) {
  const auto phase = CrossTestPhase(state.range(0));
  TickRig r(phase);
  auto strokes = r.app->doc().get_or_insert_map("strokes_map");
  uint64_t n = 0;
  for (auto _ : state) {
    if (edit_first) {
      state.PauseTiming();
      shared::model::StrokeData s;
      s.id = "ben-" + std::to_string(n++ % 64);
      s.author = "ben";
      s.points = {{0.5f, 0.5f}, {0.6f, 0.6f}};
      r.app->doc().transact_mut().insert(strokes, s.id, shared::encode(s));
      state.ResumeTiming();
    }
    auto code = client::app::tick_test_driver(*r.app, r.painted);
    if (code || r.driver->phase != phase) {
      state.SkipWithError("the phase moved on");
      break;
    }
  }
  state.SetLabel(std::string(client::cross_test::phase_name(phase)));
}

void BM_Tick(benchmark::State& state) { tick_loop(state, false); }
void BM_TickAfterAnEdit(benchmark::State& state) { tick_loop(state, true); }

void phases(benchmark::internal::Benchmark* b) {
  b->Arg(int(CrossTestPhase::WaitingForIosDrawing))
      ->Arg(int(CrossTestPhase::WaitingForIosAnnotations))
      ->Arg(int(CrossTestPhase::DeletionSync))
      ->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_Tick)->Apply(phases);
BENCHMARK(BM_TickAfterAnEdit)->Apply(phases);

}  // namespace

BENCHMARK_MAIN();
