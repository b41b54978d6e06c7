/*
 * Builds the text pieces that the header's debug_text templates combine, so that a value reads the
 * same in every note.
 */
#include "client/cross_test/debug_text.h"

#include <fmt/format.h>

#include <cmath>

namespace client::cross_test {

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out.push_back(ch);
    }
  }
  return out + "\"";
}

std::string float_text(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  std::string s = fmt::format("{}", v);
  // 2 becomes "2.0", while "0.35" and "1e+20" stay. NaN and infinity have returned earlier, or
  // they would gain ".0" too.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string bool_text(bool b) { return b ? "true" : "false"; }
std::string seconds_text(std::chrono::duration<uint64_t> d) { return fmt::format("{}s", d.count()); }
std::string debug_text(const std::string& s) { return cross_test::quoted(s); }
std::string debug_text(uint64_t v) { return std::to_string(v); }

std::string record_text(std::string_view name, const std::vector<std::pair<std::string_view, std::string>>& fields) {
  std::string out(name);
  out += " {";
  // The comma goes before each field but the first; without fields the result is "Name { }".
  for (size_t i = 0; i < fields.size(); ++i) out += fmt::format("{} {}: {}", i ? "," : "", fields[i].first, fields[i].second);
  return out + " }";
}

}  // namespace client::cross_test
