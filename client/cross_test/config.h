#pragma once
// The cross-device test's launch configuration: switched on by VEMU_TEST_DRIVER or
// "--test-driver=cross-prod", read once before any window or thread exists.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "shared/result.h"

namespace client::cross_test {

// Whole seconds, up to the full unsigned 64-bit range a time-out may be given in.
using Seconds = std::chrono::duration<uint64_t>;

struct CrossTestConfig {
  std::string host_name = "DesktopTestHost";
  std::string ios_name = "iOSClient";
  std::filesystem::path status_file = "/tmp/vemu_prod_cross_test.json";
  std::filesystem::path score_pdf;
  std::optional<std::pair<std::string, std::string>> credentials;  // e-mail, password
  Seconds phase_timeout{45};
  Seconds total_timeout{240};
  std::chrono::milliseconds action_interval{600};
  std::chrono::milliseconds teardown_grace{3000};
  bool headless = false;

  // None (no test), a configuration, or the failure text.
  using Launch = std::variant<std::monostate, std::string, CrossTestConfig>;
  // `args` is the command line after the program name; `relay_url` the relay address in use.
  static Launch from_launch(const std::vector<std::string>& args, const std::string& relay_url);
  // A whole number of seconds from the variable, else its default; the failure names both.
  static shared::Result<Seconds> parse(const std::string& name, uint64_t default_secs);
  // A private folder "zorvy_vemu_cross_<pid>_<suffix>" in the temporary folder; the user state
  // and the session file of this run live there (VEMU_HISTORY_DIR, VEMU_CREDENTIAL_DIR).
  static shared::Result<std::filesystem::path> isolate_local_state();
};

// The score shared when VEMU_CROSS_PDF is not set: a two-page PDF made with the build.
std::filesystem::path default_score_pdf();
// "TESTCOLLAB" and six characters drawn uniformly from A–Z and 0–9 by the kernel.
std::string test_room_code();

}  // namespace client::cross_test
