#pragma once
// One recording session of the audio tool: captures mono float samples from the default input
// device (or a synthetic 440 Hz tone), keeps at most 30 s of them, and gives a 16 kHz clip.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/lock.h"
#include "shared/result.h"
#include "shared/sys/clock.h"

namespace platform::audio {
class Host;
class Stream;
}  // namespace platform::audio

namespace client::audio {

class AudioRecorder {
 public:
  // An inactive recorder: no device, nothing captured.
  AudioRecorder();
  virtual ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  // Never fails: without a usable device the recorder records nothing. `host` defaults to ALSA.
  static std::unique_ptr<AudioRecorder> start_with(uint8_t mode, std::shared_ptr<shared::sys::Clock> clock = nullptr,
                                                   platform::audio::Host* host = nullptr);

  // An input stream or a synthetic clock.
  bool is_active() const;
  const std::optional<std::string>& device_name() const { return device_name_; }
  uint32_t sample_rate() const { return sample_rate_; }
  float elapsed_secs() const;
  bool should_auto_stop() const;
  // Whether the last second holds sound (true while under 1000 samples).
  bool has_signal();
  // `points` levels in 0..1 over the last half second, or an idle wave before any sample.
  std::vector<float> get_waveline(size_t points);
  // Tops up the synthetic tone to the clock; nothing in the other modes.
  void pump_synthetic();
  size_t sample_count();

  // Ends capture and gives the clip as a 16 kHz mono 16-bit PCM WAV file (a 44-byte header alone
  // when nothing was captured), or the writer's error text. The recorder is finished afterwards.
  virtual shared::Result<std::vector<uint8_t>> stop();

  struct Capture {
    std::vector<float> samples;
    size_t cap = 0;  // 30 s at the buffer's rate
  };

 private:
  void set_rate(uint32_t rate);

  std::shared_ptr<shared::sys::Clock> clock_;
  std::optional<std::string> device_name_;
  std::chrono::steady_clock::time_point start_;
  std::optional<std::chrono::steady_clock::time_point> synthetic_clock_;
  std::shared_ptr<shared::Mutex<Capture>> samples_;
  std::unique_ptr<platform::audio::Stream> stream_;
  uint32_t sample_rate_ = 44100;
};

}  // namespace client::audio
