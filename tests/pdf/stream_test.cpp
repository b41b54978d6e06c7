#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "client/pdf/page_demand.h"
#include "client/pdf/search.h"
#include "client/pdf/stream.h"
#include "client/pdf/pixel_cache.h"
#include "client/pdf/worker_gate.h"
#include "shared/sys/env.h"
#include "tests/pdf/big_score.h"
#include "tests/pdf/fixtures.h"

using namespace client::pdf;
namespace pf = platform::pdfium;

namespace {

std::vector<PdfLoadMessage> drain(shared::Receiver<PdfLoadMessage>& rx) {
  std::vector<PdfLoadMessage> out;
  PdfLoadMessage m;
  while (rx.try_recv(m) == shared::RecvStatus::Value) out.push_back(std::move(m));
  return out;
}

std::vector<size_t> page_order(const std::vector<PdfLoadMessage>& msgs) {
  std::vector<size_t> order;
  for (const auto& m : msgs)
    if (auto* p = std::get_if<PdfLoadMessage::Page>(&m.value)) order.push_back(p->index);
  return order;
}

// Runs a stream on this thread and returns everything it sent.
std::vector<PdfLoadMessage> run(const std::vector<uint8_t>& pdf, float scale, bool sizes, size_t current,
                                RepaintHandle repaint = {}, CurrentPageCell cell = nullptr) {
  auto [tx, rx] = shared::channel<PdfLoadMessage>();
  if (!cell) cell = make_current_page_cell(current);
  auto st = load_pdf_streaming(pdf, tx, repaint, scale, sizes, cell);
  EXPECT_TRUE(st) << st.error();
  return drain(rx);
}

}  // namespace

TEST(StreamOrder, NearestPageFirstWithSizesFirstAndFinishedLast) {
  auto msgs = run(fixtures::pages_pdf(8), 0.2f, true, 3);
  ASSERT_EQ(msgs.size(), 10u);
  auto* sizes = std::get_if<PdfLoadMessage::Sizes>(&msgs.front().value);
  ASSERT_TRUE(sizes);
  EXPECT_EQ(sizes->sizes.size(), 8u);
  EXPECT_EQ(sizes->sizes[0], (PageSize{612, 792}));
  EXPECT_EQ(page_order(msgs), (std::vector<size_t>{3, 2, 4, 1, 5, 0, 6, 7}));
  EXPECT_TRUE(std::holds_alternative<PdfLoadMessage::Finished>(msgs.back().value));
}

TEST(StreamOrder, MovingTheCellMidStreamReordersTheRest) {
  auto cell = make_current_page_cell(3);
  int repaints = 0;
  // Repaints follow Sizes, page 3 and page 2; then the user jumps to page 7.
  auto msgs = run(fixtures::pages_pdf(8), 0.2f, true, 3, [&] {
    if (++repaints == 3) cell->store(7);
  }, cell);
  EXPECT_EQ(page_order(msgs), (std::vector<size_t>{3, 2, 7, 6, 5, 4, 1, 0}));
  EXPECT_EQ(repaints, 10);  // one per message
}

TEST(StreamOrder, CurrentPageBeyondTheEndAndNoSizes) {
  auto msgs = run(fixtures::pages_pdf(1), 0.2f, false, 5);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(page_order(msgs), (std::vector<size_t>{0}));
  EXPECT_TRUE(std::holds_alternative<PdfLoadMessage::Finished>(msgs.back().value));
}

