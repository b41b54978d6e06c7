#include <gtest/gtest.h>

#include <cmath>

#include "client/export/export_rules.h"

namespace {

using namespace client::pdf_export;
using Dashes = std::vector<std::vector<Point>>;

TEST(ExportRules, DashPolyline) {
  struct Case {
    std::vector<Point> pts;
    float dash, gap;
    Dashes want;
  };
  const std::vector<Case> cases = {
      // The last dash is cut at the end of the line.
      {{{0, 0}, {10, 0}}, 4, 3, {{{0, 0}, {4, 0}}, {{7, 0}, {10, 0}}}},
      // The dash turns the corner; the one-point dash at the very end is dropped.
      {{{0, 0}, {2, 0}, {2, 5}}, 4, 3, {{{0, 0}, {2, 0}, {2, 2}}}},
      // A repeated point does not advance the pattern.
      {{{0, 0}, {0, 0}, {10, 0}}, 4, 3, {{{0, 0}, {4, 0}}, {{7, 0}, {10, 0}}}},
      {{{0, 0}, {10, 0}}, 0, 3, {}},
      {{{0, 0}, {10, 0}}, -1, 3, {}},
      {{}, 4, 3, {}},
      {{{5, 5}}, 4, 3, {}},
      // The pattern runs on across vertices: the gap started on the first segment ends on the second.
      {{{0, 0}, {5, 0}, {5, 10}}, 4, 3, {{{0, 0}, {4, 0}}, {{5, 2}, {5, 6}}, {{5, 9}, {5, 10}}}},
  };
  for (const auto& c : cases) {
    const Dashes got = dash_polyline(c.pts, c.dash, c.gap);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].size(), c.want[i].size()) << "dash " << i;
      for (size_t k = 0; k < got[i].size(); ++k) {
        EXPECT_NEAR(got[i][k].x, c.want[i][k].x, 1e-4);
        EXPECT_NEAR(got[i][k].y, c.want[i][k].y, 1e-4);
      }
    }
  }
}

TEST(ExportRules, AsciiStandIns) {
  EXPECT_EQ(barre_label_ascii_fallback("\u00BDC.VII"), "1/2 C.VII");
  EXPECT_EQ(barre_label_ascii_fallback("\u2153B.II \u2154"), "1/3 B.II 2/3 ");
  EXPECT_EQ(barre_label_ascii_fallback("C.III"), "C.III");
  EXPECT_EQ(accidental_ascii_fallback(shared::model::Accidental::Sharp), "#");
  EXPECT_EQ(accidental_ascii_fallback(shared::model::Accidental::Flat), "b");
  EXPECT_EQ(accidental_ascii_fallback(shared::model::Accidental::Natural), "n");
  EXPECT_EQ(sharp_flat_ascii("D\u266FG\u266DA"), "D#GbA");
  EXPECT_TRUE(is_ascii("VII"));
  EXPECT_FALSE(is_ascii("\u266F"));
}

TEST(ExportRules, LabelCornerAndPianoSizes) {
  const Point a{100, 200};
  EXPECT_EQ(pdf_label_corner(a, -0.05f, 10, 8), (Point{95, 204}));
  EXPECT_EQ(pdf_label_corner(a, 0, 10, 8), (Point{95, 188}));
  EXPECT_EQ(pdf_label_corner(a, 0.1f, 10, 8), (Point{95, 188}));
  using P = shared::piano::PianoSymbol;
  EXPECT_FLOAT_EQ(piano_text_factor(P::Finger3), 0.8f);
  EXPECT_FLOAT_EQ(piano_text_factor(P::PedalUp), 1.6f);
  EXPECT_FLOAT_EQ(piano_text_factor(P::Sostenuto), 0.55f);
}

TEST(ExportRules, CodePoints) {
  EXPECT_EQ(code_points("a\u00BD\U0001D110"), (std::vector<char32_t>{U'a', 0xBD, 0x1D110}));
  // A stray continuation byte and an overlong form give one replacement each byte.
  EXPECT_EQ(code_points("\x80z"), (std::vector<char32_t>{0xFFFD, U'z'}));
  EXPECT_EQ(code_points("\xC0\xAF"), (std::vector<char32_t>{0xFFFD, 0xFFFD}));
}

}  // namespace
