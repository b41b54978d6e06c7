// The launch configuration of the cross-device test, read through the environment seam.
#include "client/cross_test/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "shared/sys/env.h"

namespace {

using client::cross_test::CrossTestConfig;
using Vars = std::map<std::string, std::string>;

// Replaces the environment source for as long as the object lives. The lambda holds its address,
// so an Env must not be copied or moved, and two of them must not overlap, because the first to go
// clears the source for both.
struct Env {
  explicit Env(Vars v) : vars(std::move(v)) {
    shared::sys::set_env_source([this](const std::string& n) -> std::optional<std::string> {
      auto it = vars.find(n);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    });
  }
  ~Env() { shared::sys::set_env_source({}); }
  Vars vars;
};

const std::string kLocalRelay = "ws://127.0.0.1:9/ws?platform=linux&version=0.1.43";
const Vars kOn = {{"VEMU_TEST_DRIVER", "cross_prod"}};

// The result has three forms: monostate when the test is not switched on, a string with the error
// text, or the configuration. Env is gone when this returns, so the variables count only during
// from_launch.
CrossTestConfig::Launch launch(Vars vars, std::vector<std::string> args = {}, std::string relay = kLocalRelay) {
  Env env(std::move(vars));
  return CrossTestConfig::from_launch(args, relay);
}

Vars on(Vars extra) {
  // insert keeps a key that is already there, so a case that sets VEMU_TEST_DRIVER itself keeps
  // its own value.
  extra.insert(kOn.begin(), kOn.end());
  return extra;
}

}  // namespace

// The variable is trimmed, read without regard to case, and accepts a hyphen or an underscore: "
// Cross-Prod " switches on, "cross prod" does not. The argument is compared with its case, so
// "--test-driver=Cross-Prod" stays off.
TEST(CrossConfig, SwitchedOn) {
  struct Case {
    Vars vars;
    std::vector<std::string> args;
    bool on;
  };
  const std::vector<Case> cases = {
      {{}, {}, false},
      {{{"VEMU_TEST_DRIVER", " Cross-Prod "}}, {}, true},
      {{{"VEMU_TEST_DRIVER", "cross prod"}}, {}, false},
      {{{"VEMU_TEST_DRIVER", "CROSS_PROD"}}, {}, true},
      {{{"VEMU_TEST_DRIVER", "1"}}, {}, false},
      {{}, {"--test-driver=cross-prod"}, true},
      {{}, {"--test-driver=cross_prod"}, true},
      {{}, {"--test-driver=Cross-Prod"}, false},
  };
  for (const auto& c : cases) {
    auto r = launch(c.vars, c.args);
    EXPECT_EQ(std::holds_alternative<CrossTestConfig>(r), c.on) << (c.args.empty() ? "" : c.args[0]);
    // An unknown driver name is no error; it gives the same result as no name at all.
    if (!c.on) EXPECT_TRUE(std::holds_alternative<std::monostate>(r));
  }
}

// Unset, empty and "0" mean a window; the other values tried mean headless, even "false". The
// argument wins over a variable set to "0".
TEST(CrossConfig, HeadlessSwitch) {
  struct Case {
    std::optional<std::string> value;
    std::vector<std::string> args;
    bool headless;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {}, false}, {"0", {}, false}, {"", {}, false}, {"false", {}, true},
      {"1", {}, true},           {"0", {"--headless"}, true},
  };
  for (const auto& c : cases) {
    Vars v = kOn;
    // Set only when the case has a value, so that unset and empty remain two different cases.
    if (c.value) v["VEMU_TEST_HEADLESS"] = *c.value;
    auto r = launch(v, c.args);
    ASSERT_TRUE(std::holds_alternative<CrossTestConfig>(r));
    EXPECT_EQ(std::get<CrossTestConfig>(r).headless, c.headless) << c.value.value_or("(unset)");
  }
}

