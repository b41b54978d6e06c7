#pragma once
// Barre label text ("½C.III", "B.VII"): fraction and prefix rules, compose and parse, the barre
// dial's fret pick and its state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/model/basic.h"

namespace client::barre_label {

struct Parsed {
  std::string fraction;  // "", "½", "⅓" or "⅔"
  std::string prefix;    // "C" or "B"
  uint8_t position = 1;  // 1..15
  bool operator==(const Parsed&) const = default;
};

std::string normalize_fraction(std::string_view text);
std::string normalize_prefix(std::string_view text);
std::string_view fraction_label(std::string_view fraction);
// Upper-case Roman numeral of the position limited to 1..15.
std::string_view roman(uint32_t position);
std::string compose(std::string_view fraction, std::string_view prefix, uint32_t position);
std::optional<Parsed> parse(std::string_view label);

// Fret 1..15 of the dial sector the vector from the dial centre points to (y down); none inside
// the 10-point dead zone. Fret I is centred straight up, the others follow clockwise.
std::optional<uint8_t> fret_from_vector(float dx, float dy);

struct DialPoint {
  uint16_t page = 0;
  shared::model::PagePoint point;
  bool operator==(const DialPoint&) const = default;
};

struct PendingBarre {
  uint16_t page = 0;
  shared::model::PagePoint start;
  shared::model::PagePoint end;
  bool operator==(const PendingBarre&) const = default;
};

struct ScreenPoint {
  float x = 0;
  float y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// What the barre dial works on; every field empty while the dial is closed.
struct BarreDialState {
  std::optional<PendingBarre> pending;
  std::optional<std::string> edited_id;
  std::optional<ScreenPoint> center;
  std::optional<DialPoint> drag_start;
  std::optional<DialPoint> drag_point;
  // Set once the dial has been shown: the click that opened it (a double-click) is no choice.
  bool shown = false;
  bool operator==(const BarreDialState&) const = default;
};

void close_barre_dial(BarreDialState& dial);

}  // namespace client::barre_label
