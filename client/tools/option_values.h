#pragma once
// The values the options bar's widgets show and match, without drawing: slider steps counted
// from the range start, the value texts, the articulation and fraction labels, the two colour
// palettes, and which drop-down of a window is open.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/model/basic.h"

namespace client::tools::options {

using shared::model::Color;

// The value moved onto lo + k × step (k whole) and kept inside lo..hi; NaN gives lo.
float snap_to_step(float value, float lo, float hi, float step);

// A slider's value text: rounded, no decimals.
std::string slider_text(float value);
// value × 100 rounded half away from zero, cut to the unsigned 32-bit range (negative or NaN: 0).
uint32_t pct_of(float value);
std::string pct_text(float value);

// The armed highlighter: a picked alpha is raised to at least 26; the "Opacity" slider runs
// over 26/255 .. 1 and a moved value stores round(value × 255), half away from zero.
inline constexpr uint8_t kHighlighterMinAlpha = 26;
uint8_t highlighter_picked_alpha(uint8_t alpha);
uint8_t opacity_alpha(float value);

// "H", "P" and "S" stay; every other code is "None".
std::string_view articulation_label(std::string_view code);
// "½", "⅓" and "⅔" stay; every other text is "Full".
std::string_view fraction_label(std::string_view fraction);

inline constexpr std::array<std::string_view, 4> kArticulations = {"", "H", "P", "S"};
inline constexpr std::array<std::string_view, 4> kFractions = {"", "½", "⅓", "⅔"};
inline constexpr std::array<std::string_view, 2> kPrefixes = {"C", "B"};

struct NamedColor {
  std::string_view name;
  Color color;
};
inline constexpr std::array<NamedColor, 4> kPianoPalette = {{{"Graphite", {0x3A, 0x3A, 0x3C, 255}},
                                                             {"RH blue", {0x1C, 0x42, 0x96, 255}},
                                                             {"LH amber", {0xC8, 0x78, 0x00, 255}},
                                                             {"Red", {0xC4, 0x28, 0x28, 255}}}};
inline constexpr std::array<NamedColor, 4> kViolinPalette = {{{"Graphite", {0x3A, 0x3A, 0x3C, 255}},
                                                              {"Ink blue", {0x1C, 0x42, 0x96, 255}},
                                                              {"Red", {0xC4, 0x28, 0x28, 255}},
                                                              {"Gold", {0xB8, 0x86, 0x0B, 255}}}};

// A swatch is selected only when all four bytes match.
inline bool swatch_selected(Color current, Color swatch) {
  return current.r == swatch.r && current.g == swatch.g && current.b == swatch.b && current.a == swatch.a;
}

// At most one drop-down list is open per window: a click on a button toggles its list and
// closes any other; a choice closes it.
struct OpenDropdown {
  std::optional<std::string> open_id;
  bool is_open(std::string_view id) const { return open_id && *open_id == id; }
  void toggle(std::string_view id);
  void close() { open_id.reset(); }
};

}  // namespace client::tools::options
