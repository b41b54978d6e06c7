/*
 * Trims and case-folds UTF-8 text without a locale. Trimming decodes whole code points at both
 * ends, since Unicode white space can take up to three bytes. The case functions walk single
 * bytes, because an ASCII letter's byte never occurs inside a multi-byte sequence.
 */
#include "client/history/text_rules.h"

#include <cstdint>

namespace client::history {
namespace {

bool is_white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at i; sets len. Invalid bytes decode as themselves (len 1).
uint32_t decode_at(std::string_view s, size_t i, size_t& len) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  len = 1;
  if (c < 0x80) return c;
  // The lead byte gives the length n and, masked, its payload bits; each further byte adds six.
  // For E2 80 89, n is 3, the mask 0x0F leaves 2, and the loop makes 0x80, then 0x2009. A
  // malformed or cut-off sequence returns 0xFFFFFFFF with len 1, which is no white space and so
  // ends a trim.
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (n == 1 || i + n > s.size()) return 0xFFFFFFFF;
  uint32_t cp = c & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  len = n;
  return cp;
}

// Start of the code point that ends at byte end (exclusive).
size_t start_before(std::string_view s, size_t end) {
  // end must be above 0, which the caller's loop ensures. Three steps are enough, as a code point
  // has at most three continuation bytes.
  size_t i = end - 1;
  size_t steps = 0;
  while (i > 0 && steps < 3 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
    --i;
    ++steps;
  }
  return i;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t len;
    if (!is_white_space(decode_at(s, begin, len))) break;
    begin += len;
  }
  size_t end = s.size();
  while (end > begin) {
    size_t start = start_before(s, end);
    size_t len;
    uint32_t cp = decode_at(s, start, len);
    // Stray continuation bytes are kept: for 20 80, start is 0 and len is 1, which does not reach
    // end at 2.
    if (start + len != end || !is_white_space(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string upper_case(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (static_cast<unsigned char>(c) == 0xC5 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF) {
      // The two bytes C5 BF become one, so the result can be shorter than s.
      out += 'S';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace client::history
