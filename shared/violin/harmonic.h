#pragma once
// Rules of harmonic marks: interval and string tables, pitch names, styles, the sounding-pitch
// label, the diamond display list and the hit test.
#include <optional>
#include <string>
#include <string_view>

#include "shared/tools/guide_layout.h"
#include "shared/violin/records.h"

namespace shared::violin {

std::string_view chip_label(TouchInterval interval);
uint8_t sounding_semitones(TouchInterval interval);
uint8_t staff_steps(TouchInterval interval);
TouchInterval next(TouchInterval interval);

std::string_view name(ViolinString string);
Pitch open_pitch(ViolinString string);
ViolinString next(ViolinString string);
std::optional<ViolinString> from_open_pitch(Pitch pitch);

namespace pitch {
inline constexpr Pitch kLowestStopped = 55;
inline constexpr Pitch kHighestStopped = 96;
Pitch clamp_stopped(Pitch p);
Pitch stepped(Pitch p, int semitones);
std::string name(Pitch p);
}  // namespace pitch

HarmonicStyle sanitized(const HarmonicStyle& style);
// The stopped pitch a new mark of this style gets.
Pitch stopped(const HarmonicStyle& style);

ViolinHarmonicData from_style(std::string id, std::string author, uint16_t page_index, const HarmonicStyle& style,
                              model::Color color, Point pos);
ViolinHarmonicData with_style(const ViolinHarmonicData& record, const HarmonicStyle& style);
// The style that shows this record; what the record cannot tell comes from `fallback`.
HarmonicStyle style_of(const ViolinHarmonicData& record, const HarmonicStyle& fallback);

std::optional<std::string> sounding_label(const ViolinHarmonicData& record);

void layout_at_into(tools::GuideLayout& out, const ViolinHarmonicData& record, float x, float y, float s);
tools::GuideLayout layout_at(const ViolinHarmonicData& record, float x, float y, float s);
tools::GuideLayout layout(const ViolinHarmonicData& record, float page_width, float page_height);
// bounds(layout_at(record, x, y, s)) without building the layout.
tools::Rect layout_bounds(const ViolinHarmonicData& record, float x, float y, float s);

bool hit(const ViolinHarmonicData& record, float page_width, float page_height, float px, float py, float unit);

}  // namespace shared::violin
