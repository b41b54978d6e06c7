// The magic pen's thresholds on both sides: dwell, dead zone, cancel distance, slice edges.
#include "client/tools/magic_pen_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

namespace mp = client::magic_pen;
using Kind = mp::Dwell::Kind;

TEST(MagicPenRules, Dwell) {
  struct Row {
    float travel;
    double held;
    Kind want;
  };
  // Both limits are inclusive: 0.3 s opens, and so does a travel of exactly 8. A NaN travel is
  // refused however long the press is held.
  const Row rows[] = {{0, 0.29, Kind::Wait}, {0, 0.3, Kind::Open}, {8.0f, 0.3, Kind::Open},
                      {8.01f, 0.5, Kind::NotADwell}, {std::nanf(""), 0.5, Kind::NotADwell}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.travel);
    EXPECT_EQ(mp::classify_dwell(r.travel, r.held).kind, r.want);
  }
  // The wait still to go is 0.3 - 0.29 = 0.01 s, compared with a tolerance because the subtraction
  // is inexact in binary.
  EXPECT_NEAR(mp::classify_dwell(0, 0.29).repaint_after, 0.01, 1e-9);
}

TEST(MagicPenRules, SectorsDeadZoneAndCancel) {
  // Negative y is up. The dead zone ends at 22 inclusive.
  EXPECT_EQ(mp::sector(8, 0, -22.0f), 0u);
  EXPECT_FALSE(mp::sector(8, 0, -21.9f));
  // With no slices there is nothing to pick, whatever the distance.
  EXPECT_FALSE(mp::sector(0, 0, -50));
  EXPECT_EQ(mp::click_pick(8, 0, -320), 0u);
  EXPECT_FALSE(mp::click_pick(8, 0, -321));
  // Four slices: up 0, right 1, down 2, left 3; the edge between up and right is 45 degrees.
  EXPECT_EQ(mp::sector(4, 40, 0), 1u);
  EXPECT_EQ(mp::sector(4, 0, 40), 2u);
  EXPECT_EQ(mp::sector(4, -40, 0), 3u);
  // atan(30 / 31) is about 44 degrees from up, just inside slice 0; swapping the lengths gives
  // about 46, slice 1.
  EXPECT_EQ(mp::sector(4, 30, -31), 0u);
  EXPECT_EQ(mp::sector(4, 31, -30), 1u);
  // Slot directions agree with the slices.
  for (size_t n : {3u, 5u, 9u, 13u})
    for (size_t i = 0; i < n; ++i) {
      // The radius 90 lies between the dead zone and the cancel distance, so only the angle
      // decides.
      const float a = mp::spoke_offset(i, n);
      EXPECT_EQ(mp::sector(n, 90 * std::cos(a), 90 * std::sin(a)), i) << n << " " << i;
    }
}

TEST(MagicPenRules, RingsAndIds) {
  EXPECT_EQ(mp::ring_glyphs(client::tools::ToolType::LhFingering).size(), 6u);
  EXPECT_EQ(mp::ring_glyphs(client::tools::ToolType::Accidental)[0], "\u266F");
  EXPECT_TRUE(mp::ring_glyphs(client::tools::ToolType::Text).empty());
  EXPECT_EQ(mp::stamp_id_prefix(client::tools::ToolType::StringNumber), "string");
  EXPECT_EQ(mp::stamp_id_prefix(client::tools::ToolType::Eraser), "stamp");
}

}  // namespace
