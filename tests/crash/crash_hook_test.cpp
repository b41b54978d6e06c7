// The crash hook, run in child processes: each child installs the hook with a relay transport
// that writes what it "sends" to standard output, then panics.
#include <utility>  // before Asio, for g++ 12

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/crash/backtrace.h"
#include "client/crash/crash_hook.h"
#include "tests/net/relay_peer.h"
#include "shared/crash_report/thread_name.h"
#include "shared/messages/messages.h"
#include "shared/panic.h"

namespace {

// Path of this test binary, set at the start of main. run_child executes it again with a --child=
// argument.
std::string g_self;
// Counts frames inside a child process. It is atomic because the transport and the previous hook
// need not run on the same thread.
std::atomic<int> g_frames_sent{0};

// Two lower-case digits per byte, high half first, so 0xAF gives "af". As hex, a binary frame
// stays on one output line whatever bytes it holds.
std::string hex(const std::vector<uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (uint8_t c : b) out += {d[c >> 4], d[c & 15]};
  return out;
}
// The inverse of hex. A lone last digit is dropped, and a pair that does not start with a hex
// digit makes stoi throw.
std::vector<uint8_t> unhex(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

void out_line(const std::string& s) {
  // The newline is joined on first so that the whole line goes out in one write. Writing to the
  // descriptor directly leaves nothing in a stdio buffer to be lost if the process aborts.
  std::string line = s + "\n";
  (void)!::write(1, line.data(), line.size());
}

// The stand-in relay: one binary frame, then a close frame.
void recording_relay() {
  // The parent reads these lines by position. The counter goes up last, so a previous hook that
  // prints sent=1 ran after all three lines were written.
  client::crash::set_crash_transport(client::crash::relay_transport(
      [](const std::string& url, const std::vector<uint8_t>& frame, std::chrono::milliseconds limit) {
        out_line("FRAME " + hex(frame));
        out_line("CLOSE");
        out_line("URL " + url);
        g_frames_sent.fetch_add(1);
      }));
}

// The hook in place before ours prints and tells how many reports had reached the relay.
void previous_hook() {
  // Call this before install_panic_hook, since the tests expect the installed hook to pass the
  // panic on to the one that was there before it.
  shared::set_crash_hook([](const shared::PanicInfo& p) {
    out_line("PREV " + p.message + " sent=" + std::to_string(g_frames_sent.load()));
  });
}

int child_unnamed_worker() {
  previous_hook();
  client::crash::install_panic_hook();
  // The second install is deliberate: the parent expects exactly five lines, so a doubled report
  // or a doubled PREV line fails the test.
  client::crash::install_panic_hook();
  recording_relay();
  client::crash::set_crash_user("  Ana  ");
  // The thread is given no name, so the report must say <unnamed>. run_guarded keeps the panic
  // from ending the process, which is why join returns and END is printed. The home path in the
  // message gives the report something to sanitise.
  std::thread([] { shared::run_guarded([] { shared::panic("cannot open /home/u1/score.pdf"); }); }).join();
  out_line("END");
  return 0;
}

int child_main_thread() {
  previous_hook();
  client::crash::install_panic_hook();
  recording_relay();
  // A name of blanks only counts as no name, and the parent expects "Anonymous" in the report.
  client::crash::set_crash_user("   ");
  shared::run_guarded([] { shared::panic("main went wrong"); });
  std::thread([] {
    // The name belongs to the calling thread, so it is set inside the thread and before the panic
    // that has to report it.
    shared::set_thread_name("hands-free-camera");
    shared::run_guarded([] { shared::panic("named went wrong"); });
  }).join();
  return 0;
}

int child_silent_relay() {
  previous_hook();
  client::crash::install_panic_hook();
  client::crash::set_crash_transport(client::crash::relay_transport(
      [](const std::string&, const std::vector<uint8_t>&, std::chrono::milliseconds) {
        // Far longer than the hook may wait: the parent fails the test if the panic is held for
        // more than 5000 ms.
        std::this_thread::sleep_for(std::chrono::seconds(20));
      }));
  const auto t0 = std::chrono::steady_clock::now();
  shared::run_guarded([] { shared::panic("slow relay"); });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  out_line("HELD " + std::to_string(ms.count()));
  return 0;
}

int child_panic_in_hook() {
  previous_hook();
  client::crash::install_panic_hook();
  client::crash::CrashTransport t;
  // The return type is spelled out because a body without a return statement would otherwise be
  // deduced as void.
  t.encode = [](const client::crash::CrashReportFields&) -> std::optional<std::vector<uint8_t>> {
    shared::panic("encoder broke");
  };
  // Must not be reached when encoding fails. If it were, its FRAME line would break the parent's
  // exact list of lines.
  t.send_once = [](const std::string&, const std::vector<uint8_t>&, std::chrono::milliseconds) { out_line("FRAME"); };
  client::crash::set_crash_transport(t);
  shared::run_guarded([] { shared::panic("first"); });
  out_line("END");
  return 0;
}

// The real transport: the report goes to the relay named by CRDT_SERVER_URL.
int child_loopback_relay() {
  std::atomic<long> t_prev{0};
  const auto t0 = std::chrono::steady_clock::now();
  shared::set_crash_hook([&](const shared::PanicInfo& p) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    out_line("PREV " + p.message + " after_ms=" + std::to_string(ms.count()));
  });
  // No transport is set after this, so the hook uses its own, and the PREV line is the child's
  // only output.
  client::crash::install_panic_hook();
  client::crash::set_crash_user("ana");
  std::thread([] { shared::run_guarded([] { shared::panic("cannot open /home/u1/score.pdf"); }); }).join();
  return 0;
}

int child_poisoned_user() {
  client::crash::set_crash_user("Bea");
  try {
    // The guard is destroyed while the exception unwinds, and that poisons the slot. From then on
    // "Cleo" is not stored, and reading gives "Anonymous" instead of the earlier "Bea".
    auto g = client::crash::crash_user_slot().lock_or_recover();
    throw std::runtime_error("holder fails");
  } catch (const std::exception&) {
  }
  client::crash::set_crash_user("Cleo");
  out_line("USER " + client::crash::crash_user());
  return 0;
}

// Never returns: each named kind throws on its own line, and whatever else is passed, "int"
// included, falls through to throw 42.
[[noreturn]] void throw_kind(const std::string& kind) {
  if (kind == "out_of_range") (void)std::vector<int>{}.at(3);
  if (kind == "bad_alloc") throw std::bad_alloc();
  if (kind == "filesystem") (void)std::filesystem::file_size("/nonexistent/score.pdf");
  if (kind == "json") (void)nlohmann::json::parse("{");
  throw 42;
}

// An exception that is not a panic, thrown on the main thread, on a worker or in an Asio handler
// run by a worker; the report goes to the relay named by CRDT_SERVER_URL.
int child_exception(const std::string& kind, const std::string& place) {
  // With place "main" the child dies by SIGABRT, and a zero limit keeps it from leaving a core
  // file.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  client::crash::install_panic_hook();
  client::crash::set_crash_user("ana");
  if (place == "main") throw_kind(kind);  // leaves main: std::terminate
  std::thread([&] {
    shared::run_guarded([&] {
      if (place == "worker") throw_kind(kind);
      boost::asio::io_context ioc;
      // An exception thrown by a handler comes out of ioc.run() on the thread that called it, so
      // here it reaches the surrounding run_guarded.
      boost::asio::post(ioc, [&] { throw_kind(kind); });
      ioc.run();
    });
  }).join();
  out_line("ALIVE");
  return 0;
}

// The status is the raw value from waitpid: 0 means a normal exit with code 0, while death by a
// signal has to be read with WIFSIGNALED and WTERMSIG.
struct ChildResult {
  int status = -1;
  std::vector<std::string> lines;
};

ChildResult run_child(const std::string& scenario) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // The child executes the binary anew, so it inherits no hooks or crash user from the test
  // process, only its environment. If that fails it leaves by _exit with 127, which does not flush
  // the parent's copied stdio buffers a second time.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    const std::string arg = "--child=" + scenario;
    ::execl(g_self.c_str(), g_self.c_str(), arg.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  // Reading ends when the last write end closes, so the parent had to close its own first. The
  // pipe is drained before waitpid because a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  ChildResult r;
  ::waitpid(pid, &r.status, 0);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) r.lines.push_back(line);
  return r;
}

