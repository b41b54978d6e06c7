/*
 * Formats the log lines and the status object, and replaces the status file in one step. The text
 * is written completely to a temporary and synced before a rename puts it in place, so a reader
 * polling the file finds the old text or the new one, not a part.
 */
#include "client/cross_test/status_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace client::cross_test {

std::string log_line(uint64_t elapsed_ms, CrossTestPhase phase, std::string_view message) {
  return fmt::format("{:>6}ms {}: {}", elapsed_ms, phase_name(phase), message);
}

// The pointers in f must all be set, as they are followed unchecked; an absent failure or room
// code is an empty optional behind its pointer and becomes null.
std::string status_json(const StatusFields& f) {
  // nlohmann's objects keep their keys sorted.
  nlohmann::json metrics = {
      {"framing_centre_matched", f.metrics->framing_centre_matched},
      {"handoff_granted", f.metrics->handoff_granted},
      {"painted_ios_stroke", f.metrics->painted_ios_stroke ? nlohmann::json(*f.metrics->painted_ios_stroke)
                                                           : nlohmann::json(nullptr)},
      {"peer_connected", f.metrics->peer_connected},
      {"received_ios_comments", f.metrics->received_ios_comments},
      {"received_ios_stamps", f.metrics->received_ios_stamps},
      {"received_ios_strokes", f.metrics->received_ios_strokes},
  };
  nlohmann::json j = {
      {"elapsed_ms", f.elapsed_ms},
      {"failure", *f.failure ? nlohmann::json(**f.failure) : nlohmann::json(nullptr)},
      {"log", *f.log},
      {"metrics", metrics},
      {"phase", std::string(phase_name(f.phase))},
      {"room_code", *f.room_code ? nlohmann::json(**f.room_code) : nlohmann::json(nullptr)},
      {"status", std::string(f.status)},
  };
  // The replace handler puts U+FFFD for invalid UTF-8, where the default handler would throw.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::filesystem::path status_temp_path(const std::filesystem::path& status_file) {
  std::filesystem::path p = status_file;
  // "/tmp/a.json" gives "/tmp/a.json.tmp". It stays in the same folder because a rename cannot
  // cross file systems.
  p.replace_extension("json.tmp");
  return p;
}

bool write_status_file(const std::filesystem::path& status_file, std::string_view text) {
  const auto tmp = status_temp_path(status_file);
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return false;
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t off = 0; ok && off < text.size();) {
    const ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    // An interrupted write is tried again from the same offset; a short one moves the offset on.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) off += size_t(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even after a failed write.
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(tmp.c_str(), status_file.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace client::cross_test
