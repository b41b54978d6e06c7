#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "client/pdf/consumer.h"
#include "tests/pdf/fixtures.h"

using namespace client::pdf;
using namespace std::chrono_literals;
namespace pf = platform::pdfium;

namespace {

class FakeSink : public PageSink {
 public:
  std::map<TextureId, std::string> live;  // id → name
  std::vector<std::string> uploads, crashes, toasts;
  std::map<TextureId, RgbaImage> images;
  TextureId next = 1;

  TextureId upload_texture(const std::string& name, RgbaImage image) override {
    uploads.push_back(name);
    live[next] = name;
    images[next] = std::move(image);
    return next++;
  }
  void release_texture(TextureId id) override {
    ASSERT_TRUE(live.count(id)) << "released twice or never made: " << id;
    live.erase(id);
    images.erase(id);
  }
  void set_toast(const std::string& text, std::chrono::steady_clock::time_point) override { toasts.push_back(text); }
  void report_crash(const std::string& text) override { crashes.push_back(text); }
  std::vector<std::string> names(const std::vector<TextureId>& ids) const {
    std::vector<std::string> out;
    for (auto id : ids) out.push_back(live.at(id));
    return out;
  }
};

struct Fixture {
  PageStreams s;
  FakeSink sink;
  std::shared_ptr<shared::sys::FakeClock> clock_ptr = std::make_shared<shared::sys::FakeClock>();
  shared::sys::FakeClock& clock = *clock_ptr;
  shared::Sender<PdfLoadMessage> tx;
  std::shared_ptr<StreamWatch> watch = std::make_shared<StreamWatch>();

  // A document slot fed by hand; the stream counts as holding the lock unless told otherwise.
  void open_document(bool lock_held = true) {
    auto [t, r] = shared::channel<PdfLoadMessage>();
    tx = std::move(t);
    watch = std::make_shared<StreamWatch>();
    if (lock_held) watch->note_lock_taken(clock.steady_now());
    s.pdf_rx = StreamSlot{std::move(r), watch};
    s.pdf_data = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
    s.load_started = clock.steady_now();
  }
  void pump() { pump_rasterised_pages(s, sink, clock); }
};

PdfLoadMessage sizes(size_t n) { return {PdfLoadMessage::Sizes{std::vector<PageSize>(n, PageSize{612, 792})}}; }
PdfLoadMessage page(size_t i, uint8_t shade = 0) {
  RgbaImage img;
  img.width = img.height = 1;
  img.pixels = {shade, shade, shade, 255};
  return {PdfLoadMessage::Page{i, std::move(img)}};
}

}  // namespace

TEST(PageConsumer, SizesMakePlaceholdersThatPagesReplace) {
  Fixture f;
  f.open_document();
  f.tx.send(sizes(3));
  f.tx.send(page(1, 7));
  f.tx.send(page(3));  // no slot: dropped
  f.pump();
  EXPECT_FALSE(f.s.load_started);
  ASSERT_TRUE(f.s.pdf_rx);
  EXPECT_EQ(f.s.page_sizes.size(), 3u);
  EXPECT_EQ(f.sink.names(f.s.page_textures),
            (std::vector<std::string>{"pdf_page_0_ph", "pdf_page_1", "pdf_page_2_ph"}));
  EXPECT_EQ(f.sink.live.size(), 3u) << "the replaced placeholder is released";
  EXPECT_EQ(f.sink.images.at(f.s.page_textures[1]).pixels[0], 7);
  const auto& ph = f.sink.images.at(f.s.page_textures[0]);
  EXPECT_EQ(ph.width, 1u);
  EXPECT_EQ(std::vector<uint8_t>(ph.pixels.begin(), ph.pixels.end()), (std::vector<uint8_t>{255, 255, 255, 255}));

  // New sizes release every texture and start over.
  f.tx.send(sizes(1));
  f.tx.send(PdfLoadMessage{PdfLoadMessage::Finished{}});
  f.pump();
  EXPECT_FALSE(f.s.pdf_rx);
  EXPECT_EQ(f.sink.names(f.s.page_textures), (std::vector<std::string>{"pdf_page_0_ph"}));
  EXPECT_EQ(f.sink.live.size(), 1u);
  EXPECT_TRUE(f.s.pdf_data) << "a finished stream keeps the document";
  EXPECT_TRUE(f.sink.crashes.empty());
  EXPECT_TRUE(f.sink.toasts.empty());
}