// Drops the six characters of "FRAME " and decodes the rest. A frame that does not decode, or
// holds another message, records a failure and gives an empty report, so the caller's checks still
// run.
shared::messages::CrashReport decode_report(const std::string& frame_line) {
  auto bytes = unhex(frame_line.substr(6));
  auto m = shared::messages::decode(bytes);
  EXPECT_TRUE(m.has_value());
  if (!m) return {};
  auto* r = std::get_if<shared::messages::CrashReport>(&*m);
  EXPECT_NE(r, nullptr);
  return r ? *r : shared::messages::CrashReport{};
}

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(CrashHook, UnnamedWorkerSendsOneSanitisedReportBeforeThePreviousHook) {
  const ChildResult r = run_child("unnamed_worker");
  ASSERT_EQ(r.status, 0);
  // Two installs, one report: FRAME, CLOSE, URL, then the previous hook once, then END.
  ASSERT_EQ(r.lines.size(), 5u) << ::testing::PrintToString(r.lines);
  ASSERT_THAT(r.lines[0], StartsWith("FRAME "));
  EXPECT_EQ(r.lines[1], "CLOSE");
  EXPECT_THAT(r.lines[2], StartsWith("URL wss://"));
  // The previous hook gets the message as it was thrown, while the report below has the user's
  // name replaced in the path.
  EXPECT_EQ(r.lines[3], "PREV cannot open /home/u1/score.pdf sent=1");
  EXPECT_EQ(r.lines[4], "END");

  const auto rep = decode_report(r.lines[0]);
  EXPECT_EQ(rep.os, "linux");
  EXPECT_EQ(rep.user, "  Ana  ");
  EXPECT_THAT(rep.backtrace, StartsWith("Panic: cannot open /home/<user>/score.pdf\nLocation: zorvy_vemu/tests/crash/"
                                        "crash_hook_test.cpp:"));
  EXPECT_THAT(rep.backtrace, HasSubstr("\nThread: <unnamed>\nClient: v0.1.43 (linux)\n\n"));
  EXPECT_THAT(rep.backtrace, Not(HasSubstr(ZV_SOURCE_DIR)));
  // The stack names the frames that panicked.
  const std::string stack = rep.backtrace.substr(rep.backtrace.find("\n\n") + 2);
  // The stack is cut off after the first blank line, so the Location line in the header cannot
  // satisfy these checks.
  EXPECT_THAT(stack, HasSubstr("child_unnamed_worker"));
  // File and line are demanded of this engine only; with another, the function name above is
  // enough.
  if (std::string(client::crash::backtrace_engine()) == "libbacktrace") {
    EXPECT_THAT(stack, HasSubstr("at zorvy_vemu/tests/crash/crash_hook_test.cpp:"));
  }
}

