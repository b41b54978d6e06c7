#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "client/pdf/page_demand.h"
#include "client/pdf/page_window.h"

using namespace client::pdf;
using namespace std::chrono_literals;

namespace {

std::vector<PageSize> letter(size_t n) { return std::vector<PageSize>(n, PageSize{612, 792}); }

// The top of page i in a column of letter pages at `zoom` with 8-pt gaps.
float top_of(size_t i, float zoom) { return float(i) * (792 * zoom + 8); }

}  // namespace

// Which pages are kept, and how sharp, for a view of an 800-pt high board.
TEST(PageWindow, PagesKeptForAViewZoomAndPageCount) {
  struct Case {
    const char* what;
    size_t pages;
    float zoom, top;
    size_t view[2], full[2], reduced[2];
  };
  const Case cases[] = {
      // Pages 800 pt apart: the view holds page 0, the next screenful page 1, two more screens pages 2 and 3.
      {"page 1 at zoom 1", 1000, 1, 0, {0, 1}, {0, 2}, {0, 4}},
      {"the same with 5 pages", 5, 1, 0, {0, 1}, {0, 2}, {0, 4}},
      {"a 1-page score", 1, 1, 0, {0, 1}, {0, 1}, {0, 1}},
      // Half of page 500 and half of 501 in view.
      {"page 500 and a half", 1000, 1, top_of(500, 1) + 400, {500, 502}, {499, 503}, {497, 505}},
      // Pages taller than the view: the pages a turn lands on in full, two pages each way reduced.
      {"zoom 5 on page 10", 1000, 5, top_of(10, 5), {10, 11}, {9, 12}, {8, 13}},
      {"zoom 5 near the bottom of page 10", 1000, 5, top_of(11, 5) - 900, {10, 11}, {9, 12}, {8, 13}},
      // Pages 206 pt apart: four in view, a screenful more each side, then two screenfuls.
      {"zoom 0.25 on page 1", 1000, 0.25f, 0, {0, 4}, {0, 8}, {0, 16}},
      {"zoom 0.25 on page 100", 1000, 0.25f, top_of(100, 0.25f), {100, 104}, {96, 108}, {88, 116}},
      {"the last page", 1000, 1, top_of(999, 1), {999, 1000}, {998, 1000}, {996, 1000}},
      // Scrolled past the end (the column is shorter than the view): the nearest page.
      {"beyond the end", 3, 1, top_of(10, 1), {2, 3}, {1, 3}, {0, 3}},
  };
  for (const auto& c : cases) {
    const auto sizes = letter(c.pages);
    const PageWindow w = page_window(sizes, PageView{c.top, 800, c.zoom, 8, 1});
    EXPECT_EQ(w.page_count, c.pages) << c.what;
    EXPECT_EQ(w.view_first, c.view[0]) << c.what;
    EXPECT_EQ(w.view_last, c.view[1]) << c.what;
    EXPECT_EQ(w.full_first, c.full[0]) << c.what;
    EXPECT_EQ(w.full_last, c.full[1]) << c.what;
    EXPECT_EQ(w.reduced_first, c.reduced[0]) << c.what;
    EXPECT_EQ(w.reduced_last, c.reduced[1]) << c.what;
    for (size_t i = 0; i < c.pages; ++i) {
      const PageLevel want = i >= c.full[0] && i < c.full[1]         ? PageLevel::Full
                             : i >= c.reduced[0] && i < c.reduced[1] ? PageLevel::Reduced
                                                                     : PageLevel::None;
      ASSERT_EQ(w.level(i), want) << c.what << ", page " << i;
    }
  }
  EXPECT_EQ(page_window({}, PageView{0, 800, 1, 8, 1}).order().size(), 0u) << "no pages, no window";
  const PageWindow at = page_window_at(7, 1000);
  EXPECT_EQ(at.level(6), PageLevel::Full);
  EXPECT_EQ(at.level(8), PageLevel::Full);
  EXPECT_EQ(at.level(9), PageLevel::None);
}

// The pages in view first, then the next screenful in the reader's direction, the previous one,
// then the reduced copies the same way, nearest first.
TEST(PageWindow, OrderFollowsTheReadersDirection) {
  const auto sizes = letter(1000);
  using L = PageLevel;
  using Order = std::vector<std::pair<size_t, PageLevel>>;
  PageView v{top_of(500, 1) + 400, 800, 1, 8, 1};
  EXPECT_EQ(page_window(sizes, v).order(), (Order{{500, L::Full}, {501, L::Full}, {502, L::Full}, {499, L::Full},
                                                  {503, L::Reduced}, {504, L::Reduced}, {498, L::Reduced},
                                                  {497, L::Reduced}}));
  v.direction = -1;
  EXPECT_EQ(page_window(sizes, v).order(), (Order{{501, L::Full}, {500, L::Full}, {499, L::Full}, {502, L::Full},
                                                  {498, L::Reduced}, {497, L::Reduced}, {503, L::Reduced},
                                                  {504, L::Reduced}}));
}

