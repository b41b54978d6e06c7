/*
 * Declares the operations on a fingerboard record and the geometry they share. Functions that take
 * an origin and s work in the caller's units, so the same grid serves the page and an enlarged
 * editor; those that take a page size derive both from the record. Edits change the record in
 * place, while from_preset, with_preset and sanitized return a new one.
 */
#pragma once
// Rules of violin fingerboard diagrams: the six hand-shape presets, the sanitiser, the grid
// editor's taps, the scale cycle, placement, hit, tap-to-cell mapping and the display list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/tools/guide_layout.h"
#include "shared/violin/records.h"

namespace shared::violin {

using StringDots = std::array<std::vector<FingerboardDot>, 4>;

// Presets
std::string_view label(FingerboardPreset preset);
std::string_view chip_label(FingerboardPreset preset);
uint8_t position_window(FingerboardPreset preset);
std::array<uint8_t, 4> slots(FingerboardPreset preset);
StringDots string_dots(FingerboardPreset preset);
inline constexpr std::array<FingerboardPreset, 6> kFingerboardPresets = {
    FingerboardPreset::FirstHigh2, FingerboardPreset::FirstLow2, FingerboardPreset::FirstLow1,
    FingerboardPreset::FirstHigh3, FingerboardPreset::Third,     FingerboardPreset::Fifth};

// A tap on a dot position; its fields are the arguments tap_dot expects.
struct DotCell {
  uint8_t string = 0;
  uint8_t slot = 0;
  bool operator==(const DotCell&) const = default;
};
// A tap between lower_slot and the slot after it; its fields are the arguments toggle_bracket
// expects.
struct BracketCell {
  uint8_t string = 0;
  uint8_t lower_slot = 0;
  bool operator==(const BracketCell&) const = default;
};
using FingerboardCell = std::variant<DotCell, BracketCell>;

// Records
ViolinFingerboardData from_preset(std::string id, std::string author, uint16_t page_index, Point pos,
                                  FingerboardPreset preset, model::Color color, float scale);
ViolinFingerboardData with_preset(const ViolinFingerboardData& data, FingerboardPreset preset);
// Repairs dots, brackets, window and scale and leaves the other fields as they are.
ViolinFingerboardData sanitized(const ViolinFingerboardData& data);
// Ignores a string above 3 and treats a slot above 7 as 7.
void tap_dot(ViolinFingerboardData& data, uint8_t string, uint8_t slot);
bool toggle_bracket(ViolinFingerboardData& data, uint8_t string, uint8_t lower_slot);
uint8_t suggested_finger(const ViolinFingerboardData& data, uint8_t string, uint8_t slot);
bool is_blank(const ViolinFingerboardData& data);

// Expects each string's dots in ascending slot order.
std::vector<HalfStepBracket> auto_brackets(const StringDots& dots);

float clamp_scale(float x);
float next_scale(float x);
// The percentage is taken after clamping, so 2.0 reads "150%".
std::string scale_label(float x);

// Box size at scale 1, in the units that s multiplies.
inline constexpr float kBoxWidth = 51.0f;
inline constexpr float kBoxHeight = 78.0f;
// Scale at which the 51-unit box becomes 180 wide.
inline constexpr float editor_multiplier = 180.0f / 51.0f;

tools::Point box_size(float s);
tools::Point origin(const ViolinFingerboardData& data, float page_width, float page_height);
float string_x(float ox, uint8_t string, float s);
float dot_y(float top, uint8_t slot, float s);
float bracket_anchor(float ox, uint8_t string, float s);

Point placement_pos(Point pointer, float scale, float page_width, float page_height);
bool hit(const ViolinFingerboardData& data, float page_width, float page_height, tools::Point point, float unit);
// Empty outside the grid area; the origin and s must be those the diagram was drawn with.
std::optional<FingerboardCell> nearest_cell(tools::Point origin, float s, tools::Point point);

// Uses s as given and ignores the record's own scale and position; layout_into supplies both from
// the record.
void layout_at_into(tools::GuideLayout& out, const ViolinFingerboardData& data, tools::Point origin, float s);
tools::GuideLayout layout_at(const ViolinFingerboardData& data, tools::Point origin, float s);
void layout_into(tools::GuideLayout& out, const ViolinFingerboardData& data, float page_width, float page_height);
tools::GuideLayout layout(const ViolinFingerboardData& data, float page_width, float page_height);

}  // namespace shared::violin
