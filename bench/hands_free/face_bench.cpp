// One processed 640 x 480 frame: the two crops with the face geometry between them, and the
// whole feature pipeline on synthetic models (the real models are not carried by this build).
// Allocations of our code once warm are counted.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/common/alloc_counter.h"
#include "client/hands_free/face.h"
#include "client/hands_free/face_models.h"
#include "tests/hands_free/model_proto.h"

namespace {

namespace hf = client::hands_free;
namespace face = client::hands_free::face;

hf::RgbFrame grey_frame() {
  hf::RgbFrame f{640, 480, std::vector<uint8_t>(640 * 480 * 3)};
  for (size_t i = 0; i < f.rgb.size(); ++i) f.rgb[i] = uint8_t((i * 7) % 251);
  return f;
}

void BM_CropsAndGeometry(benchmark::State& st) {
  const auto frame = grey_frame();
  std::vector<float> crop, raw(896, -10), reg(896 * 16, 0), lm_raw(1434, 128), points;
  raw[674] = 5;
  const float box[8] = {8, 8, 40, 40, -2, 8, 18, 8};
  for (int k = 0; k < 8; ++k) reg[674 * 16 + k] = box[k];
  std::vector<face::Point3> lm;
  long allocs = 0;
  for (auto _ : st) {
    const size_t before = bench::allocations();
    const auto l = face::letterbox(frame.width, frame.height);
    face::sample(frame, l, 128, -1, 1, crop);
    auto f = face::best_face(raw, reg, l);
    const auto roi = face::face_roi(*f);
    face::sample(frame, roi, 256, 0, 1, crop);
    face::project_landmarks(lm_raw, roi, lm);
    face::blendshape_input(lm, points);
    benchmark::DoNotOptimize(face::yaw_degrees(lm));
    allocs = long(bench::allocations() - before);
  }
  st.counters["allocs_when_warm"] = double(allocs);
}
BENCHMARK(BM_CropsAndGeometry)->Unit(benchmark::kMillisecond);

void BM_FeaturesSyntheticModels(benchmark::State& st) {
  if (!std::getenv("ORT_DYLIB_PATH")) ::setenv("ORT_DYLIB_PATH", HF_ORT_SO, 1);
  auto m = hf::FaceModels::load(hf_test::detector_model(5), hf_test::landmark_model(5), hf_test::blendshape_model());
  if (!m) {
    st.SkipWithError(m.error().c_str());
    return;
  }
  const auto frame = grey_frame();
  benchmark::DoNotOptimize((*m)->features(frame));  // warm
  long allocs = 0;
  for (auto _ : st) {
    const size_t before = bench::allocations();
    benchmark::DoNotOptimize((*m)->features(frame));
    allocs = long(bench::allocations() - before);
  }
  // Counts the runtime's own allocations too when it uses the process's operator new.
  st.counters["allocs_when_warm"] = double(allocs);
}
BENCHMARK(BM_FeaturesSyntheticModels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
