/*
 * Implements audio devices that make no sound and start no thread. Asking the host for a device
 * creates a new shared state, and building a stream on that device stores the caller's data
 * callback in it. The test reaches the same state through the host and calls the callback by hand.
 * Errors set in the device description come back from the build or play step they belong to.
 */
#include "tests/audio/fake_host.h"

namespace test_audio {
namespace {
using namespace platform::audio;

class FakeStream : public Stream {
 public:
  FakeStream(std::shared_ptr<FakeStreamState> s, std::optional<std::string> play_error)
      : s_(std::move(s)), play_error_(std::move(play_error)) {}
  // Clears the callbacks so that a test cannot call into an owner that has closed its stream. The
  // state itself lives on while the host or the test holds it.
  ~FakeStream() override {
    s_->input = nullptr;
    s_->output = nullptr;
    s_->playing = false;
  }
  shared::Status<std::string> play() override {
    // A scripted error returns before the flag is set, so a failed start leaves the stream marked
    // as not playing.
    if (play_error_) return shared::fail(*play_error_);
    s_->playing = true;
    return shared::Ok{};
  }
  shared::Status<std::string> pause() override {
    s_->playing = false;
    return shared::Ok{};
  }
  void wake() override { ++s_->wakes; }

 private:
  std::shared_ptr<FakeStreamState> s_;
  std::optional<std::string> play_error_;
};

class FakeDevice : public Device {
 public:
  FakeDevice(FakeDeviceSpec spec, std::shared_ptr<FakeStreamState> s) : spec_(std::move(spec)), s_(std::move(s)) {}
  std::optional<std::string> name() const override { return spec_.name; }
  shared::Result<DeviceConfig> default_config() override { return spec_.config; }
  // The requested configuration and the error callback are ignored. A scripted build error returns
  // before anything is stored, so the input callback stays empty.
  shared::Result<std::unique_ptr<Stream>> build_input(const DeviceConfig&, InputCallback data, ErrorCallback) override {
    if (spec_.build_error) return shared::fail(*spec_.build_error);
    s_->input = std::move(data);
    return std::unique_ptr<Stream>(std::make_unique<FakeStream>(s_, spec_.play_error));
  }
  shared::Result<std::unique_ptr<Stream>> build_output(const DeviceConfig&, OutputCallback data, ErrorCallback) override {
    if (spec_.build_error) return shared::fail(*spec_.build_error);
    s_->output = std::move(data);
    return std::unique_ptr<Stream>(std::make_unique<FakeStream>(s_, spec_.play_error));
  }

 private:
  FakeDeviceSpec spec_;
  std::shared_ptr<FakeStreamState> s_;
};
}  // namespace

std::unique_ptr<Device> FakeHost::default_input_device() {
  if (!input) return nullptr;
  // A new state for each device keeps a stream that is still closing from clearing the callbacks
  // of its successor. The description is copied, so later edits to it affect only devices
  // requested afterwards.
  last = std::make_shared<FakeStreamState>();
  return std::make_unique<FakeDevice>(*input, last);
}
std::unique_ptr<Device> FakeHost::default_output_device() {
  if (!output) return nullptr;
  last = std::make_shared<FakeStreamState>();
  return std::make_unique<FakeDevice>(*output, last);
}

}  // namespace test_audio