TEST(CrossConfig, Credentials) {
  const std::string both = "set both VEMU_CROSS_DESKTOP_EMAIL and VEMU_CROSS_DESKTOP_PASSWORD, or neither";
  const std::string prod_relay = "wss://sync.zorvyvemu.app/ws?platform=linux&version=0.1.43";
  struct Case {
    Vars vars;
    std::string relay;
    std::optional<std::pair<std::string, std::string>> creds;
    std::string error;  // empty: a configuration
  };
  const std::vector<Case> cases = {
      {{{"VEMU_CROSS_DESKTOP_PASSWORD", "pw"}}, kLocalRelay, std::nullopt, both},
      {{{"VEMU_CROSS_DESKTOP_EMAIL", "a@b.c"}}, kLocalRelay, std::nullopt, both},
      {{{"VEMU_CROSS_DESKTOP_EMAIL", " a@b.c "}, {"VEMU_CROSS_DESKTOP_PASSWORD", " pw "}},
       prod_relay,
       std::pair<std::string, std::string>{"a@b.c", " pw "},
       ""},
      // Blank, empty or not UTF-8 counts as unset.
      {{{"VEMU_CROSS_DESKTOP_EMAIL", " \t "}, {"VEMU_CROSS_DESKTOP_PASSWORD", ""}}, kLocalRelay, std::nullopt, ""},
      {{{"VEMU_CROSS_DESKTOP_EMAIL", "\xff@b.c"}, {"VEMU_CROSS_DESKTOP_PASSWORD", "pw"}}, kLocalRelay, std::nullopt,
       both},
      {{}, prod_relay, std::nullopt,
       prod_relay + " is production, which has no dev login: set VEMU_CROSS_DESKTOP_EMAIL and "
                    "VEMU_CROSS_DESKTOP_PASSWORD (see docs/cross_platform_testing.md)"},
      {{}, kLocalRelay, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto r = launch(on(c.vars), {}, c.relay);
    if (!c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.error;
      EXPECT_EQ(std::get<std::string>(r), c.error);
    } else {
      // The message after << is evaluated only when the assertion fails, so std::get does not
      // throw for a good configuration.
      ASSERT_TRUE(std::holds_alternative<CrossTestConfig>(r)) << std::get<std::string>(r);
      EXPECT_EQ(std::get<CrossTestConfig>(r).credentials, c.creds);
    }
  }
}

// Surrounding spaces and a leading plus are accepted, and the range is that of 64 unsigned bits:
// 18446744073709551615 passes, one more fails. Text that is not UTF-8 counts as unset and gives
// the default 45, while an empty value is an error.
TEST(CrossConfig, Timeouts) {
  const std::string name = "VEMU_CROSS_PHASE_TIMEOUT_SECS";
  struct Case {
    std::optional<std::string> value;
    std::optional<uint64_t> want;  // none: the failure
  };
  const std::vector<Case> cases = {
      {std::nullopt, 45},
      {" 30 ", 30},
      {"+30", 30},
      {"0", 0},
      {"\xff", 45},
      {"9223372036854775808", 9223372036854775808u},  // past a signed count
      {"18446744073709551615", UINT64_MAX},
      {"30s", {}},
      {"-5", {}},
      {"", {}},
      {"4.5", {}},
      {"+", {}},
      {"18446744073709551616", {}},  // past 64 bits
  };
  for (const auto& c : cases) {
    Vars v = kOn;
    if (c.value) v[name] = *c.value;
    auto r = launch(v);
    if (!c.want) {
      // The value can be read here because the unset case expects 45 and so does not reach this
      // branch.
      ASSERT_TRUE(std::holds_alternative<std::string>(r)) << *c.value;
      EXPECT_EQ(std::get<std::string>(r), name + " must be a whole number of seconds, got \"" + *c.value + "\"");
    } else {
      ASSERT_TRUE(std::holds_alternative<CrossTestConfig>(r));
      EXPECT_EQ(std::get<CrossTestConfig>(r).phase_timeout.count(), *c.want) << c.value.value_or("(unset)");
    }
  }
  auto total = launch(on({{"VEMU_CROSS_TOTAL_TIMEOUT_SECS", "1m"}}));
  EXPECT_EQ(std::get<std::string>(total), "VEMU_CROSS_TOTAL_TIMEOUT_SECS must be a whole number of seconds, got \"1m\"");
  auto fine = std::get<CrossTestConfig>(launch(on({{"VEMU_CROSS_TOTAL_TIMEOUT_SECS", "600"}})));
  EXPECT_EQ(fine.total_timeout.count(), 600);
  // Neither this nor the grace below is set by the variables given, so both show their defaults.
  EXPECT_EQ(fine.action_interval.count(), 600);
  EXPECT_EQ(fine.teardown_grace.count(), 3000);
}

TEST(CrossConfig, NamesAndPaths) {
  auto d = std::get<CrossTestConfig>(launch(kOn));
  EXPECT_EQ(d.host_name, "DesktopTestHost");
  EXPECT_EQ(d.ios_name, "iOSClient");
  EXPECT_EQ(d.status_file, "/tmp/vemu_prod_cross_test.json");
  // Only the last two parts of the path are compared, so the test does not depend on where the
  // assets folder lies.
  EXPECT_EQ(d.score_pdf.filename(), "nacturn.pdf");
  EXPECT_EQ(d.score_pdf.parent_path().filename(), "assets");
  // Set values are taken as they stand, even empty; text that is not UTF-8 is unset.
  auto s = std::get<CrossTestConfig>(launch(on({{"VEMU_CROSS_HOST_NAME", ""},
                                                 {"VEMU_CROSS_IOS_NAME", " iPad "},
                                                 {"VEMU_CROSS_TEST_FILE", "/tmp/a/status.json"},
                                                 {"VEMU_CROSS_PDF", "\xfe.pdf"}})));
  EXPECT_EQ(s.host_name, "");
  EXPECT_EQ(s.ios_name, " iPad ");
  EXPECT_EQ(s.status_file, "/tmp/a/status.json");
  // The value with the byte 0xfe is not UTF-8, so the path is the same default as in the first
  // configuration.
  EXPECT_EQ(s.score_pdf, d.score_pdf);
}

// A code is the 10 letters of the prefix and 6 characters out of 36, 16 in all.
TEST(CrossConfig, TestRoomCodes) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string c = client::cross_test::test_room_code();
    ASSERT_EQ(c.size(), 16u);
    EXPECT_EQ(c.substr(0, 10), "TESTCOLLAB");
    for (char ch : c.substr(10)) EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << c;
    seen.insert(c);
  }
  // Six characters give 36^6, about 2.2 billion codes, so 200 evenly drawn ones hardly ever
  // repeat. The bound still allows four repeats, so a rare chance match does not fail the test.
  EXPECT_GT(seen.size(), 195u);
}

