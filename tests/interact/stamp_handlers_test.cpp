// The piano dials and the click-placed stamps on a page, on a fake clock.
#include "client/tools/stamp_handlers.h"

#include <cmath>
#include <functional>
#include <regex>

#include "client/actions/documents.h"
#include "client/actions/epilogue.h"
#include "client/actions/frame_driver.h"
#include "client/tools/tool_change.h"
#include "fixture.h"
#include "shared/piano/keyboard.h"
#include "shared/piano/marks.h"

namespace interact_test {
namespace {

namespace sp = shared::piano;
namespace vn = shared::violin;
using client::app::FrameCtx;
using client::tools::StampInput;
using shared::tools::Point;

// Page 0 on screen at (100, 50), 512 x 1024 points at zoom 2 (a 256 x 512 page).
StampInput on_page(uint16_t page = 0) {
  StampInput in;
  in.page_index = page;
  in.rect = {{100, 50}, {612, 1074}};
  in.scale = 2.0f;
  return in;
}
StampInput click_at(Point p, uint16_t page = 0) {
  StampInput in = on_page(page);
  in.clicked = in.any_release = true;
  in.interact_pos = in.press_origin = p;
  return in;
}

bool is_uuid_id(const std::string& id, const std::string& prefix) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return id.rfind(prefix, 0) == 0 && std::regex_match(id.substr(prefix.size()), uuid);
}

class HandlerTest : public AppTest {
 protected:
  // All page handlers of one frame in their order, then the epilogue; returns `changed` and the dial.
  std::pair<bool, std::optional<client::tools::PianoDialMenu>> frame(const StampInput& in) {
    FrameCtx ctx;
    client::tools::notation_click_step(*app, in);
    client::tools::violin_stamp_step(*app, ctx, in);
    auto dial = client::tools::piano_dial_step(*app, ctx, in);
    client::tools::pedal_click_step(*app, ctx, in);
    client::tools::harmonic_click_step(*app, ctx, in);
    client::tools::guitar_stamp_step(*app, in);
    client::app::send_frame_update(*app, ctx);
    return {ctx.changed, dial};
  }
  // A press at p reported as a drag start, `wait` later the pointer at q and the release.
  std::pair<bool, std::optional<client::tools::PianoDialMenu>> flick(Point p, Point q,
                                                                    std::chrono::milliseconds wait) {
    StampInput in = on_page();
    in.drag_started = true;
    in.press_origin = p;
    in.interact_pos = Point{p.x + 6, p.y};
    frame(in);
    clock->advance(wait);
    in = on_page();
    in.drag_stopped = in.any_release = true;
    in.interact_pos = q;
    return frame(in);
  }
  std::vector<sp::PianoStampData> piano_stamps() {
    std::vector<sp::PianoStampData> out;
    for (auto& [id, s] : app->sidecar().piano_stamps) out.push_back(s);
    return out;
  }
};

TEST_F(HandlerTest, PianoDialQuickClickPlacesTheArmedChoiceAtThePressPoint) {
  join_room();
  app->current_tool = ToolType::PianoPedal;
  auto& m = client::app::markup(*app);
  m.stamp_color = {9, 8, 7, 255};
  m.stamp_size = 31;
  const auto [changed, dial] = frame(click_at({356, 306}));
  EXPECT_TRUE(changed);
  EXPECT_FALSE(dial);  // no dial drawn for a click
  EXPECT_TRUE(app->strings.stamp_gesture.idle());
  const auto got = piano_stamps();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(is_uuid_id(got[0].id, "piano-"));
  EXPECT_EQ(got[0].symbol, sp::PianoSymbol::PedalDown);
  EXPECT_FLOAT_EQ(got[0].pos.x, 0.5f);
  EXPECT_FLOAT_EQ(got[0].pos.y, 0.25f);
  EXPECT_EQ(got[0].color, m.stamp_color);
  EXPECT_EQ(got[0].size, 31.0f);
  EXPECT_EQ(app->selection, SelectedItem(SelectedKind::PianoStamp, got[0].id));
  // The room hears of it once, from the epilogue.
  EXPECT_EQ(updates().size(), 1u);
  EXPECT_EQ(app->room_sync.last_sent, app->doc().state_vector());
}

TEST_F(HandlerTest, PianoDialPaintsFrom14PointsOr125MsAndTheReleasePicks) {
  app->current_tool = ToolType::PianoPedal;
  struct Row {
    const char* name;
    Point pointer;
    int wait_ms;
    bool painted;
  };
  const Point o{300, 300};
  const Row rows[] = {
      {"13.9 points at 124 ms: not yet", {313.9f, 300}, 124, false},
      {"14.0 points: painted", {314, 300}, 0, true},
      {"125 ms: painted", {300, 300}, 125, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    app->strings.stamp_gesture = {};
    StampInput in = on_page();
    in.drag_started = true;
    in.press_origin = o;
    in.interact_pos = Point{306, 300};
    ASSERT_FALSE(frame(in).first);
    EXPECT_EQ(app->strings.stamp_gesture.origin, o);  // centred on the press origin
    clock->advance(std::chrono::milliseconds(r.wait_ms));
    in = on_page();
    in.interact_pos = r.pointer;
    const auto [changed, dial] = frame(in);
    EXPECT_FALSE(changed);
    EXPECT_EQ(dial.has_value(), r.painted);
    if (dial) {
      EXPECT_EQ(dial->centre, o);
      EXPECT_EQ(dial->vector, (Point{r.pointer.x - o.x, r.pointer.y - o.y}));
    }
  }
  // The release picks the slice under the vector: straight right is the second pedal slot.
  app->strings.stamp_gesture = {};
  app->sidecar().piano_stamps.clear();
  const auto [changed, dial] = flick(o, {360, 300}, 50ms);
  EXPECT_TRUE(changed);
  ASSERT_EQ(piano_stamps().size(), 1u);
  EXPECT_EQ(piano_stamps()[0].symbol, sp::PianoSymbol::PedalUp);
  EXPECT_EQ(client::app::markup(*app).piano.pedal, sp::PianoSymbol::PedalUp);  // the new armed choice
}

// The frame loop sleeps until an event, and a press held still sends none: the press opens the
// dial once it outlasts a click (0.5 s), and the dial is painted 125 ms later, each instant asked
// for by the call before. Not with a mark selected or under the press.
TEST_F(HandlerTest, PianoDialOpensOnAPressHeldStill) {
  using client::tools::piano_dial_deadline;
  app->current_tool = ToolType::PianoFingering;
  StampInput in = on_page();
  in.press_origin = in.interact_pos = Point{300, 300};
  in.held_still = 0.2f;
  const auto t0 = clock->steady_now();
  EXPECT_FALSE(frame(in).second);
  EXPECT_TRUE(app->strings.stamp_gesture.idle());
  EXPECT_EQ(piano_dial_deadline(*app, in), t0 + 300ms);
  StampInput on_mark = in;
  on_mark.on_own_mark = true;
  EXPECT_FALSE(piano_dial_deadline(*app, on_mark));
  clock->advance(300ms);
  in.held_still = 0.5f;
  EXPECT_FALSE(frame(in).second);  // open, not yet painted
  ASSERT_EQ(app->strings.stamp_gesture.stage, client::tools::StampGesture::Stage::Menu);
  EXPECT_EQ(app->strings.stamp_gesture.origin, (Point{300, 300}));
  EXPECT_EQ(piano_dial_deadline(*app, in), t0 + 425ms);
  clock->advance(125ms);
  in.held_still = 0.625f;
  EXPECT_TRUE(frame(in).second);
  EXPECT_FALSE(piano_dial_deadline(*app, in));
  // Released in place: the armed choice.
  StampInput release = click_at({300, 300});
  EXPECT_TRUE(frame(release).first);
  ASSERT_EQ(piano_stamps().size(), 1u);
  EXPECT_EQ(piano_stamps()[0].symbol, sp::PianoSymbol::Finger1);
  // The stamp just placed is selected: the next still press opens the dial all the same.
  ASSERT_EQ(app->selection, SelectedItem(SelectedKind::PianoStamp, piano_stamps()[0].id));
  in.held_still = 0.2f;
  EXPECT_EQ(piano_dial_deadline(*app, in), clock->steady_now() + 300ms);
  in.held_still = 0.6f;
  frame(in);
  EXPECT_EQ(app->strings.stamp_gesture.stage, client::tools::StampGesture::Stage::Menu);
}

// A press 10 points above the view's bottom: once shown, the dial is drawn 78 points higher (its
// disc of 84 and a margin of 4 inside the view). A release within the dead zone's 14 points of the
// press places the armed choice wherever the dial is drawn; beyond them the release picks from
// the drawn centre; a click released before it shows places the armed choice.
TEST_F(HandlerTest, PianoDialMovedIntoViewPicksFromWhereItIsDrawn) {
  app->current_tool = ToolType::PianoPedal;
  const Point press{300, 390}, drawn{300, 312};
  struct Row {
    const char* name;
    int wait_ms;
    Point release;
    sp::PianoSymbol symbol;
  };
  const Row rows[] = {
      {"a click", 0, press, sp::PianoSymbol::PedalDown},
      {"released in place: the armed choice", 125, press, sp::PianoSymbol::PedalDown},
      {"13.9 points below the press: the armed choice", 125, {press.x, press.y + 13.9f}, sp::PianoSymbol::PedalDown},
      {"14 points below the press: the slice below the drawn centre", 125, {press.x, press.y + 14},
       sp::PianoSymbol::TreCorde},
      {"up and right of the drawn centre: the second slice", 125, {drawn.x + 48, drawn.y - 16},
       sp::PianoSymbol::PedalUp},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    app->strings.stamp_gesture = {};
    app->sidecar().piano_stamps.clear();
    app->selection.reset();  // the last stamp placed
    client::app::markup(*app).piano.pedal = sp::PianoSymbol::PedalDown;
    StampInput in = on_page();
    in.view = shared::tools::Rect{{0, 0}, {800, 400}};
    in.dial_radius = 84;
    in.press_origin = in.interact_pos = press;
    if (r.wait_ms == 0) {
      in.clicked = in.any_release = true;
      EXPECT_FALSE(frame(in).second);
    } else {
      in.drag_started = true;
      frame(in);
      clock->advance(std::chrono::milliseconds(r.wait_ms));
      in.drag_started = false;
      in.interact_pos = r.release;
      const auto dial = frame(in).second;
      ASSERT_TRUE(dial);
      EXPECT_EQ(dial->centre, drawn);
      const bool still = std::hypot(r.release.x - press.x, r.release.y - press.y) < 14;
      // What the dial lights is what the release places: nothing while the pointer stays.
      const Point flick = still ? Point{0, 0} : Point{r.release.x - drawn.x, r.release.y - drawn.y};
      EXPECT_EQ(dial->vector, flick);
      in.drag_stopped = in.any_release = true;
      frame(in);
    }
    ASSERT_EQ(piano_stamps().size(), 1u);
    EXPECT_EQ(piano_stamps()[0].symbol, r.symbol);
    EXPECT_FLOAT_EQ(piano_stamps()[0].pos.y, (press.y - 50) / 1024);  // at the press
  }
}

// The accidental pie near the view's bottom, as the piano dial: drawn 90 points higher (its disc
// of 96 and the margin of 4), an unmoved release places the armed sharp; a release beyond the
// dead zone's 10 points of the press picks from the drawn centre.
TEST_F(HandlerTest, AccidentalPieMovedIntoViewPlacesTheArmedSharpWhenThePointerStays) {
  app->current_tool = ToolType::Accidental;
  const Point press{300, 390};
  struct Row {
    const char* name;
    Point release;
    shared::model::Accidental placed;
  };
  const Row rows[] = {
      {"released in place", press, shared::model::Accidental::Sharp},
      {"9.9 points right of the press", {press.x + 9.9f, press.y}, shared::model::Accidental::Sharp},
      {"12 points below the press: below the drawn centre", {press.x, press.y + 12},
       shared::model::Accidental::Natural},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    app->strings.stamp_gesture = {};
    app->sidecar().accidental_stamps.clear();
    StampInput in = on_page();
    in.view = shared::tools::Rect{{0, 0}, {800, 400}};
    in.dial_radius = 96;
    in.press_origin = in.interact_pos = press;
    in.held_still = 0.5f;
    frame(in);  // the press outlasts a click
    clock->advance(125ms);
    in.held_still = 0.625f;
    frame(in);  // the pie, shown
    in.held_still.reset();
    in.interact_pos = r.release;
    in.clicked = in.any_release = true;
    frame(in);
    const auto& placed = app->sidecar().accidental_stamps;
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed.begin()->second.accidental, r.placed);
    EXPECT_FLOAT_EQ(placed.begin()->second.pos.y, (press.y - 50) / 1024);  // at the press
  }
}

// Escape, a tool change, another document and a lost pointer each end an open dial placing
// nothing: the tool armed again, one click at B places (piano) or opens the pie (accidental) at B
// alone, with nothing at A.
TEST_F(HandlerTest, EveryEndOfADialGesturePlacesNothing) {
  using Stage = client::tools::StampGesture::Stage;
  struct Ending {
    const char* what;
    std::function<void(PdfViewerApp&, StampInput&)> end;
  };
  const Ending endings[] = {
      {"Escape", [](PdfViewerApp& a, StampInput&) { client::app::escape_pressed(a); }},
      {"another tool armed",
       [](PdfViewerApp& a, StampInput&) {
         a.current_tool = ToolType::Pencil;
         client::app::note_tool_change(a);
       }},
      {"another score opened", [](PdfViewerApp& a, StampInput&) { a.fresh_document(); }},
      {"the room's score replaced", [](PdfViewerApp& a, StampInput&) { client::app::load_pdf(a, {}); }},
      {"the window lost the focus", [](PdfViewerApp&, StampInput& in) { in.pointer_lost = in.any_release = true; }},
      {"the pointer left the window", [](PdfViewerApp&, StampInput& in) { in.interact_pos.reset(); }},
  };
  const Point a{300, 300}, b{400, 500};
  for (ToolType tool : {ToolType::PianoFingering, ToolType::Accidental}) {
    for (const auto& e : endings) {
      SCOPED_TRACE(std::string(e.what) + (tool == ToolType::Accidental ? ", accidental" : ", piano fingering"));
      app->sidecar().piano_stamps.clear();
      app->sidecar().accidental_stamps.clear();
      app->selection.reset();
      app->current_tool = app->last_noted_tool = tool;
      // Held at A: the dial is shown.
      StampInput in = on_page();
      in.press_origin = in.interact_pos = a;
      in.held_still = 0.5f;
      frame(in);
      clock->advance(200ms);
      in.held_still = 0.7f;
      frame(in);
      ASSERT_EQ(app->strings.stamp_gesture.stage, Stage::Menu);
      // It ends; the release follows in the next frame.
      e.end(*app, in);
      in.held_still.reset();
      frame(in);
      StampInput release = on_page();
      release.interact_pos = a;
      release.any_release = true;
      frame(release);
      EXPECT_TRUE(app->strings.stamp_gesture.idle());
      EXPECT_TRUE(app->sidecar().piano_stamps.empty());
      EXPECT_TRUE(app->sidecar().accidental_stamps.empty());
      // Armed again, one click at B.
      app->current_tool = tool;
      client::app::note_tool_change(*app);
      clock->advance(1s);
      frame(click_at(b));
      if (tool == ToolType::PianoFingering) {
        ASSERT_EQ(piano_stamps().size(), 1u);
        EXPECT_FLOAT_EQ(piano_stamps()[0].pos.x, (b.x - 100) / 512);
        EXPECT_FLOAT_EQ(piano_stamps()[0].pos.y, (b.y - 50) / 1024);
      } else {
        EXPECT_TRUE(app->sidecar().accidental_stamps.empty());
        EXPECT_EQ(app->strings.stamp_gesture.stage, Stage::Pressed);
        EXPECT_EQ(app->strings.stamp_gesture.origin, b);
      }
    }
  }
}

TEST_F(HandlerTest, PianoDialWaitsForItsOwnPageAndNeedsAPointer) {
  app->current_tool = ToolType::PianoFingering;
  StampInput in = on_page();
  in.drag_started = true;
  in.press_origin = in.interact_pos = Point{300, 300};
  frame(in);
  // A release reported by another page's call leaves the dial open.
  StampInput other = on_page(1);
  other.any_release = true;
  other.latest = Point{300, 400};
  EXPECT_FALSE(frame(other).first);
  EXPECT_FALSE(app->strings.stamp_gesture.idle());
  // A release without any pointer position closes it and places nothing.
  StampInput blind = on_page();
  blind.any_release = true;
  EXPECT_FALSE(frame(blind).first);
  EXPECT_TRUE(app->strings.stamp_gesture.idle());
  EXPECT_TRUE(app->sidecar().piano_stamps.empty());
  // A guitar tool's Pressed gesture is left alone.
  app->strings.stamp_gesture.stage = client::tools::StampGesture::Stage::Pressed;
  EXPECT_FALSE(frame(click_at({300, 300})).first);
  EXPECT_EQ(app->strings.stamp_gesture.stage, client::tools::StampGesture::Stage::Pressed);
}

TEST_F(HandlerTest, PianoDialOpensOnlyOnFreePaperOfAWritableRoom) {
  struct Row {
    const char* name;
    bool selected, own_mark, read_only;
    Point press;
  };
  const Row rows[] = {
      {"a mark is selected", true, false, false, {300, 300}},
      {"on one of the tool's own marks", false, true, false, {300, 300}},
      {"read-only room", false, false, true, {300, 300}},
      {"press left of the page", false, false, false, {99.9f, 300}},
  };
  for (ToolType tool : {ToolType::PianoTouch, ToolType::PianoKeyboard, ToolType::PianoHarmony}) {
    app->current_tool = tool;
    for (const auto& r : rows) {
      SCOPED_TRACE(r.name);
      app->selection.reset();
      if (r.selected) app->selection = SelectedItem(SelectedKind::Stroke, "s");
      app->read_only = r.read_only;
      StampInput in = click_at(r.press);
      in.on_own_mark = r.own_mark;
      EXPECT_FALSE(frame(in).first);
      EXPECT_TRUE(app->strings.stamp_gesture.idle());
    }
  }
  app->read_only = false;
  EXPECT_TRUE(app->sidecar().piano_marks.empty());
  EXPECT_TRUE(app->sidecar().piano_keyboards.empty());
  // The press point on the page's edge opens it.
  app->selection.reset();
  app->current_tool = ToolType::PianoTouch;
  EXPECT_TRUE(frame(click_at({100, 50})).first);
  EXPECT_EQ(app->sidecar().piano_marks.size(), 1u);
}

TEST_F(HandlerTest, KeyboardDialPlacesInsideThePageInPdfPoints) {
  app->current_tool = ToolType::PianoKeyboard;
  // Pressed at (0.95, 0.98) of a 256 x 512 page shown at zoom 2.
  const Point p{100 + 0.95f * 512, 50 + 0.98f * 1024};
  EXPECT_TRUE(frame(click_at(p)).first);
  ASSERT_EQ(app->sidecar().piano_keyboards.size(), 1u);
  const auto& k = app->sidecar().piano_keyboards.begin()->second;
  EXPECT_TRUE(is_uuid_id(k.id, "keyboard-"));
  const auto in_pdf = shared::piano_keyboard::placement_pos(2, 0.95f, 0.98f, 1.0f, 256, 512);
  const auto on_screen = shared::piano_keyboard::placement_pos(2, 0.95f, 0.98f, 1.0f, 512, 1024);
  ASSERT_NE(in_pdf, on_screen);
  EXPECT_EQ(k.pos, in_pdf);
  EXPECT_EQ(app->selection, SelectedItem(SelectedKind::PianoKeyboard, k.id));
}

TEST_F(HandlerTest, HarmonyDialFollowsThePointerAndTheReleaseTakesTheTrack) {
  app->current_tool = ToolType::PianoHarmony;
  auto& track = client::app::markup(*app).piano.harmony_track;
  track.numeral_slot = 5;  // left over from an earlier dial: emptied when this one opens
  StampInput in = on_page();
  in.drag_started = true;
  in.press_origin = Point{300, 300};
  in.interact_pos = Point{300, 296};
  frame(in);
  EXPECT_FALSE(track.numeral_slot);
  in = on_page();
  in.interact_pos = Point{340, 300};  // the inner ring, right
  auto dial = frame(in).second;
  ASSERT_TRUE(dial);
  EXPECT_EQ(dial->track, track);
  ASSERT_TRUE(track.numeral_slot);
  const sp::HarmonyDialTrack held = track;
  in.interact_pos = Point{300, 300};  // back to the centre: the track keeps its pick
  frame(in);
  EXPECT_EQ(track, held);
  in.any_release = in.drag_stopped = true;
  EXPECT_TRUE(frame(in).first);
  EXPECT_EQ(track, sp::HarmonyDialTrack{});
  ASSERT_EQ(app->sidecar().piano_marks.size(), 1u);
  const auto& mark = app->sidecar().piano_marks.begin()->second;
  auto* h = std::get_if<sp::HarmonyVariant>(&mark.mark);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->harmony.numeral, shared::piano_interactive::resolve(held)->numeral);
}

