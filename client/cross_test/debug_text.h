#pragma once
// The driver's one text form for values in its notes and failures: Some("…") and None, ["a", "b"],
// ("id", "name"), (0.35, 0.6), records as Name { field: value, … }, and durations as "45s".
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace client::cross_test {

// A quoted text, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view s);
// A float the shortest way that reads back, with ".0" on whole numbers.
std::string float_text(float v);
std::string bool_text(bool b);
std::string seconds_text(std::chrono::duration<uint64_t> d);

std::string debug_text(const std::string& s);
inline std::string debug_text(bool b) { return bool_text(b); }
inline std::string debug_text(float v) { return float_text(v); }
std::string debug_text(uint64_t v);
template <class A, class B>
std::string debug_text(const std::pair<A, B>& p) {
  return "(" + debug_text(p.first) + ", " + debug_text(p.second) + ")";
}
template <class T>
std::string debug_text(const std::optional<T>& v) {
  return v ? "Some(" + debug_text(*v) + ")" : "None";
}
template <class T>
std::string debug_text(const std::vector<T>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + debug_text(v[i]);
  return out + "]";
}

// A record: the name, then "{ a: 1, b: 2 }" (fields already in their text form).
std::string record_text(std::string_view name, const std::vector<std::pair<std::string_view, std::string>>& fields);

}  // namespace client::cross_test
