/*
 * Turns response text into JSON and reads single fields from it without throwing on malformed
 * input. Parse errors become failed results, and the getters return none for a bad field, so
 * callers choose between a default and rejecting the element. The text helpers share one set of
 * six ASCII white-space characters.
 */
#pragma once
// Lenient reading of service answers: a missing key or another type counts as absent.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shared/result.h"

namespace client::api::detail {

using Json = nlohmann::json;

inline shared::Result<Json> parse(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return shared::fail(e.what());
  }
}
// For answers whose body is optional, such as error pages: the empty object makes later get_str
// calls return none. Use parse where a malformed body must be reported.
inline Json parse_or_empty(std::string_view text) {
  auto j = parse(text);
  return j ? *j : Json::object();
}
inline std::optional<std::string> get_str(const Json& j, const char* k) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(k);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
inline std::optional<bool> get_bool(const Json& j, const char* k) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(k);
  if (it == j.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}
// A JSON integer that fits a signed 64-bit number.
inline std::optional<int64_t> get_i64(const Json& j, const char* k) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(k);
  if (it == j.end()) return std::nullopt;
  // Must come before the is_number_integer test, which is also true for unsigned values. The
  // parser stores non-negative integers as unsigned, so 9223372036854775808 would otherwise reach
  // the signed read and come out negative.
  if (it->is_number_unsigned()) {
    auto u = it->get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}
// True for an empty string as well, so callers need no separate check.
inline bool only_space(std::string_view s) {
  for (char c : s)
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) return false;
  return true;
}
inline std::string trim(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t b = 0, e = s.size();
  while (b < e && sp(s[b])) ++b;
  while (e > b && sp(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace client::api::detail
