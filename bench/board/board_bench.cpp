// The board's frame over a 500-page document without marks (the whole application frame through
// the headless harness), and a page upload, which hands the message's own buffer to the textures.
#include <benchmark/benchmark.h>

#include <cstring>

#include "client/ui/app_shell.h"
#include "client/ui/page_sink.h"
#include "tests/harness/shell_rig.h"

namespace {

using namespace std::chrono_literals;

struct Rig {
  harness::FrameHarness h;
  std::unique_ptr<client::ui::AppShell> shell;
  explicit Rig(size_t pages) {
    shell = harness::sandboxed_shell(h);
    shell->app().mode.value = client::app::AppMode::LocalDocument{};
    auto& p = shell->app().document.pages;
    for (size_t i = 0; i < pages; ++i) {
      p.page_sizes.push_back({612, 792});
      p.page_textures.push_back(h.textures().upload("pdf_page_" + std::to_string(i), 1224, 1584, {}));
    }
  }
};

void BM_BoardFrame500Pages(benchmark::State& state) {
  Rig r(500);
  for (int i = 0; i < 5; ++i) r.h.frame(*r.shell);
  for (auto _ : state) r.h.frame(*r.shell);
}
BENCHMARK(BM_BoardFrame500Pages)->Unit(benchmark::kMicrosecond);

// Only the frame's shell around an empty body: what the harness itself costs per frame.
void BM_HarnessEmptyFrame(benchmark::State& state) {
  harness::FrameHarness h;
  for (auto _ : state) h.frame([] {});
}
BENCHMARK(BM_HarnessEmptyFrame)->Unit(benchmark::kMicrosecond);

class Counting final : public platform::gui::Textures {
 public:
  const uint8_t* last = nullptr;
  platform::gui::TextureId upload(const std::string&, uint32_t, uint32_t, std::span<const uint8_t> px) override {
    last = px.data();
    benchmark::DoNotOptimize(px.data());
    return ++n_;
  }
  void release(platform::gui::TextureId) override {}

 private:
  platform::gui::TextureId n_ = 0;
};

client::pdf::RgbaImage page_image() {
  client::pdf::RgbaImage img;
  img.width = 1224;
  img.height = 1584;
  img.pixels.resize(size_t(img.width) * img.height * 4);
  std::memset(img.pixels.data(), 255, img.pixels.size());
  return img;
}

// A zoom-1 page (1224 × 1584) through the sink: `same_buffer` is 1 when the textures read the
// message's own bytes (no CPU copy on our side).
void BM_PageUpload(benchmark::State& state) {
  auto app = client::app::PdfViewerApp::new_sandboxed();
  app->document.pages.page_sizes.assign(1, {612, 792});
  Counting tex;
  client::ui::GuiPageSink sink(*app, tex);
  size_t same = 0, n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto img = page_image();
    const uint8_t* data = img.pixels.data();
    state.ResumeTiming();
    const auto id = sink.upload_texture("pdf_page_0", std::move(img));
    state.PauseTiming();
    same += tex.last == data;
    ++n;
    sink.release_texture(id);
    state.ResumeTiming();
  }
  state.counters["same_buffer"] = double(same) / double(n);
}
BENCHMARK(BM_PageUpload)->Unit(benchmark::kMicrosecond);

// The baseline a copy would cost: the same bytes through memcpy.
void BM_PageCopyBaseline(benchmark::State& state) {
  auto img = page_image();
  std::vector<uint8_t> dst(img.pixels.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), img.pixels.data(), dst.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PageCopyBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
