/*
 * Adapts text and lines to what a PDF can show, with free functions that share no state and take
 * everything as arguments. Two text fallbacks edit a copy of their input through replace_all, one
 * sign after another. helvetica_can_show judges decoded characters, so it relies on code_points
 * and inherits its treatment of broken UTF-8. The rest is geometry and sizes in whatever unit the
 * caller uses.
 */
#include "client/export/export_rules.h"

#include <algorithm>
#include <cmath>

namespace client::pdf_export {

namespace {
// The pattern must not be empty: find would match at every position and the loop would never end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    // Steps over the inserted text, so a replacement is never searched again.
    at += to.size();
  }
}
}  // namespace

std::string barre_label_ascii_fallback(std::string_view label) {
  std::string s(label);
  replace_all(s, "\u00BD", "1/2 ");
  replace_all(s, "\u2153", "1/3 ");
  replace_all(s, "\u2154", "2/3 ");
  return s;
}

std::string_view accidental_ascii_fallback(shared::model::Accidental a) {
  switch (a) {
    case shared::model::Accidental::Sharp: return "#";
    case shared::model::Accidental::Flat: return "b";
    case shared::model::Accidental::Natural: return "n";
  }
  // Reached by a value that none of the cases names.
  return "#";
}

std::string sharp_flat_ascii(std::string_view text) {
  std::string s(text);
  replace_all(s, "\u266F", "#");
  replace_all(s, "\u266D", "b");
  return s;
}

bool is_ascii(std::string_view text) {
  // Without the cast, a signed char of 0x80 or more would be negative and pass the test.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// PDF y grows upwards, so a negative bow puts the box 4 above the apex and any other bow puts its
// top 4 below it.
Point pdf_label_corner(Point apex, float bow, float w, float h) {
  return {apex.x - w / 2, bow < 0 ? apex.y + 4 : apex.y - 4 - h};
}

// With dash 4 and gap 2, a line from 0 to 8 gives 0-4 and 6-8: the tail is kept although it is
// short.
std::vector<std::vector<Point>> dash_polyline(const std::vector<Point>& points, float dash, float gap) {
  std::vector<std::vector<Point>> out;
  if (!(dash > 0) || points.empty()) return out;
  std::vector<Point> current{points.front()};
  bool down = true;
  float rem = dash;
  if (points.size() == 1) return out;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Point a = points[i], b = points[i + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    // Repeated points are skipped, which also keeps the division by seg below from being by zero.
    if (!(len2 > 0)) continue;
    Point pos = a;
    float seg = std::sqrt(len2);
    while (true) {
      const float step = std::min(rem, seg);
      pos = {pos.x + (b.x - pos.x) * (step / seg), pos.y + (b.y - pos.y) * (step / seg)};
      if (down) current.push_back(pos);
      seg -= step;
      rem -= step;
      // The small tolerance absorbs the rounding left by repeated subtraction.
      if (rem <= 0.0001f) {
        if (down) {
          out.push_back(std::move(current));
          current.clear();
          down = false;
          rem = gap;
        } else {
          current = {pos};
          down = true;
          rem = dash;
        }
      }
      if (seg <= 0) break;
    }
  }
  // A dash that had only just begun at the last point has one point and is dropped.
  if (down && current.size() >= 2) out.push_back(std::move(current));
  return out;
}

float piano_text_factor(shared::piano::PianoSymbol s) {
  using P = shared::piano::PianoSymbol;
  switch (s) {
    case P::PedalDown:
    case P::PedalUp: return 1.6f;
    case P::UnaCorda:
    case P::TreCorde:
    case P::Sostenuto: return 0.55f;
    default: return 0.8f;
  }
}

std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    char32_t cp = 0xFFFD;
    size_t used = 1;
    if (n && i + n <= s.size()) {
      uint32_t v = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
      bool ok = true;
      for (size_t k = 1; k < n && ok; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        ok = (c & 0xC0) == 0x80;
        v = (v << 6) | (c & 0x3Fu);
      }
      // Smallest value each length may encode; it rejects overlong forms such as C0 80. E2 80 93
      // passes: 2, then 0x80, then 0x2013.
      static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && v >= kMin[n] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        used = n;
      }
    }
    out.push_back(cp);
    i += used;
  }
  return out;
}

bool helvetica_can_show(std::string_view text) {
  // WinAnsi: printable ASCII, Latin-1 and the Windows-1252 additions in 0x80-0x9F.
  static constexpr char32_t kExtras[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                         0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                         0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
  // Broken UTF-8 arrives as U+FFFD, which is in no accepted range, so such text is refused.
  for (char32_t c : code_points(text)) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF) || c == '\n' || c == '\t') continue;
    if (std::find(std::begin(kExtras), std::end(kExtras), c) == std::end(kExtras)) return false;
  }
  return true;
}

}  // namespace client::pdf_export
