// The WAV reader on any bytes, as a peer's voice clip arrives: never a crash or an over-large
// reservation; the data view lies inside the input; decoded samples are finite, within -1..1, no
// more than the input holds; a decoded clip written again decodes to the same samples.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "client/audio/wav.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace client::audio;
  std::span<const uint8_t> in(data, size);
  if (auto v = parse_wav(in)) {
    check(v->data.empty() || (v->data.data() >= data && v->data.data() + v->data.size() <= data + size));
  }
  auto d = decode_wav_samples(in);
  if (!d) return 0;
  check(d->sample_rate > 0);
  check(!d->samples.empty() && d->samples.size() <= size / 2);
  for (float s : d->samples) check(std::isfinite(s) && s >= -1.0001f && s <= 1.0001f);
  const double want = static_cast<double>(d->samples.size()) * kClipRate / d->sample_rate;
  if (d->samples.size() > 4096 || want > (1 << 20)) return 0;  // keeps each run short
  // Played back at the clip rate: the length follows the rates, the values stay within range.
  const auto out = resample(d->samples, d->sample_rate, kClipRate);
  check(std::fabs(static_cast<double>(out.size()) - want) <= 1.0);
  for (float s : out) check(std::isfinite(s) && s >= -1.0001f && s <= 1.0001f);
  auto clip = encode_clip(d->samples);
  check(bool(clip));
  auto again = decode_wav_samples(*clip);
  check(again && again->sample_rate == kClipRate && again->samples.size() == d->samples.size());
  for (size_t i = 0; i < d->samples.size(); ++i) check(std::fabs(again->samples[i] - d->samples[i]) <= 2.0f / 32767);
  return 0;
}