TEST(StreamOrder, PickNext) {
  struct Case {
    std::vector<bool> rendered;
    size_t current;
    std::optional<size_t> want;
  } cases[] = {
      {{false, false, false}, 1, 1},  {{false, true, false}, 1, 0},  {{true, true, false}, 0, 2},
      {{false, false, false}, 9, 2},  {{true, true, true}, 1, std::nullopt}, {{}, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pick_next(c.rendered, c.current), c.want);
}

TEST(StreamRender, TargetSizes) {
  struct Case {
    float w, h, scale;
    int tw, th;
  } cases[] = {
      {612, 792, 2, 1224, 1584},
      {612, 792, 10, 3165, 4096},
      {0.01f, 792, 1, 1, 65535},
      {792, 612, 10, 4096, 3165},
      {612, 792, 0, 1, 1},
      {1e9f, 1, 1, 4096, 1},
  };
  for (const auto& c : cases) {
    int tw = target_width(c.w, c.h, c.scale);
    EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h << "@" << c.scale;
    EXPECT_EQ(render_height(c.w, c.h, tw), c.th) << c.w << "x" << c.h << "@" << c.scale;
  }
  EXPECT_EQ(render_height(0, 792, 1), 0);  // no size: the page is skipped
}

TEST(StreamRender, ImagesAreRgbaAtTheScaleWithTheCap) {
  fixtures::FixturePage red;
  red.fill = std::array<float, 3>{1, 0, 0};
  fixtures::FixturePage turned;
  turned.rotate = 90;
  auto pdf = fixtures::make_pdf({red, turned});
  for (float scale : {2.f, 10.f}) {
    auto msgs = run(pdf, scale, true, 0);
    ASSERT_EQ(msgs.size(), 4u);
    auto* sizes = std::get_if<PdfLoadMessage::Sizes>(&msgs[0].value);
    ASSERT_TRUE(sizes);
    EXPECT_EQ(sizes->sizes[1], (PageSize{792, 612})) << "a turned page reports its turned size";
    auto* p0 = std::get_if<PdfLoadMessage::Page>(&msgs[1].value);
    auto* p1 = std::get_if<PdfLoadMessage::Page>(&msgs[2].value);
    ASSERT_TRUE(p0 && p1);
    const uint32_t w = scale == 2.f ? 1224 : 3165, h = scale == 2.f ? 1584 : 4096;
    EXPECT_EQ(p0->image.width, w);
    EXPECT_EQ(p0->image.height, h);
    EXPECT_EQ(p1->image.width, h);
    EXPECT_EQ(p1->image.height, w);
    ASSERT_EQ(p0->image.pixels.size(), size_t{w} * h * 4);
    const uint8_t* mid = &p0->image.pixels[(size_t{h / 2} * w + w / 2) * 4];
    EXPECT_EQ((std::array<uint8_t, 4>{mid[0], mid[1], mid[2], mid[3]}), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    const uint8_t* blank = &p1->image.pixels[0];
    EXPECT_EQ((std::array<uint8_t, 4>{blank[0], blank[1], blank[2], blank[3]}),
              (std::array<uint8_t, 4>{255, 255, 255, 255}));
  }
}

TEST(StreamRender, FormFieldsAreDrawnOverThePage) {
  fixtures::FixturePage form;
  form.text_field = true;
  auto msgs = run(fixtures::make_pdf({form}), 1, false, 0);
  ASSERT_EQ(msgs.size(), 2u);
  auto* p = std::get_if<PdfLoadMessage::Page>(&msgs[0].value);
  ASSERT_TRUE(p);
  // The field spans x 50…550, y 500…600 (from the bottom) on a 612 × 792 page at scale 1.
  size_t dark = 0;
  for (uint32_t y = 792 - 600; y < 792 - 500; ++y)
    for (uint32_t x = 50; x < 550; ++x) dark += p->image.pixels[(size_t{y} * 612 + x) * 4] < 128;
  EXPECT_GT(dark, 500u) << "the field's value is drawn by the form layer";
}

TEST(StreamRender, ZeroWidthMediaBoxDoesNotBreakTheStream) {
  fixtures::FixturePage zero;
  zero.width = 0;
  auto msgs = run(fixtures::make_pdf({zero, fixtures::FixturePage{}}), 1, true, 0);
  EXPECT_TRUE(std::holds_alternative<PdfLoadMessage::Finished>(msgs.back().value));
  EXPECT_EQ(page_order(msgs).back(), 1u);
}

TEST(StreamAbandon, StopsAfterThePageInHand) {
  auto [tx, rx] = shared::channel<PdfLoadMessage>();
  { auto gone = std::move(rx); }
  int repaints = 0;
  auto st = load_pdf_streaming(fixtures::pages_pdf(5), tx, [&] { ++repaints; }, 0.2f, true, make_current_page_cell(0));
  EXPECT_TRUE(st);
  EXPECT_EQ(repaints, 2);  // after Sizes and after Finished; the first page found no receiver
}

// Freed page buffers are kept for the next pages only while a stream runs: the last one to end
// empties the cache, and a buffer freed after it goes back at once.
TEST(PixelCache, BuffersAreKeptOnlyWhileAStreamHoldsTheCache) {
  constexpr size_t kBig = size_t(2) << 20;
  pixel_cache::clear();
  {
    pixel_cache::Holder stream;
    { PixelBytes page(kBig); }
    EXPECT_EQ(pixel_cache::cached_bytes(), kBig);
    PixelBytes again(kBig);  // served from the cache
    EXPECT_EQ(pixel_cache::cached_bytes(), 0u);
    PixelBytes other(kBig);
    { auto gone = std::move(again); }
    EXPECT_EQ(pixel_cache::cached_bytes(), kBig);
    { pixel_cache::Holder second; }
    EXPECT_EQ(pixel_cache::cached_bytes(), kBig) << "another stream still runs";
    { auto gone = std::move(other); }
  }
  EXPECT_EQ(pixel_cache::cached_bytes(), 0u);
  { PixelBytes late(kBig); }
  EXPECT_EQ(pixel_cache::cached_bytes(), 0u);
}

TEST(StreamAbandon, AStreamLetGoLeavesNoPageBuffersCached) {
  pixel_cache::clear();
  auto [tx, rx] = shared::channel<PdfLoadMessage>();
  spawn_stream(fixtures::big_score_pdf(4), std::move(tx), {}, 2.f, true, make_current_page_cell(0), "");
  // A page in (a buffer of megabytes), then the document is let go with what was queued.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool page = false;
  while (!page && std::chrono::steady_clock::now() < deadline) {
    PdfLoadMessage m;
    if (rx.try_recv(m) == shared::RecvStatus::Value) page = std::holds_alternative<PdfLoadMessage::Page>(m.value);
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(page);
  { auto gone = std::move(rx); }
  ASSERT_TRUE(stop_workers(std::chrono::seconds(20)));
  EXPECT_EQ(pixel_cache::cached_bytes(), 0u);
}

TEST(StreamErrors, BindAndOpenFailuresAreOneErrorMessage) {
  auto pdf = fixtures::pages_pdf(3);
  auto cut = pdf;
  cut.resize(40);
  const std::string junk = "GIF89a not a pdf";
  struct Case {
    std::vector<uint8_t> bytes;
    bool bind_fails;
    std::string want;
  } cases[] = {
      {pdf, true, "Pdfium Error: no library here"},
      {std::vector<uint8_t>(junk.begin(), junk.end()), false,
       "Pdfium Error: " + pf::OpenError{pf::OpenError::Kind::Format}.description()},
      {cut, false, "Pdfium Error: " + pf::OpenError{pf::OpenError::Kind::Format}.description()},
      {fixtures::qpdf_encrypt(pdf, "pw"), false,
       "Pdfium Error: " + pf::OpenError{pf::OpenError::Kind::Password}.description()},
  };
  for (const auto& c : cases) {
    auto [tx, rx] = shared::channel<PdfLoadMessage>();
    StreamOptions opts;
    if (c.bind_fails)
      opts.bind = [](const pf::BindHooks&) -> shared::Result<pf::Bound, pf::BindError> {
        return shared::unexpected(pf::BindError{"no library here"});
      };
    std::atomic<int> repaints{0};
    spawn_stream(c.bytes, std::move(tx), [&] { ++repaints; }, 1, true, make_current_page_cell(0), "Pdfium Error: ",
                 opts);
    std::vector<PdfLoadMessage> msgs;
    for (;;) {
      PdfLoadMessage m;
      auto st = rx.try_recv(m);
      if (st == shared::RecvStatus::Value) msgs.push_back(std::move(m));
      if (st == shared::RecvStatus::Disconnected) break;
      if (st == shared::RecvStatus::Empty) std::this_thread::yield();
    }
    ASSERT_EQ(msgs.size(), 1u) << c.want;
    auto* e = std::get_if<PdfLoadMessage::Error>(&msgs[0].value);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, c.want);
    EXPECT_EQ(repaints.load(), 1);
  }
}

// A search started during a stream does not wait for the whole stream: the stream lets go of the
// library after the page in hand and takes it again once the search is done.
TEST(StreamLock, ASearchDuringAStreamIsServedBetweenPages) {
  shared::sys::set_env_source([](const std::string&) { return std::nullopt; });
  std::atomic<int> seq{0};
  std::atomic<int> finished_at{-1}, search_done_at{-1};
  auto pdf = fixtures::pages_pdf(30);
  auto [stx, srx] = shared::channel<SearchResult>();
  int messages = 0;
  std::thread search_thread;
  auto [tx, rx] = shared::channel<PdfLoadMessage>();
  auto st = load_pdf_streaming(pdf, tx, [&] {
    if (++messages == 2) {
      search_thread = std::thread([&, tx2 = stx] {
        // Its last page is reached while it holds the library, so the stream cannot pass it then.
        int asked = 0;
        auto r = perform_search(
            pdf, "Page", [] { return pf::bind_pdfium_system_first(); },
            [&] {
              if (++asked == 2 + 30) search_done_at = seq++;
              return true;
            });
        tx2.send(std::move(r));
      });
      while (!pf::lock_wanted()) std::this_thread::yield();
    }
    if (messages == 32) finished_at = seq++;
  }, 0.2f, true, make_current_page_cell(0));
  ASSERT_TRUE(st);
  search_thread.join();
  EXPECT_EQ(search_done_at.load(), 0);
  EXPECT_EQ(finished_at.load(), 1);
  auto msgs = drain(rx);
  EXPECT_EQ(page_order(msgs).size(), 30u) << "every page once, across the pause";
  auto result = srx.try_recv();
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->size(), 30u);
  shared::sys::set_env_source({});
}

// No frame takes pages (an export on the interface thread waits for the library): the stream
// stays within its lead and lets the waiting job have the library instead of rendering on.
TEST(StreamLock, TheLeadHoldsWhileAnotherJobWaits) {
  auto pdf = fixtures::pages_pdf(20);
  const uint64_t page_bytes = 306ull * 396 * 4;  // 612 × 792 pt at scale 0.5
  auto [tx, rx] = shared::channel<PdfLoadMessage>();
  auto watch = std::make_shared<StreamWatch>();
  StreamOptions o;
  o.watch = watch;
  o.lead_bytes = 3 * page_bytes;
  spawn_stream(pdf, std::move(tx), {}, 0.5f, true, make_current_page_cell(0), "", o);
  for (int i = 0; i < 30000 && watch->queued() < 3 * page_bytes; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(watch->queued(), 3 * page_bytes);
  {
    auto job = pf::bind_pdfium();  // returns only if the stream let go
    ASSERT_TRUE(job);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(watch->queued(), 3 * page_bytes) << "nothing rendered past the lead meanwhile";
  }
  // The frames take the pages: the stream binds again and ends with every page sent once.
  std::vector<size_t> order;
  bool finished = false;
  for (int i = 0; i < 20000 && !finished; ++i) {
    PdfLoadMessage m;
    const auto st = rx.try_recv(m);
    if (st == shared::RecvStatus::Disconnected) break;
    if (st == shared::RecvStatus::Empty) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (auto* p = std::get_if<PdfLoadMessage::Page>(&m.value)) {
      order.push_back(p->index);
      EXPECT_LE(watch->queued(), 3 * page_bytes);
      watch->note_taken(p->image.pixels.size());
    }
    finished = std::holds_alternative<PdfLoadMessage::Finished>(m.value);
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(order.size(), 20u);
  EXPECT_EQ(std::set<size_t>(order.begin(), order.end()).size(), 20u);
}

// With a demand the stream renders the window's pages, reduced ones smaller, nothing else; a page
// the consumer let go comes again; it ends once its receiver goes.
TEST(StreamDemand, RendersTheWindowAtItsLevelsAndAgainWhenLetGo) {
  const auto pdf = fixtures::pages_pdf(40);
  auto demand = std::make_shared<PageDemand>();
  const std::vector<PageSize> sizes(40, PageSize{612, 792});
  const PageWindow w = page_window(sizes, PageView{20 * 800.f, 800, 1, 8, 1});
  demand->set_window(w);
  auto [tx, rx] = shared::channel<PdfLoadMessage>();
  StreamOptions o;
  o.demand = demand;
  std::optional<shared::Status<std::string>> st;
  std::thread t([&, tx = std::move(tx)] { st = load_pdf_streaming(pdf, tx, {}, 0.4f, true, make_current_page_cell(0), o); });
  auto wait_pages = [&](size_t n, int ms = 5000) {
    std::vector<PdfLoadMessage::Page> got;
    PdfLoadMessage m;
    for (int i = 0; i < ms && got.size() < n; ++i) {
      if (rx.try_recv(m) != shared::RecvStatus::Value) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (auto* p = std::get_if<PdfLoadMessage::Page>(&m.value)) got.push_back(std::move(*p));
    }
    return got;
  };
  const auto first = wait_pages(w.order().size());
  ASSERT_EQ(first.size(), w.order().size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].index, w.order()[i].first) << i;
    const bool reduced = w.order()[i].second == PageLevel::Reduced;
    EXPECT_EQ(first[i].image.width, reduced ? 61u : 244u) << first[i].index;
    EXPECT_EQ(first[i].image.reduced_by, reduced ? kReducedBy : 1u);
  }
  EXPECT_TRUE(wait_pages(1, 150).empty()) << "nothing beyond the window";
  demand->lower(20, PageLevel::None);
  const auto again = wait_pages(1);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].index, 20u);
  rx = shared::Receiver<PdfLoadMessage>{};  // let go
  demand->close();
  t.join();
  ASSERT_TRUE(st && *st);
}

