/*
 * Converts test strings between code points and UTF-8 with the client's own codec.
 */
#pragma once
// Code-point strings for the text tests.
#include <string>
#include <string_view>

#include "client/bidi/utf8.h"

namespace text_test {

inline std::string u8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) client::bidi::append_utf8(out, c);
  return out;
}

inline std::u32string u32(std::string_view s) {
  std::u32string out;
  // next_code_point moves i past each sequence, hence no increment here.
  for (size_t i = 0; i < s.size();) out.push_back(client::bidi::next_code_point(s, i));
  return out;
}

}  // namespace text_test
