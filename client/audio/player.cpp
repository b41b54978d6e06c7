/*
 * Decodes a WAV clip to mono samples and plays it through an output device, or counts its position
 * from a clock without a device. The device callback and the public methods meet in a shared block
 * of cells, each under its own lock. A seek during playback is left in `pending_seek` and picked
 * up by the next callback or clock step; a seek while paused or done is applied on the spot.
 * Positions count mono frames at the output rate, not at the clip's own rate.
 */
#include "client/audio/player.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "client/audio/audio_mode.h"
#include "client/audio/wav.h"
#include "platform/audio/audio_device.h"

namespace client::audio {
namespace {

constexpr const char* kNoOutput = "No audio output device found. Check your system sound settings.";
constexpr uint32_t kSyntheticRate = 48000;

// The negated test sends NaN to 0 along with zero and negatives. The limit rounds up to 2^64 as a
// double, so whatever passes the second test fits the cast.
uint64_t saturate(double v) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<uint64_t>::max())) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}

// A fraction of 0.5 in 96000 frames gives 48000. The `min` holds the result at the end even if
// converting a huge total to double rounds it up.
uint64_t seek_position(float fraction, uint64_t total) {
  return std::min(total, saturate(static_cast<double>(fraction) * static_cast<double>(total)));
}

// Applies a waiting seek (pending-seek lock held throughout).
void apply_pending(AudioPlayer::Cells& c, uint64_t total) {
  // Holding this lock to the end keeps `seek` from storing a new request between the reset and the
  // position write. `seek` also takes this lock before position and done, and that order must stay
  // the same in both.
  auto pending = c.pending_seek.lock_or_recover();
  if (!*pending) return;
  float f = **pending;
  pending->reset();
  *c.position.lock_or_recover() = seek_position(f, total);
  *c.done.lock_or_recover() = false;
}

}  // namespace

