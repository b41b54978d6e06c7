#pragma once
// The 30-second limit of a voice clip and its countdown.
#include <string>

namespace shared::audio_limits {

inline constexpr float kMaxRecordingSecs = 30.0f;
inline constexpr float kWarningSecs = 25.0f;

// "MM:SS / 00:30" of the elapsed seconds, clamped to 0..30 and truncated.
std::string countdown_label(float elapsed_secs);
bool is_in_warning_band(float elapsed_secs);
// Whether an active recording has reached the limit.
bool reached_limit(bool active, float elapsed_secs);

}  // namespace shared::audio_limits
