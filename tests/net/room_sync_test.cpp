// Room synchronisation on the application object: message sequences through the incoming
// queue, resyncs per session, broadcasts, read-only, and the room's page shift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <filesystem>

#include "client/app/pdf_viewer_app.h"
#include "client/app/status_message.h"
#include "client/actions/room_hooks.h"
#include "client/actions/toolbar_ops.h"
#include "client/pdf_merge/merge.h"
#include "client/sync/room_sync.h"
#include "tests/harness/counting_storage.h"
#include "tests/net/room_app_test.h"

namespace {

using namespace client::sync;
namespace msg = shared::messages;
using client::app::AppMode;
using client::app::PdfViewerApp;

using room_test::bytes;
using room_test::peer_update;
using RoomSyncTest = room_test::RoomAppTest;

// All three messages wait in the incoming queue and a single drain_network call handles them, as
// one frame would.
TEST_F(RoomSyncTest, MessagesBetweenFramesApplyInOrder) {
  relay.send(msg::SyncUpdate{"AB12", peer_update(peer, "texts_map", "t1", "x")});
  relay.send(msg::SyncUpdate{"AB12", peer_update(peer, "texts_map", "t2", "y")});
  // " ANA " is the local user "ana" once blanks and case are ignored. Presence keeps the name as
  // sent, so it counts 2 entries, while the interaction hook hears only of ben.
  relay.send(msg::Presence{"AB12", {"ben", " ANA "}});
  drain_network(*app);
  EXPECT_TRUE(has_key("texts_map", "t1"));
  EXPECT_TRUE(has_key("texts_map", "t2"));
  EXPECT_EQ(app->room_sync.presence.size(), 2u);
  EXPECT_EQ(interactions, std::vector<std::string>{"ben@AB12"});  // the local name is not a collaborator
  // The list holds names as they were sent next to the local name, so " ANA " and "ana" both
  // appear.
  EXPECT_EQ(get_connected_users(*app), (std::vector<std::string>{" ANA ", "ana", "ben"}));
  // An undecodable update changes nothing but does not stop the frame.
  relay.send(msg::SyncUpdate{"AB12", {1, 2, 3}});
  // A later HostGranted{false} does not take the role back: after true and then false in one
  // drain, the app is still host.
  relay.send(msg::HostGranted{true});
  relay.send(msg::HostGranted{false});
  drain_network(*app);
  EXPECT_TRUE(client::app::is_room_host(*app));
}

// Each case ends the room in its own way and checks where the app lands, what it tells the user,
// whether the connection is told to stop, and whether messages queued behind the ending one still
// count.
TEST_F(RoomSyncTest, EndsOfTheRoom) {
  struct Case {
    std::vector<msg::MessagePayload> messages;
    // Decides where an Error leads: without a held PDF the app goes home, with one it stays on it
    // as a local document. A terminated session lands in a local document even with no PDF held.
    bool pdf;
    int mode;  // 0 home, 1 local document
    // The expected text both in room_sync.status and in the toast; empty means that neither is
    // set. An expired sign-in or a reserved reason shows nothing.
    std::string status;
    // The expected stop flag on the handle. Each SessionTerminated in the table raises it, while
    // Error and UpdateRequired leave it down.
    bool stop;
    bool update_applied;  // only a shutdown drops the rest of the frame's messages
  } cases[] = {
      {{msg::SessionTerminated{msg::TerminationReason::ServerShutdown, "Server going down"}}, false, 1,
       "Server going down", true, false},
      {{msg::Error{"Room not found"}}, false, 0, "Server Error: Room not found", false, true},
      {{msg::Error{"Room not found"}}, true, 1, "Server Error: Room not found", false, true},
      {{msg::UpdateRequired{"0.2.0", "https://example.invalid/c", "Please update"}}, true, 1,
       "Update Required: Please update", false, true},
      {{msg::SessionTerminated{msg::TerminationReason::AuthExpired, "expired"}}, false, 1, "", true, true},
      {{msg::SessionTerminated{msg::TerminationReason::Reserved2, "x"}}, false, 1, "", true, true},
  };
  for (auto& c : cases) {
    // The test framework runs SetUp and TearDown only once around the whole body, so the loop
    // calls them itself to give each case a new app in a room. SetUp therefore has to bear being
    // run again on a fixture that is already set up.
    SetUp();
    if (c.pdf) hold_pdf();
    // Set beforehand so that the check below proves that leaving the room clears it; otherwise a
    // viewer would be left with a local document that can't be edited.
    app->read_only = true;
    for (auto& m : c.messages) relay.send(m);
    // Queued behind the ending message and drained with it, so the presence of "late" tells
    // whether the drain carried on after the room ended.
    relay.send(msg::SyncUpdate{"AB12", peer_update(peer, "texts_map", "late", "x")});
    drain_network(*app);
    EXPECT_EQ(app->mode.is_home(), c.mode == 0) << c.status;
    EXPECT_EQ(std::holds_alternative<AppMode::LocalDocument>(app->mode.value), c.mode == 1) << c.status;
    EXPECT_FALSE(app->read_only);
    EXPECT_EQ(app->room_sync.status ? app->room_sync.status->first : "", c.status);
    // The relay's words are a failure toast.
    EXPECT_EQ(toast(), c.status);
    if (!c.status.empty()) EXPECT_TRUE(app->status.status->failure) << c.status;
    // The handle outlives the room's end, so its stop flag can still be read here, while both
    // queues are gone.
    EXPECT_EQ(app->room_sync.handle->stop().load(), c.stop);
    EXPECT_FALSE(app->room_sync.outgoing);
    EXPECT_FALSE(app->room_sync.incoming);
    EXPECT_EQ(has_key("texts_map", "late"), c.update_applied) << c.status;
    TearDown();
  }
  // Sets the fixture up once more after the loop's last TearDown, both for the checks below and so
  // that the framework's closing TearDown has something to take down. The two messages share a
  // drain, and the first must not keep the second from opening its prompt.
  SetUp();
  relay.send(msg::UpdateRequired{"0.2.0", "https://example.invalid/c", "Please update"});
  relay.send(msg::SessionTerminated{msg::TerminationReason::AuthExpired, "expired"});
  drain_network(*app);
  EXPECT_TRUE(app->status.windows.update_required_open);
  client::updater::UpdateStatus want{client::updater::UpdateStatus::UpdateAvailable{"0.2.0", "https://example.invalid/c", "Please update"}};
  EXPECT_EQ(app->updates.current, want);
  EXPECT_TRUE(app->account.sign_in_open);  // the sign-in prompt
}

TEST_F(RoomSyncTest, RoomStateNameAndRecentRooms) {
  // One host document serves both room states, so the second name is a later write to the same key
  // and replaces the blank one.
  ydoc::Doc host{ydoc::DocOptions{5}};
  {
    auto t = host.transact_mut();
    // A name of blanks only counts as no name: the room stays unnamed and is not tracked as a
    // recent room, though its PDF is still loaded.
    t.insert_text(host.get_or_insert_map("room_metadata"), "room_name", "   ");
  }
  relay.send(msg::RoomState{bytes("%PDF-A"), host.encode_state_as_update()});
  drain_network(*app);
  EXPECT_FALSE(std::get<AppMode::Room>(app->mode.value).name);
  EXPECT_TRUE(tracked.empty());
  ASSERT_EQ(loaded.size(), 1u);
  // The first page's width is taken as 612 here, so the zoom is 1000 * 0.8 / 612, about 1.307.
  EXPECT_NEAR(app->zoom, 1000 * 0.8 / 612, 1e-4);
  {
    auto t = host.transact_mut();
    // The blanks around the name are trimmed before it reaches the mode and the recent rooms,
    // hence "Bach" in both.
    t.insert_text(host.get_or_insert_map("room_metadata"), "room_name", " Bach ");
  }
  hold_pdf();
  relay.send(msg::RoomState{bytes("%PDF-1.4"), host.encode_state_as_update()});
  drain_network(*app);
  EXPECT_EQ(std::get<AppMode::Room>(app->mode.value).name, std::optional<std::string>("Bach"));
  EXPECT_EQ(tracked, std::vector<std::string>{"AB12:Bach"});
  EXPECT_EQ(loaded.size(), 1u);  // the same bytes are not loaded again
}

TEST_F(RoomSyncTest, ViewportsFromOthersAndFromOneself) {
  // A viewport under the local name must not set the peer's screen size, span or remote viewport,
  // or the user would end up following their own view. The interaction hook is still called with
  // it.
  relay.send(msg::ViewportUpdate{"AB12", "ana", 1, {}, {}, {}, msg::F32Pair{1, 1}, 800.0f, 600.0f});
  drain_network(*app);
  EXPECT_EQ(interactions, std::vector<std::string>{"ana@AB12"});  // the user state ignores it
  EXPECT_FALSE(app->presence.pending_peer_screen_size);
  EXPECT_FALSE(app->presence.pending_peer_span);
  EXPECT_TRUE(app->presence.remote_viewports.empty());
  relay.send(msg::ViewportUpdate{"AB12", "ben", 2, {}, 3, msg::F32Pair{0.5f, 0.5f}, msg::F32Pair{1, 1}, 800.0f, 600.0f});
  relay.send(msg::RequestToPresent{"AB12", "ben", "ben"});
  // Values out of range are brought into it rather than refused: the position {2, -1} becomes {1,
  // 0}, and the radius of 500 comes out as 113.386.
  relay.send(msg::PresenterFlash{"AB12", "ben", 1, {2.0f, -1.0f}, 500.0f});
  drain_network(*app);
  // The board reads these: the viewfinder and the follow zoom.
  EXPECT_EQ(app->presence.pending_peer_screen_size, (std::pair{800.0f, 600.0f}));
  EXPECT_TRUE(app->presence.pending_peer_span);
  EXPECT_EQ(app->presence.remote_viewports.at("ben").page, 2u);
  ASSERT_EQ(app->room_sync.presenter_requests.size(), 1u);
  EXPECT_TRUE(app->share.room_window_open && app->share.room_window_live);  // the host sees the request
  ASSERT_EQ(app->presence.flashes.size(), 1u);
  EXPECT_EQ(app->presence.flashes[0].x, 1.0f);
  EXPECT_EQ(app->presence.flashes[0].y, 0.0f);
  EXPECT_NEAR(app->presence.flashes[0].radius, 113.386f, 1e-3);
  EXPECT_FALSE(app->presence.flashes[0].comment_jump);
}

TEST_F(RoomSyncTest, FloodsAreCappedAndBadSpansIgnored) {
  // 40 requests against a limit of 32 push out the oldest eight, u0 to u7, which leaves u8 at the
  // front.
  for (int i = 0; i < 40; ++i) relay.send(msg::RequestToPresent{"AB12", "u" + std::to_string(i), "u"});
  // The y value carries the index, so a last flash at 0.99 shows that the hundredth one was kept
  // when the list was cut to 64.
  for (int i = 0; i < 100; ++i) relay.send(msg::PresenterFlash{"AB12", "ben", 0, {0.5f, float(i) / 100}, 10.0f});
  drain_network(*app);
  ASSERT_EQ(app->room_sync.presenter_requests.size(), 32u);
  EXPECT_EQ(app->room_sync.presenter_requests.front().first, "u8");  // the newest kept
  ASSERT_EQ(app->presence.flashes.size(), 64u);
  EXPECT_FLOAT_EQ(app->presence.flashes.back().y, 0.99f);
  // A span whose y is not a normal positive number is dropped; a good one waits for the board.
  for (float y : {0.0f, -1.0f, 1e-40f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    // 1e-40f is above zero but below the smallest normal float, about 1.18e-38, so a plain test
    // for y > 0 would let it through. Each value gets its own drain, so one that slips in is
    // reported by its own y.
    relay.send(msg::ViewportUpdate{"AB12", "ben", 0, {}, {}, {}, msg::F32Pair{0.5f, y}, {}, {}});
    drain_network(*app);
    EXPECT_FALSE(app->presence.pending_peer_span) << y;
  }
  relay.send(msg::ViewportUpdate{"AB12", "ben", 0, {}, {}, {}, msg::F32Pair{0.5f, 0.4f}, {}, {}});
  drain_network(*app);
  EXPECT_EQ(app->presence.pending_peer_span, (std::pair{0.5f, 0.4f}));
}

// A burst from the room reaches the user state in one write of each kind: the collaborators met,
// the room's comments, the room as a recent one. A message that leaves the room comes after them.
TEST_F(RoomSyncTest, ABurstOfMessagesWritesTheUserStateOncePerKind) {
  // Counts the writes that reach storage. The history manager is replaced by one built on it, so
  // what the drain saves can be measured.
  auto storage = std::make_shared<harness::CountingStorage>();
  app->history() = client::history::HistoryManager::at((folder / "history.json").string(),
                                                       {.storage = storage, .clock = app->clock()});
  app->history().config.username = "ana";
  wire_room_hooks(*app);  // the user state's own hooks
  // Adds a comment to the peer and returns only what changed since the state vector taken
  // beforehand. The transaction sits in its own scope so that it has ended before the update is
  // encoded.
  auto comment = [&](const std::string& id) {
    shared::model::CommentData c;
    c.id = id;
    c.author = "ben";
    c.text = "breathe";
    const auto before = peer.state_vector();
    {
      auto t = peer.transact_mut();
      t.insert(peer.get_or_insert_map("comments_map"), id, shared::encode(c));
    }
    return msg::SyncUpdate{"AB12", peer.encode_state_as_update(before)};
  };
  auto named_room = [&] {
    ydoc::Doc host{ydoc::DocOptions{98}};
    {
      auto t = host.transact_mut();
      t.insert_text(host.get_or_insert_map("room_metadata"), "room_name", "Trio");
    }
    return msg::RoomState{bytes("%PDF-1.4"), host.encode_state_as_update()};
  };
  // With the PDF already held, the room states below bring no new document, and the Error at the
  // end leaves the app on a local document.
  hold_pdf();
  for (int i = 0; i < 200; ++i) {
    relay.send(msg::RequestToPresent{"AB12", "ben", "ben"});
    relay.send(msg::ViewportUpdate{"AB12", "cy", 0, {}, {}, {}, {}, {}, {}});
  }
  // The three names to be met come by different ways: cy only through viewports, dee only through
  // presence, ben through both presence and requests. ana is the local user and must not be
  // recorded.
  relay.send(msg::Presence{"AB12", {"ana", "ben", "dee"}});
  for (int i = 0; i < 50; ++i) relay.send(comment("c" + std::to_string(i)));
  for (int i = 0; i < 3; ++i) relay.send(named_room());
  int before = storage->writes;
  drain_network(*app);
  // 400 requests and viewports, 1 presence, 50 comments and 3 room states make 454 messages, yet
  // only 3 writes: one per kind. Saving inside each message's handler would break this.
  EXPECT_EQ(storage->writes - before, 3);
  std::vector<std::string> met;
  for (const auto& u : app->history().config.connected_users) {
    met.push_back(u.username);
    EXPECT_EQ(u.shared_rooms, std::vector<std::string>{"AB12"}) << u.username;
  }
  // Sorted because the order in which the user state holds the names is not part of what is
  // checked.
  std::sort(met.begin(), met.end());
  EXPECT_EQ(met, (std::vector<std::string>{"ben", "cy", "dee"}));
  // Repeated requests from one user are not merged: ben's 200 fill the list up to its limit.
  EXPECT_EQ(app->room_sync.presenter_requests.size(), 32u);
  EXPECT_EQ(app->history().config.room_comments_cache["AB12"].size(), 50u);
  ASSERT_FALSE(app->history().config.items.empty());
  EXPECT_EQ(app->history().config.items.front().id, "AB12");
  EXPECT_EQ(app->history().config.items.front().name, std::optional<std::string>("Trio"));

  // Nothing new: nothing written.
  before = storage->writes;
  relay.send(msg::Presence{"AB12", {"ana"}});
  drain_network(*app);
  EXPECT_EQ(storage->writes, before);
  // A comment, then the room ends in the same drain: the comment is cached for the room it came in.
  relay.send(comment("last"));
  // eve comes before the Error and so is met in AB12. fay comes after it, when the app has left
  // the room, so a record of fay must not name AB12, even though names are saved together at a
  // later point.
  relay.send(msg::ViewportUpdate{"AB12", "eve", 0, {}, {}, {}, {}, {}, {}});
  relay.send(msg::Error{"Room closed"});
  relay.send(msg::ViewportUpdate{"AB12", "fay", 0, {}, {}, {}, {}, {}, {}});
  drain_network(*app);
  EXPECT_FALSE(app->mode.is_room());
  // The 50 comments from the burst and "last" make 51; the room's end in the same drain must not
  // lose the newest one.
  EXPECT_EQ(app->history().config.room_comments_cache["AB12"].size(), 51u);
  for (const auto& u : app->history().config.connected_users) {
    if (u.username == "eve") EXPECT_EQ(u.shared_rooms, std::vector<std::string>{"AB12"});
    if (u.username == "fay") EXPECT_TRUE(u.shared_rooms.empty());
  }
}

TEST_F(RoomSyncTest, EverySessionIsResynchronisedOnce) {
  // Gives the document some content, so that the full update checked below has something to carry.
  local_write("mine");
  for (int session = 1; session <= 3; ++session) {
    // Raising the counter stands for a new session. The drain compares it with
    // last_announced_generation and announces the room again when they differ.
    app->room_sync.handle->generation_counter().fetch_add(1);
    drain_network(*app);
    drain_network(*app);  // once per session
    auto out = take_sent();
    ASSERT_EQ(out.size(), 2u) << session;
    auto& r = std::get<msg::Resync>(out[0]);
    EXPECT_EQ(r.user, "ana");
    EXPECT_EQ(r.state_vector, app->doc().encode_state_vector());
    // Applying the update to an empty document must reach the app's own state vector, which holds
    // only if the resync sends the whole state and not just the changes since the last send.
    ydoc::Doc fresh;
    ASSERT_TRUE(fresh.apply_update(std::get<msg::SyncUpdate>(out[1]).crdt_delta));
    EXPECT_EQ(fresh.state_vector(), app->doc().state_vector());
  }
  // Not in a room: nothing to send it on; tried again next frame.
  app->mode.value = AppMode::LocalDocument{};
  // The counter is now 4 while the last announced one must stay at 3. Recording 4 without having
  // sent anything would make the app skip this session's resync once it is in a room.
  app->room_sync.handle->generation_counter().fetch_add(1);
  drain_network(*app);
  EXPECT_TRUE(take_sent().empty());
  EXPECT_EQ(app->room_sync.last_announced_generation, 3u);
}

TEST_F(RoomSyncTest, BroadcastOutsideARoomSendsNothing) {
  app->mode.value = AppMode::LocalDocument{};
  local_write("a");
  // Had last_sent moved on with nothing sent, the edit "a" would count as delivered and be left
  // out of later updates.
  auto before = app->room_sync.last_sent;
  broadcast_crdt_update(*app);
  EXPECT_TRUE(take_sent().empty());
  EXPECT_EQ(app->room_sync.last_sent, before);
  app->mode.value = AppMode::Room{"AB12", std::nullopt};
  broadcast_crdt_update(*app);
  broadcast_crdt_update(*app);  // an empty update still goes
  EXPECT_EQ(take_sent().size(), 2u);
}

TEST_F(RoomSyncTest, ARemoteUpdateDoesNotSwallowUnsentLocalChanges) {
  // The local edit is made but not broadcast before the peer's update arrives. If the drain then
  // took the whole document as already sent, this edit would never leave the app.
  local_write("unsent");
  relay.send(msg::SyncUpdate{"AB12", peer_update(peer, "texts_map", "theirs", "x")});
  drain_network(*app);
  broadcast_crdt_update(*app);
  auto out = take_sent();
  ASSERT_EQ(out.size(), 1u);
  ydoc::Doc other{ydoc::DocOptions{99}};
  // The receiver gets the peer's own state first, as the peer would have it, and then the app's
  // update, which must bring the missing local key.
  ASSERT_TRUE(other.apply_update(peer.encode_state_as_update()));
  ASSERT_TRUE(other.apply_update(std::get<msg::SyncUpdate>(out[0]).crdt_delta));
  auto t = other.transact();
  EXPECT_TRUE(t.contains(*other.get_map("texts_map"), "unsent"));
  // The remote change itself is not echoed back.
  EXPECT_EQ(app->room_sync.last_sent.get(99), app->doc().state_vector().get(99));
}

TEST_F(RoomSyncTest, JoinZoomFitsTheFirstPage) {
  // The zoom is 0.8 of the screen width over the first page's width, kept within 0.25 and 5. 100 *
  // 0.8 / 612 is about 0.13 and rises to 0.25; 5000 * 0.8 / 500 is 8 and drops to 5; 1000 * 0.8 /
  // 400 is 2, with the second page's 612 ignored. With no page sizes, 612 is used.
  struct Case {
    float screen;
    std::vector<client::pdf::PageSize> sizes;
    float zoom;
  } cases[] = {{1000, {}, 1000 * 0.8f / 612}, {100, {}, 0.25f}, {5000, {{500, 700}}, 5.0f}, {1000, {{400, 600}, {612, 792}}, 2.0f}};
  for (const auto& c : cases) {
    // Bytes that are already held are not loaded again, so they are dropped to make each room
    // state a fresh join.
    app->document.pages.pdf_data.reset();
    app->document.pages.page_sizes = c.sizes;
    app->room_sync.hooks.screen_width = [w = c.screen] { return w; };
    relay.send(msg::RoomState{bytes("%PDF-A"), {}});
    drain_network(*app);
    EXPECT_NEAR(app->zoom, c.zoom, 1e-4) << c.screen;
  }
}

TEST_F(RoomSyncTest, TheMirrorFollowsOnlyChangedKeysAndMatchesFromDoc) {
  auto stroke = [](const std::string& id, float w) {
    shared::model::StrokeData s;
    s.id = id;
    s.author = "ben";
    s.thickness = w;
    return shared::encode(s);
  };
  auto comment = [](const std::string& id, const std::string& text) {
    shared::model::CommentData c;
    c.id = id;
    c.author = "ben";
    c.text = text;
    return shared::encode(c);
  };
  // Runs one edit as one peer transaction and queues just its delta. Nothing is applied until
  // check drains, so several sends can land in the same frame.
  auto send = [&](auto&& edit) {
    auto before = peer.state_vector();
    {
      auto t = peer.transact_mut();
      edit(t);
    }
    relay.send(msg::SyncUpdate{"AB12", peer.encode_state_as_update(before)});
  };
  auto strokes = peer.get_or_insert_map("strokes_map");
  auto comments = peer.get_or_insert_map("comments_map");
  auto check = [&](const char* step) {
    drain_network(*app);
    // The mirror is kept up to date change by change; reading the whole document anew gives the
    // answer it must match after each step.
    auto want = client::sidecar::SidecarState::from_doc(app->doc());
    EXPECT_EQ(app->sidecar().strokes, want.strokes) << step;
    EXPECT_EQ(app->sidecar().comments, want.comments) << step;
  };
  send([&](auto& t) { for (int i = 0; i < 5; ++i) t.insert(strokes, "s" + std::to_string(i), stroke("s" + std::to_string(i), 1)); });
  check("five strokes");
  EXPECT_EQ(app->sidecar().strokes.size(), 5u);
  send([&](auto& t) { t.insert(strokes, "s1", stroke("s1", 7)); });
  send([&](auto& t) { t.remove(strokes, "s2"); });
  // s3 held a good stroke until now. Overwriting it with bytes that don't decode must remove it
  // from the mirror, not leave the old stroke standing.
  send([&](auto& t) { t.insert(strokes, "s3", bytes("not a record")); });
  check("replaced, removed, undecodable");
  EXPECT_EQ(app->sidecar().strokes.at("s1").thickness, 7.0f);
  EXPECT_FALSE(app->sidecar().strokes.contains("s3"));
  // Counts the rooms in the comment cache, not the writes. The stroke changes so far have made no
  // entry for AB12, so the first comment adds exactly one.
  const int writes = static_cast<int>(app->history().config.room_comments_cache.size());
  send([&](auto& t) { t.insert(comments, "c1", comment("c1", "hi")); });
  check("a comment");
  EXPECT_EQ(app->history().config.room_comments_cache.at("AB12").size(), 1u);
  EXPECT_EQ(static_cast<int>(app->history().config.room_comments_cache.size()), writes + 1);
  // More commits than are remembered: the map is read whole.
  for (int i = 0; i < 70; ++i) send([&](auto& t) { t.insert(strokes, "m" + std::to_string(i), stroke("m", 2)); });
  check("many");
  // Local writes in between, then a new document.
  app->write_one_step(shared::model::StrokeData{});
  send([&](auto& t) { t.remove(strokes, "s0"); });
  check("after a local write");
  app->fresh_document();
  // The old peer still holds the earlier strokes, so it is replaced as well, and the map handle is
  // fetched again because it belonged to the old document. The mirror must then hold n1 alone.
  peer = ydoc::Doc{ydoc::DocOptions{98}};
  strokes = peer.get_or_insert_map("strokes_map");
  send([&](auto& t) { t.insert(strokes, "n1", stroke("n1", 3)); });
  check("a new document");
  EXPECT_EQ(app->sidecar().strokes.size(), 1u);
}

// A room's first state is decoded once: the mirror hands what it read to the painter's cache,
// which then holds just what decoding the document afresh gives, and later changes still show.
TEST_F(RoomSyncTest, TheFirstStateFillsThePaintersCacheOnce) {
  auto strokes = peer.get_or_insert_map("strokes_map");
  {
    auto t = peer.transact_mut();
    for (int i = 0; i < 40; ++i) {
      shared::model::StrokeData s;
      s.id = "s" + std::to_string(i);
      s.page_index = uint16_t(i % 3);
      s.points = {{0.1f, 0.2f}, {0.3f, float(i) / 40}};
      t.insert(strokes, s.id, shared::encode(s));
    }
    // A record that doesn't decode sits in the map next to the 40 good ones and must not be
    // counted among the cached records.
    t.insert(strokes, "junk", bytes("not a record"));
  }
  relay.send(msg::RoomState{bytes("%PDF-A"), peer.encode_state_as_update()});
  drain_network(*app);
  auto same_as_fresh = [&](const char* step) {
    auto txn = app->doc().transact();
    // Copied as a number before the second read: held refers to the cache's live entry, so
    // comparing through two references would compare the counter with itself.
    const auto rebuilds = app->record_cache.get<0>(app->doc(), txn).rebuilds;
    const auto& held = app->record_cache.get<0>(app->doc(), txn);
    EXPECT_EQ(held.rebuilds, rebuilds) << step << ": current, nothing decoded on reading";
    // An empty cache has to decode the whole document, which makes it the measure for the records,
    // their keys and their grouping by page.
    client::model::RecordCache fresh;
    const auto& want = fresh.get<0>(app->doc(), txn);
    EXPECT_EQ(held.records, want.records) << step;
    EXPECT_EQ(held.keys, want.keys) << step;
    EXPECT_EQ(held.by_page, want.by_page) << step;
    return held.rebuilds;
  };
  const auto after_join = same_as_fresh("joined");
  EXPECT_EQ(app->record_cache.get<0>(app->doc(), app->doc().transact()).records.size(), 40u);
  auto before = peer.state_vector();
  {
    auto t = peer.transact_mut();
    t.remove(strokes, "s3");
  }
  relay.send(msg::SyncUpdate{"AB12", peer.encode_state_as_update(before)});
  drain_network(*app);
  // Removing s3 has to reach the cache as well, which shows as a higher rebuild count than after
  // the join and as contents that still match a fresh decode.
  EXPECT_GT(same_as_fresh("one removed"), after_join);
}

TEST_F(RoomSyncTest, ReadOnlySendsNoEditsAndHoldsThemBack) {
  relay.send(msg::ReadOnlyMode{true});
  drain_network(*app);
  EXPECT_TRUE(app->read_only);
  // Received updates are undo steps: while viewing only, undo and redo are refused.
  relay.send(msg::SyncUpdate{"AB12", peer_update(peer, "texts_map", "theirs", "x")});
  drain_network(*app);
  EXPECT_FALSE(app->undo());
  EXPECT_FALSE(app->redo());
  EXPECT_TRUE(has_key("texts_map", "theirs"));
  local_write("held");
  broadcast_crdt_update(*app);
  // A new session while viewing only still announces itself with a Resync, but the full update
  // that otherwise follows is held back, since it would carry the "held" edit.
  app->room_sync.handle->generation_counter().fetch_add(1);
  drain_network(*app);
  auto out = take_sent();
  ASSERT_EQ(out.size(), 1u);  // the resync's Resync only
  EXPECT_TRUE(std::holds_alternative<msg::Resync>(out[0]));
  // Getting the rights back makes the drain send the held edits by itself; no broadcast is called
  // here.
  relay.send(msg::ReadOnlyMode{false});
  drain_network(*app);
  out = take_sent();
  ASSERT_EQ(out.size(), 1u);
  ydoc::Doc other;
  ASSERT_TRUE(other.apply_update(std::get<msg::SyncUpdate>(out[0]).crdt_delta));
  auto t = other.transact();
  EXPECT_TRUE(t.contains(*other.get_map("texts_map"), "held"));
}

// Each change of the member's rights is told by a toast; a repeat of the same rights is not, and
// a failure on screen is never covered.
TEST_F(RoomSyncTest, AccessChangesAreTold) {
  struct Step {
    bool read_only;
    std::string toast;
  } steps[] = {{true, "You can only view this room now"},
               {true, ""},
               {false, "You can edit this room again"},
               {false, ""},
               {true, "You can only view this room now"}};
  for (const auto& step : steps) {
    // Clears the last toast, so an empty text after the drain means that this step raised none.
    app->status.status.reset();
    relay.send(msg::ReadOnlyMode{step.read_only});
    drain_network(*app);
    EXPECT_EQ(app->read_only, step.read_only);
    EXPECT_EQ(toast(), step.toast) << step.read_only;
    if (!step.toast.empty()) EXPECT_FALSE(app->status.status->failure);
  }
  // The last step left the app viewing only, so the next message is a real change that would
  // normally raise a toast. The rights must change while the failure stays on screen.
  client::app::toast_failure(*app, "Failed to save .vemu file: disk full");
  relay.send(msg::ReadOnlyMode{false});
  drain_network(*app);
  EXPECT_FALSE(app->read_only);
  EXPECT_EQ(toast(), "Failed to save .vemu file: disk full");
}

TEST_F(RoomSyncTest, PageShift) {
  // A value is two unsigned 64-bit numbers joined by one colon. Each may have a leading plus, but
  // a minus, a blank, a missing number or a third part makes the whole value void.
  // 18446744073709551615 is the largest that fits, and one more is refused rather than wrapped.
  struct Case {
    std::string value;
    std::optional<std::pair<uint64_t, uint64_t>> want;
  } cases[] = {{"3:2", std::pair<uint64_t, uint64_t>{3, 2}},
               {"+3:+2", std::pair<uint64_t, uint64_t>{3, 2}},
               {"18446744073709551615:1", std::pair<uint64_t, uint64_t>{UINT64_MAX, 1}},
               {"18446744073709551616:1", std::nullopt},
               {"3", std::nullopt},
               {"-1:2", std::nullopt},
               {"3:2:1", std::nullopt},
               {" 3:2", std::nullopt},
               {":2", std::nullopt},
               {"+:2", std::nullopt}};
  EXPECT_FALSE(client::pdf_merge::read_page_shift(app->doc()));
  for (const auto& c : cases) {
    {
      auto t = app->doc().transact_mut();
      t.insert_text(app->doc().get_or_insert_map("room_metadata"), "last_page_shift", c.value);
    }
    EXPECT_EQ(client::pdf_merge::read_page_shift(app->doc()), c.want) << c.value;
  }
  auto set_shift = [&](const std::string& v) {
    auto t = peer.transact_mut();
    t.insert_text(peer.get_or_insert_map("room_metadata"), "last_page_shift", v);
  };
  app->room_sync.current_page = 4;
  app->room_sync.last_page_shift_seq = 0;
  // The first number, 2, is newer than the stored 0, so the second is added to the page: 4 + 3 =
  // 7. The scroll target is set to the same page so that the view follows.
  set_shift("2:3");
  relay.send(msg::SyncUpdate{"AB12", peer.encode_state_as_update()});
  drain_network(*app);
  EXPECT_EQ(app->room_sync.current_page, 7u);
  EXPECT_EQ(app->room_sync.scroll_to_page, std::optional<size_t>(7));
  // Writing the same text again is still a new change to the key, so only the sequence number
  // stops a second shift, which would lead to page 10.
  set_shift("2:3");  // not newer: nothing moves
  relay.send(msg::SyncUpdate{"AB12", peer.encode_state_as_update()});
  drain_network(*app);
  EXPECT_EQ(app->room_sync.current_page, 7u);
}

TEST(RoomSyncRules, IsLocalUser) {
  // A name matches either of the two known names, with outer blanks and case ignored.
  EXPECT_TRUE(is_local_user(" ANA ", "ana", std::nullopt));
  EXPECT_TRUE(is_local_user("Anna", "x", std::string(" anna")));
  // A blank name is nobody, even though it equals the empty local name once trimmed.
  EXPECT_FALSE(is_local_user("  ", "", std::nullopt));
  EXPECT_FALSE(is_local_user("ben", "ana", std::string("anna")));
}

}  // namespace
