#pragma once
// Versions (Semantic Versioning 2.0.0) and the download-host rules of the updater.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace client::updater {

inline constexpr std::string_view kClientVersion = "0.1.43";
inline constexpr std::string_view kPlatform = "linux";

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // dot-separated pre-release identifiers
  std::vector<std::string> build;  // build metadata identifiers
};

// Strict Semantic Versioning 2.0.0: no leading zeros in numeric parts, no empty identifiers.
std::optional<SemVer> parse_semver(std::string_view text);
// Precedence, then build metadata as the last tie-break: <0, 0, >0.
int compare_semver(const SemVer& a, const SemVer& b);

// Both versions: latest has higher precedence. Else: latest is not empty and differs.
bool is_newer_version(std::string_view current, std::string_view latest);

// The lower-cased host of an "https://" address; none for any other form.
std::optional<std::string> https_host(std::string_view address);
// The download's host is the built-in service host or the check address's HTTPS host, or a
// subdomain of one of them.
bool is_trusted_download_url_for(std::string_view download, std::string_view check);
// No control character, NUL, white space or non-ASCII byte.
bool is_clean_address(std::string_view address);

}  // namespace client::updater