TEST(CrashHook, TheRelayGetsOneReportAndACloseBeforeThePreviousHook) {
  // The relay must exist before the variable is set, as its URL is needed, and the child inherits
  // the variable through fork and exec.
  net_test::RelayPeer relay;
  ::setenv("CRDT_SERVER_URL", relay.url().c_str(), 1);
  const ChildResult r = run_child("loopback_relay");
  ::unsetenv("CRDT_SERVER_URL");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 1u) << ::testing::PrintToString(r.lines);
  EXPECT_THAT(r.lines[0], StartsWith("PREV cannot open /home/u1/score.pdf after_ms="));
  auto got = relay.wait_recv("CrashReport");
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["name"], nullptr);  // a crash report is no room hello
  const std::string text = (*got)["backtrace"];
  EXPECT_THAT(text, StartsWith("Panic: cannot open /home/<user>/score.pdf\nLocation: zorvy_vemu/"));
  EXPECT_THAT(text, HasSubstr("\nThread: <unnamed>\nClient: v0.1.43 (linux)\n\n"));
  auto closed = relay.wait_kind("closed");
  ASSERT_TRUE(closed);
  // The same connection number shows that the close belongs to the connection that carried the
  // report.
  EXPECT_EQ((*closed)["conn"], (*got)["conn"]);
  int reports = 0;
  for (const auto& e : relay.seen) reports += e["kind"] == "recv";
  EXPECT_EQ(reports, 1);
}

// Every exception leaving a thread is reported; a side thread's ends only that thread.
TEST(CrashHook, EveryExceptionKindOnEveryThreadIsReported) {
  // One relay serves all fifteen children, three places times five kinds.
  net_test::RelayPeer relay;
  ::setenv("CRDT_SERVER_URL", relay.url().c_str(), 1);
  const std::pair<const char*, const char*> kinds[] = {
      {"out_of_range", "std::out_of_range: "},
      {"bad_alloc", "std::bad_alloc: std::bad_alloc"},
      {"filesystem", "filesystem_error: filesystem error: cannot get file size"},
      {"json", "parse_error: [json.exception.parse_error"},
      {"int", "int"},
  };
  for (const char* place : {"main", "worker", "asio"}) {
    for (const auto& [kind, text] : kinds) {
      const std::string label = std::string(place) + " " + kind;
      const ChildResult r = run_child(std::string("exception:") + kind + ":" + place);
      if (std::string(place) == "main") {
        // On the main thread nothing catches the exception, so std::terminate aborts the process
        // and no ALIVE line is expected.
        EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGABRT) << label;
      } else {
        EXPECT_EQ(r.status, 0) << label;
        EXPECT_THAT(r.lines, ::testing::Contains("ALIVE")) << label;
      }
      auto got = relay.wait_recv("CrashReport");
      ASSERT_TRUE(got) << label;
      const std::string report = (*got)["backtrace"];
      EXPECT_THAT(report, StartsWith("Panic: ")) << label;
      // Only the first line is searched, since a short text such as "int" could turn up by chance
      // in the stack.
      EXPECT_THAT(report.substr(0, report.find('\n')), HasSubstr(text)) << label;
      EXPECT_THAT(report, HasSubstr("\nClient: v0.1.43 (linux)\n")) << label;
    }
  }
  ::unsetenv("CRDT_SERVER_URL");
}

