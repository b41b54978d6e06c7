/*
 * Answers how a fingering or pedal stamp reads, how large its text box is and whether a point hits
 * it. Per-symbol facts sit in one table, and the text, size and hit functions build on each other
 * from there. Hand letter and parentheses apply to finger symbols alone, a split made through
 * is_finger. Copy functions return a changed record and leave their argument as it was.
 */
#include "shared/piano/stamps.h"

#include <array>
#include <cmath>

#include "shared/tools/guide_layout.h"

namespace shared::piano_stamp {

namespace {
struct SymbolInfo {
  std::string_view text;
  std::string_view chip;
  std::string_view ascii;
  float font_scale;
  float width_em;
};
// Rows follow the enumerator order of PianoSymbol, since info() indexes by value. The width is in
// units of the scaled font size, so a changed text needs its width_em adjusted too.
constexpr std::array<SymbolInfo, 10> kSymbols = {{
    {"1", "1", "1", 0.8f, 0.6f},
    {"2", "2", "2", 0.8f, 0.6f},
    {"3", "3", "3", 0.8f, 0.6f},
    {"4", "4", "4", 0.8f, 0.6f},
    {"5", "5", "5", 0.8f, 0.6f},
    {"\xF0\x9D\x86\xAE", "Ped.", "Ped.", 1.6f, 0.9f},  // U+1D1AE
    {"\xF0\x9D\x86\xAF", "*", "*", 1.6f, 0.46f},       // U+1D1AF
    {"U.C.", "U.C.", "U.C.", 0.55f, 2.4f},
    {"T.C.", "T.C.", "T.C.", 0.55f, 2.4f},
    {"Sost.", "Sost.", "Sost.", 0.55f, 3.0f},
}};
// A value beyond the table falls back to row 0, the digit 1, so the reference is valid for damaged
// input as well.
const SymbolInfo& info(PianoSymbol s) {
  auto i = static_cast<size_t>(s);
  return kSymbols[i < kSymbols.size() ? i : 0];
}
bool is_finger(PianoSymbol s) { return piano::family(s) == PianoStampFamily::Fingering; }
}  // namespace

std::string_view text(PianoSymbol s) { return info(s).text; }
std::string_view chip_label(PianoSymbol s) { return info(s).chip; }
std::string_view ascii_fallback(PianoSymbol s) { return info(s).ascii; }
float font_scale(PianoSymbol s) { return info(s).font_scale; }
float width_em(PianoSymbol s) { return info(s).width_em; }

std::optional<PianoSymbol> flipped(PianoSymbol s) {
  switch (s) {
    case PianoSymbol::PedalDown: return PianoSymbol::PedalUp;
    case PianoSymbol::PedalUp: return PianoSymbol::PedalDown;
    case PianoSymbol::UnaCorda: return PianoSymbol::TreCorde;
    case PianoSymbol::TreCorde: return PianoSymbol::UnaCorda;
    default: return std::nullopt;
  }
}

std::string_view letter(HandPrefix h) {
  switch (h) {
    case HandPrefix::Right: return "R";
    case HandPrefix::Left: return "L";
    default: return "";
  }
}

std::optional<model::Color> hand_color(HandPrefix h) {
  switch (h) {
    case HandPrefix::Right: return model::Color{28, 66, 150, 255};
    case HandPrefix::Left: return model::Color{200, 120, 0, 255};
    default: return std::nullopt;
  }
}

std::string label(PianoSymbol symbol, HandPrefix hand, bool editorial) {
  // Pedal signs return here, before hand and editorial are looked at.
  if (!is_finger(symbol)) return std::string(text(symbol));
  std::string s(letter(hand));
  s += text(symbol);
  if (editorial) return "(" + s + ")";
  return s;
}

// Counts 0.6 em for the hand letter and for each parenthesis. An editorial right-hand finger has 3
// extra characters: (1.8 + 0.6) * 0.8 * 0.5 = 0.96 wide and 0.4 high, so 19.2 by 8 at size 20.
std::pair<float, float> half_ratio(PianoSymbol symbol, HandPrefix hand, bool editorial) {
  float prefix = 0;
  if (is_finger(symbol)) {
    const float chars = static_cast<float>(tools::utf8_length(letter(hand))) + (editorial ? 2.0f : 0.0f);
    prefix = 0.6f * chars;
  }
  const float fs = font_scale(symbol);
  return {(prefix + width_em(symbol)) * fs * 0.5f, fs * 0.5f};
}

std::pair<float, float> half_extent(const PianoStampData& d, float scaled_size) {
  auto [hw, hh] = half_ratio(d.symbol, d.hand, d.editorial);
  return {hw * scaled_size, hh * scaled_size};
}

bool hit(const PianoStampData& d, float cx, float cy, float scaled_size, float px, float py) {
  auto [hw, hh] = half_extent(d, scaled_size);
  // A bare digit at size 20 is just 4.8 to each side, so the minimum applies here in ordinary use.
  if (!(hw >= 8.0f)) hw = 8.0f;  // also NaN
  if (!(hh >= 8.0f)) hh = 8.0f;
  return std::fabs(px - cx) <= hw && std::fabs(py - cy) <= hh;
}

std::optional<PianoStampData> flipped(const PianoStampData& d) {
  auto f = flipped(d.symbol);
  if (!f) return std::nullopt;
  PianoStampData out = d;
  out.symbol = *f;
  return out;
}

// Gives no result for pedal symbols, whose label would not show the change.
std::optional<PianoStampData> with_editorial(const PianoStampData& d, bool editorial) {
  if (!is_finger(d.symbol)) return std::nullopt;
  PianoStampData out = d;
  out.editorial = editorial;
  return out;
}

std::pair<PianoSymbol, HandPrefix> fingering_slot(size_t slot) {
  static constexpr HandPrefix hands[] = {HandPrefix::None, HandPrefix::Right, HandPrefix::Left};
  // Slot 7 gives 7 % 5 = 2, Finger3, and 7 / 5 = 1, Right. Slots from 15 on wrap round to the
  // start.
  return {static_cast<PianoSymbol>(slot % 5), hands[(slot / 5) % 3]};
}

PianoSymbol pedal_slot(size_t slot) { return static_cast<PianoSymbol>(5 + slot % 5); }

std::string fingering_slot_label(size_t slot) {
  auto [sym, hand] = fingering_slot(slot);
  return label(sym, hand, false);
}

}  // namespace shared::piano_stamp
