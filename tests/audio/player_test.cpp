/*
 * Checks playback of encoded clips, from start errors to seeking, pausing and finishing. Mode 1
 * plays without a device, so its position follows the fake clock; mode 0 goes through a FakeHost,
 * and the test itself pulls blocks from the output callback. Playback therefore moves on only when
 * a test advances the clock or asks for frames, and progress can be compared with exact fractions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "client/audio/player.h"
#include "client/audio/wav.h"
#include "tests/audio/fake_host.h"

namespace ca = client::audio;
using namespace std::chrono_literals;
using platform::audio::DeviceConfig;
using platform::audio::SampleFormat;

namespace {
// encode_clip takes samples at 16 kHz, so n / 16000 is the length in seconds: clip(8000) lasts
// half a second.
std::vector<uint8_t> clip(size_t n, float v = 0.5f) { return *ca::encode_clip(std::vector<float>(n, v)); }
}  // namespace

TEST(Player, FormatDuration) {
  EXPECT_EQ(ca::format_duration(65.0f), "1:05");
  EXPECT_EQ(ca::format_duration(-2.0f), "0:00");
  // Seconds are cut, not rounded: 59.99 must not turn into 1:00.
  EXPECT_EQ(ca::format_duration(59.99f), "0:59");
  EXPECT_EQ(ca::format_duration(NAN), "0:00");
}

// The rows fail at successive stages: finding the device, reading its config, building the stream,
// starting it and, in mode 1, reading the clip.
TEST(Player, StartErrors) {
  test_audio::FakeHost none;
  // An empty clip is a well-formed file with no samples, so its row gets the empty-clip text,
  // whereas the bytes {1, 2} fail as RIFF.
  auto empty = ca::encode_clip({});
  struct Case {
    uint8_t mode;
    std::vector<uint8_t> wav;
    test_audio::FakeHost* host;
    std::string error;
  };
  test_audio::FakeHost no_config, build_fails, play_fails;
  no_config.output = test_audio::FakeDeviceSpec{};
  no_config.output->config = shared::fail("gone");
  build_fails.output = test_audio::FakeDeviceSpec{};
  build_fails.output->build_error = "bad";
  play_fails.output = test_audio::FakeDeviceSpec{};
  play_fails.output->play_error = "bad";
  Case cases[] = {
      {5, clip(10), nullptr, "No audio output device found. Check your system sound settings."},
      {0, clip(10), &none, "No audio output device found. Check your system sound settings."},
      {0, clip(10), &no_config, "Output device config error: gone"},
      {0, clip(10), &build_fails, "Failed to start audio playback: bad"},
      {0, clip(10), &play_fails, "Failed to play audio: bad"},
      {1, *empty, nullptr, ca::kEmptyClipText},
      {1, {1, 2}, nullptr, "Failed to decode audio: not a RIFF WAVE file"},
  };
  for (const auto& c : cases) {
    auto p = ca::AudioPlayer::start_with(c.mode, c.wav, "ann", nullptr, c.host);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), c.error);
  }
}

TEST(Player, SyntheticControls) {
  auto clock = std::make_shared<shared::sys::FakeClock>();
  auto r = ca::AudioPlayer::start_with(1, clip(16000), "ann", clock);  // 1 s
  ASSERT_TRUE(r) << r.error();
  auto& p = **r;
  EXPECT_EQ(p.author(), "ann");
  EXPECT_FLOAT_EQ(p.duration_secs(), 1.0f);
  EXPECT_FALSE(p.is_paused());
  clock->advance(250ms);
  EXPECT_FLOAT_EQ(p.progress(), 0.25f);
  p.pause();
  clock->advance(500ms);
  EXPECT_FLOAT_EQ(p.progress(), 0.25f);  // stands still while paused
  EXPECT_FLOAT_EQ(p.current_secs(), 0.25f);
  p.toggle_play_pause();
  // The 500 ms spent paused are not caught up: 0.25 s + 0.5 s of a 1 s clip gives 0.75.
  clock->advance(500ms);
  EXPECT_FLOAT_EQ(p.progress(), 0.75f);
  p.seek(0.5f);  // while playing: the next clock step applies it
  EXPECT_FLOAT_EQ(p.progress(), 0.5f);
  clock->advance(2000ms);
  EXPECT_TRUE(p.is_done());
  EXPECT_FLOAT_EQ(p.progress(), 1.0f);
  p.toggle_play_pause();  // a finished clip restarts
  EXPECT_FALSE(p.is_done());
  EXPECT_FLOAT_EQ(p.progress(), 0.0f);
  clock->advance(100ms);
  EXPECT_NEAR(p.progress(), 0.1f, 1e-6);

  // Seek to the end while paused: done at once and stays done, and play restarts from 0.
  p.pause();
  p.seek(1.0f);
  EXPECT_TRUE(p.is_done());
  clock->advance(10ms);
  EXPECT_TRUE(p.is_done());
  EXPECT_FLOAT_EQ(p.progress(), 1.0f);
  p.play();
  EXPECT_FALSE(p.is_done());
  EXPECT_FLOAT_EQ(p.progress(), 0.0f);
  EXPECT_FALSE(p.is_paused());

  p.seek(7.0f);  // clamped to 1
  clock->advance(1ms);
  EXPECT_TRUE(p.is_done());
  // Unlike reaching the end, stop rewinds: the player is paused at 0 and no longer done.
  p.stop();
  EXPECT_TRUE(p.is_paused());
  EXPECT_FALSE(p.is_done());
  EXPECT_FLOAT_EQ(p.progress(), 0.0f);
}

TEST(Player, DeviceCallbackFillsEveryChannel) {
  test_audio::FakeHost host;
  host.output = test_audio::FakeDeviceSpec{};
  host.output->config = DeviceConfig{2, 48000, SampleFormat::I16};
  auto r = ca::AudioPlayer::start_with(0, clip(8000, 0.25f), "ann", nullptr, &host);
  ASSERT_TRUE(r) << r.error();
  auto& p = **r;
  EXPECT_FLOAT_EQ(p.duration_secs(), 0.5f);
  EXPECT_EQ(p.total(), 24000u);
  EXPECT_TRUE(host.last->playing);
  // Interleaved stereo: frame f has its channels at 2f and 2f + 1, so 1000 frames need 2000
  // floats.
  std::vector<float> buf(2 * 1000);
  size_t frames = 0;
  bool more = true;
  while (more) {
    // The block that reaches the end returns false, which ends the loop. 8000 samples at 16 kHz
    // are 0.5 s, or 24000 frames at 48 kHz: 24 blocks, with no extra empty one.
    more = host.last->output(buf.data(), 1000);
    frames += 1000;
    for (size_t f = 0; f < 1000; ++f) EXPECT_EQ(buf[2 * f], buf[2 * f + 1]);
  }
  EXPECT_EQ(frames, 24000u);
  EXPECT_TRUE(p.is_done());
  p.seek(0.5f);  // after done: at once, and the stream is woken
  EXPECT_FALSE(p.is_done());
  EXPECT_FLOAT_EQ(p.progress(), 0.5f);
  EXPECT_GE(host.last->wakes, 1);
  p.pause();
  EXPECT_FALSE(host.last->playing);
  p.stop();
  EXPECT_FLOAT_EQ(p.progress(), 0.0f);
}
