// The room's page shifts on a member: room changes, joining over a local score, the join zoom
// from a first page of any width, and counts that would overflow the current page.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "client/app/pdf_viewer_app.h"
#include "client/pdf_merge/merge.h"
#include "client/sync/room_sync.h"
#include "tests/net/room_app_test.h"

namespace {

namespace msg = shared::messages;
namespace sync = client::sync;
using client::app::AppMode;
using client::app::PdfViewerApp;

class RoomShift : public room_test::RoomAppTest {
 protected:
  void SetUp() override {
    RoomAppTest::SetUp();
    enter_room("AB12", /*joining=*/false);
  }
  static void set_record(ydoc::Doc& d, const std::string& v) {
    auto t = d.transact_mut();
    t.insert_text(d.get_or_insert_map("room_metadata"), "last_page_shift", v);
  }
  void room_state(ydoc::Doc& room) {
    relay.send(msg::RoomState{room_test::bytes("%PDF-1.4"), room.encode_state_as_update()});
    sync::drain_network(*app);
  }
  void update_from(ydoc::Doc& room) {
    relay.send(msg::SyncUpdate{"AB12", room.encode_state_as_update()});
    sync::drain_network(*app);
  }
  size_t page() const { return app->room_sync.current_page; }
};

TEST_F(RoomShift, JoiningOverALocalScoreIsAnArrivalAndASecondRoomCountsAfresh) {
  hold_pdf();
  // Room A: a shift to 7 moves this member once.
  ydoc::Doc a{ydoc::DocOptions{90}};
  set_record(a, "7:2");
  app->room_sync.current_page = 4;
  update_from(a);
  EXPECT_EQ(page(), 6u);
  EXPECT_EQ(app->room_sync.last_page_shift_seq, 7u);

  // Room B, joined with the score still open: its record 2:5 is already in its PDF.
  ydoc::Doc b{ydoc::DocOptions{91}};
  set_record(b, "2:5");
  enter_room("CD34", /*joining=*/true);
  app->room_sync.scroll_to_page.reset();
  room_state(b);
  EXPECT_EQ(page(), 6u);
  EXPECT_EQ(app->room_sync.last_page_shift_seq, 2u);
  EXPECT_FALSE(app->room_sync.scroll_to_page);
  // Room B's next shift (lower than room A's 7) still moves the member.
  set_record(b, "3:1");
  update_from(b);
  EXPECT_EQ(page(), 7u);
  EXPECT_EQ(app->room_sync.scroll_to_page, std::optional<size_t>(7));
  // A later room state of the same room (another member replaced the document) is not an arrival.
  set_record(b, "4:2");
  room_state(b);
  EXPECT_EQ(page(), 9u);
  EXPECT_EQ(app->room_sync.last_page_shift_seq, 4u);
}

TEST_F(RoomShift, ASharedScoreKeepsItsOwnRecord) {
  hold_pdf();
  // Pages were put in front before sharing: the document's own record comes back from the room.
  set_record(app->doc(), "1:3");
  app->room_sync.last_page_shift_seq = 0;
  enter_room("EF56", /*joining=*/false);
  EXPECT_EQ(app->room_sync.last_page_shift_seq, 1u);
  ydoc::Doc member{ydoc::DocOptions{92}};
  ASSERT_TRUE(member.apply_update(app->doc().encode_state_as_update()));
  app->room_sync.current_page = 5;
  update_from(member);
  EXPECT_EQ(page(), 5u);
  // The first room state this member gets (after a member's insertion) moves it.
  set_record(member, "2:4");
  room_state(member);
  EXPECT_EQ(page(), 9u);
}

TEST_F(RoomShift, PageCountsSaturate) {
  hold_pdf();
  constexpr size_t kMax = std::numeric_limits<size_t>::max();
  struct Case {
    size_t from;
    std::string record;
    size_t want;
  } cases[] = {{3, "1:18446744073709551615", kMax}, {kMax - 1, "2:5", kMax}, {kMax, "3:1", kMax}, {0, "4:0", 0}};
  ydoc::Doc room{ydoc::DocOptions{93}};
  for (const auto& c : cases) {
    app->room_sync.current_page = c.from;
    set_record(room, c.record);
    update_from(room);
    EXPECT_EQ(page(), c.want) << c.record;
  }
  // By a room state too.
  app->room_sync.current_page = kMax - 2;
  set_record(room, "5:9");
  room_state(room);
  EXPECT_EQ(page(), kMax);
}

TEST_F(RoomShift, JoinZoomCountsAnUnusableFirstWidthAs612) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float w : {std::nanf(""), inf, -inf, 0.0f, -300.0f}) {
    app->document.pages.pdf_data.reset();
    app->document.pages.page_sizes = {{w, 792}};
    app->zoom = 1;
    ydoc::Doc room{ydoc::DocOptions{94}};
    room_state(room);
    EXPECT_NEAR(app->zoom, 1000 * 0.8 / 612, 1e-4) << w;
  }
}

}  // namespace
