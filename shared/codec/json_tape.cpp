/*
 * Parses JSON text into a flat tape of tokens in document order, with all text gathered in one
 * pool. nlohmann's SAX parser calls TapeBuilder for each event; scalars and texts add one token,
 * while containers stay on stack_ until their end is known. For [1,[2]] the tape is Array, Uint,
 * Array, Uint, with len 2 and 1 and end 4 for both arrays.
 */
#include "shared/codec/json_tape.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace shared::codec {
namespace {

class TapeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit TapeBuilder(JsonTape& tape) : tape_(tape) {}
  std::string error;

  bool null() override { return push(JsonKind::Null); }
  bool boolean(bool v) override {
    if (!push(JsonKind::Bool)) return false;
    tape_.tokens.back().flag = v;
    return true;
  }
  bool number_integer(number_integer_t v) override {
    if (!push(JsonKind::Int)) return false;
    tape_.tokens.back().i = v;
    return true;
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (!push(JsonKind::Uint)) return false;
    tape_.tokens.back().u = v;
    return true;
  }
  bool number_float(number_float_t v, const string_t&) override {
    if (!std::isfinite(v)) {
      error = "number out of range";
      return false;
    }
    if (!push(JsonKind::Float)) return false;
    tape_.tokens.back().f = v;
    return true;
  }
  bool string(string_t& v) override { return push_text(JsonKind::String, v); }
  bool binary(binary_t&) override {
    error = "unexpected binary value";
    return false;
  }
  bool start_object(std::size_t) override { return open(JsonKind::Object); }
  // Does not count as a child, so an object's len is its number of pairs: only the values raise
  // it.
  bool key(string_t& v) override {
    JsonToken t{};
    t.kind = JsonKind::Key;
    t.offset = tape_.pool.size();
    t.len = static_cast<uint32_t>(v.size());
    tape_.pool += v;
    tape_.tokens.push_back(t);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(JsonKind::Array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t pos, const std::string&, const nlohmann::detail::exception& ex) override {
    // Keeps a message that was set earlier by a callback.
    if (error.empty()) error = ex.what();
    return false;
  }

 private:
  void count_child() {
    if (!stack_.empty()) {
      auto& parent = tape_.tokens[stack_.back()];
      // Stops at the maximum instead of wrapping to zero.
      if (parent.len != UINT32_MAX) ++parent.len;
    }
  }
  bool push(JsonKind k) {
    count_child();
    JsonToken t{};
    t.kind = k;
    // Clears the number payload; the callers then set the one that fits the kind.
    t.u = 0;
    tape_.tokens.push_back(t);
    return true;
  }
  bool push_text(JsonKind k, const std::string& v) {
    if (v.size() > UINT32_MAX) {
      error = "string too long";
      return false;
    }
    count_child();
    JsonToken t{};
    t.kind = k;
    t.offset = tape_.pool.size();
    t.len = static_cast<uint32_t>(v.size());
    tape_.pool += v;
    tape_.tokens.push_back(t);
    return true;
  }
  bool open(JsonKind k) {
    // Checked before anything is added, so at most kJsonDepthLimit containers are open at once.
    if (static_cast<int>(stack_.size()) >= kJsonDepthLimit) {
      error = "recursion limit exceeded";
      return false;
    }
    // Must come before the stack push, so that the container counts as a child of its parent and
    // not of itself.
    push(k);
    stack_.push_back(tape_.tokens.size() - 1);
    return true;
  }
  bool close() {
    // The stack holds indices, not pointers, because the token vector may move as it grows.
    tape_.tokens[stack_.back()].end = tape_.tokens.size();
    stack_.pop_back();
    return true;
  }

  JsonTape& tape_;
  std::vector<size_t> stack_;
};

}  // namespace

// A leading byte order mark is refused here, as nlohmann's parser would silently skip it.
Result<JsonTape> parse_json(std::string_view text) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    return fail("expected value at line 1 column 1");
  }
  JsonTape tape;
  TapeBuilder b(tape);
  // The final true asks for strict parsing, so text after the first value is an error.
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &b, nlohmann::json::input_format_t::json, true);
  if (!ok) {
    if (b.error.empty()) b.error = "invalid JSON";
    return fail(b.error);
  }
  if (tape.tokens.empty()) return fail("EOF while parsing a value");
  return tape;
}

}  // namespace shared::codec
