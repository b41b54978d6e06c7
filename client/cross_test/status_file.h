#pragma once
// The cross-device test's log lines and its JSON status file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/cross_test/phase.h"

namespace client::cross_test {

struct CrossTestMetrics {
  bool peer_connected = false;
  uint64_t received_ios_strokes = 0;
  uint64_t received_ios_comments = 0;
  uint64_t received_ios_stamps = 0;
  bool handoff_granted = false;
  bool framing_centre_matched = false;
  std::optional<bool> painted_ios_stroke;  // none until the painted check runs
};

struct StatusFields {
  std::string_view status;  // "waiting_peer", "peer_joined", "failed" or "passed"
  CrossTestPhase phase = CrossTestPhase::SigningIn;
  uint64_t elapsed_ms = 0;
  const std::optional<std::string>* failure = nullptr;
  const std::vector<std::string>* log = nullptr;
  const CrossTestMetrics* metrics = nullptr;
  const std::optional<std::string>* room_code = nullptr;
};

// "  1234ms InitRoom: entered": the milliseconds right-aligned in 6 columns.
std::string log_line(uint64_t elapsed_ms, CrossTestPhase phase, std::string_view message);
// The status object, two-space indented, keys in alphabetical order.
std::string status_json(const StatusFields& f);
// The temporary beside the status file: its extension replaced by "json.tmp".
std::filesystem::path status_temp_path(const std::filesystem::path& status_file);
// Writes through the temporary (a stale one removed; made anew 0600, exclusively, no link
// followed; fsync) renamed over the file. Returns false on any failure.
bool write_status_file(const std::filesystem::path& status_file, std::string_view text);

}  // namespace client::cross_test
