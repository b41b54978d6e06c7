// The account controller's request actions against the Node fake service: guards, the requests
// sent, and the recent-room outcome rule (a list, the out-of-date answer, any other failure).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "client/auth/auth_controller.h"
#include "tests/net/fake_service.h"
#include "tests/shell_peer/env_guard.h"

namespace {

using namespace std::chrono_literals;
namespace auth = client::auth;
using Json = nlohmann::json;

// Drives one AuthController against a fake HTTP service and checks both ends: the requests the
// service recorded, and the fields and events the controller shows after drain(). Actions are
// handed a callback that only counts, so a test can tell how often a repaint was asked for.
// Requests run in the background, so the helpers poll with a 10 s limit and leave it to the test
// to judge what they return.
struct AuthActions : ::testing::Test {
  net_test::FakeService service;
  // The service must be declared first, since its address is read here. Members go in reverse
  // order, so the controller is destroyed while the environment and the service still stand.
  shell_peer::EnvGuard env{{{"AUTH_SERVER_URL", service.origin()}}};
  auth::AuthController ctl;
  // Atomic because the count can be raised from a request's thread while the test thread polls it.
  std::atomic<int> repaint_count{0};
  client::sync::RepaintHandle repaint = [this] { ++repaint_count; };

  // Sets the state directly and sends no sign-in request, so the service's record holds only what
  // the test's own actions sent.
  void sign_in() { ctl.state.value = auth::AuthState::SignedIn{{"tok", "ana@example.invalid", "ana", {}}}; }
  // Returns as soon as the record holds at least n requests. After 10 s it returns whatever was
  // last read, so callers must compare the size themselves.
  Json requests_when(size_t n) {
    Json r;
    const auto until = std::chrono::steady_clock::now() + 10s;
    do {
      r = service.requests();
      if (r.size() >= n) break;
      std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < until);
    return r;
  }
  // Drains before each check, because finished requests change the controller's fields only there.
  // The events these drains return are not kept; share_events collects those.
  template <class F>
  bool drain_until(F done) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      ctl.drain();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // The repaint count once it reaches n (a repaint is asked for just after its event is queued),
  // or as it is after 10 s.
  int repaints_when(int n) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (repaint_count.load() < n && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return repaint_count.load();
  }
  // Drains until n share-room events have arrived.
  std::vector<auth::ShareRoomEvent> share_events(size_t n) {
    std::vector<auth::ShareRoomEvent> got;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (got.size() < n && std::chrono::steady_clock::now() < until) {
      // Everything from one drain is kept, so the result can hold more than n events, and after a
      // timeout fewer. Tests assert the size before indexing.
      for (auto& e : ctl.drain().share_room) got.push_back(std::move(e));
      if (got.size() < n) std::this_thread::sleep_for(5ms);
    }
    return got;
  }
  client::history::RemoteRecentRoom room() {
    client::history::RemoteRecentRoom r;
    r.room_code = "AB12";
    r.joined_as = "ana";
    r.room_name = "Trio";
    r.hosted = true;
    return r;
  }
};

// The one permitted call comes last and is waited for, so a request that slipped past a guard
// earlier would stand beside it in the record.
TEST_F(AuthActions, NothingLeavesWithoutTheGuards) {
  ctl.refresh_invitations(repaint);  // signed out
  ctl.refresh_recent_rooms(repaint);
  ctl.record_recent_room(room(), repaint);
  sign_in();
  // Being signed in is not enough for the two recent-room calls: this flag alone stops them, while
  // invitations do not depend on it.
  ctl.room_sync_supported = false;
  ctl.refresh_recent_rooms(repaint);
  ctl.record_recent_room(room(), repaint);
  ctl.refresh_invitations(repaint);  // the one allowed
  auto reqs = requests_when(1);
  // requests_when(1) returns at the first arrival. The pause gives a stray second request time to
  // show before the record is read again.
  std::this_thread::sleep_for(200ms);
  reqs = service.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["target"], "/api/invitations");
  EXPECT_EQ(reqs[0]["authorization"], "Bearer tok");
}

