/*
 * Appends JSON text straight to the caller's string, with a stack of open containers deciding
 * where commas and line breaks go. Each value method calls before_value first, while key writes
 * its own separator and sets after_key_ so that the value behind it adds none. Closing a container
 * or writing a key needs an open level, because both read stack_.back().
 */
#include "shared/codec/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace shared::codec {
namespace {

// Lays out shortest digits the way serde_json/ryu do: plain decimals for moderate exponents,
// otherwise d.ddde±x without a plus sign or padding.
template <class F>
std::string format_shortest(F v, int max_kk) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  // to_chars writes no terminating zero; the copy into a string gives atoi below an end to stop
  // at.
  std::string sci(buf, r.ptr);
  bool neg = false;
  size_t p = 0;
  if (sci[0] == '-') {
    neg = true;
    p = 1;
  }
  auto epos = sci.find('e');
  std::string digits;
  for (size_t i = p; i < epos; ++i)
    if (sci[i] != '.') digits += sci[i];
  int exp10 = std::atoi(sci.c_str() + epos + 1);
  // value = 0.digits * 10^kk
  int len = static_cast<int>(digits.size());
  // For 1234.5 the digits are 12345 and exp10 is 3, so kk is 4 and the point goes after the fourth
  // digit.
  int kk = exp10 + 1;
  std::string out = neg ? "-" : "";
  if (digits == "0") return out + "0.0";
  // No fraction digits are left: 20.0 has digits 2 and kk 2, giving 2, one zero and ".0", so the
  // text still reads as a float.
  if (0 <= kk - len && kk <= max_kk) {
    out += digits;
    out.append(static_cast<size_t>(kk - len), '0');
    out += ".0";
  } else if (0 < kk && kk <= max_kk) {
    out += digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<size_t>(kk));
  } else if (-6 < kk && kk <= 0) {
    // 0.05 has digits 5 and kk -1, so one zero goes between the point and the digits.
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (len > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

}  // namespace

std::string format_float32(float v) { return format_shortest(v, 13); }
// 1e15 has kk 16 and is written out in full with ".0"; 1e16 has kk 17 and becomes 1e16.
std::string format_float64(double v) { return format_shortest(v, 16); }

void append_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    // Unsigned, so that bytes from 0x80 up do not compare as control characters and UTF-8
    // sequences are copied byte for byte.
    unsigned char c = static_cast<unsigned char>(ch);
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
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void JsonWriter::newline_indent() {
  out_ += '\n';
  out_.append(stack_.size() * 2, ' ');
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  auto& lv = stack_.back();
  if (lv.count++ > 0) out_ += ',';
  if (pretty_) newline_indent();
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  stack_.push_back({true, 0});
}
void JsonWriter::end_object() {
  bool had = stack_.back().count > 0;
  // Popped before the line break, so the brace is indented like the level that holds the object;
  // an empty object stays {} in pretty mode too.
  stack_.pop_back();
  if (pretty_ && had) newline_indent();
  out_ += '}';
}
void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  stack_.push_back({false, 0});
}
void JsonWriter::end_array() {
  bool had = stack_.back().count > 0;
  stack_.pop_back();
  if (pretty_ && had) newline_indent();
  out_ += ']';
}
void JsonWriter::key(std::string_view k) {
  auto& lv = stack_.back();
  if (lv.count++ > 0) out_ += ',';
  if (pretty_) newline_indent();
  append_json_string(out_, k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}
void JsonWriter::null() {
  before_value();
  out_ += "null";
}
void JsonWriter::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
}
void JsonWriter::integer(int64_t v) {
  before_value();
  out_ += std::to_string(v);
}
void JsonWriter::unsigned_integer(uint64_t v) {
  before_value();
  out_ += std::to_string(v);
}
void JsonWriter::float32(float v) {
  before_value();
  out_ += std::isfinite(v) ? format_float32(v) : "null";
}
void JsonWriter::float64(double v) {
  before_value();
  out_ += std::isfinite(v) ? format_float64(v) : "null";
}
void JsonWriter::string(std::string_view s) {
  before_value();
  append_json_string(out_, s);
}
// Only the separator is added here; the text is neither checked nor re-indented.
void JsonWriter::raw(std::string_view json) {
  before_value();
  out_ += json;
}

}  // namespace shared::codec
