/*
 * Checks recording from start_with to the WAV that stop returns. Mode 1 makes a tone that follows
 * the fake clock, mode 0 takes what the test pushes into the FakeHost's input callback, and mode 7
 * gives an inactive recorder. A failed start also gives a recorder rather than an error, so
 * is_active has to be asked. Samples are counted at the input's rate and converted to 16 kHz mono
 * 16-bit on stop, which is why sample counts and file sizes differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "client/audio/recorder.h"
#include "client/audio/wav.h"
#include "tests/audio/fake_host.h"

namespace ca = client::audio;
using namespace std::chrono_literals;
using platform::audio::DeviceConfig;
using platform::audio::SampleFormat;

namespace {
std::shared_ptr<shared::sys::FakeClock> fake_clock() { return std::make_shared<shared::sys::FakeClock>(); }

// Reads the little-endian length of the data chunk at offset 40 of a 44-byte header; wav must be
// at least that long. The top byte is widened to uint32_t first, because 128 or more shifted left
// by 24 does not fit an int.
uint32_t data_size(const std::vector<uint8_t>& wav) {
  return wav[40] | (wav[41] << 8) | (wav[42] << 16) | (static_cast<uint32_t>(wav[43]) << 24);
}
}  // namespace

TEST(Recorder, Modes) {
  auto clock = fake_clock();
  auto none = ca::AudioRecorder::start_with(7, clock);
  EXPECT_FALSE(none->is_active());
  EXPECT_FALSE(none->device_name());
  EXPECT_EQ(none->sample_rate(), 44100u);
  auto empty = none->stop();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 44u);  // an empty capture is a header alone

  auto syn = ca::AudioRecorder::start_with(1, clock);
  EXPECT_TRUE(syn->is_active());
  EXPECT_EQ(syn->device_name(), "Synthetic input");
  EXPECT_EQ(syn->sample_rate(), 48000u);
  // 10 ms of sound at 48 kHz are there before the clock has moved.
  EXPECT_EQ(syn->sample_count(), 480u);

  test_audio::FakeHost host;  // no devices at all
  auto dev = ca::AudioRecorder::start_with(0, clock, &host);
  EXPECT_FALSE(dev->is_active());
  EXPECT_FALSE(dev->device_name());
}

TEST(Recorder, SyntheticTakeAndCap) {
  auto clock = fake_clock();
  auto r = ca::AudioRecorder::start_with(1, clock);
  clock->advance(3000ms);
  EXPECT_FLOAT_EQ(r->elapsed_secs(), 3.0f);
  EXPECT_TRUE(r->has_signal());  // the tone's RMS is about 0.21
  // 3 s × 48000; the 480 samples present at the start are part of this, not added to it. The file
  // then holds 3 × 16000 samples of 2 bytes plus the 44-byte header, 96044.
  EXPECT_EQ(r->sample_count(), 144000u);
  EXPECT_FALSE(r->should_auto_stop());
  auto wav = r->stop();
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->size(), 96044u);
  EXPECT_FALSE(r->is_active());

  // A late pump keeps at most 30 s.
  auto late = ca::AudioRecorder::start_with(1, clock);
  clock->advance(std::chrono::hours(1));
  EXPECT_TRUE(late->should_auto_stop());
  late->pump_synthetic();
  EXPECT_EQ(late->sample_count(), 30u * 48000);
  auto big = late->stop();
  ASSERT_TRUE(big);
  EXPECT_EQ(data_size(*big), 30u * 16000 * 2);
}

TEST(Recorder, WavelineAndSignal) {
  auto clock = fake_clock();
  test_audio::FakeHost host;
  host.input = test_audio::FakeDeviceSpec{};
  host.input->config = DeviceConfig{1, 48000, SampleFormat::F32};
  auto r = ca::AudioRecorder::start_with(0, clock, &host);
  ASSERT_TRUE(r->is_active());
  EXPECT_EQ(r->device_name(), "Fake Device");
  EXPECT_TRUE(r->get_waveline(0).empty());

  // Before any sample: the idle wave of the wall clock.
  clock->set_wall_millis(2000);
  auto idle = r->get_waveline(120);
  ASSERT_EQ(idle.size(), 120u);
  for (size_t j = 0; j < 120; ++j) EXPECT_FLOAT_EQ(idle[j], static_cast<float>(0.5 * std::sin(0.2 * j + 10.0)));

  std::vector<float> silence(999, 0.0f);
  ASSERT_TRUE(host.last->input(silence.data(), silence.size()));
  EXPECT_TRUE(r->has_signal());  // too early to judge
  std::vector<float> more(48000, 0.0f);
  host.last->input(more.data(), more.size());
  EXPECT_FALSE(r->has_signal());

  // Half a second at full scale fills the whole line, so none of the earlier zeros shows; a sample
  // of 1.0 is drawn at 0.8.
  std::vector<float> full(24000, 1.0f);
  host.last->input(full.data(), full.size());
  auto w = r->get_waveline(120);
  ASSERT_EQ(w.size(), 120u);
  for (float v : w) EXPECT_FLOAT_EQ(v, 0.8f);
}

TEST(Recorder, DeviceFormatsMixFrames) {
  struct Case {
    SampleFormat fmt;
    std::vector<uint8_t> frame;  // one stereo frame
    float expect;
  };
  auto bytes16 = [](uint16_t a, uint16_t b) {
    return std::vector<uint8_t>{uint8_t(a), uint8_t(a >> 8), uint8_t(b), uint8_t(b >> 8)};
  };
  float fa = 0.25f, fb = -0.75f;
  std::vector<uint8_t> fl(8);
  std::memcpy(fl.data(), &fa, 4);
  std::memcpy(fl.data() + 4, &fb, 4);
  // The channels are averaged after scaling. U16 is centred on 32767.5, so 65535 and 0 become 1
  // and -1 and cancel to 0; the floats 0.25 and -0.75 give -0.25, stored as -8191 because -8191.75
  // is truncated toward zero.
  Case cases[] = {
      {SampleFormat::I16, bytes16(1000, 3000), (1000 / 32767.0f + 3000 / 32767.0f) / 2},
      {SampleFormat::U16, bytes16(65535, 0), ((65535 - 32767.5f) / 32767.5f + (0 - 32767.5f) / 32767.5f) / 2},
      {SampleFormat::F32, fl, -0.25f},
  };
  for (const auto& c : cases) {
    test_audio::FakeHost host;
    host.input = test_audio::FakeDeviceSpec{};
    // At 16000 no resampling comes between the frame and the file: one stereo frame must give one
    // sample, 46 bytes in all.
    host.input->config = DeviceConfig{2, 16000, c.fmt};
    auto r = ca::AudioRecorder::start_with(0, fake_clock(), &host);
    ASSERT_TRUE(host.last->input);
    // The count is in frames, not samples or bytes.
    host.last->input(c.frame.data(), 1);
    auto wav = r->stop();
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->size(), 46u);
    auto s = static_cast<int16_t>((*wav)[44] | ((*wav)[45] << 8));
    EXPECT_EQ(s, static_cast<int16_t>(c.expect * 32767.0f));
  }
}

TEST(Recorder, DeviceFailuresRecordNothing) {
  auto clock = fake_clock();
  struct Case {
    const char* name;
    test_audio::FakeDeviceSpec spec;
    bool named, active;
    uint32_t rate;
  };
  test_audio::FakeDeviceSpec no_name, no_config, odd_format, build_fails, play_fails;
  no_name.name.reset();
  no_config.config = shared::fail("busy");
  odd_format.config = DeviceConfig{2, 22050, SampleFormat::Unsupported};
  build_fails.build_error = "nope";
  play_fails.play_error = "nope";
  // A missing name does not stop the capture. Where the config cannot be read the rate falls back
  // to 44100; a later failure keeps the device's own rate, such as 22050.
  Case cases[] = {{"no name", no_name, true, true, 48000},
                  {"no config", no_config, true, false, 44100},
                  {"odd format", odd_format, true, false, 22050},
                  {"build fails", build_fails, true, false, 48000},
                  {"start fails", play_fails, true, false, 48000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_audio::FakeHost host;
    host.input = c.spec;
    auto r = ca::AudioRecorder::start_with(0, clock, &host);
    EXPECT_EQ(r->is_active(), c.active);
    EXPECT_EQ(r->sample_rate(), c.rate);
    if (!c.spec.name) EXPECT_EQ(r->device_name(), "Unknown Device");
    auto wav = r->stop();
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->size(), 44u);
  }
}

TEST(Recorder, DeviceCaptureStopsReadingWhenFull) {
  test_audio::FakeHost host;
  host.input = test_audio::FakeDeviceSpec{};
  host.input->config = DeviceConfig{1, 8000, SampleFormat::F32};
  auto r = ca::AudioRecorder::start_with(0, fake_clock(), &host);
  std::vector<float> block(8000 * 29, 0.1f);
  EXPECT_TRUE(host.last->input(block.data(), block.size()));
  // Only 1 s of the second 29 s block fits under the 30 s cap. The clock has not moved, so the cap
  // goes by samples, not by time.
  EXPECT_FALSE(host.last->input(block.data(), block.size()));  // full: no more wanted
  EXPECT_EQ(r->sample_count(), 8000u * 30);
}
