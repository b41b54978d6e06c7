// The guitar stamp tools' press-hold-flick on a fake clock.
#include "client/tools/stamp_gesture.h"

#include "fixture.h"
#include "shared/model/stamp_pick.h"
#include "shared/model/stamps.h"

namespace interact_test {
namespace {

namespace sm = shared::model;
using client::tools::StampInput;
using shared::tools::Point;

// Sets the page rectangle and nothing else: no pointer, press or release. Each test adds just the
// events its frame should carry.
StampInput on_page() {
  StampInput in;
  in.rect = {{100, 50}, {612, 1074}};  // 512 x 1024
  return in;
}

// step() runs one frame of guitar_stamp_step, which yields a menu only when one is to be painted.
// Time moves only when a test advances the clock.
class StampTest : public AppTest {
 protected:
  std::optional<client::tools::StampMenu> step(StampInput in) { return client::tools::guitar_stamp_step(*app, in); }
  // A press at `p` that the area reports as a drag start, `wait` later the pointer at `q`, released there.
  std::optional<client::tools::StampMenu> flick(Point p, Point q, std::chrono::milliseconds wait) {
    StampInput in = on_page();
    in.drag_started = true;
    in.press_origin = p;
    in.interact_pos = p;
    step(in);
    // No frame runs between press and release, so the release frame itself has to work out from
    // the elapsed time and the distance whether this was a tap or a flick.
    clock->advance(wait);
    in = on_page();
    // The input is rebuilt without press_origin, so the place of the stamp can come only from what
    // the gesture remembered of the press.
    in.drag_stopped = in.any_release = true;
    in.interact_pos = q;
    return step(in);
  }
  std::vector<sm::VemuStampData> vemu() {
    std::vector<sm::VemuStampData> out;
    for (auto& [id, s] : app->sidecar().vemu_stamps) out.push_back(s);
    return out;
  }
};

TEST_F(StampTest, TapFlickAndThresholdsBothSides) {
  app->current_tool = ToolType::VemuStamp;
  struct Row {
    const char* name;
    Point to;
    int wait_ms;
    std::optional<sm::VemuFinger> placed;
  };
  // All rows press at (300, 300). A release under 5 points and under 75 ms is a tap; reaching
  // either limit opens the menu, where a release closer than 10 points to the press places
  // nothing. Beyond that the direction decides, and the exact diagonals go to the next finger
  // clockwise: up-right to index, down-right to middle, down-left to ring.
  const Row rows[] = {
      {"quick short release is a tap: thumb", {304.9f, 300}, 74, sm::VemuFinger::P},
      {"5.0 points reaches the menu, inside the dead zone: nothing", {305, 300}, 10, std::nullopt},
      {"75 ms reaches the menu: nothing inside 10", {300, 300}, 75, std::nullopt},
      {"9.9 points right places nothing", {309.9f, 300}, 80, std::nullopt},
      {"10.0 points right: index", {310, 300}, 80, sm::VemuFinger::I},
      {"up: thumb", {300, 280}, 80, sm::VemuFinger::P},
      {"down: middle", {300, 320}, 80, sm::VemuFinger::M},
      {"left: ring", {280, 300}, 80, sm::VemuFinger::A},
      {"exactly up-right: index", {320, 280}, 80, sm::VemuFinger::I},
      {"exactly down-right: middle", {320, 320}, 80, sm::VemuFinger::M},
      {"exactly down-left: ring", {280, 320}, 80, sm::VemuFinger::A},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Stamps from the previous row are dropped, so the count below speaks for this row alone.
    app->sidecar().vemu_stamps.clear();
    flick({300, 300}, r.to, std::chrono::milliseconds(r.wait_ms));
    // The gesture must return to idle after every release, including those that place nothing, or
    // the next press could not start afresh.
    EXPECT_TRUE(app->strings.stamp_gesture.idle());
    const auto got = vemu();
    if (!r.placed) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].finger, *r.placed);
    // At the press point, never the release point.
    EXPECT_FLOAT_EQ(got[0].pos.x, 200.0f / 512);
    // The page's top edge is at 50, so a press at y 300 is 250 points down, about 0.244 of the
    // height.
    EXPECT_FLOAT_EQ(got[0].pos.y, 250.0f / 1024);
  }
}

