#pragma once
// One recording session of the audio tool.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/result.h"

namespace client::audio {

class AudioRecorder {
 public:
  virtual ~AudioRecorder() = default;
  // Ends capture and gives the clip as a 16 kHz mono 16-bit PCM WAV file, or an error text
  // (an empty capture is an error). The recorder is finished afterwards.
  virtual shared::Result<std::vector<uint8_t>> stop() = 0;
};

}  // namespace client::audio
