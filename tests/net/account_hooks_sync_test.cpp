// The account side of the application object: rooms that wait for a sign-in, the follow-up of
// a sign-in, the frame's account events, the refresh timers, the own name in the room and
// presenter changes received from the room. Service and relay addresses point at a closed port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "client/actions/account_hooks.h"
#include "client/actions/presenter_role.h"
#include "client/actions/zoom_span.h"
#include "platform/notify/notifier.h"
#include "tests/net/env_guard.h"
#include "tests/net/fake_service.h"
#include "tests/net/room_app_test.h"
#include "client/auth/auth_controller.h"

namespace {

using namespace client::app;
using client::auth::AuthState;
using client::auth::Identity;
using client::auth::PendingInvitation;
using client::auth::RoomIntent;
namespace ev = client::auth::ev;
namespace msg = shared::messages;

class AccountRoom : public room_test::RoomAppTest {
 protected:
  void SetUp() override {
    env.vars["AUTH_SERVER_URL"] = "http://127.0.0.1:1";
    RoomAppTest::SetUp();
    app->room_sync.relay_url = "ws://127.0.0.1:1/ws";
    notifier = std::make_shared<platform::notify::RecordingNotifier>();
    app->services().notifier = notifier;
    app->account.bootstrapped = true;  // the stored-session start has its own test
  }
  void sign_in(Identity id = {"tok", "anna@x", "Anna B", std::nullopt}) {
    app->account.auth->event_sender({}).send(ev::SignedIn{std::move(id)});
    account_events(*app);
  }
  // Frames until no invitation answer is in flight.
  void settle_answers() {
    account_events(*app);
    for (int i = 0; i < 6000 && app->account.auth->answering_invitation; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      account_events(*app);
    }
    ASSERT_FALSE(app->account.auth->answering_invitation);
  }
  void send(client::auth::AuthEvent e) { app->account.auth->event_sender({}).send(std::move(e)); }
  const AppMode::Room* room() const { return std::get_if<AppMode::Room>(&app->mode.value); }
  // The presenter as a peer's update sets it, then one frame's drain.
  void presenter_update(const std::string& who) {
    auto before = peer.state_vector();
    {
      auto t = peer.transact_mut();
      t.insert_text(peer.get_or_insert_map("room_metadata"), "active_presenter_id", who);
    }
    relay.send(msg::SyncUpdate{"AB12", peer.encode_state_as_update(before)});
    client::sync::drain_network(*app);
  }

  net_test::EnvGuard env;
  std::shared_ptr<platform::notify::RecordingNotifier> notifier;
};

TEST_F(AccountRoom, JoiningWhileSignedOutWaitsForTheSignInThenJoins) {
  app->mode.value = AppMode::Home{};
  EXPECT_FALSE(begin_room(*app, RoomIntent{RoomIntent::Join{"ZX9"}}));
  EXPECT_TRUE(app->mode.is_home());
  EXPECT_TRUE(app->account.sign_in_open);
  EXPECT_EQ(app->account.pending_room_intent, (RoomIntent{RoomIntent::Join{"ZX9"}}));
  EXPECT_TRUE(app->room_sync.outgoing);  // the old ends are untouched: no connection was started
  
  sign_in();
  ASSERT_TRUE(room());
  EXPECT_EQ(room()->code, "ZX9");
  EXPECT_FALSE(app->account.pending_room_intent);
  EXPECT_FALSE(app->account.sign_in_open);
  EXPECT_EQ(app->room_sync.last_announced_generation, 0u);
  EXPECT_EQ(app->user_name(), "Anna B");  // the roster name
  auto stored = app->account.credential_store->load();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->token, "tok");
  EXPECT_EQ(app->history().config.items.front().id, "ZX9");
  EXPECT_TRUE(app->account.auth->rooms_backfilled);
}

