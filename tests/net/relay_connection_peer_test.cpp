// The relay connection against the Node relay: hello first and queued messages in order,
// sessions counted, reconnects after a close, garbage ignored, crash reports, the back-off on a
// fast clock, the message size limit, and wss with a test CA.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/sync/relay_connection.h"
#include "tests/net/child_process.h"
#include "tests/net/relay_peer.h"

namespace {

using namespace client::sync;
using namespace shared::messages;
using net_test::Json;
using net_test::RelayPeer;

// Polls every 5 ms, since the network thread changes its state in the background. The last call
// after the deadline gives a condition that came true during the final sleep its chance. f may run
// many times, so it can also drain a queue as it goes.
template <class F>
bool eventually(F f, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return f();
}

// The relay commands below address this member by the token itself, "tok-anna", except where a
// token command has given it another name.
MessagePayload init_hello(std::optional<std::string> token = "tok-anna") {
  return InitRoom{"AB12", {1, 2}, {0, 0}, std::move(token), "0.1.43"};
}

TEST(RelayConnection, HelloFirstThenQueuedMessagesInOrder) {
  RelayPeer relay;
  relay.cmd({{"cmd", "token"}, {"token", "tok-anna"}, {"name", "anna"}});
  auto ends = spawn_network_thread(relay.url(), init_hello(), {});
  // These may be queued before the connection is up; the order check below shows that the hello
  // still leaves first.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ends.outgoing.send(SyncUpdate{"AB12", {0, static_cast<uint8_t>(i)}}));
  auto hello = relay.wait_recv("InitRoom");
  ASSERT_TRUE(hello);
  EXPECT_EQ((*hello)["name"], "anna");
  EXPECT_EQ((*hello)["version"], "0.1.43");
  for (int i = 0; i < 3; ++i) {
    auto u = relay.wait_recv("SyncUpdate");
    ASSERT_TRUE(u) << i;
    EXPECT_EQ((*u)["bytes"], 2);
  }
  // Nothing but the hello came before the three, and they came in order.
  std::vector<std::string> order;
  bool pinged = false;
  // Walks all events read so far, including those the waits above passed over, so a message out of
  // place cannot go unnoticed.
  for (const auto& e : relay.seen) {
    if (e["kind"] == "recv") order.push_back(e["type"]);
    if (e["kind"] == "ping") pinged = true;
    if (e["kind"] == "attempt") {
      // The relay reports an absent header as JSON null, which compares equal to nullptr.
      EXPECT_EQ(e["agent"], nullptr);  // no extra headers
      EXPECT_EQ(e["protocol"], nullptr);
      EXPECT_EQ(e["target"], "/ws/?p=linux&v=0.1.43");
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"InitRoom", "SyncUpdate", "SyncUpdate", "SyncUpdate"}));
  // The ping may already have been read by an earlier wait, and a new wait would not find it
  // again, so the events seen are searched first.
  EXPECT_TRUE(pinged || relay.wait_kind("ping", std::chrono::seconds(2)));  // the first ping is due at once
  EXPECT_TRUE(eventually([&] { return ends.handle.is_connected(); }));
  EXPECT_EQ(ends.handle.generation(), 1u);
}

TEST(RelayConnection, CloseFrameIsRetriedWithTheSameHello) {
  RelayPeer relay;
  std::atomic<int> repaints{0};
  auto ends = spawn_network_thread(relay.url(), init_hello(), [&] { ++repaints; });
  auto first = relay.wait_recv("InitRoom");
  ASSERT_TRUE(first);
  ASSERT_TRUE(eventually([&] { return ends.handle.generation() == 1 && ends.handle.is_connected(); }));
  relay.cmd({{"cmd", "close"}, {"name", "tok-anna"}});
  auto closed = relay.wait_kind("closed");
  ASSERT_TRUE(closed);
  auto second = relay.wait_recv("InitRoom");
  ASSERT_TRUE(second);
  // Both times come from the relay's own clock, in milliseconds. The first wait is 500 ms; 450
  // leaves room for timer rounding and 1500 for a busy machine.
  double gap = (*second)["t"].get<double>() - (*closed)["t"].get<double>();
  EXPECT_GE(gap, 450);
  EXPECT_LT(gap, 1500);
  EXPECT_EQ((*second)["token"], (*first)["token"]);
  // The generation counts sessions, not attempts, so the second session makes it 2.
  EXPECT_TRUE(eventually([&] { return ends.handle.generation() == 2; }));
  EXPECT_GE(repaints.load(), 3);  // session start, end, start
}

