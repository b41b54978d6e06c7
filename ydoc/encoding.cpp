/*
 * Converts values, numbers and strings to bytes and back, and prints values as JSON. Encoder
 * appends to buf and Decoder reads the same layout, throwing DecodeError on input it refuses;
 * any() on either side handles a one-byte tag plus payload and recurses into arrays and objects.
 * The text conversions share next_cp() for reading UTF-8 and put_utf8() for writing it, with
 * U+FFFD standing in for broken input. The JSON writers append to the caller's string, so nested
 * values build up one output.
 */
#include "ydoc/encoding.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ydoc::detail {

// The first byte carries a continuation bit, a sign bit and the low 6 bits; later bytes carry 7
// bits each. -100 is written as E4 01: 100 & 63 is 24 hex, plus 80 and 40, and 100 >> 6 leaves 1.
// The sign is a separate argument so that negative zero can be written.
void Encoder::var_int(std::uint64_t num, bool negative) {
  buf.push_back(static_cast<std::uint8_t>((num > 0x3f ? 0x80 : 0) | (negative ? 0x40 : 0) | (num & 0x3f)));
  num >>= 6;
  while (num > 0) {
    buf.push_back(static_cast<std::uint8_t>((num > 0x7f ? 0x80 : 0) | (num & 0x7f)));
    num >>= 7;
  }
}

void Encoder::float32(float f) {
  std::uint32_t u = std::bit_cast<std::uint32_t>(f);
  // Most significant byte first, whatever the host's byte order; the decoder shifts bytes in the
  // same way.
  for (int i = 3; i >= 0; --i) buf.push_back(static_cast<std::uint8_t>(u >> (i * 8)));
}

void Encoder::float64(double d) {
  std::uint64_t u = std::bit_cast<std::uint64_t>(d);
  for (int i = 7; i >= 0; --i) buf.push_back(static_cast<std::uint8_t>(u >> (i * 8)));
}

void Encoder::bigint64(std::int64_t v) {
  auto u = static_cast<std::uint64_t>(v);
  for (int i = 7; i >= 0; --i) buf.push_back(static_cast<std::uint8_t>(u >> (i * 8)));
}

void Encoder::any(const Any& a) {
  using T = Any::Tag;
  switch (a.tag) {
    case T::string:
      u8(119);
      var_string(a.str);
      break;
    case T::number: {
      double d = a.num;
      // Picks the shortest fitting form: whole numbers up to 2^31 - 1 as var_int, values a float
      // holds exactly as float32, the rest as float64. So 5 is an integer, 2147483648 and 0.5 are
      // float32, and 0.1 is float64.
      if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 2147483647.0) {
        u8(125);
        // signbit() rather than d < 0, so that -0.0 keeps its sign.
        var_int(static_cast<std::uint64_t>(std::fabs(d)), std::signbit(d));
      } else if (std::isnan(d) || static_cast<double>(static_cast<float>(d)) == d) {
        // NaN: the float32 test of lib0 compares NaN with NaN and fails, so it is float64.
        if (std::isnan(d)) {
          u8(123);
          float64(d);
        } else {
          u8(124);
          float32(static_cast<float>(d));
        }
      } else {
        u8(123);
        float64(d);
      }
      break;
    }
    case T::bigint:
      u8(122);
      bigint64(a.big);
      break;
    case T::null:
      u8(126);
      break;
    case T::array:
      u8(117);
      var_uint(a.arr.size());
      for (auto& e : a.arr) any(e);
      break;
    case T::buffer:
      u8(116);
      var_bytes(a.buf);
      break;
    case T::object:
      u8(118);
      var_uint(a.obj.size());
      for (auto& [k, v] : a.obj) {
        var_string(k);
        any(v);
      }
      break;
    case T::boolean:
      u8(a.b ? 120 : 121);
      break;
    case T::undefined:
      u8(127);
      break;
  }
}

// Returns a double because an integer could not carry negative zero: a lone byte 40 hex decodes to
// -0.0.
double Decoder::var_int() {
  std::uint8_t r = u8();
  std::uint64_t num = r & 0x3f;
  double sign = (r & 0x40) ? -1.0 : 1.0;
  if ((r & 0x80) == 0) return sign * static_cast<double>(num);
  unsigned shift = 6;
  while (true) {
    r = u8();
    // Shifts run 6, 13, up to 48, so at most seven bytes may follow the first; a further one is
    // refused before it is shifted in.
    if (shift >= 55) throw DecodeError{Errc::out_of_range, "integer out of range"};
    num |= std::uint64_t(r & 0x7f) << shift;
    shift += 7;
    if (r < 0x80) return sign * static_cast<double>(num);
    if (num > kMaxSafe) throw DecodeError{Errc::out_of_range, "integer out of range"};
  }
}

