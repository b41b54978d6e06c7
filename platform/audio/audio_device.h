#pragma once
// The audio device layer: the default capture and playback device of one host, each stream
// driven by one I/O thread of its own that hands interleaved buffers to a callback.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shared/result.h"

namespace platform::audio {

enum class SampleFormat { I16, U16, F32, Unsupported };

struct DeviceConfig {
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  SampleFormat format = SampleFormat::Unsupported;
};

// Gets `frames` interleaved frames in the config's format. Returns false when it wants no more:
// the stream then stops reading until it is dropped.
using InputCallback = std::function<bool(const void* data, size_t frames)>;
// Fills `frames` interleaved 32-bit float frames. Returns false once nothing more will come: the
// stream writes this buffer and then waits for `wake` (or `play`).
using OutputCallback = std::function<bool(float* data, size_t frames)>;
using ErrorCallback = std::function<void(const std::string&)>;

// A running stream. Dropping it stops the I/O thread within one device period.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual shared::Status<std::string> play() = 0;
  virtual shared::Status<std::string> pause() = 0;
  // An output stream that went idle asks its callback again.
  virtual void wake() = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  virtual std::optional<std::string> name() const = 0;
  virtual shared::Result<DeviceConfig> default_config() = 0;
  // Each device builds at most one stream; the stream starts paused.
  virtual shared::Result<std::unique_ptr<Stream>> build_input(const DeviceConfig& config, InputCallback data,
                                                              ErrorCallback error) = 0;
  virtual shared::Result<std::unique_ptr<Stream>> build_output(const DeviceConfig& config, OutputCallback data,
                                                               ErrorCallback error) = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  // None when the host has no such device (or it cannot be opened).
  virtual std::unique_ptr<Device> default_input_device() = 0;
  virtual std::unique_ptr<Device> default_output_device() = 0;
};

// ALSA's "default" PCM. Its default configuration, by one rule for both directions: the first
// sample format the device accepts of signed 16-bit, 32-bit float and unsigned 16-bit (output:
// 32-bit float only), the channel count nearest to 2 and the rate nearest to 48000 Hz.
// alsa-lib's own error lines are silenced.
Host& default_host();

}  // namespace platform::audio
