/*
 * Converts between the numbers behind the options bar's widgets and what they show or store, and
 * tracks the open drop-down. The conversions settle NaN and out-of-range input before any cast to
 * an integer.
 */
#include "client/tools/option_values.h"

#include <cmath>
#include <limits>

namespace client::tools::options {

float snap_to_step(float value, float lo, float hi, float step) {
  if (!(hi >= lo)) return lo;
  if (std::isnan(value)) return lo;
  if (value <= lo) return lo;
  if (value >= hi) value = hi;
  if (!(step > 0.0f)) return value;
  const double k = std::round((static_cast<double>(value) - lo) / step);
  double v = lo + k * step;
  // Rounding can step past hi when the range is not a whole number of steps. With 0..10 and step
  // 4, a value of 10 rounds to 12 and falls back to 8, the last step inside.
  if (v > hi) v = lo + std::floor((static_cast<double>(hi) - lo) / step) * step;
  return static_cast<float>(v);
}

std::string slider_text(float value) {
  if (!std::isfinite(value)) return "0";
  const double r = std::round(static_cast<double>(value));
  return std::to_string(static_cast<long long>(r == 0.0 ? 0.0 : r));
}

uint32_t pct_of(float value) {
  const double v = std::round(static_cast<double>(value) * 100.0);  // half away from zero
  if (!(v > 0.0)) return 0;
  // Tested before the cast, since converting a double beyond the integer's range is undefined.
  if (v >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

std::string pct_text(float value) { return std::to_string(pct_of(value)) + "%"; }

uint8_t highlighter_picked_alpha(uint8_t alpha) { return alpha < kHighlighterMinAlpha ? kHighlighterMinAlpha : alpha; }

uint8_t opacity_alpha(float value) {
  if (std::isnan(value)) return 0;
  const double v = std::round(static_cast<double>(value) * 255.0);
  return static_cast<uint8_t>(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
}

std::string_view articulation_label(std::string_view code) {
  // The result here views the caller's text and lives only as long as that does.
  if (code == "H" || code == "P" || code == "S") return code;
  return "None";
}

std::string_view fraction_label(std::string_view fraction) {
  if (fraction == "½" || fraction == "⅓" || fraction == "⅔") return fraction;
  return "Full";
}

void OpenDropdown::toggle(std::string_view id) {
  if (is_open(id))
    open_id.reset();
  else
    open_id = std::string(id);
}

}  // namespace client::tools::options
