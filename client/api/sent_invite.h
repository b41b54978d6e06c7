#pragma once
#include <cstdint>
#include <string>

namespace client::api {

// One invitation sent for a room, as the service lists it.
struct SentInvite {
  int64_t id = 0;
  std::string username;
  std::string status;
  bool operator==(const SentInvite&) const = default;
};

}  // namespace client::api
