#pragma once
// The signed-in user and an invitation addressed to them.
#include <cstdint>
#include <optional>
#include <string>

namespace client::auth {

struct Identity {
  std::string token;
  std::string email;
  std::string username;
  std::optional<std::string> display_name;  // never present and empty

  // The name shown to other people.
  std::string roster_name() const;
  bool operator==(const Identity&) const = default;
};

struct PendingInvitation {
  int64_t id = 0;
  std::string room_code;
  std::optional<std::string> room_name;
  std::string from;

  std::string summary() const;
  std::string notification_body() const;
  bool operator==(const PendingInvitation&) const = default;
};

}  // namespace client::auth
