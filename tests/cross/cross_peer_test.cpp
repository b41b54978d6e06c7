// The headless cross-device run: the real program with --headless against the loopback relay
// (and the fake service for a signed-in run), with the partner on harness frames in this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/cross/partner.h"
#include "tests/harness/shell_rig.h"
#include "tests/net/fake_service.h"
#include "tests/net/relay_peer.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// A file that is missing or empty reads as an empty string, on which Json::parse throws and so
// fails the test that asked for it.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The desktop program in a child process: standard output and error into files.
class Desktop {
 public:
  // The map is taken by value so that these two entries can be added without changing the caller's
  // copy. HOME is the test's own directory, which keeps what the program stores under HOME out of
  // the real one.
  Desktop(const fs::path& dir, std::map<std::string, std::string> env) : out_(dir / "out.txt"), err_(dir / "err.txt") {
    env["HOME"] = dir.string();
    env["VEMU_TEST_RUN_ID"] = "cross-peer";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      // Set after the fork, so only the child sees these values; the last argument makes them
      // replace inherited ones of the same name.
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(o, 1);
      ::dup2(e, 2);
      ::execl(CROSS_CANTELIOR, CROSS_CANTELIOR, "--test-driver=cross-prod", "--headless", nullptr);
      ::_exit(127);
    }
  }
  // Covers a test that returns early from a failed ASSERT. Without the kill the program would run
  // on, and without the waitpid it would stay a zombie.
  ~Desktop() {
    if (pid_ > 0 && !code_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit code once the program has ended.
  std::optional<int> poll() {
    // A child can be reaped only once, so the stored code answers every call after that. A failed
    // fork leaves pid_ at -1 and gives an empty result.
    if (code_ || pid_ <= 0) return code_;
    int st = 0;
    // A program ended by a signal is reported the way shells do it: SIGKILL is 9 and gives 137. A
    // program that could not be started gives 127.
    if (::waitpid(pid_, &st, WNOHANG) == pid_) code_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return code_;
  }
  // Empty when the limit passes first. The child is left running then, and the destructor ends it.
  std::optional<int> wait(std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; !poll() && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(50ms);
    return code_;
  }
  std::string out() const { return read(out_); }
  std::string err() const { return read(err_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
  std::optional<int> code_;
};

struct TempDir {
  // mkdtemp replaces the X characters in place, so it needs a writable string. It returns a
  // pointer into that string, which is copied into path before the string goes.
  TempDir() {
    std::string t = (fs::temp_directory_path() / "cross_peer_XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  // The tests declare the directory before the Desktop, so the child has been ended by the time
  // its output files are removed.
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Runs the partner on harness frames until the desktop ends (or the time runs out).
std::optional<int> play(Desktop& desktop, const fs::path& status, net_test::RelayPeer& relay,
                        std::string& partner_stage) {
  // Ties the token to the member name before the partner joins with it. The desktop looks for
  // "iOSClient" by name.
  relay.cmd({{"cmd", "token"}, {"token", "partner-token"}, {"name", "iOSClient"}});
  // The partner's application object lives in this process, so the address is needed here too; the
  // child got its own through base_env.
  const std::string relay_url = relay.url();
  ::setenv("CRDT_SERVER_URL", relay_url.c_str(), 1);
  harness::FrameHarness h;
  auto shell = harness::sandboxed_shell(h, "iOSClient");
  cross_partner::Partner partner(shell->app(), status, "partner-token");
  // Ten seconds more than the 140 s total that base_env gives the desktop, so a stuck run is ended
  // by the desktop, with its own failure text.
  const auto end = std::chrono::steady_clock::now() + 150s;
  while (!desktop.poll() && std::chrono::steady_clock::now() < end) {
    // The frame comes first, so the partner's step acts on what the application has just taken in.
    h.frame(*shell);
    partner.step();
    std::this_thread::sleep_for(16ms);
  }
  partner_stage = partner.stage();
  ::unsetenv("CRDT_SERVER_URL");
  // Still empty if the desktop has not ended, which the callers' comparison with 0 reports as a
  // failure.
  return desktop.poll();
}

// Defaults for a run without sign-in. The tests overwrite single entries, such as the service
// address or the phase limit.
std::map<std::string, std::string> base_env(const fs::path& status, const std::string& relay_url) {
  return {{"CRDT_SERVER_URL", relay_url},
          {"VEMU_CROSS_TEST_FILE", status.string()},
          {"VEMU_CROSS_PHASE_TIMEOUT_SECS", "40"},
          {"VEMU_CROSS_TOTAL_TIMEOUT_SECS", "140"},
          {"AUTH_SERVER_URL", "http://127.0.0.1:9"}};
}

// The counts follow from Partner::write_marks: one stroke, one comment, and a left-hand stamp, a
// ligado and a fretboard diagram, which together count as 2 stamps.
void expect_all_metrics(const Json& status) {
  EXPECT_EQ(status["status"], "passed");
  EXPECT_EQ(status["phase"], "Completed");
  const auto& m = status["metrics"];
  EXPECT_EQ(m["peer_connected"], true);
  EXPECT_GE(m["received_ios_strokes"].get<int>(), 1);
  EXPECT_EQ(m["received_ios_comments"], 1);
  EXPECT_EQ(m["received_ios_stamps"], 2);
  EXPECT_EQ(m["handoff_granted"], true);
  EXPECT_EQ(m["framing_centre_matched"], true);
  EXPECT_EQ(m["painted_ios_stroke"], true);
}

}  // namespace

TEST(CrossPeer, LocalRelayRunWithThePartnerPasses) {
  net_test::RelayPeer relay;
  TempDir dir;
  const fs::path status = dir.path / "status.json";
  Desktop desktop(dir.path, base_env(status, relay.url()));
  std::string stage;
  const auto code = play(desktop, status, relay, stage);
  const std::string out = desktop.out();
  ASSERT_EQ(code, 0) << "partner at " << stage << "\n" << out << desktop.err();
  EXPECT_NE(out.find("[CROSS_TEST] headless desktop driver against ws://127.0.0.1:" + std::to_string(relay.port)),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("SigningIn: no credentials: signing nothing in (local relay only)"), std::string::npos);
  EXPECT_NE(out.find("Teardown: no session, so no room to delete (local relay only)"), std::string::npos);
  EXPECT_NE(out.find("[CROSS_TEST_PASS] desktop\n"), std::string::npos);
  // The partner's stages form one chain without shortcuts, so "left" proves that it went through
  // all of them.
  EXPECT_EQ(stage, "left");
  expect_all_metrics(Json::parse(read(status)));
  EXPECT_FALSE(fs::exists(dir.path / "status.json.tmp"));
}

TEST(CrossPeer, SignedInRunLogsInRecordsAndDeletesTheRoom) {
  net_test::RelayPeer relay;
  net_test::FakeService service;
  TempDir dir;
  const fs::path status = dir.path / "status.json";
  auto env = base_env(status, relay.url());
  env["AUTH_SERVER_URL"] = service.origin();
  env["VEMU_CROSS_DESKTOP_EMAIL"] = " desk@example.test ";
  env["VEMU_CROSS_DESKTOP_PASSWORD"] = "secret pw";
  Desktop desktop(dir.path, env);
  std::string stage;
  const auto code = play(desktop, status, relay, stage);
  ASSERT_EQ(code, 0) << "partner at " << stage << "\n" << desktop.out() << desktop.err();
  const auto st = Json::parse(read(status));
  expect_all_metrics(st);
  // The desktop makes up the code at run time, so the status file is the only place to learn which
  // room the requests should name.
  const std::string room = st["room_code"].get<std::string>();
  bool login = false, recent = false, deleted = false;
  for (const auto& r : service.requests()) {
    const std::string what = r["method"].get<std::string>() + " " + r["target"].get<std::string>();
    if (what == "POST /api/auth/email/login") login = r["body"].get<std::string>().find("desk@example.test") != std::string::npos;
    // One report naming the room is enough, so later reports must not clear the result.
    if (what == "POST /api/rooms/recent") recent |= r["body"].get<std::string>().find(room) != std::string::npos;
    if (what == "DELETE /api/rooms/" + room) deleted = true;
  }
  EXPECT_TRUE(login);
  EXPECT_TRUE(recent);
  EXPECT_TRUE(deleted);
  EXPECT_NE(desktop.out().find("Teardown: room deleted"), std::string::npos);
  EXPECT_EQ(desktop.out().find("secret pw"), std::string::npos);  // the password is never printed
}

TEST(CrossPeer, NoPartnerFailsAndABadConfigurationStops) {
  net_test::RelayPeer relay;
  TempDir dir;
  const fs::path status = dir.path / "status.json";
  auto env = base_env(status, relay.url());
  // Short, because nobody joins here; the same number comes back in the expected "within 2s".
  env["VEMU_CROSS_PHASE_TIMEOUT_SECS"] = "2";
  Desktop alone(dir.path, env);
  ASSERT_EQ(alone.wait(60s), 1) << alone.out() << alone.err();
  EXPECT_NE(alone.err().find("[CROSS_TEST_FAILURE] WaitingForIosPeer: iOSClient did not join within 2s; roster is ["),
            std::string::npos)
      << alone.err();
  const auto st = Json::parse(read(status));
  EXPECT_EQ(st["status"], "failed");
  EXPECT_EQ(st["phase"], "WaitingForIosPeer");

  // Starting from base_env again drops the 2 s limit. A password without an address is refused as
  // configuration, with exit code 2 instead of the 1 of a failed run.
  env = base_env(status, relay.url());
  env["VEMU_CROSS_DESKTOP_PASSWORD"] = "pw";
  // Both programs write to the same two files. The first has been reaped and opening truncates, so
  // the exact comparisons below see only the second one's output.
  Desktop bad(dir.path, env);
  ASSERT_EQ(bad.wait(30s), 2);
  EXPECT_EQ(bad.err(),
            "[CROSS_TEST_FAILURE] config: set both VEMU_CROSS_DESKTOP_EMAIL and VEMU_CROSS_DESKTOP_PASSWORD, or "
            "neither\n");
  EXPECT_EQ(bad.out(), "");
}
