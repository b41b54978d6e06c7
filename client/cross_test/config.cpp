/*
 * Reads the test's settings from the environment and the command line, and moves the run's local
 * state into a folder of its own. from_launch first settles whether the test was requested, so an
 * ordinary start reads no further variable and cannot fail on a malformed one. The variables are
 * read through text_var, so one holding invalid UTF-8 counts as unset. isolate_local_state changes
 * the process environment, so it has to run before other threads, or the users of those two
 * variables, read it.
 */
#include "client/cross_test/config.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "shared/codec/codec.h"
#include "shared/panic.h"
#include "shared/pdf/trim.h"
#include "shared/room_code/room_code.h"
#include "shared/relay/relay_address.h"
#include "shared/sys/env.h"
#include "shared/sys/private_dir.h"

#ifndef CANTELIOR_CROSS_SCORE
#define CANTELIOR_CROSS_SCORE "assets/nacturn.pdf"
#endif

namespace client::cross_test {

namespace {

// The variable when it is set and valid UTF-8; otherwise unset.
std::optional<std::string> text_var(const std::string& name) {
  auto v = shared::sys::env_var(name);
  if (v && !shared::codec::valid_utf8(*v)) return std::nullopt;
  return v;
}

std::string trimmed(std::string_view s) { return std::string(shared::pdf::trim_unicode(s)); }

std::string ascii_lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Either source is enough: a variable with another value does not switch the test off, it only
// leaves the decision to the arguments. The variable is matched loosely, so " Cross-Prod " becomes
// "cross_prod" and counts; the arguments must match exactly.
bool driver_requested(const std::vector<std::string>& args) {
  if (auto v = text_var("VEMU_TEST_DRIVER")) {
    std::string s = ascii_lower(trimmed(*v));
    std::replace(s.begin(), s.end(), '-', '_');
    if (s == "cross_prod") return true;
  }
  return std::any_of(args.begin(), args.end(), [](const std::string& a) {
    return a == "--test-driver=cross-prod" || a == "--test-driver=cross_prod";
  });
}

}  // namespace

std::filesystem::path default_score_pdf() { return CANTELIOR_CROSS_SCORE; }

std::string test_room_code() { return "TESTCOLLAB" + shared::room_code::random_code(6); }

// Surrounding white space and one leading '+' are accepted, so " +45 " gives 45. Empty text, "+",
// "-5" and "1.5" fail rather than fall back to the default, which serves only an unset variable.
shared::Result<Seconds> CrossTestConfig::parse(const std::string& name, uint64_t default_secs) {
  auto v = text_var(name);
  if (!v) return Seconds(default_secs);
  std::string_view t = shared::pdf::trim_unicode(*v);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  uint64_t n = 0;
  bool ok = !t.empty();
  for (const char c : t) {
    // Tests for overflow before multiplying: with n at 1844674407370955161 a last digit 5 still
    // fits and gives UINT64_MAX, while a 6 is refused.
    if (c < '0' || c > '9' || n > (UINT64_MAX - uint64_t(c - '0')) / 10) {
      ok = false;
      break;
    }
    n = n * 10 + uint64_t(c - '0');
  }
  if (!ok) return shared::fail(fmt::format("{} must be a whole number of seconds, got \"{}\"", name, *v));
  return Seconds(n);
}

CrossTestConfig::Launch CrossTestConfig::from_launch(const std::vector<std::string>& args, const std::string& relay_url) {
  if (!driver_requested(args)) return std::monostate{};
  CrossTestConfig c;
  c.headless = std::find(args.begin(), args.end(), "--headless") != args.end();
  // The flag wins; the variable is asked only without it, and just the exact text "0" or an empty
  // one means no.
  if (!c.headless) {
    auto h = text_var("VEMU_TEST_HEADLESS");
    c.headless = h && !h->empty() && *h != "0";
  }
  std::optional<std::string> email, password;
  // A blank e-mail counts as unset. The password is taken untrimmed, since spaces may belong to
  // it.
  if (auto e = text_var("VEMU_CROSS_DESKTOP_EMAIL"); e && !trimmed(*e).empty()) email = trimmed(*e);
  if (auto p = text_var("VEMU_CROSS_DESKTOP_PASSWORD"); p && !p->empty()) password = *p;
  if (email && password) {
    c.credentials = std::pair{*email, *password};
  } else if (email || password) {
    return std::string("set both VEMU_CROSS_DESKTOP_EMAIL and VEMU_CROSS_DESKTOP_PASSWORD, or neither");
  } else if (relay_url.find(shared::relay::kServiceHost) != std::string::npos) {
    return fmt::format(
        "{} is production, which has no dev login: set VEMU_CROSS_DESKTOP_EMAIL and VEMU_CROSS_DESKTOP_PASSWORD "
        "(see docs/cross_platform_testing.md)",
        relay_url);
  }
  auto phase = parse("VEMU_CROSS_PHASE_TIMEOUT_SECS", 45);
  if (!phase) return phase.error();
  auto total = parse("VEMU_CROSS_TOTAL_TIMEOUT_SECS", 240);
  if (!total) return total.error();
  c.phase_timeout = *phase;
  c.total_timeout = *total;
  if (auto v = text_var("VEMU_CROSS_HOST_NAME")) c.host_name = *v;
  if (auto v = text_var("VEMU_CROSS_IOS_NAME")) c.ios_name = *v;
  if (auto v = text_var("VEMU_CROSS_TEST_FILE")) c.status_file = *v;
  c.score_pdf = default_score_pdf();
  if (auto v = text_var("VEMU_CROSS_PDF")) c.score_pdf = *v;
  return c;
}

shared::Result<std::filesystem::path> CrossTestConfig::isolate_local_state() {
  std::error_code ec;
  const auto tmp = std::filesystem::temp_directory_path(ec);
  const std::string name = fmt::format("zorvy_vemu_cross_{}", ::getpid());
  // The name is formatted before this check because the message needs it even when no temporary
  // folder was found.
  if (ec) return shared::fail(fmt::format("cannot create {}: {}", name, ec.message()));
  auto dir = shared::sys::make_private_unique(tmp, name);
  if (!dir) return shared::fail(fmt::format("cannot create {}: {}", (tmp / name).string(), dir.error()));
  // The 1 overwrites inherited values. A failure panics, since going on would leave the state
  // wherever the old values point.
  if (::setenv("VEMU_HISTORY_DIR", dir->c_str(), 1) != 0 || ::setenv("VEMU_CREDENTIAL_DIR", dir->c_str(), 1) != 0)
    shared::panic("cannot set the local-state variables");
  return *dir;
}

}  // namespace client::cross_test
