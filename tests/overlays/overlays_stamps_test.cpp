// The stamp handlers on the real frame: the piano dials open at the press and place by the
// release at the press point; a click places a violin stamp or opens the notation dial; the
// guitar stamps' quick click opens the pie menu for the next click, and a still press opens it
// by time alone.
#include "rig.h"
#include "shared/model/stamps.h"
#include "shared/piano/records.h"

namespace overlays_test {
namespace {

namespace sp = shared::piano;
namespace sm = shared::model;
using client::tools::StampGesture;

// A pie menu's disc of that radius painted around c in the last frame.
bool dial_painted(const Rig& r, ImVec2 c, float radius) {
  for (const auto& s : r.h.shapes())
    if (s.kind == client::theme::RecordedShape::Kind::Circle && std::abs(s.radius - radius) < 0.01f &&
        std::abs(s.center.x - c.x) < 0.5f && std::abs(s.center.y - c.y) < 0.5f)
      return true;
  return false;
}

// Whole milliseconds until the repaint the last frame asked for; none when it asked for none.
std::optional<std::chrono::milliseconds> asked_repaint_in(Rig& r) {
  const auto d = r.h.ctx().repaint->deadline();
  if (!d) return std::nullopt;
  return std::max(1ms, std::chrono::ceil<std::chrono::milliseconds>(*d - r.h.clock().steady_now()));
}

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

// A quick click, then 200 ms later a click 30 points below it: the first click opens the pie
// menu at its point, the second release picks from there. One stamp, at the first point.
TEST(GuitarStampOnThePage, AQuickClickThenALaterClickPlacesOneStamp) {
  struct Case {
    ToolType tool;
    float radius;  // of the tool's pie menu
  };
  for (const Case c : {Case{ToolType::VemuStamp, 40}, Case{ToolType::LhFingering, 40}, Case{ToolType::Accidental, 96}}) {
    SCOPED_TRACE(int(c.tool));
    Rig r;
    r.app().current_tool = r.app().last_noted_tool = c.tool;
    const ImVec2 first = r.at(0, 0.4f, 0.3f), second(first.x, first.y + 30);
    r.click(first);
    r.frames(9);
    EXPECT_EQ(r.app().strings.stamp_gesture.stage, StampGesture::Stage::Menu);
    EXPECT_TRUE(dial_painted(r, first, c.radius));
    r.click(second);  // released 192 ms after the first
    r.frame();
    EXPECT_TRUE(r.app().strings.stamp_gesture.idle());
    const auto& side = r.app().sidecar();
    sm::PagePoint at{};
    switch (c.tool) {
      case ToolType::VemuStamp:
        ASSERT_EQ(side.vemu_stamps.size(), 1u);
        EXPECT_EQ(side.vemu_stamps.begin()->second.finger, sm::VemuFinger::M);  // the vector points down
        at = side.vemu_stamps.begin()->second.pos;
        break;
      case ToolType::LhFingering:
        ASSERT_EQ(side.lh_stamps.size(), 1u);
        EXPECT_EQ(side.lh_stamps.begin()->second.finger, sm::LhFinger::F3);
        at = side.lh_stamps.begin()->second.pos;
        break;
      default:
        ASSERT_EQ(side.accidental_stamps.size(), 1u);
        EXPECT_EQ(side.accidental_stamps.begin()->second.accidental, sm::Accidental::Natural);
        at = side.accidental_stamps.begin()->second.pos;
        break;
    }
    EXPECT_NEAR(at.x, 0.4f, 1e-3);
    EXPECT_NEAR(at.y, 0.3f, 1e-3);
  }
}

// No pointer event after the press (or after a quick click, or once a piano dial's drag stops):
// frames come only when the last one asked for a repaint, as the window's loop waits. The menu
// opens and is painted by time alone, well within 1.5 s, and the release then picks as usual.
TEST(StampDialsOnThePage, AStillPointerGetsItsMenuWithoutPointerEvents) {
  struct Case {
    const char* what;
    ToolType tool;
    bool held;  // else a quick click, then nothing
    float radius;
    size_t placed;   // by the release in the middle of the menu
    float moved = 0;  // points right after the press, then still
  };
  const Case cases[] = {
      {"right-hand fingering, held", ToolType::VemuStamp, true, 40, 0},
      {"accidental, held", ToolType::Accidental, true, 96, 1},
      {"accidental, a quick click", ToolType::Accidental, false, 96, 1},
      {"piano pedal, dragged 8 points, then held", ToolType::PianoPedal, true, 84, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.app().current_tool = r.app().last_noted_tool = c.tool;
    const ImVec2 p = r.at(0, 0.4f, 0.3f);
    r.move(p);
    r.h.button(0, true);
    r.frame();
    if (c.moved > 0) r.move(ImVec2(p.x + c.moved, p.y));
    if (!c.held) {
      r.h.button(0, false);
      r.frame();
    }
    const auto start = r.h.clock().steady_now();
    bool painted = false;
    for (int frames = 0; !painted && frames < 10; ++frames) {
      const auto wait = asked_repaint_in(r);
      ASSERT_TRUE(wait) << "the page sleeps with the menu still to come";
      r.frame(*wait);
      painted = dial_painted(r, p, c.radius);
    }
    EXPECT_TRUE(painted);
    EXPECT_LE(r.h.clock().steady_now() - start, 1500ms);
    EXPECT_EQ(r.app().strings.stamp_gesture.stage, StampGesture::Stage::Menu);
    if (c.held) {
      r.h.button(0, false);
    } else {
      r.h.button(0, true);
      r.frame();
      r.h.button(0, false);
    }
    r.frame();
    EXPECT_TRUE(r.app().strings.stamp_gesture.idle());
    const auto& side = r.app().sidecar();
    EXPECT_EQ(side.vemu_stamps.size() + side.accidental_stamps.size() + side.piano_stamps.size(), c.placed);
  }
}

}  // namespace
}  // namespace overlays_test
