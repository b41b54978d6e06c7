// The per-frame driver on a fake clock: room-status addresses, answers and timers, stale
// viewers, the periodic save, invitations and the zoom operations.
#include <gmock/gmock.h>

#include "../app/fixture.h"
#include "shared/sys/env.h"

namespace app_test {
namespace {

using client::history::ItemType;

// Runs the app's frame update and the actions around it, then compares the app's state and the
// calls recorded by the fixture with what is expected. Timer tests advance the clock by hand and
// call update or settle_zoom again, so limits can be hit to the millisecond; only the notification
// test waits in real time. EnvGuard replaces the environment source shared by the whole process
// with a fixed map and resets it when destroyed, so it must be alive while an address is worked
// out.
struct EnvGuard {
  explicit EnvGuard(std::map<std::string, std::string> vars) {
    shared::sys::set_env_source([vars](const std::string& n) -> std::optional<std::string> {
      if (auto it = vars.find(n); it != vars.end()) return it->second;
      return std::nullopt;
    });
  }
  ~EnvGuard() { shared::sys::set_env_source({}); }
};

TEST(RoomStatusAddress, FromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  };
  const Case cases[] = {
      {{{"STATUS_SERVER_URL", "http://127.0.0.1:9/x"}, {"CRDT_SERVER_URL", "ws://relay:8080/ws/"}},
       "http://127.0.0.1:9/x"},
      {{{"CRDT_SERVER_URL", "ws://relay.example:8080/ws/"}}, "http://relay.example:8082/status"},
      // A host holding "ws" kept whole (removing texts would give "news.localws").
      {{{"CRDT_SERVER_URL", "ws://news.local:8080/ws/"}}, "http://news.local:8082/status"},
      {{{"CRDT_SERVER_URL", "wss://relay.example/ws/"}}, "http://relay.example:8082/status"},
      {{{"CRDT_SERVER_URL", "ws://[::1]:8080/ws/"}}, "http://[::1]:8082/status"},
      {{{"CRDT_SERVER_URL", "wss://eu.cantelior.invalid/ws/"}}, "https://cantelior.invalid/api/rooms/status"},
      {{}, "https://cantelior.invalid/api/rooms/status"},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so no variable carries over to the next case; names not in
    // the map read as unset.
    EnvGuard g(c.env);
    EXPECT_EQ(ca::room_status_address(), c.want);
  }
}

TEST(RoomStatusAnswer, Parsing) {
  auto m = ca::parse_room_statuses(R"({"statuses": {"AB12": ["ana", "bea", 3], "CD34": "ana"}})");
  ASSERT_TRUE(m);
  // Bad entries are dropped one by one: the number 3 leaves its list, and CD34 goes because its
  // value is not a list.
  EXPECT_EQ(*m, (ca::RoomStatusMap{{"AB12", {"ana", "bea"}}}));
  EXPECT_EQ(ca::parse_room_statuses(R"({"statuses": {}})"), ca::RoomStatusMap{});
  // A wrong outer shape fails the whole answer, which keeps it distinct from a valid answer with
  // no rooms.
  for (const char* bad : {"", "not json", "[]", R"({"statuses": []})", R"({"other": {}})"})
    EXPECT_FALSE(ca::parse_room_statuses(bad)) << bad;
  EXPECT_EQ(ca::room_status_request_body({"AB12", "CD34"}), R"({"room_codes":["AB12","CD34"]})");
}

TEST_F(AppTest, RoomStatusPollEveryFiveSecondsOnTheHomeScreen) {
  app->history().track_item("AB12", ItemType::RemoteRoom, std::nullopt);
  app->history().track_item("/tmp/x.pdf", ItemType::LocalPdf, std::nullopt);
  clock->advance(1s);
  app->history().track_item("CD34", ItemType::RemoteRoom, std::nullopt);
  ca::update(*app, {});
  ASSERT_EQ(polls.size(), 1u);  // due in the first frame
  // The room tracked a second later comes first, and the PDF is not asked about.
  EXPECT_EQ(polls[0], (std::vector<std::string>{"CD34", "AB12"}));
  for (int i = 0; i < 49; ++i) {
    clock->advance(100ms);
    ca::update(*app, {});
  }
  EXPECT_EQ(polls.size(), 1u);  // 4.9 s
  clock->advance(100ms);
  ca::update(*app, {});
  EXPECT_EQ(polls.size(), 2u);  // 5 whole seconds
  app->mode.value = ca::AppMode::LocalDocument{};
  clock->advance(10s);
  ca::update(*app, {});
  EXPECT_EQ(polls.size(), 2u);  // only at home
}

TEST_F(AppTest, RoomStatusAnswersReplaceTheMapLastWins) {
  app->history().track_item("AB12", ItemType::RemoteRoom, std::nullopt);
  ca::update(*app, {});
  // The first update starts the poll, which is what gives the test a sender to answer with.
  ASSERT_TRUE(status_tx);
  status_tx.send({{"AB12", {"ana"}}});
  // Both answers wait for the same frame. The second replaces the map rather than merging, so ana
  // is gone.
  status_tx.send({{"AB12", {"bea"}}, {"CD34", {}}});
  const int before = repaints.load();
  ca::update(*app, {});
  EXPECT_EQ(app->room.room_statuses, (ca::RoomStatusMap{{"AB12", {"bea"}}, {"CD34", {}}}));
  EXPECT_GT(repaints.load(), before);
}

TEST_F(AppTest, EmptyRoomListStartsNothingButResetsTheTimer) {
  ca::update(*app, {});
  EXPECT_TRUE(polls.empty());
  // The timer restarts even though nothing was asked, so an empty list waits out the interval
  // instead of being tried again every frame.
  EXPECT_EQ(app->timers.last_status_poll, clock->steady_now());
}

TEST_F(AppTest, ViewerPositionsOlderThanFifteenSecondsGo) {
  const auto now = clock->steady_now();
  app->presence.remote_viewports["kept"] = {0, std::nullopt, now - 14900ms};
  // An age of exactly 15 s already counts as stale.
  app->presence.remote_viewports["gone"] = {0, std::nullopt, now - 15000ms};
  ca::update(*app, {});
  EXPECT_TRUE(app->presence.remote_viewports.contains("kept"));
  EXPECT_FALSE(app->presence.remote_viewports.contains("gone"));
}

TEST_F(AppTest, SaveRecordsTheDocumentOrTheRoomOrNothing) {
  ca::save(*app);
  EXPECT_TRUE(app->history().config.items.empty());

  app->mode.value = ca::AppMode::LocalDocument{};
  app->current_path = "/scores/song.pdf";
  app->zoom = 1.5f;
  ca::save(*app);
  ASSERT_EQ(app->history().config.items.size(), 1u);
  EXPECT_EQ(app->history().config.items[0].id, "/scores/song.pdf");
  EXPECT_EQ(app->history().config.items[0].zoom_factor, 1.5f);
  EXPECT_EQ(app->history().config.items[0].item_type, ItemType::LocalPdf);

  // Makes the room's access later than the score's, so that it is the first item.
  clock->advance(2s);
  // current_path still names the score, but in a room the code becomes the recorded id.
  app->mode.value = ca::AppMode::Room{"AB12", "Quartet"};
  app->zoom = 2.0f;
  ca::save(*app);
  const auto& first = app->history().config.items[0];
  EXPECT_EQ(first.id, "AB12");
  EXPECT_EQ(first.item_type, ItemType::RemoteRoom);
  EXPECT_EQ(first.name, "Quartet");
  EXPECT_EQ(first.zoom_factor, 2.0f);
  EXPECT_FALSE(fs::exists("/scores/song.vemu"));
}

// newly_arrived is handed this test's own type, so it cannot depend on one particular invitation
// class.
struct Invitation {
  uint64_t id;
  std::string from;
};

TEST(Invitations, FirstListPrimesLaterOnesAnnounceNewOnes) {
  std::set<uint64_t> announced;
  std::vector<Invitation> list = {{1, "a"}, {2, "b"}, {3, "c"}};
  // The priming call reports nothing but remembers the ids, which is why only 4 is new below.
  EXPECT_TRUE(ca::newly_arrived(announced, list, true).empty());
  list.push_back({4, "d"});
  auto fresh = ca::newly_arrived(announced, list, false);
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].id, 4u);
  EXPECT_TRUE(ca::newly_arrived(announced, list, false).empty());
  list.erase(list.begin());  // 1 withdrawn: forgotten, announced again if it comes back
  ca::newly_arrived(announced, list, false);
  EXPECT_FALSE(announced.contains(1));
  EXPECT_EQ(ca::invitation_body("ana", "  Quartet "), "ana invited you to join room Quartet");
  EXPECT_EQ(ca::invitation_body("ana", "   "), "ana invited you to join a room");
  EXPECT_EQ(ca::invitation_body("ana", std::nullopt), "ana invited you to join a room");
}