// The cases share one controller, so their order matters: 404 clears room_sync_supported, which
// would keep any later case from sending, and therefore comes last.
TEST_F(AuthActions, RecentRoomOutcomes) {
  sign_in();
  struct Case {
    int status;
    std::string body;
    bool list;          // RecentRoomsFetched arrives
    bool still_synced;  // room_sync_supported afterwards
  };
  const Case cases[] = {
      {200, R"({"rooms":[{"room_code":"AB12","room_name":"Trio"}]})", true, true},
      {500, "", false, true},  // no message
      {404, "", false, false},  // the service keeps no rooms
  };
  size_t sent = 0;
  for (const auto& c : cases) {
    service.answer("POST", "/api/rooms/recent", c.status, c.body);
    // Without this the list from the 200 case would still be there in the 500 case and look like a
    // new result.
    ctl.remote_rooms.reset();
    ctl.record_recent_room(room(), repaint);
    ++sent;
    // The service's record is never cleared between cases, so the expected size grows with them:
    // 1, 2, then 3.
    ASSERT_EQ(requests_when(sent).size(), sent);
    // A list or a cleared flag can be waited for. The 500 case changes neither, so it gets a fixed
    // pause instead.
    if (c.list || !c.still_synced) {
      drain_until([&] { return ctl.remote_rooms.has_value() || !ctl.room_sync_supported; });
    } else {
      std::this_thread::sleep_for(300ms);  // a failure queues nothing
      ctl.drain();
    }
    EXPECT_EQ(ctl.remote_rooms.has_value(), c.list) << c.status;
    EXPECT_EQ(ctl.room_sync_supported, c.still_synced) << c.status;
  }
  EXPECT_EQ(repaints_when(1), 1);  // only the list asked for one
  auto last = service.requests().back();
  EXPECT_EQ(last["method"], "POST");
  // The body is compared as text, so key order counts as well as the values. The room's hosted
  // field goes out as host.
  EXPECT_EQ(last["body"], R"({"host":true,"joined_as":"ana","room_code":"AB12","room_name":"Trio"})");
}

TEST_F(AuthActions, InvitationsAndRecentRoomsFetched) {
  service.answer("GET", "/api/invitations", 200,
                 R"({"invitations":[{"id":7,"room_code":"AB12","room_name":"Trio","from":"bea"}]})");
  service.answer("GET", "/api/rooms/recent", 200, R"({"rooms":[{"room_code":"CD34"}]})");
  sign_in();
  ctl.refresh_invitations(repaint);
  ctl.refresh_recent_rooms(repaint);
  // The two requests may finish in either order, so the wait is for both results, not for the
  // first.
  ASSERT_TRUE(drain_until([&] { return !ctl.invitations.empty() && ctl.remote_rooms; }));
  EXPECT_EQ(ctl.invitations[0], (auth::PendingInvitation{7, "AB12", "Trio", "bea"}));
  ASSERT_EQ(ctl.remote_rooms->size(), 1u);
  EXPECT_EQ(ctl.remote_rooms->at(0).room_code, "CD34");
}

TEST_F(AuthActions, InviteManyGoesInOrderAndReportsBeforeTheList) {
  // Refuses only the invite whose body holds this text. Those for a and c go through, which gives
  // the two invited and one failure below.
  service.answer_when("POST", "/api/rooms/AB12/invite", R"("username":"b")", 409, R"({"message":"b is not a user"})");
  service.answer("GET", "/api/rooms/AB12/invitations", 200,
                 R"({"invitations":[{"id":3,"username":"a","status":"pending"},{"id":4,"username":"c"}]})");
  sign_in();
  // The first list is invited with read_only false, the second with true. The refusal of b must
  // not keep c from being invited.
  ctl.invite_many("AB12", "Trio", {"a", "b"}, {"c"}, repaint);
  // Three invites and the closing read of the room's list make four.
  auto reqs = requests_when(4);
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0]["body"], R"({"read_only":false,"room_name":"Trio","username":"a"})");
  EXPECT_EQ(reqs[1]["body"], R"({"read_only":false,"room_name":"Trio","username":"b"})");
  EXPECT_EQ(reqs[2]["body"], R"({"read_only":true,"room_name":"Trio","username":"c"})");
  EXPECT_EQ(reqs[3]["target"], "/api/rooms/AB12/invitations");
  auto got = share_events(2);
  ASSERT_EQ(got.size(), 2u);
  // get_if gives null when the event is of another kind, so the assertion must come before the
  // pointer is used.
  auto* sent = std::get_if<auth::ev::InvitesSent>(&got[0]);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->invited, 2u);
  ASSERT_EQ(sent->failures.size(), 1u);
  EXPECT_EQ(sent->failures[0], (std::pair<std::string, std::string>{"b", "b is not a user"}));
  auto* list = std::get_if<auth::ev::RoomInvitationsFetched>(&got[1]);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->invites.size(), 1u);  // the row without a status is skipped
  EXPECT_EQ(list->invites[0], (client::api::SentInvite{3, "a", "pending"}));
  // Waits for the first repaint, then pauses so that an unwanted second could still arrive. Two
  // events were queued, yet one repaint must cover both.
  repaints_when(1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(repaint_count.load(), 1);  // once at the end
}

