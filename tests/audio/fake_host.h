/*
 * Declares the host, the description a test fills in beforehand and the state it watches
 * afterwards. Failures must be set before the device is requested.
 */
#pragma once
// A host whose devices are driven by the test: it calls the stream callbacks itself.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"

namespace test_audio {

struct FakeStreamState {
  // Empty until a stream of this direction is built, and empty again once that stream is
  // destroyed.
  platform::audio::InputCallback input;
  platform::audio::OutputCallback output;
  bool playing = false;
  int wakes = 0;
};

struct FakeDeviceSpec {
  std::optional<std::string> name = "Fake Device";
  shared::Result<platform::audio::DeviceConfig> config = platform::audio::DeviceConfig{2, 48000, platform::audio::SampleFormat::I16};
  std::optional<std::string> build_error;
  std::optional<std::string> play_error;
};

class FakeHost : public platform::audio::Host {
 public:
  // An unset description means the host has no such device.
  std::optional<FakeDeviceSpec> input, output;
  // State of the device handed out most recently, in either direction. It starts non-null, so it
  // can be read before a device is requested.
  std::shared_ptr<FakeStreamState> last = std::make_shared<FakeStreamState>();
  std::unique_ptr<platform::audio::Device> default_input_device() override;
  std::unique_ptr<platform::audio::Device> default_output_device() override;
};

}  // namespace test_audio
