// The real ALSA layer. ALSA reads its configuration once per process, so ctest runs each
// AlsaDevice.<Config> test in a process of its own, with HOME pointing at a folder whose
// .asoundrc (or its absence) is that configuration.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/audio/player.h"
#include "client/audio/recorder.h"
#include "client/audio/wav.h"

namespace ca = client::audio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path make_home(const std::string& asoundrc) {
  auto d = fs::temp_directory_path() / ("cantelior-alsa-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  if (!asoundrc.empty()) std::ofstream(d / ".asoundrc") << asoundrc;
  ::setenv("HOME", d.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  return d;
}

std::string file_plugin(const fs::path& out, const fs::path& in) {
  std::string s = "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  format \"raw\"\n  file \"" + out.string() + "\"\n";
  if (!in.empty()) s += "  infile \"" + in.string() + "\"\n";
  return s + "}\n";
}

double cpu_secs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Polls until `f` holds or about 5 s pass.
template <class F>
bool eventually(F f) {
  for (int i = 0; i < 500; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return f();
}

std::vector<float> read_floats(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::vector<char> b{std::istreambuf_iterator<char>(f), {}};
  std::vector<float> v(b.size() / 4);
  std::memcpy(v.data(), b.data(), v.size() * 4);
  return v;
}

}  // namespace

TEST(AlsaDevice, NoCard) {
  make_home("");
  auto r = ca::AudioRecorder::start_with(0);
  EXPECT_FALSE(r->is_active());
  EXPECT_FALSE(r->device_name());
  EXPECT_EQ(r->sample_rate(), 44100u);
  auto p = ca::AudioPlayer::start_with(0, *ca::encode_clip(std::vector<float>(100, 0.1f)), "a");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), "No audio output device found. Check your system sound settings.");
}

TEST(AlsaDevice, Capture) {
  auto home = make_home("");
  // One second of 48 kHz stereo 16-bit; each value held for three frames on both channels.
  std::vector<int16_t> in;
  for (int k = 0; k < 16000; ++k) {
    auto v = static_cast<int16_t>((k * 37) % 20000 - 10000);
    for (int rep = 0; rep < 6; ++rep) in.push_back(v);
  }
  std::ofstream(home / "in.raw", std::ios::binary).write(reinterpret_cast<const char*>(in.data()), in.size() * 2);
  std::ofstream(home / ".asoundrc") << file_plugin(home / "capture-out.raw", home / "in.raw");

  auto r = ca::AudioRecorder::start_with(0);
  ASSERT_TRUE(r->is_active());
  EXPECT_EQ(r->device_name(), "default");
  EXPECT_EQ(r->sample_rate(), 48000u);
  // The null device does not pace: 30 s arrive at once, and then reading stops.
  ASSERT_TRUE(eventually([&] { return r->sample_count() == 30u * 48000; }));
  double c0 = cpu_secs();
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(cpu_secs() - c0, 0.05);
  EXPECT_EQ(r->sample_count(), 30u * 48000);

  auto wav = r->stop();
  ASSERT_TRUE(wav);
  // Expected bytes, computed here: mono mean of each frame, mean of each three frames, 16-bit.
  std::vector<uint8_t> want(44 + 480000 * 2, 0);
  std::memcpy(want.data(), wav->data(), 44);
  for (int k = 0; k < 16000; ++k) {
    float m = (in[6 * k] / 32767.0f + in[6 * k + 1] / 32767.0f) / 2.0f;
    float mean = (m + m + m) / 3.0f;
    auto s = static_cast<uint16_t>(static_cast<int16_t>(mean * 32767.0f));
    want[44 + 2 * k] = s & 0xff;
    want[45 + 2 * k] = s >> 8;
  }
  ASSERT_EQ(wav->size(), want.size());
  size_t diff = 0;
  while (diff < want.size() && (*wav)[diff] == want[diff]) ++diff;
  EXPECT_EQ(diff, want.size()) << "first difference at byte " << diff;
  if (diff < want.size()) {
    auto at = [&](size_t i) { return static_cast<int16_t>((*wav)[44 + 2 * i] | ((*wav)[45 + 2 * i] << 8)); };
    size_t first = (diff - 44) / 2, nz = 0;
    for (size_t i = first; i < 480000; ++i) nz += at(i) != 0;
    std::printf("at %zu: %d %d %d %d nonzero after: %zu\n", first, at(first), at(first + 1), at(first + 2), at(first+3), nz);
  }
  const uint8_t header[] = {'R', 'I', 'F', 'F'};
  EXPECT_EQ(std::memcmp(wav->data(), header, 4), 0);
  auto clip = home / "clip.wav";
  std::ofstream(clip, std::ios::binary).write(reinterpret_cast<const char*>(wav->data()), wav->size());
  FILE* f = ::popen(("sox --i " + clip.string() + " 2>&1").c_str(), "r");
  std::string info;
  char buf[256];
  while (fgets(buf, sizeof buf, f)) info += buf;
  ::pclose(f);
  EXPECT_NE(info.find("Sample Rate    : 16000"), std::string::npos) << info;
  EXPECT_NE(info.find("Channels       : 1"), std::string::npos) << info;
  EXPECT_NE(info.find("Duration       : 00:00:30.00 = 480000 samples"), std::string::npos) << info;
  fs::remove_all(home);
}

