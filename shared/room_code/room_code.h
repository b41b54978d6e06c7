#pragma once
// Room codes as typed: ASCII letters (upper-cased) and digits only, at most 16 of them.
#include <string>
#include <string_view>

namespace shared::room_code {

inline constexpr size_t kMaxRoomCodeLength = 16;

std::string normalize_room_code(std::string_view text);

// `n` characters drawn uniformly from A–Z and 0–9 by the kernel (a room's only key when code
// sharing is on): bytes past the last whole multiple of 36 are rejected.
std::string random_code(size_t n);

}  // namespace shared::room_code
