/*
 * Computes the layout of a fretboard diagram, maps a point back to a string and fret, and supplies
 * its label texts. Lengths are fractions of the size s, so the drawing and hit-test functions must
 * share the same bands. The label band at the left exists only from starting fret 2, and the badge
 * band above the marker row only for a non-standard tuning. Both therefore shift the grid origin,
 * the box and the cell lookup together.
 */
#include "shared/fretboard/geometry.h"

#include <algorithm>
#include <cmath>

namespace shared::fretboard {

namespace {

constexpr float kLabelBand = 0.34f;
constexpr float kMarkerBand = 0.19f;
constexpr float kBadgeBand = 0.17f;
constexpr float kStringGap = 0.2f;
constexpr float kFretGap = 0.28f;

// Shares its row index with kPresetNotes, so the two tables must keep the same order.
constexpr std::array<std::string_view, kTuningPresetCount> kPresetNames = {"Standard", "Drop D", "Lute",
                                                                          "Double Drop D"};
constexpr std::array<std::array<std::string_view, 6>, kTuningPresetCount> kPresetNotes = {{
    {"E", "B", "G", "D", "A", "E"},
    {"E", "B", "G", "D", "A", "D"},
    {"E", "B", "F\u266F", "D", "A", "E"},
    {"D", "B", "G", "D", "A", "D"},
}};

constexpr std::array<std::string_view, 18> kNumerals = {"II",   "III", "IV",  "V",    "VI",    "VII",
                                                        "VIII", "IX",  "X",   "XI",   "XII",   "XIII",
                                                        "XIV",  "XV",  "XVI", "XVII", "XVIII", "XIX"};

// Needs a tuning of exactly six entries; the callers test the size first.
bool matches(Tuning tuning, size_t row) {
  for (size_t i = 0; i < 6; ++i)
    if (tuning[i] != kPresetNotes[row][i]) return false;
  return true;
}

float label_band(uint8_t starting_fret, float s) { return starting_fret >= 2 ? kLabelBand * s : 0.0f; }
float badge_band(Tuning tuning, float s) { return is_standard(tuning) ? 0.0f : kBadgeBand * s; }

}  // namespace

// Only 4 and 5 rows exist: 0 gives 4 and 9 gives 5.
uint8_t clamp_frets(uint8_t requested) { return requested >= 5 ? 5 : 4; }

uint8_t clamp_starting_fret(uint8_t fret) {
  if (fret == 0) return 1;
  return std::min<uint8_t>(fret, 19);
}

float string_gap(float s) { return kStringGap * s; }

float string_x(uint8_t string, float s) {
  const int k = std::clamp<int>(string, 1, 6);
  // String 6 lies at x = 0 and string 1 at five gaps, which is the full width s.
  return kStringGap * s * static_cast<float>(6 - k);
}

float fret_gap(float s) { return kFretGap * s; }
float fret_y(uint32_t row, float s) { return static_cast<float>(row) * fret_gap(s); }
// Dots sit halfway between two fret lines: row 0 at s = 100 gives 14.
float dot_y(uint32_t row, float s) { return fret_y(row, s) + fret_gap(s) / 2.0f; }
bool draws_nut(uint8_t starting_fret) { return starting_fret < 2; }

Point grid_origin(uint8_t starting_fret, Tuning tuning, float s) {
  return {label_band(starting_fret, s), kMarkerBand * s + badge_band(tuning, s)};
}

BoxSize diagram_box(uint8_t fret_count, uint8_t starting_fret, Tuning tuning, float s) {
  // The five string gaps of 0.2 add up to s, hence the plain s in the width.
  return {s + label_band(starting_fret, s),
          kFretGap * s * static_cast<float>(clamp_frets(fret_count)) + kMarkerBand * s + badge_band(tuning, s)};
}

bool diagram_hit(uint8_t fret_count, uint8_t starting_fret, Tuning tuning, Point p, Point o, float s) {
  const BoxSize b = diagram_box(fret_count, starting_fret, tuning, s);
  // The margin of 2 is a fixed distance and does not grow with s.
  return o.x - 2.0f <= p.x && p.x <= o.x + b.width + 2.0f && o.y - 2.0f <= p.y && p.y <= o.y + b.height + 2.0f;
}

// With s = 100, starting fret 1, standard tuning and o at zero, the point (41, 50) gives c = 41 /
// 20 = 2.05, so column 2 and string 4. Then dy = 50 - 19 = 31, and 31 / 28 rounds down to row 1.
std::optional<Cell> nearest_cell(uint8_t fret_count, uint8_t starting_fret, Tuning tuning, Point p, Point o,
                                 float s) {
  // Written as negated comparisons, here and below, so that NaN is turned away too; zero would
  // divide by zero.
  if (!(s > 0.0f)) return std::nullopt;
  const float c = (p.x - o.x - label_band(starting_fret, s)) / (kStringGap * s);
  if (!(c >= -0.5f && c <= 5.5f)) return std::nullopt;
  // The clamp is needed at the outer edges: 5.5 rounds to 6 and -0.5 to -1.
  const int column = std::clamp(static_cast<int>(std::round(c)), 0, 5);
  const auto string = static_cast<uint8_t>(6 - column);
  const float dy = p.y - o.y - (kMarkerBand * s + badge_band(tuning, s));
  if (dy < 0.0f) {
    // Just above the grid lies the marker row; anything higher, such as the badge band, is no
    // cell.
    if (dy >= -kMarkerBand * s) return Cell{string, kMarkerRow};
    return std::nullopt;
  }
  const float row = std::floor(dy / (kFretGap * s));
  if (!(row < static_cast<float>(clamp_frets(fret_count)))) return std::nullopt;
  return Cell{string, static_cast<uint8_t>(row)};
}

// The minimum of 190 holds up to s = 47.5.
float editor_size(float s) { return std::max(4.0f * s, 190.0f); }

std::optional<std::string_view> position_label(uint8_t starting_fret) {
  if (starting_fret < 2) return std::nullopt;
  // The table starts at fret 2, so fret 5 reads index 3, "V", and the cap of 19 reads the last
  // entry.
  return kNumerals[std::min<uint8_t>(starting_fret, 19) - 2];
}

// A row past the end falls back to the last preset.
std::string_view preset_row_name(size_t row) { return kPresetNames[std::min(row, kTuningPresetCount - 1)]; }

std::vector<std::string> preset_tuning(size_t row) {
  const auto& notes = kPresetNotes[std::min(row, kTuningPresetCount - 1)];
  return {notes.begin(), notes.end()};
}

// A tuning without exactly six entries counts as standard and so gets neither a badge nor a badge
// band.
bool is_standard(Tuning tuning) { return tuning.size() != 6 || matches(tuning, 0); }

std::optional<std::string_view> preset_name(Tuning tuning) {
  if (tuning.size() != 6) return kPresetNames[0];
  for (size_t row = 0; row < kTuningPresetCount; ++row)
    if (matches(tuning, row)) return kPresetNames[row];
  return std::nullopt;
}

std::optional<std::string> tuning_badge(Tuning tuning) {
  if (is_standard(tuning)) return std::nullopt;
  // Index 5 exists because is_standard has already answered for other sizes. The notes are joined
  // from last to first, so Drop D reads "D A D G B E".
  std::string text = tuning[5];
  for (size_t i = 5; i-- > 0;) {
    text += ' ';
    text += tuning[i];
  }
  return text;
}

std::optional<std::string_view> finger_label(uint8_t finger) {
  static constexpr std::array<std::string_view, 5> labels = {"1", "2", "3", "4", "T"};
  if (finger < 1 || finger > 5) return std::nullopt;
  return labels[finger - 1];
}

std::optional<std::string_view> marker_label(uint8_t open_mute) {
  if (open_mute == 1) return "O";
  if (open_mute == 2) return "X";
  return std::nullopt;
}

// Steps 0 to 5 one at a time; from 5 on there is no next finger, which ends the cycle.
std::optional<uint8_t> next_finger(uint8_t finger) {
  if (finger < 5) return static_cast<uint8_t>(finger + 1);
  return std::nullopt;
}

// Cycles 0, 1, 2 and back to 0, matching marker_label's blank, "O" and "X"; a value above 2 also
// returns to 0.
uint8_t next_marker(uint8_t open_mute) {
  if (open_mute == 0) return 1;
  if (open_mute == 1) return 2;
  return 0;
}

}  // namespace shared::fretboard
