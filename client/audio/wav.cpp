/*
 * Reads and writes WAV files held in memory and converts samples between rates. Parsing walks the
 * chunks and gives a view into the caller's bytes without copying, so those bytes must outlive the
 * view. Decoding builds on that view, checks the format and averages the channels of each frame
 * into one float. Encoding goes the other way for mono samples, which the caller must already have
 * brought to the clip rate.
 */
#include "client/audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace client::audio {
namespace {

// WAV numbers are little-endian. Building them from bytes works on any host and at any alignment:
// 0x80 0x3E gives 16000.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void put16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies exactly four characters without the terminating zero, so `t` must hold at least four.
void put_tag(std::vector<uint8_t>& o, const char* t) { o.insert(o.end(), t, t + 4); }

// Marks a fmt chunk whose real format tag is stored in its sub-format GUID.
constexpr uint16_t kExtensible = 0xFFFE;

}  // namespace

shared::Result<WavView> parse_wav(std::span<const uint8_t> b) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return shared::fail("not a RIFF WAVE file");
  bool have_fmt = false, have_data = false, cut = false;
  WavView v;
  size_t pos = 12;
  // Fewer than 8 bytes left cannot hold a chunk header, so such a tail is ignored. If a chunk type
  // repeats, the later one wins.
  while (pos + 8 <= b.size()) {
    const uint8_t* h = b.data() + pos;
    uint64_t size = u32(h + 4);
    size_t body = pos + 8;
    size_t avail = b.size() - body;
    if (std::memcmp(h, "fmt ", 4) == 0) {
      if (size > avail) {
        cut = true;
        break;
      }
      if (size < 16) return shared::fail("the fmt chunk is too short");
      const uint8_t* f = b.data() + body;
      v.format.tag = u16(f);
      v.format.channels = u16(f + 2);
      v.format.sample_rate = u32(f + 4);
      v.format.block_align = u16(f + 12);
      v.format.bits = u16(f + 14);
      if (v.format.tag == kExtensible) {
        // The extended layout is the 16 basic bytes, a 2-byte extension length and 22 bytes of
        // extension, 40 in all.
        if (size < 40 || u16(f + 16) < 22) return shared::fail("the extensible fmt chunk is too short");
        v.format.tag = u16(f + 24);  // first bytes of the sub-format GUID
      }
      have_fmt = true;
    } else if (std::memcmp(h, "data", 4) == 0) {
      // A data chunk that claims more than the file holds keeps the bytes that are there, so a
      // cut-off recording can still be read.
      v.data = b.subspan(body, static_cast<size_t>(std::min<uint64_t>(size, avail)));
      have_data = true;
      if (size > avail) break;
    }
    if (size > avail) {
      cut = true;
      break;
    }
    // Chunks start on even offsets: a size of 5 moves on by 6. The size was checked against the
    // remaining bytes, so `pos` can pass the end by the pad byte at most, and the loop test then
    // stops.
    pos = body + static_cast<size_t>(size) + static_cast<size_t>(size & 1);
  }
  if (!have_fmt) return shared::fail(cut ? "a chunk runs past the end of the file" : "no fmt chunk");
  if (!have_data) return shared::fail(cut ? "a chunk runs past the end of the file" : "no data chunk");
  return v;
}

shared::Result<std::vector<uint8_t>> encode_clip(std::span<const float> samples) {
  const uint64_t data_bytes = static_cast<uint64_t>(samples.size()) * 2;
  // The RIFF size field holds the data plus 36 and has 32 bits, so this test keeps the casts below
  // from wrapping.
  if (data_bytes > std::numeric_limits<uint32_t>::max() - 36) return shared::fail("the clip is too long for a WAV file");
  std::vector<uint8_t> o;
  o.reserve(44 + data_bytes);
  put_tag(o, "RIFF");
  // Counts everything after the first 8 bytes: 16000 samples give 32000 + 36.
  put32(o, static_cast<uint32_t>(36 + data_bytes));
  put_tag(o, "WAVE");
  put_tag(o, "fmt ");
  put32(o, 16);
  put16(o, 1);
  put16(o, 1);
  put32(o, kClipRate);
  // Bytes per second: 16000 frames of 2 bytes each.
  put32(o, kClipRate * 2);
  put16(o, 2);
  put16(o, 16);
  put_tag(o, "data");
  put32(o, static_cast<uint32_t>(data_bytes));
  o.resize(44 + data_bytes);
  uint8_t* p = o.data() + 44;
  for (float s : samples) {
    // 0.5 becomes 16383.5 and is cut to 16383. NaN is replaced first because converting it to an
    // integer is undefined.
    float c = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f) * 32767.0f;
    auto v = static_cast<int16_t>(std::clamp(c, -32768.0f, 32767.0f));
    auto u = static_cast<uint16_t>(v);
    *p++ = static_cast<uint8_t>(u);
    *p++ = static_cast<uint8_t>(u >> 8);
  }
  return o;
}

