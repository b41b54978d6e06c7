/*
 * Collects mono samples in a capped buffer, filled either by a device callback or by a tone
 * computed from the clock, and turns them into a clip at the end. The buffer sits behind a mutex
 * because the callback shares it with the methods that read levels. Those readers top up the tone
 * first and then look at the newest samples. `stop` ends the source, takes the samples out,
 * resamples them and encodes them. A start that fails still gives a recorder, which `is_active`
 * reports as inactive.
 */
#include "client/audio/recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "client/audio/audio_mode.h"
#include "client/audio/wav.h"
#include "platform/audio/audio_device.h"
#include "shared/audio_limits/audio_limits.h"

namespace client::audio {
namespace {

constexpr uint32_t kSyntheticRate = 48000;
constexpr size_t kSyntheticMinimum = 480;

// Root mean square, a level that ignores sign: 0.3 and -0.3 give 0.3. An empty range gives 0
// instead of dividing by zero.
float rms(const float* p, size_t n) {
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  for (size_t i = 0; i < n; ++i) sum += p[i] * p[i];
  return std::sqrt(sum / static_cast<float>(n));
}

// One frame's channels averaged into one sample.
template <class Conv>
void mix_frames(const void* data, size_t frames, uint16_t channels, std::vector<float>& out, Conv conv) {
  // Input is interleaved, so frame 2 of a stereo block reads items 4 and 5. `channels` must not be
  // 0, which `start_with` checks before it builds the callback.
  out.resize(frames);
  const auto ch = static_cast<float>(channels);
  for (size_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (uint16_t c = 0; c < channels; ++c) sum += conv(data, f * channels + c);
    out[f] = sum / ch;
  }
}

}  // namespace

// `clock_` is declared before `start_` in the class, so it is already set when `start_` reads it;
// swapping the two members would break this.
AudioRecorder::AudioRecorder()
    : clock_(shared::sys::system_clock()), start_(clock_->steady_now()),
      samples_(std::make_shared<shared::Mutex<Capture>>()) {
  set_rate(44100);
}

AudioRecorder::~AudioRecorder() = default;

// Rate and cap change together so the cap stays at 30 s: 48000 Hz gives 1,440,000 samples. Samples
// already held are not converted, so call it before capture begins.
void AudioRecorder::set_rate(uint32_t rate) {
  sample_rate_ = rate;
  samples_->lock_or_recover()->cap = static_cast<size_t>(rate) * 30;
}

std::unique_ptr<AudioRecorder> AudioRecorder::start_with(uint8_t mode, std::shared_ptr<shared::sys::Clock> clock,
                                                         platform::audio::Host* host) {
  auto r = std::make_unique<AudioRecorder>();
  if (clock) r->clock_ = std::move(clock);
  // The constructor took its start time from the system clock; it is read again because a supplied
  // clock may count from another origin.
  r->start_ = r->clock_->steady_now();
  switch (audio_mode_from_byte(mode)) {
    case AudioMode::NoDevice: return r;
    case AudioMode::Synthetic:
      r->device_name_ = "Synthetic input";
      r->set_rate(kSyntheticRate);
      r->synthetic_clock_ = r->start_;
      r->pump_synthetic();
      return r;
    case AudioMode::Device: break;
  }
  using namespace platform::audio;
  Host& h = host ? *host : default_host();
  auto dev = h.default_input_device();
  if (!dev) return r;
  r->device_name_ = dev->name().value_or("Unknown Device");
  auto cfg = dev->default_config();
  if (!cfg) return r;
  r->set_rate(cfg->sample_rate);
  const DeviceConfig c = *cfg;
  if (c.format == SampleFormat::Unsupported || c.channels == 0) return r;
  // Room for the full 30 s is reserved up front, so the callback does not reallocate while it
  // holds the lock.
  r->samples_->lock_or_recover()->samples.reserve(static_cast<size_t>(c.sample_rate) * 30);
  auto buf = r->samples_;
  std::vector<float> scratch;
  // The callback owns its `scratch` copy and keeps it between calls, so its memory is reused.
  // Mixing is done before the lock is taken, which keeps the locked part to the append.
  InputCallback data = [buf, c, scratch](const void* d, size_t frames) mutable {
    switch (c.format) {
      case SampleFormat::I16:
        mix_frames(d, frames, c.channels, scratch,
                   [](const void* p, size_t i) { return static_cast<const int16_t*>(p)[i] / 32767.0f; });
        break;
      case SampleFormat::U16:
        mix_frames(d, frames, c.channels, scratch, [](const void* p, size_t i) {
          // Centres the unsigned range on zero: 0 becomes -1 and 65535 becomes 1.
          return (static_cast<float>(static_cast<const uint16_t*>(p)[i]) - 32767.5f) / 32767.5f;
        });
        break;
      default:
        mix_frames(d, frames, c.channels, scratch, [](const void* p, size_t i) { return static_cast<const float*>(p)[i]; });
        break;
    }
    auto g = buf->lock_or_recover();
    // Only what fits is kept. With 100 places left, a block of 480 adds 100 samples and the
    // callback returns false.
    size_t room = g->cap - std::min(g->cap, g->samples.size());
    size_t take = std::min(room, scratch.size());
    g->samples.insert(g->samples.end(), scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(take));
    return g->samples.size() < g->cap;
  };
  ErrorCallback err = [](const std::string& e) { std::fprintf(stderr, "An error occurred on input stream: %s\n", e.c_str()); };
  auto stream = dev->build_input(c, std::move(data), std::move(err));
  if (!stream) return r;
  // `stream_` is set only after a successful start, since `is_active` takes a non-null stream as
  // proof of capture.
  if (!(*stream)->play()) return r;
  r->stream_ = std::move(*stream);
  return r;
}

bool AudioRecorder::is_active() const { return stream_ != nullptr || synthetic_clock_.has_value(); }

// Seconds and the remainder are converted apart, so 2.5 s is 2 plus 500,000,000 / 1e9. A clock
// reading before the start gives 0.
float AudioRecorder::elapsed_secs() const {
  auto d = clock_->steady_now() - start_;
  if (d.count() < 0) return 0.0f;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
  return static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

bool AudioRecorder::should_auto_stop() const { return shared::audio_limits::reached_limit(is_active(), elapsed_secs()); }

void AudioRecorder::pump_synthetic() {
  if (!synthetic_clock_) return;
  // Measured from the start on every call, so rounding does not build up over many small steps.
  std::chrono::duration<double> dt = clock_->steady_now() - *synthetic_clock_;
  double want = dt.count() * kSyntheticRate;
  size_t target = want <= 0 ? 0
                  : want >= static_cast<double>(std::numeric_limits<size_t>::max())
                      ? std::numeric_limits<size_t>::max()
                      : static_cast<size_t>(want);
  auto g = samples_->lock_or_recover();
  size_t n = g->samples.size();
  // The buffer never shrinks and holds at least 480 samples: at 0 s the end is 480, at 1 s 48000,
  // and at 40 s the cap of 1,440,000.
  size_t end = std::min(std::max({target, n, kSyntheticMinimum}), std::max(g->cap, kSyntheticMinimum));
  if (end <= n) return;
  g->samples.reserve(end);
  // The phase comes from the sample's index in the whole take, so the tone runs on without a break
  // between calls.
  for (size_t k = n; k < end; ++k)
    g->samples.push_back(0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * static_cast<float>(k) / 48000.0f));
}

// Does not top up the tone, so in synthetic mode it gives the count as of the last pump.
size_t AudioRecorder::sample_count() { return samples_->lock_or_recover()->samples.size(); }

bool AudioRecorder::has_signal() {
  pump_synthetic();
  auto g = samples_->lock_or_recover();
  const auto& s = g->samples;
  if (s.size() < 1000) return true;
  // Measures the newest second, or the whole take if it is shorter, so earlier sound does not hide
  // a microphone that has gone quiet.
  size_t n = std::min<size_t>(s.size(), sample_rate_);
  return rms(s.data() + s.size() - n, n) > 0.003f;
}

std::vector<float> AudioRecorder::get_waveline(size_t points) {
  pump_synthetic();
  std::vector<float> out(points, 0.0f);
  if (points == 0) return out;
  {
    auto g = samples_->lock_or_recover();
    const auto& s = g->samples;
    if (!s.empty()) {
      size_t w = std::min<size_t>(s.size(), sample_rate_ / 2);
      const float* win = s.data() + s.size() - w;
      // At 48000 Hz the window is 24000 samples, so 60 points cover 400 each. With more points
      // than samples each chunk is one sample and the points left over stay 0.
      size_t chunk = std::max<size_t>(w / points, 1);
      for (size_t i = 0; i < points; ++i) {
        size_t a = i * chunk;
        if (a >= w) break;
        out[i] = rms(win + a, std::min((i + 1) * chunk, w) - a);
      }
      float peak = *std::max_element(out.begin(), out.end());
      // Scales the loudest point to 0.8. A peak of 0.001 or less is left alone, so near silence is
      // not blown up to full height.
      if (peak > 0.001f)
        for (float& v : out) v = std::min(v * 0.8f / peak, 1.0f);
      return out;
    }
  }
  // The phase follows the wall clock, so repeated calls show a moving wave while there is nothing
  // to draw.
  double t = std::max<double>(0.0, static_cast<double>(clock_->wall_millis()) / 1000.0);
  for (size_t j = 0; j < points; ++j) out[j] = static_cast<float>(0.5 * std::sin(0.2 * static_cast<double>(j) + 5.0 * t));
  return out;
}

shared::Result<std::vector<uint8_t>> AudioRecorder::stop() {
  // Must come before the synthetic clock is reset, or the tone since the last top-up would be
  // missing from the clip.
  pump_synthetic();
  if (stream_) {
    (void)stream_->pause();
    stream_.reset();
  }
  synthetic_clock_.reset();
  // The recorder is finished: the take moves out instead of being copied.
  std::vector<float> take;
  {
    auto g = samples_->lock_or_recover();
    take.swap(g->samples);
  }
  // One second at 48000 Hz becomes 16000 samples, a file of 32044 bytes. A second `stop` finds an
  // empty buffer.
  return encode_clip(resample(take, sample_rate_, kClipRate));
}

}  // namespace client::audio
