/*
 * Checks how a drag turns into a slot on the round dials and where each slot is drawn. Negative y
 * points up; slot 0 sits at the top and the numbers run clockwise. Drags shorter than 14 pick
 * nothing. The harmony dial adds state: its inner ring picks a numeral, its outer ring a figure,
 * and earlier picks carry over between positions.
 */
#include "shared/piano/dial.h"

#include <gtest/gtest.h>

#include <limits>

namespace shared::piano {
namespace {

using Pick = std::optional<size_t>;

// The slot is the clockwise angle divided by the slot width, rounded. Straight right is 90
// degrees: 90/72 = 1.25 gives 1 of 5, 90/24 = 3.75 gives 4 of 15. Just left of the top rounds up
// to the slot count and must wrap to 0.
TEST(DialPick, EdgeCases) {
  struct Case {
    DragVector v;
    Pick pedal, fingering, touch;
  } cases[] = {
      {{0, -13.9f}, {}, {}, {}},
      {{0, -14}, 0, 0, 0},
      {{0, -20}, 0, 0, 0},
      {{20, 0}, 1, 4, 1},
      // Straight down is an exact half on the 5- and 15-slot dials: halves go away from zero.
      {{0, 20}, 3, 8, 2},
      {{-0.1f, -20}, 0, 0, 0},
      {{-20, 0}, 4, 11, 3},
      {{std::numeric_limits<float>::quiet_NaN(), 20}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pedal_dial_pick(c.v), c.pedal) << c.v.x << "," << c.v.y;
    EXPECT_EQ(fingering_dial_pick(c.v), c.fingering) << c.v.x << "," << c.v.y;
    EXPECT_EQ(touch_dial_pick(c.v), c.touch) << c.v.x << "," << c.v.y;
    EXPECT_EQ(dial_pick(5, c.v), c.pedal);
    EXPECT_EQ(dial_pick(15, c.v), c.fingering);
    EXPECT_EQ(dial_pick(4, c.v), c.touch);
  }
}

TEST(DialPick, ZeroSlotsPicksNothing) {
  EXPECT_EQ(dial_pick(0, {0, -40}), std::nullopt);
  EXPECT_EQ(dial_pick(0, {30, 30}), std::nullopt);
}

// Arguments are slot count and index, and a count of 0 is treated as 1. Slot 1 of 5 lies at 72
// degrees on radius 64: 64 sin 72 = 60.87 and -64 cos 72 = -19.78.
TEST(DialOffset, Positions) {
  auto [x0, y0] = dial_offset(0, 3);
  auto [x1, y1] = dial_offset(1, 3);
  EXPECT_EQ(x0, x1);
  EXPECT_EQ(y0, y1);
  EXPECT_NEAR(x1, 0, 1e-3);
  EXPECT_NEAR(y1, -64, 1e-3);
  auto [a, b] = dial_offset(5, 1);
  EXPECT_NEAR(a, 60.87, 0.01);
  EXPECT_NEAR(b, -19.78, 0.01);
  auto [c, d] = dial_offset(4, 1);
  EXPECT_NEAR(c, 64, 1e-3);
  EXPECT_NEAR(d, 0, 1e-3);
  auto [e, f] = harmony_offset(HarmonyRing::Figures, 0);
  EXPECT_NEAR(e, 0, 1e-4);
  EXPECT_NEAR(f, -100, 1e-4);
  auto [g, h] = harmony_offset(HarmonyRing::Numerals, 2);
  EXPECT_NEAR(g, 50, 1e-3);
  EXPECT_NEAR(h, 0, 1e-3);
}

TEST(HarmonyTrack, GestureSequence) {
  // One track object lives through all the steps, so each row depends on the rows before it.
  HarmonyDialTrack t;
  struct Step {
    DragVector v;
    std::optional<size_t> numeral, figure;
  } steps[] = {
      {{0, -50}, 0, {}},   // inner ring: numeral only
      {{60, -60}, 0, 1},   // outer ring keeps the numeral, figure from the direction
      {{0, -10}, 0, 1},    // back in the dead zone: nothing changes
      {{0, -50}, 0, {}},   // inner ring again drops the figure
      {{50, 0}, 2, {}},
  };
  for (const auto& s : steps) {
    t.track(s.v);
    EXPECT_EQ(t.numeral_slot, s.numeral) << s.v.x << "," << s.v.y;
    EXPECT_EQ(t.figure_slot, s.figure) << s.v.x << "," << s.v.y;
  }
}

// Starting in the outer ring, with no numeral to keep, sets both picks from the one direction.
TEST(HarmonyTrack, FirstPositionFromResetState) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    DragVector v;
    std::optional<size_t> numeral, figure;
  } cases[] = {
      {{-80, 0}, 6, 5},
      {{0, -100}, 0, 0},
      {{inf, 0}, {}, {}},
      {{std::numeric_limits<float>::quiet_NaN(), -50}, {}, {}},
      {{0, -13.99f}, {}, {}},
  };
  for (const auto& c : cases) {
    HarmonyDialTrack t;
    t.track(c.v);
    EXPECT_EQ(t.numeral_slot, c.numeral) << c.v.x << "," << c.v.y;
    EXPECT_EQ(t.figure_slot, c.figure) << c.v.x << "," << c.v.y;
    EXPECT_EQ(t.is_tap(), !c.numeral.has_value());
  }
}

}  // namespace
}  // namespace shared::piano
