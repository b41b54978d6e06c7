// The account controller: drain, sign-out and its generation, the watch, countdown and
// time-out on the fake clock, and the texts of identities and invitations.
#include <gtest/gtest.h>

#include "client/auth/auth_controller.h"
#include "shared/crash_report/crash_report.h"

namespace {

using namespace client::auth;
using client::credentials::MemoryStore;

// A controller on a fake clock, with no service behind it. The members are built in declaration
// order, so the clock must stand before the controller and the controller before the sender. `tx`
// is taken at construction, so it dates from before any sign-out a test makes; an event meant to
// count after a sign-out needs a fresh sender.
struct Fixture {
  std::shared_ptr<shared::sys::FakeClock> clock = std::make_shared<shared::sys::FakeClock>();
  AuthController ctl{clock};
  AuthEventSender tx = ctl.event_sender({});
};

Identity anna() { return {"tok", "anna@x", "anna", std::nullopt}; }

TEST(AuthController, DrainEdgeCases) {
  {
    Fixture f;
    f.tx.send(ev::SignedIn{anna()});
    f.tx.send(ev::IdentityRefreshed{anna()});
    // Both events are taken by one drain, and the refresh that follows the sign-in does not clear
    // its signed_in flag.
    EXPECT_TRUE(f.ctl.drain().signed_in);
    f.tx.send(ev::IdentityRefreshed{{"tok2", "anna@x", "anna", std::nullopt}});
    // A refresh on its own swaps the token but is not reported as a sign-in, so the follow-up of a
    // sign-in is not run again for it.
    EXPECT_FALSE(f.ctl.drain().signed_in);
    EXPECT_EQ(*f.ctl.state.auth_token(), "tok2");
  }
  {
    // A refusal with no reset under way has no state to put its text in and is dropped, while the
    // resend still records its time. Once a code was sent, the refusal lands in AwaitingResetCode
    // and the next resend wipes it.
    Fixture f;
    f.tx.send(ev::ResetRefused{"nope"});
    f.tx.send(ev::ResetCodeResent{});
    f.ctl.drain();
    EXPECT_TRUE(f.ctl.state.is<AuthState::SignedOut>());
    EXPECT_TRUE(f.ctl.reset_sent_at.has_value());
    f.tx.send(ev::ResetCodeSent{"a@x"});
    f.tx.send(ev::ResetRefused{"That code is not right."});
    f.ctl.drain();
    auto& r = std::get<AuthState::AwaitingResetCode>(f.ctl.state.value);
    EXPECT_EQ(r.error, std::optional<std::string>("That code is not right."));
    f.tx.send(ev::ResetCodeResent{});
    f.ctl.drain();
    EXPECT_FALSE(std::get<AuthState::AwaitingResetCode>(f.ctl.state.value).error);
  }
  {
    Fixture f;
    f.tx.send(ev::SignedOut{});
    f.ctl.drain();
    EXPECT_TRUE(f.ctl.state.is<AuthState::SignedOut>());
    // An engaged but empty list differs from no list: it tells the frame to replace the known
    // rooms with nothing, where an empty optional means nothing new arrived.
    ASSERT_TRUE(f.ctl.remote_rooms.has_value());
    EXPECT_TRUE(f.ctl.remote_rooms->empty());
  }
  {
    Fixture f;
    f.tx.send(ev::SignInFailed{"x"});
    f.tx.send(ev::AccountActionFailed{"Could not delete your account."});
    f.tx.send(ev::StreamUnsupported{});
    f.tx.send(ev::RoomSyncUnsupported{});
    f.tx.send(ev::ProvidersFetched{{false, true, true}});
    f.ctl.drain();
    EXPECT_EQ(std::get<AuthState::Failed>(f.ctl.state.value).text, "x");
    EXPECT_EQ(f.ctl.account_notice, (std::pair<std::string, bool>{"Could not delete your account.", true}));
    EXPECT_FALSE(f.ctl.stream_supported);
    EXPECT_FALSE(f.ctl.room_sync_supported);
    EXPECT_EQ(f.ctl.providers, (Providers{false, true, true}));
    // The deletion also clears the notice left by the earlier failed attempt, which would
    // contradict it.
    f.tx.send(ev::AccountDeleted{});
    f.ctl.drain();
    EXPECT_TRUE(f.ctl.account_deleted);
    EXPECT_FALSE(f.ctl.account_notice);
  }
}

TEST(AuthController, ShareRoomKindsHandedBackInOrder) {
  Fixture f;
  f.tx.send(ev::RoomAccessRefused{"first"});
  f.tx.send(ev::InvitationsFetched{{{1, "AB12", std::nullopt, "ben"}}});
  f.tx.send(ev::InvitesSent{2, {}});
  f.tx.send(ev::RoomInvitationsFetched{{{5, "ben", "pending"}}});
  auto out = f.ctl.drain();
  // Four events went in and three come back: the invitation list is kept by the controller itself,
  // and the others keep their order around the gap.
  ASSERT_EQ(out.share_room.size(), 3u);
  EXPECT_EQ(std::get<ev::RoomAccessRefused>(out.share_room[0]).text, "first");
  EXPECT_EQ(std::get<ev::InvitesSent>(out.share_room[1]).invited, 2u);
  EXPECT_EQ(std::get<ev::RoomInvitationsFetched>(out.share_room[2]).invites[0].id, 5);
  EXPECT_EQ(f.ctl.invitations.size(), 1u);
  // The kinds are handed over once, so the caller has to use the result of the drain that returned
  // them.
  EXPECT_TRUE(f.ctl.drain().share_room.empty());
}

// Answers go one at a time: one given while another runs waits, the same one twice counts once,
// and a decline takes its invitation away even with nobody signed in to send it.
TEST(AuthController, AnswersWaitTheirTurn) {
  Fixture f;
  const PendingInvitation one{1, "R1", std::nullopt, "ben"}, two{2, "R2", std::nullopt, "cy"};
  f.ctl.invitations = {one, two};
  f.ctl.answering_invitation = 7;  // an answer on its way
  f.ctl.answer_invitation(1, false, {});
  f.ctl.answer_invitation(1, false, {});
  f.ctl.answer_invitation(2, true, {});
  // Three calls leave two entries, because the repeated decline of 1 is not queued again.
  EXPECT_EQ(f.ctl.queued_answers, (std::deque<std::pair<int64_t, bool>>{{1, false}, {2, true}}));
  // A queued decline removes nothing yet; its invitation goes only when its turn comes.
  EXPECT_EQ(f.ctl.invitations.size(), 2u);
  // The running one ends (a failed accept); the queued ones follow, signed out: the decline
  // still removes its invitation, the accept has nothing to send.
  f.tx.send(ev::InvitationAnswered{7, true, std::nullopt});
  f.ctl.drain();
  EXPECT_FALSE(f.ctl.answering_invitation);
  EXPECT_TRUE(f.ctl.queued_answers.empty());
  EXPECT_EQ(f.ctl.invitations, (std::vector<PendingInvitation>{two}));
  // With no answer running, the decline takes effect inside the call, without a drain.
  f.ctl.answer_invitation(2, false, {});
  EXPECT_TRUE(f.ctl.invitations.empty());
}

// The frame's second pass takes the lists and the share-room kinds; every other event waits, in
// order, for the next drain instead of being lost.
TEST(AuthController, LateDrainTakesListsAndKeepsTheRest) {
  Fixture f;
  f.tx.send(ev::InvitationsFetched{{{1, "AB12", std::nullopt, "ben"}}});
  f.tx.send(ev::SignedIn{anna()});
  f.tx.send(ev::InvitesSent{1, {}});
  f.tx.send(ev::RecentRoomsFetched{{}});
  f.tx.send(ev::AccountActionFailed{"first"});
  f.tx.send(ev::AccountActionFailed{"second"});
  f.tx.send(ev::RoomAccessRefused{"refused"});
  // Emptied first, so the has_value check below can only be met by the late drain. The fetched
  // list is itself empty, but it still counts as received.
  f.ctl.remote_rooms.reset();
  auto late = f.ctl.drain_late();
  EXPECT_EQ(f.ctl.invitations.size(), 1u);
  EXPECT_TRUE(f.ctl.invitations_fetched);
  EXPECT_TRUE(f.ctl.remote_rooms.has_value());
  ASSERT_EQ(late.share_room.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ev::InvitesSent>(late.share_room[0]));
  EXPECT_TRUE(std::holds_alternative<ev::RoomAccessRefused>(late.share_room[1]));
  EXPECT_FALSE(late.signed_in);
  EXPECT_TRUE(f.ctl.state.is<AuthState::SignedOut>());
  EXPECT_FALSE(f.ctl.account_notice);
  auto next = f.ctl.drain();
  EXPECT_TRUE(next.signed_in);
  EXPECT_TRUE(f.ctl.state.is<AuthState::SignedIn>());
  // The notice holds one text and the last event wins, so "second" shows that the two failures
  // kept their order while they waited.
  EXPECT_EQ(f.ctl.account_notice, (std::pair<std::string, bool>{"second", true}));
  EXPECT_TRUE(next.share_room.empty());
}

TEST(AuthController, SignOutIsNotUndoneByALateAnswer) {
  Fixture f;
  MemoryStore store;
  ASSERT_TRUE(store.store({"tok", "anna@x"}).has_value());
  f.tx.send(ev::SignedIn{anna()});
  f.ctl.drain();
  EXPECT_EQ(shared::crash_report::current_redactions().session_token, "tok");  // crash reports hide it
  // A sender belongs to the session in which it was made. What decides is when it was taken, not
  // when it sends, so it is taken here, before the sign-out.
  auto refresh = f.ctl.event_sender({});  // an identity refresh starts ...
  int repaints = 0;
  f.ctl.sign_out(store, [&] { ++repaints; });
  EXPECT_EQ(shared::crash_report::current_redactions().session_token, "");
  EXPECT_EQ(repaints, 1);
  EXPECT_FALSE(store.load());
  refresh.send(ev::IdentityRefreshed{anna()});  // ... and answers after the sign-out
  refresh.send(ev::InvitationsFetched{{{1, "AB12", std::nullopt, "ben"}}});
  auto out = f.ctl.drain();
  EXPECT_FALSE(out.signed_in);
  EXPECT_TRUE(f.ctl.state.is<AuthState::SignedOut>());
  EXPECT_TRUE(f.ctl.invitations.empty());
  // A sign-in started after the sign-out counts.
  f.ctl.event_sender({}).send(ev::SignedIn{anna()});
  EXPECT_TRUE(f.ctl.drain().signed_in);
}

TEST(AuthController, InvitationWatch) {
  Fixture f;
  std::vector<std::string> started;
  // Stands in for the real stream and only records the token of each start, so the size of the
  // list is the number of starts.
  f.ctl.stream_launcher = [&](AuthEventSender, std::string token, std::shared_ptr<std::atomic<bool>>) {
    started.push_back(token);
  };
  f.ctl.start_invitation_watch({});
  EXPECT_TRUE(started.empty());  // nobody signed in
  f.ctl.state.value = AuthState::SignedIn{anna()};
  f.ctl.start_invitation_watch({});
  // The same token again is a no-op, so the call can be repeated freely.
  f.ctl.start_invitation_watch({});
  ASSERT_EQ(started.size(), 1u);
  // A copy of the shared flag, kept because the next start replaces `watch`; the old stream can
  // learn that it has to end only through this flag.
  auto first_stop = f.ctl.watch->stop;
  // A changed token means the running stream uses an old one: its flag is raised and a second
  // stream starts.
  f.ctl.state.value = AuthState::SignedIn{{"tok2", "", "anna", std::nullopt}};
  f.ctl.start_invitation_watch({});
  EXPECT_EQ(started, (std::vector<std::string>{"tok", "tok2"}));
  EXPECT_TRUE(first_stop->load());
  auto second_stop = f.ctl.watch->stop;
  f.ctl.event_sender({}).send(ev::StreamUnsupported{});
  f.ctl.drain();
  EXPECT_TRUE(second_stop->load());
  EXPECT_FALSE(f.ctl.watch);
  f.ctl.start_invitation_watch({});
  EXPECT_EQ(started.size(), 2u);  // stream unsupported: nothing starts
}

TEST(AuthController, CountdownAndTimeOut) {
  Fixture f;
  f.tx.send(ev::VerificationRequired{"a@x"});
  f.ctl.drain();
  f.ctl.refresh_resend_countdown();
  EXPECT_EQ(std::get<AuthState::AwaitingVerification>(f.ctl.state.value).resend_in_secs, 60u);
  // The rest is rounded up: 60 s less 59.5 s leaves 0.5 s, shown as 1, so 0 appears only when the
  // wait is really over. One second later 60.5 s have passed and the result stays at 0 instead of
  // wrapping below it.
  f.clock->advance(std::chrono::milliseconds(59'500));
  f.ctl.refresh_resend_countdown();
  EXPECT_EQ(std::get<AuthState::AwaitingVerification>(f.ctl.state.value).resend_in_secs, 1u);
  f.clock->advance(std::chrono::seconds(1));
  f.ctl.refresh_resend_countdown();
  EXPECT_EQ(std::get<AuthState::AwaitingVerification>(f.ctl.state.value).resend_in_secs, 0u);
  f.ctl.verification_sent_at.reset();
  // A leftover value must not survive: without a send time the countdown is set to 0, whatever
  // stood there.
  std::get<AuthState::AwaitingVerification>(f.ctl.state.value).resend_in_secs = 9;
  f.ctl.refresh_resend_countdown();
  EXPECT_EQ(std::get<AuthState::AwaitingVerification>(f.ctl.state.value).resend_in_secs, 0u);

  f.ctl.state.value = AuthState::SigningIn{f.clock->steady_now()};
  // The limit is 300 s and inclusive: 299 s is still waiting, 300 s has timed out.
  f.clock->advance(std::chrono::seconds(299));
  EXPECT_FALSE(f.ctl.state.sign_in_timed_out(f.clock->steady_now()));
  f.clock->advance(std::chrono::seconds(1));
  EXPECT_TRUE(f.ctl.state.sign_in_timed_out(f.clock->steady_now()));
}

// The roster name is the username if it is not empty, taken untrimmed (" u " stays " u "). Next
// comes the optional fourth field, trimmed, unless blank; then the email up to its "@", or all of
// it when there is none. If that too is empty, as for "@x", the name is "Anonymous".
TEST(AuthController, Texts) {
  struct Case {
    Identity id;
    std::string want;
  } cases[] = {{{"t", "a@x", "", std::string("   ")}, "a"},
               {{"t", "@x", "", std::string("  ")}, "Anonymous"},
               {{"t", "plain", "", std::nullopt}, "plain"},
               {{"t", "a@x", "", std::string("  Anna B ")}, "Anna B"},
               {{"t", "a@x", " u ", std::string("Anna")}, " u "},
               {{"t", "", "", std::nullopt}, "Anonymous"}};
  for (const auto& c : cases) EXPECT_EQ(c.id.roster_name(), c.want);
  // A room name of blanks counts as no name, and a real one is trimmed before it goes into the
  // text.
  PendingInvitation p{1, "AB12", std::string("  "), "ben"};
  EXPECT_EQ(p.summary(), "ben invited you to a room");
  EXPECT_EQ(p.notification_body(), "ben invited you to join a room");
  p.room_name = " Bach ";
  EXPECT_EQ(p.summary(), "ben invited you to Bach");
  EXPECT_EQ(p.notification_body(), "ben invited you to join room Bach");
  AuthState s;
  EXPECT_FALSE(s.credential());
  s.value = AuthState::SignedIn{anna()};
  // Only the token and the email go into the stored credential, so a session restored from it has
  // no username until a refresh brings one.
  EXPECT_EQ(s.credential(), (client::credentials::StoredCredential{"tok", "anna@x"}));
}

}  // namespace
