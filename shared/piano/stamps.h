#pragma once
// Piano fingering and pedal stamps: label texts, text-box extents, hit test, flipped and
// editorial copies.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shared/piano/records.h"

namespace shared::piano_stamp {

using piano::HandPrefix;
using piano::PianoStampData;
using piano::PianoStampFamily;
using piano::PianoSymbol;

std::string_view text(PianoSymbol s);        // the stamp's own text
std::string_view chip_label(PianoSymbol s);  // dial and chip text
float font_scale(PianoSymbol s);
float width_em(PianoSymbol s);
std::optional<PianoSymbol> flipped(PianoSymbol s);
// "Ped." "*" "U.C." "T.C." "Sost." for the pedal family; the finger digit otherwise.
std::string_view ascii_fallback(PianoSymbol s);

std::string_view letter(HandPrefix h);
std::optional<model::Color> hand_color(HandPrefix h);

std::string label(PianoSymbol symbol, HandPrefix hand, bool editorial);
inline std::string label(const PianoStampData& d) { return label(d.symbol, d.hand, d.editorial); }

// Half width and half height of the text box in units of the stamp's size.
std::pair<float, float> half_ratio(PianoSymbol symbol, HandPrefix hand, bool editorial);
std::pair<float, float> half_extent(const PianoStampData& d, float scaled_size);
// Whether (px, py) lies in the stamp's box centred on (cx, cy); screen points, box at least 8 each way.
bool hit(const PianoStampData& d, float cx, float cy, float scaled_size, float px, float py);

std::optional<PianoStampData> flipped(const PianoStampData& d);
std::optional<PianoStampData> with_editorial(const PianoStampData& d, bool editorial);

// Fingering dial slot s: finger s mod 5 + 1, hand None/Right/Left for s div 5.
std::pair<PianoSymbol, HandPrefix> fingering_slot(size_t slot);
// Pedal dial slot s (0..4): PedalDown, PedalUp, UnaCorda, TreCorde, Sostenuto.
PianoSymbol pedal_slot(size_t slot);
// Fingering dial's slot texts: the hand letter and the digit.
std::string fingering_slot_label(size_t slot);

}  // namespace shared::piano_stamp