TEST_F(AppTest, InvitationNotificationIsShownOffThread) {
  ca::raise_invitation_notification(*app, "ana invited you to join a room");
  // Another thread shows the notification, so this polls in real time for up to 30 s (3000 waits
  // of 10 ms). The list is read here and again below, so reading must not empty it.
  for (int i = 0; i < 3000 && notifier->taken().empty(); ++i) std::this_thread::sleep_for(10ms);
  auto shown = notifier->taken();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (platform::notify::Notification{"Cantelior", "ana invited you to join a room", "Cantelior"}));
}

TEST_F(AppTest, ZoomStepsClampAndOneRerenderAfterTheBurst) {
  app->zoom = 4.5f;
  // The first step would give 4.5 * 1.2 = 5.4 and is held at 5.0; likewise 0.3 * 0.8 = 0.24 below
  // is raised to 0.25.
  for (int i = 0; i < 3; ++i) ca::zoom_by(*app, 1.2f);
  EXPECT_EQ(app->zoom, 5.0f);
  app->zoom = 0.3f;
  ca::zoom_by(*app, 0.8f);
  EXPECT_EQ(app->zoom, 0.25f);
  ca::zoom_reset(*app);
  EXPECT_EQ(app->zoom, 1.0f);
  // Too small a scroll is refused and leaves the zoom at 1.0. The larger ones multiply by 1.1 and
  // 0.9 by direction, hence 1.1 * 0.9 = 0.99.
  EXPECT_FALSE(ca::zoom_scroll(*app, 0.05f));
  EXPECT_TRUE(ca::zoom_scroll(*app, 0.2f));
  EXPECT_FLOAT_EQ(app->zoom, 1.1f);
  EXPECT_TRUE(ca::zoom_scroll(*app, -0.2f));
  EXPECT_FLOAT_EQ(app->zoom, 0.99f);

  int rerenders = 0;
  for (int i = 0; i < 5; ++i) {
    ca::zoom_by(*app, 1.2f);
    for (int f = 0; f < 10; ++f) {
      clock->advance(10ms);
      rerenders += ca::settle_zoom(*app);
    }
  }
  EXPECT_EQ(rerenders, 0);
  clock->advance(400ms);
  // 900 ms have passed since the burst's first step but 500 ms since its last, so each step must
  // restart the wait.
  rerenders += ca::settle_zoom(*app);
  EXPECT_EQ(rerenders, 0);  // exactly 500 ms is not more than 500 ms
  clock->advance(10ms);
  rerenders += ca::settle_zoom(*app);
  // The second call finds nothing pending: one burst is reported once.
  rerenders += ca::settle_zoom(*app);
  EXPECT_EQ(rerenders, 1);
}

