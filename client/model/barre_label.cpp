/*
 * Builds, reads and picks barre labels. compose normalises each part first, so that whatever it
 * returns is accepted by parse, which is strict and repairs nothing. The dial yields a position
 * from 1 to 15, the same range as the numeral table.
 */
#include "client/model/barre_label.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "shared/pdf/trim.h"

namespace client::barre_label {

namespace {

constexpr std::string_view kHalf = "\u00BD";
constexpr std::string_view kThird = "\u2153";
constexpr std::string_view kTwoThirds = "\u2154";

constexpr std::array<std::string_view, 15> kNumerals = {"I",   "II",   "III", "IV", "V",   "VI",  "VII", "VIII",
                                                        "IX",  "X",    "XI",  "XII", "XIII", "XIV", "XV"};

bool is_fraction(std::string_view s) { return s == kHalf || s == kThird || s == kTwoThirds; }

}  // namespace

std::string normalize_fraction(std::string_view text) {
  const std::string_view t = shared::pdf::trim_unicode(text);
  return is_fraction(t) ? std::string(t) : std::string();
}

std::string normalize_prefix(std::string_view text) {
  std::string t(shared::pdf::trim_unicode(text));
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Anything but a lone C or B, including empty text, falls back to "C".
  return (t == "C" || t == "B") ? t : std::string("C");
}

std::string_view fraction_label(std::string_view fraction) { return is_fraction(fraction) ? fraction : "Full"; }

// Limiting comes before the subtraction, so 0 gives "I" instead of wrapping, and 40 gives "XV".
std::string_view roman(uint32_t position) { return kNumerals[std::clamp<uint32_t>(position, 1, 15) - 1]; }

// An unknown fraction is dropped: "½", "b" and 7 give "½B.VII", while "x", "b" and 7 give "B.VII".
std::string compose(std::string_view fraction, std::string_view prefix, uint32_t position) {
  std::string out = normalize_fraction(fraction);
  out += normalize_prefix(prefix);
  out += '.';
  out += roman(position);
  return out;
}

std::optional<Parsed> parse(std::string_view label) {
  Parsed p;
  std::string_view rest = label;
  for (std::string_view f : {kHalf, kThird, kTwoThirds}) {
    if (rest.starts_with(f)) {
      p.fraction = std::string(f);
      rest.remove_prefix(f.size());
      break;
    }
  }
  if (rest.size() < 2) return std::nullopt;
  if (rest[0] != 'B' && rest[0] != 'C') return std::nullopt;
  if (rest[1] != '.') return std::nullopt;
  p.prefix = std::string(1, rest[0]);
  rest.remove_prefix(2);
  for (size_t i = 0; i < kNumerals.size(); ++i) {
    // The whole remainder must equal a numeral, so "III" is not taken for "I", and "XVI" or
    // trailing text gives none.
    if (rest == kNumerals[i]) {
      p.position = static_cast<uint8_t>(i + 1);
      return p;
    }
  }
  return std::nullopt;
}

std::optional<uint8_t> fret_from_vector(float dx, float dy) {
  constexpr float pi = std::numbers::pi_v<float>;
  constexpr float tau = 2.0f * pi;
  if (!(std::hypot(dx, dy) >= 10.0f)) return std::nullopt;
  // With y down, straight up is -pi/2; adding pi/2 makes it 0, and pi/15, half a sector, centres
  // fret 1 there. Straight right gives 90 + 12 = 102 degrees, and 102 / 24 = 4.25, so sector 4,
  // fret 5.
  float a = std::atan2(dy, dx) + pi / 2.0f + pi / 15.0f;
  a = std::fmod(a, tau);
  if (a < 0.0f) a += tau;
  const float k = a / (tau / 15.0f);
  // hypot is infinite when one part is infinite and the other NaN, so a NaN angle can get this
  // far; it must not reach the integer cast.
  const int sector = std::isnan(k) ? 0 : std::clamp(static_cast<int>(std::clamp(k, 0.0f, 14.0f)), 0, 14);
  return static_cast<uint8_t>(sector + 1);
}

void close_barre_dial(BarreDialState& dial) { dial = BarreDialState{}; }

}  // namespace client::barre_label
