/*
 * Plays and records sound on ALSA's "default" device. AlsaHost opens a non-blocking handle,
 * AlsaDevice proposes and then installs a configuration, and build hands the handle to an
 * AlsaStream, whose worker thread moves frames between the device and the callbacks. play, pause
 * and wake just set flags under mu_ and signal cv_; the worker reads them in await_work and does
 * the starting and stopping itself. A stream starts paused, so nothing moves until play is called.
 */
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.h"
#include "shared/panic.h"

namespace platform::audio {
namespace {

void quiet_handler(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its errors to stderr by default; the handler is global to the process, so it is set
// once.
void silence_alsa() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(quiet_handler); });
}

std::string alsa_error(int e) { return snd_strerror(e); }

snd_pcm_format_t to_alsa(SampleFormat f) {
  switch (f) {
    case SampleFormat::I16: return SND_PCM_FORMAT_S16_LE;
    case SampleFormat::U16: return SND_PCM_FORMAT_U16_LE;
    case SampleFormat::F32: return SND_PCM_FORMAT_FLOAT_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

size_t sample_bytes(SampleFormat f) { return f == SampleFormat::F32 ? 4 : 2; }

// Four periods to a buffer; at 48000 Hz a period lasts about 21 ms and the whole buffer about 85
// ms.
constexpr snd_pcm_uframes_t kPeriodFrames = 1024;
constexpr snd_pcm_uframes_t kBufferFrames = 4096;

class AlsaStream final : public Stream {
 public:
  AlsaStream(snd_pcm_t* pcm, snd_pcm_stream_t dir, DeviceConfig cfg, size_t period, InputCallback in,
             OutputCallback out, ErrorCallback err)
      : pcm_(pcm), dir_(dir), cfg_(cfg), period_(period), in_(std::move(in)), out_(std::move(out)), err_(std::move(err)) {
    // One period in milliseconds plus one, held to 1-100: 1024 frames at 48000 Hz give 21 + 1 =
    // 22. The limit brings the worker back to its flags even when the device has nothing to
    // report.
    wait_ms_ = static_cast<int>(std::clamp<uint64_t>(period_ * 1000 / std::max<uint32_t>(cfg_.sample_rate, 1) + 1, 1, 100));
    thread_ = std::thread([this] { shared::run_guarded([this] { dir_ == SND_PCM_STREAM_CAPTURE ? capture() : playback(); }); });
  }
  ~AlsaStream() override {
    {
      // The flag changes under the lock so that a worker about to wait cannot miss it. The join
      // comes before the close because the worker still uses pcm_.
      std::lock_guard lk(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }

  shared::Status<std::string> play() override {
    {
      std::lock_guard lk(mu_);
      running_ = true;
      idle_ = false;
      wake_seen_ = true;
    }
    cv_.notify_all();
    return shared::Ok{};
  }
  shared::Status<std::string> pause() override {
    {
      std::lock_guard lk(mu_);
      running_ = false;
    }
    cv_.notify_all();
    return shared::Ok{};
  }
  // Ends idling but does not start a paused stream, since await_work also asks for running_.
  void wake() override {
    {
      std::lock_guard lk(mu_);
      idle_ = false;
      wake_seen_ = true;
    }
    cv_.notify_all();
  }

 private:
  // Blocks until there is work; false when the stream is being dropped. Stops the device
  // while it waits so a paused stream neither plays nor records.
  bool await_work() {
    std::unique_lock lk(mu_);
    if (quit_) return false;
    if (running_ && !idle_) return true;
    // Paused: stop the device now. Idle: let what was written play out.
    if (device_live_ && !running_) {
      // The lock is let go so that play, pause and wake do not wait for the device. If play comes
      // meanwhile, the wait below finds its condition met and returns at once, and ensure_live
      // sets the device up again.
      lk.unlock();
      snd_pcm_drop(pcm_);
      lk.lock();
      device_live_ = false;
    }
    cv_.wait(lk, [&] { return quit_ || (running_ && !idle_); });
    return !quit_;
  }

  void ensure_live() {
    if (device_live_) return;
    // After snd_pcm_drop the handle has to be prepared again. Capture needs an explicit start,
    // while playback starts through its writes.
    snd_pcm_state_t st = snd_pcm_state(pcm_);
    if (st != SND_PCM_STATE_PREPARED && st != SND_PCM_STATE_RUNNING) snd_pcm_prepare(pcm_);
    if (dir_ == SND_PCM_STREAM_CAPTURE && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
    device_live_ = true;
  }

  // A failure the device does not recover from: reported, then a pause before the next try.
  void failed(int e) {
    // snd_pcm_recover deals with interruptions, under- and overruns and suspension, and hands
    // other codes back; those go to err_. The callback runs without mu_ held, so it may call pause
    // or play.
    int r = snd_pcm_recover(pcm_, e, 1);
    if (r >= 0) return;
    if (err_) err_(alsa_error(e));
    std::unique_lock lk(mu_);
    device_live_ = false;
    cv_.wait_for(lk, std::chrono::milliseconds(100), [&] { return quit_; });
  }

  void capture() {
    // One period in bytes: 1024 frames of stereo I16 take 4096.
    std::vector<uint8_t> buf(period_ * cfg_.channels * sample_bytes(cfg_.format));
    while (await_work()) {
      ensure_live();
      int w = snd_pcm_wait(pcm_, wait_ms_);
      if (w == 0) continue;
      if (w < 0) {
        failed(w);
        continue;
      }
      // Frames a plugin reports without writing (a file plugin's infile past its end) read as silence.
      snd_pcm_format_set_silence(to_alsa(cfg_.format), buf.data(), static_cast<unsigned>(period_ * cfg_.channels));
      snd_pcm_sframes_t n = snd_pcm_readi(pcm_, buf.data(), period_);
      if (n == -EAGAIN || n == 0) continue;
      if (n < 0) {
        failed(static_cast<int>(n));
        continue;
      }
      // False from the callback idles the worker until play or wake.
      if (!in_(buf.data(), static_cast<size_t>(n))) {
        std::lock_guard lk(mu_);
        idle_ = true;
      }
    }
  }

  void playback() {
    std::vector<float> buf(period_ * cfg_.channels);
    size_t have = 0, done = 0;  // frames in buf, frames of them written
    bool last = false;          // buf holds the callback's final buffer
    while (true) {
      if (done == have) {
        if (last) {
          std::lock_guard lk(mu_);
          // Nothing more until a wake (which may have come already).
          if (!wake_seen_) idle_ = true;
          last = false;
        }
        if (!await_work()) return;
        {
          std::lock_guard lk(mu_);
          // Cleared before the callback runs, so a wake during it or during the writes is
          // remembered and cancels the idling above.
          wake_seen_ = false;
        }
        // False marks this buffer as the last, yet it is still written in full before the worker
        // idles.
        last = !out_(buf.data(), period_);
        have = period_;
        done = 0;
      } else if (!await_work()) {
        return;
      }
      ensure_live();
      int w = snd_pcm_wait(pcm_, wait_ms_);
      if (w == 0) continue;
      if (w < 0) {
        failed(w);
        continue;
      }
      // The device may take fewer frames than offered. done counts frames and buf holds samples,
      // so 300 stereo frames written put the next read at index 600.
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, buf.data() + done * cfg_.channels, have - done);
      if (n == -EAGAIN || n == 0) continue;
      if (n < 0) {
        failed(static_cast<int>(n));
        continue;
      }
      done += static_cast<size_t>(n);
    }
  }

  snd_pcm_t* pcm_;
  snd_pcm_stream_t dir_;
  DeviceConfig cfg_;
  size_t period_;
  int wait_ms_ = 20;
  InputCallback in_;
  OutputCallback out_;
  ErrorCallback err_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool running_ = false;
  bool idle_ = false;
  bool quit_ = false;
  bool wake_seen_ = false;
  // Used by the worker thread alone, which is why ensure_live reads it without mu_.
  bool device_live_ = false;
  std::thread thread_;
};

// Owns the handle until build passes it to a stream; from then on pcm_ is null and the device
// refuses further use.
class AlsaDevice final : public Device {
 public:
  AlsaDevice(snd_pcm_t* pcm, snd_pcm_stream_t dir) : pcm_(pcm), dir_(dir) {}
  ~AlsaDevice() override {
    if (pcm_) snd_pcm_close(pcm_);
  }

  std::optional<std::string> name() const override {
    const char* n = pcm_ ? snd_pcm_name(pcm_) : nullptr;
    if (!n) return std::nullopt;
    return std::string(n);
  }

  shared::Result<DeviceConfig> default_config() override {
    if (!pcm_) return shared::fail("the device is in use by a stream");
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int e = snd_pcm_hw_params_any(pcm_, hw);
    if (e < 0) return shared::fail(alsa_error(e));
    DeviceConfig cfg;
    const SampleFormat order_in[] = {SampleFormat::I16, SampleFormat::F32, SampleFormat::U16};
    // playback fills a float buffer, so no other output format is offered.
    const SampleFormat order_out[] = {SampleFormat::F32};
    std::span<const SampleFormat> order = dir_ == SND_PCM_STREAM_CAPTURE ? std::span<const SampleFormat>(order_in)
                                                                          : std::span<const SampleFormat>(order_out);
    for (SampleFormat f : order) {
      if (snd_pcm_hw_params_test_format(pcm_, hw, to_alsa(f)) == 0) {
        cfg.format = f;
        break;
      }
    }
    if (cfg.format != SampleFormat::Unsupported) snd_pcm_hw_params_set_format(pcm_, hw, to_alsa(cfg.format));
    unsigned ch = 2;
    if ((e = snd_pcm_hw_params_set_channels_near(pcm_, hw, &ch)) < 0) return shared::fail(alsa_error(e));
    unsigned rate = 48000;
    int dirn = 0;
    if ((e = snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate, &dirn)) < 0) return shared::fail(alsa_error(e));
    cfg.channels = static_cast<uint16_t>(ch);
    cfg.sample_rate = rate;
    return cfg;
  }

  shared::Result<std::unique_ptr<Stream>> build_input(const DeviceConfig& config, InputCallback data,
                                                      ErrorCallback error) override {
    return build(config, std::move(data), nullptr, std::move(error));
  }
  shared::Result<std::unique_ptr<Stream>> build_output(const DeviceConfig& config, OutputCallback data,
                                                       ErrorCallback error) override {
    return build(config, nullptr, std::move(data), std::move(error));
  }

 private:
  shared::Result<std::unique_ptr<Stream>> build(const DeviceConfig& cfg, InputCallback in, OutputCallback out,
                                                ErrorCallback err) {
    if (!pcm_) return shared::fail("the device is in use by a stream");
    // An input callback has to come with a capture handle, and its absence with a playback one.
    if ((dir_ == SND_PCM_STREAM_CAPTURE) != static_cast<bool>(in)) return shared::fail("wrong stream direction");
    if (cfg.channels == 0 || cfg.sample_rate == 0 || cfg.format == SampleFormat::Unsupported)
      return shared::fail("unsupported stream configuration");
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int e;
    auto bad = [&](int code) { return shared::fail(alsa_error(code)); };
    if ((e = snd_pcm_hw_params_any(pcm_, hw)) < 0) return bad(e);
    if ((e = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) return bad(e);
    if ((e = snd_pcm_hw_params_set_format(pcm_, hw, to_alsa(cfg.format))) < 0) return bad(e);
    if ((e = snd_pcm_hw_params_set_channels(pcm_, hw, cfg.channels)) < 0) return bad(e);
    if ((e = snd_pcm_hw_params_set_rate(pcm_, hw, cfg.sample_rate, 0)) < 0) return bad(e);
    snd_pcm_uframes_t period = kPeriodFrames, buffer = kBufferFrames;
    int dirn = 0;
    snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, &dirn);
    snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer);
    if ((e = snd_pcm_hw_params(pcm_, hw)) < 0) return bad(e);
    // Period and buffer sizes above are wishes; the size granted is read back because the stream's
    // buffers and wait time follow from it.
    snd_pcm_hw_params_get_period_size(hw, &period, &dirn);
    if (period == 0) period = kPeriodFrames;
    if ((e = snd_pcm_prepare(pcm_)) < 0) return bad(e);
    // Taken over after the last step that can report an error, so a failed build leaves the device
    // open for another try.
    snd_pcm_t* pcm = std::exchange(pcm_, nullptr);
    return std::unique_ptr<Stream>(
        std::make_unique<AlsaStream>(pcm, dir_, cfg, static_cast<size_t>(period), std::move(in), std::move(out), std::move(err)));
  }

  snd_pcm_t* pcm_;
  snd_pcm_stream_t dir_;
};

class AlsaHost final : public Host {
 public:
  std::unique_ptr<Device> default_input_device() override { return open(SND_PCM_STREAM_CAPTURE); }
  std::unique_ptr<Device> default_output_device() override { return open(SND_PCM_STREAM_PLAYBACK); }

 private:
  static std::unique_ptr<Device> open(snd_pcm_stream_t dir) {
    silence_alsa();
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so a busy device fails at once instead of holding the caller, and reads and
    // writes return -EAGAIN, which the loops answer by waiting again.
    if (snd_pcm_open(&pcm, "default", dir, SND_PCM_NONBLOCK) < 0 || !pcm) return nullptr;
    return std::make_unique<AlsaDevice>(pcm, dir);
  }
};

}  // namespace

Host& default_host() {
  static AlsaHost host;
  return host;
}

}  // namespace platform::audio
