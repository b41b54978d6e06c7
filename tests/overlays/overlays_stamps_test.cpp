// The stamp handlers on the real frame: the piano dials open at the press and place by the
// release at the press point; a click places a violin stamp or opens the notation dial; the
// guitar stamps' quick click opens the pie menu for the next click, and a still press opens it
// by time alone.
#include "client/model/barre_label.h"
#include "rig.h"
#include "shared/metric_ruler/records.h"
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
      {"piano fingering, held still", ToolType::PianoFingering, true, 84, 1},
      {"piano pedal, moved 1 point, then held", ToolType::PianoPedal, true, 84, 1, 1},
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

// Held still 800 ms at p (the piano dials open at 0.5 s and show 125 ms later).
void hold(Rig& r, ImVec2 p) {
  r.move(p);
  r.h.button(0, true);
  r.frame();
  r.frames(50);
}

sm::PagePoint page_point(Rig& r, ImVec2 p) {
  const ImRect pg = r.page(0);
  return {(p.x - pg.Min.x) / pg.GetWidth(), (p.y - pg.Min.y) / pg.GetHeight()};
}

// Escape while a fingering dial is held open ends it: the release places nothing, and with the
// tool armed again one click places one stamp, at the click.
TEST(PianoDialOnThePage, EscapeEndsAHeldDialAndTheNextClickPlacesAlone) {
  Rig r;
  r.app().current_tool = r.app().last_noted_tool = ToolType::PianoFingering;
  const ImVec2 a = r.at(0, 0.4f, 0.3f), b = r.at(0, 0.6f, 0.5f);
  hold(r, a);
  ASSERT_TRUE(dial_painted(r, a, 84));
  r.key(Key::Escape);
  r.h.button(0, false);
  r.frame();
  EXPECT_FALSE(dial_painted(r, a, 84));
  EXPECT_TRUE(r.app().sidecar().piano_stamps.empty());
  r.app().current_tool = ToolType::PianoFingering;
  r.frame();
  r.click(b);
  r.frame();
  const auto& stamps = r.app().sidecar().piano_stamps;
  ASSERT_EQ(stamps.size(), 1u);
  EXPECT_NEAR(stamps.begin()->second.pos.x, 0.6f, 1e-3);
  EXPECT_NEAR(stamps.begin()->second.pos.y, 0.5f, 1e-3);
}

// Each placed piano stamp is selected; the next press held still opens its dial all the same.
TEST(PianoDialOnThePage, TwoHeldPressesInARowEachShowTheDial) {
  Rig r;
  r.app().current_tool = r.app().last_noted_tool = ToolType::PianoFingering;
  const ImVec2 presses[] = {r.at(0, 0.3f, 0.3f), r.at(0, 0.6f, 0.3f)};
  for (const ImVec2 p : presses) {
    hold(r, p);
    EXPECT_TRUE(dial_painted(r, p, 84));
    r.h.button(0, false);
    r.frame();
    EXPECT_TRUE(r.app().selection);  // the stamp just placed
  }
  const auto& stamps = r.app().sidecar().piano_stamps;
  ASSERT_EQ(stamps.size(), 2u);
  for (const auto& [id, s] : stamps) EXPECT_EQ(s.symbol, sp::PianoSymbol::Finger1);  // released in place
}

// The pen on the real frame: a click leaves a dot, painted at the press; a short drag's stroke
// starts at the press, not where the toolkit's drag threshold was crossed.
TEST(PenOnThePage, ADotAndAShortStrokeStartAtThePress) {
  Rig r;
  r.app().current_tool = r.app().last_noted_tool = ToolType::Pencil;
  r.app().live.pen_style = {{3, 200, 7, 255}, 4.0f};
  const auto green = [&](ImVec2 p) { return (r.h.color_at(p) & 0xFFFFFFu) == 0x07C803u; };
  const ImVec2 dot = r.at(0, 0.3f, 0.3f);
  r.click(dot);
  r.frame();
  const auto& strokes = r.app().sidecar().strokes;
  ASSERT_EQ(strokes.size(), 1u);
  const auto first = strokes.begin()->second;
  ASSERT_EQ(first.points.size(), 2u);
  EXPECT_NEAR(first.points[0].x, 0.3f, 1e-4);
  EXPECT_NEAR(first.points[0].y, 0.3f, 1e-4);
  EXPECT_TRUE(green(dot));
  EXPECT_TRUE(green(ImVec2(dot.x + 1, dot.y)));
  EXPECT_FALSE(green(ImVec2(dot.x + 4, dot.y)));

  const ImVec2 q = r.at(0, 0.5f, 0.5f);
  r.move(q);
  r.h.button(0, true);
  r.frame();
  for (int i = 1; i <= 4; ++i) r.move(ImVec2(q.x + 4.0f * float(i), q.y));
  r.h.button(0, false);
  r.frame();
  r.frame();
  ASSERT_EQ(strokes.size(), 2u);
  for (const auto& [id, s] : strokes) {
    if (id == first.id) continue;
    EXPECT_NEAR(s.points.front().x, page_point(r, q).x, 1e-5);
    EXPECT_NEAR(s.points.front().y, page_point(r, q).y, 1e-5);
    EXPECT_NEAR(s.points.back().x, page_point(r, ImVec2(q.x + 16, q.y)).x, 1e-4);
  }
  EXPECT_TRUE(green(ImVec2(q.x + 1, q.y)));
}

