#pragma once
// Room codes as typed: ASCII letters (upper-cased) and digits only, at most 16 of them.
#include <string>
#include <string_view>

namespace shared::room_code {

inline constexpr size_t kMaxRoomCodeLength = 16;

std::string normalize_room_code(std::string_view text);

}  // namespace shared::room_code
