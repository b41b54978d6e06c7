// Time to the first page and whole-document throughput of the page stream, each against a bare
// PDFium loop that loads the same document and renders the same pages at the same scale.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/pdf/stream.h"
#include "platform/pdfium/pdfium.h"
#include "tests/pdf/fixtures.h"

namespace pf = platform::pdfium;
namespace c = platform::pdfium::c;
using namespace client::pdf;

namespace {

constexpr float kScale = 2.f;  // zoom 1
const std::vector<uint8_t>& score() {
  static const std::vector<uint8_t> pdf = fixtures::score_pdf(200);
  return pdf;
}

// The bare loop: load the document, render pages [0, n) into PDFium-owned bitmaps.
void bare_render(const pf::Library& lib, int n) {
  const pf::Api& api = lib.api();
  c::FPDF_DOCUMENT doc = api.FPDF_LoadMemDocument64(score().data(), score().size(), nullptr);
  const int count = std::min(n, api.FPDF_GetPageCount(doc));
  for (int i = 0; i < count; ++i) {
    c::FPDF_PAGE page = api.FPDF_LoadPage(doc, i);
    const int w = static_cast<int>(api.FPDF_GetPageWidthF(page) * kScale);
    const int h = static_cast<int>(api.FPDF_GetPageHeightF(page) * kScale + 0.5f);
    c::FPDF_BITMAP bmp = api.FPDFBitmap_CreateEx(w, h, c::kBitmapBGRA, nullptr, 0);
    api.FPDFBitmap_FillRect(bmp, 0, 0, w, h, 0xFFFFFFFF);
    api.FPDF_RenderPageBitmap(bmp, page, 0, 0, w, h, 0, 0x11);
    benchmark::DoNotOptimize(api.FPDFBitmap_GetWidth(bmp));
    api.FPDFBitmap_Destroy(bmp);
    api.FPDF_ClosePage(page);
  }
  api.FPDF_CloseDocument(doc);
}

// The consumer looks at the queue once a millisecond, like a frame loop; each message is timed
// at the instant the stream offers it (its repaint request), so wake-up latency is left out.
struct Waker {
  std::mutex mu;
  std::condition_variable cv;
  uint64_t count = 0;
  std::vector<std::chrono::steady_clock::time_point> offered;  // one per message, taken at the offer
  void repaint() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lk(mu);
    offered.push_back(now);
    ++count;
  }
  // The message can be taken before its repaint request is recorded: wait for the record.
  std::chrono::steady_clock::time_point offered_at(size_t i) {
    for (;;) {
      {
        std::lock_guard lk(mu);
        if (offered.size() > i) return offered[i];
      }
      std::this_thread::yield();
    }
  }
  void wait(uint64_t& seen) {
    std::unique_lock lk(mu);
    cv.wait_for(lk, std::chrono::milliseconds(1), [&] { return count != seen; });
    seen = count;
  }
};

// Waits until no stream holds the PDFium lock any more.
void wait_for_lock() { (void)pf::bind_pdfium(); }

void BM_BareFirstPage(benchmark::State& state) {
  auto lib = pf::bind_pdfium();
  if (!lib) return state.SkipWithError(lib.error().description.c_str());
  bare_render(**lib, 1);  // the process's first render loads PDFium's fonts
  for (auto _ : state) bare_render(**lib, 1);
}

void BM_StreamFirstPage(benchmark::State& state) {
  for (auto _ : state) {
    auto [tx, rx] = shared::channel<PdfLoadMessage>();
    auto waker = std::make_shared<Waker>();
    uint64_t seen = 0;
    std::vector<uint8_t> bytes = score();  // the caller's copy, handed to the stream
    const auto t0 = std::chrono::steady_clock::now();
    spawn_stream(std::move(bytes), std::move(tx), [waker] { waker->repaint(); }, kScale, true, make_current_page_cell(0),
                 "Pdfium Error: ");
    PdfLoadMessage m;
    for (;;) {
      auto st = rx.try_recv(m);
      if (st == shared::RecvStatus::Value && std::holds_alternative<PdfLoadMessage::Page>(m.value)) break;
      if (st == shared::RecvStatus::Disconnected) return state.SkipWithError("stream ended early");
      if (st == shared::RecvStatus::Empty) waker->wait(seen);
    }
    // Sizes is message 0; the first page is message 1.
    const auto t1 = waker->offered_at(1);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    { auto abandon = std::move(rx); }
    wait_for_lock();
  }
}

void BM_BareWholeDocument(benchmark::State& state) {
  auto lib = pf::bind_pdfium();
  if (!lib) return state.SkipWithError(lib.error().description.c_str());
  for (auto _ : state) bare_render(**lib, 200);
  state.SetItemsProcessed(state.iterations() * 200);
}

void BM_StreamWholeDocument(benchmark::State& state) {
  for (auto _ : state) {
    auto [tx, rx] = shared::channel<PdfLoadMessage>();
    auto waker = std::make_shared<Waker>();
    uint64_t seen = 0;
    std::vector<uint8_t> bytes = score();  // the caller's copy, handed to the stream
    const auto t0 = std::chrono::steady_clock::now();
    spawn_stream(std::move(bytes), std::move(tx), [waker] { waker->repaint(); }, kScale, true, make_current_page_cell(0),
                 "Pdfium Error: ");
    PdfLoadMessage m;
    int pages = 0;
    for (;;) {
      auto st = rx.try_recv(m);
      if (st == shared::RecvStatus::Value) {
        if (std::holds_alternative<PdfLoadMessage::Page>(m.value)) ++pages;
        if (std::holds_alternative<PdfLoadMessage::Finished>(m.value)) break;
      }
      if (st == shared::RecvStatus::Disconnected) return state.SkipWithError("stream ended early");
      if (st == shared::RecvStatus::Empty) waker->wait(seen);
    }
    const auto t1 = waker->offered_at(201);  // Finished
    if (pages != 200) return state.SkipWithError("not every page arrived");
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    wait_for_lock();
  }
  state.SetItemsProcessed(state.iterations() * 200);
}

}  // namespace

BENCHMARK(BM_BareFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamFirstPage)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BareWholeDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StreamWholeDocument)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
int main(int argc, char** argv) {
  {
    // Both sides start warm: PDFium initialised and its fonts loaded once in the process.
    auto lib = pf::bind_pdfium();
    if (lib) bare_render(**lib, 1);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
