// The activity frame: 1,000 comments, half in 10 annotation files (each holding a 5 MB PDF), half
// in 20 cached rooms, drawn through the real home screen of the application object. Warm: the
// feed's cache holds; rebuild: the cache is dropped before every frame, so every file is read and
// decoded and every list copied again, as a per-frame rebuild does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "client/actions/dashboard_actions.h"
#include "client/sidecar/sidecar_file.h"
#include "client/theme/painter.h"
#include "bench/home/home_rig.h"

namespace {

namespace fs = std::filesystem;
using client::history::HistoryItem;
using client::history::ItemType;

shared::model::CommentData comment(std::string id, int i) {
  shared::model::CommentData c;
  c.id = std::move(id);
  c.author = i % 3 ? "ben" : "anna";
  c.text = "Bar " + std::to_string(i) + ": keep the **bow** light here, then lean into the next phrase.";
  c.timestamp = 1'700'000'000'000ull + uint64_t(i) * 60'000;
  c.page_index = uint16_t(i % 7);
  return c;
}

struct ActivityRig : bench_home::HomeScreenRig {
  fs::path dir = fs::temp_directory_path() / ("activity_bench_" + std::to_string(::getpid()));
  ActivityRig() {
    fs::create_directories(dir);
    auto& config = app->history().config;
    config.username = "anna";
    int n = 0;
    for (int f = 0; f < 10; ++f) {
      const fs::path pdf = dir / ("score" + std::to_string(f) + ".pdf");
      client::sidecar::SidecarState s;
      s.embedded_pdf = std::vector<uint8_t>(5 << 20, uint8_t(f));
      for (int k = 0; k < 50; ++k, ++n) s.comments["f" + std::to_string(n)] = comment("f" + std::to_string(n), n);
      if (!client::sidecar::write_sidecar_file(client::sidecar::annotation_path(pdf), s)) std::abort();
      HistoryItem it;
      it.id = pdf.string();
      config.items.push_back(std::move(it));
    }
    for (int r = 0; r < 20; ++r) {
      const std::string code = "ROOM" + std::to_string(r);
      HistoryItem it;
      it.id = code;
      it.item_type = ItemType::RemoteRoom;
      it.name = "Quartet " + std::to_string(r);
      config.items.push_back(std::move(it));
      for (int k = 0; k < 25; ++k, ++n) config.room_comments_cache[code].push_back(comment("r" + std::to_string(n), n));
    }
    client::app::apply_dashboard_action(*app, {client::app::DashboardAction::ShowActivity{std::nullopt}});
    client::theme::set_shape_log(nullptr);
  }
  ~ActivityRig() { fs::remove_all(dir); }
};

void BM_ActivityFrameWarm(benchmark::State& state) {
  ActivityRig r;
  for (int i = 0; i < 40; ++i) r.frame();  // past the entrance
  const size_t reads = r.app->home.activity_feed.file_reads();
  for (auto _ : state) r.frame();
  state.counters["file_reads"] = double(r.app->home.activity_feed.file_reads() - reads);
}
BENCHMARK(BM_ActivityFrameWarm)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ActivityFrameRebuild(benchmark::State& state) {
  ActivityRig r;
  for (int i = 0; i < 40; ++i) r.frame();
  for (auto _ : state) {
    r.app->home.activity_feed = {};
    r.frame();
  }
}
BENCHMARK(BM_ActivityFrameRebuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
