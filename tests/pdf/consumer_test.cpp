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
  EXPECT_EQ(f.sink.toasts, (std::vector<std::string>{"Could not render page 1"})) << "it never sent its page";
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
  // One lead, and the file by its name when it has one.
  EXPECT_EQ(f.sink.toasts, (std::vector<std::string>{"Failed to load PDF: broken"}));
  Fixture g;
  g.open_document();
  g.s.document_name = "\u00c9tude op. 10.pdf";
  g.tx.send(PdfLoadMessage{PdfLoadMessage::Error{"Pdfium Error: broken"}});
  g.pump();
  EXPECT_EQ(g.sink.toasts, (std::vector<std::string>{"Failed to load \u00c9tude op. 10.pdf: broken"}));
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

// A frame that comes late (a dialog left open, an export waiting) reads what arrived meanwhile
// before it judges the stream.
TEST(PageConsumer, ALateFrameReadsTheQueueBeforeTheWatchdog) {
  for (bool with_sizes : {true, false}) {
    SCOPED_TRACE(with_sizes ? "sizes and a page waiting" : "a page waiting");
    Fixture f;
    f.open_document();
    if (!with_sizes) f.s.page_textures.push_back(f.sink.upload_texture("pdf_page_0_ph", {}));
    if (with_sizes) f.tx.send(sizes(2));
    f.tx.send(page(0, 9));
    f.clock.advance(15s);
    f.pump();
    EXPECT_TRUE(f.s.pdf_rx);
    EXPECT_TRUE(f.s.pdf_data);
    EXPECT_TRUE(f.sink.crashes.empty());
    EXPECT_EQ(f.sink.live.at(f.s.page_textures[0]), "pdf_page_0");
  }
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
// Whether the preview's images are still coming: its stream has pages of its window to render or
// to deliver, or (without a window) has not ended.
bool previews_arriving(const PageStreams& s) {
  if (!s.merge_pending.empty()) return true;
  const auto& rx = s.merge_preview_rx;
  if (!rx) return false;
  if (!rx->demand || s.merge_previews.empty()) return true;
  return !rx->demand->settled() || (rx->watch && rx->watch->queued() > 0);
}
// Pumps until the document's pages and the previews are in (the streams' messages arrive from
// their threads).
void pump_until_idle(Fixture& f) {
  for (int i = 0; i < 20000 && (document_pages_arriving(f.s) || previews_arriving(f.s)); ++i) {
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
  // Before the board shows a view: the current page and its neighbours.
  EXPECT_EQ(f.sink.names(f.s.page_textures),
            (std::vector<std::string>{"pdf_page_0_ph", "pdf_page_1", "pdf_page_2", "pdf_page_3"}));
  EXPECT_EQ(f.sink.uploads[4], "pdf_page_2") << "the current page comes first";
  EXPECT_EQ(repaints.load(), 4);
  EXPECT_TRUE(f.s.pdf_rx) << "the stream stays for the window";
  EXPECT_EQ(f.sink.images.at(f.s.page_textures[2]).width, 122u);  // 612 × 0.2

  // A zoom stream re-renders in place from the held bytes, without sizes; with a view of the
  // whole document (four small pages on the board), every page.
  f.s.view = PageView{0, 800, 0.2f, 8, 1};
  start_zoom_stream(f.s, 0.2f, "/nonexistent.pdf", cell, f.clock_ptr, {});
  pump_until_idle(f);
  EXPECT_EQ(f.sink.live.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(f.sink.images.at(f.s.page_textures[i]).width, 244u) << i;
  EXPECT_TRUE(f.sink.crashes.empty());

  // The preview: its own cell at 0, scale 0.35, into the preview list.
  start_preview_stream(f.s, fixtures::pages_pdf(2), {});
  pump_until_idle(f);
  EXPECT_EQ(f.s.merge_page_count, 2u);
  EXPECT_EQ(f.sink.images.at(f.s.merge_previews[0]).width, 214u);  // 612 × 0.35
}

// While the board holds its pages back (a follower awaiting the presenter's place), the document's
// stream and a zoom stream started then are given no window and render nothing; once it lets
// them go, the current page comes.
TEST(PageConsumer, PagesHeldBackAreNotRendered) {
  for (const bool zoom : {false, true}) {
    SCOPED_TRACE(zoom ? "a zoom stream started while held" : "the document's stream");
    Fixture f;
    f.s.hold_view = true;
    auto cell = make_current_page_cell(1);
    start_document_stream(f.s, fixtures::pages_pdf(3), 0.1f, cell, f.clock_ptr, {});
    for (int i = 0; i < 20000 && f.s.page_sizes.empty(); ++i) {
      f.pump();
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(f.s.page_sizes.size(), 3u);
    if (zoom) start_zoom_stream(f.s, 0.2f, "/nonexistent.pdf", cell, f.clock_ptr, {});
    f.pump();
    ASSERT_TRUE(f.s.pdf_rx && f.s.pdf_rx->demand);
    EXPECT_FALSE(f.s.pdf_rx->demand->has_window()) << "a window given while the pages are held back";
    f.s.hold_view = false;
    pump_until_idle(f);
    EXPECT_EQ(f.sink.names(f.s.page_textures),
              (std::vector<std::string>{"pdf_page_0", "pdf_page_1", "pdf_page_2"}));
    EXPECT_EQ(f.sink.uploads.at(3), "pdf_page_1") << "the current page comes first";
    EXPECT_EQ(f.sink.images.at(f.s.page_textures[1]).width, zoom ? 244u : 122u);
  }
}

// The add-pages preview keeps images only for the tiles in and near the strip's view: at 0.35 in
// view and a screenful each way, reduced copies to three screenfuls, placeholders beyond. Scrolling
// frees the tiles left behind and brings those reached.
TEST(PageConsumer, PreviewKeepsImagesAroundTheStripsView) {
  Fixture f;
  start_preview_stream(f.s, fixtures::pages_pdf(80), {});
  for (int i = 0; i < 30000 && f.s.merge_previews.empty(); ++i) {
    f.pump();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(f.s.merge_previews.size(), 80u);
  // The strip of an 800 × 600 window: tiles 143.22 wide, 10 apart (a pitch of 153.22), 632 seen.
  struct Case {
    float top;
    int direction;
    size_t full_first, full_last, reduced_first, reduced_last;
  } cases[] = {
      {0, 1, 0, 9, 0, 17},          // the first tiles
      {11615, 1, 71, 80, 63, 80},   // scrolled to the end
      {6200, -1, 36, 49, 28, 57},   // back to the middle
  };
  for (const auto& c : cases) {
    f.s.merge_view = PageView{c.top, 632, 143.22f, 10, c.direction};
    f.pump();  // the frame that gives the stream the new window
    pump_until_idle(f);
    size_t images = 0;
    for (size_t i = 0; i < 80; ++i) {
      const bool full = i >= c.full_first && i < c.full_last;
      const bool reduced = !full && i >= c.reduced_first && i < c.reduced_last;
      const uint32_t want = full ? 214 : reduced ? 54 : 1;  // 612 × 0.35, a quarter of it, a placeholder
      EXPECT_EQ(f.sink.images.at(f.s.merge_previews[i]).width, want) << "top " << c.top << ", tile " << i;
      images += want > 1;
    }
    size_t live_images = 0;
    for (const auto& [id, img] : f.sink.images) live_images += img.width > 1;
    EXPECT_EQ(live_images, images) << "top " << c.top << ": the tiles left behind are released";
    EXPECT_EQ(f.s.merge_page_count, 80u);
    ASSERT_TRUE(f.s.merge_preview_rx);
    EXPECT_EQ(f.s.merge_preview_rx->watch->queued(), 0u) << "top " << c.top << ": every image sent was taken";
  }
  EXPECT_TRUE(f.sink.crashes.empty());
  EXPECT_TRUE(f.sink.toasts.empty());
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
  for (int i = 0; i < 30000 && !f.s.pdf_rx->watch->lock_taken(); ++i) std::this_thread::sleep_for(1ms);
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
    // A failing document stream reports with its prefix; the window names the file once.
    Fixture f;
    const std::string junk = "%PDF-1.4 garbage";
    f.s.document_name = "junk.pdf";
    start_document_stream(f.s, std::vector<uint8_t>(junk.begin(), junk.end()), 1, make_current_page_cell(0), f.clock_ptr,
                          {});
    pump_until_idle(f);
    ASSERT_EQ(f.sink.crashes.size(), 1u);
    EXPECT_EQ(f.sink.crashes[0], "PDF Load Error: Pdfium Error: " +
                                     pf::OpenError{pf::OpenError::Kind::Format}.description());
    EXPECT_EQ(f.sink.toasts, (std::vector<std::string>{"Failed to load junk.pdf: format error (not a PDF, or damaged)"}));
    EXPECT_FALSE(f.s.pdf_data);
  }
  std::remove(path.c_str());
}

namespace {
// A sink whose uploads take `cost` of fake time each.
// With `ns_per_byte` set, uploads take time by their size and images can go up in bands.
struct TimedSink : FakeSink {
  shared::sys::FakeClock* clock = nullptr;
  std::chrono::milliseconds cost{1};
  double ns_per_byte = 0;
  int frames_asked = 0;
  std::vector<std::pair<TextureId, uint32_t>> bands;  // (texture, rows)
  void charge(size_t bytes) {
    // The fake clock counts whole milliseconds.
    if (ns_per_byte > 0) clock->advance(std::chrono::milliseconds(int64_t(ns_per_byte * double(bytes) / 1e6)));
    else clock->advance(cost);
  }
  TextureId upload_texture(const std::string& name, RgbaImage image) override {
    if (image.width > 1) charge(image.pixels.size());
    return FakeSink::upload_texture(name, std::move(image));
  }
  TextureId begin_texture(const std::string& name, const RgbaImage& image) override {
    if (ns_per_byte == 0) return 0;
    RgbaImage empty;
    empty.width = image.width;
    empty.height = image.height;
    return FakeSink::upload_texture(name, std::move(empty));
  }
  bool write_rows(TextureId id, const RgbaImage& image, uint32_t, uint32_t rows) override {
    charge(size_t(image.width) * rows * 4);
    bands.push_back({id, rows});
    return live.count(id) > 0;
  }
  void request_frame() override { ++frames_asked; }
};
PdfLoadMessage big_page(size_t i) {
  RgbaImage img;
  img.width = img.height = 2;
  img.pixels.assign(16, uint8_t(i));
  return {PdfLoadMessage::Page{i, std::move(img)}};
}
}  // namespace

// 500 pages waiting at once go up over several frames, each within the frame's upload time; the
// sizes and the end are read in the first frame, and every texture ends in place.
TEST(PageConsumer, UploadsAreSpreadOverFramesWithinTheBudget) {
  Fixture f;
  TimedSink sink;
  sink.clock = &f.clock;
  f.open_document();
  f.tx.send(sizes(500));
  for (size_t i = 0; i < 500; ++i) f.tx.send(big_page(i));
  f.tx.send(PdfLoadMessage{PdfLoadMessage::Finished{}});
  int frames = 0;
  while (frames < 1000) {
    const auto t0 = f.clock.steady_now();
    pump_rasterised_pages(f.s, sink, f.clock);
    ++frames;
    EXPECT_LE(f.clock.steady_now() - t0, kFrameUploadBudget) << "frame " << frames;
    if (frames == 1) {
      EXPECT_EQ(f.s.page_sizes.size(), 500u) << "sizes are not held behind page images";
      EXPECT_FALSE(f.s.pdf_rx) << "the end is read at once";
      EXPECT_TRUE(document_pages_arriving(f.s));
      EXPECT_EQ(sink.frames_asked, 1);
    }
    if (f.s.pdf_pending.empty()) break;
    f.clock.advance(16ms);
  }
  EXPECT_GE(frames, 100);  // 4 uploads of 1 ms fit in 4 ms
  EXPECT_FALSE(document_pages_arriving(f.s));
  for (size_t i = 0; i < 500; ++i) EXPECT_EQ(sink.live.at(f.s.page_textures[i]), "pdf_page_" + std::to_string(i));
  EXPECT_EQ(sink.live.size(), 500u) << "every placeholder released";
  EXPECT_EQ(sink.frames_asked, frames - 1) << "a frame is asked for while images wait";

  // A slow upload alone still goes, one per frame.
  sink.cost = 9ms;
  f.open_document();
  f.tx.send(sizes(3));
  for (size_t i = 0; i < 3; ++i) f.tx.send(big_page(i));
  pump_rasterised_pages(f.s, sink, f.clock);
  EXPECT_EQ(f.s.pdf_pending.size(), 2u);
}

// A new stream drops the images the old one left waiting; its own go up in their place. They and
// the old queue are freed on another thread, which finish_freeing waits for.
TEST(PageConsumer, ReplacingTheStreamDropsWaitingImages) {
  Fixture f;
  TimedSink sink;
  sink.clock = &f.clock;
  f.open_document();
  f.tx.send(sizes(100));
  for (size_t i = 0; i < 100; ++i) f.tx.send(big_page(i));
  pump_rasterised_pages(f.s, sink, f.clock);
  ASSERT_FALSE(f.s.pdf_pending.empty());
  drop_document_stream(f.s);
  EXPECT_TRUE(f.s.pdf_pending.empty());
  EXPECT_FALSE(f.s.pdf_rx);
  EXPECT_FALSE(document_pages_arriving(f.s));
  EXPECT_EQ(f.s.page_textures.size(), 100u) << "the textures stay until new ones come";
  finish_freeing();
  EXPECT_FALSE(f.tx.connected()) << "the dropped queue is freed once the wait ends";
}

// An image that takes longer than a frame's share goes up in bands over several frames; the page
// shows its placeholder until the last band is in. A stream let go mid-way leaves no texture.
TEST(PageConsumer, ALargeImageGoesUpInBands) {
  Fixture f;
  TimedSink sink;
  sink.clock = &f.clock;
  sink.ns_per_byte = 3;  // 1000 × 1000 px: 12 ms whole
  f.open_document();
  f.tx.send(sizes(3));
  for (size_t i = 0; i < 3; ++i) {
    RgbaImage img;
    img.width = img.height = 1000;
    img.pixels.assign(1000 * 1000 * 4, 1);
    f.tx.send({PdfLoadMessage::Page{i, std::move(img)}});
  }
  pump_rasterised_pages(f.s, sink, f.clock);  // the first goes whole: the speed is learnt from it
  EXPECT_EQ(sink.live.at(f.s.page_textures[0]), "pdf_page_0");
  EXPECT_TRUE(sink.bands.empty());
  int frames = 1;
  while (sink.live.at(f.s.page_textures[1]) != "pdf_page_1" && frames < 50) {
    const auto t0 = f.clock.steady_now();
    pump_rasterised_pages(f.s, sink, f.clock);
    EXPECT_LE(f.clock.steady_now() - t0, kFrameUploadBudget);
    ++frames;
    if (sink.live.at(f.s.page_textures[1]) != "pdf_page_1") {
      EXPECT_EQ(sink.live.at(f.s.page_textures[1]), "pdf_page_1_ph");
    }
  }
  uint32_t rows = 0, bands = 0;
  for (auto [id, n] : sink.bands)
    if (id == f.s.page_textures[1]) rows += n, ++bands;
  EXPECT_EQ(rows, 1000u);
  EXPECT_GE(bands, 3u);
  // Page 2 is half-way up when the stream is let go: its texture goes at the next frame.
  pump_rasterised_pages(f.s, sink, f.clock);
  ASSERT_TRUE(f.s.pdf_staged);
  const TextureId begun = f.s.pdf_staged->texture;
  drop_document_stream(f.s);
  pump_rasterised_pages(f.s, sink, f.clock);
  EXPECT_EQ(sink.live.count(begun), 0u);
  EXPECT_EQ(sink.live.size(), 3u);
}

// Pages that a finished stream never sent failed to render: they keep their placeholders and the
// toast names them.
TEST(PageConsumer, PagesThatFailedAreNamed) {
  Fixture f;
  f.open_document();
  f.tx.send(sizes(4));
  f.tx.send(page(0));
  f.tx.send(page(2));
  f.tx.send(PdfLoadMessage{PdfLoadMessage::Finished{}});
  f.pump();
  EXPECT_EQ(f.sink.toasts, (std::vector<std::string>{"Could not render pages 2 and 4"}));
  EXPECT_EQ(f.sink.names(f.s.page_textures),
            (std::vector<std::string>{"pdf_page_0", "pdf_page_1_ph", "pdf_page_2", "pdf_page_3_ph"}));
  EXPECT_TRUE(f.s.pdf_data);
  EXPECT_TRUE(f.sink.crashes.empty());

  EXPECT_EQ(failed_pages_text({7}), "Could not render page 7");
  EXPECT_EQ(failed_pages_text({1, 2, 3}), "Could not render pages 1, 2 and 3");
  EXPECT_EQ(failed_pages_text({1, 2, 3, 4, 5, 6, 9}), "Could not render pages 1, 2, 3, 4, 5 and 2 more");
}

namespace {
// The test plays a window's stream: it renders (as 1-pixel images) whatever the demand asks for.
void render_demanded(Fixture& f, PageDemand& d, std::vector<size_t>* pages = nullptr) {
  while (auto job = d.next(0ms)) {
    PdfLoadMessage m = page(job->page, 9);
    auto& img = std::get<PdfLoadMessage::Page>(m.value).image;
    if (job->level == PageLevel::Reduced) img.reduced_by = kReducedBy;
    f.watch->note_sent(img.pixels.size());
    f.tx.send(std::move(m));
    d.done(*job, true);
    if (pages) pages->push_back(job->page);
  }
}
}  // namespace

// The board's view decides which pages keep images: pages leaving the window are freed (their
// placeholder back), images for them still on the way are dropped, and a page coming back into
// the window is rendered again.
TEST(PageConsumer, APageLeavingTheWindowIsFreed) {
  Fixture f;
  f.open_document();
  auto demand = std::make_shared<PageDemand>();
  f.s.pdf_rx->demand = demand;
  f.tx.send(sizes(1000));
  f.pump();
  EXPECT_TRUE(demand->has_window()) << "no view of these pages yet: the current page's window";
  f.s.view = PageView{0, 800, 1, 8, 1};
  f.pump();
  EXPECT_EQ(f.s.window.full_last, 2u);
  render_demanded(f, *demand);
  f.pump();
  auto shown = [&] {
    std::vector<size_t> out;
    for (size_t i = 0; i < f.s.page_textures.size(); ++i)
      if (!f.sink.live.at(f.s.page_textures[i]).ends_with("_ph")) out.push_back(i);
    return out;
  };
  EXPECT_EQ(shown(), (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(f.sink.images.at(f.s.page_textures[2]).reduced_by, kReducedBy) << "beyond the next screenful: a reduced copy";
  EXPECT_FALSE(document_pages_arriving(f.s));
  const TextureId page0 = f.s.page_textures[0];

  // An image of page 1 is on its way when the reader jumps to page 500.
  demand->lower(1, PageLevel::None);
  render_demanded(f, *demand);
  f.s.view->top = 500 * 800.f;
  f.pump();
  EXPECT_TRUE(shown().empty()) << "every page of the old window is freed, the late image dropped";
  EXPECT_EQ(f.sink.live.count(page0), 0u);
  EXPECT_EQ(f.watch->queued(), 0u);
  EXPECT_TRUE(document_pages_arriving(f.s));
  std::vector<size_t> rendered;
  render_demanded(f, *demand, &rendered);
  EXPECT_EQ(rendered, (std::vector<size_t>{500, 501, 499, 502, 503, 498, 497}));
  f.pump();
  EXPECT_EQ(shown(), (std::vector<size_t>{497, 498, 499, 500, 501, 502, 503}));
  // Back on page 1: its pages come again; the textures held never pass the window's.
  f.s.view->top = 0;
  f.s.view->direction = -1;
  f.pump();
  rendered.clear();
  render_demanded(f, *demand, &rendered);
  EXPECT_EQ(rendered, (std::vector<size_t>{0, 1, 2, 3}));
  f.pump();
  EXPECT_EQ(shown(), (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(f.sink.live.size(), 1000u) << "a texture per page, placeholders included";
  EXPECT_TRUE(f.sink.toasts.empty());

  // A page that cannot be rendered is named once the window is in.
  f.s.view->top = 800 * 10;
  f.pump();
  while (auto job = demand->next(0ms)) demand->done(*job, job->page != 11);
  f.pump();
  EXPECT_EQ(f.sink.toasts, (std::vector<std::string>{"Could not render page 12"}));
}