TEST_F(HandlerTest, ViolinStampClicksPlaceOrTurnTheBow) {
  app->current_tool = ToolType::ViolinBow;
  auto& m = client::app::markup(*app);
  m.stamp_color = {1, 2, 3, 255};
  m.stamp_size = 26;
  app->strings.violin_symbols[0] = vn::ViolinSymbol::DownBow;
  const Point p{356, 306};
  EXPECT_TRUE(frame(click_at(p)).first);
  ASSERT_EQ(app->sidecar().violin_stamps.size(), 1u);
  const auto placed = app->sidecar().violin_stamps.begin()->second;
  EXPECT_TRUE(is_uuid_id(placed.id, "violin-"));
  EXPECT_EQ(placed.symbol, vn::ViolinSymbol::DownBow);
  EXPECT_EQ(placed.pos, (vn::Point{0.5f, 0.25f}));
  EXPECT_EQ(placed.color, m.stamp_color);
  EXPECT_EQ(placed.size, 26.0f);
  const SelectedItem item(SelectedKind::ViolinStamp, placed.id);
  EXPECT_EQ(app->selection, item);
  EXPECT_EQ(app->last_placed, item);
  // Clicks on it turn it the other way and back; the selection is left alone.
  app->selection.reset();
  EXPECT_TRUE(frame(click_at(p)).first);
  EXPECT_EQ(app->sidecar().violin_stamps.at(placed.id).symbol, vn::ViolinSymbol::UpBow);
  EXPECT_TRUE(frame(click_at(p)).first);
  EXPECT_EQ(app->sidecar().violin_stamps.at(placed.id).symbol, vn::ViolinSymbol::DownBow);
  EXPECT_FALSE(app->selection);
  EXPECT_EQ(app->sidecar().violin_stamps.size(), 1u);
  // The position tool sees only its own family: a new stamp over the bow.
  app->current_tool = ToolType::ViolinPosition;
  EXPECT_TRUE(frame(click_at(p)).first);
  EXPECT_EQ(app->sidecar().violin_stamps.size(), 2u);
  // A retake under the bow tool: nothing.
  vn::ViolinStampData retake = placed;
  retake.id = "violin-r";
  retake.symbol = vn::ViolinSymbol::Retake;
  retake.pos = {0.2f, 0.6f};
  put("violin_stamps_map", retake);
  app->sidecar().violin_stamps.emplace(retake.id, retake);
  app->current_tool = ToolType::ViolinBow;
  EXPECT_FALSE(frame(click_at({100 + 0.2f * 512, 50 + 0.6f * 1024})).first);
  EXPECT_EQ(app->sidecar().violin_stamps.size(), 3u);
  // Read-only, or a click off the page: nothing.
  app->read_only = true;
  EXPECT_FALSE(frame(click_at({400, 400})).first);
  app->read_only = false;
  EXPECT_FALSE(frame(click_at({99, 400})).first);
  EXPECT_EQ(app->sidecar().violin_stamps.size(), 3u);
}

