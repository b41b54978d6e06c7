// The room-status poll thread against the Node status server: the request as sent, the answers
// read, and a server that never answers or is not there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "client/actions/frame_driver.h"
#include "client/app/pdf_viewer_app.h"
#include "shared/sys/clock.h"
#include "tests/net/child_process.h"
#include "tests/shell_peer/env_guard.h"

namespace {

using namespace std::chrono_literals;
namespace ca = client::app;
using client::history::ItemType;
using Json = nlohmann::json;
using shell_peer::EnvGuard;

// Runs the room-status poll against a Node server started as a child process, steered by JSON
// commands written to it and read back through the lines it prints. poll_once starts a single poll
// and follows its channel until the sender is gone, which separates a poll that found nothing from
// one still at work. The first test goes through whole application frames instead. In each test an
// EnvGuard must point STATUS_SERVER_URL at the server before the poll starts.
class StatusServer {
 public:
  StatusServer() : proc_({NET_NODE, NET_PEERS_DIR "/status_server.mjs"}) {
    auto line = proc_.wait_for("port ");
    if (!line) throw std::runtime_error("status server did not start");
    // Drops the five characters of "port ", so "port 40123" gives 40123. The constructor returns
    // only after this line, so the address is known to every caller.
    port = std::stoi(line->substr(5));
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/status"; }
  void members(const Json& rooms) { proc_.write_line(Json{{"cmd", "members"}, {"rooms", rooms}}.dump()); }
  void answer(int status, const std::string& body, int delay_ms = 0) {
    proc_.write_line(Json{{"cmd", "answer"}, {"status", status}, {"body", body}, {"delay_ms", delay_ms}}.dump());
  }
  void delay(int delay_ms) { proc_.write_line(Json{{"cmd", "answer"}, {"delay_ms", delay_ms}}.dump()); }
  Json requests() {
    proc_.write_line(R"({"cmd":"requests"})");
    auto line = proc_.wait_for("requests ");
    if (!line) throw std::runtime_error("no answer from the status server");
    // Skips the nine characters of "requests "; the rest of the line is the record as JSON.
    return Json::parse(line->substr(9));
  }
  int port = 0;

 private:
  net_test::ChildProcess proc_;
};

// What one poll thread delivered: the map it sent, if any, once every sender is gone.
struct Outcome {
  // Empty when no map was sent at all. A map without rooms is a result of its own, and
  // AnswersAsRead tells the two apart.
  std::optional<ca::RoomStatusMap> map;
  bool ended = false;
  std::chrono::steady_clock::duration took{};
};

Outcome poll_once(const std::vector<std::string>& codes) {
  auto [tx, rx] = shared::channel<ca::RoomStatusMap>();
  const auto start = std::chrono::steady_clock::now();
  // The only sender is moved into the poll, so the channel disconnects when the poll lets go of
  // it. A copy kept here would hold the loop until its 15 s limit.
  ca::start_room_status_poll(std::move(tx), codes);
  Outcome out;
  while (std::chrono::steady_clock::now() - start < 15s) {
    ca::RoomStatusMap m;
    auto st = rx.try_recv(m);
    // A value does not end the loop: it goes on to the disconnect, so ended speaks of the poll's
    // end and not of the map's arrival.
    if (st == shared::RecvStatus::Value) out.map = std::move(m);
    if (st == shared::RecvStatus::Disconnected) {
      out.ended = true;
      break;
    }
    if (st == shared::RecvStatus::Empty) std::this_thread::sleep_for(5ms);
  }
  out.took = std::chrono::steady_clock::now() - start;
  return out;
}

TEST(RoomStatusPeer, HomeScreenPollFillsTheStatuses) {
  StatusServer server;
  server.members({{"AB12", {"ana", "bea"}}, {"CD34", {"cem"}}});
  EnvGuard env({{"STATUS_SERVER_URL", server.url()}});
  auto clock = std::make_shared<shared::sys::FakeClock>();
  auto session = ca::AppSession::fresh();
  session.clock = clock;
  session.remove_folder = true;
  auto app = ca::PdfViewerApp::with_session(std::move(session));
  app->history().track_item("AB12", ItemType::RemoteRoom, std::nullopt);
  // In the history but not a room, so it must not appear among the codes of the request.
  app->history().track_item("/tmp/score.pdf", ItemType::LocalPdf, std::nullopt);
  clock->advance(1s);  // newest first
  app->history().track_item("CD34", ItemType::RemoteRoom, std::nullopt);

  ca::update(*app, {});  // the first home frame polls
  const auto until = std::chrono::steady_clock::now() + 10s;
  // The answer reaches room_statuses only through further frames, so the loop keeps running them
  // until it shows or 10 s pass.
  while (app->room.room_statuses.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
    ca::update(*app, {});  // the fake clock stands still: no second poll
  }
  EXPECT_EQ(app->room.room_statuses, (ca::RoomStatusMap{{"AB12", {"ana", "bea"}}, {"CD34", {"cem"}}}));

  auto reqs = server.requests();
  // Many frames have run by now, yet only the first may have polled.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["method"], "POST");
  EXPECT_EQ(reqs[0]["target"], "/status");
  EXPECT_EQ(reqs[0]["platform"], "linux");
  EXPECT_EQ(reqs[0]["version"], "0.1.43");
  // Parsed first, so spacing does not matter, but array order does: CD34 was tracked a second
  // after AB12 and comes first.
  EXPECT_EQ(Json::parse(reqs[0]["body"].get<std::string>()), Json::parse(R"({"room_codes":["CD34","AB12"]})"));
}

TEST(RoomStatusPeer, AnswersAsRead) {
  StatusServer server;
  EnvGuard env({{"STATUS_SERVER_URL", server.url()}});
  struct Case {
    int status;
    std::string body;
    std::optional<ca::RoomStatusMap> want;
  };
  // In the first case the 3 is dropped from AB12's list and CD34 goes entirely, its value being no
  // list; one bad entry does not spoil the rest. An empty object gives an empty map, while text
  // that is not JSON, or statuses that are no object, give no map.
  const Case cases[] = {
      {200, R"({"statuses": {"AB12": ["ana", "bea", 3], "CD34": "ana"}})", ca::RoomStatusMap{{"AB12", {"ana", "bea"}}}},
      {500, R"({"statuses": {"AB12": ["ana"]}})", ca::RoomStatusMap{{"AB12", {"ana"}}}},  // read whatever the status
      {200, R"({"statuses": {}})", ca::RoomStatusMap{}},
      {200, "<html>busy</html>", std::nullopt},
      {404, "", std::nullopt},
      {200, R"({"statuses": ["AB12"]})", std::nullopt},
  };
  for (const auto& c : cases) {
    server.answer(c.status, c.body);
    auto out = poll_once({"AB12", "CD34"});
    EXPECT_TRUE(out.ended) << c.body;
    EXPECT_EQ(out.map, c.want) << c.status << " " << c.body;
  }
}

TEST(RoomStatusPeer, SilentServersEndThePollInTime) {
  StatusServer server;
  server.members({{"AB12", {"ana"}}});
  // Longer than the 5 s allowed below, so the poll can only pass by giving up by itself.
  server.delay(8000);  // answers after the request gave up
  {
    EnvGuard env({{"STATUS_SERVER_URL", server.url()}});
    auto out = poll_once({"AB12"});
    EXPECT_TRUE(out.ended);
    EXPECT_FALSE(out.map);
    EXPECT_LT(out.took, 5s);  // the next poll is due after 5 s: none waits for an older one
  }
  {
    // Nobody listening on the port of a server that is gone.
    int dead_port = 0;
    {
      // The inner scope stops this server before the poll starts, which leaves a port number that
      // was just in use and now has no listener.
      StatusServer gone;
      dead_port = gone.port;
    }
    EnvGuard env({{"STATUS_SERVER_URL", "http://127.0.0.1:" + std::to_string(dead_port) + "/status"}});
    auto out = poll_once({"AB12"});
    EXPECT_TRUE(out.ended);
    EXPECT_FALSE(out.map);
  }
}

TEST(RoomStatusPeer, LoopbackBypassesADeadProxy) {
  StatusServer server;
  server.members({{"AB12", {"ana"}}});
  EnvGuard env({{"STATUS_SERVER_URL", server.url()}});
  // libcurl reads the proxy from the process environment itself.
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);
  // If the request went through the proxy it could not reach the server, so a map coming back
  // shows the proxy was passed over for a loopback address.
  auto out = poll_once({"AB12"});
  // Removed only after the poll has ended, and before the check, so later tests in this process do
  // not inherit the proxy.
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  EXPECT_EQ(out.map, (ca::RoomStatusMap{{"AB12", {"ana"}}}));
}

}  // namespace
