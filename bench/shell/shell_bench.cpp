// Shell frames through the headless harness: home and workspace frame CPU time with the heap
// allocations of a warm frame, and the font atlas build.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>

#include "bench/common/alloc_counter.h"
#include "client/theme/painter.h"
#include "client/ui/app_shell.h"
#include "tests/harness/frame_harness.h"

namespace {

// Puts an application shell on a frame harness and drives it one frame at a time. Both frame
// benchmarks go through run_frames, which builds a new rig on each call, so they share only
// process-wide state such as the allocation counter. The harness is declared before the shell
// because the shell uses its context and so has to be destroyed first.
struct Rig {
  harness::FrameHarness h;
  std::unique_ptr<client::ui::AppShell> shell;
  explicit Rig(bool document) {
    auto session = client::app::AppSession::fresh();
    session.clock = h.clock_ptr();
    session.remove_folder = true;
    auto app = client::app::PdfViewerApp::with_session(std::move(session));
    app->document.headless = true;
    if (document) app->mode.value = client::app::AppMode::LocalDocument{};
    client::ui::attach_gui_services(app->services(), h.ctx());
    shell = std::make_unique<client::ui::AppShell>(std::move(app), h.ctx());
    client::theme::set_shape_log(nullptr);  // the tests' shape recorder is not part of a frame
  }
};

void run_frames(benchmark::State& state, bool document) {
  Rig r(document);
  // These frames run before the loop starts, so they stay out of both the timing and the
  // allocation count.
  for (int i = 0; i < 30; ++i) r.h.frame(*r.shell);  // warm
  size_t allocs = 0, frames = 0;
  for (auto _ : state) {
    const size_t before = bench::allocations();
    r.h.frame(*r.shell);
    allocs += bench::allocations() - before;
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0;
}

void BM_HomeFrame(benchmark::State& state) { run_frames(state, false); }
void BM_WorkspaceFrame(benchmark::State& state) { run_frames(state, true); }

void BM_AtlasBuild(benchmark::State& state) {
  ImGuiContext* ctx = ImGui::CreateContext();
  platform::gui::FontAtlas fonts;
  for (auto _ : state) {
    // One context and one FontAtlas serve all the iterations, so later builds run on objects
    // already built once.
    fonts.build(*ImGui::GetIO().Fonts, 1.0f);
    benchmark::DoNotOptimize(ImGui::GetIO().Fonts->TexWidth);
  }
  // Read before DestroyContext, since the atlas is reached through the context's IO.
  state.counters["tex_w"] = ImGui::GetIO().Fonts->TexWidth;
  state.counters["tex_h"] = ImGui::GetIO().Fonts->TexHeight;
  ImGui::DestroyContext(ctx);
}

BENCHMARK(BM_HomeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorkspaceFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AtlasBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