TEST_F(AccountRoom, ARememberedRoomGivesItsZoomAndNameAndAnUpdateHoldsRoomsBack) {
  sign_in();
  app->history().track_item_with_name("R1", client::history::ItemType::RemoteRoom, 1.5f, std::nullopt, "Bach");
  EXPECT_TRUE(begin_room(*app, RoomIntent{RoomIntent::Join{"R1"}}));
  EXPECT_EQ(app->zoom, 1.5f);
  EXPECT_EQ(room()->name, std::optional<std::string>("Bach"));

  app->updates.set({client::updater::UpdateStatus::Installing{"x", 10}});
  EXPECT_FALSE(begin_room(*app, RoomIntent{RoomIntent::Join{"R2"}}));
  EXPECT_EQ(room()->code, "R1");
  EXPECT_TRUE(app->status.windows.update_required_open);
  EXPECT_EQ(toast(), "An update is required to join collaborative rooms.");
  // Sharing is held back too, and only a local document can be shared.
  app->mode.value = AppMode::LocalDocument{};
  EXPECT_FALSE(begin_room(*app, RoomIntent{RoomIntent::Create{"Mine"}}));
  EXPECT_EQ(toast(), "An update is required to share or join collaborative rooms.");
  app->updates.set({});
  app->current_path = "/scores/  Etude 3 .pdf";
  EXPECT_TRUE(begin_room(*app, RoomIntent{RoomIntent::Create{"   "}}));
  ASSERT_TRUE(room());
  EXPECT_EQ(room()->name, std::optional<std::string>("Etude 3"));
  EXPECT_TRUE(room()->is_room_host);
  EXPECT_EQ(room()->code.size(), 10u);
  const auto& items = app->history().config.items;
  auto shared = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.id == room()->code; });
  ASSERT_NE(shared, items.end());
  EXPECT_TRUE(shared->hosted);
  EXPECT_EQ(shared->owner, std::optional<std::string>("Anna B"));
  EXPECT_EQ(toast(), "Room code copied to clipboard!");
  EXPECT_FALSE(begin_room(*app, RoomIntent{RoomIntent::Create{"again"}}));  // already a room
}

TEST_F(AccountRoom, ARememberedZoomIsTakenOnlyAsAFiniteNumberWithinLimits) {
  sign_in();
  const struct {
    float stored, want;
  } cases[] = {{NAN, 1.25f}, {INFINITY, 1.25f}, {9.0f, 5.0f}, {0.01f, 0.25f}, {2.0f, 2.0f}};
  // A room of its own per case: the join records the room left at the zoom it had.
  int n = 0;
  for (const auto& c : cases) {
    app->zoom = 1.25f;
    const std::string code = "Z" + std::to_string(++n);
    app->history().track_item_with_name(code, client::history::ItemType::RemoteRoom, c.stored, std::nullopt, "Z");
    ASSERT_TRUE(begin_room(*app, RoomIntent{RoomIntent::Join{code}}));
    EXPECT_EQ(app->zoom, c.want) << c.stored;
  }
}

// A read-only member writes no room metadata but its stand-down.
TEST_F(AccountRoom, AReadOnlyMemberWritesOnlyItsStandDown) {
  take_sent();
  app->read_only = true;
  trigger_start_presenting(*app);
  EXPECT_EQ(get_active_presenter(*app), std::nullopt);
  presenter_update("ana");  // the host made this member the presenter
  take_sent();
  app->presence.own_zoom_span = 0.4f;
  write_viewer_zoom_span(*app);
  EXPECT_TRUE(take_sent().empty());
  EXPECT_EQ(read_viewer_zoom_span(*app), 0.4f);  // kept locally
  trigger_stop_presenting(*app);
  EXPECT_EQ(get_active_presenter(*app), std::nullopt);
  EXPECT_EQ(take_sent().size(), 1u);
}

TEST_F(AccountRoom, TheOwnNameIsTheAccountsRosterNameOnceSignedIn) {
  EXPECT_EQ(client::sync::own_name(*app), "ana");
  EXPECT_EQ(account_name(*app), std::nullopt);
  app->account.auth->state.value = AuthState::SignedIn{{"tok", "anna@x", "Anna B", std::nullopt}};
  EXPECT_EQ(client::sync::own_name(*app), "Anna B");
  relay.send(msg::Presence{"AB12", {" anna b ", "ben"}});
  client::sync::drain_network(*app);
  EXPECT_EQ(interactions, std::vector<std::string>{"ben@AB12"});
  EXPECT_EQ(client::sync::get_connected_users(*app), (std::vector<std::string>{" anna b ", "Anna B", "ben"}));
  app->room_sync.handle->generation_counter().fetch_add(1);
  client::sync::drain_network(*app);
  auto out = take_sent();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(std::get<msg::Resync>(out[0]).user, "Anna B");
}