// Where the marks of colour `ink` are painted in the last frame (the middle of their first
// triangle), and whether anything visible is drawn over that point after them.
struct Ink {
  std::optional<ImVec2> at;
  bool covered = false;
};
Ink ink_of(const Rig& r, uint8_t red, uint8_t green, uint8_t blue) {
  const auto inked = [&](ImU32 c) {
    return (c & 0xFF) == red && ((c >> 8) & 0xFF) == green && ((c >> 16) & 0xFF) == blue && (c >> 24) != 0;
  };
  const auto covers = [](ImVec2 p, ImVec2 a, ImVec2 b, ImVec2 c) {
    const auto side = [](ImVec2 o, ImVec2 u, ImVec2 v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
    const float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
    return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
  };
  Ink out;
  for (int pass = 0; pass < 2; ++pass) {
    const ImDrawData* dd = r.h.draw_data();
    for (int l = 0; l < dd->CmdListsCount; ++l) {
      const ImDrawList* dl = dd->CmdLists[l];
      for (const ImDrawCmd& cmd : dl->CmdBuffer) {
        for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
          const ImDrawVert* v[3];
          for (unsigned k = 0; k < 3; ++k) v[k] = &dl->VtxBuffer[cmd.VtxOffset + dl->IdxBuffer[cmd.IdxOffset + i + k]];
          if ((v[0]->col >> 24) == 0 && (v[1]->col >> 24) == 0 && (v[2]->col >> 24) == 0) continue;
          const bool mark = inked(v[0]->col) && inked(v[1]->col) && inked(v[2]->col);
          if (pass == 0) {
            if (mark && !out.at)
              out.at = ImVec2((v[0]->pos.x + v[1]->pos.x + v[2]->pos.x) / 3, (v[0]->pos.y + v[1]->pos.y + v[2]->pos.y) / 3);
            continue;
          }
          const ImVec2 p = *out.at;
          if (p.x < cmd.ClipRect.x || p.y < cmd.ClipRect.y || p.x >= cmd.ClipRect.z || p.y >= cmd.ClipRect.w) continue;
          if (covers(p, v[0]->pos, v[1]->pos, v[2]->pos)) out.covered = !mark;
        }
      }
    }
    if (!out.at) break;
  }
  return out;
}

// A mark under an open dial stays under it: the dial's disc is drawn over the mark's ink.
TEST(OpenDialsOnThePage, AreDrawnAboveTheMarks) {
  namespace mr = shared::metric_ruler;
  const shared::model::Color green{3, 200, 7, 255};
  struct Case {
    const char* what;
    ToolType tool;
    float below;  // the press, this many points below the mark
    int mark;     // 0 a right-hand "p" stamp, 1 a text, 2 a metric ruler
  };
  const Case cases[] = {
      {"a right-hand p under the fingering dial's top slot", ToolType::PianoFingering, 64, 0},
      {"a text under the accidental pie", ToolType::Accidental, 30, 1},
      {"a metric ruler under the accidental pie", ToolType::Accidental, 30, 2},
      {"a stamp under the pedal dial", ToolType::PianoPedal, 30, 0},
      {"a text under the notation dial", ToolType::Notation, 30, 1},
      {"a stamp under the barre dial", ToolType::Barre, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    const PagePoint q{0.5f, 0.3f};
    if (c.mark == 0) {
      sm::VemuStampData st{"vemu-1", "ana", 0, q, sm::VemuFinger::P, green, 24};
      r.app().sidecar().vemu_stamps[st.id] = st;
      client::app::write_record(r.app(), "vemu_stamps_map", st);
    } else if (c.mark == 1) {
      sm::TextData t{"t1", "ana", 0, q, "mark", green, 16};
      r.app().sidecar().texts[t.id] = t;
      client::app::write_record(r.app(), "texts_map", t);
    } else {
      mr::MetricRulerData m;
      m.id = "r1";
      m.author = "ana";
      m.start = {q.x, q.y};
      m.end = {q.x + 0.05f, q.y};
      m.color = green;
      r.app().sidecar().metric_rulers[m.id] = m;
      client::app::write_record(r.app(), "metric_rulers_map", m);
    }
    r.app().current_tool = r.app().last_noted_tool = c.tool;
    r.frame();
    ASSERT_TRUE(ink_of(r, 3, 200, 7).at) << "the mark is not painted";
    const ImVec2 mark = r.at(0, q.x, q.y);
    const ImVec2 press(mark.x, mark.y + c.below);
    if (c.tool == ToolType::Notation) {
      r.click(press);
      r.frame();
    } else if (c.tool == ToolType::Barre) {  // a barre just drawn there, waiting for its label
      const float y = q.y + c.below / r.page(0).GetHeight();
      r.app().strings.barre_dial.pending = client::barre_label::PendingBarre{0, {q.x, y}, {q.x + 0.2f, y}};
      r.frame();
    } else {
      r.move(press);
      r.h.button(0, true);
      r.frames(50);  // held 800 ms: the dial shows
    }
    const Ink ink = ink_of(r, 3, 200, 7);
    ASSERT_TRUE(ink.at);
    EXPECT_TRUE(ink.covered) << "ink at " << ink.at->x << ", " << ink.at->y;
  }
}

}  // namespace
}  // namespace overlays_test