TEST(RelayConnection, StopFlagBeforeStartMeansNoConnection) {
  RelayPeer relay;
  NetOptions opts;
  // The handle is made by the caller, so its stop flag can be set before the thread exists.
  opts.handle = NetHandle{};
  opts.handle->stop().store(true);
  auto ends = spawn_network_thread(relay.url(), init_hello(), {}, opts);
  EXPECT_FALSE(relay.wait_kind("attempt", std::chrono::milliseconds(800)));
  MessagePayload m;
  // Disconnected, unlike an empty queue, means that the thread has let go of its end. The refused
  // send below shows the same for the other direction.
  EXPECT_TRUE(eventually([&] { return ends.incoming.try_recv(m) == shared::RecvStatus::Disconnected; }));
  EXPECT_FALSE(ends.outgoing.send(HostGranted{true}));
  EXPECT_EQ(ends.handle.generation(), 0u);
}

TEST(RelayConnection, GarbageAndTextAreIgnored) {
  RelayPeer relay;
  auto ends = spawn_network_thread(relay.url(), init_hello(), {});
  ASSERT_TRUE(relay.wait_recv("InitRoom"));
  // Two binary frames that do not decode, then a text frame. The valid HostGranted comes last as a
  // marker: messages arrive in order, so once it is here the bad ones have been dealt with.
  relay.cmd({{"cmd", "send"}, {"name", "tok-anna"}, {"hex", "ffffffff00"}});
  relay.cmd({{"cmd", "send"}, {"name", "tok-anna"}, {"hex", "0c000000"}});
  relay.cmd({{"cmd", "text"}, {"name", "tok-anna"}, {"text", "hello"}});
  relay.cmd({{"cmd", "send"}, {"name", "tok-anna"}, {"hex", "0f00000001"}});
  std::vector<MessagePayload> got;
  ASSERT_TRUE(eventually([&] {
    while (auto m = ends.incoming.try_recv()) got.push_back(*m);
    return !got.empty() && std::holds_alternative<HostGranted>(got.back());
  }));
  // Presence is allowed because the relay may send it on its own when a member joins.
  for (const auto& m : got) EXPECT_TRUE(std::holds_alternative<Presence>(m) || std::holds_alternative<HostGranted>(m));
  EXPECT_TRUE(ends.handle.is_connected());
  // Still the first session: a bad frame is skipped and does not cost the connection.
  EXPECT_EQ(ends.handle.generation(), 1u);
}

TEST(RelayConnection, CrashReportGetsOneAttempt) {
  {
    RelayPeer relay;
    relay.cmd({{"cmd", "refuse"}, {"value", true}});
    auto ends = spawn_network_thread(relay.url(), CrashReport{"anna", "linux", "trace"}, {});
    ASSERT_TRUE(relay.wait_kind("attempt"));
    // Three times the 500 ms that an ordinary hello waits before its second attempt, so a retry
    // would show up here.
    EXPECT_FALSE(relay.wait_kind("attempt", std::chrono::milliseconds(1500)));
    MessagePayload m;
    EXPECT_TRUE(eventually([&] { return ends.incoming.try_recv(m) == shared::RecvStatus::Disconnected; }));
  }
  {
    // Delivery ends the thread just as a refusal does: one connection, the report, a close and no
    // further attempt.
    RelayPeer relay;
    auto ends = spawn_network_thread(relay.url(), CrashReport{"anna", "linux", "trace"}, {});
    auto r = relay.wait_recv("CrashReport");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["backtrace"], "trace");
    ends.outgoing = {};  // the caller drops its ends at once
    ends.incoming = {};
    EXPECT_TRUE(relay.wait_kind("closed"));
    EXPECT_FALSE(relay.wait_kind("attempt", std::chrono::milliseconds(800)));
  }
}

