/*
 * Runs one frame through three ONNX sessions in a chain: the detector finds a face, the landmark
 * model reads a rotated crop around it, and the blendshape model scores the projected points. load
 * builds the object only when all three sessions exist. features wraps read and turns both errors
 * and missing faces into the no-face sample. The crop, point and output buffers are members reused
 * by each frame, so one object must not process two frames at once.
 */
#include "client/hands_free/face_models.h"

#include <cmath>
#include <cstdio>

#include "client/hands_free/runtime.h"

#ifdef CANTELIOR_FACE_MODELS
#include "platform/embed/embed.h"
CANTELIOR_EMBED_DECLARE(face_detector)
CANTELIOR_EMBED_DECLARE(face_landmarks)
CANTELIOR_EMBED_DECLARE(face_blendshapes)
#endif

namespace client::hands_free {

namespace {
// Batch, height, width, channels. The product must match the buffer passed with it: 128 * 128 * 3
// = 49152 floats here.
constexpr int64_t kDetectorShape[] = {1, face::kDetectorSize, face::kDetectorSize, 3};
constexpr int64_t kLandmarkShape[] = {1, face::kLandmarkSize, face::kLandmarkSize, 3};
constexpr int64_t kBlendshapeShape[] = {1, int64_t(face::kBlendshapePoints), 2};
}  // namespace

shared::Result<std::unique_ptr<FrameFeatures>> FaceModels::load(std::span<const uint8_t> detector,
                                                                std::span<const uint8_t> landmarks,
                                                                std::span<const uint8_t> blendshapes) {
  const auto& rt = runtime::ensure_loaded();
  if (!rt) return shared::fail(rt.error());
  if (detector.empty() || landmarks.empty() || blendshapes.empty())
    return shared::fail("the face models are not built into this executable");
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<FaceModels> m(new FaceModels());
  for (auto [dst, bytes] : {std::pair{&m->detector_, detector}, {&m->landmarks_, landmarks}, {&m->blendshapes_, blendshapes}}) {
    auto s = models::session(bytes);
    // Returning early destroys m, which releases the sessions already created.
    if (!s) return shared::fail(s.error());
    *dst = std::move(*s);
  }
  return std::unique_ptr<FrameFeatures>(std::move(m));
}

shared::gesture::FeatureSample FaceModels::features(const RgbFrame& frame) {
  auto r = read(frame);
  if (!r) {
    // Printing only once keeps a lasting failure from writing a line for every frame.
    if (!failure_reported_) {
      failure_reported_ = true;
      std::fprintf(stderr, "[hands-free] face models failed on a frame: %s\n", r.error().c_str());
    }
    return face::no_face();
  }
  return r->value_or(face::no_face());
}

shared::Result<std::optional<shared::gesture::FeatureSample>> FaceModels::read(const RgbFrame& frame) {
  using Sample = std::optional<shared::gesture::FeatureSample>;
  const face::Affine box = face::letterbox(frame.width, frame.height);
  // The detector takes values in -1..1, while the landmark crop below uses 0..1. Both share crop_,
  // which is free again once the detector's run has returned.
  face::sample(frame, box, face::kDetectorSize, -1.0f, 1.0f, crop_);
  if (auto st = models::run(detector_, kDetectorShape, crop_, det_out_); !st) return shared::fail(st.error());
  auto reg = models::extract(det_out_, "regressors");
  if (!reg) return shared::fail(reg.error());
  auto cls = models::extract(det_out_, "classificators");
  if (!cls) return shared::fail(cls.error());
  // cls and reg are views into det_out_, valid until the detector's next run.
  auto found = face::best_face(*cls, *reg, box);
  if (!found) return Sample{};

  const face::Affine roi = face::face_roi(*found);
  face::sample(frame, roi, face::kLandmarkSize, 0.0f, 1.0f, crop_);
  if (auto st = models::run(landmarks_, kLandmarkShape, crop_, lm_out_); !st) return shared::fail(st.error());
  auto lm = models::extract(lm_out_, "Identity");
  if (!lm) return shared::fail(lm.error());
  auto presence = models::extract(lm_out_, "Identity_1");
  if (!presence) return shared::fail(presence.error());
  // The sigmoid reaches 0.5 at a raw value of 0, so negative values mean no face; the negated test
  // rejects NaN as well. Fewer than 478 * 3 = 1434 landmark values also count as no face.
  if (presence->empty() || !(1.0f / (1.0f + std::exp(-presence->front())) >= 0.5f) ||
      lm->size() < face::kLandmarkCount * 3)
    return Sample{};
  face::project_landmarks(*lm, roi, projected_);

  auto scores = blendshapes(projected_);
  if (!scores) return shared::fail(scores.error());
  return Sample{face::frame_features(*scores, face::yaw_degrees(projected_))};
}

shared::Result<std::span<const float>> FaceModels::blendshapes(std::span<const face::Point3> landmarks) {
  face::blendshape_input(landmarks, points_);
  if (auto st = models::run(blendshapes_, kBlendshapeShape, points_, bs_out_); !st) return shared::fail(st.error());
  // The returned span points into bs_out_, so the next call overwrites the scores.
  return models::extract(bs_out_, "StatefulPartitionedCall:0");
}

ModelLoader FaceModels::loader() {
#ifdef CANTELIOR_FACE_MODELS
  return [] { return load(CANTELIOR_EMBED(face_detector), CANTELIOR_EMBED(face_landmarks), CANTELIOR_EMBED(face_blendshapes)); };
#else
  // Empty spans make load return its error text, so callers need no separate build check.
  return [] { return load({}, {}, {}); };
#endif
}

}  // namespace client::hands_free
