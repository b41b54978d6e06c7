/*
 * Both functions go from UTF-8 through ICU's UTF-16 string and back, returning a new string whose
 * length may differ from the input's.
 */
#pragma once
// Full Unicode case mappings (one character may become several), language-neutral.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace client::bidi {

inline std::string full_upper(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  // The root locale maps "i" to "I" even when the system language is Turkish.
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

inline std::string full_lower(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace client::bidi
