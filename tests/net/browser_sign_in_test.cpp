// Browser sign-in without the service: PKCE, the callback's parsing rules, the answer bytes, and
// the one-shot listener on a real socket (wrong requests, junk, trickling, the deadline).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "client/api/browser_sign_in.h"
#include "tests/net/env_guard.h"

namespace {

using namespace client::api;
using namespace std::chrono_literals;

// Checks the encoders against fixed texts, then counts characters over many verifiers to see that
// the random choice is even.
TEST(BrowserSignIn, PkceVectorAndRandomTexts) {
  EXPECT_EQ(challenge_for("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  EXPECT_EQ(b64url(""), "");
  // The bytes fb ff split into the six-bit values 62, 63 and 60, which base64url writes as -, _
  // and 8. Two bytes give three characters, with no = padding.
  EXPECT_EQ(b64url("\xfb\xff"), "-_8");
  EXPECT_EQ(b64url("f"), "Zg");
  EXPECT_EQ(b64url("foo"), "Zm9v");
  // Each of the 66 characters equally likely: a modulo bias would give the first 58 a third more.
  std::map<char, int> seen;
  // 1000 verifiers of 64 characters give 64000 samples, enough to tell an even choice from a
  // biased one.
  for (int i = 0; i < 1000; ++i) {
    const std::string v = new_verifier();
    ASSERT_EQ(v.size(), 64u);
    for (char c : v) ++seen[c];
  }
  const std::string s = new_state();
  EXPECT_EQ(s.size(), 32u);
  EXPECT_NE(s, new_state());
  // The loop below visits only characters that turned up. One that never did would have no entry
  // and escape the lower bound, so the count of 66 has to hold first.
  ASSERT_EQ(seen.size(), 66u);
  for (auto [c, n] : seen) {
    ASSERT_NE(kUnreserved.find(c), std::string_view::npos);
    // The lower bound is the one that catches a plain modulo: 256 = 3 * 66 + 58, so the last 8
    // characters would get 3/256 of the samples, about 750. An even choice strays by about 31, so
    // both bounds leave more than five times that.
    EXPECT_GT(n, 800) << c;  // 64000 / 66 ≈ 970
    EXPECT_LT(n, 1140) << c;
  }
}

TEST(BrowserSignIn, StartUrl) {
  net_test::EnvGuard env;
  // The base ends in a slash, and the expected URL still has just one before api.
  env.vars["AUTH_SERVER_URL"] = "http://127.0.0.1:9/";
  EXPECT_EQ(start_url("google", 4711, "CH", "ST"),
            "http://127.0.0.1:9/api/auth/desktop/start?provider=google&port=4711&challenge=CH&state=ST");
}

TEST(BrowserSignIn, CallbackRules) {
  // A malformed or cut-off escape stays as it is. A plus sign before the digit is accepted, so %+5
  // is byte 5, but a minus is not. A byte that is not valid UTF-8 comes out as the replacement
  // character.
  struct Decode {
    std::string in, out;
  } decodes[] = {{"a%2Fb+c", "a/b c"}, {"abc%", "abc%"}, {"abc%4", "abc%4"}, {"%zz", "%zz"},
                 {"%+5", "\x05"},      {"%41%42", "AB"},  {"%ff", "\xEF\xBF\xBD"}, {"%-1", "%-1"},
                 {"%", "%"},           {"", ""}};
  for (const auto& d : decodes) EXPECT_EQ(urldecode(d.in), d.out) << d.in;

  using P = std::optional<std::pair<std::string, std::string>>;
  // The result holds the code first and the state second, whatever their order in the query. Of
  // two codes the last wins, a code without = gives none, and unknown parameters are skipped. The
  // path only has to begin with /callback, so /callbackx passes and /x/callback does not.
  struct Target {
    std::string in;
    P out;
  } targets[] = {{"/callback?state=S&code=abc", P{{"abc", "S"}}},
                 {"/callback/?code=a&state=S", P{{"a", "S"}}},
                 {"/callbackx?code=a&state=S", P{{"a", "S"}}},
                 {"/callback", std::nullopt},
                 {"/cb?code=a&state=S", std::nullopt},
                 {"/callback?code=a&code=b&state=S", P{{"b", "S"}}},
                 {"/callback?code&state=S", std::nullopt},
                 {"/callback?code=a%2Fb&state=S&x=1", P{{"a/b", "S"}}},
                 {"/x/callback?code=a&state=S", std::nullopt}};
  for (const auto& t : targets) EXPECT_EQ(parse_callback_target(t.in), t.out) << t.in;

  // The host must match exactly, port included: 47110 begins with 4711 and still fails, as do a
  // trailing space and capitals.
  struct Host {
    std::string in;
    bool ok;
  } hosts[] = {{"127.0.0.1:4711", true}, {"localhost:4711", true},  {"LOCALHOST:4711", false},
               {"127.0.0.1", false},     {"127.0.0.1:47110", false}, {"localhost:4711 ", false},
               {"", false}};
  for (const auto& h : hosts) EXPECT_EQ(is_acceptable_host(h.in, 4711), h.ok) << h.in;
}

TEST(BrowserSignIn, AnswerBytes) {
  // The exact size is pinned because the Content-Length check at the end of this test relies on
  // the same number.
  EXPECT_EQ(kSignedInPage.size(), 342u);
  EXPECT_TRUE(kSignedInPage.starts_with("<!doctype html><meta charset=utf-8><title>Signed in</title><body style=\""));
  EXPECT_TRUE(kSignedInPage.ends_with("go back to ZorvyVemu.</p></div>"));
  EXPECT_EQ(response_bytes("400 Bad Request", "bad host"),
            "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 8\r\n"
            "Connection: close\r\n\r\nbad host");
  EXPECT_NE(response_bytes("200 OK", kSignedInPage).find("Content-Length: 342\r\n"), std::string::npos);
}

// A socket connected to the listener on loopback, or -1.
int connect_loopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Loopback refuses a closed port at once. The callers turn -1 into "<refused>", which is how the
  // tests see that a listener is gone.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A raw client of the listener: sends bytes, reads the answer until the listener closes.
std::string exchange_raw(uint16_t port, const std::string& bytes) {
  // The write side is shut after sending, so the listener sees the end of the input even when the
  // request is incomplete.
  const int fd = connect_loopback(port);
  if (fd < 0) return "<refused>";
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string out;
  char buf[4096];
  // A reset ends this loop just as an orderly close does, and the caller gets whatever arrived;
  // browser_get tells the two apart.
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

// host_line is a whole header line, so a case can leave Host out or spell it differently.
std::string get(uint16_t port, const std::string& target, const std::string& host_line) {
  return exchange_raw(port, "GET " + target + " HTTP/1.1\r\n" + host_line + "\r\n\r\n");
}

// Without a line end find gives npos and the whole text comes back, so "<refused>" shows up
// unchanged in a failed comparison.
std::string status_of(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

TEST(BrowserSignIn, ListenerAnswersWrongRequestsAndTakesTheRightOne) {
  auto l = LoopbackListener::bind("S");
  ASSERT_TRUE(l.has_value()) << l.error();
  const uint16_t port = l->port();
  // The wait needs its own thread because this one plays the browser. The future's destructor
  // blocks until the wait returns, so l, declared before it, outlives the thread even if an
  // assertion leaves the test early.
  auto code = std::async(std::launch::async, [&] { return l->wait_for_code(30s); });
  const std::string h = "Host: 127.0.0.1:" + std::to_string(port);
  // Each of these must be answered without ending the wait: a wrong or missing Host gives 400, a
  // wrong path or a missing code 404, and a wrong state 400.
  struct Case {
    std::string target, host, status;
  } cases[] = {{"/callback?code=c&state=S", "Host: LOCALHOST:" + std::to_string(port), "HTTP/1.1 400 Bad Request"},
               {"/callback?code=c&state=S", "Host: 127.0.0.1", "HTTP/1.1 400 Bad Request"},
               {"/callback?code=c&state=S", "HOST: 127.0.0.1:" + std::to_string(port), "HTTP/1.1 400 Bad Request"},
               {"/callback?code=c&state=S", "X-Other: 1", "HTTP/1.1 400 Bad Request"},
               {"/callback", h, "HTTP/1.1 404 Not Found"},
               {"/cb?code=a&state=S", h, "HTTP/1.1 404 Not Found"},
               {"/callback?code=c&state=T", h, "HTTP/1.1 400 Bad Request"}};
  for (const auto& c : cases) {
    const std::string answer = get(port, c.target, c.host);
    EXPECT_EQ(status_of(answer), c.status) << c.target << " / " << c.host;
  }
  // A bad host and a wrong state share status 400, so only the body shows which check refused the
  // request.
  EXPECT_TRUE(get(port, "/callback?code=c&state=T", h).ends_with("state mismatch"));
  EXPECT_TRUE(get(port, "/callback", h).ends_with("not found"));
  // Junk is answered or dropped; none of it ends the wait.
  (void)exchange_raw(port, std::string("\x00\xff\x01\r\n\r\n", 7));
  (void)exchange_raw(port, std::string(1 << 20, 'A'));
  (void)exchange_raw(port, "");
  // The right request comes last because it ends the wait. It also covers the localhost spelling,
  // state before code, and an escaped slash that must arrive decoded.
  const std::string ok = get(port, "/callback?state=S&code=the%2Fcode", "Host: localhost:" + std::to_string(port));
  EXPECT_EQ(status_of(ok), "HTTP/1.1 200 OK");
  EXPECT_TRUE(ok.ends_with(std::string(kSignedInPage)));
  auto got = code.get();
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(*got, "the/code");
  // One-shot: nothing listens afterwards.
  EXPECT_EQ(get(port, "/callback?code=c&state=S", h), "<refused>");
}

// As a browser does: the request without ending the write side, then the answer read until the
// listener closes. The end is an orderly close, or "<reset>".
std::string browser_get(uint16_t port, const std::string& bytes) {
  const int fd = connect_loopback(port);
  if (fd < 0) return "<refused>";
  // send may take only part of a large head, so the rest is sent in further rounds. A failed send
  // still goes on to read, since an answer may already have come.
  for (size_t off = 0; off < bytes.size();) {
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += size_t(n);
  }
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
  // Closing a socket with unread input can make TCP send a reset and lose the answer. The marker
  // makes the ends_with checks fail in that case, even if the whole page came first.
  if (n < 0) out += "<reset>";
  ::close(fd);
  return out;
}

// Browsers send every cookie they hold for 127.0.0.1: a 30 KiB head still gets the whole answer
// and an orderly close, whether the cookies come after the Host line or before it.
TEST(BrowserSignIn, BigCookieHeadsGetTheWholeAnswer) {
  auto l = LoopbackListener::bind("S");
  ASSERT_TRUE(l);
  const uint16_t port = l->port();
  auto code = std::async(std::launch::async, [&] { return l->wait_for_code(30s); });
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string cookie = "Cookie: " + std::string(30 * 1024, 'c') + "\r\n";
  // The wrong state leaves the wait running, so the same listener can serve the second request.
  const std::string mismatch = browser_get(port, "GET /callback?code=c&state=T HTTP/1.1\r\n" + host + cookie + "\r\n");
  EXPECT_EQ(status_of(mismatch), "HTTP/1.1 400 Bad Request");
  // The body proves that Host was found and accepted and that the state was compared; a bad host
  // would give 400 as well.
  EXPECT_TRUE(mismatch.ends_with("\r\n\r\nstate mismatch")) << mismatch.substr(0, 200);
  // Here the listener has to read past 30 KiB of cookies before it reaches the Host line.
  const std::string ok = browser_get(port, "GET /callback?code=c&state=S HTTP/1.1\r\n" + cookie + host +
                                               "Accept: text/html\r\n\r\n");
  EXPECT_EQ(status_of(ok), "HTTP/1.1 200 OK");
  EXPECT_TRUE(ok.ends_with(std::string(kSignedInPage))) << ok.substr(0, 200);
  auto got = code.get();
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(*got, "c");
}

TEST(BrowserSignIn, EachAttemptHasItsOwnPort) {
  // Both listeners are open at the same time, so the second cannot be given the first one's port
  // again.
  auto a = LoopbackListener::bind("S");
  auto b = LoopbackListener::bind("S");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->port(), 0);
  EXPECT_NE(a->port(), b->port());
}

// A steady clock that moves only by the wait's own pauses: 300 s pass at once.
class PauseClock final : public shared::sys::Clock {
 public:
  std::chrono::steady_clock::time_point steady_now() const override { return start_ + std::chrono::milliseconds(ms.load()); }
  uint64_t wall_millis() const override { return 0; }
  std::atomic<int64_t> ms{0};

 private:
  std::chrono::steady_clock::time_point start_{std::chrono::hours(1)};
};

TEST(BrowserSignIn, DeadlineOnTheClockSeam) {
  auto clock = std::make_shared<PauseClock>();
  int pauses = 0;
  // The pause seam stands in for sleeping. Each idle round asks for 80 ms, and moving the clock by
  // that much brings the deadline nearer without real time passing.
  WaitSeams seams{clock, [&](std::chrono::milliseconds d) {
                    EXPECT_EQ(d, 80ms);
                    ++pauses;
                    clock->ms += d.count();
                  }};
  auto l = LoopbackListener::bind("S");
  ASSERT_TRUE(l);
  clock->ms = 0;
  auto r = l->wait_for_code(300s, seams);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Timed out waiting for the browser.");
  EXPECT_EQ(pauses, 3750);  // 300 s / 80 ms
  // 299.9 s in, a valid callback still counts.
  auto l2 = LoopbackListener::bind("S");
  ASSERT_TRUE(l2);
  const uint16_t port = l2->port();
  clock->ms = 0;
  std::atomic<bool> sent{false};
  WaitSeams late{clock, [&](std::chrono::milliseconds d) {
                   // The clock advances in steps of 80 up to 299840 ms, since 299840 + 80 is no
                   // longer below 299920. It then stands still 160 ms before the deadline, however
                   // long the real request takes.
                   if (clock->ms + d.count() < 299'920) {
                     clock->ms += d.count();
                     return;
                   }
                   // The seam runs inside the wait, so a blocking get here would hold up the very
                   // loop that must answer it. The flag keeps later pauses from sending again.
                   if (!sent.exchange(true))
                     std::thread([port] { (void)get(port, "/callback?code=late&state=S", "Host: 127.0.0.1:" + std::to_string(port)); }).detach();
                   // A real sleep gives the request time to arrive while the test clock stands
                   // still.
                   std::this_thread::sleep_for(d);
                 }};
  auto r2 = l2->wait_for_code(300s, late);
  ASSERT_TRUE(r2.has_value()) << r2.error();
  EXPECT_EQ(*r2, "late");
}

TEST(BrowserSignIn, StopFlagEndsTheWaitAndClosesThePort) {
  auto l = LoopbackListener::bind("S");
  ASSERT_TRUE(l);
  const uint16_t port = l->port();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  WaitSeams seams;
  seams.stop = stop;
  auto r = std::async(std::launch::async, [&] { return l->wait_for_code(300s, seams); });
  // Gives the wait time to start, so the flag is raised while it is running.
  std::this_thread::sleep_for(100ms);
  stop->store(true);
  // Two seconds against a limit of 300 s: only the flag can have ended the wait.
  ASSERT_EQ(r.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(r.get().error(), kAbandoned);
  // l still exists here, so it is the end of the wait that closes the port, not the destructor.
  EXPECT_EQ(get(port, "/callback?code=c&state=S", "Host: 127.0.0.1:" + std::to_string(port)), "<refused>");
}

TEST(BrowserSignIn, ATricklingClientCannotHoldTheWait) {
  auto l = LoopbackListener::bind("S");
  ASSERT_TRUE(l);
  const uint16_t port = l->port();
  auto code = std::async(std::launch::async, [&] { return l->wait_for_code(300s); });
  // One byte every 50 ms for 8 s, never a line feed: the connection gets 5 s in all.
  std::atomic<bool> done{false};
  // Uses its own socket because the helpers send their bytes at once. The loop also ends when done
  // is set or when the listener drops the connection and send fails.
  std::thread trickle([&] {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
      for (int i = 0; i < 160 && !done; ++i) {
        if (::send(fd, "G", 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(50ms);
      }
    ::close(fd);
  });
  // Lets the trickling client connect first, so the good request has to queue behind it.
  std::this_thread::sleep_for(300ms);
  const auto t0 = std::chrono::steady_clock::now();
  const std::string ok = get(port, "/callback?code=c&state=S", "Host: 127.0.0.1:" + std::to_string(port));
  const auto waited = std::chrono::steady_clock::now() - t0;
  done = true;
  trickle.join();
  EXPECT_EQ(status_of(ok), "HTTP/1.1 200 OK");
  // With 0.3 s already gone the good request waits about 4.7 s. Without the limit per connection
  // it would wait for the whole trickle, about 7.7 s, and miss this bound.
  EXPECT_LT(waited, 6s);
  EXPECT_EQ(code.get().value(), "c");
}

}  // namespace
