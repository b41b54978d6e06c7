/*
 * Formats a voice clip's elapsed time and tests it against the warning and stop thresholds.
 */
#include "shared/audio_limits/audio_limits.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace shared::audio_limits {

std::string countdown_label(float elapsed_secs) {
  // NaN becomes 0 because clamp would let it through to the integer cast. 61.5 becomes 30 and
  // shows "00:30 / 00:30".
  float s = std::isnan(elapsed_secs) ? 0.0f : std::clamp(elapsed_secs, 0.0f, kMaxRecordingSecs);
  auto whole = static_cast<unsigned>(s);
  return fmt::format("{:02}:{:02} / {:02}:{:02}", whole / 60, whole % 60, 0, 30);
}

bool is_in_warning_band(float elapsed_secs) { return elapsed_secs >= kWarningSecs; }

bool reached_limit(bool active, float elapsed_secs) { return active && elapsed_secs >= kMaxRecordingSecs; }

}  // namespace shared::audio_limits