TEST(PageConsumer, ErrorDropsTheDocument) {
  Fixture f;
  f.open_document();
  f.tx.send(PdfLoadMessage{PdfLoadMessage::Error{"Pdfium Error: broken"}});
  f.tx.send(page(0));  // never read
  f.pump();
  EXPECT_FALSE(f.s.pdf_rx);
  EXPECT_FALSE(f.s.pdf_data);
  EXPECT_EQ(f.sink.crashes, (std::vector<std::string>{"PDF Load Error: Pdfium Error: broken"}));
  EXPECT_EQ(f.sink.toasts, (std::vector<std::string>{"Failed to load PDF: Pdfium Error: broken"}));
}

TEST(PageConsumer, DisconnectionWithoutFinishedIsAPanic) {
  Fixture f;
  f.open_document();
  f.tx.send(sizes(2));
  f.tx = {};
  f.pump();
  EXPECT_FALSE(f.s.pdf_rx);
  EXPECT_FALSE(f.s.pdf_data);
  EXPECT_FALSE(f.s.load_started);
  EXPECT_EQ(f.sink.crashes, (std::vector<std::string>{"PDF Load Error: Worker thread panicked and disconnected."}));
  EXPECT_EQ(f.sink.toasts, (std::vector<std::string>{"Failed to load PDF: thread panicked"}));

  // Finished and disconnected at once: Finished wins.
  Fixture g;
  g.open_document();
  g.tx.send(PdfLoadMessage{PdfLoadMessage::Finished{}});
  g.tx = {};
  g.pump();
  EXPECT_FALSE(g.s.pdf_rx);
  EXPECT_TRUE(g.sink.crashes.empty());
  EXPECT_TRUE(g.s.pdf_data);
}

TEST(PageConsumer, WatchdogFiresOnlyAfterMoreThanTenSeconds) {
  Fixture f;
  f.open_document();
  f.clock.advance(10s);
  f.pump();
  EXPECT_TRUE(f.s.pdf_rx) << "exactly 10 s does not fire";
  f.clock.advance(1ms);
  f.tx.send(sizes(2));  // waiting, but the watchdog comes first
  f.pump();
  EXPECT_FALSE(f.s.pdf_rx);
  EXPECT_FALSE(f.s.pdf_data);
  EXPECT_FALSE(f.s.load_started);
  EXPECT_TRUE(f.s.page_textures.empty());
  EXPECT_EQ(f.sink.crashes,
            (std::vector<std::string>{"PDF Load Error: Worker thread hung (Gatekeeper block or infinite loop)."}));
  EXPECT_EQ(f.sink.toasts,
            (std::vector<std::string>{"Failed to load PDF: thread hung (possibly blocked by macOS Gatekeeper)"}));
}

TEST(PageConsumer, WatchdogSleepsWithoutASlotAndAfterTheFirstMessage) {
  Fixture f;
  f.s.load_started = f.clock.steady_now();
  f.clock.advance(60s);
  f.pump();
  EXPECT_TRUE(f.sink.crashes.empty());

  f.open_document();
  f.tx.send(sizes(1));
  f.pump();
  f.clock.advance(60s);
  f.pump();
  EXPECT_TRUE(f.s.pdf_rx);
  EXPECT_TRUE(f.sink.crashes.empty());
}

