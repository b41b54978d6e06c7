// The magic pen's session over scripted frames: dwell, dial, stamp ring, delegation and latch.
#include "client/tools/magic_pen_session.h"

#include "client/tools/string_tools.h"
#include "fixture.h"
#include "shared/model/stamps.h"

namespace interact_test {
namespace {

namespace mp = client::magic_pen;
namespace app_ns = client::app;
using app_ns::MagicPenSession;
using mp::PenPageInput;
using mp::Point;

bool is_uuid_v4(std::string_view s) {
  if (s.size() != 36 || s[14] != '4') return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (s[i] == '-')) return false;
    if (!dash && !std::isxdigit(uint8_t(s[i]))) return false;
    if (std::isupper(uint8_t(s[i]))) return false;
  }
  return true;
}

class PenTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app_ns::set_tool_quietly(*app, ToolType::MagicPen);
    // Four tools: slot 0 up, 1 right, 2 down, 3 left.
    app_ns::set_magic_pen_tools(*app, {ToolType::Eraser, ToolType::Text, ToolType::VemuStamp, ToolType::Ligado});
  }
  PenPageInput base() {
    PenPageInput in;
    in.rect = in.bounds = {{0, 0}, {600, 800}};
    return in;
  }
  // A primary press held at `origin` with the pointer at `at`, `held` seconds in.
  mp::PenPageView hold(Point origin, Point at, double held, bool first = false) {
    PenPageInput in = base();
    in.any_pressed = first;
    in.any_down = in.primary_down = in.area_held = true;
    in.press_origin = origin;
    in.latest = at;
    in.held = held;
    return mp::page_magic_pen_step(*app, ctx, in);
  }
  mp::PenPageView release(Point at, bool click = false) {
    PenPageInput in = base();
    in.latest = at;
    in.any_clicked = click;
    return mp::page_magic_pen_step(*app, ctx, in);
  }
  // The frame's upkeep with no button down: clears the latch.
  void quiet_frame() { app_ns::magic_pen_upkeep(*app, {}); }
  void open_at(Point p) {
    hold(p, p, 0.3, true);
    ASSERT_TRUE(std::holds_alternative<MagicPenSession::Dial>(pen().phase));
  }
  MagicPenSession& pen() { return app->strings.magic_pen; }

  app_ns::FrameCtx ctx;
};

