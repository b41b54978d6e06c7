#pragma once
// A parsed JSON text as a flat tape: every value is one token; arrays and objects record where
// they end, so a reader can skip any value in one step. Duplicate keys, key order and the
// difference between integers and floats are kept.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/result.h"

namespace shared::codec {

enum class JsonKind : uint8_t { Null, Bool, Int, Uint, Float, String, Array, Object, Key };

struct JsonToken {
  JsonKind kind;
  bool flag = false;   // Bool value
  uint32_t len = 0;    // String/Key byte length; Array/Object element count (saturating)
  union {
    int64_t i;
    uint64_t u;
    double f;
    uint64_t offset;   // String/Key offset into the pool
    uint64_t end;      // Array/Object: index of the token after the last child
  };
};

struct JsonTape {
  std::vector<JsonToken> tokens;
  std::string pool;

  std::string_view text(size_t idx) const { return {pool.data() + tokens[idx].offset, tokens[idx].len}; }
  // Index of the token after the value starting at idx.
  size_t next(size_t idx) const {
    const auto& t = tokens[idx];
    if (t.kind == JsonKind::Array || t.kind == JsonKind::Object) return t.end;
    return idx + 1;
  }
};

inline constexpr int kJsonDepthLimit = 128;

// Parses one JSON text. A leading byte-order mark, trailing non-space text and nesting deeper
// than kJsonDepthLimit are errors.
Result<JsonTape> parse_json(std::string_view text);

}  // namespace shared::codec
