/*
 * Turns pointer offsets and hold times into choices for the pen's dial and stamp ring, and gives
 * the ring's glyphs and id prefix for a tool. Both kinds of pick end in sector, which maps a
 * vector to a slice; dial_sector and click_pick add a distance check before it. The functions keep
 * no state, so a result depends on the arguments alone.
 */
#include "client/tools/magic_pen_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace client::magic_pen {

std::optional<size_t> sector(size_t n, float dx, float dy) {
  if (n == 0 || !(std::hypot(dx, dy) >= kDeadZone)) return std::nullopt;
  const float two_pi = 2.0f * std::numbers::pi_v<float>;
  const float slice = two_pi / float(n);
  // The quarter turn puts zero straight up and the half slice centres slice 0 there. With n = 4,
  // the vector (50, 0) gives 135 degrees, which over 90 is 1.5, so slice 1.
  float a = std::atan2(dy, dx) + std::numbers::pi_v<float> / 2.0f + slice / 2.0f;
  a = std::fmod(a, two_pi);
  if (a < 0.0f) a += two_pi;
  const float k = std::floor(a / slice);
  if (!(k >= 0.0f)) return 0;
  // Rounding can bring the quotient up to n, so the index is held to the last slice.
  return std::min(size_t(k), n - 1);
}

std::optional<size_t> dial_sector(size_t n, shared::tools::Point centre, shared::tools::Point press,
                                  shared::tools::Point p) {
  if (!(std::hypot(p.x - press.x, p.y - press.y) >= kDeadZone)) return std::nullopt;
  return sector(n, p.x - centre.x, p.y - centre.y);
}

float spoke_offset(size_t i, size_t n) {
  return float(i) * 2.0f * std::numbers::pi_v<float> / float(n) - std::numbers::pi_v<float> / 2.0f;
}

Dwell classify_dwell(float travel, double held) {
  // The negated test also turns away a NaN travel.
  if (!(travel <= kDwellTravel)) return {};
  if (held >= kDwellSeconds) return {Dwell::Kind::Open, 0.0};
  return {Dwell::Kind::Wait, kDwellSeconds - held};
}

std::optional<size_t> click_pick(size_t n, float dx, float dy) {
  if (std::hypot(dx, dy) > kCancelDistance) return std::nullopt;
  return sector(n, dx, dy);
}

bool has_stamp_ring(ToolType t) {
  return t == ToolType::VemuStamp || t == ToolType::LhFingering || t == ToolType::StringNumber ||
         t == ToolType::Accidental;
}

std::vector<std::string_view> ring_glyphs(ToolType t) {
  switch (t) {
    case ToolType::VemuStamp: return {"p", "i", "m", "a", "X"};
    case ToolType::LhFingering: return {"1", "2", "3", "4", "0", "X"};
    case ToolType::StringNumber: return {"1", "2", "3", "4", "5", "6", "X"};
    case ToolType::Accidental: return {"\u266F", "\u266D", "\u266E"};
    default: return {};
  }
}

std::string_view stamp_id_prefix(ToolType t) {
  switch (t) {
    case ToolType::VemuStamp: return "vemu";
    case ToolType::LhFingering: return "lh";
    case ToolType::StringNumber: return "string";
    case ToolType::Accidental: return "accidental";
    default: return "stamp";
  }
}

}  // namespace client::magic_pen