TEST_F(PenTest, DwellOpensAtThePressOriginOnlyWhenHeldStill) {
  struct Case {
    const char* what;
    double held;
    float travel;
    bool opens;
    std::optional<double> repaint_after;
  };
  const Case cases[] = {
      {"0.29 s still", 0.29, 0, false, 0.01},
      {"0.3 s still", 0.3, 0, true, std::nullopt},
      {"travel of exactly 8", 0.3, 8.0f, true, std::nullopt},
      {"travel over 8", 0.3, 8.01f, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pen() = {};
    auto v = hold({300, 300}, {300 + c.travel, 300}, c.held, true);
    EXPECT_EQ(!pen().idle(), c.opens);
    EXPECT_EQ(v.repaint_after.has_value(), c.repaint_after.has_value());
    if (v.repaint_after && c.repaint_after) EXPECT_NEAR(*v.repaint_after, *c.repaint_after, 1e-9);
    if (auto* d = std::get_if<MagicPenSession::Dial>(&pen().phase)) {
      EXPECT_FLOAT_EQ(d->center.x, 0.5f);  // the press origin, not the pointer
      EXPECT_FLOAT_EQ(d->center.y, 300.0f / 800);
      EXPECT_TRUE(d->held);
    }
  }
  // Once the travel passed 8, coming back does not help until the next press.
  pen() = {};
  hold({300, 300}, {309, 300}, 0.1, true);
  hold({300, 300}, {300, 300}, 0.5);
  EXPECT_TRUE(pen().idle());
  hold({300, 300}, {300, 300}, 0.5, true);
  EXPECT_FALSE(pen().idle());
}

TEST_F(PenTest, NoDwellWithoutThePenOrOnAPageWithoutArea) {
  app_ns::set_tool_quietly(*app, ToolType::Pencil);
  hold({300, 300}, {300, 300}, 1.0, true);
  EXPECT_TRUE(pen().idle());
  app_ns::set_tool_quietly(*app, ToolType::MagicPen);
  pen().hold = true;  // the latch: the pen draws nothing and opens nothing
  hold({300, 300}, {300, 300}, 1.0, true);
  EXPECT_TRUE(pen().idle());
  pen().hold = false;
  PenPageInput in = base();
  in.rect = {{10, 10}, {10, 10}};
  in.any_pressed = in.any_down = in.primary_down = in.area_held = true;
  in.press_origin = in.latest = Point{10, 10};
  in.held = 1.0;
  mp::page_magic_pen_step(*app, ctx, in);
  EXPECT_TRUE(pen().idle());
}

// Release over a slice picks; in the dead zone the dial waits for a click, which picks within
// 320 and cancels beyond.
TEST_F(PenTest, SliceDeadZoneAndCancelDistance) {
  struct Case {
    const char* what;
    float release_up;            // release this far straight up (slot 0, the eraser)
    std::optional<float> click_up;  // then a click this far up
    bool eraser;                 // the eraser ends up delegated
  };
  const Case cases[] = {
      {"release at 22", 22.0f, std::nullopt, true},
      {"release at 21.9, click at 320", 21.9f, 320.0f, true},
      {"release at 21.9, click at 321", 21.9f, 321.0f, false},
      {"release at 0, click in the dead zone", 0.0f, 10.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pen() = {};
    app_ns::set_tool_quietly(*app, ToolType::MagicPen);
    open_at({300, 400});
    release({300, 400 - c.release_up});
    if (c.click_up) {
      auto* d = std::get_if<MagicPenSession::Dial>(&pen().phase);
      ASSERT_TRUE(d);
      EXPECT_TRUE(d->awaiting_click);
      release({300, 400 - *c.click_up}, true);
    }
    EXPECT_EQ(pen().is_delegating(), c.eraser);
    EXPECT_EQ(app->current_tool, c.eraser ? ToolType::Eraser : ToolType::MagicPen);
    EXPECT_EQ(app->last_noted_tool, app->current_tool);  // armed quietly
    EXPECT_TRUE(pen().hold);  // pick and cancel both set the latch
    quiet_frame();
    EXPECT_FALSE(pen().hold);
  }
}

// Pressed 30 points above the page's foot, the dial is drawn at 122 from it, 92 higher. Slices are
// read from the drawn centre, but a pointer within 22 of the press has picked nothing: a still
// release, or a click there, picks no tool.
TEST_F(PenTest, NearThePressNoSliceWhereverTheDialIsDrawn) {
  const Point press{300, 770}, centre{300, 678};
  struct Case {
    const char* what;
    Point release;
    std::optional<Point> click;
    std::optional<ToolType> picked;  // none: the pen's dial still waits, or was cancelled
  };
  const Case cases[] = {
      {"released where it pressed", press, std::nullopt, std::nullopt},
      {"released 21.9 from the press", {press.x + 21.9f, press.y}, std::nullopt, std::nullopt},
      {"released 22 up from the press: down from the centre", {press.x, press.y - 22}, std::nullopt,
       ToolType::VemuStamp},
      {"released over the top slice", {centre.x, centre.y - 60}, std::nullopt, ToolType::Eraser},
      {"still, then a click at the press", press, press, std::nullopt},
      {"still, then a click on the left slice", press, Point{centre.x - 60, centre.y}, ToolType::Ligado},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pen() = {};
    app_ns::set_tool_quietly(*app, ToolType::MagicPen);
    open_at(press);
    EXPECT_FALSE(hold(press, press, 1.5).hovered);
    const auto shown = release(c.release);
    EXPECT_FLOAT_EQ(shown.centre.y, centre.y);
    if (c.click) {
      release(*c.click);
      release(*c.click, true);
    }
    const bool dialing = std::holds_alternative<MagicPenSession::Dial>(pen().phase);
    const auto* ring = std::get_if<MagicPenSession::StampRing>(&pen().phase);
    std::optional<ToolType> picked;
    if (ring) picked = ring->tool;
    else if (pen().is_delegating()) picked = app->current_tool;
    EXPECT_EQ(picked, c.picked);
    if (!c.picked && !c.click) EXPECT_TRUE(dialing) << "a still release closed the dial";
    quiet_frame();
  }
}

TEST_F(PenTest, StampRingPlacesAtThePressPointWithTheArmedStyle) {
  for (bool room : {false, true}) {
    SCOPED_TRACE(room ? "room" : "local");
    if (room) join_room();
    auto& m = app_ns::markup(*app);
    m.stamp_color = {9, 8, 7, 255};
    m.stamp_size = 31;
    app->sidecar().vemu_stamps.clear();
    ctx = {};
    open_at({300, 400});
    release({300, 400 + 40});  // slot 2, down: the right-hand stamps
    auto* r = std::get_if<MagicPenSession::StampRing>(&pen().phase);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tool, ToolType::VemuStamp);
    EXPECT_EQ(app->current_tool, ToolType::MagicPen);
    release({300, 400});  // buttons up: the ring waits for a click
    release({300, 400}, true);  // a click in the dead zone closes it without a stamp
    EXPECT_TRUE(pen().idle());
    EXPECT_TRUE(app->sidecar().vemu_stamps.empty());

    quiet_frame();
    open_at({300, 400});
    release({300, 400 + 40});
    release({300 + 200, 400});
    release({300 + 60, 400 - 20}, true);  // five glyphs: 72° clockwise from up is "i"
    ASSERT_EQ(app->sidecar().vemu_stamps.size(), 1u);
    const auto s = app->sidecar().vemu_stamps.begin()->second;
    EXPECT_EQ(s.finger, shared::model::VemuFinger::I);
    ASSERT_EQ(s.id.rfind("vemu-", 0), 0u);
    EXPECT_TRUE(is_uuid_v4(s.id.substr(5)));
    EXPECT_EQ(s.author, "ana");
    EXPECT_FLOAT_EQ(s.pos.x, 0.5f);
    EXPECT_FLOAT_EQ(s.pos.y, 0.5f);
    EXPECT_EQ(s.color, (shared::model::Color{9, 8, 7, 255}));
    EXPECT_EQ(s.size, 31.0f);
    EXPECT_EQ(stored<shared::model::VemuStampData>("vemu_stamps_map", s.id), s);
    EXPECT_EQ(m.magic_pen_placed, SelectedItem(SelectedKind::VemuStamp, s.id));
    EXPECT_FALSE(app->selection);
    EXPECT_TRUE(pen().idle());
    EXPECT_TRUE(pen().hold);
    EXPECT_TRUE(ctx.changed);
    quiet_frame();
  }
}

// Each pick arms its tool quietly and sets up what the tool needs; Notation keeps the pen.
TEST_F(PenTest, PicksSetUpTheirTool) {
  struct Case {
    ToolType tool;
    ToolType armed;
  };
  const Case cases[] = {{ToolType::Text, ToolType::Text},       {ToolType::Comment, ToolType::Comment},
                        {ToolType::Fretboard, ToolType::Fretboard}, {ToolType::Notation, ToolType::MagicPen},
                        {ToolType::Mover, ToolType::Mover},     {ToolType::Barre, ToolType::Barre}};
  auto& m = app_ns::markup(*app);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.tool));
    pen() = {};
    app_ns::set_tool_quietly(*app, ToolType::MagicPen);
    app_ns::set_magic_pen_tools(*app, {c.tool});
    m.text_buffer = "old";
    app->tools.page.comment_buffer = "old";
    open_at({150, 200});
    release({150, 200 - 50});
    ASSERT_TRUE(pen().is_delegating());
    EXPECT_EQ(app->current_tool, c.armed);
    EXPECT_EQ(app->last_noted_tool, c.armed);
    EXPECT_EQ(pen().expected_tool(), c.armed);
    const app_ns::PagePlace at{0, {0.25f, 0.25f}};
    switch (c.tool) {
      case ToolType::Text:
        EXPECT_EQ(m.text_place, at);
        EXPECT_EQ(m.text_buffer, "");
        EXPECT_TRUE(m.text_focus_request);
        break;
      case ToolType::Comment:
        EXPECT_EQ(m.comment_place, at);
        EXPECT_EQ(app->tools.page.comment_buffer, "");
        break;
      case ToolType::Fretboard:
        ASSERT_TRUE(m.fretboard_editor);
        EXPECT_EQ(m.fretboard_editor->diagram.pos, at.second);
        break;
      case ToolType::Notation:
        EXPECT_TRUE(app->strings.notation.is_open());
        EXPECT_EQ(app->strings.notation.press, at.second);
        break;
      default:
        break;
    }
    // The next upkeep sees no outside tool change.
    quiet_frame();
    EXPECT_TRUE(pen().is_delegating());
    m.fretboard_editor.reset();
    app_ns::close_notation_dial(*app);
  }
}

