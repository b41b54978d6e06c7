/*
 * Checks UTF-8 and puts decode failures into words. A DecodeError stays a kind with numbers until
 * its message is asked for, while a JSON type mismatch is thrown at once with the offending token
 * described. The unknown-variant text is only returned, so raising it is up to the caller.
 */
#include "shared/codec/codec.h"

#include "shared/panic.h"

namespace shared::codec {

std::string DecodeError::message() const {
  switch (kind) {
    case DecodeErrorKind::InputEnded: return "io error: unexpected end of file";
    case DecodeErrorKind::InvalidUtf8: return "invalid UTF-8 in a text";
    case DecodeErrorKind::InvalidBool: return "invalid boolean byte " + std::to_string(value) + ", expected 0 or 1";
    case DecodeErrorKind::InvalidTag: return "invalid option tag " + std::to_string(value) + ", expected 0 or 1";
    case DecodeErrorKind::InvalidVariant:
      // The limit is exclusive: with 3 variants, index 3 is already refused.
      return "invalid value: integer `" + std::to_string(value) + "`, expected variant index 0 <= i < " +
             std::to_string(limit);
  }
  return "decode error";
}

// Accepts empty input and stops at the first bad sequence.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Skip ASCII eight bytes at a time.
    while (end - p >= 8) {
      uint64_t w;
      // memcpy, because p may not be aligned for an eight-byte read.
      std::memcpy(&w, p, 8);
      // The mask picks the top bit of each byte; any bit set means a non-ASCII byte among the
      // eight, left to the steps below.
      if (w & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // n bytes must follow the lead byte. E2 82 at the end has 2 bytes left and n = 2, so it fails
    // before p[2] is read.
    if (static_cast<size_t>(end - p) <= n) return false;
    for (size_t i = 1; i <= n; ++i) {
      unsigned cc = p[i];
      if ((cc & 0xC0) != 0x80) return false;
      // E2 82 AC runs 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms and surrogates: E0 80 80 decodes to 0, ED A0 80 to 0xD800.
    if (n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
    if (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
    p += n + 1;
  }
  return true;
}

std::string describe_json(const JsonTape& t, size_t idx) {
  const auto& tok = t.tokens[idx];
  switch (tok.kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Bool: return std::string("boolean `") + (tok.flag ? "true" : "false") + "`";
    case JsonKind::Int: return "integer `" + std::to_string(tok.i) + "`";
    case JsonKind::Uint: return "integer `" + std::to_string(tok.u) + "`";
    case JsonKind::Float: return "floating point `" + format_float64(tok.f) + "`";
    case JsonKind::String:
    // An object key is described like any other string.
    case JsonKind::Key: {
      std::string s = "string ";
      append_json_string(s, t.text(idx));
      return s;
    }
    case JsonKind::Array: return "sequence";
    case JsonKind::Object: return "map";
  }
  return "value";
}

void json_invalid_type(const JsonTape& t, size_t idx, std::string_view expected) {
  throw JsonDecodeError("invalid type: " + describe_json(t, idx) + ", expected " + std::string(expected));
}

std::string unknown_variant_message(std::string_view name, const std::string_view* names, size_t n) {
  std::string m = "unknown variant `" + std::string(name) + "`, expected ";
  // An empty list has no names to offer, so the text ends here.
  if (n == 0) return m + "nothing";
  m += "one of ";
  for (size_t i = 0; i < n; ++i) {
    if (i) m += ", ";
    m += "`" + std::string(names[i]) + "`";
  }
  return m;
}

void encode_length_mismatch() { panic("encoded length differs from the computed length"); }

}  // namespace shared::codec