TEST(AlsaDevice, Playback) {
  auto home = make_home("");
  auto out = home / "played.raw";
  std::ofstream(home / ".asoundrc") << file_plugin(out, {});
  auto r = ca::AudioPlayer::start_with(0, *ca::encode_clip(std::vector<float>(8000, 0.5f)), "ann");
  ASSERT_TRUE(r) << r.error();
  auto& p = **r;
  EXPECT_EQ(p.sample_rate(), 48000u);
  EXPECT_FLOAT_EQ(p.duration_secs(), 0.5f);
  ASSERT_TRUE(eventually([&] { return p.is_done(); }));
  std::this_thread::sleep_for(100ms);
  double c0 = cpu_secs();
  auto size_done = fs::file_size(out);
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(cpu_secs() - c0, 0.05);  // idle once done: nothing fills the disk
  EXPECT_EQ(fs::file_size(out), size_done);

  p.seek(0.5f);  // after done: the second half plays
  ASSERT_TRUE(eventually([&] { return p.is_done(); }));
  std::this_thread::sleep_for(100ms);
  p.pause();
  p.seek(0.0f);
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(p.is_done());
  p.stop();
  EXPECT_FLOAT_EQ(p.progress(), 0.0f);
  r->reset();  // closes the device, flushing the file

  auto v = read_floats(out);
  ASSERT_EQ(v.size() % 2, 0u);
  const float x = 16383 / 32767.0f;
  size_t frames = v.size() / 2, played = 0;
  for (size_t i = 0; i < frames; ++i) {
    ASSERT_EQ(v[2 * i], v[2 * i + 1]) << i;  // each sample on both channels
    if (v[2 * i] != 0.0f) {
      EXPECT_FLOAT_EQ(v[2 * i], x) << i;
      ++played;
    }
  }
  EXPECT_EQ(played, 24000u + 12000u);
  for (size_t i = 0; i < 24000; ++i) ASSERT_NE(v[2 * i], 0.0f) << i;
  // Silence pads the last buffer of the first pass, then the second half follows.
  size_t gap_end = 24000;
  while (gap_end < frames && v[2 * gap_end] == 0.0f) ++gap_end;
  EXPECT_GT(gap_end, 24000u);
  EXPECT_EQ(gap_end % 256, 0u);  // on a buffer boundary
  for (size_t i = gap_end; i < gap_end + 12000; ++i) ASSERT_NE(v[2 * i], 0.0f) << i;
  fs::remove_all(home);
}