TEST(RelayConnection, BackOffOnAFastClock) {
  RelayPeer relay;
  relay.cmd({{"cmd", "refuse"}, {"value", true}});
  // Four times as fast: a connection attempt's own time, which a loaded machine stretches, stays
  // small beside the waits between attempts.
  NetOptions opts;
  // The waits shrink by this factor, so the first 500 ms take 125 ms of real time and the longest
  // 10 s take 2.5 s, within the 5 s allowed for each attempt.
  opts.time_scale = 4;
  auto ends = spawn_network_thread(relay.url(), init_hello(), {}, opts);
  std::vector<double> t;
  // Nine attempts give the eight gaps that are compared with want.
  for (int i = 0; i < 9; ++i) {
    auto a = relay.wait_kind("attempt", std::chrono::seconds(5));
    ASSERT_TRUE(a) << i;
    t.push_back((*a)["t"].get<double>());
  }
  const double want[] = {500, 1000, 2000, 4000, 8000, 10000, 10000, 10000};
  // A loaded machine adds its own delay to each gap in real time, not in scaled time: up to
  // 400 ms of it is allowed, still short of the next doubling past the 10 s cap.
  const double late_ms = 400;
  for (size_t i = 0; i < 8; ++i) {
    // Scaled back to the unscaled waits of the table: a real gap of 125 ms counts as 500.
    double gap = (t[i + 1] - t[i]) * opts.time_scale;
    EXPECT_GT(gap, want[i] * 0.8) << i;
    // At the cap the bound is 10000 * 1.3 + 400 * 4 = 14600, below the 20000 that another doubling
    // would give.
    EXPECT_LT(gap, want[i] * 1.3 + late_ms * opts.time_scale) << i;
  }
  EXPECT_FALSE(ends.handle.is_connected());
  // A refused attempt is not a session, so nine of them leave the count at 0.
  EXPECT_EQ(ends.handle.generation(), 0u);
}

TEST(RelayConnection, DroppingTheEndsEndsTheThread) {
  RelayPeer relay;
  auto ends = spawn_network_thread(relay.url(), init_hello(), {});
  ASSERT_TRUE(relay.wait_recv("InitRoom"));
  // Assigning empty ends drops the caller's side of both channels, and that alone tells the thread
  // to finish; the stop flag is not used here.
  ends.outgoing = {};
  ends.incoming = {};
  EXPECT_TRUE(relay.wait_kind("closed"));
  EXPECT_FALSE(relay.wait_kind("attempt", std::chrono::milliseconds(1500)));
}

// A room let go never hears from this member again, in whatever order the ends go: the sending
// end, then (its session closed) the receiving end; both at once; both while the thread waits to
// connect again after the relay closed the session.
TEST(RelayConnection, EndsLetGoInAnyOrderNeverConnectAgain) {
  enum class Order { SenderThenReceiver, BothAtOnce, BothDuringBackOff };
  // Each order gets its own relay, so attempts of one case cannot be taken for those of another.
  for (const auto order : {Order::SenderThenReceiver, Order::BothAtOnce, Order::BothDuringBackOff}) {
    SCOPED_TRACE(static_cast<int>(order));
    RelayPeer relay;
    auto ends = spawn_network_thread(relay.url(), JoinRoom{"AB12", "tok-anna", "0.1.43"}, {});
    ASSERT_TRUE(relay.wait_recv("JoinRoom"));
    if (order == Order::SenderThenReceiver) {
      ends.outgoing = {};
      // Losing the sending end is enough to close the session, even while the receiving end is
      // still held.
      ASSERT_TRUE(relay.wait_kind("closed"));
      ends.incoming = {};
    } else if (order == Order::BothAtOnce) {
      ends.outgoing = {};
      ends.incoming = {};
      ASSERT_TRUE(relay.wait_kind("closed"));
    } else {
      // The relay closes first, so the ends are dropped while the thread sits in its first wait of
      // 500 ms.
      relay.cmd({{"cmd", "close"}, {"name", "tok-anna"}});
      ASSERT_TRUE(relay.wait_kind("closed"));
      ends.incoming = {};
      ends.outgoing = {};
    }
    // Long enough for the first wait of 500 ms and the second of 1000 ms to run out, so a thread
    // still alive would have tried again.
    EXPECT_FALSE(relay.wait_kind("attempt", std::chrono::seconds(2)));
  }
}

