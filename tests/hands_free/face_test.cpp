// The geometry around the face models: letterbox and crops, anchors, the merged best face, the
// landmark crop, and the sample read from blendshape scores.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/hands_free/face.h"

namespace {

namespace face = client::hands_free::face;
using client::hands_free::RgbFrame;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

RgbFrame solid(uint32_t w, uint32_t h, uint8_t v) { return {w, h, std::vector<uint8_t>(size_t(w) * h * 3, v)}; }

TEST(FaceGeometry, LetterboxCentresTheFrameAndOutsideSamplesAsLo) {
  const auto l = face::letterbox(640, 480);
  EXPECT_EQ(l, (face::Affine{5, 0, 0, 0, 5, -80}));
  EXPECT_FLOAT_EQ(l.scale(), 5);
  std::vector<float> crop;
  face::sample(solid(640, 480, 255), l, 128, -1, 1, crop);
  ASSERT_EQ(crop.size(), 128u * 128 * 3);
  auto at = [&](int row, int col) { return crop[(size_t(row) * 128 + col) * 3]; };
  for (int row : {0, 15, 112, 127}) EXPECT_FLOAT_EQ(at(row, 64), -1) << row;  // the bands above and below
  for (int row : {17, 64, 110}) EXPECT_FLOAT_EQ(at(row, 64), 1) << row;
  EXPECT_EQ(face::letterbox(480, 640), (face::Affine{5, 0, -80, 0, 5, 0}));
}

TEST(FaceGeometry, SampleCountsOutsideNeighboursAsZeroAndRejectsShortBuffers) {
  std::vector<float> crop;
  // Shifted half a pixel: column 1 falls between the last pixel and the outside.
  face::sample(solid(2, 2, 255), {1, 0, 0.5f, 0, 1, 0}, 2, 0, 1, crop);
  EXPECT_FLOAT_EQ(crop[0], 1.0f);
  EXPECT_FLOAT_EQ(crop[3], 0.5f);  // an edge-clamped read would give 1
  RgbFrame shortf = solid(4, 4, 200);
  shortf.rgb.pop_back();
  face::sample(shortf, {}, 3, -1, 1, crop);
  for (float v : crop) ASSERT_EQ(v, -1);
  face::sample(solid(4, 4, 200), {kNaN, 0, 0, 0, 1, 0}, 2, 0, 1, crop);  // hostile affine: lo, no crash
  EXPECT_EQ(crop[0], 0);
}

TEST(FaceGeometry, AnchorsRunTheTwoGridsCellByCell) {
  const auto& a = face::anchors();
  struct Case {
    size_t k;
    float x, y;
  };
  for (auto c : {Case{0, 1 / 32.f, 1 / 32.f}, {1, 1 / 32.f, 1 / 32.f}, {2, 3 / 32.f, 1 / 32.f}, {32, 1 / 32.f, 3 / 32.f},
                 {511, 31 / 32.f, 31 / 32.f}, {512, 1 / 16.f, 1 / 16.f}, {517, 1 / 16.f, 1 / 16.f},
                 {518, 3 / 16.f, 1 / 16.f}, {895, 15 / 16.f, 15 / 16.f}}) {
    EXPECT_FLOAT_EQ(a[c.k].x, c.x) << c.k;
    EXPECT_FLOAT_EQ(a[c.k].y, c.y) << c.k;
  }
}

// Regressors that put anchor k's box centre at `c` (input pixels), size w x h, keypoints level.
void place(std::vector<float>& reg, size_t k, face::Point2 c, float w, float h) {
  const auto a = face::anchors()[k];
  float* r = reg.data() + k * 16;
  r[0] = c.x - a.x * 128;
  r[1] = c.y - a.y * 128;
  r[2] = w;
  r[3] = h;
  r[4] = c.x - 10 - a.x * 128;
  r[5] = c.y - a.y * 128;
  r[6] = c.x + 10 - a.x * 128;
  r[7] = c.y - a.y * 128;
}

float logit(float p) { return std::log(p / (1 - p)); }

TEST(FaceGeometry, BestFaceMergesOverlappingDetections) {
  const face::Affine id{};
  std::vector<float> raw(896, -5), reg(896 * 16, 0);
  EXPECT_FALSE(face::best_face(raw, reg, id));  // every score below 0.5
  EXPECT_FALSE(face::best_face(std::span(raw).first(895), reg, id));
  // 0.9 at 40 x 40 on (60, 60); 0.6 shifted so that the IoU is 0.5; 0.7 at IoU 0.2 is ignored.
  raw[100] = logit(0.9f);
  place(reg, 100, {60, 60}, 40, 40);
  raw[200] = logit(0.6f);
  const float d = 40.0f / 3;  // overlap 40 - d wide: (40 - d) / (40 + d) = 0.5
  place(reg, 200, {60 + d, 60}, 40, 40);
  raw[300] = logit(0.7f);
  const float d2 = 40 * (1 - 0.2f) / 1.2f;  // (40 - d2) / (40 + d2) = 0.2
  place(reg, 300, {60 - d2, 60}, 40, 40);
  ASSERT_NEAR(face::iou({60, 60}, 40, 40, {60 + d, 60}, 40, 40), 0.5f, 1e-5);
  ASSERT_NEAR(face::iou({60, 60}, 40, 40, {60 - d2, 60}, 40, 40), 0.2f, 1e-5);
  const face::Affine l{2, 0, 10, 0, 2, -20};
  auto f = face::best_face(raw, reg, l);
  ASSERT_TRUE(f);
  EXPECT_NEAR(f->score, 0.9f, 1e-6);
  EXPECT_NEAR(f->center.x, 2 * (0.9f * 60 + 0.6f * (60 + d)) / 1.5f + 10, 1e-3);
  EXPECT_NEAR(f->center.y, 2 * 60 - 20, 1e-3);
  EXPECT_NEAR(f->width, 80, 1e-3);
  EXPECT_NEAR(f->keypoints[1].x - f->keypoints[0].x, 40, 1e-3);

  // Ties go to the later anchor; NaN never wins.
  std::vector<float> tie(896, -5);
  tie[10] = tie[20] = 3;
  tie[30] = kNaN;
  std::vector<float> r2(896 * 16, 0);
  place(r2, 10, {20, 20}, 10, 10);
  place(r2, 20, {100, 100}, 10, 10);
  place(r2, 30, {60, 60}, 10, 10);
  auto t = face::best_face(tie, r2, id);
  ASSERT_TRUE(t);
  EXPECT_NEAR(t->center.x, 100, 1e-4);
  // A best box without area has nothing to merge: no face rather than a division by zero.
  std::vector<float> r3(896 * 16, 0);
  EXPECT_FALSE(face::best_face(tie, r3, id));
}

TEST(FaceGeometry, RoiIsUprightForLevelKeypointsAndCentredOnTheFace) {
  face::Face f{{{{300, 240}, {340, 240}}}, 0.9f, {320, 240}, 200, 160};
  const auto r = face::face_roi(f);
  const float t = 300.0f / 256;
  EXPECT_NEAR(r.a, t, 1e-6);
  EXPECT_NEAR(r.b, 0, 1e-6);
  EXPECT_NEAR(r.d, 0, 1e-6);
  EXPECT_NEAR(r.e, t, 1e-6);
  const auto centre = r.apply(128, 128);
  EXPECT_NEAR(centre.x, 320, 1e-3);
  EXPECT_NEAR(centre.y, 240, 1e-3);
  // Keypoint 1 above keypoint 0 (a head tilted): the crop's x axis runs along the eyes.
  f.keypoints = {{{300, 240}, {340, 200}}};
  const auto tilted = face::face_roi(f);
  const auto along = tilted.apply(228, 128);
  EXPECT_NEAR(along.y - 240, -(along.x - 320), 1e-3);
  EXPECT_GT(along.x, 320);
}

TEST(FaceGeometry, LandmarksBlendshapeInputAndYaw) {
  std::vector<float> raw(478 * 3);
  for (size_t i = 0; i < 478; ++i) raw[3 * i] = float(i), raw[3 * i + 1] = 1, raw[3 * i + 2] = 2;
  std::vector<face::Point3> lm;
  face::project_landmarks(raw, {2, 0, 5, 0, 2, 7}, lm);
  ASSERT_EQ(lm.size(), 478u);
  EXPECT_EQ(lm[10], (face::Point3{25, 9, 4}));
  std::vector<float> in;
  face::blendshape_input(lm, in);
  ASSERT_EQ(in.size(), 292u);
  EXPECT_EQ(in[0], 5);                  // index 0
  EXPECT_EQ(in[2 * 12], 2 * 33.f + 5);  // the 13th point is landmark 33
  EXPECT_EQ(in[2 * 145], 2 * 477.f + 5);

  EXPECT_EQ(face::yaw_degrees(std::span(lm).first(263)), 0);
  lm[33] = {100, 0, 0};
  lm[263] = {110, 0, 10};
  EXPECT_NEAR(face::yaw_degrees(lm), 45, 1e-4);
  lm[263] = {90, 0, 0};
  EXPECT_NEAR(face::yaw_degrees(lm), 180, 1e-4);
}

TEST(FaceGeometry, FrameFeaturesCleanTheScores) {
  EXPECT_EQ(face::frame_features(std::vector<float>(39, 0.5f), 3), face::no_face());
  EXPECT_EQ(face::no_face(), (shared::gesture::FeatureSample{0, 0, 0, 0, 90}));
  std::vector<float> s(52, 0);
  s[9] = 1.7f;
  s[10] = -0.2f;
  s[39] = kNaN;
  s[33] = 0.4f;
  EXPECT_EQ(face::frame_features(s, 12), (shared::gesture::FeatureSample{1, 0, 0, 0.4f, 12}));
  s[39] = 0.3f;
  EXPECT_EQ(face::frame_features(s, kNaN), (shared::gesture::FeatureSample{1, 0, 0.3f, 0.4f, 0}));
}

}  // namespace
