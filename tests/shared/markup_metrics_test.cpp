/*
 * Checks the arithmetic behind drawing and hitting markup: voice colours and labels, contour
 * smoothing, highlighter paint, text boxes and distance tests. Expected values are worked out by
 * hand and mostly sit on both sides of a limit, so a changed constant or a strict comparison in
 * place of an inclusive one shows up. A contour passes through dedupe, decimation and two
 * corner-cutting passes, which are tested together and one by one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shared/markup_metrics/markup_metrics.h"

namespace {

namespace mm = shared::markup_metrics;
using shared::model::Color;
using shared::model::PagePoint;

TEST(MarkupMetricsTest, VoiceColoursAreTheTableColours) {
  // Voices 1 to 3 have their own colours, and the other numbers tried fall back to that of voice
  // 1.
  const struct {
    uint8_t voice;
    Color want;
  } cases[] = {{1, {255, 107, 107, 128}}, {2, {77, 150, 255, 128}}, {3, {255, 217, 61, 128}},
               {0, {255, 107, 107, 128}}, {4, {255, 107, 107, 128}}, {255, {255, 107, 107, 128}}};
  for (const auto& c : cases) EXPECT_EQ(mm::voice_color(c.voice, 128), c.want) << int(c.voice);
  // Alpha has a floor: 10 is raised to 26, while 128 and 200 pass unchanged.
  EXPECT_EQ(mm::voice_color(2, 10).a, 26);
  EXPECT_EQ(mm::voice_color(2, 200).a, 200);
}

// Neighbours lie at least 0.01 apart, far beyond the dedupe distance, so the counts below depend
// on decimation and smoothing alone.
std::vector<PagePoint> line_of(size_t n) {
  std::vector<PagePoint> pts;
  for (size_t i = 0; i < n; ++i) pts.push_back({float(i) * 0.01f, float(i % 7) * 0.02f});
  return pts;
}

TEST(MarkupMetricsTest, SmoothContourCounts) {
  EXPECT_TRUE(mm::smooth_contour({}).empty());
  // Three points 1e-7 apart collapse to the first, returned as it is.
  auto one = mm::smooth_contour({{0.5f, 0.5f}, {0.5f + 1e-7f, 0.5f}, {0.5f + 2e-7f, 0.5f}});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (PagePoint{0.5f, 0.5f}));
  auto two = mm::smooth_contour({{0.1f, 0.1f}, {0.2f, 0.3f}});
  EXPECT_EQ(two, (std::vector<PagePoint>{{0.1f, 0.1f}, {0.2f, 0.3f}}));
  // One pass turns n points into 2n: both ends plus two on each of n - 1 segments. Two passes give
  // 3, 6, 12, and 100 points are first cut to 24, which gives 96.
  EXPECT_EQ(mm::smooth_contour(line_of(3)).size(), 12u);
  EXPECT_EQ(mm::smooth_contour(line_of(24)).size(), 96u);
  EXPECT_EQ(mm::smooth_contour(line_of(100)).size(), 96u);
}

TEST(MarkupMetricsTest, SmoothContourCutsCornersOfTheDecimatedLine) {
  // One pass on (0,0) (4,0) (4,4): first, 1/4 and 3/4 of each segment, last.
  auto once = mm::chaikin({{0, 0}, {4, 0}, {4, 4}});
  EXPECT_EQ(once, (std::vector<PagePoint>{{0, 0}, {1, 0}, {3, 0}, {4, 1}, {4, 3}, {4, 4}}));
  auto got = mm::smooth_contour({{0, 0}, {4, 0}, {4, 4}});
  EXPECT_EQ(got, mm::chaikin(once));
  EXPECT_EQ(got.front(), (PagePoint{0, 0}));
  EXPECT_EQ(got.back(), (PagePoint{4, 4}));
  // The second pass cuts the first segment again, a quarter of the way from (0,0) to (1,0).
  EXPECT_EQ(got[1], (PagePoint{0.25f, 0}));

  // Decimation keeps index i * (n - 1) / 23: for 100 points 0, 4, 8, …, 99.
  auto pts = line_of(100);
  auto kept = mm::decimate_contour(pts);
  ASSERT_EQ(kept.size(), 24u);
  EXPECT_EQ(kept[1], pts[4]);
  // 12 * 99 / 23 truncates to 51, whereas a fixed step of 4 would pick 48.
  EXPECT_EQ(kept[12], pts[12 * 99 / 23]);
  EXPECT_EQ(kept.back(), pts.back());
  EXPECT_EQ(mm::decimate_contour(line_of(24)), line_of(24));
  // Dedupe compares with the last kept point, not the previous input point.
  auto d = mm::dedupe_contour({{0, 0}, {6e-7f, 0}, {1.2e-6f, 0}, {1, 1}});
  // The third point is only 6e-7 from the one before it but 1.2e-6 from the kept (0,0), so it
  // stays.
  EXPECT_EQ(d, (std::vector<PagePoint>{{0, 0}, {1.2e-6f, 0}, {1, 1}}));
}

TEST(MarkupMetricsTest, VoiceLabelsAndFilter) {
  for (uint8_t v : {0, 1, 4, 255}) EXPECT_EQ(mm::voice_label(v), "Melody") << int(v);
  EXPECT_EQ(mm::voice_label(2), "Bass");
  EXPECT_EQ(mm::voice_label(3), "Inner");
  // Voice 5 counts as voice 1 here, as it does for labels. With the flag false the chosen voice is
  // ignored.
  EXPECT_TRUE(mm::voice_visible(5, true, 1));
  EXPECT_TRUE(mm::voice_visible(2, false, 3));
  EXPECT_FALSE(mm::voice_visible(3, true, 1));
  EXPECT_TRUE(mm::voice_visible(3, true, 3));
}

TEST(MarkupMetricsTest, MultiplyPaintAndHighlighterThreshold) {
  using Rgb = std::array<uint8_t, 3>;
  // Paint fades towards white as alpha drops: (107 - 255) * 77 / 255 + 255 is 210.3, stored as
  // 210.
  EXPECT_EQ(mm::multiply_paint_rgb(255, 107, 107, 77), (Rgb{255, 210, 210}));
  EXPECT_EQ(mm::multiply_paint_rgb(12, 99, 200, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(mm::multiply_paint_rgb(12, 99, 200, 255), (Rgb{12, 99, 200}));
  // (0 - 255) * 1 / 255 + 255 = 254 exactly; 127.5 rounds away from zero.
  EXPECT_EQ(mm::multiply_paint_rgb(0, 0, 0, 1)[0], 254);
  EXPECT_EQ(mm::multiply_paint_rgb(0, 0, 0, 127)[0], 128);  // 127.5 -> 128
  EXPECT_TRUE(mm::is_highlighter(6.0f));
  EXPECT_FALSE(mm::is_highlighter(5.999f));
  EXPECT_FALSE(mm::is_highlighter(std::nanf("")));
  EXPECT_TRUE(mm::is_highlighter(INFINITY));
}

TEST(MarkupMetricsTest, TextBoxAndHit) {
  // Width is 0.6 of the size per code point of the longest line, and height is 1.2 of the size per
  // line. "ab\ncde" at 10 gives 3 * 6 by 2 * 12. Empty text still has one line, and a trailing
  // line break starts another.
  const struct {
    const char* text;
    float size, w, h;
  } cases[] = {{"", 20, 0, 24},      {"ab\ncde", 10, 18, 24}, {"ab\n", 10, 12, 24},
               {"\u00e9\u00e9", 10, 12, 12}, {"\U0001D11E", 10, 6, 12}, {"\n\n", 10, 0, 36}};
  for (const auto& c : cases) {
    auto [w, h] = mm::text_box(c.text, c.size);
    EXPECT_FLOAT_EQ(w, c.w) << c.text;
    EXPECT_FLOAT_EQ(h, c.h) << c.text;
  }
  // Box of "abc" at size 10 from (100, 50): 18 by 12.
  EXPECT_TRUE(mm::text_hit("abc", 95, 50, 100, 50, 10));
  // The box grows by 5 on each side tested, edges included: x runs from 95 to 123 and y ends at
  // 67.
  EXPECT_FALSE(mm::text_hit("abc", 94.99f, 50, 100, 50, 10));
  EXPECT_TRUE(mm::text_hit("abc", 123, 67, 100, 50, 10));
  EXPECT_FALSE(mm::text_hit("abc", 123.01f, 60, 100, 50, 10));
  EXPECT_FALSE(mm::text_hit("abc", 110, 67.01f, 100, 50, 10));
}

TEST(MarkupMetricsTest, VoiceHit) {
  using V = mm::Vec2;
  EXPECT_FALSE(mm::voice_hit({}, {0, 0}, 100, 4));
  const V one[] = {{10, 10}};
  // The last two arguments add up to the reach, 5 + 4 = 9, and a distance of exactly 9 still hits.
  EXPECT_TRUE(mm::voice_hit(one, {10, 19}, 5, 4));
  EXPECT_FALSE(mm::voice_hit(one, {10, 19.01f}, 5, 4));
  // Two identical points: measured from that point.
  const V same[] = {{10, 10}, {10, 10}};
  // A segment of zero length has no direction to project on, and dividing by its squared length
  // would give NaN.
  EXPECT_TRUE(mm::voice_hit(same, {19, 10}, 5, 4));
  EXPECT_FALSE(mm::voice_hit(same, {19.5f, 10}, 5, 4));
  // A polyline: the projection clamps to each segment.
  const V line[] = {{0, 0}, {100, 0}, {100, 100}};
  EXPECT_TRUE(mm::voice_hit(line, {50, 9}, 5, 4));
  EXPECT_FALSE(mm::voice_hit(line, {50, 9.5f}, 5, 4));
  EXPECT_TRUE(mm::voice_hit(line, {109, 60}, 5, 4));
  EXPECT_FALSE(mm::voice_hit(line, {-7, -7}, 5, 4));  // 9.9 from the first point
}

}  // namespace
