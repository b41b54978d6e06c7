#pragma once
// Geometry and texts of guitar chord diagrams: fret and start limits, the box in multiples of the
// diagram size, hit and tap mapping, tunings with their badge, position numerals, finger and
// open/mute labels and the editor's cycles.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/tools/guide_layout.h"

namespace shared::fretboard {

using tools::Point;

struct BoxSize {
  float width = 0;
  float height = 0;
  bool operator==(const BoxSize&) const = default;
};

// A tapped cell: string 1..6 and a fret row, or kMarkerRow for the open/mute band above the grid.
struct Cell {
  uint8_t string = 1;
  uint8_t row = 0;
  bool operator==(const Cell&) const = default;
};
inline constexpr uint8_t kMarkerRow = 255;

using Tuning = std::span<const std::string>;

uint8_t clamp_frets(uint8_t requested);
uint8_t clamp_starting_fret(uint8_t fret);

float string_gap(float s);
float string_x(uint8_t string, float s);
float fret_gap(float s);
float fret_y(uint32_t row, float s);
float dot_y(uint32_t row, float s);
bool draws_nut(uint8_t starting_fret);

Point grid_origin(uint8_t starting_fret, Tuning tuning, float s);
BoxSize diagram_box(uint8_t fret_count, uint8_t starting_fret, Tuning tuning, float s);
bool diagram_hit(uint8_t fret_count, uint8_t starting_fret, Tuning tuning, Point point, Point origin, float s);
std::optional<Cell> nearest_cell(uint8_t fret_count, uint8_t starting_fret, Tuning tuning, Point point, Point origin,
                                 float s);
float editor_size(float s);

std::optional<std::string_view> position_label(uint8_t starting_fret);

// The tuning presets, in table order.
inline constexpr size_t kTuningPresetCount = 4;
std::string_view preset_row_name(size_t row);
std::vector<std::string> preset_tuning(size_t row);
bool is_standard(Tuning tuning);
std::optional<std::string_view> preset_name(Tuning tuning);
std::optional<std::string> tuning_badge(Tuning tuning);

std::optional<std::string_view> finger_label(uint8_t finger);
std::optional<std::string_view> marker_label(uint8_t open_mute);
std::optional<uint8_t> next_finger(uint8_t finger);
uint8_t next_marker(uint8_t open_mute);

}  // namespace shared::fretboard
