/*
 * Checks the WAV encoder, the reader, the resampler and the time rules of a recording. Files for
 * the reader are put together in memory or made by sox and espeak-ng; in memory, fmt_body and
 * pcm16 make chunk bodies and riff joins them, with wrong sizes where a case asks for them.
 * encode_clip's output is compared with expected bytes and values, read back, and shown to sox.
 * The last test feeds cut and altered files to the reader, which must survive them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "client/audio/wav.h"
#include "shared/audio_limits/audio_limits.h"

namespace ca = client::audio;
namespace fs = std::filesystem;

namespace {

void put16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(v & 0xff);
  o.push_back(v >> 8);
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back((v >> (8 * i)) & 0xff);
}
// Copies four characters without a terminator, so an id must have at least four: "fmt " needs its
// space.
void tag(std::vector<uint8_t>& o, const char* t) { o.insert(o.end(), t, t + 4); }

std::vector<uint8_t> fmt_body(uint16_t format, uint16_t ch, uint32_t rate, uint16_t bits) {
  std::vector<uint8_t> f;
  put16(f, format);
  put16(f, ch);
  put32(f, rate);
  // Byte rate and frame size follow from the other fields: 8000 Hz stereo at 16 bits gives 32000
  // and 4. With no channels both are 0.
  put32(f, rate * ch * bits / 8);
  put16(f, ch * bits / 8);
  put16(f, bits);
  return f;
}

struct Chunk {
  const char* id;
  std::vector<uint8_t> body;
  std::optional<uint32_t> declared;  // a size other than the body's
};

// The RIFF size is written as 0 and filled in at the end, when the length is known; it leaves out
// the first 8 bytes. A declared size changes only the chunk's length field: the bytes written and
// the pad byte go by the real body, which is how a case gets a chunk that claims more than it has.
std::vector<uint8_t> riff(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> o;
  tag(o, "RIFF");
  put32(o, 0);
  tag(o, "WAVE");
  for (const auto& c : chunks) {
    tag(o, c.id);
    put32(o, c.declared.value_or(static_cast<uint32_t>(c.body.size())));
    o.insert(o.end(), c.body.begin(), c.body.end());
    if (c.body.size() % 2) o.push_back(0);
  }
  uint32_t sz = static_cast<uint32_t>(o.size() - 8);
  for (int i = 0; i < 4; ++i) o[4 + i] = (sz >> (8 * i)) & 0xff;
  return o;
}

std::vector<uint8_t> pcm16(std::initializer_list<int16_t> v) {
  std::vector<uint8_t> o;
  // The cast keeps the bit pattern, so -200 is written as 0x38 0xff.
  for (int16_t s : v) put16(o, static_cast<uint16_t>(s));
  return o;
}

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

fs::path temp_dir() {
  auto d = fs::temp_directory_path() / ("cantelior-wav-" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d;
}

int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

}  // namespace

TEST(AudioLimits, CountdownAndBands) {
  using namespace shared::audio_limits;
  struct Case {
    float secs;
    const char* label;
  } cases[] = {{-3.0f, "00:00 / 00:30"}, {7.9f, "00:07 / 00:30"}, {95.9f, "00:30 / 00:30"}, {NAN, "00:00 / 00:30"}};
  // Seconds are cut to whole ones and held between 0 and 30; NaN counts as 0.
  for (auto& c : cases) EXPECT_EQ(countdown_label(c.secs), c.label) << c.secs;
  // Both edges are inclusive, 25 for the warning and 30 for the limit. With false as the first
  // argument the limit is not reached even at 31 s.
  EXPECT_TRUE(is_in_warning_band(25.0f));
  EXPECT_FALSE(is_in_warning_band(24.99f));
  EXPECT_FALSE(reached_limit(true, 29.99f));
  EXPECT_TRUE(reached_limit(true, 30.0f));
  EXPECT_FALSE(reached_limit(false, 31.0f));
}

TEST(Resample, LengthsAndRules) {
  EXPECT_EQ(ca::resample(std::vector<float>(24000, 0.1f), 48000, 16000).size(), 8000u);
  EXPECT_EQ(ca::resample(std::vector<float>(44100, 0.1f), 44100, 16000).size(), 16000u);
  std::vector<float> s{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ca::resample(s, 48000, 16000), (std::vector<float>{2, 5}));  // means of threes
  // A rate of 0, like equal rates, gives the samples back unchanged.
  EXPECT_EQ(ca::resample(s, 0, 16000), s);
  EXPECT_EQ(ca::resample(s, 16000, 16000), s);
  EXPECT_TRUE(ca::resample({}, 8000, 16000).empty());
  // Up: interpolated, the last sample held.
  EXPECT_EQ(ca::resample(std::vector<float>{0, 1}, 1, 2), (std::vector<float>{0, 0.5f, 1, 1}));
}

TEST(Wav, ClipBytes) {
  auto empty = ca::encode_clip({});
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->size(), 44u);
  std::vector<uint8_t> header{'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                              0x80, 0x3e, 0, 0, 0x00, 0x7d, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  EXPECT_EQ(*empty, header);
  // Values are held to the range -1 to 1 and scaled by 32767, so -1.5 gives -32767, not -32768.
  // NaN becomes 0, and 0.99999 × 32767 = 32766.67 is cut to 32766.
  auto clip = ca::encode_clip(std::vector<float>{1.5f, -1.5f, 0.5f, -0.5f, NAN, 0.99999f});
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip->size(), 44u + 12);
  auto s16 = [&](size_t i) { return static_cast<int16_t>((*clip)[44 + 2 * i] | ((*clip)[45 + 2 * i] << 8)); };
  EXPECT_EQ(s16(0), 32767);
  EXPECT_EQ(s16(1), -32767);
  EXPECT_EQ(s16(2), 16383);  // 16383.5 truncated toward zero
  EXPECT_EQ(s16(3), -16383);
  EXPECT_EQ(s16(4), 0);
  EXPECT_EQ(s16(5), 32766);
  auto back = ca::decode_wav_samples(*clip);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sample_rate, 16000u);
  EXPECT_FLOAT_EQ(back->samples[0], 1.0f);
}

TEST(Wav, ReaderLayouts) {
  auto fmt = fmt_body(1, 1, 8000, 16);
  auto data = pcm16({100, -200, 300});
  std::vector<uint8_t> ext;  // WAVE_FORMAT_EXTENSIBLE, PCM sub-format
  {
    ext = fmt_body(0xFFFE, 2, 8000, 16);
    // The extension's length: 2 bytes of bit count, 4 of channel mask and 16 of sub-format make
    // 22.
    put16(ext, 22);
    put16(ext, 16);
    put32(ext, 3);
    std::vector<uint8_t> guid{1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
    ext.insert(ext.end(), guid.begin(), guid.end());
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<float> samples;  // empty: an error
    std::string error;
  };
  // Two kinds of failure are kept apart. A well-formed file without usable 16-bit samples gets
  // kEmptyClipText; the others get a decode error with its reason. An oversized data chunk is cut
  // to the bytes present, but an oversized chunk before fmt is an error. In the last row 1202
  // bytes are 601 samples, which at 1 Hz last 601 s, just over 10 minutes.
  std::vector<Case> cases = {
      {"plain", riff({{"fmt ", fmt}, {"data", data}}), {100 / 32767.f, -200 / 32767.f, 300 / 32767.f}, ""},
      {"data before fmt, odd chunk padded", riff({{"data", data}, {"LIST", {1, 2, 3}}, {"fmt ", fmt}}),
       {100 / 32767.f, -200 / 32767.f, 300 / 32767.f}, ""},
      {"stereo frames averaged", riff({{"fmt ", fmt_body(1, 2, 8000, 16)}, {"data", pcm16({1000, 3000, -10, 10})}}),
       {(1000 / 32767.f + 3000 / 32767.f) / 2, 0.0f}, ""},
      {"extensible", riff({{"fmt ", ext}, {"data", pcm16({1000, 3000})}}), {(1000 / 32767.f + 3000 / 32767.f) / 2}, ""},
      {"data runs past the end: what is there", riff({{"fmt ", fmt}, {"data", pcm16({7, 8}), 0xFFFFFFF0u}}),
       {7 / 32767.f, 8 / 32767.f}, ""},
      {"half a sample dropped", riff({{"fmt ", fmt}, {"data", {1, 0, 5}}}), {1 / 32767.f}, ""},
      {"8-bit", riff({{"fmt ", fmt_body(1, 1, 8000, 8)}, {"data", {1, 2}}}), {}, ca::kEmptyClipText},
      {"float", riff({{"fmt ", fmt_body(3, 1, 8000, 32)}, {"data", {0, 0, 0, 0}}}), {}, ca::kEmptyClipText},
      {"no samples", riff({{"fmt ", fmt}, {"data", {}}}), {}, ca::kEmptyClipText},
      {"not RIFF", {1, 2, 3}, {}, "Failed to decode audio: not a RIFF WAVE file"},
      {"no data", riff({{"fmt ", fmt}}), {}, "Failed to decode audio: no data chunk"},
      {"no fmt", riff({{"data", data}}), {}, "Failed to decode audio: no fmt chunk"},
      {"short fmt", riff({{"fmt ", {1, 0, 1, 0}}, {"data", data}}), {}, "Failed to decode audio: the fmt chunk is too short"},
      {"huge chunk before fmt", riff({{"JUNK", {0, 0}, 0x7FFFFFFFu}, {"fmt ", fmt}, {"data", data}}), {},
       "Failed to decode audio: a chunk runs past the end of the file"},
      {"rate 0", riff({{"fmt ", fmt_body(1, 1, 0, 16)}, {"data", data}}), {}, "Failed to decode audio: the sample rate is 0"},
      {"no channels", riff({{"fmt ", fmt_body(1, 0, 8000, 16)}, {"data", data}}), {},
       "Failed to decode audio: the file has no channels"},
      {"1 Hz header over 10 minutes", riff({{"fmt ", fmt_body(1, 1, 1, 16)}, {"data", std::vector<uint8_t>(1202, 0)}}), {},
       "Failed to decode audio: the clip is longer than 10 minutes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ca::decode_wav_samples(c.bytes);
    if (c.samples.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r) << r.error();
      ASSERT_EQ(r->samples.size(), c.samples.size());
      for (size_t i = 0; i < c.samples.size(); ++i) EXPECT_FLOAT_EQ(r->samples[i], c.samples[i]) << i;
    }
  }
}

// Needs sox and espeak-ng on the path: where one is missing, run returns non-zero and the test
// fails rather than being skipped.
TEST(Wav, SoxAndSpeechFiles) {
  auto dir = temp_dir();
  struct Case {
    const char* name;
    const char* args;
    bool decodes;
  } cases[] = {
      {"stereo.wav", "-r 16000 -c 2 -b 16", true},       {"three.wav", "-r 8000 -c 3 -b 16", true},  // extensible
      {"eight.wav", "-r 16000 -c 1 -b 8", false},        {"float.wav", "-r 16000 -c 1 -e floating-point -b 32", false},
      {"deep.wav", "-r 16000 -c 1 -b 24", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = dir / c.name;
    ASSERT_EQ(run(std::string("sox -n ") + c.args + " " + p.string() + " synth 0.5 sine 440"), 0);
    auto r = ca::decode_wav_samples(read_file(p));
    if (!c.decodes) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), ca::kEmptyClipText);
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    // Half a second whatever the channel count: each frame is one sample.
    EXPECT_NEAR(static_cast<double>(r->samples.size()) / r->sample_rate, 0.5, 0.001);
  }
  auto speech = dir / "speech.wav";
  ASSERT_EQ(run("espeak-ng -w " + speech.string() + " 'page turn'"), 0);
  auto s = ca::decode_wav_samples(read_file(speech));
  ASSERT_TRUE(s) << s.error();
  EXPECT_GT(s->samples.size(), s->sample_rate / 4);

  // sox reads our clip as 16 kHz mono 16-bit.
  auto clip = ca::encode_clip(ca::resample(s->samples, s->sample_rate, 16000));
  ASSERT_TRUE(clip);
  auto ours = dir / "ours.wav";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // sox opens it.
  std::ofstream(ours, std::ios::binary).write(reinterpret_cast<const char*>(clip->data()), clip->size());
  FILE* f = ::popen(("sox --i " + ours.string() + " 2>&1").c_str(), "r");
  std::string info;
  char buf[256];
  while (fgets(buf, sizeof buf, f)) info += buf;
  ::pclose(f);
  // The spaces are part of sox's own column layout and must match exactly.
  EXPECT_NE(info.find("Channels       : 1"), std::string::npos) << info;
  EXPECT_NE(info.find("Sample Rate    : 16000"), std::string::npos) << info;
  EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
  fs::remove_all(dir);
}

TEST(Wav, RandomAndTruncatedInputNeverCrash) {
  // A fixed seed: each run alters the same bytes, so a failure can be repeated.
  std::mt19937 rng(7);
  auto good = riff({{"fmt ", fmt_body(1, 2, 44100, 16)}, {"LIST", {1, 2, 3, 4, 5}}, {"data", pcm16({1, 2, 3, 4, 5, 6})}});
  // Every length from nothing to the full 70 bytes, so the file ends inside each header and body
  // in turn. The result is dropped, since a cut file may still decode.
  for (size_t n = 0; n <= good.size(); ++n) (void)ca::decode_wav_samples(std::span(good.data(), n));
  for (int i = 0; i < 20000; ++i) {
    auto b = good;
    int flips = 1 + static_cast<int>(rng() % 4);
    // Any byte may be hit, sizes and tags included, and one place may be hit twice, so a changed
    // file can still be valid. Either outcome passes, as long as it carries samples or an error
    // text.
    for (int k = 0; k < flips; ++k) b[rng() % b.size()] = static_cast<uint8_t>(rng());
    auto r = ca::decode_wav_samples(b);
    if (r) EXPECT_FALSE(r->samples.empty());
    else EXPECT_FALSE(r.error().empty());
  }
}
