// The menu shortcuts over 0 and 32 key events of the frame (none of them a shortcut, so each group
// scans them all), and one frame of the bars (toolbox, the grouped violin row, the bottom bar; menus
// closed) with their heap allocations after warm-up. The four note_tool_change calls of an idle
// frame must write nothing: the user state and the document stay as they were.
#include <benchmark/benchmark.h>

#include <time.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "bench/common/alloc_counter.h"
#include "bench/common/cpu_time.h"
#include "client/actions/toolbar_ops.h"
#include "client/theme/painter.h"
#include "client/ui/app_shell.h"
#include "client/ui/page_sink.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "client/ui/toolbars/toolbars.h"
#include "tests/harness/frame_harness.h"

namespace {

namespace app = client::app;
using platform::gui::Key;
using platform::gui::Mods;

using bench::thread_cpu_seconds;

struct Rig {
  harness::FrameHarness h{1280, 800};
  std::unique_ptr<app::PdfViewerApp> a;
  std::unique_ptr<client::ui::GuiPageSink> sink;
  Rig() {
    auto session = app::AppSession::fresh();
    session.clock = h.clock_ptr();
    session.remove_folder = true;
    session.user_name = "ana";
    a = app::PdfViewerApp::with_session(std::move(session));
    a->document.headless = true;
    a->mode.value = app::AppMode::LocalDocument{};
    a->document.pages.page_sizes.assign(12, {612.0f, 792.0f});
    client::ui::attach_gui_services(a->services(), h.ctx());
    sink = std::make_unique<client::ui::GuiPageSink>(*a, h.textures());
    app::set_violin_toolbar(*a, true);
    app::set_violin_toolbar_grouped(*a, true);
    a->current_tool = client::tools::ToolType::ViolinBow;
    client::theme::set_shape_log(nullptr);  // the harness's recording is no part of a frame's cost
  }
  // Every file of the session folder, after the user state is flushed.
  std::map<std::string, std::string> files() {
    a->history().flush();
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(a->session_folder()))
      if (e.is_regular_file()) {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out[e.path().string()] = s.str();
      }
    return out;
  }
};

// Keys that reach no shortcut: letters without Ctrl, arrows without Ctrl, F1.
void push_events(platform::gui::InputEvents& in, int n) {
  const Key keys[] = {Key::A, Key::B, Key::Left, Key::Right, Key::F1, Key::Q, Key::W, Key::X};
  for (int i = 0; i < n; ++i) {
    const Key k = keys[i % 8];
    in.key(k, i % 2 == 0, Mods{});
  }
}

void BM_MenuShortcuts(benchmark::State& state) {
  Rig r;
  const int n = int(state.range(0));
  size_t allocs = 0, calls = 0;
  r.h.frame([&] {
    auto& in = r.h.input();
    // The frame's own list: the events pushed before this point are this frame's.
    push_events(in, n);
    in.begin_frame();
    client::ui::FrameEnv env{r.h.ctx(), *r.sink};
    for (int i = 0; i < 8; ++i) client::ui::toolbars::menu_shortcuts(*r.a, env, false);  // warm
    if (in.frame_events().size() != size_t(n)) state.SkipWithError("the frame does not hold the events");
    for (auto _ : state) {
      const size_t before = bench::allocations();
      client::ui::toolbars::menu_shortcuts(*r.a, env, false);
      allocs += bench::allocations() - before;
      ++calls;
    }
  });
  state.counters["allocs_per_call"] = calls ? double(allocs) / double(calls) : 0;
}
BENCHMARK(BM_MenuShortcuts)->Arg(0)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_ToolbarsFrame(benchmark::State& state) {
  Rig r;
  double cpu = 0;
  size_t allocs = 0;
  auto frame = [&] {
    r.h.frame([&] {
      client::ui::FrameEnv env{r.h.ctx(), *r.sink};
      auto ctx = client::ui::frame_prologue(*r.a, env);
      if (!ctx) return;
      const size_t a0 = bench::allocations();
      const double t0 = thread_cpu_seconds();
      client::ui::toolbars::render_toolbars(*r.a, env, *ctx);
      client::ui::toolbars::render_bottom_bar(*r.a, env);
      cpu = thread_cpu_seconds() - t0;
      allocs = bench::allocations() - a0;
    });
  };
  for (int i = 0; i < 30; ++i) frame();  // warm
  {
    client::ui::toolbars::ItemLog log;
    client::ui::toolbars::set_item_log(&log);
    frame();
    client::ui::toolbars::set_item_log(nullptr);
    for (const char* label : {"Pencil (P)", "Bow & Articulation", "\u00D7", "- Zoom Out", "page number"})
      if (!log.find(label)) state.SkipWithError((std::string("not drawn: ") + label).c_str());
    state.counters["items"] = double(log.items.size());
  }
  const auto before = r.files();
  const auto doc_before = r.a->doc().encode_state_vector();
  size_t frames = 0, total_allocs = 0;
  for (auto _ : state) {
    frame();
    state.SetIterationTime(cpu);
    total_allocs += allocs;
    ++frames;
  }
  if (r.files() != before || r.a->doc().encode_state_vector() != doc_before)
    state.SkipWithError("an idle frame wrote the user state or the document");
  state.counters["allocs_per_frame"] = frames ? double(total_allocs) / double(frames) : 0;
}
BENCHMARK(BM_ToolbarsFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
