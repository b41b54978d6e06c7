/*
 * Turns a stored keyboard record into page geometry and edits its dots, through free functions
 * that take the PianoKeyboardData as an argument. Editing calls such as tap_key and transpose work
 * on the record they are given, while layout, hit and dot_label take it as const. The constexpr
 * helpers split octave counts at the same point, below 3 or not, so key range, white-key count and
 * width describe the same drawing.
 */
#pragma once
// Keyboard diagrams: sanitising, presets, taps, transposition, octave and scale steps, and the
// geometry (box, placement, hit test, key under a point, display list).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/piano/records.h"
#include "shared/tools/guide_layout.h"

namespace shared::piano_keyboard {

using piano::KeyboardHand;
using piano::KeyboardPreset;
using piano::KeyDot;
using piano::KeyLabels;
using piano::PianoKeyboardData;

inline constexpr std::array<KeyboardPreset, 5> kPresetsInDialOrder = {
    KeyboardPreset::FiveFinger, KeyboardPreset::TriadRoot, KeyboardPreset::Triad1st, KeyboardPreset::Triad2nd,
    KeyboardPreset::Octave};
inline constexpr float kBoxHeight = 46.0f;

std::string_view label(KeyboardPreset p);
std::string_view chip_label(KeyboardPreset p);
std::string_view chip_label(KeyLabels l);
std::string_view chip_label(KeyboardHand h);
std::string_view pitch_name(uint8_t key);

std::vector<KeyDot> dots(KeyboardPreset p, KeyboardHand hand);

uint8_t clamp_octaves(uint8_t o);
uint8_t next_octaves(uint8_t o);
float clamp_scale(float s);
float next_scale(float s);
std::string scale_label(float s);

// The highest key is the closing C, so two octaves cover keys 0 to 24, which is 25 keys. A count
// of 0 or 1 gives the two-octave answer, and 4 or more the three-octave one.
constexpr uint8_t top_key(uint8_t octaves) { return octaves < 3 ? 24 : 36; }
constexpr uint32_t white_keys(uint8_t octaves) { return octaves < 3 ? 15 : 22; }
// Both widths work out as 7 per white key plus 4: 15 * 7 + 4 = 109 and 22 * 7 + 4 = 158.
constexpr float box_w(uint8_t octaves) { return octaves < 3 ? 109.0f : 158.0f; }
// Bits 1, 3, 6, 8 and 10 of the mask are set, the black keys counted from C. Key 15 gives 15 % 12
// = 3, so it is black.
constexpr bool is_black(uint8_t key) { return (0x54Au >> (key % 12)) & 1u; }
uint32_t white_index(uint8_t key);
float key_x(uint8_t key);

PianoKeyboardData sanitized(const PianoKeyboardData& d);
PianoKeyboardData from_preset(std::string id, std::string author, uint16_t page_index, KeyboardPreset preset,
                              uint8_t octaves, model::PagePoint pos, float scale, KeyLabels labels,
                              KeyboardHand hand, model::Color color);
void set_octaves(PianoKeyboardData& d, uint8_t octaves);
void tap_key(PianoKeyboardData& d, uint8_t key);
void transpose(PianoKeyboardData& d, int8_t delta);
std::string dot_label(const PianoKeyboardData& d, uint8_t key, uint8_t finger);
inline bool is_blank(const PianoKeyboardData& d) { return d.keys.empty(); }

std::pair<float, float> box_size(uint8_t octaves, float scale);
float editor_multiplier(uint8_t octaves);
model::PagePoint placement_pos(uint8_t octaves, float x, float y, float scale, float page_w, float page_h);

// Page units; the margin is twice the tolerance (2 when it is not finite and positive).
bool hit(const PianoKeyboardData& d, float page_w, float page_h, float px, float py, float tolerance);
std::optional<uint8_t> nearest_key(uint8_t octaves, float ox, float oy, float scale, float px, float py);

tools::GuideLayout layout(const PianoKeyboardData& d, float page_w, float page_h);
tools::GuideLayout layout_at(const PianoKeyboardData& d, float x, float y, float scale);
// The same, into a layout whose storage is reused.
void layout_into(const PianoKeyboardData& d, float page_w, float page_h, tools::GuideLayout& out);
void layout_at_into(const PianoKeyboardData& d, float x, float y, float scale, tools::GuideLayout& out);

}  // namespace shared::piano_keyboard
