// 300 characters typed at once (each a key's press, its character and its release, as a fast
// hand or xdotool sends them) into a text mark on a 930-page score at 300 %, through the real input
// queue and the whole application frame: the frames the queue needs until the last character is
// in the text, and the time from the first frame to that one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "client/app/markup_ops.h"
#include "tests/harness/shell_rig.h"

namespace {

using namespace std::chrono_literals;
using platform::gui::Key;

struct Rig {
  harness::FrameHarness h{1280, 800};
  std::unique_ptr<client::ui::AppShell> shell;
  Rig() {
    shell = harness::sandboxed_shell(h, "ana");
    auto& app = shell->app();
    app.mode.value = client::app::AppMode::LocalDocument{};
    auto& p = app.document.pages;
    for (size_t i = 0; i < 930; ++i) {
      p.page_sizes.push_back({612, 792});
      p.page_textures.push_back(h.textures().upload("pdf_page_" + std::to_string(i), 4, 4, {}));
    }
    app.zoom = 3.0f;
    app.current_tool = app.last_noted_tool = client::tools::ToolType::Text;
    client::theme::set_shape_log(nullptr);  // the harness's recording is no part of a frame's cost
    for (int i = 0; i < 5; ++i) frame();
  }
  void frame() { h.frame([&] { shell->frame(h.ctx()); }, 1ms); }
  client::app::MarkupState& m() { return client::app::markup(shell->app()); }
  // A new text at the view's top left, its editor focused and empty.
  void open_text() {
    m().text_place.reset();
    for (int i = 0; i < 2; ++i) frame();
    m().text_place = client::app::PagePlace{0, {0.2f, 0.2f}};
    m().text_buffer.clear();
    m().text_focus_request = true;
    for (int i = 0; i < 3; ++i) frame();
  }
};

// The run of letters a-z and spaces, as keys.
void push_typing(platform::gui::InputEvents& in, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char c = i % 7 == 6 ? ' ' : char('a' + i % 26);
    const Key k = c == ' ' ? Key::Space : Key(int(Key::A) + (c - 'a'));
    in.key(k, true, {});
    in.text(char32_t(c));
    in.key(k, false, {});
  }
}

void BM_Type300CharactersAtOnce(benchmark::State& state) {
  constexpr size_t kChars = 300;
  Rig r;
  double frames = 0, runs = 0, shown_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    r.open_text();
    push_typing(r.h.input(), kChars);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    int n = 0;
    while (r.m().text_buffer.size() < kChars && n < 10 * int(kChars)) {
      r.frame();
      ++n;
    }
    shown_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    frames += n;
    ++runs;
    state.PauseTiming();
    if (r.m().text_buffer.size() != kChars) state.SkipWithError("the typed text did not arrive whole");
    while (r.h.input().has_pending()) r.frame();
    state.ResumeTiming();
  }
  state.counters["frames"] = frames / runs;
  state.counters["first_to_last_ms"] = shown_ms / runs;
}
BENCHMARK(BM_Type300CharactersAtOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