TEST_F(AccountRoom, PresenterChangesFromTheRoom) {
  struct Step {
    std::string presenter;
    std::string toast;  // "" none
    bool following;
  } steps[] = {
      {"", "", false},
      {"ben", "\U0001F451 ben is now the presenter", true},
      {"ben", "", true},
      {"", "Presenter stopped presenting", false},
      {"", "", false},
      {"ana", "\U0001F451 ana is now the presenter", false},
      {"", "", false},  // not following: no toast
      {"cy", "\U0001F451 cy is now the presenter", true},
      {"ana", "\U0001F451 ana is now the presenter", false},
  };
  app->presence.viewport_broadcast_muted = true;
  for (const auto& s : steps) {
    app->status.status.reset();
    presenter_update(s.presenter);
    EXPECT_EQ(toast(), s.toast) << s.presenter;
    EXPECT_EQ(app->presence.follow_presenter, s.following) << s.presenter;
  }
  EXPECT_FALSE(app->presence.viewport_broadcast_muted);  // a presenter was seen
}

TEST_F(AccountRoom, AFramesAccountEvents) {
  sign_in();
  // Share-room kinds in arrival order: the last message line wins, the list is replaced.
  send(ev::InvitesSent{2, {}});
  send(ev::RoomInvitationsFetched{{{7, "bo", "pending"}}});
  send(ev::RoomAccessRefused{"That room is full."});
  account_events(*app);
  EXPECT_EQ(app->share.form.message, "That room is full.");
  EXPECT_TRUE(app->share.form.message_is_error);
  ASSERT_EQ(app->share.invite_results.size(), 1u);  // the window words it
  EXPECT_EQ(app->share.invite_results[0].invited, 2u);
  EXPECT_EQ(app->share.sent_invitations.size(), 1u);

  // The first list only primes; a later arrival is announced once and becomes the banner.
  PendingInvitation one{1, "R1", "Bach", "ben"}, two{2, "R2", std::nullopt, "cy"};
  send(ev::InvitationsFetched{{one}});
  account_events(*app);
  EXPECT_FALSE(app->account.banner_invitation);
  send(ev::InvitationsFetched{{one, two}});
  account_events(*app);
  account_events(*app);
  EXPECT_EQ(app->account.banner_invitation, two);
  for (int i = 0; i < 6000 && notifier->taken().size() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(notifier->taken().size(), 1u);
  EXPECT_EQ(notifier->taken()[0].body, "cy invited you to join a room");

  // Answers against a service that does not answer, off the frame, one at a time: a decline
  // given while an accept runs waits its turn and still goes; a failed accept keeps the invitation.
  auto answered = [&] {
    for (int i = 0; i < 2000 && app->account.auth->answering_invitation; ++i) {
      account_events(*app);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !app->account.auth->answering_invitation;
  };
  app->account.invitation_answer = InvitationAnswer{true, 2};
  account_events(*app);
  EXPECT_EQ(app->account.auth->answering_invitation, 2);
  // Given straight to the controller, so no drain between can take the accept's (quick) end first.
  app->account.auth->answer_invitation(1, false, {});
  EXPECT_EQ(app->account.auth->answering_invitation, 2);
  EXPECT_EQ(app->account.auth->queued_answers, (std::deque<std::pair<int64_t, bool>>{{1, false}}));
  ASSERT_TRUE(answered());
  EXPECT_EQ(room()->code, "AB12");  // no room was joined
  ASSERT_EQ(app->account.auth->invitations.size(), 1u);
  EXPECT_EQ(app->account.auth->invitations[0].id, 2);

  // Received recent rooms replace the room items; a deleted account signs out and forgets them.
  client::history::RemoteRecentRoom r;
  r.room_code = "Q7";
  send(ev::RecentRoomsFetched{{r}});
  account_events(*app);
  EXPECT_FALSE(app->account.auth->remote_rooms);
  ASSERT_FALSE(app->history().config.items.empty());
  EXPECT_EQ(app->history().config.items.front().id, "Q7");
  send(ev::AccountDeleted{});
  account_events(*app);
  EXPECT_TRUE(app->account.auth->state.is<AuthState::SignedOut>());
  EXPECT_FALSE(app->account.credential_store->load());
  for (const auto& item : app->history().config.items)
    EXPECT_NE(item.item_type, client::history::ItemType::RemoteRoom);
  account_events(*app);
  EXPECT_FALSE(app->account.banner_invitation);  // signed out: nothing announced
}

// Events that arrive during the frame, after its first drain (here the invitation stream's first
// list, sent as the sign-in starts it), are taken by the second pass of the same frame; other
// kinds wait for the next frame.
TEST_F(AccountRoom, LateEventsOfTheFrameAreTaken) {
  const PendingInvitation inv{4, "R4", std::nullopt, "ed"};
  app->account.auth->stream_launcher = [&](client::auth::AuthEventSender events, std::string,
                                           std::shared_ptr<std::atomic<bool>>) {
    events.send(ev::InvitationsFetched{{inv}});
    events.send(ev::RoomAccessRefused{"That room is full."});
    events.send(ev::AccountActionFailed{"later"});
  };
  sign_in();
  EXPECT_EQ(app->account.auth->invitations, (std::vector<PendingInvitation>{inv}));
  EXPECT_EQ(app->share.form.message, "That room is full.");
  EXPECT_FALSE(app->account.auth->account_notice);
  account_events(*app);
  EXPECT_EQ(app->account.auth->account_notice, (std::pair<std::string, bool>{"later", true}));
}

TEST_F(AccountRoom, NotificationsEscapeMarkupAndADeadSessionIsForgotten) {
  sign_in();
  send(ev::InvitationsFetched{});
  account_events(*app);
  send(ev::InvitationsFetched{{{5, "R5", " <b>Duo</b> & co ", "A&B <i>"}}});
  account_events(*app);
  for (int i = 0; i < 6000 && notifier->taken().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(notifier->taken().size(), 1u);
  EXPECT_EQ(notifier->taken()[0].body, "A&amp;B &lt;i&gt; invited you to join room &lt;b&gt;Duo&lt;/b&gt; &amp; co");
  EXPECT_EQ(app->account.banner_invitation->summary(), "A&B <i> invited you to <b>Duo</b> & co");  // the card is text

  // The service ends the session (refresh said "signed_out"): the stored one goes too.
  ASSERT_TRUE(app->account.credential_store->load());
  send(ev::SignedOut{});
  account_events(*app);
  EXPECT_TRUE(app->account.auth->state.is<AuthState::SignedOut>());
  EXPECT_FALSE(app->account.credential_store->load());
}

TEST_F(AccountRoom, InvitationAnswersRunOffTheFrame) {
  net_test::FakeService svc;
  env.vars["AUTH_SERVER_URL"] = svc.origin();
  sign_in();
  // The sign-in's own invitation fetch lands first (the service's empty list).
  for (int i = 0; i < 6000 && !app->account.auth->invitations_fetched; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    account_events(*app);
  }
  ASSERT_TRUE(app->account.auth->invitations_fetched);
  PendingInvitation one{1, "R1", "Bach", "ben"}, two{2, "R2", std::nullopt, "cy"}, three{3, "R3", std::nullopt, "di"};
  send(ev::InvitationsFetched{{one, two, three}});
  account_events(*app);
  svc.answer("POST", "/api/invitations/2/accept", 200, R"({"room_code":"ZX77"})", 600);
  app->account.invitation_answer = InvitationAnswer{true, 2};
  const auto t0 = std::chrono::steady_clock::now();
  account_events(*app);
  app->account.invitation_answer = InvitationAnswer{true, 2};  // a second click while it runs
  account_events(*app);
  app->account.invitation_answer = InvitationAnswer{false, 3};  // a Dismiss during the slow Join
  account_events(*app);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
  EXPECT_EQ(app->account.auth->invitations.size(), 3u);
  EXPECT_EQ(room()->code, "AB12");
  settle_answers();
  ASSERT_TRUE(room());
  EXPECT_EQ(room()->code, "ZX77");
  EXPECT_EQ(app->account.auth->invitations, (std::vector<PendingInvitation>{one}));
  std::vector<std::string> answers;  // the second click asked nothing; the Dismiss went after the Join
  for (const auto& r : svc.requests())
    if (auto t = r["target"].get<std::string>(); t.find("/accept") != std::string::npos || t.find("/decline") != std::string::npos)
      answers.push_back(t);
  EXPECT_EQ(answers, (std::vector<std::string>{"/api/invitations/2/accept", "/api/invitations/3/decline"}));
  // A refused decline still removes the invitation; a refused acceptance keeps it.
  svc.answer("POST", "/api/invitations/1/accept", 500, "");
  app->account.invitation_answer = InvitationAnswer{true, 1};
  settle_answers();
  EXPECT_EQ(app->account.auth->invitations.size(), 1u);
  svc.answer("POST", "/api/invitations/1/decline", 500, "");
  app->account.invitation_answer = InvitationAnswer{false, 1};
  settle_answers();
  EXPECT_TRUE(app->account.auth->invitations.empty());
  // An answer that comes back after a sign-out changes nothing.
  send(ev::InvitationsFetched{{two}});
  account_events(*app);
  svc.answer("POST", "/api/invitations/2/accept", 200, R"({"room_code":"ZZ9"})", 300);
  app->account.invitation_answer = InvitationAnswer{true, 2};
  account_events(*app);
  app->account.sign_out_requested = true;
  account_events(*app);
  settle_answers();
  EXPECT_EQ(room()->code, "ZX77");
}

TEST_F(AccountRoom, TheBootstrapRestoresTheStoredSessionOnce) {
  env.vars["VEMU_DEV_PERSONA"] = "   ";  // blank: the stored session as usual
  app->account.bootstrapped = false;
  ASSERT_TRUE(app->account.credential_store->store({"stored-tok", "anna@x"}));
  account_events(*app);
  const Identity* id = app->account.auth->state.identity();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->token, "stored-tok");
  EXPECT_EQ(id->email, "anna@x");
  EXPECT_EQ(id->username, "");
  EXPECT_TRUE(app->account.bootstrapped);
  // Once per run: a sign-out is not undone by a later frame.
  app->account.sign_out_requested = true;
  account_events(*app);
  (void)app->account.credential_store->store({"stored-tok", "anna@x"});
  account_events(*app);
  EXPECT_TRUE(app->account.auth->state.is<AuthState::SignedOut>());
}

TEST_F(AccountRoom, SignInTimeOutAndRefreshTimers) {
  app->account.auth->state.value = AuthState::SigningIn{clock->steady_now()};
  clock->advance(std::chrono::seconds(299));
  account_events(*app);
  EXPECT_TRUE(app->account.auth->state.is_signing_in());
  clock->advance(std::chrono::seconds(1));
  account_events(*app);
  EXPECT_EQ(app->account.auth->state, (AuthState{AuthState::Failed{"That took too long. Try signing in again."}}));

  // Signed out: no refreshes.
  const auto start = app->timers.last_invitation_refresh;
  clock->advance(std::chrono::seconds(500));
  refresh_account_timers(*app);
  EXPECT_EQ(app->timers.last_invitation_refresh, start);

  app->account.auth->state.value = AuthState::SignedIn{{"tok", "a@x", "a", std::nullopt}};
  app->mode.value = AppMode::Home{};
  refresh_account_timers(*app);
  auto inv = app->timers.last_invitation_refresh, rooms = app->timers.last_recent_rooms_refresh;
  EXPECT_EQ(inv, clock->steady_now());
  EXPECT_EQ(rooms, clock->steady_now());
  struct Case {
    int secs;
    bool stream, home, invitations, recent;
  } cases[] = {{29, true, true, false, false}, {1, true, true, false, true},  {89, true, false, false, false},
               {1, true, false, true, false},  {19, false, true, false, true}, {1, false, true, true, false}};
  for (const auto& c : cases) {
    clock->advance(std::chrono::seconds(c.secs));
    app->account.auth->stream_supported = c.stream;
    if (c.home) app->mode.value = AppMode::Home{};
    else app->mode.value = AppMode::LocalDocument{};
    refresh_account_timers(*app);
    EXPECT_EQ(app->timers.last_invitation_refresh != inv, c.invitations) << c.secs;
    EXPECT_EQ(app->timers.last_recent_rooms_refresh != rooms, c.recent) << c.secs;
    inv = app->timers.last_invitation_refresh;
    rooms = app->timers.last_recent_rooms_refresh;
  }
}

// Signed in, a still document wakes the window once, for the next invitation refresh.
TEST_F(AccountRoom, SignedInTheWindowWakesForTheNextRefreshOnly) {
  std::vector<std::chrono::milliseconds> wakes;
  app->services().repaint_after = [&](std::chrono::milliseconds d) { wakes.push_back(d); };
  app->account.auth->state.value = AuthState::SignedIn{{"tok", "a@x", "a", std::nullopt}};
  app->account.auth->stream_supported = true;
  app->mode.value = AppMode::LocalDocument{};
  refresh_account_timers(*app);
  ASSERT_FALSE(wakes.empty());
  EXPECT_EQ(wakes.back(), std::chrono::seconds(120));
  clock->advance(std::chrono::seconds(30));
  refresh_account_timers(*app);
  EXPECT_EQ(wakes.back(), std::chrono::seconds(90));
}

TEST(AccountTexts, RoomCodes) {
  std::set<char> seen;
  for (int i = 0; i < 200; ++i) {
    auto code = generate_room_code();
    seen.insert(code.begin(), code.end());
    ASSERT_EQ(code.size(), 10u);
    for (char ch : code) EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << code;
  }
  EXPECT_EQ(seen.size(), 36u);  // 2,000 draws reach every character
}

}  // namespace