// The budget follows the view and the zoom, not the page count, and holds every window.
TEST(PageWindow, BudgetComesFromTheViewAndHoldsEveryWindow) {
  auto bytes_of = [&](const PageWindow& w, const std::vector<PageSize>& sizes, float scale) {
    uint64_t sum = 0;
    for (const auto& [page, level] : w.order()) {
      const int tw = level_width(sizes[page][0], sizes[page][1], scale, level);
      sum += uint64_t(tw) * uint64_t(render_height(sizes[page][0], sizes[page][1], tw)) * 4;
    }
    return sum;
  };
  for (float zoom : {0.25f, 1.0f, 5.0f}) {
    const PageView v{0, 800, zoom, 8, 1};
    const uint64_t b1000 = window_budget(letter(1000), v, zoom * 2);
    EXPECT_EQ(window_budget(letter(65535), v, zoom * 2), b1000) << "zoom " << zoom;
    EXPECT_LT(b1000, uint64_t(300) << 20) << "zoom " << zoom;
    // Mixed sizes: every stand of the view fits.
    std::vector<PageSize> mixed = letter(60);
    for (size_t i = 0; i < mixed.size(); i += 3) mixed[i] = {300, 400};
    const uint64_t b = window_budget(mixed, v, zoom * 2);
    const float end = top_of(60, zoom);
    for (float top = 0; top < end; top += 37) {
      PageView at = v;
      at.top = top;
      ASSERT_LE(bytes_of(page_window(mixed, at), mixed, zoom * 2), b) << "zoom " << zoom << ", top " << top;
    }
  }
  EXPECT_GT(window_budget(letter(10), PageView{0, 1600, 1, 8, 1}, 2), window_budget(letter(10), PageView{0, 800, 1, 8, 1}, 2))
      << "a taller view keeps more";
  EXPECT_EQ(level_width(612, 792, 2, PageLevel::Reduced), 306);
}

// The budget reads the column from the same tops the window does: whatever the layout made of the
// pages' heights and gaps (whole points, fractions, a gap narrower than the view's), every window of
// that layout fits.
TEST(PageWindow, BudgetHoldsEveryWindowOfTheLayoutItIsGiven) {
  struct Case {
    const char* what;
    float pitch;  // from one page's top to the next
  };
  const Case cases[] = {{"whole points", 800}, {"fractions", 800.6f}, {"a narrower gap", 793.5f}};
  const auto sizes = letter(40);
  const PageView v{0, 800, 1, 8, 1};
  for (const Case& c : cases) {
    std::vector<float> tops(sizes.size());
    for (size_t i = 0; i < tops.size(); ++i) tops[i] = float(i) * c.pitch;
    const uint64_t budget = window_budget(sizes, v, 2, nullptr, tops);
    for (float top = 0; top < tops.back(); top += 23) {
      PageView at = v;
      at.top = top;
      uint64_t sum = 0;
      for (const auto& [page, level] : page_window(sizes, at, tops).order()) {
        const int tw = level_width(612, 792, 2, level);
        sum += uint64_t(tw) * uint64_t(render_height(612, 792, tw)) * 4;
      }
      ASSERT_LE(sum, budget) << c.what << ", top " << top;
    }
  }
}

// The demand gives the stream the window's pages the consumer lacks, in order; a page the
// consumer let go comes again, one that failed is named once and not asked for again.
TEST(PageDemand, NextPagesLoweredPagesAndFailures) {
  const auto sizes = letter(1000);
  PageDemand d;
  EXPECT_FALSE(d.next(0ms)) << "no window yet";
  EXPECT_FALSE(d.settled());
  d.seed_window(page_window_at(0, 1000));
  PageWindow w = page_window(sizes, PageView{top_of(500, 1) + 400, 800, 1, 8, 1});
  d.set_window(w);
  d.seed_window(page_window_at(0, 1000));  // a seed never replaces a window
  std::vector<std::pair<size_t, PageLevel>> got;
  while (auto job = d.next(0ms)) {
    got.push_back({job->page, job->level});
    EXPECT_FALSE(d.settled()) << "a render under way";
    d.done(*job, job->page != 503);
  }
  EXPECT_EQ(got, w.order());
  EXPECT_TRUE(d.settled());
  EXPECT_EQ(d.take_failures(), (std::vector<size_t>{503}));
  EXPECT_TRUE(d.take_failures().empty());
  // The consumer freed page 500; the reader comes back to it.
  d.lower(500, PageLevel::None);
  auto again = d.next(0ms);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->page, 500u);
  EXPECT_EQ(again->level, PageLevel::Full);
  d.done(*again, true);
  // Page 503 comes into full view: its failure stands; 502 held reduced is asked for in full.
  d.lower(502, PageLevel::Reduced);
  d.set_window(page_window(sizes, PageView{top_of(502, 1), 800, 1, 8, 1}));
  std::vector<size_t> pages;
  while (auto job = d.next(0ms)) {
    pages.push_back(job->page);
    d.done(*job, true);
  }
  EXPECT_EQ(std::count(pages.begin(), pages.end(), 503), 0);
  EXPECT_EQ(pages.front(), 502u);
  // A waiting stream is woken by a new window, and for good by close().
  std::optional<PageDemand::Job> woken;
  std::thread t([&] { woken = d.next(5s); });
  std::this_thread::sleep_for(20ms);
  d.set_window(page_window(sizes, PageView{top_of(900, 1), 800, 1, 8, 1}));
  t.join();
  ASSERT_TRUE(woken);
  EXPECT_EQ(woken->page, 900u);
  d.done(*woken, true);
  while (auto job = d.next(0ms)) d.done(*job, true);
  const auto t0 = std::chrono::steady_clock::now();
  std::thread t2([&] { woken = d.next(5s); });
  d.close();
  t2.join();
  EXPECT_FALSE(woken);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}
