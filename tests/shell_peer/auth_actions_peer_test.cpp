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

struct AuthActions : ::testing::Test {
  net_test::FakeService service;
  shell_peer::EnvGuard env{{{"AUTH_SERVER_URL", service.origin()}}};
  auth::AuthController ctl;
  std::atomic<int> repaint_count{0};
  client::sync::RepaintHandle repaint = [this] { ++repaint_count; };

  void sign_in() { ctl.state.value = auth::AuthState::SignedIn{{"tok", "ana@example.invalid", "ana", {}}}; }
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
  client::history::RemoteRecentRoom room() {
    client::history::RemoteRecentRoom r;
    r.room_code = "AB12";
    r.joined_as = "ana";
    r.room_name = "Trio";
    r.hosted = true;
    return r;
  }
};

TEST_F(AuthActions, NothingLeavesWithoutTheGuards) {
  ctl.refresh_invitations(repaint);  // signed out
  ctl.refresh_recent_rooms(repaint);
  ctl.record_recent_room(room(), repaint);
  sign_in();
  ctl.room_sync_supported = false;
  ctl.refresh_recent_rooms(repaint);
  ctl.record_recent_room(room(), repaint);
  ctl.refresh_invitations(repaint);  // the one allowed
  auto reqs = requests_when(1);
  std::this_thread::sleep_for(200ms);
  reqs = service.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["target"], "/api/invitations");
  EXPECT_EQ(reqs[0]["authorization"], "Bearer tok");
}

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
    ctl.remote_rooms.reset();
    ctl.record_recent_room(room(), repaint);
    ++sent;
    ASSERT_EQ(requests_when(sent).size(), sent);
    if (c.list || !c.still_synced) {
      drain_until([&] { return ctl.remote_rooms.has_value() || !ctl.room_sync_supported; });
    } else {
      std::this_thread::sleep_for(300ms);  // a failure queues nothing
      ctl.drain();
    }
    EXPECT_EQ(ctl.remote_rooms.has_value(), c.list) << c.status;
    EXPECT_EQ(ctl.room_sync_supported, c.still_synced) << c.status;
  }
  EXPECT_EQ(repaint_count.load(), 1);  // only the list asked for one
  auto last = service.requests().back();
  EXPECT_EQ(last["method"], "POST");
  EXPECT_EQ(last["body"], R"({"host":true,"joined_as":"ana","room_code":"AB12","room_name":"Trio"})");
}

TEST_F(AuthActions, InvitationsAndRecentRoomsFetched) {
  service.answer("GET", "/api/invitations", 200,
                 R"({"invitations":[{"id":7,"room_code":"AB12","room_name":"Trio","from":"bea"}]})");
  service.answer("GET", "/api/rooms/recent", 200, R"({"rooms":[{"room_code":"CD34"}]})");
  sign_in();
  ctl.refresh_invitations(repaint);
  ctl.refresh_recent_rooms(repaint);
  ASSERT_TRUE(drain_until([&] { return !ctl.invitations.empty() && ctl.remote_rooms; }));
  EXPECT_EQ(ctl.invitations[0], (auth::PendingInvitation{7, "AB12", "Trio", "bea"}));
  ASSERT_EQ(ctl.remote_rooms->size(), 1u);
  EXPECT_EQ(ctl.remote_rooms->at(0).room_code, "CD34");
}

}  // namespace
