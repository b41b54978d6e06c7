// The stamp handlers on the real frame: the piano dials open at the press and place by the
// release at the press point; a click places a violin stamp or opens the notation dial.
#include "rig.h"
#include "shared/piano/records.h"

namespace overlays_test {
namespace {

namespace sp = shared::piano;

TEST(PianoDialOnThePage, TheReleasePicksAndTheStampLandsAtThePress) {
  struct Case {
    const char* what;
    float dx;  // pointer right of the press at the release; 0: a click
    sp::PianoSymbol symbol;
  };
  const Case cases[] = {
      {"a click places the armed pedal", 0, sp::PianoSymbol::PedalDown},
      {"a drag 60 points right picks the second slice", 60, sp::PianoSymbol::PedalUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.app().current_tool = ToolType::PianoPedal;
    const ImVec2 press = r.at(0, 0.5f, 0.3f);
    if (c.dx == 0) {
      r.click(press);
    } else {
      r.move(press);
      r.h.button(0, true);
      r.frame();
      for (float x = 10; x <= c.dx; x += 10) r.move(ImVec2(press.x + x, press.y));
      EXPECT_FALSE(r.app().strings.stamp_gesture.idle());  // the dial is open while the drag goes on
      r.h.button(0, false);
      r.frame();
    }
    EXPECT_TRUE(r.app().strings.stamp_gesture.idle());
    const auto& stamps = r.app().sidecar().piano_stamps;
    ASSERT_EQ(stamps.size(), 1u);
    const auto& s = stamps.begin()->second;
    EXPECT_EQ(s.symbol, c.symbol);
    EXPECT_NEAR(s.pos.x, 0.5f, 1e-3);
    EXPECT_NEAR(s.pos.y, 0.3f, 1e-3);
  }
}

TEST(ClickStampsOnThePage, ViolinStampAndNotationDial) {
  Rig r;
  r.app().current_tool = ToolType::ViolinBow;
  r.click(r.at(0, 0.4f, 0.4f));
  ASSERT_EQ(r.app().sidecar().violin_stamps.size(), 1u);
  EXPECT_NEAR(r.app().sidecar().violin_stamps.begin()->second.pos.x, 0.4f, 1e-3);

  // The notation tool: a click opens the dial there, the next click above picks.
  r.app().selection.reset();
  r.app().current_tool = ToolType::Notation;
  const ImVec2 c = r.at(0, 0.5f, 0.5f);
  r.click(c);
  ASSERT_TRUE(r.app().strings.notation.is_open());
  EXPECT_TRUE(r.app().sidecar().notation_stamps.empty());
  r.click(ImVec2(c.x, c.y - 60));
  EXPECT_FALSE(r.app().strings.notation.is_open());
  ASSERT_EQ(r.app().sidecar().notation_stamps.size(), 1u);
  const auto& s = r.app().sidecar().notation_stamps.begin()->second;
  EXPECT_EQ(s.symbol, shared::model::NotationSymbol::Fermata);
  EXPECT_NEAR(s.pos.x, 0.5f, 1e-3);
  EXPECT_NEAR(s.pos.y, 0.5f, 1e-3);
}

}  // namespace
}  // namespace overlays_test