TEST(RelayConnection, MessageSizeLimit) {
  RelayPeer relay;
  auto ends = spawn_network_thread(relay.url(), init_hello(), {});
  ASSERT_TRUE(relay.wait_recv("InitRoom"));
  const size_t limit = 256u * 1024 * 1024;
  // The size is that of the whole message, so this one lies exactly on the limit and has to
  // arrive.
  relay.cmd({{"cmd", "big"}, {"name", "tok-anna"}, {"size", limit}});
  bool got_big = eventually(
      [&] {
        // A SyncUpdate with an empty room name spends 4 + 8 + 8 = 20 bytes on its index and two
        // lengths; the rest of the limit is the delta. Other messages are drained and dropped.
        while (auto m = ends.incoming.try_recv())
          if (auto* s = std::get_if<SyncUpdate>(&*m); s && s->crdt_delta.size() == limit - 20) return true;
        return false;
      },
      std::chrono::seconds(60));
  EXPECT_TRUE(got_big);
  EXPECT_EQ(ends.handle.generation(), 1u);
  // One byte more ends the session instead of being delivered, and the thread then connects again
  // as after any close, which makes the generation 2.
  relay.cmd({{"cmd", "big"}, {"name", "tok-anna"}, {"size", limit + 1}});
  EXPECT_TRUE(relay.wait_kind("closed", std::chrono::seconds(60)));
  EXPECT_TRUE(eventually([&] { return ends.handle.generation() == 2; }, std::chrono::seconds(10)));
}

// The host name is compared without regard to case, and the whole 127 range counts as loopback,
// not just 127.0.0.1. A name that merely begins with "localhost" does not.
TEST(RelayConnection, TokenHelloNeverGoesInClearToAnotherHost) {
  EXPECT_TRUE(is_loopback_host("LOCALHOST"));
  EXPECT_TRUE(is_loopback_host("127.3.2.1"));
  EXPECT_TRUE(is_loopback_host("::1"));
  EXPECT_FALSE(is_loopback_host("192.0.2.1"));
  EXPECT_FALSE(is_loopback_host("localhost.example"));
  NetOptions opts;
  opts.time_scale = 100;
  auto ends = spawn_network_thread("ws://192.0.2.1:9/ws/", init_hello(), {}, opts);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ends.handle.generation(), 0u);
}

// A CA and a "localhost" certificate made with openssl for this test.
struct TestPki {
  // Makes a CA, a second CA that signs nothing here, and a server certificate signed by the first.
  // The certificate names only the DNS name localhost, so a connection by IP address fails the
  // name check.
  TestPki() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/net-pki-XXXXXX";
    dir = mkdtemp(tmpl);
    std::string d = dir;
    std::string script =
        "cd " + d + " && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA 2>/dev/null && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj /CN=OtherCA 2>/dev/null && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost 2>/dev/null && "
        "printf 'subjectAltName=DNS:localhost\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile ext.cnf 2>/dev/null && echo ok";
    // The steps are joined by &&, so "ok" is printed only if each of them succeeded; openssl's own
    // messages are discarded.
    ok = net_test::run_capture({"sh", "-c", script}).value_or("") == "ok\n";
  }
  ~TestPki() { std::filesystem::remove_all(dir); }
  std::string read(const std::string& f) const {
    std::ifstream in(dir + "/" + f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir;
  bool ok = false;
};

TEST(RelayConnection, WssChecksTheCertificateAndTheName) {
  // Declared before the relay so that it is destroyed after it: the certificate and key paths
  // given to the relay stay valid while it runs.
  TestPki pki;
  ASSERT_TRUE(pki.ok);
  RelayPeer relay({"--cert", pki.dir + "/server.pem", "--key", pki.dir + "/server.key"});
  NetOptions trusted;
  // The option takes the PEM text itself, not a path.
  trusted.ca_pem = pki.read("ca.pem");
  trusted.time_scale = 10;
  {
    auto ends = spawn_network_thread(relay.url("wss", "localhost"), init_hello(), {}, trusted);
    ASSERT_TRUE(relay.wait_recv("InitRoom"));
    EXPECT_TRUE(eventually([&] { return ends.handle.generation() == 1; }));
  }
  // The ends went out of scope above; waiting for that close keeps the first session's events out
  // of the checks below.
  relay.wait_kind("closed");
  {
    // Each client breaks one condition: this one has the right CA but the wrong name, the next the
    // right name but the wrong CA.
    auto by_ip = spawn_network_thread(relay.url("wss", "127.0.0.1"), init_hello(), {}, trusted);
    NetOptions untrusted = trusted;
    untrusted.ca_pem = pki.read("other.pem");
    auto wrong_ca = spawn_network_thread(relay.url("wss", "localhost"), init_hello(), {}, untrusted);
    // At ten times the speed the waits are 50, 100, 200 and 400 ms, so this period covers several
    // retries of both clients.
    EXPECT_FALSE(relay.wait_kind("connection", std::chrono::milliseconds(1500)));
    EXPECT_EQ(by_ip.handle.generation(), 0u);
    EXPECT_EQ(wrong_ca.handle.generation(), 0u);
  }
}

}  // namespace

