/*
 * Decides whether one version is newer than another and which addresses a download may come from.
 * is_newer_version parses both texts with parse_semver and ranks them with compare_semver, falling
 * back to plain inequality if either does not parse. is_trusted_download_url_for reduces addresses
 * to lower-case hosts with https_host and matches whole names or subdomains. No state is kept
 * between calls.
 */
#include "client/updater/version.h"

#include <algorithm>

#include "shared/relay/relay_address.h"

namespace client::updater {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool ident_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::optional<uint64_t> number(std::string_view s) {
  // "0" passes and "01" does not.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying: after 1844674407370955161 a digit 5 still fits and
    // gives UINT64_MAX, while a 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Gives at least one piece and keeps empty ones, so "1..2" yields an empty middle that the
// callers' checks refuse.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t k = s.find(sep, start);
    out.push_back(s.substr(start, k == std::string_view::npos ? std::string_view::npos : k - start));
    if (k == std::string_view::npos) break;
    start = k + 1;
  }
  return out;
}

// Digit strings of any length compared by value.
int compare_digits(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a[0] == '0') a.remove_prefix(1);
  while (b.size() > 1 && b[0] == '0') b.remove_prefix(1);
  // With leading zeros gone the longer number is larger, so "9" is below "10"; equal lengths
  // compare as text.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Identifier lists: numeric below alphanumeric, numbers by value, text by ASCII, a longer list
// above its prefix.
int compare_idents(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool na = all_digits(a[i]), nb = all_digits(b[i]);
    int c;
    if (na && nb) {
      c = compare_digits(a[i], b[i]);
      // Build identifiers may have leading zeros, so "1" and "01" are equal in value; the shorter
      // ranks lower.
      if (c == 0 && a[i].size() != b[i].size()) c = a[i].size() < b[i].size() ? -1 : 1;
    } else if (na != nb) {
      c = na ? -1 : 1;
    } else {
      c = a[i].compare(b[i]);
      c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (c != 0) return c;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // Build metadata is cut off first because it may hold a '-': "1.0.0+a-b" has no pre-release
  // part.
  const size_t plus = core.find('+');
  if (plus != std::string_view::npos) {
    for (auto id : split(core.substr(plus + 1), '.')) {
      if (!ident_chars(id)) return std::nullopt;
      v.build.emplace_back(id);
    }
    core = core.substr(0, plus);
  }
  const size_t dash = core.find('-');
  if (dash != std::string_view::npos) {
    for (auto id : split(core.substr(dash + 1), '.')) {
      if (!ident_chars(id)) return std::nullopt;
      if (all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
      v.pre.emplace_back(id);
    }
    core = core.substr(0, dash);
  }
  const auto parts = split(core, '.');
  if (parts.size() != 3) return std::nullopt;
  auto ma = number(parts[0]), mi = number(parts[1]), pa = number(parts[2]);
  if (!ma || !mi || !pa) return std::nullopt;
  v.major = *ma, v.minor = *mi, v.patch = *pa;
  return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release ranks above its own pre-releases: 1.0.0-rc is below 1.0.0.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int c = compare_idents(a.pre, b.pre)) return c;
  return compare_idents(a.build, b.build);
}

bool is_newer_version(std::string_view current, std::string_view latest) {
  const auto c = parse_semver(current);
  const auto l = parse_semver(latest);
  if (c && l) return compare_semver(*l, *c) > 0;
  // Text that does not parse has no rank, so a differing one counts as newer.
  return !latest.empty() && latest != current;
}

std::optional<std::string> https_host(std::string_view address) {
  static constexpr std::string_view kScheme = "https://";
  if (!address.starts_with(kScheme)) return std::nullopt;
  std::string_view rest = address.substr(kScheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // An '@' puts user data ahead of the host, and some readers take a backslash for a slash, so
  // either could make the name cut out here differ from the one contacted.
  if (authority.empty() || authority.find_first_of("@\\") != std::string_view::npos) return std::nullopt;
  const size_t colon = authority.rfind(':');
  // The port is dropped and plays no part in the host match.
  const std::string_view host = colon == std::string_view::npos ? authority : authority.substr(0, colon);
  if (host.empty()) return std::nullopt;
  std::string out(host);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

bool is_trusted_download_url_for(std::string_view download, std::string_view check) {
  const auto host = https_host(download);
  if (!host) return false;
  std::vector<std::string> approved{std::string(shared::relay::kServiceHost)};
  if (auto h = https_host(check)) approved.push_back(*h);
  for (const auto& a : approved) {
    if (*host == a) return true;
    // The dot keeps a mere shared ending out: for "example.com", "dl.example.com" has '.' at index
    // 2 and passes, "badexample.com" has 'd' there and fails.
    if (host->size() > a.size() + 1 && host->ends_with(a) && (*host)[host->size() - a.size() - 1] == '.') return true;
  }
  return false;
}

// An empty address passes here; https_host refuses it.
bool is_clean_address(std::string_view address) {
  return std::all_of(address.begin(), address.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F;
  });
}

}  // namespace client::updater
