#pragma once
// Streaming JSON writer, compact or pretty (two-space indent, "key": value), with floats written
// in their shortest form that reads back to the same value ("0.3", "20.0", "1e20").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shared::codec {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view k);
  void null();
  void boolean(bool v);
  void integer(int64_t v);
  void unsigned_integer(uint64_t v);
  void float32(float v);   // non-finite values are written as null
  void float64(double v);  // non-finite values are written as null
  void string(std::string_view s);
  // Inserts already formatted JSON as one value.
  void raw(std::string_view json);

 private:
  void before_value();
  void newline_indent();
  std::string& out_;
  bool pretty_;
  struct Level {
    bool object;
    size_t count;
  };
  std::vector<Level> stack_;
  bool after_key_ = false;
};

void append_json_string(std::string& out, std::string_view s);
std::string format_float32(float v);   // shortest round-trip text, finite input
std::string format_float64(double v);  // shortest round-trip text, finite input

}  // namespace shared::codec
