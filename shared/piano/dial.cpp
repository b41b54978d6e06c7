/*
 * Converts drag vectors into slots of round dials and slot numbers into label positions. Angles
 * start at straight up and grow clockwise, with y pointing down, and both directions of the
 * conversion share this convention. A pick passes the dead-zone test, then dial_angle, then
 * dial_slot; the harmony track also keeps its slots between calls.
 */
#include "shared/piano/dial.h"

#include <cmath>

namespace shared::piano {

namespace {
// Each is a full turn divided by the number in its name: 2π / 5 = 1.2566371.
constexpr float kSector5 = 1.2566371f;
constexpr float kSector15 = 0.41887903f;
constexpr float kSector4 = 1.5707964f;
constexpr float kSector8 = 0.7853982f;
constexpr float kSector7 = 0.8975979f;

std::optional<size_t> pick_with(float sector, size_t n, DragVector v) {
  const float d = std::sqrt(v.x * v.x + v.y * v.y);
  // Written as a negated comparison so that a NaN distance also counts as no pick.
  if (!(d >= kDialDeadZone)) return std::nullopt;
  return dial_slot(dial_angle(v), sector, n);
}
}  // namespace

Offset dial_offset(size_t n, size_t i) {
  if (n == 0) n = 1;
  const float t = (static_cast<float>(i) * kTwoPi) / static_cast<float>(n);
  // Slot 0 lies straight up; with n = 4, slot 1 lies at (radius, 0), to the right.
  return {kDialRingRadius * std::sin(t), -kDialRingRadius * std::cos(t)};
}

float dial_angle(DragVector v) {
  // The swapped arguments turn the zero direction from right to up. A drag to the left gives -π/2,
  // which is raised to 3π/2 below.
  float a = std::atan2(v.x, -v.y);
  a = std::fmod(a, kTwoPi);
  if (a < 0) a += kTwoPi;
  return a;
}

size_t dial_slot(float a, float sector, size_t n) {
  const float q = a / sector;
  size_t k = 0;
  // Rounding centres each slot on its own angle, so slot 0 reaches half a sector to either side of
  // up.
  if (q > 0) k = static_cast<size_t>(std::round(q));  // NaN and negatives stay 0
  // Wraps the last half sector back to slot 0: with n = 4 and a = 6.0, q is about 3.82, rounds to
  // 4 and becomes 0.
  return k % n;
}

std::optional<size_t> dial_pick(size_t n, DragVector v) {
  if (n == 0) return std::nullopt;
  return pick_with(kTwoPi / static_cast<float>(n), n, v);
}

std::optional<size_t> pedal_dial_pick(DragVector v) { return pick_with(kSector5, 5, v); }
std::optional<size_t> fingering_dial_pick(DragVector v) { return pick_with(kSector15, 15, v); }
std::optional<size_t> touch_dial_pick(DragVector v) { return pick_with(kSector4, 4, v); }

Offset harmony_offset(HarmonyRing ring, size_t i) {
  const float fi = static_cast<float>(i);
  const bool inner = ring == HarmonyRing::Numerals;
  const float t = inner ? fi * kTwoPi * 0.125f : fi * kTwoPi / 7.0f;
  const float r = inner ? kHarmonyInnerLabelRadius : kHarmonyOuterLabelRadius;
  return {r * std::sin(t), -r * std::cos(t)};
}

void HarmonyDialTrack::track(DragVector v) {
  const float d = std::sqrt(v.x * v.x + v.y * v.y);
  // A drag back into the dead zone, or a non-finite one, leaves the slots as they were.
  if (!std::isfinite(d) || d < kDialDeadZone) return;
  const float a = dial_angle(v);
  if (d < kHarmonyRingBoundary) {
    numeral_slot = dial_slot(a, kSector8, 8);
    figure_slot.reset();
    return;
  }
  // Keeps the numeral chosen in the inner ring while the drag moves outwards. A drag that reaches
  // the outer ring without one takes it from the current angle.
  if (!numeral_slot) numeral_slot = dial_slot(a, kSector8, 8);
  figure_slot = dial_slot(a, kSector7, 7);
}

}  // namespace shared::piano
