#pragma once
// Radial press-drag-release dials of the piano tools: label offsets around the press point,
// the slot a drag vector picks, and the two-ring harmony dial's track. Screen points, f32.
#include <cstddef>
#include <optional>
#include <utility>

namespace shared::piano {

inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kDialRingRadius = 64.0f;
inline constexpr float kDialDeadZone = 14.0f;
inline constexpr float kHarmonyRingBoundary = 76.0f;
inline constexpr float kHarmonyInnerLabelRadius = 50.0f;
inline constexpr float kHarmonyOuterLabelRadius = 100.0f;

struct DragVector {
  float x = 0;
  float y = 0;
};

using Offset = std::pair<float, float>;

// Label centre of slot i on an n-slot ring; slot 0 straight up, the others clockwise.
Offset dial_offset(size_t n, size_t i);

// The slot of an n-slot dial that the drag picks; none inside the dead zone.
std::optional<size_t> dial_pick(size_t n, DragVector v);

std::optional<size_t> pedal_dial_pick(DragVector v);      // 5 slots (also the hand-shape dial)
std::optional<size_t> fingering_dial_pick(DragVector v);  // 15 slots
std::optional<size_t> touch_dial_pick(DragVector v);      // 4 slots

// Direction of a vector: 0 straight up, clockwise, in [0, 2pi).
float dial_angle(DragVector v);
// Nearest integer of a / sector (halves away from zero; negative or NaN counts as 0), mod n.
size_t dial_slot(float a, float sector, size_t n);

enum class HarmonyRing { Numerals, Figures };
constexpr size_t ring_len(HarmonyRing r) { return r == HarmonyRing::Numerals ? 8 : 7; }
constexpr size_t len(HarmonyRing r) { return ring_len(r); }
Offset harmony_offset(HarmonyRing ring, size_t i);

struct HarmonyDialTrack {
  std::optional<size_t> numeral_slot;  // 0..7, inner ring
  std::optional<size_t> figure_slot;   // 0..6, outer ring; only with a numeral slot

  void track(DragVector v);
  bool is_tap() const { return !numeral_slot.has_value(); }
  void reset() { *this = {}; }
  bool operator==(const HarmonyDialTrack&) const = default;
};

}  // namespace shared::piano
