#pragma once
// How a recorder or player reaches sound: the default device, a clock-driven stand-in, or nothing.
#include <cstdint>

namespace client::audio {

enum class AudioMode : uint8_t { Device = 0, Synthetic = 1, NoDevice = 2 };

constexpr AudioMode audio_mode_from_byte(uint8_t b) {
  return b == 0 ? AudioMode::Device : b == 1 ? AudioMode::Synthetic : AudioMode::NoDevice;
}

}  // namespace client::audio
