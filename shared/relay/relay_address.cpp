/*
 * Builds the relay's web socket address and marks it with platform and client version. An address
 * from the environment takes precedence over the built-in host, and both go through the same
 * tagging. Tags are added to the query, so path and fragment have to be separated first.
 */
#include "shared/relay/relay_address.h"

#include "shared/messages/messages.h"
#include "shared/sys/env.h"

namespace shared::relay {

// Accepts exactly three dot-separated groups of one to six digits. "1.20.3" passes; "1.2",
// "1.2.3." and "1.2.3-beta" do not.
bool is_semver(std::string_view v) {
  int groups = 0;
  size_t start = 0;
  while (true) {
    size_t dot = v.find('.', start);
    std::string_view g = v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (g.empty() || g.size() > 6) return false;
    for (char c : g)
      if (c < '0' || c > '9') return false;
    ++groups;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return groups == 3;
}

std::string tag_ws_url(std::string_view url, std::string_view version) {
  std::string_view base = url, fragment;
  // The fragment is set aside and put back last, because text added after '#' would not belong to
  // the query.
  if (auto h = url.find('#'); h != std::string_view::npos) {
    base = url.substr(0, h);
    fragment = url.substr(h);
  }
  std::string out(base);
  if (auto scheme = out.find("://"); scheme != std::string::npos) {
    size_t after = scheme + 3;
    size_t stop = out.find_first_of("/?", after);
    // Ensures a path before the query: a bare host gains "/", and "host?a=1" becomes "host/?a=1".
    if (stop == std::string::npos) out.push_back('/');
    else if (out[stop] == '?') out.insert(stop, "/");
  }
  if (auto q = out.find('?'); q != std::string::npos) {
    std::string_view query = std::string_view(out).substr(q + 1);
    size_t start = 0;
    while (true) {
      size_t amp = query.find('&', start);
      std::string_view piece = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
      // An address that already has a p parameter is returned untouched. Testing whole pieces
      // keeps "xp=1" from matching.
      if (piece.starts_with("p=")) return std::string(url);
      if (amp == std::string_view::npos) break;
      start = amp + 1;
    }
    out.push_back('&');
  } else {
    out.push_back('?');
  }
  out += "p=linux";
  if (is_semver(version)) {
    out += "&v=";
    out += version;
  }
  out += fragment;
  return out;
}

std::string tagged_server_url(std::string_view url) { return tag_ws_url(url, messages::kClientVersion); }

std::string crdt_server_url() {
  auto v = sys::env_var("CRDT_SERVER_URL");
  if (v && codec::valid_utf8(*v)) return tagged_server_url(*v);
  return tagged_server_url("wss://" + std::string(kServiceHost) + "/ws/");
}

}  // namespace shared::relay
