/*
 * Trims Unicode white space from both ends of UTF-8 text by decoding whole characters, forwards
 * from the start and backwards from the end. Malformed bytes decode to U+FFFD, which is not white
 * space, so trimming stops at them. The result is a view into the caller's text, which must
 * outlive it.
 */
#include "shared/pdf/trim.h"

#include <cstdint>

namespace shared::pdf {
namespace {

bool is_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at s[i]; returns its length (1 for a malformed byte).
size_t decode_at(std::string_view s, size_t i, uint32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give the length; 0 marks a continuation byte or an invalid
  // lead.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 1;
    }
    // Each continuation byte adds six bits: E3 80 80 goes 0x3, 0xC0, 0x3000, the ideographic
    // space.
    cp = (cp << 6) | (c & 0x3F);
  }
  return n;
}

// Length of the white-space character ending at s[end-1], or 0.
size_t white_space_before(std::string_view s, size_t end) {
  size_t start = end;
  // Steps back over continuation bytes to the lead byte, at most four bytes away as in the longest
  // UTF-8 form.
  for (size_t back = 1; back <= 4 && back <= end; ++back) {
    auto c = static_cast<unsigned char>(s[end - back]);
    if ((c & 0xC0) != 0x80) {
      start = end - back;
      break;
    }
  }
  if (start == end) return 0;
  uint32_t cp;
  size_t n = decode_at(s, start, cp);
  // The character must end exactly at end. In 20 80 the space is one byte long and leaves a stray
  // byte behind it, so nothing is trimmed.
  return (start + n == end && is_white_space(cp)) ? n : 0;
}

}  // namespace

std::string_view trim_unicode(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    uint32_t cp;
    size_t n = decode_at(s, b, cp);
    if (!is_white_space(cp)) break;
    b += n;
  }
  size_t e = s.size();
  // For text that is all white space b has reached the end already, so the result is empty.
  while (e > b) {
    size_t n = white_space_before(s, e);
    if (n == 0) break;
    e -= n;
  }
  return s.substr(b, e - b);
}

bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Folds ASCII letters alone; other bytes must match exactly.
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

}  // namespace shared::pdf
