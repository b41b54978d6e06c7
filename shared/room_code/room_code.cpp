#include "shared/room_code/room_code.h"

namespace shared::room_code {

std::string normalize_room_code(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (out.size() == kMaxRoomCodeLength) break;
    if (c >= '0' && c <= '9')
      out.push_back(c);
    else if (c >= 'a' && c <= 'z')
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    else if (c >= 'A' && c <= 'Z')
      out.push_back(c);
  }
  return out;
}

}  // namespace shared::room_code