std::vector<float> resample(std::span<const float> s, uint32_t from, uint32_t to) {
  // A zero rate returns the input unchanged, as equal rates do, and so never reaches the divisions
  // below.
  if (s.empty() || from == 0 || to == 0 || from == to) return {s.begin(), s.end()};
  const size_t len = s.size();
  double want = std::floor(static_cast<double>(len) * to / from);
  const size_t n = want >= static_cast<double>(std::numeric_limits<size_t>::max())
                       ? std::numeric_limits<size_t>::max()
                       : static_cast<size_t>(want);
  std::vector<float> out(n);
  if (to < from) {
    const double step = static_cast<double>(from) / to;
    for (size_t i = 0; i < n; ++i) {
      // Each output averages the input span it covers, and spans join without gaps. From 44100 to
      // 16000 the step is 2.75625, so output 0 takes samples 0 and 1, and output 1 takes 2 to 4.
      auto lo = static_cast<size_t>(std::floor(i * step));
      size_t a = std::min(lo, len - 1);
      size_t b = std::min(std::max(static_cast<size_t>(std::floor((i + 1) * step)), lo + 1), len);
      if (a >= b) continue;
      float sum = 0.0f;
      for (size_t k = a; k < b; ++k) sum += s[k];
      out[i] = sum / static_cast<float>(b - a);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      // The output's place on the input scale. From 16000 to 48000, output 4 lies at 1.33 and
      // mixes two thirds of sample 1 with one third of sample 2.
      double p = static_cast<double>(i) * from / to;
      auto k = static_cast<size_t>(std::floor(p));
      // Past the last sample there is no right neighbour, so the last one is used again and the
      // end stays level.
      size_t next = std::min(k + 1, len - 1);
      auto f = static_cast<float>(p - static_cast<double>(k));
      float sk = k < len ? s[k] : 0.0f;
      out[i] = (1.0f - f) * sk + f * s[next];
    }
  }
  return out;
}

shared::Result<DecodedAudio> decode_wav_samples(std::span<const uint8_t> bytes) {
  auto v = parse_wav(bytes);
  if (!v) return shared::fail("Failed to decode audio: " + v.error());
  const WavFormat& f = v->format;
  if (f.channels == 0) return shared::fail("Failed to decode audio: the file has no channels");
  if (f.sample_rate == 0) return shared::fail("Failed to decode audio: the sample rate is 0");
  if (f.tag != 1 || f.bits != 16) return shared::fail(kEmptyClipText);
  const size_t frame_bytes = static_cast<size_t>(f.channels) * 2;
  // Frame size comes from the channel count, not from `block_align`. A partial last frame is
  // dropped: 10 bytes of stereo give 2 frames.
  const size_t frames = v->data.size() / frame_bytes;
  if (frames == 0) return shared::fail(kEmptyClipText);
  if (static_cast<double>(frames) / f.sample_rate > kMaxClipSecs)
    return shared::fail("Failed to decode audio: the clip is longer than 10 minutes");
  DecodedAudio out;
  out.sample_rate = f.sample_rate;
  out.samples.resize(frames);
  const uint8_t* p = v->data.data();
  const auto ch = static_cast<float>(f.channels);
  for (size_t i = 0; i < frames; ++i) {
    float sum = 0.0f;
    // The cast to `int16_t` restores the sign, and 32767 matches the scale used by `encode_clip`:
    // bytes 01 80 read as -32767 and give -1.
    for (uint16_t c = 0; c < f.channels; ++c, p += 2) sum += static_cast<float>(static_cast<int16_t>(u16(p))) / 32767.0f;
    out.samples[i] = sum / ch;
  }
  return out;
}

}  // namespace client::audio