TEST(PageConsumer, WaitingForAnotherJobsLockIsNotHanging) {
  Fixture f;
  f.open_document(/*lock_held=*/false);
  for (int i = 0; i < 30; ++i) {
    f.clock.advance(1s);
    f.pump();
  }
  EXPECT_TRUE(f.s.pdf_rx);
  EXPECT_TRUE(f.sink.crashes.empty());
  // The clock starts once the stream holds the lock.
  f.watch->note_lock_taken(f.clock.steady_now());
  f.clock.advance(10s);
  f.pump();
  EXPECT_TRUE(f.s.pdf_rx);
  f.clock.advance(2ms);
  f.pump();
  EXPECT_FALSE(f.s.pdf_rx);
  EXPECT_EQ(f.sink.crashes.size(), 1u);
}

// No frame runs while a stream waits (it asks for none): the 10 s still count from the instant
// the stream took the lock, not from the last frame.
TEST(PageConsumer, WatchdogCountsFromTheInstantTheLockWasTaken) {
  Fixture f;
  f.open_document(/*lock_held=*/false);
  f.clock.advance(30s);
  f.watch->note_lock_taken(f.clock.steady_now());
  f.clock.advance(10s);
  f.pump();  // the first frame after the wait
  EXPECT_TRUE(f.s.pdf_rx);
  EXPECT_TRUE(f.sink.crashes.empty());
  f.clock.advance(1ms);
  f.pump();
  EXPECT_FALSE(f.s.pdf_rx);
  EXPECT_EQ(f.sink.crashes, (std::vector<std::string>{
                                "PDF Load Error: Worker thread hung (Gatekeeper block or infinite loop)."}));
}

TEST(PageConsumer, PreviewSlotHasNoWatchdogCrashesOrToasts) {
  Fixture f;
  auto [tx, rx] = shared::channel<PdfLoadMessage>();
  f.s.merge_preview_rx = StreamSlot{std::move(rx), nullptr};
  f.s.load_started = f.clock.steady_now();
  f.clock.advance(60s);
  tx.send(sizes(2));
  tx.send(page(0));
  tx.send(page(5));
  f.pump();
  EXPECT_EQ(f.s.merge_page_count, 2u);
  EXPECT_EQ(f.sink.names(f.s.merge_previews), (std::vector<std::string>{"merge_preview_0", "merge_preview_1_ph"}));
  EXPECT_TRUE(f.s.page_textures.empty());
  tx.send(PdfLoadMessage{PdfLoadMessage::Error{"broken"}});
  f.pump();
  EXPECT_FALSE(f.s.merge_preview_rx);
  EXPECT_EQ(f.s.merge_error, "Could not read that PDF: broken");
  EXPECT_TRUE(f.sink.crashes.empty());
  EXPECT_TRUE(f.sink.toasts.empty());

  auto [tx2, rx2] = shared::channel<PdfLoadMessage>();
  f.s.merge_preview_rx = StreamSlot{std::move(rx2), nullptr};
  tx2 = {};
  f.pump();
  EXPECT_FALSE(f.s.merge_preview_rx);
  EXPECT_TRUE(f.sink.crashes.empty());
}

namespace {
// Pumps until the document slot empties (the stream's messages arrive from its thread).
void pump_until_idle(Fixture& f) {
  for (int i = 0; i < 20000 && (f.s.pdf_rx || f.s.merge_preview_rx); ++i) {
    f.pump();
    std::this_thread::sleep_for(1ms);
  }
}
}  // namespace