std::string Decoder::var_string() {
  auto b = var_bytes();
  // Invalid UTF-8 is replaced, not rejected, so encoding the string again may give other bytes
  // than were read.
  return sanitize_utf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

float Decoder::float32() {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u = (u << 8) | u8();
  return std::bit_cast<float>(u);
}

double Decoder::float64() {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u = (u << 8) | u8();
  return std::bit_cast<double>(u);
}

std::int64_t Decoder::bigint64() {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u = (u << 8) | u8();
  return static_cast<std::int64_t>(u);
}

Any Decoder::any(int depth) {
  // Bounds the recursion, as nesting depth comes from the input and could otherwise exhaust the
  // stack. Depth 512 still passes.
  if (depth > 512) throw DecodeError{Errc::malformed, "value nested too deeply"};
  Any a;
  using T = Any::Tag;
  std::uint8_t tag = u8();
  switch (tag) {
    case 127: a.tag = T::undefined; break;
    case 126: a.tag = T::null; break;
    case 125: a.tag = T::number; a.num = var_int(); break;
    case 124: a.tag = T::number; a.num = static_cast<double>(float32()); break;
    case 123: a.tag = T::number; a.num = float64(); break;
    case 122: a.tag = T::bigint; a.big = bigint64(); break;
    case 121: a.tag = T::boolean; a.b = false; break;
    case 120: a.tag = T::boolean; a.b = true; break;
    case 119: a.tag = T::string; a.str = var_string(); break;
    case 118: {
      a.tag = T::object;
      std::uint64_t n = var_uint();
      // An entry needs at least a key length and a tag, so more entries than bytes left cannot be
      // complete.
      if (n > remaining()) throw DecodeError{Errc::unexpected_end, "unexpected end of update"};
      for (std::uint64_t i = 0; i < n; ++i) {
        std::string k = var_string();
        Any v = any(depth + 1);
        bool found = false;
        for (auto& kv : a.obj) {
          if (kv.first == k) {  // a later duplicate replaces the value in place, as in JS
            kv.second = std::move(v);
            found = true;
            break;
          }
        }
        if (!found) a.obj.emplace_back(std::move(k), std::move(v));
      }
      break;
    }
    case 117: {
      a.tag = T::array;
      std::uint64_t n = var_uint();
      // Each element takes at least its tag byte. The check must precede reserve(), or a tiny
      // input could ask for a huge allocation.
      if (n > remaining()) throw DecodeError{Errc::unexpected_end, "unexpected end of update"};
      a.arr.reserve(static_cast<std::size_t>(n));
      for (std::uint64_t i = 0; i < n; ++i) a.arr.push_back(any(depth + 1));
      break;
    }
    case 116: {
      a.tag = T::buffer;
      auto b = var_bytes();
      a.buf.assign(b.begin(), b.end());
      break;
    }
    default:
      throw DecodeError{Errc::malformed, "unknown value tag"};
  }
  return a;
}

namespace {

// Does not check cp, so callers must pass a valid code point: next_cp() yields no surrogates, and
// utf16_to_utf8() replaces lone ones first.
void put_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  }
}

// Decodes one code point at s[i]; invalid input yields U+FFFD and skips the maximal bad prefix.
char32_t next_cp(std::string_view s, std::size_t& i) {
  // Needs i < s.size(). Each path moves i forward by at least one, which is what ends the callers'
  // loops.
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int need;
  char32_t cp;
  // Range allowed for the next byte, narrowed after certain lead bytes: E0 and F0 exclude overlong
  // forms, ED excludes surrogates, and F4 excludes values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xbf;
  if (b >= 0xc2 && b <= 0xdf) {
    need = 1;
    cp = b & 0x1f;
  } else if (b >= 0xe0 && b <= 0xef) {
    need = 2;
    cp = b & 0x0f;
    if (b == 0xe0) lo = 0xa0;
    if (b == 0xed) hi = 0x9f;
  } else if (b >= 0xf0 && b <= 0xf4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xf0) lo = 0x90;
    if (b == 0xf4) hi = 0x8f;
  } else {
    ++i;
    return 0xfffd;
  }
  ++i;
  for (int k = 0; k < need; ++k) {
    if (i >= s.size()) return 0xfffd;
    auto c = static_cast<unsigned char>(s[i]);
    // Returns without consuming c, so it is read again as a possible start: E2 82 41 gives U+FFFD
    // and then "A".
    if (c < lo || c > hi) return 0xfffd;
    // The narrowed range applies only to the first continuation byte.
    lo = 0x80;
    hi = 0xbf;
    cp = (cp << 6) | (c & 0x3f);
    ++i;
  }
  return cp;
}

}  // namespace