// Fractions are dropped, so 75.9 gives "1:15". NaN counts as 0, and the 1e15 ceiling keeps
// infinity within the range of the integer cast.
std::string format_duration(float secs) {
  float s = std::isnan(secs) ? 0.0f : std::max(secs, 0.0f);
  auto whole = static_cast<uint64_t>(std::min(s, 1e15f));
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

shared::Result<std::unique_ptr<AudioPlayer>> AudioPlayer::start_with(uint8_t mode, std::span<const uint8_t> wav,
                                                                     std::string author,
                                                                     std::shared_ptr<shared::sys::Clock> clock,
                                                                     platform::audio::Host* host) {
  std::unique_ptr<AudioPlayer> p(new AudioPlayer());
  p->clock_ = clock ? std::move(clock) : shared::sys::system_clock();
  p->author_ = std::move(author);
  p->cells_ = std::make_shared<Cells>();
  switch (audio_mode_from_byte(mode)) {
    case AudioMode::NoDevice: return shared::fail(kNoOutput);
    case AudioMode::Synthetic: {
      auto d = decode_wav_samples(wav);
      if (!d) return shared::fail(d.error());
      // Only the length matters without a device: one second at 16000 Hz becomes a total of 48000.
      p->total_ = resample(d->samples, d->sample_rate, kSyntheticRate).size();
      p->sample_rate_ = kSyntheticRate;
      p->synthetic_clock_ = std::make_unique<shared::Mutex<std::chrono::steady_clock::time_point>>(p->clock_->steady_now());
      return p;
    }
    case AudioMode::Device: break;
  }
  using namespace platform::audio;
  Host& h = host ? *host : default_host();
  auto dev = h.default_output_device();
  // The device is checked before the clip is decoded, so with both missing and bad the caller gets
  // the device text.
  if (!dev) return shared::fail(kNoOutput);
  auto cfg = dev->default_config();
  if (!cfg) return shared::fail("Output device config error: " + cfg.error());
  auto d = decode_wav_samples(wav);
  if (!d) return shared::fail(d.error());
  DeviceConfig c = *cfg;
  // The callback writes floats, so the stream is asked for F32 whatever the device's default
  // format is.
  c.format = SampleFormat::F32;
  auto samples = std::make_shared<std::vector<float>>(resample(d->samples, d->sample_rate, c.sample_rate));
  const uint64_t total = samples->size();
  p->total_ = total;
  p->sample_rate_ = c.sample_rate;
  auto cells = p->cells_;
  const uint16_t channels = std::max<uint16_t>(c.channels, 1);
  // Captures shared pointers rather than the player, so cells and samples live as long as the
  // callback does. One mono sample is copied to every channel of a frame, and frames past the end
  // are filled with silence. The result is false once the position reaches the total.
  OutputCallback data = [cells, samples, total, channels](float* out, size_t frames) {
    apply_pending(*cells, total);
    bool at_end;
    {
      auto pos = cells->position.lock_or_recover();
      for (size_t f = 0; f < frames; ++f) {
        float v = *pos < total ? (*samples)[(*pos)++] : 0.0f;
        std::fill_n(out + f * channels, channels, v);
      }
      at_end = *pos >= total;
    }
    if (at_end) *cells->done.lock_or_recover() = true;
    return !at_end;
  };
  ErrorCallback err = [](const std::string& e) { std::fprintf(stderr, "Audio playback error: %s\n", e.c_str()); };
  auto stream = dev->build_output(c, std::move(data), std::move(err));
  if (!stream) return shared::fail("Failed to start audio playback: " + stream.error());
  // The stream is still a local here, so a failed start destroys it on return and the caller gets
  // only the error.
  if (auto st = (*stream)->play(); !st) return shared::fail("Failed to play audio: " + st.error());
  p->stream_ = std::move(*stream);
  return p;
}

// Defined here because the header only forward-declares `Stream`, and destroying `stream_` needs
// the full type.
AudioPlayer::~AudioPlayer() = default;

// Moves the position by the time since the last step; with a device it does nothing. The clock
// lock is held throughout, so two callers cannot count the same interval twice.
void AudioPlayer::advance_synthetic() {
  if (!synthetic_clock_) return;
  auto last = synthetic_clock_->lock_or_recover();
  auto now = clock_->steady_now();
  std::chrono::duration<double> dt = now - *last;
  *last = now;
  uint64_t advance = saturate(static_cast<double>(sample_rate_) * dt.count());
  apply_pending(*cells_, total_);
  bool paused = *cells_->paused.lock_or_recover();
  // The time mark has already moved, so time spent paused is used up here and does not make the
  // position jump on resume.
  if (paused) return;
  bool end;
  {
    auto pos = cells_->position.lock_or_recover();
    *pos = advance > total_ - std::min(*pos, total_) ? total_ : *pos + advance;
    end = *pos >= total_;
  }
  if (end) *cells_->done.lock_or_recover() = true;
}

// A finished clip restarts from 0. The clock steps come before `paused` is cleared, so the pause
// itself is not counted as playback.
void AudioPlayer::play() {
  advance_synthetic();
  if (*cells_->done.lock_or_recover()) seek(0.0f);
  advance_synthetic();
  if (stream_) (void)stream_->play();
  *cells_->paused.lock_or_recover() = false;
  *cells_->done.lock_or_recover() = false;
}

void AudioPlayer::pause() {
  // Counts the time played up to now, which would be lost once `paused` is set.
  advance_synthetic();
  if (stream_) (void)stream_->pause();
  *cells_->paused.lock_or_recover() = true;
}

void AudioPlayer::toggle_play_pause() {
  if (*cells_->paused.lock_or_recover()) {
    play();
    return;
  }
  // Brings `done` up to date first, so a synthetic clip that has just run out restarts instead of
  // pausing.
  advance_synthetic();
  if (*cells_->done.lock_or_recover())
    play();
  else
    pause();
}

// Besides zeroing the position, leaves a seek to 0 waiting, so the next callback or clock step
// begins at 0 even if a last callback moved the position meanwhile.
void AudioPlayer::stop() {
  if (stream_) (void)stream_->pause();
  *cells_->paused.lock_or_recover() = true;
  *cells_->done.lock_or_recover() = false;
  *cells_->position.lock_or_recover() = 0;
  *cells_->pending_seek.lock_or_recover() = 0.0f;
}

void AudioPlayer::seek(float fraction) {
  float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  bool paused = *cells_->paused.lock_or_recover();
  auto pending = cells_->pending_seek.lock_or_recover();
  bool done = *cells_->done.lock_or_recover();
  if (paused || done) {
    // Applied now and nothing left waiting, so a later step cannot clear `done` again.
    pending->reset();
    uint64_t pos = seek_position(f, total_);
    *cells_->position.lock_or_recover() = pos;
    *cells_->done.lock_or_recover() = pos >= total_;
  } else {
    *pending = f;
  }
  if (stream_) stream_->wake();
}

bool AudioPlayer::is_done() {
  advance_synthetic();
  return *cells_->done.lock_or_recover();
}

bool AudioPlayer::is_paused() { return *cells_->paused.lock_or_recover(); }

float AudioPlayer::progress() {
  advance_synthetic();
  // An empty total reads as finished and avoids dividing 0 by 0.
  if (total_ == 0) return 1.0f;
  uint64_t pos = *cells_->position.lock_or_recover();
  return std::min(static_cast<float>(static_cast<double>(pos) / static_cast<double>(total_)), 1.0f);
}

float AudioPlayer::current_secs() {
  advance_synthetic();
  return static_cast<float>(*cells_->position.lock_or_recover()) / static_cast<float>(sample_rate_);
}

float AudioPlayer::duration_secs() const { return static_cast<float>(total_) / static_cast<float>(sample_rate_); }

}  // namespace client::audio
