// restyle_placed and delete_selected_markup in a document of 10,000 marks.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "client/app/markup_ops.h"
#include "shared/sys/clock.h"

namespace {

namespace ca = client::app;
namespace p = shared::piano;
using shared::tools::SelectedItem;
using shared::tools::SelectedKind;

// Times two edits against a crowded document: restyling one stamp and deleting the selected one.
// The fixture fills the shared maps and the sidecar with the same ids in one transaction, before
// either timing loop starts, so the cost of building is not measured. Each benchmark has its own
// fixture, and its folder goes when the fixture ends.
struct Doc10k {
  std::filesystem::path folder;
  std::unique_ptr<ca::PdfViewerApp> app;

  Doc10k() {
    folder = std::filesystem::temp_directory_path() / ("cantelior-bench-" + std::to_string(::getpid()));
    app = ca::PdfViewerApp::with_session({folder, "ana", std::make_shared<shared::sys::FakeClock>(), 5});
    app->mode.value = ca::AppMode::LocalDocument{};
    auto stamps = app->doc().get_or_insert_map("piano_stamps_map");
    auto marks = app->doc().get_or_insert_map("piano_marks_map");
    auto txn = app->doc().transact_mut();
    for (int i = 0; i < 10000; ++i) {
      // Odd numbers become stamps and even ones marks, 5,000 of each; 5001 is odd, so "piano-5001"
      // is a stamp the restyle benchmark can find.
      if (i % 2) {
        p::PianoStampData s;
        s.id = "piano-" + std::to_string(i);
        s.pos = {0.001f * (i % 1000), 0.5f};
        txn.insert(stamps, s.id, shared::encode(s));
        app->sidecar().piano_stamps.emplace(s.id, s);
      } else {
        p::PianoMarkData m;
        m.id = "pianomark-" + std::to_string(i);
        txn.insert(marks, m.id, shared::encode(m));
        app->sidecar().piano_marks.emplace(m.id, m);
      }
    }
    txn.commit();
    // Cleared after the commit, so the bulk insert does not stay behind as an undo step.
    app->undo_mgr().clear();
  }
  ~Doc10k() {
    // The app goes first, while its folder still exists.
    app.reset();
    std::filesystem::remove_all(folder);
  }
};

void BM_RestylePlacedIn10k(benchmark::State& state) {
  Doc10k d;
  // A new colour for each call, so a restyle does not ask for the colour just set; it wraps from
  // 255 to 0.
  uint8_t shade = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ca::restyle_placed(*d.app, SelectedItem(SelectedKind::PianoStamp, "piano-5001"),
                                                {shade++, 0, 0, 255}, 22));
  }
}
BENCHMARK(BM_RestylePlacedIn10k)->Unit(benchmark::kMicrosecond);

void BM_DeleteSelectedIn10k(benchmark::State& state) {
  Doc10k d;
  p::PianoStampData s;
  s.id = "piano-target";
  for (auto _ : state) {
    state.PauseTiming();
    // The last round deleted the stamp, so it is written and selected again with the timer paused.
    d.app->write_one_step(s);
    d.app->selection = SelectedItem(SelectedKind::PianoStamp, s.id);
    state.ResumeTiming();
    benchmark::DoNotOptimize(ca::delete_selected_markup(*d.app));
  }
}
BENCHMARK(BM_DeleteSelectedIn10k)->Unit(benchmark::kMicrosecond);

}  // namespace
