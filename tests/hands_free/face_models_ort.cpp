// The face models on ONNX Runtime with synthetic models written by our own ModelProto writer.
// ctest runs this with ORT_DYLIB_PATH at the fetched runtime.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/hands_free/face_models.h"
#include "tests/hands_free/model_proto.h"

namespace {

using client::hands_free::FaceModels;
using client::hands_free::FrameFeatures;
using client::hands_free::RgbFrame;
namespace face = client::hands_free::face;

RgbFrame solid(uint32_t w, uint32_t h, uint8_t v) { return {w, h, std::vector<uint8_t>(size_t(w) * h * 3, v)}; }

// The defaults let a face pass all three stages, so a test changes only the argument it is about.
// A failed load is reported with EXPECT and returns null, because ASSERT needs a void function;
// callers therefore check the pointer first.
std::unique_ptr<FrameFeatures> models(float face_raw = 5, float presence_raw = 5, size_t scores = 52,
                                      std::vector<uint8_t> detector = {}) {
  auto d = detector.empty() ? hf_test::detector_model(face_raw) : detector;
  auto l = hf_test::landmark_model(presence_raw);
  auto b = hf_test::blendshape_model(scores);
  auto m = FaceModels::load(d, l, b);
  EXPECT_TRUE(m) << m.error();
  return m ? std::move(*m) : nullptr;
}

// The synthetic eye score of a uniform grey frame (see blendshape_model).
float eye_of(uint8_t grey) {
  // With the face box centred in a 640 x 480 frame, the landmarks sit at (320, 240), whose
  // coordinates average 280. Only x moves with brightness, hence the division by 2. For grey 100
  // the mean is about 302.98 and the score (309.3 - 302.98) / 20 = 0.316.
  const float mean = 280 + 100 * (300.0f / 256) * (grey / 255.0f) / 2;
  return std::clamp((309.3f - mean) / 20, 0.0f, 1.0f);
}

TEST(FaceModels, BrightnessDrivesTheEyesThroughAllThreeModels) {
  auto m = models();
  ASSERT_TRUE(m);
  // Grey 20 and 235 reach the clamps at 1 and 0, while 100 and 120 land between them, at about
  // 0.32 and 0.09.
  for (uint8_t grey : {20, 100, 120, 235}) {
    const auto s = m->features(solid(640, 480, grey));
    SCOPED_TRACE(int(grey));
    EXPECT_NEAR(s.eye_a, eye_of(grey), 2e-3);
    EXPECT_NEAR(s.eye_b, eye_of(grey), 2e-3);
    EXPECT_NEAR(s.lips_left, 0.25f, 1e-5);
    EXPECT_NEAR(s.lips_right, 0.25f, 1e-5);
    EXPECT_NEAR(s.yaw, 0, 1e-3);
  }
  // A frame that does not fill its buffer: the crops are lo, the models still answer.
  RgbFrame torn = solid(640, 480, 20);
  torn.rgb.resize(100);
  EXPECT_NE(m->features(torn), face::no_face());
}

TEST(FaceModels, NoFaceCases) {
  struct Case {
    const char* name;
    float face_raw, presence_raw;
    size_t scores;
  };
  // A raw detector score of -1 is a probability of about 0.27. With 39 scores the last index is
  // 38, so score 39, one of the two lip scores, is absent.
  for (auto c : {Case{"detector below 0.5", -1, 5, 52}, Case{"landmarks reject", 5, -1, 52},
                 Case{"39 blendshapes", 5, 5, 39}}) {
    SCOPED_TRACE(c.name);
    auto m = models(c.face_raw, c.presence_raw, c.scores);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->features(solid(640, 480, 20)), face::no_face());
  }
}

TEST(FaceModels, AMissingOutputIsReportedOnceAndGivesNoFace) {
  // Loading succeeds even though the output name is wrong; the mismatch only shows when a frame is
  // read.
  auto m = models(5, 5, 52, hf_test::misnamed_model("input", {1, 128, 128, 3}));
  ASSERT_TRUE(m);
  auto& fm = static_cast<FaceModels&>(*m);
  auto r = fm.read(solid(64, 64, 20));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "model has no output regressors");
  testing::internal::CaptureStderr();
  EXPECT_EQ(fm.features(solid(64, 64, 20)), face::no_face());
  EXPECT_EQ(fm.features(solid(64, 64, 20)), face::no_face());
  // Two failing frames give one line, and the earlier read() did not use up that report.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[hands-free] face models failed on a frame: model has no output regressors\n");
}

TEST(FaceModels, BadModelBytesFailToLoadWithAText) {
  const std::vector<uint8_t> junk = {1, 2, 3, 4, 5};
  auto m = FaceModels::load(junk, hf_test::landmark_model(5), hf_test::blendshape_model());
  ASSERT_FALSE(m);
  EXPECT_FALSE(m.error().empty());
  auto none = FaceModels::load({}, {}, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "the face models are not built into this executable");
}

}  // namespace
