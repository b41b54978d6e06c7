#pragma once
// Plays one voice clip on the default output device (or on a clock-driven counter), with pause,
// seek, stop and a position read-out.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "shared/lock.h"
#include "shared/result.h"
#include "shared/sys/clock.h"

namespace platform::audio {
class Host;
class Stream;
}  // namespace platform::audio

namespace client::audio {

// "M:SS" of whole seconds, clamped at 0.
std::string format_duration(float secs);

class AudioPlayer {
 public:
  // A player that is already playing, or the error text to show. `host` defaults to ALSA.
  static shared::Result<std::unique_ptr<AudioPlayer>> start_with(uint8_t mode, std::span<const uint8_t> wav_bytes,
                                                                 std::string author,
                                                                 std::shared_ptr<shared::sys::Clock> clock = nullptr,
                                                                 platform::audio::Host* host = nullptr);
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  void play();
  void pause();
  void toggle_play_pause();
  void stop();
  void seek(float fraction);

  bool is_done();
  bool is_paused();
  float progress();
  float current_secs();
  float duration_secs() const;
  const std::string& author() const { return author_; }
  uint32_t sample_rate() const { return sample_rate_; }
  uint64_t total() const { return total_; }

  struct Cells {
    shared::Mutex<std::optional<float>> pending_seek;
    shared::Mutex<uint64_t> position;
    shared::Mutex<bool> done;
    shared::Mutex<bool> paused;
  };

 private:
  AudioPlayer() = default;
  void advance_synthetic();

  std::shared_ptr<shared::sys::Clock> clock_;
  std::unique_ptr<shared::Mutex<std::chrono::steady_clock::time_point>> synthetic_clock_;
  std::string author_;
  std::shared_ptr<Cells> cells_;
  uint64_t total_ = 0;
  std::unique_ptr<platform::audio::Stream> stream_;
  uint32_t sample_rate_ = 48000;
};

}  // namespace client::audio