TEST_F(HandlerTest, HarmonicClickPlacesOnlyOnFreePaper) {
  app->current_tool = ToolType::ViolinHarmonic;
  const auto before = SelectedItem(SelectedKind::VemuStamp, "earlier");
  app->last_placed = before;
  const Point p{356, 306};
  EXPECT_TRUE(frame(click_at(p)).first);
  ASSERT_EQ(app->sidecar().violin_harmonics.size(), 1u);
  const auto& h = app->sidecar().violin_harmonics.begin()->second;
  EXPECT_TRUE(is_uuid_id(h.id, "harmonic-"));
  EXPECT_EQ(app->selection, SelectedItem(SelectedKind::ViolinHarmonic, h.id));
  EXPECT_EQ(client::app::markup(*app).targets.violin_harmonic, h.id);
  EXPECT_EQ(app->last_placed, before);
  EXPECT_FALSE(frame(click_at(p)).first);  // on the mark: nothing more
  EXPECT_EQ(app->sidecar().violin_harmonics.size(), 1u);
}

TEST_F(HandlerTest, PedalClickOnItsOwnMarks) {
  app->current_tool = ToolType::PianoPedal;
  struct Row {
    sp::PianoSymbol from, to;
    bool changed;
  };
  const Row rows[] = {
      {sp::PianoSymbol::PedalDown, sp::PianoSymbol::PedalUp, true},
      {sp::PianoSymbol::PedalUp, sp::PianoSymbol::PedalDown, true},
      {sp::PianoSymbol::UnaCorda, sp::PianoSymbol::TreCorde, true},
      {sp::PianoSymbol::TreCorde, sp::PianoSymbol::UnaCorda, true},
      {sp::PianoSymbol::Sostenuto, sp::PianoSymbol::Sostenuto, false},
  };
  const Point p{356, 306};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.from));
    sp::PianoStampData s;
    s.id = "pianostamp-1";
    s.page_index = 0;
    s.pos = {0.5f, 0.25f};
    s.symbol = r.from;
    s.size = 24;
    put("piano_stamps_map", s);
    app->sidecar().piano_stamps.insert_or_assign(s.id, s);
    StampInput in = click_at(p);
    in.on_own_mark = true;  // the board found a pedal stamp there
    EXPECT_EQ(frame(in).first, r.changed);
    EXPECT_EQ(app->sidecar().piano_stamps.size(), 1u);  // no dial, no new stamp
    EXPECT_EQ(app->sidecar().piano_stamps.at(s.id).symbol, r.to);
    EXPECT_TRUE(app->strings.stamp_gesture.idle());
  }
}

TEST_F(HandlerTest, NotationClickOpensTheDialOnFreePaperOnly) {
  app->current_tool = ToolType::Notation;
  auto& dial = app->strings.notation;
  app->selection = SelectedItem(SelectedKind::Stroke, "s");
  EXPECT_FALSE(frame(click_at({356, 306})).first);
  EXPECT_FALSE(dial.is_open());
  app->selection.reset();
  EXPECT_FALSE(frame(click_at({356, 306})).first);  // opening writes nothing
  ASSERT_TRUE(dial.is_open());
  EXPECT_EQ(dial.page, 0);
  EXPECT_EQ(dial.press, (PagePoint{0.5f, 0.25f}));
  EXPECT_FALSE(dial.released);
  // While it is open a click elsewhere opens nothing new.
  frame(click_at({500, 900}));
  EXPECT_EQ(dial.press, (PagePoint{0.5f, 0.25f}));
}

}  // namespace
}  // namespace interact_test
