/*
 * Turns recorded shapes into text, so that two paints can be compared as strings and a failure
 * shows the numbers that differ.
 */
#include "tests/paint/paint_rig.h"

#include <fmt/format.h>

namespace paint_test {

std::string describe(const RecordedShape& s) {
  auto col = [](client::theme::Color c) { return fmt::format("{:02x}{:02x}{:02x}{:02x}", c.r, c.g, c.b, c.a); };
  // `{}` prints a float in the shortest form that reads back to the same value, so even a last-bit
  // difference changes the line.
  std::string out = fmt::format("{} c={} f={} w={} r={} at=({},{}) rect=({},{})-({},{}) closed={}", int(s.kind),
                                col(s.color), col(s.fill), s.width, s.radius, s.center.x, s.center.y, s.rect.min.x,
                                s.rect.min.y, s.rect.max.x, s.rect.max.y, s.closed);
  for (const auto& p : s.points) out += fmt::format(" {},{}", p.x, p.y);
  for (const auto& c : s.colors) out += " " + col(c);
  if (s.kind == Kind::Text) out += fmt::format(" '{}'@{}", s.text, s.size);
  return out;
}

std::string describe_all(const std::vector<RecordedShape>& shapes) {
  std::string out;
  for (const auto& s : shapes) out += describe(s) + "\n";
  return out;
}

}  // namespace paint_test
