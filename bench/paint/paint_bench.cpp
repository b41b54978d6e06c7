// Two visible pages holding 10,000 marks of all 22 kinds (strokes of 32 points): a steady frame,
// a frame after one stroke changed, a frame after every map changed. Counters: heap allocations
// per steady frame and draw commands per page.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>

#include "bench/common/alloc_counter.h"
#include "client/ui/board/paint_markups.h"
#include "tests/harness/frame_harness.h"
#include "tests/paint/marks.h"

namespace {

namespace m = shared::model;

// The app with its marks, two page rectangles and the harness that draws them. The last_ fields
// hold the figures of the latest frame only.
struct Scene {
  harness::FrameHarness h{1280, 1800};
  std::unique_ptr<client::app::PdfViewerApp> app;
  client::ui::PageCtx pages[2];
  size_t last_cmds = 0, last_vtx = 0;
  Scene() {
    auto s = client::app::AppSession::fresh();
    s.remove_folder = true;
    s.user_name = "me";
    app = client::app::PdfViewerApp::with_session(std::move(s));
    constexpr int kMarks = 10000;
    for (int i = 0; i < kMarks; ++i) {
      // 22 is even, so kind and page always have the same parity: even kinds are on page 0, odd
      // kinds on page 1, with 5,000 marks each. Mark 23, for example, is kind 1 on page 1.
      const size_t k = size_t(i) % 22;
      const uint16_t page = uint16_t(i % 2);
      // The shift grows by 0.01 every 44 marks and starts over after 20 steps: mark 100 gives 100
      // / 44 = 2, so 0.02.
      const float dx = float((i / 44) % 20) * 0.01f;
      const std::string id = "m" + std::to_string(i);
      if (k == 0) {
        m::StrokeData st{id, "me", page, {}, {20, 40, 200, 255}, (i / 22) % 4 == 0 ? 8.0f : 2.0f};
        // The largest x is 0.05 + 0.19 + 0.31 = 0.55 and the largest y about 0.705, so every
        // stroke stays within the page's 0 to 1 range.
        for (int j = 0; j < 32; ++j) st.points.push_back({0.05f + dx + 0.01f * j, 0.1f + 0.002f * float(j % 5) + 0.003f * float(i % 200)});
        app->write_one_step(st);
      } else {
        paint_test::write_mark(*app, k, page, id, "me", paint_test::kind_color(k), dx);
      }
    }
    // Two pages of 595 x 842 points, 8 points apart. The second ends at 1712, inside the
    // 1800-point window, so both are in full view.
    pages[0].rect = {ImVec2(100, 20), ImVec2(100 + 595, 20 + 842)};
    pages[1].rect = {ImVec2(100, 870), ImVec2(100 + 595, 870 + 842)};
    pages[1].page_index = 1;
  }
  void frame() {
    h.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(h.width(), h.height()));
      ImGui::Begin("column", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
      client::ui::ColumnArea col;
      col.window = ImGui::GetCurrentWindow();
      col.draw_list = ImGui::GetWindowDrawList();
      // Sizes are read before and after painting, so what the window itself put in the list isn't
      // counted.
      const int before = col.draw_list->CmdBuffer.Size, vtx_before = col.draw_list->VtxBuffer.Size;
      client::app::FrameCtx f;
      for (auto& p : pages) client::ui::paint_page_markups(*app, col, h.ctx(), f, p);
      last_cmds = size_t(col.draw_list->CmdBuffer.Size - before);
      last_vtx = size_t(col.draw_list->VtxBuffer.Size - vtx_before);
      ImGui::End();
    });
  }
  // Strokes are the marks whose number is a multiple of 22, so n must stay below 455. The tiny
  // move makes the record differ from the stored one.
  void touch_stroke(int n) {
    auto rec = client::model::read_record<m::StrokeData>(app->doc(), app->doc().transact(), "strokes_map", "m" + std::to_string(n * 22));
    rec->points[0].x += 0.0001f;
    app->write_one_step(*rec);
  }
};

// Built on first use and shared by all three benchmarks, so each one sees the changes made by
// those run before it.
Scene& scene() {
  static Scene s;
  client::theme::set_shape_log(nullptr);
  return s;
}

void BM_SteadyFrame(benchmark::State& state) {
  auto& s = scene();
  s.frame();
  s.frame();
  uint64_t allocs = 0, frames = 0;
  for (auto _ : state) {
    const uint64_t a = bench::allocations();
    s.frame();
    allocs += bench::allocations() - a;
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(allocs) / double(frames);
  state.counters["draw_cmds_per_page"] = double(s.last_cmds) / 2.0;
  state.counters["vertices_per_frame"] = double(s.last_vtx);
}

void BM_OneStrokeChanged(benchmark::State& state) {
  auto& s = scene();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // 400 is below the 455 strokes there are, so each id exists, and a stroke comes round again
    // only after 400 iterations.
    s.touch_stroke(n++ % 400);
    state.ResumeTiming();
    s.frame();
  }
}

void BM_AllMapsChanged(benchmark::State& state) {
  auto& s = scene();
  for (auto _ : state) {
    state.PauseTiming();
    // Marks m0 to m21 are one of each kind, so one pass writes to every kind. Each takes the next
    // kind's colour, with the last wrapping to the first, and lands on page 0.
    for (size_t k = 0; k < 22; ++k)
      paint_test::write_mark(*s.app, k, 0, "m" + std::to_string(k), "me", paint_test::kind_color((k + 1) % 22));
    state.ResumeTiming();
    s.frame();
  }
}

BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_OneStrokeChanged)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_AllMapsChanged)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