TEST(CrossConfig, IsolatedStateIsAFolderOfOurOwn) {
  auto a = CrossTestConfig::isolate_local_state();
  auto b = CrossTestConfig::isolate_local_state();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);  // each call makes its own
  const std::string prefix = "zorvy_vemu_cross_" + std::to_string(::getpid()) + "_";
  EXPECT_EQ(a->filename().string().substr(0, prefix.size()), prefix);
  struct stat st {};
  ASSERT_EQ(::lstat(b->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Both variables follow the latest call, so they name b and no longer a.
  EXPECT_EQ(std::string(std::getenv("VEMU_HISTORY_DIR")), b->string());
  EXPECT_EQ(std::string(std::getenv("VEMU_CREDENTIAL_DIR")), b->string());
  // remove takes away a folder only when it is empty, so this also shows that nothing was put into
  // it.
  std::filesystem::remove(*a);
  std::filesystem::remove(*b);

  const char* old = std::getenv("TMPDIR");
  // The text is copied because setenv may invalidate the pointer from getenv. After that, old only
  // tells whether the variable was set.
  const std::string keep = old ? old : "";
  ::setenv("TMPDIR", "/nonexistent-cross-tmp", 1);
  auto c = CrossTestConfig::isolate_local_state();
  // Restored before the assertion below, which leaves the test when it fails and would otherwise
  // leave later tests with the unusable folder.
  if (old) ::setenv("TMPDIR", keep.c_str(), 1);
  else ::unsetenv("TMPDIR");
  ASSERT_FALSE(c);
  EXPECT_NE(c.error().find("zorvy_vemu_cross_"), std::string::npos) << c.error();
}
