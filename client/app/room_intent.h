#pragma once
// A room to open once an account is signed in.
#include <string>
#include <variant>

namespace client::auth {

struct RoomIntent {
  struct Create {
    std::string name;  // the room name typed in the share window
    bool operator==(const Create&) const = default;
  };
  struct Join {
    std::string code;
    bool operator==(const Join&) const = default;
  };
  std::variant<Create, Join> value;
  bool operator==(const RoomIntent&) const = default;
};

}  // namespace client::auth
