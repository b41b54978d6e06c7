#pragma once
// Touch and harmony marks: label texts, display list, hit test, voice copies and the harmony
// dial's slot texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shared/piano/dial.h"
#include "shared/piano/records.h"
#include "shared/tools/guide_layout.h"

namespace shared::piano_interactive {

using piano::Figure;
using piano::HarmonyMark;
using piano::Numeral;
using piano::PianoMark;
using piano::PianoMarkData;
using piano::TouchMark;
using piano::VoiceBalance;

std::string_view label(TouchMark t);
std::string_view label(Numeral n);  // dial text
std::string_view text(Numeral n);   // text in a placed mark
std::string_view label(Figure f);   // dial text
std::string_view chip_label(VoiceBalance v);
std::string_view letter(VoiceBalance v);  // empty for None
VoiceBalance next(VoiceBalance v);

struct Figures {
  uint8_t upper = 0;
  std::optional<uint8_t> lower;
  bool operator==(const Figures&) const = default;
};
std::optional<Figures> figures(const HarmonyMark& h);
inline bool cadential(const HarmonyMark& h) { return h.figure == Figure::Cad64; }

std::string label(const HarmonyMark& h);
std::string label(const PianoMark& m);

std::optional<PianoMarkData> with_voice(const PianoMarkData& d, VoiceBalance v);

// Display list of a mark centred on (x, y) at the given size; a size that is not a finite
// positive number counts as 20. Only polylines and texts are filled.
tools::GuideLayout layout(const PianoMark& m, float x, float y, float size);
void layout_into(const PianoMark& m, float x, float y, float size, tools::GuideLayout& out);
tools::Rect layout_bounds(const PianoMark& m, float x, float y, float size);

// Whether (px, py) is on a mark centred on (cx, cy); screen points; the box is symmetric
// around the centre and at least 8 each way.
bool hit(const PianoMark& m, float cx, float cy, float scaled_size, float px, float py);

// Harmony dial slot texts; empty beyond the ring.
std::string_view ring_label(piano::HarmonyRing ring, size_t slot);
inline std::string_view label(piano::HarmonyRing ring, size_t slot) { return ring_label(ring, slot); }

struct ResolvedHarmony {
  Numeral numeral = Numeral::I;
  std::optional<Figure> figure;
  bool operator==(const ResolvedHarmony&) const = default;
};
std::optional<ResolvedHarmony> resolve(const piano::HarmonyDialTrack& t);

}  // namespace shared::piano_interactive
