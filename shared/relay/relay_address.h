#pragma once
// Relay addresses: the built-in or configured address, tagged with platform and client version.
#include <string>
#include <string_view>

namespace shared::relay {

// The built-in service host (account service, relay, updates).
inline constexpr std::string_view kServiceHost = "sync.zorvyvemu.app";

bool is_semver(std::string_view version);
std::string tag_ws_url(std::string_view url, std::string_view version);
std::string tagged_server_url(std::string_view url);
// CRDT_SERVER_URL when set (even empty), else the built-in address; tagged.
std::string crdt_server_url();

}  // namespace shared::relay
