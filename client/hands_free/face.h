#pragma once
// The geometry around the three face models: the detector's letterbox and anchors, the best
// face, the rotated landmark crop, and the feature sample read from the blendshape scores.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "client/hands_free/frame.h"
#include "shared/gesture/engine.h"

namespace client::hands_free::face {

struct Point2 {
  float x = 0, y = 0;
  bool operator==(const Point2&) const = default;
};
struct Point3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Point3&) const = default;
};

// Maps a pixel (u, v) of a model input to the frame point (a·u + b·v + c, d·u + e·v + f).
struct Affine {
  float a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
  Point2 apply(float u, float v) const { return {a * u + b * v + c, d * u + e * v + f}; }
  float scale() const;
  bool operator==(const Affine&) const = default;
};

// The detector's result in frame pixels.
struct Face {
  std::array<Point2, 2> keypoints;
  float score = 0;
  Point2 center;
  float width = 0, height = 0;
};

inline constexpr int kDetectorSize = 128;
inline constexpr int kLandmarkSize = 256;
inline constexpr size_t kAnchorCount = 896;
inline constexpr size_t kRegressorStride = 16;
inline constexpr size_t kLandmarkCount = 478;
inline constexpr size_t kBlendshapePoints = 146;

// The whole frame centred in the detector's square.
Affine letterbox(uint32_t width, uint32_t height);
// A size x size RGB crop through `to_frame`, values lo..hi, into `out` (resized, never shrunk).
// Neighbours outside the frame count 0; a short buffer leaves every value at lo.
void sample(const RgbFrame& frame, const Affine& to_frame, int size, float lo, float hi, std::vector<float>& out);
// The detector's 896 anchor centres in 0..1.
const std::array<Point2, kAnchorCount>& anchors();
// Intersection over union of two centre-sized boxes; 0 when the union is empty.
float iou(Point2 ca, float wa, float ha, Point2 cb, float wb, float hb);
// The merged best detection, in frame pixels through the letterbox; none below score 0.5.
std::optional<Face> best_face(std::span<const float> raw_scores, std::span<const float> regressors,
                              const Affine& letterbox);
// The rotated square around the face as a 256 x 256 crop.
Affine face_roi(const Face& face);
// The first 478 landmark triples from crop pixels to frame pixels, into `out`.
void project_landmarks(std::span<const float> raw, const Affine& roi, std::vector<Point3>& out);
// The (x, y) of the 146 landmarks the blendshape model reads, as its [1, 146, 2] input.
void blendshape_input(std::span<const Point3> landmarks, std::vector<float>& out);
float yaw_degrees(std::span<const Point3> landmarks);
shared::gesture::FeatureSample frame_features(std::span<const float> scores, float yaw);
// Four zeros and a head turned away.
shared::gesture::FeatureSample no_face();

}  // namespace client::hands_free::face