TEST_F(AppTest, EscapeClosesTheShareWindowFirst) {
  app->share.room_window_open = true;
  using client::tools::ToolType;
  app->current_tool = ToolType::Pencil;
  app->status.windows.full_screen = true;
  // False means the share window used up the key press; the tool and full screen survive until the
  // next one.
  EXPECT_FALSE(ca::escape_pressed(*app));
  EXPECT_FALSE(app->share.room_window_open);
  EXPECT_EQ(app->current_tool, ToolType::Pencil);
  EXPECT_TRUE(ca::escape_pressed(*app));
  EXPECT_EQ(app->current_tool, ToolType::None);
  EXPECT_FALSE(app->status.windows.full_screen);
  ca::toggle_tool(*app, ToolType::Pencil);
  EXPECT_EQ(app->current_tool, ToolType::Pencil);
  // Choosing the tool already in hand puts it down.
  ca::toggle_tool(*app, ToolType::Pencil);
  EXPECT_EQ(app->current_tool, ToolType::None);
}

TEST_F(AppTest, UndoWithNothingToUndoSendsNothing) {
  // False reports that no step was taken.
  EXPECT_FALSE(ca::undo_step(*app));
  EXPECT_FALSE(ca::redo_step(*app));
}

}  // namespace
}  // namespace app_test