TEST_F(StampTest, MenuIsPaintedFrom125Ms) {
  app->current_tool = ToolType::Accidental;
  StampInput in = on_page();
  // A plain click starts the gesture here, where flick() uses a drag start.
  in.clicked = true;
  in.interact_pos = Point{300, 300};
  step(in);
  in = on_page();
  // The later frames carry only the latest pointer position, without any press or release.
  in.latest = Point{300, 290};
  clock->advance(124ms);
  EXPECT_FALSE(step(in));
  // This brings the total to exactly 125 ms, so the limit itself counts as reached.
  clock->advance(1ms);
  auto menu = step(in);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->centre, (Point{300, 300}));
  // The vector runs from the press to the pointer: (300 - 300, 290 - 300) = (0, -10), negative y
  // being up.
  EXPECT_EQ(menu->vector, (Point{0, -10}));
}

// The frame loop sleeps until an event: each stage that time alone moves on names its instant.
// A press held still outlasts a click at 0.5 s and starts the gesture there; then the menu at
// 75 ms and its painting at 125 ms; after that, or for another page or tool, nothing.
TEST_F(StampTest, AStillPointerNamesTheNextInstantThatChangesIt) {
  using client::tools::guitar_stamp_deadline;
  app->current_tool = ToolType::Accidental;
  StampInput in = on_page();
  in.press_origin = in.interact_pos = Point{300, 300};
  // The press has been still for 0.2 s of the 0.5 s it needs, so the gesture stays idle and the
  // deadline is 300 ms away.
  in.held_still = 0.2f;
  const auto t0 = clock->steady_now();
  EXPECT_FALSE(step(in));
  EXPECT_TRUE(app->strings.stamp_gesture.idle());
  EXPECT_EQ(guitar_stamp_deadline(*app, in), t0 + 300ms);
  clock->advance(300ms);
  // held_still is plain input and does not follow the fake clock, so it is raised by hand to match
  // the 300 ms just added.
  in.held_still = 0.5f;
  step(in);
  ASSERT_EQ(app->strings.stamp_gesture.stage, client::tools::StampGesture::Stage::Pressed);
  // The gesture's own time starts now, at t0 + 300 ms, and the menu stage follows 75 ms later.
  EXPECT_EQ(guitar_stamp_deadline(*app, in), t0 + 375ms);
  StampInput other = in;
  other.page_index = 1;
  EXPECT_FALSE(guitar_stamp_deadline(*app, other));
  clock->advance(75ms);
  EXPECT_FALSE(step(in));  // the menu, not yet painted
  EXPECT_EQ(app->strings.stamp_gesture.stage, client::tools::StampGesture::Stage::Menu);
  // Painting is counted from the gesture's start and not from the menu stage: 300 + 125 = 425 ms.
  EXPECT_EQ(guitar_stamp_deadline(*app, in), t0 + 425ms);
  clock->advance(50ms);
  EXPECT_TRUE(step(in));
  EXPECT_FALSE(guitar_stamp_deadline(*app, in));
  app->current_tool = ToolType::Pencil;
  // The gesture is cleared along with the tool change, so neither a running press nor the Pencil
  // can supply a deadline.
  app->strings.stamp_gesture = {};
  EXPECT_FALSE(guitar_stamp_deadline(*app, on_page()));
}