// The cells of the full image a part meets, each with its border, within the image.
TEST(StreamParts, PartPixelsAreCellsOfTheGridWithTheirBorders) {
  struct Case {
    float x0, y0, x1, y1;
    uint32_t w, h;
    PixelRect want;
  };
  const Case cases[] = {
      {0, 0, 1, 1, 3165, 4096, {0, 0, 3165, 4096}},
      // Cells 6 … 7 across (1524 … 2032) and 8 … 8 down (2032 … 2286), one more pixel each side.
      {0.5f, 0.5f, 0.6f, 0.55f, 3165, 4096, {1523, 2031, 510, 256}},
      // At the right and bottom edges: the last cell, no pixel beyond the image.
      {0.9f, 0.95f, 1, 1, 3165, 4096, {2793, 3809, 372, 287}},
      // A part of no width at the far edge still names the last cell.
      {1, 1, 1, 1, 1000, 508, {761, 253, 239, 255}},
      // An image of one cell.
      {0.2f, 0.3f, 0.4f, 0.5f, 200, 100, {0, 0, 200, 100}},
      // Fractions beyond 0 … 1 and not numbers are held to the image.
      {-1, NAN, 2, 0.1f, 600, 600, {0, 0, 600, 255}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(part_pixels(c.x0, c.y0, c.x1, c.y1, c.w, c.h), c.want) << c.x0 << "," << c.y0 << " … " << c.x1 << "," << c.y1;
}

// With a part of a page on screen the stream sends that part first, then the whole page; the part's
// pixels are the whole page's (to a level or two of rounding), on pages whose sides in points are not
// whole, turned pages and form fields alike.
TEST(StreamParts, ThePartOnScreenComesFirstWithTheWholePagesPixels) {
  fixtures::FixturePage odd;  // A4 in points
  odd.width = 595.28f;
  odd.height = 841.89f;
  fixtures::FixturePage turned;
  turned.rotate = 90;
  fixtures::FixturePage form;
  form.text_field = true;
  for (auto& p : {&odd, &turned, &form}) {
    p->text.push_back({60, 620, 40, "Allegro ma non troppo"});
    p->extra_content = "0.5 w 40 560 m 560 700 l S 1.3 w 40 700 m 560 560 l S 100 100 300 250 re f\n";
  }
  const std::pair<std::vector<uint8_t>, const char*> docs[] = {
      {fixtures::big_score_pdf(1), "engraved Letter"},
      {fixtures::make_pdf({odd}), "A4"},
      {fixtures::make_pdf({turned}), "turned"},
      {fixtures::make_pdf({form}), "form field"},
  };
  for (const auto& [pdf, what] : docs) {
    SCOPED_TRACE(what);
    float size[2] = {0, 0};
    {
      auto lib = pf::bind_pdfium();
      ASSERT_TRUE(lib);
      auto doc = (*lib)->open(pdf);
      ASSERT_TRUE(doc);
      ASSERT_TRUE((*lib)->api().FPDF_GetPageSizeByIndexF(doc->handle(), 0, size));
    }
    const PageSize page{size[0], size[1]};
    // Zoom 3 in a 700 × 500 view a little to the right of and below the page's top left corner.
    const std::vector<PageSize> sizes{page};
    const PageWindow w = page_window(sizes, PageView{300, 500, 3, 8, 1, 200, 700});
    const auto part = w.part_in_view(0);
    ASSERT_TRUE(part);
    auto demand = std::make_shared<PageDemand>();
    demand->set_window(w);
    auto [tx, rx] = shared::channel<PdfLoadMessage>();
    StreamOptions o;
    o.demand = demand;
    std::optional<shared::Status<std::string>> st;
    std::thread t([&, tx = std::move(tx)] { st = load_pdf_streaming(pdf, tx, {}, 6, false, make_current_page_cell(0), o); });
    std::vector<PdfLoadMessage> got;
    PdfLoadMessage m;
    for (int i = 0; i < 10000 && (got.empty() || !std::holds_alternative<PdfLoadMessage::Page>(got.back().value)); ++i) {
      if (rx.try_recv(m) == shared::RecvStatus::Value) got.push_back(std::move(m));
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rx = shared::Receiver<PdfLoadMessage>{};
    demand->close();
    t.join();
    ASSERT_TRUE(st && *st);
    ASSERT_EQ(got.size(), 2u);
    const auto* p = std::get_if<PdfLoadMessage::Part>(&got[0].value);
    const auto* whole = std::get_if<PdfLoadMessage::Page>(&got[1].value);
    ASSERT_TRUE(p && whole) << "the part, then the page";
    const RgbaImage& full = whole->image;
    EXPECT_EQ(p->index, 0u);
    EXPECT_EQ(p->full_width, full.width);
    EXPECT_EQ(p->full_height, full.height);
    const PixelRect want = part_pixels(part->x0, part->y0, part->x1, part->y1, full.width, full.height);
    EXPECT_EQ((PixelRect{p->x, p->y, p->image.width, p->image.height}), want);
    ASSERT_LT(uint64_t(p->image.width) * p->image.height, uint64_t(full.width) * full.height / 2);
    ASSERT_EQ(p->image.pixels.size(), size_t(p->image.width) * p->image.height * 4);
    size_t differ = 0, ink = 0;
    int maxd = 0;
    for (uint32_t y = 0; y < p->image.height; ++y)
      for (uint32_t x = 0; x < p->image.width; ++x) {
        const uint8_t* a = &p->image.pixels[(size_t(y) * p->image.width + x) * 4];
        const uint8_t* b = &full.pixels[(size_t(p->y + y) * full.width + p->x + x) * 4];
        int d = 0;
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[c]) - int(b[c])));
        differ += d > 0;
        maxd = std::max(maxd, d);
        ink += a[0] < 128;
      }
    EXPECT_GT(ink, 1000u) << "the part shows the page's ink";
    // Smoothed edges may round a level or two apart; anything more is a part out of place.
    EXPECT_LE(maxd, 3) << differ << " of " << p->image.width * p->image.height << " pixels differ";
    EXPECT_LT(differ, size_t(p->image.width) * p->image.height / 100);
  }
}
