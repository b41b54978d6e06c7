/*
 * Sorts characters into direction classes, using plain arithmetic below U+00AA and ICU's property
 * tables above.
 */
#include "client/bidi/direction.h"

#include <unicode/uchar.h>

namespace client::bidi {
namespace {

// Bit 0x20 folds upper case onto lower; unsigned wrap-around pushes anything under 'a' far past
// 26.
constexpr bool ascii_letter(char32_t c) { return (c | 0x20u) - 'a' < 26u; }
constexpr bool ascii_digit(char32_t c) { return c - U'0' < 10u; }

}  // namespace

bool is_alphanumeric(char32_t c) {
  if (c < 0xAA) return ascii_letter(c) || ascii_digit(c);
  if (c > 0x10FFFF) return false;
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_alphabetic(char32_t c) {
  if (c < 0xAA) return ascii_letter(c);
  if (c > 0x10FFFF) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

Dir dir_of(char32_t c) {
  // Must come first: Arabic and Hebrew letters are alphanumeric too and would otherwise read as
  // left-to-right.
  if (is_rtl_char(c)) return Dir::Rtl;
  return is_alphanumeric(c) ? Dir::Ltr : Dir::Neutral;
}

void append_dir_classes(std::span<const char32_t> line, std::vector<Dir>& out) {
  for (char32_t c : line) out.push_back(dir_of(c));
}

}  // namespace client::bidi
