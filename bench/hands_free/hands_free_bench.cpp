/*
 * Times the pieces of hands-free control and audio takes separately, on made-up input with no
 * camera or microphone. Camera frames in three pixel formats go through one shared decode loop.
 * The gesture hub and scroll driver are fed times that the loops advance themselves, and the
 * recorder runs on a fake clock, so a 30-second take needs no waiting. Input is prepared ahead of
 * the timed loop or with the timer paused.
 */
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <random>

#include "client/audio/player.h"
#include "client/audio/recorder.h"
#include "client/audio/wav.h"
#include "client/hands_free/camera.h"
#include "client/hands_free/hub.h"
#include "client/hands_free/viewport.h"

namespace cam = client::hands_free::camera;
namespace pc = platform::camera;
namespace hf = client::hands_free;

namespace {
constexpr uint32_t W = 640, H = 480;

// The fixed seed gives the same bytes on each run, so results can be compared.
std::vector<uint8_t> noise(size_t n) {
  std::mt19937 rng(1);
  std::vector<uint8_t> v(n);
  for (auto& x : v) x = static_cast<uint8_t>(rng());
  return v;
}

// A camera-like picture: smooth gradients with a little noise.
std::vector<uint8_t> webcam_jpeg() {
  std::vector<uint8_t> rgb(W * H * 3);
  auto n = noise(rgb.size());
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) {
        size_t i = (y * W + x) * 3 + c;
        // Each channel rises across the picture at its own rate, and sums above 255 wrap round: x
        // = 300, y = 150, c = 1 gives 200 + 75 = 275 before noise, stored as 19.
        rgb[i] = static_cast<uint8_t>((x * (c + 1) / 3 + y / 2 + n[i] % 16) & 0xff);
      }
  tjhandle t = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(t, rgb.data(), W, 0, H, TJPF_RGB, &out, &size, TJSAMP_422, 80, 0);
  // The compressor allocated the buffer, so the bytes are copied out before tjFree releases it.
  std::vector<uint8_t> v(out, out + size);
  tjFree(out);
  tjDestroy(t);
  return v;
}

// The output frame lives outside the loop, so later passes can reuse its storage as a running
// camera would.
void decode(benchmark::State& st, pc::PixelFormat f, std::vector<uint8_t> bytes) {
  hf::RgbFrame out;
  pc::CapturedFrame frame{f, W, H, bytes};
  for (auto _ : st) {
    bool ok = cam::decode_frame_into(frame, out);
    benchmark::DoNotOptimize(ok);
  }
}
}  // namespace

static void BM_DecodeMjpeg(benchmark::State& st) { decode(st, pc::PixelFormat::Mjpeg, webcam_jpeg()); }
// YUYV takes 2 bytes a pixel, 614,400 here; NV12 below takes one and a half, 460,800.
static void BM_DecodeYuyv(benchmark::State& st) { decode(st, pc::PixelFormat::Yuyv, noise(W * H * 2)); }
static void BM_DecodeNv12(benchmark::State& st) { decode(st, pc::PixelFormat::Nv12, noise(W * H * 3 / 2)); }
BENCHMARK(BM_DecodeMjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeYuyv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeNv12)->Unit(benchmark::kMillisecond);

static void BM_HubFeedAndTake(benchmark::State& st) {
  hf::GestureHub hub({});
  std::vector<hf::ExecutedScroll> cmds;
  cmds.reserve(16);
  auto t = std::chrono::steady_clock::now();
  for (auto _ : st) {
    // Steps of 66 ms present about 15 frames a second to the hub, however fast the loop really
    // runs.
    t += std::chrono::milliseconds(66);
    hub.feed({0.1f, 0.1f, 0.1f, 0.1f, 0.0f}, t);
    hub.take_commands_into(cmds);
    benchmark::DoNotOptimize(cmds.data());
  }
}
BENCHMARK(BM_HubFeedAndTake)->Unit(benchmark::kMicrosecond);

static void BM_DriverStep(benchmark::State& st) {
  hf::viewport::ScrollDriver d;
  hf::viewport::BoardGeometry g{{0, 1100, 2200, 3300}, 1000, 800, 4400};
  std::vector<hf::ExecutedScroll> one{{shared::gesture::NavAction::ScrollDown, 0.3f}};
  double now = 0;
  for (auto _ : st) {
    now += 0.016;
    // The scroll command is given only while the driver is idle; during an animation it gets an
    // empty span, so those passes measure plain animation steps.
    auto o = d.step(g, d.is_animating() ? std::span<const hf::ExecutedScroll>{} : std::span(one), now);
    if (o) g.offset = *o;
    // Returning to 0 past 3000 lets the downward scroll repeat for any number of passes.
    if (g.offset > 3000) g.offset = 0;
    benchmark::DoNotOptimize(o);
  }
}
BENCHMARK(BM_DriverStep)->Unit(benchmark::kNanosecond);

// A recorder holding a whole 30-s synthetic take.
static void BM_Waveline120(benchmark::State& st) {
  auto clock = std::make_shared<shared::sys::FakeClock>();
  auto r = client::audio::AudioRecorder::start_with(1, clock);
  // The clock must move before the pump, which then has 30 seconds of sound to make up.
  clock->advance(std::chrono::seconds(30));
  r->pump_synthetic();
  for (auto _ : st) benchmark::DoNotOptimize(r->get_waveline(120));
}
BENCHMARK(BM_Waveline120)->Unit(benchmark::kMicrosecond);

static void BM_StopThirtySecondTake(benchmark::State& st) {
  auto clock = std::make_shared<shared::sys::FakeClock>();
  for (auto _ : st) {
    st.PauseTiming();
    // Each pass stops a fresh recorder, and building and filling it stays outside the timing.
    auto r = client::audio::AudioRecorder::start_with(1, clock);
    clock->advance(std::chrono::seconds(30));
    r->pump_synthetic();
    st.ResumeTiming();
    benchmark::DoNotOptimize(r->stop());
  }
}
BENCHMARK(BM_StopThirtySecondTake)->Unit(benchmark::kMillisecond);

static void BM_StartThirtySecondClip(benchmark::State& st) {
  // 480,000 samples make 30 seconds at 16,000 a second. The clip is encoded once, so the loop does
  // not time the encoder.
  auto clip = *client::audio::encode_clip(std::vector<float>(30 * 16000, 0.2f));
  for (auto _ : st) benchmark::DoNotOptimize(client::audio::AudioPlayer::start_with(1, clip, "a"));
}
BENCHMARK(BM_StartThirtySecondClip)->Unit(benchmark::kMillisecond);
