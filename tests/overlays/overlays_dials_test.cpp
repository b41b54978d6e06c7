// The dials that wait on a page for a choice: the barre dial's reach and slices, the notation
// dial's opening frame, the piano-guide dial's phases.
#include <cmath>
#include <numbers>

#include "client/tools/string_tools.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "rig.h"
#include "shared/piano/guide.h"
#include "shared/piano/records.h"

namespace overlays_test {
namespace {

ImVec2 polar(ImVec2 c, float degrees_clockwise_from_up, float r) {
  const float a = degrees_clockwise_from_up * std::numbers::pi_v<float> / 180.0f;
  return ImVec2(c.x + r * std::sin(a), c.y - r * std::cos(a));
}

struct BarreRig : Rig {
  BarreRig() {
    app().live.barre_style = {{5, 6, 7, 255}, 3.0f, "", "C"};
    app().strings.barre_dial.pending = client::barre_label::PendingBarre{0, {0.5f, 0.3f}, {0.7f, 0.3f}};
    frame();
  }
  ImVec2 centre() { return at(0, 0.5f, 0.3f); }
  std::optional<std::string> only_label() {
    const auto& b = app().sidecar().barres;
    if (b.size() != 1) return std::nullopt;
    return b.begin()->second.label;
  }
};

TEST(BarreDial, ReachAndSlices) {
  struct Case {
    const char* what;
    float angle, distance;
    std::optional<std::string> label;  // none: closed without a barre
  };
  const Case cases[] = {
      {"9 points", 90, 9, std::nullopt},      {"10 points", 90, 10, "C.V"},
      {"320 points", 90, 320, "C.V"},         {"321 points", 90, 321, std::nullopt},
      {"straight up", 0, 100, "C.I"},          {"30 degrees", 30, 100, "C.II"},
      {"340 degrees", 340, 100, "C.XV"},       {"350 degrees", 350, 100, "C.I"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BarreRig r;
    r.click(polar(r.centre(), c.angle, c.distance));
    EXPECT_FALSE(r.app().strings.barre_dial.pending);
    EXPECT_EQ(r.only_label(), c.label);
    if (c.label) {
      const auto& b = r.app().sidecar().barres.begin()->second;
      EXPECT_EQ(b.start, (PagePoint{0.5f, 0.3f}));
      EXPECT_EQ(b.end, (PagePoint{0.7f, 0.3f}));
      EXPECT_EQ(b.color, (shared::model::Color{5, 6, 7, 255}));
      EXPECT_EQ(b.thickness, 3.0f);
      EXPECT_EQ(r.stored<shared::model::BarreData>("barres_map", b.id), b);
      EXPECT_EQ(r.m().targets.barre, b.id);
    }
  }
}

TEST(BarreDial, OffThePageAnyClickCloses) {
  BarreRig r;
  const ImRect p = r.page(0);
  r.click(ImVec2(p.Max.x + 5, r.centre().y));
  EXPECT_FALSE(r.app().strings.barre_dial.pending);
  EXPECT_TRUE(r.app().sidecar().barres.empty());
}

// A relabel keeps the barre's id, ends, colour and thickness; in a room the snapshot follows
// too, so a later Save keeps the new label.
TEST(BarreDial, RelabelChangesOnlyTheLabel) {
  for (bool room : {false, true}) {
    SCOPED_TRACE(room ? "room" : "local");
    Rig r;
    if (room) r.join_room();
    shared::model::BarreData b{"b1", "bo", 0, {0.5f, 0.3f}, {0.8f, 0.3f}, "C.II", {1, 1, 1, 255}, 9};
    r.app().sidecar().barres[b.id] = b;
    client::app::write_record(r.app(), "barres_map", b);
    r.app().live.barre_style = {{5, 6, 7, 255}, 3.0f, "\u00BD", "B"};
    r.app().strings.barre_dial.edited_id = "b1";
    r.frame();
    r.click(polar(r.at(0, 0.5f, 0.3f), 0, 50));
    auto want = b;
    want.label = "\u00BDB.I";
    EXPECT_EQ(r.stored<shared::model::BarreData>("barres_map", "b1"), want);
    EXPECT_EQ(r.app().sidecar().barres.at("b1"), want);
    EXPECT_FALSE(r.app().strings.barre_dial.edited_id);
  }
}

TEST(NotationDial, TheOpeningClickPicksNothing) {
  Rig r;
  client::app::open_notation_dial(r.app(), 0, {0.5f, 0.5f});
  const ImVec2 c = r.at(0, 0.5f, 0.5f);
  // Pressed before, released on the dial's first frame: ignored.
  r.move(polar(c, 0, 60));
  r.h.button(0, true);
  r.frame();
  client::app::open_notation_dial(r.app(), 0, {0.5f, 0.5f});
  r.h.button(0, false);
  r.frame();
  EXPECT_TRUE(r.app().strings.notation.is_open());
  EXPECT_TRUE(r.app().sidecar().notation_stamps.empty());
  // The next click picks the slice straight up.
  r.click(polar(c, 0, 60));
  EXPECT_FALSE(r.app().strings.notation.is_open());
  ASSERT_EQ(r.app().sidecar().notation_stamps.size(), 1u);
  const auto& s = r.app().sidecar().notation_stamps.begin()->second;
  EXPECT_EQ(s.symbol, shared::model::NotationSymbol::Fermata);
  EXPECT_EQ(s.pos, (PagePoint{0.5f, 0.5f}));
  // Within 10 points of the centre: closed without a stamp.
  client::app::open_notation_dial(r.app(), 0, {0.5f, 0.5f});
  r.frame();
  r.click(polar(c, 0, 9));
  EXPECT_FALSE(r.app().strings.notation.is_open());
  EXPECT_EQ(r.app().sidecar().notation_stamps.size(), 1u);
}

TEST(NotationDial, DrawnInsideTheVisiblePage) {
  Rig r;
  client::app::open_notation_dial(r.app(), 0, {0.0f, 0.0f});
  r.frame();
  const auto c = r.app().strings.notation.drawn_center;
  ASSERT_TRUE(c);
  const ImRect p = r.page(0);
  EXPECT_NEAR(c->first, p.Min.x + 152, 0.5f);
  EXPECT_GE(c->second, p.Min.y + 152 - 0.5f);
}

TEST(PianoGuideDial, EscapeDiscardsAndACentrePressKeepsTheStyle) {
  using shared::piano::PianoGuideKind;
  {
    Rig r;
    r.m().pending_guide = client::app::PendingPianoGuide{std::nullopt, {0.2f, 0.4f}, {0.4f, 0.4f}, 0,
                                                         PianoGuideKind::Substitution};
    r.frame();
    r.key(Key::Escape);
    EXPECT_FALSE(r.m().pending_guide);
    EXPECT_TRUE(r.app().sidecar().piano_guides.empty());
  }
  Rig r;
  const auto armed = r.m().piano.guide_style;
  const auto saved = r.app().history().config.last_piano_guide_style;
  r.m().pending_guide = client::app::PendingPianoGuide{std::nullopt, {0.2f, 0.4f}, {0.4f, 0.4f}, 0,
                                                       PianoGuideKind::Substitution};
  const ImVec2 end = r.at(0, 0.4f, 0.4f);
  // The release that ended the drag, near the end point: the dial waits for a press.
  r.move(end);
  r.h.button(0, true);
  r.frame();
  r.h.button(0, false);
  r.frame();
  ASSERT_TRUE(r.m().pending_guide);
  // A press within 14 points of the centre picks nothing: the armed style, nothing saved.
  r.click(ImVec2(end.x + 10, end.y));
  EXPECT_FALSE(r.m().pending_guide);
  ASSERT_EQ(r.app().sidecar().piano_guides.size(), 1u);
  EXPECT_EQ(r.app().sidecar().piano_guides.begin()->second.style, armed);
  EXPECT_EQ(r.app().history().config.last_piano_guide_style, saved);
}


// A Mover double-click on a barre's body opens its label dial; the double-click picks nothing.
TEST(BarreDial, MoverDoubleClickOpensTheDialWithoutRelabelling) {
  Rig r;
  shared::model::BarreData b{"b1", "ana", 0, {0.3f, 0.3f}, {0.6f, 0.3f}, "C.II", {1, 1, 1, 255}, 3};
  r.app().sidecar().barres[b.id] = b;
  client::app::write_record(r.app(), "barres_map", b);
  r.app().current_tool = r.app().last_noted_tool = ToolType::Mover;
  r.frame();
  const ImVec2 body = r.at(0, 0.45f, 0.3f);
  r.click(body);
  r.click(body);
  r.frames(2);
  EXPECT_EQ(r.app().strings.barre_dial.edited_id, "b1");
  EXPECT_EQ(r.stored<shared::model::BarreData>("barres_map", "b1")->label, "C.II");
  // The next click picks.
  r.click(polar(r.at(0, 0.3f, 0.3f), 0, 50));
  EXPECT_FALSE(r.app().strings.barre_dial.edited_id);
  EXPECT_EQ(r.stored<shared::model::BarreData>("barres_map", "b1")->label, "C.I");
}

// However long the drag, its release opens the dial: the release point is the guide's end.
TEST(PianoGuideDial, ALongDragWaitsForThePick) {
  for (float length : {60.0f, 200.0f}) {
    SCOPED_TRACE(length);
    Rig r;
    r.app().current_tool = r.app().last_noted_tool = ToolType::PianoSubstitution;
    r.frame();
    const ImVec2 from = r.at(0, 0.2f, 0.4f);
    r.move(from);
    r.h.button(0, true);
    r.frame();
    for (int i = 1; i <= 10; ++i) r.move(ImVec2(from.x + length * float(i) / 10, from.y));
    r.h.button(0, false);
    r.frame();
    r.frame();
    ASSERT_TRUE(r.m().pending_guide);
    EXPECT_TRUE(r.m().pending_guide->dial_anchor);
    EXPECT_TRUE(r.app().sidecar().piano_guides.empty());
  }
}

// With the dial waiting for its press, a press off the board (a tool button, a menu) does not
// answer it: a tool change drops the guide unwritten, a menu leaves it waiting; the next press on
// the board answers it.
TEST(PianoGuideDial, APressOffTheBoardIsNotItsAnswer) {
  namespace tb = client::ui::toolbars;
  struct Case {
    const char* what;
    ToolType tool;
    const char* press;  // the item pressed: a tool button, or a menu title
    ToolType armed_after;
  };
  const Case cases[] = {
      {"Hands, then Touch", ToolType::PianoHands, "Touch", ToolType::PianoTouch},
      {"Substitution, then Hands", ToolType::PianoSubstitution, "Hands", ToolType::PianoHands},
      {"Substitution, then the File menu", ToolType::PianoSubstitution, "File", ToolType::PianoSubstitution},
  };
  for (ImVec2 window : {ImVec2(1280, 800), ImVec2(800, 600)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(int(window.x)));
      Rig r(2, 800, 1000, window);
      tb::ItemLog log;
      tb::set_item_log(&log);
      r.app().tools.switches.show_piano_toolbar = true;
      r.app().tools.switches.piano_toolbar_grouped = false;
      r.app().current_tool = r.app().last_noted_tool = c.tool;
      r.frames(2);
      const ImVec2 from = r.at(0, 0.2f, 0.3f);
      r.move(from);
      r.h.button(0, true);
      r.frame();
      for (int i = 1; i <= 10; ++i) r.move(ImVec2(from.x + 10.0f * float(i), from.y));
      r.h.button(0, false);
      r.frames(2);
      ASSERT_TRUE(r.m().pending_guide);
      ASSERT_TRUE(r.m().pending_guide->dial_anchor);
      const tb::ItemRecord* item = log.find(c.press);
      ASSERT_TRUE(item) << c.press;
      r.click(item->rect.center());
      r.frames(2);
      EXPECT_TRUE(r.app().sidecar().piano_guides.empty()) << "the press off the board wrote the guide";
      EXPECT_EQ(r.app().current_tool, c.armed_after);
      EXPECT_EQ(bool(r.m().pending_guide), c.armed_after == c.tool);
      if (r.m().pending_guide) {
        r.key(Key::Escape);  // the menu
        r.click(ImVec2(from.x + 100, from.y - 50));
        EXPECT_EQ(r.app().sidecar().piano_guides.size(), 1u) << "a press on the board did not answer the dial";
      }
      tb::set_item_log(nullptr);
    }
  }
}

// Dials opened low on a page that runs past the window: the disc is drawn inside the board (its
// centre moved up), while the mark keeps the point it belongs to. A dial picked by a click reads
// the pointer from the drawn centre; a flick dial still reads it from the press.
const client::theme::RecordedShape* disc(Rig& r, float radius) {
  for (const auto& s : r.h.shapes())
    if (s.kind == client::theme::RecordedShape::Kind::Circle && std::fabs(s.radius - radius) < 0.01f) return &s;
  return nullptr;
}

bool disc_inside(Rig& r, const client::theme::RecordedShape& d) {
  return inside(r.board(), ImRect(d.center.x - d.radius, d.center.y - d.radius, d.center.x + d.radius,
                                  d.center.y + d.radius));
}

TEST(DialsLowOnThePage, ClickDialsAreDrawnInsideAndPickFromWhereTheyShow) {
  {
    SCOPED_TRACE("barre dial");
    Rig r;
    const PagePoint start = r.low_on_page(0.5f, 20);
    r.app().live.barre_style = {{5, 6, 7, 255}, 3.0f, "", "C"};
    r.app().strings.barre_dial.pending = client::barre_label::PendingBarre{0, start, {0.7f, start.y}};
    r.frame();
    const auto* d = disc(r, 92);
    ASSERT_TRUE(d);
    EXPECT_TRUE(disc_inside(r, *d));
    EXPECT_LT(d->center.y, r.at(0, start.x, start.y).y - 50);
    r.click(polar(d->center, 0, 50));  // straight up from the drawn centre
    const auto& b = r.app().sidecar().barres;
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b.begin()->second.label, "C.I");
    EXPECT_EQ(b.begin()->second.start, start);
  }
  {
    SCOPED_TRACE("piano-guide dial");
    Rig r;
    r.app().current_tool = r.app().last_noted_tool = ToolType::PianoSubstitution;
    r.frame();
    const PagePoint low = r.low_on_page(0.2f, 10);
    const ImVec2 from = r.at(0, low.x, low.y);
    r.move(from);
    r.h.button(0, true);
    r.frame();
    for (int i = 1; i <= 10; ++i) r.move(ImVec2(from.x + 8.0f * float(i), from.y));
    r.h.button(0, false);
    r.frame();
    r.frame();
    ASSERT_TRUE(r.m().pending_guide);
    ASSERT_TRUE(r.m().pending_guide->dial_anchor);  // the release at the guide's end waits for a press
    const auto end = r.m().pending_guide->end;
    const auto armed = r.m().piano.guide_style;
    const auto* d = disc(r, 84);
    ASSERT_TRUE(d);
    EXPECT_TRUE(disc_inside(r, *d));
    r.click(polar(d->center, 0, 50));
    ASSERT_EQ(r.app().sidecar().piano_guides.size(), 1u);
    const auto& g = r.app().sidecar().piano_guides.begin()->second;
    EXPECT_EQ(g.end, end);
    EXPECT_EQ(g.style, shared::piano_guide::with_dial_pick(armed, g.kind, 0));  // the slice straight up
  }
}

// Pressed 10 points above the board's bottom and held: the dial is drawn higher, inside the board,
// and the slice picked (and lit) is the one under the pointer as drawn; the mark goes at the press.
// Released where it was pressed, the dial gives what its dead zone gives, wherever it is drawn.
TEST(DialsLowOnThePage, FlickDialsAreDrawnInsideAndPickFromWhereTheyShow) {
  namespace sm = shared::model;
  namespace sp = shared::piano;
  struct Case {
    const char* what;
    ToolType tool;
    float radius;
    float angle, distance;  // the release from the drawn centre, clockwise from up; 0: in place
    int value;              // the stamp's accidental, finger or piano symbol; -1: none placed
  };
  const Case cases[] = {
      {"accidentals, toward Flat", ToolType::Accidental, 96, 120, 60, int(sm::Accidental::Flat)},
      {"accidentals, toward Natural", ToolType::Accidental, 96, 240, 60, int(sm::Accidental::Natural)},
      {"accidentals, released in place: the armed sharp", ToolType::Accidental, 96, 0, 0, int(sm::Accidental::Sharp)},
      {"right-hand fingers, released in place: nothing", ToolType::VemuStamp, 40, 0, 0, -1},
      {"piano pedal, released in place: the armed pedal", ToolType::PianoPedal, 84, 0, 0, int(sp::PianoSymbol::PedalDown)},
      {"piano pedal, toward the third slice", ToolType::PianoPedal, 84, 144, 50, int(sp::PianoSymbol::UnaCorda)},
      {"piano pedal, toward the fourth slice", ToolType::PianoPedal, 84, 216, 50, int(sp::PianoSymbol::TreCorde)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.app().current_tool = r.app().last_noted_tool = c.tool;
    r.frame();
    const PagePoint low = r.low_on_page(0.5f, 10);
    const ImVec2 press = r.at(0, low.x, low.y);
    r.move(press);
    r.h.button(0, true);
    r.frame();
    for (int i = 0; i < 50; ++i) r.frame();  // 800 ms held: the press counts as held, its dial shows
    const auto* d = disc(r, c.radius);
    ASSERT_TRUE(d);
    EXPECT_TRUE(disc_inside(r, *d));
    EXPECT_LT(d->center.y, press.y - 20);
    const ImVec2 to = c.distance > 0 ? polar(d->center, c.angle, c.distance) : press;
    for (int i = 1; i <= 8; ++i)
      r.move(ImVec2(press.x + (to.x - press.x) * float(i) / 8, press.y + (to.y - press.y) * float(i) / 8));
    r.h.button(0, false);
    r.frame();
    const auto& sc = r.app().sidecar();
    const size_t placed = sc.vemu_stamps.size() + sc.accidental_stamps.size() + sc.piano_stamps.size();
    ASSERT_EQ(placed, c.value >= 0 ? 1u : 0u);
    if (c.value < 0) continue;
    int value = -1;
    PagePoint at{};
    if (!sc.accidental_stamps.empty()) {
      value = int(sc.accidental_stamps.begin()->second.accidental);
      at = sc.accidental_stamps.begin()->second.pos;
    } else if (!sc.vemu_stamps.empty()) {
      value = int(sc.vemu_stamps.begin()->second.finger);
      at = sc.vemu_stamps.begin()->second.pos;
    } else {
      value = int(sc.piano_stamps.begin()->second.symbol);
      at = sc.piano_stamps.begin()->second.pos;
    }
    EXPECT_EQ(value, c.value);
    EXPECT_NEAR(at.x, low.x, 1e-3);
    EXPECT_NEAR(at.y, low.y, 1e-3);
  }
}

// The magic pen held still low on the page at both window sizes: its tool dial is drawn higher,
// inside the board, and the release where it pressed picks no tool (the dial waits for a click).
TEST(DialsLowOnThePage, AStillMagicPenPressPicksNoTool) {
  using client::app::MagicPenSession;
  for (ImVec2 window : {ImVec2(800, 600), ImVec2(1280, 800)}) {
    SCOPED_TRACE(window.x);
    Rig r(2, 800, 1000, window);
    r.app().current_tool = r.app().last_noted_tool = ToolType::MagicPen;
    r.frame();
    const PagePoint low = r.low_on_page(0.5f, 70);
    const ImVec2 press = r.at(0, low.x, low.y);
    r.move(press);
    r.h.button(0, true);
    r.frame();
    for (int i = 0; i < 15; ++i) r.frame(100ms);  // 1.5 s held still
    const auto* d = disc(r, 118);
    ASSERT_TRUE(d) << "no tool dial";
    EXPECT_TRUE(disc_inside(r, *d));
    EXPECT_LT(d->center.y, press.y - 40);
    r.h.button(0, false);
    r.frames(2);
    EXPECT_EQ(r.app().current_tool, ToolType::MagicPen);
    EXPECT_FALSE(r.m().recording);
    const auto* dial = std::get_if<MagicPenSession::Dial>(&r.app().strings.magic_pen.phase);
    ASSERT_TRUE(dial) << "the dial closed";
    EXPECT_TRUE(dial->awaiting_click);
  }
}

}  // namespace
}  // namespace overlays_test
