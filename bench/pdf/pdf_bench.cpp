// Time to the first page and whole-document throughput of the page stream, each against a bare
// PDFium loop that loads the same document and renders the same pages at the same scale.
//
// The build machine's speed drifts from second to second, so every round runs the bare loop and
// the stream back to back; a ratio is the median of the rounds' own ratios, with the ratio of the
// fastest runs beside it. The virtual CPUs of the build machine run at different speeds, so the
// whole process (and every stream thread it starts) is kept on the CPU it starts on.
//
//   pdf_bench [--rounds N] [--whole-rounds N] [--no-pin]
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/pdf/stream.h"
#include "platform/pdfium/pdfium.h"
#include "tests/pdf/fixtures.h"

namespace pf = platform::pdfium;
namespace c = platform::pdfium::c;
using namespace client::pdf;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float kScale = 2.f;  // zoom 1
constexpr int kPages = 200;

const std::vector<uint8_t>& score() {
  static const std::vector<uint8_t> pdf = fixtures::score_pdf(kPages);
  return pdf;
}

double ms_since(Clock::time_point t0, Clock::time_point t1) {
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// The bare loop: load the document, optionally read every page's size, render pages [0, n)
// into PDFium-owned bitmaps. Returns the time until the last of them is rendered.
double bare_render(int n, bool read_sizes) {
  const auto t0 = Clock::now();
  auto lib = pf::bind_pdfium();
  if (!lib) {
    std::fprintf(stderr, "%s\n", lib.error().description.c_str());
    std::exit(1);
  }
  const pf::Api& api = (*lib)->api();
  c::FPDF_DOCUMENT doc = api.FPDF_LoadMemDocument64(score().data(), score().size(), nullptr);
  const int count = std::min(n, api.FPDF_GetPageCount(doc));
  if (read_sizes) {
    for (int i = 0, all = api.FPDF_GetPageCount(doc); i < all; ++i) {
      float s[2];
      api.FPDF_GetPageSizeByIndexF(doc, i, s);
    }
  }
  Clock::time_point done;
  for (int i = 0; i < count; ++i) {
    c::FPDF_PAGE page = api.FPDF_LoadPage(doc, i);
    const int w = static_cast<int>(api.FPDF_GetPageWidthF(page) * kScale);
    const int h = static_cast<int>(api.FPDF_GetPageHeightF(page) * kScale + 0.5f);
    c::FPDF_BITMAP bmp = api.FPDFBitmap_CreateEx(w, h, c::kBitmapBGRA, nullptr, 0);
    api.FPDFBitmap_FillRect(bmp, 0, 0, w, h, 0xFFFFFFFF);
    api.FPDF_RenderPageBitmap(bmp, page, 0, 0, w, h, 0, 0x11);
    done = Clock::now();
    api.FPDFBitmap_Destroy(bmp);
    api.FPDF_ClosePage(page);
  }
  api.FPDF_CloseDocument(doc);
  return ms_since(t0, done);
}

// The consumer sleeps until the stream asks for a repaint, as the interface thread does; each
// message is timed at the instant it is offered, so wake-up latency is left out.
struct Waker {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Clock::time_point> offered;  // one per message
  void repaint() {
    const auto now = Clock::now();
    {
      std::lock_guard lk(mu);
      offered.push_back(now);
    }
    cv.notify_one();
  }
  // Waits until message i has been offered and returns when.
  Clock::time_point offered_at(size_t i) {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return offered.size() > i; });
    return offered[i];
  }
};

// Starts a stream with sizes, as opening a document does; returns the time from its start to
// message `until` (the first page is message 1, Finished is message kPages + 1). The consumer
// empties the queue as it goes, so pages are freed as they would be once turned into textures.
double stream_render(size_t until) {
  auto [tx, rx] = shared::channel<PdfLoadMessage>();
  auto waker = std::make_shared<Waker>();
  std::vector<uint8_t> bytes = score();  // the caller's copy, handed to the stream
  const auto t0 = Clock::now();
  spawn_stream(std::move(bytes), std::move(tx), [waker] { waker->repaint(); }, kScale, true, make_current_page_cell(0),
               "Pdfium Error: ");
  PdfLoadMessage m;
  for (size_t seen = 0; seen <= until; ++seen) {
    (void)waker->offered_at(seen);
    if (rx.try_recv(m) != shared::RecvStatus::Value) {
      std::fprintf(stderr, "the stream ended early\n");
      std::exit(1);
    }
  }
  const double t = ms_since(t0, waker->offered_at(until));
  { auto abandon = std::move(rx); }
  (void)pf::bind_pdfium();  // waits until the stream has let the library go
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int arg_int(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  bool pin = true;
  for (int i = 1; i < argc; ++i) pin = pin && std::strcmp(argv[i], "--no-pin") != 0;
  if (pin) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
  }
  const int rounds = arg_int(argc, argv, "--rounds", 41);
  const int whole_rounds = arg_int(argc, argv, "--whole-rounds", 21);

  // Both sides start warm: PDFium initialised, its fonts loaded, the page buffers mapped.
  bare_render(1, false);
  stream_render(kPages + 1);

  std::vector<double> bare_first, bare_sized_first, stream_first;
  for (int r = 0; r < rounds; ++r) {
    bare_first.push_back(bare_render(1, false));
    bare_sized_first.push_back(bare_render(1, true));
    stream_first.push_back(stream_render(1));
  }
  std::vector<double> bare_whole, stream_whole;
  for (int r = 0; r < whole_rounds; ++r) {
    bare_whole.push_back(bare_render(kPages, false));
    stream_whole.push_back(stream_render(kPages + 1));
  }

  auto ratio = [](const std::vector<double>& num, const std::vector<double>& den) {
    std::vector<double> r;
    for (size_t i = 0; i < num.size(); ++i) r.push_back(num[i] / den[i]);
    return median(r);
  };
  auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  std::printf("%d-page score at zoom 1, scale %.0f; %d and %d rounds; medians (fastest)\n", kPages, kScale, rounds,
              whole_rounds);
  std::printf("first page ms: bare load + render %.2f (%.2f), bare load + size walk + render %.2f (%.2f), stream %.2f (%.2f)\n",
              median(bare_first), fastest(bare_first), median(bare_sized_first), fastest(bare_sized_first),
              median(stream_first), fastest(stream_first));
  std::printf("  stream / bare: %.3f (%.3f)\n", ratio(stream_first, bare_first), fastest(stream_first) / fastest(bare_first));
  std::printf("  stream / bare with the size walk: %.3f (%.3f)\n", ratio(stream_first, bare_sized_first),
              fastest(stream_first) / fastest(bare_sized_first));
  std::printf("whole document ms: bare %.1f (%.1f), stream %.1f (%.1f)\n", median(bare_whole), fastest(bare_whole),
              median(stream_whole), fastest(stream_whole));
  std::printf("  stream pages/s / bare pages/s: %.3f (%.3f)\n", ratio(bare_whole, stream_whole),
              fastest(bare_whole) / fastest(stream_whole));
  return 0;
}
