/*
 * Maps a drag vector to a stamp choice. Each function tests the dead zone first, then turns the
 * drag angle into a sector number or range.
 */
#include "shared/model/stamp_pick.h"

#include <algorithm>
#include <cmath>

namespace shared::model {

namespace {
constexpr double kDeg = 180.0 / 3.14159265358979323846;
double length(float dx, float dy) { return std::hypot(double(dx), double(dy)); }
// With y down, angles grow clockwise on screen: right is 0, down 90, up -90.
double screen_angle(float dx, float dy) { return std::atan2(double(dy), double(dx)) * kDeg; }
// a mod 360 in [0, 360).
double wrap(double a) {
  // fmod keeps the sign of a, hence the shift for negative remainders.
  double r = std::fmod(a, 360.0);
  return r < 0 ? r + 360.0 : r;
}
// 0 up, 1 right, 2 down, 3 left; [-135, -45) up, [-45, 45) right, [45, 135) down, else left.
int quadrant(float dx, float dy) {
  const double a = screen_angle(dx, dy);
  if (a >= -135 && a < -45) return 0;
  if (a >= -45 && a < 45) return 1;
  if (a >= 45 && a < 135) return 2;
  return 3;
}
}  // namespace

std::optional<VemuFinger> vemu_finger_from_vector(float dx, float dy) {
  // Written as a negated >= so that a NaN length also counts as too short.
  if (!(length(dx, dy) >= kVemuDeadZone)) return std::nullopt;
  constexpr VemuFinger kBy[] = {VemuFinger::P, VemuFinger::I, VemuFinger::M, VemuFinger::A};
  return kBy[quadrant(dx, dy)];
}

std::optional<LhFinger> lh_finger_from_vector(float dx, float dy) {
  // A short drag still picks a finger here, so the result is never empty.
  if (!(length(dx, dy) >= kLhDeadZone)) return LhFinger::F0;
  constexpr LhFinger kBy[] = {LhFinger::F1, LhFinger::F2, LhFinger::F3, LhFinger::F4};
  return kBy[quadrant(dx, dy)];
}

StringNumber string_number_from_vector(float dx, float dy) {
  if (!(length(dx, dy) >= kStringDeadZone)) return StringNumber::S1;
  // Adding 90 moves straight up to 0; a drag to the right gives 90, k = 1 and S2.
  const double a = wrap(screen_angle(dx, dy) + 90.0);
  // A tiny negative angle plus 360 can round to 360, which would give 6.
  const int k = std::min(5, int(a / 60.0));
  return static_cast<StringNumber>(k);
}

std::optional<Accidental> accidental_from_vector(float dx, float dy) {
  if (!(length(dx, dy) >= kAccidentalDeadZone)) return std::nullopt;
  // Adding 150 puts straight up at 60, the middle of the sharp's range.
  const double a = wrap(screen_angle(dx, dy) + 150.0);
  if (a < 120) return Accidental::Sharp;
  if (a < 240) return Accidental::Flat;
  return Accidental::Natural;
}

}  // namespace shared::model
