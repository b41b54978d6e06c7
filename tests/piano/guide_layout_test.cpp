/*
 * Checks the box that bounds() puts around a guide's lines, dots, boxes and texts, the dash
 * lengths for a line width, and the tables and comparisons behind selected items. Rectangles are
 * compared exactly, so the inputs are chosen to give whole numbers.
 */
#include "shared/tools/guide_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shared/tools/selection.h"

namespace shared::tools {
namespace {

GuideLayout with_text(std::string s, Point pos, float size) {
  GuideLayout l;
  l.texts.push_back({std::move(s), pos, size});
  return l;
}

TEST(GuideLayoutBounds, Cases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  GuideLayout poly;
  poly.polylines.push_back({{{10, 10}}, 2, false});
  GuideLayout dot;
  dot.dots.push_back({{10, 10}, 3});
  GuideLayout band;
  band.boxes.push_back({{{1, 2}, {3, 4}}, {}});
  // Each coordinate is judged by itself: the NaN x is dropped, but y = 5 of the same point still
  // counts. With half the line width of 2 added, the top edge is 5 - 1 = 4.
  GuideLayout nan_point;
  nan_point.polylines.push_back({{{nan, 5}, {10, 10}}, 2, false});
  GuideLayout all;
  all.boxes.push_back({{{0, 0}, {5, 5}}, {}});
  all.dots.push_back({{20, 1}, 1});
  all.texts.push_back({"ab", {10, -10}, 4});

  // Text is centred on its position, 0.6 of its size wide per character: 5 * 0.6 * 10 = 30, so x
  // runs from 85 to 115. The non-ASCII string has 13 bytes but 5 scalars and must measure the
  // same.
  struct Case {
    const char* name;
    GuideLayout layout;
    Rect want;
  } cases[] = {
      {"empty", {}, {{0, 0}, {0, 0}}},
      {"single polyline point", poly, {{9, 9}, {11, 11}}},
      {"dot", dot, {{7, 7}, {13, 13}}},
      {"band", band, {{1, 2}, {3, 4}}},
      {"ascii text", with_text("hello", {100, 50}, 10), {{85, 45}, {115, 55}}},
      {"non-ascii text counts scalars", with_text("\xC3\xA9\xE2\x99\xAF\xF0\x9D\x84\x9E\xC3\xBC\xC3\xB1", {100, 50}, 10),
       {{85, 45}, {115, 55}}},
      {"empty text is zero wide", with_text("", {100, 50}, 10), {{100, 45}, {100, 55}}},
      {"nan ignored", nan_point, {{9, 4}, {11, 11}}},
      {"all lists", all, {{0, -12}, {21, 5}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounds(c.layout), c.want) << c.name;
  }
}

// With no usable coordinate left, the result is the zero rectangle of an empty layout.
TEST(GuideLayoutBounds, AllNanIsEmpty) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  GuideLayout l;
  l.dots.push_back({{nan, nan}, 1});
  EXPECT_EQ(bounds(l), (Rect{{0, 0}, {0, 0}}));
}

// Dash and gap are 4 and 3 times the width, so width 2 gives 8 and 6. Widths below 1, and NaN,
// count as 1.
TEST(DashPattern, HeldAtWidthOne) {
  struct Case {
    float width, dash, gap;
  } cases[] = {{0.5f, 4, 3}, {2, 8, 6}, {1, 4, 3}, {0, 4, 3}, {std::numeric_limits<float>::quiet_NaN(), 4, 3}};
  for (const auto& c : cases) {
    auto [d, g] = dash_pattern(c.width);
    EXPECT_EQ(d, c.dash) << c.width;
    EXPECT_EQ(g, c.gap) << c.width;
  }
}

TEST(SelectedItem, OrderAndRootMaps) {
  // Pins the numeric values: a kind inserted in the middle would move the later ones.
  EXPECT_EQ(static_cast<int>(SelectedKind::Stroke), 0);
  EXPECT_EQ(static_cast<int>(SelectedKind::FretboardDiagram), 16);
  EXPECT_EQ(static_cast<int>(SelectedKind::PianoStamp), 27);
  EXPECT_EQ(static_cast<int>(SelectedKind::PianoGuideNotch), 31);
  EXPECT_EQ(static_cast<int>(SelectedKind::PianoKeyboard), 33);
  EXPECT_EQ(kind_name(SelectedKind::LigadoHandle), "LigadoHandle");
  EXPECT_EQ(root_map_of(SelectedKind::PianoGuideNotch), "piano_guides_map");
  EXPECT_EQ(root_map_of(SelectedKind::MetricRulerStart), "metric_rulers_map");
  for (size_t i = 0; i < kSelectedKindCount; ++i) EXPECT_FALSE(root_map_of(SelectedKind(i)).empty()) << i;

  auto n = SelectedItem::piano_guide_notch("g1", 3);
  EXPECT_EQ(selected_item_id(n), "g1");
  EXPECT_EQ(n.notch, 3);
  EXPECT_NE(n, SelectedItem::piano_guide_notch("g1", 4));
  // Equality includes the notch, but same_mark looks past the notch and the part selected. The id
  // alone is not enough, as the PianoMark with the same "g1" shows.
  EXPECT_TRUE(same_mark(n, SelectedItem(SelectedKind::PianoGuideEnd, "g1")));
  EXPECT_FALSE(same_mark(n, SelectedItem(SelectedKind::PianoMark, "g1")));
}

}  // namespace
}  // namespace shared::tools
