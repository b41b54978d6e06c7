#pragma once
// Our RIFF WAVE reader (chunks in any order, odd sizes padded, extensible PCM) and the writer of
// voice clips (16 kHz, mono, 16-bit PCM), plus the resampling rule shared by capture and playback.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shared/result.h"

namespace client::audio {

inline constexpr uint32_t kClipRate = 16000;

struct WavFormat {
  uint16_t tag = 0;  // 1 integer PCM, 3 float (an extensible file gives its sub-format's)
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
};

struct WavView {
  WavFormat format;
  std::span<const uint8_t> data;  // the data chunk, cut at the end of the file
};

shared::Result<WavView> parse_wav(std::span<const uint8_t> bytes);

// A canonical 44-byte-header clip at 16 kHz mono; each sample clamped to -1..1, scaled by 32767
// and truncated toward zero (NaN gives 0).
shared::Result<std::vector<uint8_t>> encode_clip(std::span<const float> samples);

// Linear rules: means of the covered samples going down, interpolation going up.
std::vector<float> resample(std::span<const float> samples, uint32_t from, uint32_t to);

struct DecodedAudio {
  std::vector<float> samples;  // one per frame, the mean of its channels
  uint32_t sample_rate = 0;
};

inline constexpr const char* kEmptyClipText =
    "Audio recording is empty — no sound was captured. Check your microphone settings.";
inline constexpr double kMaxClipSecs = 600.0;

// 16-bit integer clips only; others, and clips without a sample, give kEmptyClipText; a file that
// does not parse, has no channel or rate, or lasts over 10 minutes gives "Failed to decode audio: …".
shared::Result<DecodedAudio> decode_wav_samples(std::span<const uint8_t> bytes);

}  // namespace client::audio
