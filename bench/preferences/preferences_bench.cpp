// Thread CPU time, heap allocations and user-state writes of one frame of the preferences window
// on its "Auto Page Turn" page with the camera running (the hub fed a new reading before every
// frame), and of one frame of the About and of the update-required window.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "bench/common/alloc_counter.h"
#include "bench/common/cpu_time.h"
#include "client/actions/hands_free_frame.h"
#include "client/actions/toolbar_ops.h"
#include "client/credentials/credential_store.h"
#include "client/theme/painter.h"
#include "client/ui/app_shell.h"
#include "client/ui/page_sink.h"
#include "client/ui/preferences/preferences_window.h"
#include "client/ui/windows/shell_windows.h"
#include "tests/harness/counting_storage.h"
#include "tests/harness/frame_harness.h"

namespace {

namespace app = client::app;
using bench::thread_cpu_seconds;
using S = client::updater::UpdateStatus;

using harness::CountingStorage;

// Measures what one frame of a window costs the drawing thread. The rig joins a headless app, a
// fresh session and storage that counts writes to the frame harness, and its frame method reports
// the CPU time and allocations of the body alone. Both benchmarks open their window, draw 30
// frames to settle it, then hand each frame's CPU time to the library as manual time. The
// preferences run also fails if its measured frames wrote to storage.
struct Rig {
  // Declared first and so destroyed last: the app uses its clock and the sink its textures. The
  // sink, built on the app, goes before the app.
  harness::FrameHarness h{1280, 800};
  std::shared_ptr<CountingStorage> storage = std::make_shared<CountingStorage>();
  std::unique_ptr<app::PdfViewerApp> a;
  std::unique_ptr<client::ui::GuiPageSink> sink;
  Rig() {
    auto session = app::AppSession::fresh();
    session.clock = h.clock_ptr();
    std::filesystem::create_directories(session.folder);
    // Made before the session is moved into the app, since it needs the session's folder and
    // clock.
    auto history = client::history::HistoryManager::at((session.folder / "history.json").string(),
                                                       {.storage = storage, .clock = session.clock});
    session.remove_folder = true;
    a = app::PdfViewerApp::from_parts(std::move(history), std::make_unique<client::credentials::MemoryStore>(),
                                      std::move(session));
    a->audio.sandbox();
    a->document.headless = true;
    a->mode.value = app::AppMode::LocalDocument{};
    client::ui::attach_gui_services(a->services(), h.ctx());
    sink = std::make_unique<client::ui::GuiPageSink>(*a, h.textures());
    client::theme::set_shape_log(nullptr);
  }
  // One frame; `body` is timed.
  template <class F>
  void frame(double& cpu, size_t& allocs, F&& body) {
    h.frame([&] {
      client::ui::FrameEnv env{h.ctx(), *sink};
      // Allocations are read outside the two clock reads, and all of it inside the harness frame,
      // so the harness's own work before and after the body is not counted.
      const size_t a0 = bench::allocations();
      const double t0 = thread_cpu_seconds();
      body(env);
      cpu = thread_cpu_seconds() - t0;
      allocs = bench::allocations() - a0;
    });
  }
};

void BM_AutoPageTurnFrame(benchmark::State& state) {
  Rig r;
  // Switched on before the hands-free frame below, which is expected to leave the camera running.
  r.a->history().config.hands_free.enabled = true;
  r.a->document.pages.page_textures.assign(1, r.h.textures().upload("pdf_page_0", 4, 4, {}));
  app::hands_free_frame(*r.a, true, 0);
  // Without a camera the page would show another state and the figures would not compare, so the
  // run stops with an error.
  if (!r.a->audio.hands_free.is_camera_running()) {
    state.SkipWithError("the camera is not running");
    return;
  }
  app::open_preferences(*r.a);
  // 1: the Display & Board page in the same window, the baseline of the window's own cost.
  if (state.range(0) == 1) r.a->status.windows.preferences_tab = app::SettingsTab::DisplayBoard;
  auto& hub = r.a->audio.hands_free.hub();
  double cpu = 0;
  size_t allocs = 0, total = 0, frames = 0;
  int k = 0;
  auto feed = [&] {
    // Runs from 0 to 0.99 and starts over, so consecutive readings differ: at k = 25 the values
    // are 0.25, 0.25, 0.75, 0.125 and 0.
    const float v = float(k++ % 100) / 100.0f;
    hub.feed({v, v, 1 - v, v * 0.5f, 0.0f}, std::chrono::steady_clock::now());
  };
  auto body = [&](client::ui::FrameEnv& env) { client::ui::preferences::render_preferences_window(*r.a, env); };
  // First frames may allocate or save once for the window just opened; they are drawn before the
  // write count is taken.
  for (int i = 0; i < 30; ++i) {
    feed();
    r.frame(cpu, allocs, body);
  }
  const int writes = r.storage->writes;
  for (auto _ : state) {
    // Fed outside the timed body, so the cost of taking in a reading is not part of the frame.
    feed();
    r.frame(cpu, allocs, body);
    // UseManualTime makes the library report this value instead of the wall time of the loop.
    state.SetIterationTime(cpu);
    total += allocs;
    ++frames;
  }
  if (r.storage->writes != writes) state.SkipWithError("an idle page frame wrote the user state");
  state.counters["allocs_per_frame"] = frames ? double(total) / double(frames) : 0;
  state.SetLabel(state.range(0) == 0 ? "Auto Page Turn" : "Display & Board (baseline)");
}
// Registers two runs: 0 for the Auto Page Turn page and 1 for the baseline page, to be compared
// with each other.
BENCHMARK(BM_AutoPageTurnFrame)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ShellWindowFrame(benchmark::State& state) {
  Rig r;
  // Argument 0 opens the About window with an up-to-date status, 1 the update window with an
  // available one.
  const bool about = state.range(0) == 0;
  if (about) {
    r.a->status.windows.about_open = true;
    r.a->updates.current = S{S::UpToDate{"0.1.43"}};
  } else {
    r.a->status.windows.update_required_open = true;
    r.a->updates.current = S{S::UpdateAvailable{"0.1.44", "https://sync.zorvyvemu.app/downloads/client-linux",
                                                "A new update (v0.1.44) is required to join collaborative rooms."}};
  }
  auto body = [&](client::ui::FrameEnv& env) { client::ui::render_shell_windows(*r.a, env); };
  double cpu = 0;
  size_t allocs = 0, total = 0, frames = 0;
  for (int i = 0; i < 30; ++i) r.frame(cpu, allocs, body);
  for (auto _ : state) {
    r.frame(cpu, allocs, body);
    state.SetIterationTime(cpu);
    total += allocs;
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? double(total) / double(frames) : 0;
  state.SetLabel(about ? "About" : "update available");
}
BENCHMARK(BM_ShellWindowFrame)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