// All steps share one controller and one record, so counts run on: two requests and one repaint
// after the revocation, four and two after both access calls, five after the failed list and three
// repaints at the end.
TEST_F(AuthActions, RoomInvitationActionsAndTheirRepaints) {
  // Signed out: nothing leaves.
  ctl.invite_many("AB12", std::nullopt, {"a"}, {}, repaint);
  ctl.revoke_invitation("AB12", 9, repaint);
  ctl.set_room_access("AB12", true, false, std::nullopt, repaint);
  ctl.refresh_room_invitations("AB12", repaint);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(service.requests().empty());
  sign_in();

  // A revocation the service refuses still refreshes the list.
  service.answer("POST", "/api/invitations/9/revoke", 500, "");
  // The list read fails too, so no event can come of the revocation; the repaint is then the only
  // sign that it has finished.
  service.answer("GET", "/api/rooms/AB12/invitations", 500, "");
  ctl.revoke_invitation("AB12", 9, repaint);
  auto reqs = requests_when(2);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0]["target"], "/api/invitations/9/revoke");
  EXPECT_EQ(reqs[1]["target"], "/api/rooms/AB12/invitations");
  std::vector<auth::ShareRoomEvent> none;
  ASSERT_TRUE(drain_until([&] {
    for (auto& e : ctl.drain().share_room) none.push_back(std::move(e));
    return repaint_count.load() == 1;  // asked even with nothing queued
  }));
  EXPECT_TRUE(none.empty());

  // Access: success queues nothing and asks for nothing; a refusal carries its text.
  ctl.set_room_access("AB12", true, false, std::nullopt, repaint);
  ASSERT_EQ(requests_when(3).size(), 3u);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(ctl.drain().share_room.empty());
  EXPECT_EQ(repaint_count.load(), 1);
  // Index 2 is the first access request, after the revocation and its list read. A room name that
  // is not given is sent as null, not left out.
  EXPECT_EQ(service.requests()[2]["body"], R"({"invite_only":true,"read_only_code":false,"room_name":null})");
  service.answer("POST", "/api/rooms/AB12/access", 403, R"({"message":"Only the host can do that."})");
  ctl.set_room_access("AB12", false, true, "Trio", repaint);
  auto got = share_events(1);
  ASSERT_EQ(got.size(), 1u);
  auto* refused = std::get_if<auth::ev::RoomAccessRefused>(&got[0]);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->text, "Only the host can do that.");
  EXPECT_EQ(repaints_when(2), 2);

  // The room's list: a failure queues nothing, a list asks for one repaint.
  ctl.refresh_room_invitations("AB12", repaint);
  ASSERT_EQ(requests_when(5).size(), 5u);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(ctl.drain().share_room.empty());
  EXPECT_EQ(repaint_count.load(), 2);
  // Replaces the 500 set for the same address further up.
  service.answer("GET", "/api/rooms/AB12/invitations", 200, R"({"invitations":[]})");
  ctl.refresh_room_invitations("AB12", repaint);
  got = share_events(1);
  ASSERT_EQ(got.size(), 1u);
  // An empty list still counts as an answer: it is queued and brings the third repaint, where the
  // failure before it brought neither.
  EXPECT_TRUE(std::holds_alternative<auth::ev::RoomInvitationsFetched>(got[0]));
  EXPECT_EQ(repaints_when(3), 3);
}

}  // namespace
