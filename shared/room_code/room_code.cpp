/*
 * Reduces typed text to a room code and draws random codes from the kernel's generator.
 */
#include "shared/room_code/room_code.h"

#include <sys/random.h>

#include <cerrno>

#include "shared/panic.h"

namespace shared::room_code {

std::string normalize_room_code(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The limit counts kept characters, so spaces and dashes in the input use none of the 16.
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

std::string random_code(size_t n) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // 256 - 256 % 36 is 252: bytes 252 to 255 would make the first four letters likelier.
  constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
  std::string code;
  code.reserve(n);
  unsigned char buf[32];
  while (code.size() < n) {
    const ssize_t got = getrandom(buf, sizeof buf, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      shared::panic("room code: no random bytes");
    }
    // Rejected bytes or a short read leave the code incomplete, and the outer loop draws again.
    for (ssize_t i = 0; i < got && code.size() < n; ++i)
      if (buf[i] < kLimit) code.push_back(kAlphabet[buf[i] % kAlphabet.size()]);
  }
  return code;
}

}  // namespace shared::room_code
