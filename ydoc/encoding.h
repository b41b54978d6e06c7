// lib0-compatible binary encoder and decoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ydoc/internal.h"

namespace ydoc::detail {

// Thrown by Decoder; turned into a Status at the API boundary.
struct DecodeError {
  Errc code;
  const char* what;
};

class Encoder {
 public:
  Bytes buf;
  void u8(std::uint8_t v) { buf.push_back(v); }
  void var_uint(std::uint64_t v) {
    while (v > 0x7f) {
      buf.push_back(static_cast<std::uint8_t>(0x80 | (v & 0x7f)));
      v >>= 7;
    }
    buf.push_back(static_cast<std::uint8_t>(v));
  }
  // lib0 writeVarInt of an integral JS number; `negative` also covers -0.
  void var_int(std::uint64_t magnitude, bool negative);
  void var_bytes(std::span<const std::uint8_t> b) {
    var_uint(b.size());
    buf.insert(buf.end(), b.begin(), b.end());
  }
  void var_string(std::string_view s) {
    var_uint(s.size());
    buf.insert(buf.end(), s.begin(), s.end());
  }
  void float32(float f);
  void float64(double d);
  void bigint64(std::int64_t v);
  void any(const Any& a);
};

class Decoder {
 public:
  explicit Decoder(std::span<const std::uint8_t> data) : p_(data.data()), end_(data.data() + data.size()) {}
  bool done() const { return p_ == end_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  std::uint8_t u8() {
    if (p_ == end_) throw DecodeError{Errc::unexpected_end, "unexpected end of update"};
    return *p_++;
  }
  std::uint64_t var_uint() {
    std::uint64_t num = 0;
    unsigned shift = 0;
    while (true) {
      std::uint8_t r = u8();
      if (shift >= 56) throw DecodeError{Errc::out_of_range, "integer out of range"};
      num |= std::uint64_t(r & 0x7f) << shift;
      shift += 7;
      if (num > kMaxSafe) throw DecodeError{Errc::out_of_range, "integer out of range"};
      if (r < 0x80) return num;
    }
  }
  // Returns the value as a JS number would hold it.
  double var_int();
  std::span<const std::uint8_t> var_bytes() {
    std::uint64_t n = var_uint();
    if (n > remaining()) throw DecodeError{Errc::unexpected_end, "unexpected end of update"};
    std::span<const std::uint8_t> s(p_, static_cast<std::size_t>(n));
    p_ += n;
    return s;
  }
  std::string var_string();
  float float32();
  double float64();
  std::int64_t bigint64();
  Any any(int depth = 0);

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// UTF-8 as TextDecoder reads it (invalid sequences become U+FFFD).
std::string sanitize_utf8(std::string_view s);
std::u16string utf8_to_utf16(std::string_view s);
// UTF-16 as TextEncoder writes it (lone surrogates become U+FFFD).
std::string utf16_to_utf8(std::u16string_view s);

// JSON text of an Any value, as JSON.stringify prints it.
void any_to_json(const Any& a, std::string& out);
void json_string(std::string_view s, std::string& out);
std::string hex(std::span<const std::uint8_t> b);

}  // namespace ydoc::detail