TEST(PageConsumer, RealStreamsEndToEnd) {
  Fixture f;
  auto cell = make_current_page_cell(2);
  std::atomic<int> repaints{0};
  start_document_stream(f.s, fixtures::pages_pdf(4), 0.1f, cell, f.clock_ptr, {[&] { ++repaints; }, {}});
  EXPECT_TRUE(f.s.load_started);
  EXPECT_TRUE(f.s.pdf_data);
  pump_until_idle(f);
  EXPECT_EQ(f.sink.names(f.s.page_textures),
            (std::vector<std::string>{"pdf_page_0", "pdf_page_1", "pdf_page_2", "pdf_page_3"}));
  EXPECT_EQ(f.sink.uploads[4], "pdf_page_2") << "the current page comes first";
  EXPECT_EQ(repaints.load(), 6);
  EXPECT_EQ(f.sink.images.at(f.s.page_textures[0]).width, 122u);  // 612 × 0.2

  // A zoom stream re-renders in place from the held bytes, without sizes.
  start_zoom_stream(f.s, 0.2f, "/nonexistent.pdf", cell, f.clock_ptr, {});
  pump_until_idle(f);
  EXPECT_EQ(f.sink.live.size(), 4u);
  EXPECT_EQ(f.sink.images.at(f.s.page_textures[0]).width, 244u);
  EXPECT_TRUE(f.sink.crashes.empty());

  // The preview: its own cell at 0, scale 0.35, into the preview list.
  start_preview_stream(f.s, fixtures::pages_pdf(2), {});
  pump_until_idle(f);
  EXPECT_EQ(f.s.merge_page_count, 2u);
  EXPECT_EQ(f.sink.images.at(f.s.merge_previews[0]).width, 214u);  // 612 × 0.35
}

// A real stream that waits a minute (fake time, no frames) behind another job's lock loads
// normally once the lock is free.
TEST(PageConsumer, AStreamThatWaitedForTheLockIsNotHung) {
  Fixture f;
  auto other_job = pf::bind_pdfium();
  ASSERT_TRUE(other_job);
  start_document_stream(f.s, fixtures::pages_pdf(2), 0.1f, make_current_page_cell(0), f.clock_ptr, {});
  f.clock.advance(60s);
  other_job = shared::fail("done");
  for (int i = 0; i < 5000 && !f.s.pdf_rx->watch->lock_taken(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(f.s.pdf_rx->watch->lock_taken());
  EXPECT_EQ(*f.s.pdf_rx->watch->lock_taken(), f.clock.steady_now());
  pump_until_idle(f);
  EXPECT_TRUE(f.sink.crashes.empty());
  EXPECT_EQ(f.sink.names(f.s.page_textures), (std::vector<std::string>{"pdf_page_0", "pdf_page_1"}));
}

TEST(PageConsumer, ZoomStreamsWithoutBytesOrBeforeSizes) {
  std::string dir = fixtures::temp_dir();
  std::string path = dir + "/score.pdf";
  fixtures::write_file(path, fixtures::pages_pdf(2));
  {
    // Right after start-up the texture list is empty: every image is dropped.
    Fixture f;
    start_zoom_stream(f.s, 0.1f, path, make_current_page_cell(0), f.clock_ptr, {});
    pump_until_idle(f);
    EXPECT_TRUE(f.s.page_textures.empty());
    EXPECT_TRUE(f.sink.crashes.empty());
  }
  {
    // An unreadable file ends the thread without a message: a disconnection.
    Fixture f;
    start_zoom_stream(f.s, 0.1f, dir + "/missing.pdf", make_current_page_cell(0), f.clock_ptr, {});
    pump_until_idle(f);
    EXPECT_EQ(f.sink.crashes, (std::vector<std::string>{"PDF Load Error: Worker thread panicked and disconnected."}));
  }
  {
    // A failing document stream reports with its prefix.
    Fixture f;
    const std::string junk = "%PDF-1.4 garbage";
    start_document_stream(f.s, std::vector<uint8_t>(junk.begin(), junk.end()), 1, make_current_page_cell(0), f.clock_ptr,
                          {});
    pump_until_idle(f);
    ASSERT_EQ(f.sink.crashes.size(), 1u);
    EXPECT_EQ(f.sink.crashes[0], "PDF Load Error: Pdfium Error: " +
                                     pf::OpenError{pf::OpenError::Kind::Format}.description());
    EXPECT_FALSE(f.s.pdf_data);
  }
  std::remove(path.c_str());
}