TEST_F(PenTest, OpeningTheDialDiscardsTheInkAndItsLiveCopy) {
  join_room();
  shared::model::StrokeData s;
  s.id = "live-1";
  s.points = {{0.5f, 0.375f}, {0.5f, 0.376f}};
  put("strokes_map", s);
  app->live.current_stroke = s;
  app->selection = SelectedItem(SelectedKind::Stroke, "other");
  open_at({300, 300});
  EXPECT_FALSE(app->live.current_stroke);
  EXPECT_FALSE(has("strokes_map", "live-1"));
  EXPECT_FALSE(app->selection);
  EXPECT_TRUE(ctx.changed);
}

TEST_F(PenTest, DelegatedLigadoAndBarreWaitForTheReleaseThenPlace) {
  // Ligado: slot 3 (left).
  open_at({300, 400});
  release({300 - 40, 400});
  ASSERT_EQ(app->current_tool, ToolType::Ligado);
  PenPageInput in = base();
  in.latest = Point{450, 500};
  in.area_clicked = true;  // still latched: the picking release places nothing
  mp::page_magic_pen_step(*app, ctx, in);
  EXPECT_EQ(app->live.ligado_drag.end, (app_ns::LivePlace{0, {0.75f, 0.625f}}));
  EXPECT_TRUE(app->sidecar().ligados.empty());
  quiet_frame();
  in.interact_pos = Point{450, 500};
  mp::page_magic_pen_step(*app, ctx, in);
  ASSERT_EQ(app->sidecar().ligados.size(), 1u);
  const auto& lig = app->sidecar().ligados.begin()->second;
  EXPECT_EQ(lig.start, (PagePoint{0.5f, 0.5f}));
  EXPECT_EQ(lig.end, (PagePoint{0.75f, 0.625f}));
  EXPECT_EQ(app_ns::markup(*app).magic_pen_placed, SelectedItem(SelectedKind::Ligado, lig.id));
  EXPECT_TRUE(pen().idle());
  EXPECT_EQ(app->current_tool, ToolType::MagicPen);
  EXPECT_FALSE(app->live.ligado_drag.start);
  EXPECT_TRUE(ctx.changed);

  // Barre: its preview is horizontal; the click's x becomes the anchor and the upkeep hands the
  // barre to the dial.
  quiet_frame();
  app_ns::set_magic_pen_tools(*app, {ToolType::Barre});
  open_at({300, 400});
  release({300, 400 - 30});
  quiet_frame();
  in.latest = in.interact_pos = Point{500, 600};
  in.area_clicked = false;
  mp::page_magic_pen_step(*app, ctx, in);
  EXPECT_EQ(app->strings.barre_dial.drag_point, (client::barre_label::DialPoint{0, {500.0f / 600, 0.5f}}));
  in.area_clicked = true;
  mp::page_magic_pen_step(*app, ctx, in);
  app_ns::magic_pen_upkeep(*app, {.released = true});
  const auto& dial = app->strings.barre_dial;
  ASSERT_TRUE(dial.pending);
  EXPECT_EQ(*dial.pending, (client::barre_label::PendingBarre{0, {0.5f, 0.5f}, {500.0f / 600, 0.5f}}));
  EXPECT_EQ(app->current_tool, ToolType::Barre);  // until the dial ends the action
}

TEST_F(PenTest, OutsideArmingAndEscapeCloseTheDial) {
  open_at({300, 300});
  app_ns::magic_pen_upkeep(*app, {.any_down = true});
  EXPECT_FALSE(pen().idle());
  app->current_tool = ToolType::Pencil;  // from the toolbar
  app_ns::markup(*app).magic_pen_placed = SelectedItem(SelectedKind::Text, "t");
  quiet_frame();
  EXPECT_TRUE(pen().idle());
  EXPECT_FALSE(app_ns::markup(*app).magic_pen_placed);

  app_ns::set_tool_quietly(*app, ToolType::MagicPen);
  open_at({300, 300});
  app_ns::magic_pen_upkeep(*app, {.any_down = true, .escape = true});
  EXPECT_TRUE(pen().idle());
  EXPECT_TRUE(pen().hold);
}

}  // namespace
}  // namespace interact_test
