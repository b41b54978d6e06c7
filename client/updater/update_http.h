#pragma once
// The updater's HTTPS requests over libcurl: the version check and the checked downloads.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shared/result.h"

namespace client::updater {

// Certificates: SSL_CERT_FILE and SSL_CERT_DIR when set, else the system bundle and folder.
struct CaPaths {
  std::string file;
  std::string dir;
};
CaPaths ca_paths_from_env();

// One GET with "X-Vemu-Platform" and "X-Vemu-Version"; 5 s to connect, 10 s in all. A status
// outside 200-299 fails with "Update server returned HTTP status 404 Not Found".
shared::Result<std::string> fetch_manifest(const std::string& address);

struct DownloadLimits {
  std::chrono::seconds connect{10};
  long low_speed_bytes = 1024;  // abort below this many bytes a second ...
  std::chrono::seconds low_speed_time{30};  // ... for this long
  uint64_t max_bytes = 512ull << 20;
};

// GET of a checked address: https only, no redirect, the connection goes to the host that
// `https_host` gave. Each piece of the body goes to `sink` (false stops the transfer). The
// failure text begins with a kind word ("UpdateError: Download request failed with status: 404",
// "NetworkError: ...").
shared::Result<uint64_t> download(const std::string& address, const DownloadLimits& limits, const CaPaths& ca,
                                  const std::function<bool(const char*, size_t)>& sink);

// The update component's user agent.
inline constexpr std::string_view kUserAgent = "cantelior-updater/0.1.43";

}  // namespace client::updater