std::string sanitize_utf8(std::string_view s) {
  bool ascii = true;
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  // Pure ASCII needs no repair and is copied as it is.
  if (ascii) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) put_utf8(out, next_cp(s, i));
  return out;
}

std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = next_cp(s, i);
    if (cp >= 0x10000) {
      // Splits the 20 bits left after the subtraction: U+1F600 leaves F600, which gives D83D and
      // DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // Joins a high half with the low half right after it; any half without its partner becomes
    // U+FFFD below.
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff) {
      c = 0x10000 + ((c - 0xd800) << 10) + (s[i + 1] - 0xdc00);
      ++i;
    } else if (c >= 0xd800 && c <= 0xdfff) {
      c = 0xfffd;
    }
    put_utf8(out, c);
  }
  return out;
}

void json_string(std::string_view s, std::string& out) {
  static const char* digits = "0123456789abcdef";
  out.push_back('"');
  for (char ch : s) {
    // Unsigned, because with a signed char the bytes from 0x80 up would be negative and pass the c
    // < 0x20 test. They are copied unchanged, so s should be valid UTF-8.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(digits[c >> 4]);
          out.push_back(digits[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

std::string hex(std::span<const std::uint8_t> b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(b.size() * 2);
  for (auto c : b) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

namespace {

// Number as JSON.stringify prints it.
void json_number(double d, std::string& out) {
  // JSON has no NaN or infinity, so both become null.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  // Also catches -0.0, which would otherwise print with its minus sign.
  if (d == 0) {
    out += "0";
    return;
  }
  char buf[64];
  double a = std::fabs(d);
  // Plain decimals inside this range, an exponent outside it: 1e20 prints with all its zeros, 1e21
  // as 1e+21. Without a precision, to_chars gives the shortest digits that read back as the same
  // value.
  if (a >= 1e-6 && a < 1e21) {
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    out.append(buf, r.ptr);
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  // to_chars writes e+21 / e-07; JS writes e+21 / e-7.
  auto e = s.find('e');
  std::string mant = s.substr(0, e);
  char sign = s[e + 1];
  // Leading zeros are dropped but the last digit stays, so 1.5e-07 becomes 1.5e-7.
  std::string exp = s.substr(e + 2);
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  out += mant;
  out += 'e';
  out += sign;
  out += exp;
}

}  // namespace

void any_to_json(const Any& a, std::string& out) {
  using T = Any::Tag;
  switch (a.tag) {
    case T::undefined: out += "null"; break;
    case T::null: out += "null"; break;
    case T::boolean: out += a.b ? "true" : "false"; break;
    case T::number: json_number(a.num, out); break;
    case T::bigint: out += std::to_string(a.big); break;
    case T::string: json_string(a.str, out); break;
    case T::array:
      out.push_back('[');
      for (std::size_t i = 0; i < a.arr.size(); ++i) {
        if (i) out.push_back(',');
        any_to_json(a.arr[i], out);
      }
      out.push_back(']');
      break;
    case T::object: {
      out.push_back('{');
      bool first = true;
      for (auto& [k, v] : a.obj) {
        // An undefined property is left out altogether, while an undefined array element prints as
        // null to keep later positions: {a: undefined, b: 1} gives {"b":1}. Testing first, not the
        // index, avoids a stray comma after a skipped property.
        if (v.tag == T::undefined) continue;
        if (!first) out.push_back(',');
        first = false;
        json_string(k, out);
        out.push_back(':');
        any_to_json(v, out);
      }
      out.push_back('}');
      break;
    }
    case T::buffer:
      // The same shape that a binary map entry prints.
      out += "{\"bin\":\"" + hex(a.buf) + "\"}";
      break;
  }
}

}  // namespace ydoc::detail
