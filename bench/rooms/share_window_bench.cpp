// A steady frame of the share-room window in a room with 20 members and 50 sent invitations, the
// host signed in with the window on the live room. Per frame: the window's CPU time (its own
// call, thread CPU), the heap allocations it makes (counted by the replaced operator new of
// bench_alloc) and the textures it uploads (a recording texture store); over the run, how often
// the room's QR image was uploaded.
#include <benchmark/benchmark.h>

#include "bench/common/alloc_counter.h"
#include "bench/common/cpu_time.h"
#include "bench/rooms/rooms_rig.h"
#include "client/auth/auth_controller.h"
#include "client/ui/frame.h"
#include "client/ui/page_sink.h"
#include "client/ui/room_share/room_window.h"

using namespace rooms_bench;

namespace {

// A texture store that counts what is uploaded.
struct RecordingTextures final : platform::gui::Textures {
  platform::gui::MemoryTextures inner;
  size_t uploads = 0, qr_uploads = 0;
  platform::gui::TextureId upload(const std::string& name, uint32_t w, uint32_t h, std::span<const uint8_t> px) override {
    ++uploads;
    qr_uploads += name.starts_with("room-qr-");
    return inner.upload(name, w, h, px);
  }
  void release(platform::gui::TextureId id) override { inner.release(id); }
  platform::gui::TextureId create(const std::string& name, uint32_t w, uint32_t h) override {
    ++uploads;
    return inner.create(name, w, h);
  }
  bool write_rows(platform::gui::TextureId id, uint32_t y, uint32_t w, uint32_t rows, std::span<const uint8_t> px) override {
    ++uploads;
    return inner.write_rows(id, y, w, rows, px);
  }
};

struct ShareRig {
  harness::FrameHarness h{1280, 800};
  RecordingTextures textures;
  std::unique_ptr<PdfViewerApp> app;
  std::unique_ptr<client::ui::GuiPageSink> sink;
  double cpu = 0;
  size_t allocs = 0;
  ShareRig() {
    auto session = client::app::AppSession::fresh();
    session.clock = h.clock_ptr();
    session.remove_folder = true;
    session.user_name = "anna";
    app = PdfViewerApp::with_session(std::move(session));
    app->document.headless = true;
    h.ctx().use_textures(&textures);
    client::ui::attach_gui_services(app->services(), h.ctx());
    sink = std::make_unique<client::ui::GuiPageSink>(*app, h.textures());
    app->account.auth->state.value = client::auth::AuthState::SignedIn{{"tok", "anna@x", "anna", std::nullopt}};
    app->mode.value = client::app::AppMode::Room{"SHARE00001", std::string("Quartet"), true};
    app->share.code_sharing_enabled = true;
    app->share.room_window_live = app->share.room_window_open = true;
    app->room_sync.presence["anna"] = {};
    for (int i = 1; i < 20; ++i) app->room_sync.presence["member" + std::to_string(i)] = {};
    for (int i = 0; i < 50; ++i)
      app->share.sent_invitations.push_back(
          {i + 1, "guest" + std::to_string(i), i % 3 == 0 ? "accepted" : (i % 3 == 1 ? "pending" : "declined")});
    for (int i = 0; i < 6; ++i)
      app->history().config.connected_users.push_back({"friend" + std::to_string(i), 1'700'000'000, {"SHARE00001"}});
    {
      auto meta = app->doc().get_or_insert_map("room_metadata");
      auto txn = app->doc().transact_mut();
      txn.insert_text(meta, "active_presenter_id", "member3");
    }
    client::theme::set_shape_log(nullptr);
  }
  // The context's own handles go before this rig's store.
  ~ShareRig() { h.ctx().use_textures(&h.textures()); }
  void frame() {
    h.frame([&] {
      client::ui::FrameEnv env{h.ctx(), *sink};
      const size_t a0 = bench::allocations();
      const double t0 = bench::thread_cpu_seconds();
      client::ui::room_share::render_room_window(*app, env);
      cpu = bench::thread_cpu_seconds() - t0;
      allocs = bench::allocations() - a0;
    });
  }
};

ShareRig* g_rig = nullptr;
std::vector<double> g_cpu;
size_t g_allocs_max = 0, g_uploads = 0, g_frames_allocating = 0;

void BM_ShareWindowFrame(benchmark::State& state) {
  ShareRig& r = *g_rig;
  const size_t uploads0 = r.textures.uploads;
  size_t frames = 0, allocs = 0;
  for (auto _ : state) {
    r.frame();
    state.SetIterationTime(r.cpu);
    g_cpu.push_back(r.cpu * 1e3);
    allocs += r.allocs;
    g_allocs_max = std::max(g_allocs_max, r.allocs);
    g_frames_allocating += r.allocs != 0;
    ++frames;
  }
  g_uploads += r.textures.uploads - uploads0;
  state.counters["allocs_per_frame"] = double(allocs) / double(std::max<size_t>(frames, 1));
  state.counters["uploads"] = double(r.textures.uploads - uploads0);
}
BENCHMARK(BM_ShareWindowFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ShareRig rig;
  g_rig = &rig;
  for (int i = 0; i < 60; ++i) rig.frame();  // the window's first frames: layout, the QR made
  const size_t qr_after_warmup = rig.textures.qr_uploads;
  benchmark::RunSpecifiedBenchmarks();
  // A new code makes its own image once.
  std::get<client::app::AppMode::Room>(rig.app->mode.value).code = "SHARE00002";
  for (int i = 0; i < 30; ++i) rig.frame();
  std::printf("| %-58s | %16s | %19s | %-6s |\n", "steady share-window frame (20 members, 50 invitations)",
              "measured", "target", "");
  bool ok = report("window CPU per frame, median", median(g_cpu), "ms", "<=", 0.3);
  std::printf("window CPU per frame: p90 %.3f ms, p99 %.3f ms over %zu frames; %zu frames allocated\n",
              percentile(g_cpu, 0.9), percentile(g_cpu, 0.99), g_cpu.size(), g_frames_allocating);
  ok &= report("heap allocations in a steady frame (most in any frame)", double(g_allocs_max), "", "<=", 0);
  ok &= report("texture uploads in steady frames", double(g_uploads), "", "<=", 0);
  ok &= report("QR images uploaded for the first code", double(qr_after_warmup), "", "<=", 1);
  ok &= report("QR images uploaded after a second code", double(rig.textures.qr_uploads), "", "<=", 2);
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
