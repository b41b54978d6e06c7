// Reports of failures the application goes on after: headless, through a spawn seam, and live
// against the Node test relay.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/crash/report_crash.h"
#include "shared/sys/env.h"

namespace cc = client::crash;
using shared::messages::CrashReport;
using shared::messages::MessagePayload;

namespace {

// Points descriptor 2 itself at a temporary file while the body runs, so output is caught however
// it is written, and returns the bytes. The old descriptor is put back only after the body
// returns, so the body must return normally.
std::string capture_stderr(const std::function<void()>& body) {
  // Empties stdio's buffer first; text still waiting from earlier output would otherwise land in
  // the capture.
  std::fflush(stderr);
  const int saved = ::dup(2);
  char path[] = "/tmp/cantelior-stderr-XXXXXX";
  const int fd = ::mkstemp(path);
  ::dup2(fd, 2);
  body();
  // This flush must come before descriptor 2 is restored, or buffered text would go to the real
  // stderr and be missing from the result.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  // The duplicated descriptor shares its file offset with fd, so after the writes it stands at the
  // end; without the rewind the read would find nothing.
  std::string out;
  ::lseek(fd, 0, SEEK_SET);
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  ::unlink(path);
  return out;
}

// The second argument selects the headless path. The comparison is exact, so a second line or a
// missing newline fails too.
TEST(ReportCrash, HeadlessPrintsOneLineAndSendsNothing) {
  int spawned = 0;
  const std::string err = capture_stderr([&] {
    cc::report_crash("Export PDF Error: disk full", true, "Ana",
                     [&](const std::string&, MessagePayload) { ++spawned; });
  });
  EXPECT_EQ(err, "[crash-report suppressed] Export PDF Error: disk full\n");
  EXPECT_EQ(spawned, 0);
}

TEST(ReportCrash, LiveSendsOneSanitisedReportToTheRelayAddress) {
  shared::sys::set_env_source([](const std::string& n) -> std::optional<std::string> {
    if (n == "CRDT_SERVER_URL") return "ws://127.0.0.1:9/ws/";
    if (n == "HOME") return "/home/u1";
    return std::nullopt;
  });
  std::vector<std::pair<std::string, MessagePayload>> calls;
  const std::string err = capture_stderr([&] {
    // One message carries a home path, a CRLF line end and a bearer credential, so a single call
    // exercises three sanitising steps.
    cc::report_crash("PDF Load Error: /home/u1/a.pdf\r\nBearer abc", false, "  Ana  ",
                     [&](const std::string& url, MessagePayload m) { calls.emplace_back(url, std::move(m)); });
  });
  // Reset before the checks, because a failing ASSERT leaves the test at once and the fake
  // environment would stay for later tests.
  shared::sys::set_env_source({});
  EXPECT_EQ(err, "");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_THAT(calls[0].first, ::testing::StartsWith("ws://127.0.0.1:9/ws/"));
  // The path becomes /home/<user>/a.pdf, CRLF becomes a plain newline and "Bearer abc" becomes
  // <token>. The user name keeps its spaces, so it is sent as given.
  EXPECT_EQ(std::get<CrashReport>(calls[0].second),
            (CrashReport{"  Ana  ", "linux", "PDF Load Error: /home/<user>/a.pdf\n<token>"}));
}

// The Node relay: one attempt, the report as the hello, then the connection ends; no retry.
TEST(ReportCrash, LiveAgainstTheRelayMakesOneAttempt) {
  // The pipe out carries the relay's output to the test, and in feeds the relay's input. Each side
  // closes the ends it does not use, otherwise end of file would not be seen.
  int out[2], in[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(in), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    ::execl(ZV_NODE, ZV_NODE, ZV_RELAY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(in[0]);
  FILE* from = ::fdopen(out[0], "r");
  // Blocks until a line arrives and keeps its newline, so a blank line is "\n" and an empty string
  // means end of file.
  auto line = [&]() {
    char buf[1 << 16];
    return std::fgets(buf, sizeof buf, from) ? std::string(buf) : std::string();
  };
  const std::string first = line();
  ASSERT_TRUE(first.starts_with("port ")) << first;
  const int port = std::stoi(first.substr(5));
  shared::sys::set_env_source([&](const std::string& n) -> std::optional<std::string> {
    if (n == "CRDT_SERVER_URL") return "ws://127.0.0.1:" + std::to_string(port) + "/ws/";
    return std::nullopt;
  });
  // No spawn function is passed, unlike in the tests above, so the report really travels to the
  // relay.
  cc::report_crash("Image Conversion Error: bad header", false, "Ana");
  shared::sys::set_env_source({});

  // Events until the connection closes, then a pause long enough for a retry to show.
  std::vector<nlohmann::json> events;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string l = line();
    // Also ends the loop at end of file, where line() gives an empty string.
    if (!l.starts_with("event ")) break;
    events.push_back(nlohmann::json::parse(l.substr(6)));
    if (events.back()["kind"] == "closed") break;
  }
  ::usleep(1500 * 1000);
  ::close(in[1]);  // ends the relay
  // With its input closed the relay ends, so this drains what was printed during the pause,
  // including a second connection, until end of file.
  for (std::string l; !(l = line()).empty();)
    if (l.starts_with("event ")) events.push_back(nlohmann::json::parse(l.substr(6)));
  std::fclose(from);
  int st = 0;
  ::waitpid(pid, &st, 0);

  // A retry would show as a second connection event even if it delivered no report, so attempts
  // and reports are counted apart.
  int attempts = 0, reports = 0, closed = 0;
  for (const auto& e : events) {
    if (e["kind"] == "connection") ++attempts;
    if (e["kind"] == "recv" && e["type"] == "CrashReport") {
      ++reports;
      EXPECT_EQ(e["backtrace"], "Image Conversion Error: bad header");
    }
    if (e["kind"] == "closed") ++closed;
  }
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(closed, 1);
}

}  // namespace
