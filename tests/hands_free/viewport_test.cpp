/*
 * Checks the scroll arithmetic and the animation that carries it out, using plain numbers for
 * offsets and times. The first test gives BoardGeometry an offset, an action and a percentage and
 * compares the target; the second passes commands and hand-picked seconds to ScrollDriver, feeding
 * each returned offset back into the geometry.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "client/hands_free/viewport.h"

namespace vp = client::hands_free::viewport;
using vp::NavAction;

TEST(Viewport, SnapAndTargets) {
  // Steps of 0.05 between 0.05 and 1; NaN falls back to 0.3.
  struct {
    float in, out;
  } snaps[] = {{0.33f, 0.35f}, {0.01f, 0.05f}, {NAN, 0.3f}, {0.325f, 0.35f}, {7.0f, 1.0f}};
  for (auto s : snaps) EXPECT_FLOAT_EQ(vp::snap_scroll_percent(s.in), s.out) << s.in;

  vp::BoardGeometry g{{0, 1100, 2200}, 1000, 800, 10000};
  // A scroll moves by the snapped share of the 800 view: 0.33 becomes 0.35, so 1000 + 280 = 1280.
  // At 1105 the board counts as on page 1100, so PageUp goes to 0, while from 1300 it returns to
  // 1100.
  struct Case {
    float offset;
    NavAction a;
    float pct;
    float want;
  } cases[] = {
      {1000, NavAction::ScrollDown, 0.3f, 1240},  {1000, NavAction::ScrollDown, 0.33f, 1280},
      {1000, NavAction::ScrollDown, 0.01f, 1040}, {100, NavAction::ScrollUp, 0.3f, 0},
      {1105, NavAction::PageDown, 0.3f, 2200},    {1105, NavAction::PageUp, 0.3f, 0},
      {1300, NavAction::PageUp, 0.3f, 1100},      {1095, NavAction::PageDown, 0.3f, 2200},  // within 8 of 1100
      {2300, NavAction::PageDown, 0.3f, 9200},    // the content height, clamped to max_offset
      {0, NavAction::PageUp, 0.3f, 0},
  };
  for (auto c : cases) {
    g.offset = c.offset;
    EXPECT_FLOAT_EQ(g.target_for(c.a, c.pct), c.want) << c.offset << " " << int(c.a);
  }
  // Without page tops PageDown stays put and PageUp goes to the start.
  vp::BoardGeometry none{{}, 300, 800, 10000};
  EXPECT_FLOAT_EQ(none.target_for(NavAction::PageDown, 0.3f), 300);
  EXPECT_FLOAT_EQ(none.target_for(NavAction::PageUp, 0.3f), 0);
  vp::BoardGeometry below{{50, 900}, 0, 800, 2000};
  EXPECT_FLOAT_EQ(below.target_for(NavAction::PageDown, 0.3f), 50);
}

TEST(Viewport, DriverOnAFakeClock) {
  vp::ScrollDriver d;
  vp::BoardGeometry g{{0, 1100, 2200}, 1000, 800, 10000};
  vp::ExecutedScroll down{NavAction::ScrollDown, 0.3f}, up{NavAction::ScrollUp, 0.3f};
  EXPECT_FALSE(d.step(g, {}, 0.0));
  // Two commands in one frame: only the newest moves the board.
  std::vector<vp::ExecutedScroll> two{down, up};
  auto o = d.step(g, two, 10.0);
  ASSERT_TRUE(o);
  EXPECT_FLOAT_EQ(*o, 1000);
  EXPECT_TRUE(d.is_animating());
  // Store the result before the next step: a differing offset reads as scrolling by hand.
  g.offset = *o;
  o = d.step(g, {}, 10.14);  // t = 0.5
  ASSERT_TRUE(o);
  // Halfway through the 0.28 s, three quarters of the way is done: 1000 - 180 = 820.
  EXPECT_FLOAT_EQ(*o, 1000 + 0.75f * (760 - 1000));
  g.offset = *o;
  o = d.step(g, {}, 10.28);
  ASSERT_TRUE(o);
  EXPECT_FLOAT_EQ(*o, 760);  // the target exactly
  EXPECT_FALSE(d.is_animating());
  g.offset = 760;
  EXPECT_FALSE(d.step(g, {}, 10.3));

  // A command whose target is the offset starts nothing.
  vp::BoardGeometry top{{0}, 0, 800, 700};
  std::vector<vp::ExecutedScroll> one{down};
  // Content of 700 fits the 800 view, so the target is clamped to 0.
  EXPECT_FALSE(d.step(top, one, 11.0));
  EXPECT_FALSE(d.is_animating());

  // Scrolling by hand stops the animation at the next step.
  g.offset = 1000;
  o = d.step(g, one, 20.0);
  ASSERT_TRUE(o);
  g.offset = *o + 40;
  EXPECT_FALSE(d.step(g, {}, 20.1));
  EXPECT_FALSE(d.is_animating());
}