TEST(CrashHook, ThreadNamesAndAnonymousUser) {
  const ChildResult r = run_child("main_thread");
  ASSERT_EQ(r.status, 0);
  // CLOSE, URL and PREV lines are skipped. The main thread panics before the named one starts,
  // which fixes the order of the two reports.
  std::vector<shared::messages::CrashReport> reports;
  for (const auto& l : r.lines)
    if (l.starts_with("FRAME ")) reports.push_back(decode_report(l));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_THAT(reports[0].backtrace, HasSubstr("\nThread: main\n"));
  EXPECT_THAT(reports[1].backtrace, HasSubstr("\nThread: hands-free-camera\n"));
  EXPECT_EQ(reports[0].user, "Anonymous");
}

TEST(CrashHook, SilentRelayHoldsThePanicAboutThreeSeconds) {
  const ChildResult r = run_child("silent_relay");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 2u) << ::testing::PrintToString(r.lines);
  EXPECT_EQ(r.lines[0], "PREV slow relay sent=0");
  // Skips the five characters of "HELD ". A hold of 3050 ms passes; one that waited out the
  // relay's 20 seconds does not.
  const int held = std::stoi(r.lines[1].substr(5));
  EXPECT_GE(held, 2900);
  EXPECT_LE(held, 5000);
}

TEST(CrashHook, PanicInsideTheHookGoesStraightToThePreviousHook) {
  const ChildResult r = run_child("panic_in_hook");
  ASSERT_EQ(r.status, 0);
  // The inner panic is printed first because it happens while the hook is still handling "first".
  EXPECT_THAT(r.lines, ::testing::ElementsAre("PREV encoder broke sent=0", "PREV first sent=0", "END"));
}

TEST(CrashHook, PoisonedUserLockGivesAnonymousAndStoresNothing) {
  const ChildResult r = run_child("poisoned_user");
  ASSERT_EQ(r.status, 0);
  EXPECT_THAT(r.lines, ::testing::ElementsAre("USER Anonymous"));
}

TEST(CrashHook, SetCrashUserKeepsEarlierNameForBlanks) {
  client::crash::set_crash_user(" Dan ");
  client::crash::set_crash_user("");
  // A tab, a no-break space and an ideographic space in UTF-8: blanks outside ASCII must not
  // replace the name either.
  client::crash::set_crash_user(" \t\xC2\xA0\xE3\x80\x80");
  EXPECT_EQ(client::crash::crash_user(), " Dan ");
}

}  // namespace

int main(int argc, char** argv) {
  g_self = "/proc/self/exe";
  {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminating zero, so the length is passed on. If it fails, the /proc path
    // stays in use.
    if (n > 0) g_self.assign(buf, static_cast<size_t>(n));
  }
  // Child mode is settled before GoogleTest starts, so a child runs its one scenario and no tests.
  if (argc == 2 && std::strncmp(argv[1], "--child=", 8) == 0) {
    const std::string s = argv[1] + 8;
    if (s == "unnamed_worker") return child_unnamed_worker();
    if (s == "main_thread") return child_main_thread();
    if (s == "silent_relay") return child_silent_relay();
    if (s == "panic_in_hook") return child_panic_in_hook();
    if (s == "poisoned_user") return child_poisoned_user();
    if (s == "loopback_relay") return child_loopback_relay();
    if (s.starts_with("exception:")) {
      // The search starts after the ten characters of "exception:". In "exception:json:worker" the
      // colon is found at 14, which gives the kind "json" and the place "worker".
      const size_t colon = s.find(':', 10);
      return child_exception(s.substr(10, colon - 10), s.substr(colon + 1));
    }
    // An unknown scenario exits with a nonzero code, so the parent's status check fails.
    return 3;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
