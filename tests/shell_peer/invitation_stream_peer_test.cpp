// The invitation stream: event text split across chunks, the back-off bounds, and the watch
// thread against the Node fake service (401, 404, 503, events, stop).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/api/invitation_stream.h"
#include "client/auth/invitation_watch.h"
#include "tests/net/fake_service.h"
#include "tests/shell_peer/env_guard.h"

namespace {

using namespace std::chrono_literals;
namespace api = client::api;
namespace auth = client::auth;

// Checks the invitation stream in three layers: the reader that turns chunks into events, the
// back-off times, and the watch thread that uses the stream. events_of feeds chunks in order to
// one EventReader and gathers each event's text. The Watch fixture runs the real watch on its own
// thread; its results travel through an event sender and show in the controller once the test
// drains it. A shared flag stops that thread, which must be joined before the fixture goes.
std::vector<std::string> events_of(const std::vector<std::string>& chunks) {
  std::vector<std::string> out;
  api::EventReader r([&](std::string_view e) {
    out.emplace_back(e);
    return true;
  });
  for (const auto& c : chunks) EXPECT_TRUE(r.feed(c));
  return out;
}

TEST(InvitationStream, EventsAcrossChunks) {
  using V = std::vector<std::string>;
  // In the fifth case the event, id and comment lines add nothing, and data needs no space after
  // its colon, so z alone comes out.
  struct Case {
    V chunks, want;
  } cases[] = {
      {{"data: {\n", "data: \"invitations\":[]}\n", "\n"}, {"{\"invitations\":[]}"}},  // joined without anything
      {{"da", "ta:{\"a\"", ":1}\r", "\n\r\n"}, {"{\"a\":1}"}},                           // CRLF, split anywhere
      {{"data:    \n\n"}, {}},                                                           // only spaces: nothing
      {{"data: x\n   \ndata: y\n\n"}, {"xy"}},                                         // a line of spaces ends nothing
      {{"event: invitations\nid: 4\n: hi\ndata:z\n\n"}, {"z"}},
      {{"data: a\n\ndata: b\n\n"}, {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(events_of(c.chunks), c.want) << c.chunks[0];

  // A line, or an event, past 1 MiB fails the stream, in one chunk or many.
  {
    api::EventReader r([](std::string_view) { return true; });
    const std::string quarter(api::kStreamLineLimit / 4, 'x');
    bool ok = r.feed("data: ");
    // Five quarters are 1.25 times the limit with no line end among them, so an unfinished line
    // must be counted as it grows. The loop stops at the first refusal.
    for (int i = 0; i < 5 && ok; ++i) ok = r.feed(quarter);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(r.too_long());
  }
  {
    api::EventReader r([](std::string_view) { return true; });
    // Each line holds just over half the limit and is allowed alone. With no empty line between
    // them, the second feed brings the same event to about 1.5 times the limit, which must fail.
    const std::string line = "data: " + std::string(api::kStreamLineLimit / 2, 'x') + "\n";
    EXPECT_TRUE(r.feed(line));
    EXPECT_FALSE(r.feed(line + line));
  }
}

TEST(InvitationStream, BackoffBounds) {
  EXPECT_EQ(auth::next_backoff(0), 500ms);
  struct Case {
    uint32_t attempt;
    // The ceiling doubles from 500 ms and stops at 5000: attempt 3 gives 4000, attempt 4 would
    // give 8000 and is cut. The largest attempt shows that the doubling does not overflow.
    int64_t ceiling;
  } cases[] = {{1, 1000}, {2, 2000}, {3, 4000}, {4, 5000}, {40, 5000}, {UINT32_MAX, 5000}};
  for (const auto& c : cases) {
    // The ends of the range, then the thread's own generator.
    EXPECT_EQ(auth::next_backoff(c.attempt, [](uint64_t) { return 0; }), 500ms);
    // The generator is asked for a number below n. Its 0 must give the floor and its n - 1 the
    // ceiling, so both ends can occur.
    EXPECT_EQ(auth::next_backoff(c.attempt, [](uint64_t n) { return n - 1; }).count(), c.ceiling);
    for (int i = 0; i < 200; ++i) {
      const auto d = auth::next_backoff(c.attempt).count();
      ASSERT_GE(d, 500);
      ASSERT_LE(d, c.ceiling);
    }
  }
}

struct Watch : ::testing::Test {
  net_test::FakeService service;
  shell_peer::EnvGuard env{{{"AUTH_SERVER_URL", service.origin()}}};
  auth::AuthController ctl;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  // Set only after the watch has returned, which tells a finished watch from one waiting to
  // reconnect.
  std::atomic<bool> ended{false};
  std::thread thread;

  void start() {
    ctl.state.value = auth::AuthState::SignedIn{{"tok", "ana@x", "ana", {}}};
    // The sender is made here on the test thread and moved into the lambda, so the watch thread
    // reports through it and does not touch ctl.
    thread = std::thread([this, events = ctl.event_sender({})] {
      auth::run_invitation_watch(events, "tok", *stop, *shared::sys::system_clock());
      ended = true;
    });
  }
  // Joins before any member is destroyed, because the thread still uses stop and ended, and
  // destroying a joinable std::thread terminates the program. A test that fails early is wound up
  // here too.
  ~Watch() override {
    stop->store(true);
    if (thread.joinable()) thread.join();
  }
  // Each attempt to connect is one request in the record, so a count of 2 means one reconnection.
  size_t stream_requests() {
    size_t n = 0;
    for (auto& r : service.requests()) n += r["target"] == "/api/invitations/stream";
    return n;
  }
  template <class F>
  bool until(F done, std::chrono::milliseconds limit = 10s) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      ctl.drain();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
};

TEST_F(Watch, UnauthorisedSignsOutAndEnds) {
  service.stream_status(401);
  start();
  ASSERT_TRUE(until([&] { return ended.load(); }));
  // The watch may queue its last event and end between the drain and the check inside until, so
  // one more drain is needed to apply it.
  ctl.drain();
  EXPECT_TRUE(ctl.state.is<auth::AuthState::SignedOut>());
  EXPECT_EQ(stream_requests(), 1u);
}

TEST_F(Watch, UnsupportedFallsBackToPolling) {
  service.stream_status(404);
  start();
  ASSERT_TRUE(until([&] { return ended.load(); }));
  ctl.drain();
  EXPECT_FALSE(ctl.stream_supported);  // the invitation timer now runs every 20 s
  // Unlike 401, a missing stream says nothing about the account, so the sign-in stays.
  EXPECT_TRUE(ctl.state.is<auth::AuthState::SignedIn>());
}

TEST_F(Watch, AFailureReconnectsAfterTheBackoff) {
  service.stream_status(503);
  start();
  ASSERT_TRUE(until([&] { return stream_requests() >= 1; }));
  const auto first = std::chrono::steady_clock::now();
  ASSERT_TRUE(until([&] { return stream_requests() >= 2; }));
  const auto gap = std::chrono::steady_clock::now() - first;
  // The bound is below the 500 ms floor because the first request is noticed slightly after it
  // arrived, which shortens the measured gap.
  EXPECT_GE(gap, 450ms);
  EXPECT_LE(gap, 1500ms);
  EXPECT_FALSE(ended.load());
}

TEST_F(Watch, EventsArriveAndStopEndsABlockedRead) {
  start();
  ASSERT_TRUE(until([&] { return stream_requests() >= 1; }));
  service.push("data: {\"invitations\":[{\"id\":3,\"room_code\":\"AB12\",\"from\":\"bo\"}");
  // The first event is cut in the middle of its JSON and completed here. The loose line after it
  // and the event that is not JSON must both be passed over.
  service.push("]}\n\nnot json either\n");
  service.push("data: nope\n\n");
  ASSERT_TRUE(until([&] { return !ctl.invitations.empty(); }));
  EXPECT_EQ(ctl.invitations[0].id, 3);
  // Nothing more arrives: the read blocks; the flag ends it within about a second.
  stop->store(true);
  const auto at = std::chrono::steady_clock::now();
  ASSERT_TRUE(until([&] { return ended.load(); }, 3s));
  EXPECT_LT(std::chrono::steady_clock::now() - at, 1500ms);
  service.push("data: {\"invitations\":[]}\n\n");  // after the stop: not reported
  std::this_thread::sleep_for(100ms);
  ctl.drain();
  // Had the late event been reported, its empty list would have replaced the one invitation.
  EXPECT_EQ(ctl.invitations.size(), 1u);
}

TEST_F(Watch, ACleanEndReconnectsAfterExactlyHalfASecond) {
  start();
  ASSERT_TRUE(until([&] { return stream_requests() >= 1; }));
  service.end_streams();
  const auto at = std::chrono::steady_clock::now();
  ASSERT_TRUE(until([&] { return stream_requests() >= 2; }));
  const auto gap = std::chrono::steady_clock::now() - at;
  EXPECT_GE(gap, 450ms);
  // Tighter than the bound after a failure, since this wait has no random part.
  EXPECT_LE(gap, 900ms);
}

}  // namespace
