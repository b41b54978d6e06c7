// Sharing the open document as a room against the Node fake service: the access request, the
// waiting invitations, the clipboard and the toast, read back from the service's record.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "client/actions/room_start.h"
#include "client/actions/account_hooks.h"
#include "client/actions/documents.h"
#include "client/auth/auth_controller.h"
#include "tests/net/fake_service.h"
#include "tests/shell_peer/env_guard.h"

namespace {

using namespace std::chrono_literals;
namespace app = client::app;
using Json = nlohmann::json;

// Shares a document, or accepts an invitation, in a sandboxed application whose account requests
// go to the fake service. SetUp builds the state that sharing starts from: signed in, a local
// document open, and a relay address where the room can only wait. The tests call the actions
// directly, then check what changed in the application at once and what the service recorded a
// little later. An accepted invitation instead needs repeated account_events calls before its room
// opens.
struct ShareRoom : ::testing::Test {
  net_test::FakeService service;
  shell_peer::EnvGuard env{{{"AUTH_SERVER_URL", service.origin()}}};
  std::unique_ptr<app::PdfViewerApp> a = app::PdfViewerApp::new_sandboxed();
  std::vector<std::string> clipboard;

  void SetUp() override {
    // Collects copied text in a vector, so a test can check that nothing was copied as well as
    // what was.
    a->services().copy_text = [this](const std::string& t) { clipboard.push_back(t); };
    a->room_sync.relay_url = "ws://127.0.0.1:1/ws";  // nobody listens: the room waits to connect
    a->account.auth->state.value = client::auth::AuthState::SignedIn{{"tok", "ana@x", "ana", {}}};
    a->mode.value = app::AppMode::LocalDocument{};
    a->current_path = "/scores/Etude.pdf";
  }
  // The requests other than recent rooms, once `n` of them have arrived.
  Json room_requests(size_t n) {
    Json out = Json::array();
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      // Built anew each round, because the service hands back its whole record every time and
      // appending would count requests twice.
      out = Json::array();
      // rfind with position 0 is a prefix test, so targets with a query after the path are left
      // out too.
      for (auto& r : service.requests())
        if (r["target"].get<std::string>().rfind("/api/rooms/recent", 0) != 0) out.push_back(r);
      if (out.size() >= n) break;
      std::this_thread::sleep_for(10ms);
    }
    return out;
  }
  // std::get throws when the mode is not a room, so tests assert is_room() before calling this.
  std::string code() const { return std::get<app::AppMode::Room>(a->mode.value).code; }
};

TEST_F(ShareRoom, CodeSharingOffInvitesAndSetsInviteOnly) {
  // A name of only spaces counts as none, so the room is called Etude after /scores/Etude.pdf.
  // Code sharing off is sent as invite_only true, and the next argument as read_only_code.
  app::confirm_share_room(*a, "  ", false, true, {"bo", "cy"}, {"dan"});
  ASSERT_TRUE(a->mode.is_room());
  EXPECT_EQ(std::get<app::AppMode::Room>(a->mode.value).name, std::optional<std::string>("Etude"));
  EXPECT_TRUE(clipboard.empty());
  EXPECT_EQ(a->status.status->text, "Room created. Only people you invite can join.");
  EXPECT_TRUE(a->share.pending_invitees.empty() && a->share.pending_read_only_invitees.empty());
  EXPECT_TRUE(a->share.room_window_open && a->share.room_window_live);
  // One access request and three invites make four; the fifth matches neither target below and is
  // only counted.
  auto reqs = room_requests(5);
  ASSERT_EQ(reqs.size(), 5u);
  const std::string base = "/api/rooms/" + code();
  // Access and invitations run on their own threads: compare them as a set, the invitations in order.
  std::vector<std::string> invites;
  bool access = false;
  for (auto& r : reqs) {
    if (r["target"] == base + "/access") {
      access = true;
      EXPECT_EQ(r["body"], R"({"invite_only":true,"read_only_code":true,"room_name":"Etude"})");
    } else if (r["target"] == base + "/invite") {
      invites.push_back(r["body"]);
    }
  }
  EXPECT_TRUE(access);
  EXPECT_EQ(invites, (std::vector<std::string>{R"({"read_only":false,"room_name":"Etude","username":"bo"})",
                                               R"({"read_only":false,"room_name":"Etude","username":"cy"})",
                                               R"({"read_only":true,"room_name":"Etude","username":"dan"})"}));
}

TEST_F(ShareRoom, CodeSharingOnCopiesTheCodeAndSendsNoInvitations) {
  app::confirm_share_room(*a, " Trio ", true, false, {}, {});
  ASSERT_TRUE(a->mode.is_room());
  ASSERT_EQ(clipboard.size(), 1u);
  EXPECT_EQ(clipboard[0], code());
  EXPECT_EQ(a->status.status->text, "Room code copied to clipboard!");
  auto reqs = room_requests(1);
  // The first read returns as soon as one request is in. The pause lets an unwanted invitation
  // arrive, and the second read must still find just one.
  std::this_thread::sleep_for(300ms);
  reqs = room_requests(1);
  ASSERT_EQ(reqs.size(), 1u);
  // " Trio " was trimmed before it was sent.
  EXPECT_EQ(reqs[0]["body"], R"({"invite_only":false,"read_only_code":false,"room_name":"Trio"})");
  // Sharing again from the room does nothing.
  EXPECT_FALSE(app::share_room_with_code(*a, "ZZZZ", "x"));
}

TEST_F(ShareRoom, AnAcceptThatTakesSecondsLeavesFramesRunning) {
  // The answer is held back for 3000 ms, far longer than a frame may take.
  service.answer("POST", "/api/invitations/5/accept", 200, R"({"room_code":"AB12"})", 3000);
  a->account.auth->invitations = {{5, "AB12", std::string("Trio"), "bo"}};
  a->account.bootstrapped = true;
  // Stands for the user's yes to invitation 5, the id that also appears in the accept address. The
  // next account_events call acts on it.
  a->account.invitation_answer = app::InvitationAnswer{true, 5};
  const auto start = std::chrono::steady_clock::now();
  app::account_events(*a);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);  // the frame did not wait
  // The room may open only once the service has answered, not when the request is sent.
  EXPECT_FALSE(a->mode.is_room());
  int frames = 0;
  while (!a->mode.is_room() && std::chrono::steady_clock::now() - start < 10s) {
    // Later calls pick up the finished answer, so the mode changes inside one of these frames.
    app::account_events(*a);
    ++frames;
    std::this_thread::sleep_for(16ms);
  }
  ASSERT_TRUE(a->mode.is_room());
  EXPECT_EQ(code(), "AB12");
  // 3000 ms at 16 ms a frame is about 187 frames; asking for more than 100 leaves room for a slow
  // machine.
  EXPECT_GT(frames, 100);  // about 3 s of frames went by meanwhile
  EXPECT_TRUE(a->account.auth->invitations.empty());
}

}  // namespace
