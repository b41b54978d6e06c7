// The comments panel and the search bar: a panel frame with 1,000 comments (sort, parse, shape,
// layout) with the heap allocations of a warm frame; one search of a 200-page score against three
// quick edits, each superseding the one before.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/common/alloc_counter.h"
#include "client/pdf/search.h"
#include "client/theme/painter.h"
#include "client/ui/app_shell.h"
#include "client/ui/comments/comments_panel.h"
#include "client/ui/search/search_bar.h"
#include "tests/harness/frame_harness.h"
#include "tests/pdf/fixtures.h"

namespace {

using shared::model::CommentData;

// The texts a room's comments hold: plain, bold, a link, Arabic, mixed, several lines.
const char* const kTexts[] = {
    "Breathe before the upbeat",
    "**Softer** here, then **crescendo** to the fermata",
    "Fingering from https://example.org/etudes/(op.10) page 3",
    "\u0627\u0644\u0642\u0648\u0633 \u0623\u0628\u0637\u0623 \u0647\u0646\u0627",
    "Bar 12: \u0644\u0627 \u062A\u0633\u0631\u0639 with the left hand",
    "1. Slow practice\n2. **Metronome** at 60\n3. Full tempo",
};

struct PanelRig {
  harness::FrameHarness h{1920, 1080};
  std::unique_ptr<client::app::PdfViewerApp> app;
  std::unique_ptr<client::ui::GuiPageSink> sink;
  PanelRig() {
    auto session = client::app::AppSession::fresh();
    session.clock = h.clock_ptr();
    session.remove_folder = true;
    session.user_name = "ana";
    app = client::app::PdfViewerApp::with_session(std::move(session));
    app->document.headless = true;
    app->mode.value = client::app::AppMode::LocalDocument{};
    client::ui::attach_gui_services(app->services(), h.ctx());
    sink = std::make_unique<client::ui::GuiPageSink>(*app, h.textures());
    for (int i = 0; i < 1000; ++i) {
      // Ids as the app makes them: version-4 UUIDs, too long for a short-string buffer.
      char id_buf[40];
      std::snprintf(id_buf, sizeof id_buf, "%08x-1b4e-4c8a-9f3d-%012x", 0x5eed0000u + unsigned(i), 0xc0ffeeu * unsigned(i + 1));
      const std::string id = id_buf;
      const float y = float((i * 37) % 1000) / 1000.0f;
      app->sidecar().comments[id] =
          CommentData{id, i % 3 ? "bo" : "ana", uint16_t(i % 20), {0.5f, y}, kTexts[i % 6], {0, 0, 0, 255},
                      uint64_t(1700000000000ULL + uint64_t(i) * 60000)};
    }
    app->status.comments.show_comments_panel = true;
    client::theme::set_shape_log(nullptr);  // the harness's recording is no part of a frame's cost
  }
  void frame() {
    h.frame([&] {
      client::ui::FrameEnv env{h.ctx(), *sink};
      if (!client::ui::frame_prologue(*app, env)) return;
      client::ui::render_comments_panel(*app, env);
    });
  }
};

void BM_CommentsPanelFrame1000(benchmark::State& state) {
  PanelRig r;
  for (int i = 0; i < 20; ++i) r.frame();  // warm
  size_t allocs = 0, frames = 0;
  for (auto _ : state) {
    const size_t before = bench::allocations();
    r.frame();
    allocs += bench::allocations() - before;
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0;
}
BENCHMARK(BM_CommentsPanelFrame1000)->Unit(benchmark::kMillisecond);

client::pdf::SearchResult wait_for(shared::Receiver<client::pdf::SearchResult>& rx) {
  for (;;) {
    if (auto r = rx.try_recv()) return std::move(*r);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// The score, after one untimed search (PDFium's start-up is not a search's cost).
const std::shared_ptr<const std::vector<uint8_t>>& score() {
  static const auto bytes = [] {
    auto b = std::make_shared<const std::vector<uint8_t>>(fixtures::score_pdf(200));
    auto [tx, rx] = shared::channel<client::pdf::SearchResult>();
    client::pdf::spawn_search(b, "Etu", std::move(tx));
    (void)wait_for(rx);
    return b;
  }();
  return bytes;
}

void BM_SearchOne(benchmark::State& state) {
  for (auto _ : state) {
    auto [tx, rx] = shared::channel<client::pdf::SearchResult>();
    client::pdf::spawn_search(score(), "Etu", std::move(tx));
    auto r = wait_for(rx);
    if (!r || r->size() != 200) state.SkipWithError("unexpected result");
  }
}
BENCHMARK(BM_SearchOne)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the bar does it: each edit starts a search and drops the receiver of the one before.
void BM_SearchThreeQuickEdits(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<shared::Receiver<client::pdf::SearchResult>> current;
    for (const char* q : {"E", "Et", "Etu"}) {
      auto [tx, rx] = shared::channel<client::pdf::SearchResult>();
      current = std::move(rx);  // the previous search stops at its next page
      client::pdf::spawn_search(score(), q, std::move(tx));
    }
    auto r = wait_for(*current);
    if (!r || r->size() != 200) state.SkipWithError("unexpected result");
  }
}
BENCHMARK(BM_SearchThreeQuickEdits)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