// Read frame by frame on the wire: a message far above the write buffer leaves as one final
// binary frame, and the crash sender's close frame carries no status.
TEST(RelayConnection, OneMessageIsOneFrame) {
  // This peer prints one line for each frame it reads, so a message split into several frames
  // would show as several lines.
  net_test::ChildProcess peer({NET_NODE, NET_PEERS_DIR "/frame_peer.mjs"});
  auto line = peer.wait_for("port ", std::chrono::seconds(20));
  ASSERT_TRUE(line);
  const std::string url = "ws://127.0.0.1:" + line->substr(5) + "/ws/";
  auto next_frame = [&]() -> std::optional<Json> {
    auto l = peer.wait_for("frame ", std::chrono::seconds(20));
    if (!l) return std::nullopt;
    return Json::parse(l->substr(6));
  };

  auto ends = spawn_network_thread(url, JoinRoom{"AB12", std::nullopt, "0.1.43"}, {});
  const SyncUpdate big{"AB12", std::vector<uint8_t>(1u << 20, 7)};
  ASSERT_TRUE(ends.outgoing.send(big));
  // For 1 MiB of data in room "AB12" this is 4 + 8 + 4 + 8 + 1048576 = 1048600 bytes.
  const size_t want = encode(MessagePayload{big}).size();
  bool seen_big = false;
  int room_conn = 0;
  while (!seen_big) {
    auto f = next_frame();
    ASSERT_TRUE(f);
    // Remembered so that late frames of this connection, such as its close, can be told from those
    // of the crash sender.
    room_conn = (*f)["conn"];
    if ((*f)["opcode"] == 9) continue;  // ping
    if ((*f)["opcode"] == 2 && (*f)["length"].get<size_t>() < 1000) continue;  // the hello
    EXPECT_EQ((*f)["opcode"], 2);
    EXPECT_TRUE((*f)["fin"].get<bool>());
    EXPECT_EQ((*f)["length"].get<size_t>(), want);
    seen_big = true;
  }
  ends.outgoing = {};
  ends.incoming = {};

  const auto report = encode(MessagePayload{CrashReport{"anna", "linux", std::string(300000, 'x')}});
  // Sent from a second thread so that the frames can be read meanwhile. A jthread joins when
  // destroyed, so an ASSERT that returns early still waits for it, and report, declared before it,
  // outlives it.
  std::jthread sender([&] { send_frame_once(url, report, std::chrono::seconds(3)); });
  std::vector<Json> frames;
  while (frames.size() < 2) {
    auto f = next_frame();
    ASSERT_TRUE(f);
    if ((*f)["conn"] != room_conn) frames.push_back(*f);
  }
  sender.join();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]["opcode"], 2);
  EXPECT_TRUE(frames[0]["fin"].get<bool>());
  EXPECT_EQ(frames[0]["length"].get<size_t>(), report.size());
  // Opcode 8 is a close frame. A status code would take at least two bytes, so length 0 means that
  // there is none.
  EXPECT_EQ(frames[1]["opcode"], 8);
  EXPECT_EQ(frames[1]["length"], 0);
}
