// The presenter role and a follower's own zoom span, on an application object in a room whose
// outgoing queue the test reads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "client/actions/following.h"
#include "client/actions/presenter_role.h"
#include "client/actions/toolbar_ops.h"
#include "client/actions/zoom_span.h"
#include "client/sync/room_sync.h"
#include "shared/sys/clock.h"
#include "tests/net/room_app_test.h"

namespace {

namespace app = client::app;
namespace msg = shared::messages;

class Room : public room_test::RoomAppTest {
 protected:
  client::app::PdfViewerApp* a = nullptr;

  void SetUp() override {
    RoomAppTest::SetUp();
    a = app.get();
    a->mode.value = app::AppMode::Room{"AB12", std::nullopt, false};
    a->board.viewport_size = std::pair{600.0f, 400.0f};
    a->document.pages.page_sizes = {{600.0f, 800.0f}, {300.0f, 400.0f}};
  }
  void host(bool h) { std::get<app::AppMode::Room>(a->mode.value).is_room_host = h; }
  // Every message queued since the last call, by kind.
  struct Sent {
    int updates = 0;
    std::vector<msg::RequestToPresent> requests;
  };
  Sent take() {
    Sent s;
    msg::MessagePayload m;
    while (sent.try_recv(m) == shared::RecvStatus::Value) {
      if (std::holds_alternative<msg::SyncUpdate>(m)) ++s.updates;
      if (auto* r = std::get_if<msg::RequestToPresent>(&m)) s.requests.push_back(*r);
    }
    return s;
  }
  // A peer's copy of the room document, from everything this member sent.
  std::optional<double> peer_span_of(const std::string& user) {
    ydoc::Doc other;
    EXPECT_TRUE(other.apply_update(a->doc().encode_state_as_update()));
    auto meta = other.get_map("room_metadata");
    if (!meta) return std::nullopt;
    auto txn = other.transact();
    auto v = txn.get(*meta, "viewer_zoom_span:" + user);
    return v ? v->number : std::nullopt;
  }
};

TEST_F(Room, FollowerZoomSpanIsWrittenOncePerPause) {
  // Not following: a zoom change leaves no span.
  a->zoom = 2.5f;
  app::note_user_zoom_change(*a);
  EXPECT_FALSE(a->presence.own_zoom_span);

  a->presence.follow_presenter = true;
  app::note_user_zoom_change(*a);  // 600 / (2.5 × 600)
  ASSERT_TRUE(a->presence.own_zoom_span);
  EXPECT_FLOAT_EQ(*a->presence.own_zoom_span, 0.4f);
  // A followed page takes the place of the current one.
  a->presence.followed_page = 1;
  app::note_user_zoom_change(*a);
  EXPECT_FLOAT_EQ(*a->presence.own_zoom_span, 0.8f);
  a->presence.followed_page.reset();
  app::note_user_zoom_change(*a);

  // Written 0.5 s after the last step, once.
  clock->advance(std::chrono::milliseconds(500));
  EXPECT_FALSE(app::settle_zoom_span(*a));
  clock->advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(app::settle_zoom_span(*a));
  EXPECT_FALSE(app::settle_zoom_span(*a));
  EXPECT_EQ(take().updates, 1);
  ASSERT_TRUE(app::read_viewer_zoom_span(*a));
  EXPECT_FLOAT_EQ(*app::read_viewer_zoom_span(*a), 0.4f);
  ASSERT_TRUE(peer_span_of("ana"));
  EXPECT_NEAR(*peer_span_of("ana"), 0.4, 1e-6);

  // No width or no page size: nothing to note.
  for (auto clear : {+[](app::PdfViewerApp& x) { x.board.viewport_size.reset(); },
                     +[](app::PdfViewerApp& x) { x.document.pages.page_sizes.clear(); },
                     +[](app::PdfViewerApp& x) { x.zoom = NAN; }}) {
    SetUp();
    a->presence.follow_presenter = true;
    clear(*a);
    app::note_user_zoom_change(*a);
    EXPECT_FALSE(a->presence.own_zoom_span);
  }
}

TEST_F(Room, ZoomDiffersAndSnapToThePresenter) {
  struct Case {
    std::optional<float> presenter, own;
    bool differs;
  };
  const Case cases[] = {
      {1.0f, 1.009f, false}, {1.0f, 0.991f, false}, {1.0f, 1.02f, true}, {0.5f, 0.4f, true},
      {std::nullopt, 0.4f, false}, {0.0f, 0.4f, false}, {NAN, 0.4f, false}, {INFINITY, 0.4f, false},
      {0.5f, std::nullopt, false},
  };
  for (const auto& c : cases) {
    a->presence.followed_span.reset();
    if (c.presenter) a->presence.followed_span = std::pair{*c.presenter, 0.3f};
    a->presence.own_zoom_span = c.own;
    EXPECT_EQ(app::zoom_differs_from_presenter(*a), c.differs) << c.presenter.value_or(-1) << " " << c.own.value_or(-1);
  }
  // Snap: the presenter's 0.5 becomes the own span and is written at once; its pending write goes.
  a->presence.followed_span = std::pair{0.5f, 0.3f};
  a->presence.own_zoom_span = 0.4f;
  a->presence.own_zoom_span_changed = clock->steady_now();
  take();
  app::snap_to_presenter_zoom(*a);
  EXPECT_FLOAT_EQ(*a->presence.own_zoom_span, 0.5f);
  EXPECT_FALSE(a->presence.own_zoom_span_changed);
  EXPECT_EQ(take().updates, 1);
  EXPECT_NEAR(*peer_span_of("ana"), 0.5, 1e-6);
  // An unknown presenter span changes nothing.
  a->presence.followed_span = std::pair{NAN, 0.3f};
  app::snap_to_presenter_zoom(*a);
  EXPECT_FLOAT_EQ(*a->presence.own_zoom_span, 0.5f);
  EXPECT_EQ(take().updates, 0);
}

TEST_F(Room, CrownStandDownAndRequest) {
  // A host crowns itself: presents, does not follow, the room hears it.
  host(true);
  a->presence.follow_presenter = true;
  a->presence.viewport_broadcast_muted = true;
  app::trigger_start_presenting(*a);
  EXPECT_TRUE(app::is_presenting(*a));
  EXPECT_FALSE(app::can_start_presenting(*a));
  EXPECT_FALSE(a->presence.follow_presenter);
  EXPECT_FALSE(a->presence.viewport_broadcast_muted);
  EXPECT_EQ(toast(), "\U0001F451 ana is now the presenter");
  EXPECT_EQ(take().updates, 1);
  EXPECT_EQ(client::sync::get_active_presenter(*a), "ana");

  app::trigger_stop_presenting(*a);
  EXPECT_FALSE(client::sync::get_active_presenter(*a));
  EXPECT_TRUE(a->presence.viewport_broadcast_muted);
  EXPECT_EQ(toast(), "You stopped presenting");
  EXPECT_EQ(take().updates, 1);
  app::trigger_stop_presenting(*a);  // not presenting: nothing
  EXPECT_EQ(take().updates, 0);

  // Crowning another member: this one follows and rereads its own stored span.
  {
    auto meta = a->doc().get_or_insert_map("room_metadata");
    auto txn = a->doc().transact_mut();
    txn.insert_number(meta, "viewer_zoom_span:ana", 0.25);
  }
  app::crown_presenter(*a, "bo", "Bo");
  EXPECT_TRUE(a->presence.follow_presenter);
  ASSERT_TRUE(a->presence.own_zoom_span);
  EXPECT_FLOAT_EQ(*a->presence.own_zoom_span, 0.25f);
  EXPECT_EQ(toast(), "\U0001F451 Bo is now the presenter");
  take();

  // Requests: only a guest who does not present, and only with a queue.
  app::trigger_request_present(*a);  // host
  EXPECT_TRUE(take().requests.empty());
  host(false);
  app::trigger_request_present(*a);
  auto s = take();
  ASSERT_EQ(s.requests.size(), 1u);
  EXPECT_EQ(s.requests[0], (msg::RequestToPresent{"AB12", "ana", "ana"}));
  EXPECT_EQ(toast(), "Requested to present");
  a->room_sync.outgoing = {};
  app::trigger_request_present(*a);
  EXPECT_EQ(toast(), "Requested to present");  // no new notice either
  // Outside a room nothing is started.
  a->mode.value = app::AppMode::LocalDocument{};
  app::trigger_start_presenting(*a);
  EXPECT_EQ(client::sync::get_active_presenter(*a), "bo");
}

// A member who may only view: its own span stays on this device; as presenter it can still
// stand down, which is the one change it sends.
TEST_F(Room, AReadOnlyMemberKeepsItsSpanAndCanStandDown) {
  auto set_presenter = [&](const std::string& who) {  // as an update from the room would
    {
      auto meta = a->doc().get_or_insert_map("room_metadata");
      auto txn = a->doc().transact_mut();
      txn.insert_text(meta, "active_presenter_id", who);
    }
    a->room_sync.last_sent = a->doc().state_vector();
  };
  set_presenter("bo");
  a->read_only = true;
  app::set_follow_viewport(*a, true);
  a->zoom = 2.5f;
  app::note_user_zoom_change(*a);
  clock->advance(std::chrono::milliseconds(501));
  EXPECT_TRUE(app::settle_zoom_span(*a));
  EXPECT_EQ(take().updates, 0);
  EXPECT_FALSE(peer_span_of("ana"));
  ASSERT_TRUE(app::read_viewer_zoom_span(*a));
  EXPECT_FLOAT_EQ(*app::read_viewer_zoom_span(*a), 0.4f);
  app::set_follow_viewport(*a, false);
  app::set_follow_viewport(*a, true);
  ASSERT_TRUE(a->presence.own_zoom_span);
  EXPECT_FLOAT_EQ(*a->presence.own_zoom_span, 0.4f);
  // Snapping to the presenter's span keeps that one here too.
  a->presence.followed_span = std::pair{0.5f, 0.3f};
  app::snap_to_presenter_zoom(*a);
  EXPECT_EQ(take().updates, 0);
  EXPECT_FLOAT_EQ(*app::read_viewer_zoom_span(*a), 0.5f);

  // Not the presenter: standing down (the room window's button) does nothing.
  const std::string shown = toast();
  app::stand_down_as_presenter(*a);
  app::trigger_stop_presenting(*a);
  EXPECT_EQ(take().updates, 0);
  EXPECT_EQ(client::sync::get_active_presenter(*a), "bo");
  EXPECT_EQ(toast(), shown);
  EXPECT_TRUE(a->presence.follow_presenter);

  // The presenter: clears the key, stops following, mutes its view, and sends that change alone.
  set_presenter("ana");
  const auto room_copy = a->doc().encode_state_as_update();
  app::trigger_stop_presenting(*a);
  EXPECT_FALSE(client::sync::get_active_presenter(*a));
  EXPECT_FALSE(a->presence.follow_presenter);
  EXPECT_TRUE(a->presence.viewport_broadcast_muted);
  EXPECT_EQ(toast(), "You stopped presenting");
  msg::MessagePayload m;
  ASSERT_EQ(sent.try_recv(m), shared::RecvStatus::Value);
  ASSERT_TRUE(std::holds_alternative<msg::SyncUpdate>(m));
  ydoc::Doc other;
  ASSERT_TRUE(other.apply_update(room_copy));
  ASSERT_TRUE(other.apply_update(std::get<msg::SyncUpdate>(m).crdt_delta));
  {
    auto txn = other.transact();
    auto v = txn.get(*other.get_map("room_metadata"), "active_presenter_id");
    ASSERT_TRUE(v && v->is_text());
    EXPECT_EQ(v->text, "");
  }
  EXPECT_EQ(take().updates, 0);
  // Still a viewer: crowning is not its to do.
  app::crown_presenter(*a, "ana", "ana");
  EXPECT_FALSE(client::sync::get_active_presenter(*a));
  EXPECT_EQ(take().updates, 0);

  // A new room forgets the kept span.
  client::sync::reset_room_scoped_state(*a);
  EXPECT_FALSE(app::read_viewer_zoom_span(*a));
}

TEST_F(Room, ViewportUpdatesAreFollowed) {
  using P = msg::F32Pair;
  auto vp = [](std::string user, uint64_t page, std::optional<uint64_t> vpage, std::optional<P> centre,
               std::optional<P> span) {
    return msg::ViewportUpdate{"AB12", std::move(user), page, P{0.1f, 0.2f}, vpage, centre, span, {}, {}};
  };
  auto& p = a->presence;

  // Its own update only marks the local user as seen.
  client::app::note_viewport_update(*a, vp("ana", 1, 1, P{0.5f, 0.5f}, P{0.5f, 0.5f}));
  EXPECT_EQ(p.peer_last_seen.count("ana"), 1u);
  EXPECT_TRUE(p.remote_viewports.empty());

  // Not following: seen and placed, nothing followed.
  client::app::note_viewport_update(*a, vp("bo", 1, 1, P{0.5f, 0.5f}, P{0.5f, 0.5f}));
  EXPECT_EQ(p.remote_viewports.at("bo").page, 1u);
  EXPECT_EQ(p.remote_viewports.at("bo").cursor, (std::pair{0.1f, 0.2f}));
  EXPECT_FALSE(p.followed_span || p.followed_page || p.pending_follow);

  // Following with nobody presenting: any member's view, page and centre from the update.
  p.follow_presenter = true;
  client::app::note_viewport_update(*a, vp("cy", 0, 1, P{0.25f, 0.75f}, P{0.4f, 0.3f}));
  EXPECT_EQ(p.followed_page, 1u);
  EXPECT_EQ(p.followed_span, (std::pair{0.4f, 0.3f}));
  ASSERT_TRUE(p.followed_viewport && p.pending_follow);
  EXPECT_EQ(p.followed_viewport->user, "cy");
  EXPECT_EQ(p.pending_follow->page, 1u);
  EXPECT_FLOAT_EQ(p.pending_follow->center.x, 0.25f);
  EXPECT_FLOAT_EQ(p.pending_follow->center.y, 0.75f);
  p.own_zoom_span = 0.8f;
  EXPECT_TRUE(app::zoom_differs_from_presenter(*a));

  // With a presenter, only the presenter's view counts.
  app::write_active_presenter(*a, "bo");
  client::app::note_viewport_update(*a, vp("cy", 0, 0, P{0.5f, 0.5f}, P{0.9f, 0.9f}));
  EXPECT_EQ(p.followed_page, 1u);
  EXPECT_EQ(p.followed_viewport->user, "cy");
  EXPECT_EQ(p.remote_viewports.at("cy").page, 0u);

  struct Case {
    std::optional<uint64_t> vpage;
    std::optional<P> centre, span;
    uint64_t page;  // the followed page afterwards
    std::pair<float, float> followed_span, centre_taken;
  };
  const Case cases[] = {
      {0, P{0.2f, 0.3f}, P{0.6f, 0.5f}, 0, {0.6f, 0.5f}, {0.2f, 0.3f}},
      // No viewport page: the page index, when a centre came.
      {std::nullopt, P{0.3f, 0.4f}, P{0.7f, 0.5f}, 1, {0.7f, 0.5f}, {0.3f, 0.4f}},
      // No span: the last one stays; no centre: the middle.
      {0, std::nullopt, std::nullopt, 0, {0.7f, 0.5f}, {0.5f, 0.5f}},
  };
  for (const auto& c : cases) {
    p.pending_follow.reset();
    client::app::note_viewport_update(*a, vp("bo", 1, c.vpage, c.centre, c.span));
    EXPECT_EQ(p.followed_page, c.page);
    EXPECT_EQ(p.followed_span, c.followed_span);
    ASSERT_TRUE(p.pending_follow);
    EXPECT_EQ(p.followed_viewport->user, "bo");
    EXPECT_EQ(p.pending_follow->span, c.span);
    EXPECT_FLOAT_EQ(p.pending_follow->center.x, c.centre_taken.first);
    EXPECT_FLOAT_EQ(p.pending_follow->center.y, c.centre_taken.second);
  }
  // Neither a viewport page nor a centre: nothing to follow.
  p.pending_follow.reset();
  client::app::note_viewport_update(*a, vp("bo", 1, std::nullopt, std::nullopt, P{0.1f, 0.1f}));
  EXPECT_FALSE(p.pending_follow);
  EXPECT_EQ(p.followed_span, (std::pair{0.7f, 0.5f}));
}

TEST_F(Room, ANewRoomForgetsViewsButNotWhomItFollows) {
  auto& p = a->presence;
  p.follow_presenter = true;
  client::app::note_viewport_update(
      *a, msg::ViewportUpdate{"AB12", "bo", 1, {}, 1, msg::F32Pair{0.5f, 0.5f}, msg::F32Pair{0.4f, 0.3f}, {}, {}});
  p.own_zoom_span = 0.8f;
  p.own_zoom_span_changed = clock->steady_now();
  p.peer_span = p.pending_peer_span = p.peer_screen_size = p.pending_peer_screen_size = std::pair{1.0f, 1.0f};
  p.scroll_pad = 12.0f;
  p.last_pad = 12.0f;
  p.viewport_broadcast_muted = true;
  client::sync::reset_room_scoped_state(*a);
  EXPECT_TRUE(p.peer_last_seen.empty() && p.remote_viewports.empty());
  EXPECT_FALSE(p.followed_span || p.own_zoom_span || p.own_zoom_span_changed || p.peer_span || p.pending_peer_span ||
               p.peer_screen_size || p.pending_peer_screen_size || p.last_pad);
  EXPECT_EQ(p.scroll_pad, 0.0f);
  EXPECT_FALSE(app::zoom_differs_from_presenter(*a));
  // Kept: following, the followed page and view, the pending scroll, the mute.
  EXPECT_TRUE(p.follow_presenter && p.viewport_broadcast_muted);
  EXPECT_EQ(p.followed_page, 1u);
  EXPECT_TRUE(p.followed_viewport && p.pending_follow);
}

}  // namespace