TEST_F(StampTest, PlacedRecordSnapshotAndRoomSend) {
  join_room();
  app->current_tool = ToolType::StringNumber;
  auto& m = client::app::markup(*app);
  m.stamp_color = {1, 2, 3, 4};
  m.stamp_size = 33;
  // Pressed left of the page: the position is clamped onto it.
  const auto menu = flick({50, 300}, {50, 200}, 100ms);
  // The flick goes 100 points straight up after 100 ms, which selects S1 from the menu.
  ASSERT_EQ(app->sidecar().string_stamps.size(), 1u);
  const auto& s = app->sidecar().string_stamps.begin()->second;
  // rfind with position 0 can match only at the start, so this tests for the prefix. The id is
  // those 4 characters and 36 more.
  EXPECT_EQ(s.id.rfind("str-", 0), 0u);
  EXPECT_EQ(s.id.size(), 4u + 36u);
  EXPECT_EQ(s.number, sm::StringNumber::S1);
  // Unclamped, the press would give (50 - 100) / 512, about -0.098.
  EXPECT_EQ(s.pos.x, 0.0f);
  EXPECT_EQ(s.color, (sm::Color{1, 2, 3, 4}));
  EXPECT_EQ(s.size, 33.0f);
  EXPECT_EQ(s.author, app->user_name());
  EXPECT_EQ(stored<sm::StringStampData>("string_stamps_map", s.id), s);
  EXPECT_EQ(app->last_placed, SelectedItem(SelectedKind::StringStamp, s.id));
  // The new stamp is recorded as last_placed without becoming the selection.
  EXPECT_FALSE(app->selection);
  EXPECT_EQ(updates().size(), 1u);  // in its own frame
  // Placing a stamp brings last_sent up to the document's state, in contrast to the room eraser,
  // which leaves it alone.
  EXPECT_EQ(app->room_sync.last_sent, app->doc().state_vector());
}

TEST_F(StampTest, SecondaryClickPlacesTheSecondaryValueUnlessAMarkIsSelected) {
  struct Row {
    ToolType tool;
    std::string_view map;
  };
  for (const auto& r : {Row{ToolType::VemuStamp, "vemu_stamps_map"}, Row{ToolType::LhFingering, "lh_stamps_map"},
                        Row{ToolType::Accidental, "accidental_stamps_map"}}) {
    app->current_tool = r.tool;
    StampInput in = on_page();
    in.secondary_clicked = true;
    in.press_origin = Point{200, 200};
    // No stroke "x" is stored; having any selection is enough to hold the stamp back.
    app->selection = SelectedItem(SelectedKind::Stroke, "x");
    step(in);
    app->selection.reset();
    // The second of three tries: nothing is selected now, but the pointer is on one of the user's
    // own marks, and that blocks the stamp as well.
    in.on_own_mark = true;
    step(in);
    in.on_own_mark = false;
    step(in);
  }
  // A count of one per kind shows that just the third click of each round placed something.
  ASSERT_EQ(app->sidecar().vemu_stamps.size(), 1u);
  EXPECT_EQ(app->sidecar().vemu_stamps.begin()->second.finger, sm::VemuFinger::X);
  ASSERT_EQ(app->sidecar().lh_stamps.size(), 1u);
  EXPECT_EQ(app->sidecar().lh_stamps.begin()->second.finger, sm::LhFinger::X);
  ASSERT_EQ(app->sidecar().accidental_stamps.size(), 1u);
  EXPECT_EQ(app->sidecar().accidental_stamps.begin()->second.accidental, sm::Accidental::Natural);
}

TEST(StampPick, SliceBoundaries) {
  EXPECT_EQ(sm::string_number_from_vector(0, -10), sm::StringNumber::S1);
  // The angle is 60 degrees clockwise from straight up, at length 10: about (8.66, -5).
  EXPECT_EQ(sm::string_number_from_vector(10 * std::sin(1.0471976f), -10 * std::cos(1.0471976f)),
            sm::StringNumber::S2);
  // Below the minimum length the direction is ignored and the number falls back to S1.
  EXPECT_EQ(sm::string_number_from_vector(4.9f, 0), sm::StringNumber::S1);
  EXPECT_EQ(sm::accidental_from_vector(0, -20), sm::Accidental::Sharp);
  EXPECT_EQ(sm::accidental_from_vector(20, 0), sm::Accidental::Flat);
  EXPECT_EQ(sm::accidental_from_vector(0, 20), sm::Accidental::Natural);
  // Accidentals have no fallback value: a vector shorter than 10 gives no result.
  EXPECT_FALSE(sm::accidental_from_vector(9.9f, 0));
  // For this picker the short-vector fallback is F0, and a length of exactly 5 already counts as a
  // direction, with up giving F1.
  EXPECT_EQ(sm::lh_finger_from_vector(4.9f, 0), sm::LhFinger::F0);
  EXPECT_EQ(sm::lh_finger_from_vector(0, -5), sm::LhFinger::F1);
}

}  // namespace
}  // namespace interact_test
