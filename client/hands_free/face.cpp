/*
 * Geometry that links a camera frame to three model inputs and back. An Affine from letterbox or
 * face_roi maps model pixels to frame pixels: sample fills a model's input through it, and
 * best_face or project_landmarks sends that model's output back through the same one. The detected
 * face sets the rotated crop for the landmarks, and the landmarks in turn give the blendshape
 * input and the yaw. The only state kept between calls is the constant anchor table.
 */
#include "client/hands_free/face.h"

#include <algorithm>
#include <cmath>

namespace client::hands_free::face {

// The length of the matrix's first column. It equals the zoom because letterbox and face_roi build
// only rotation with uniform scale.
float Affine::scale() const { return std::sqrt(a * a + d * d); }

Affine letterbox(uint32_t width, uint32_t height) {
  const float w = float(width), h = float(height);
  // The longer side decides, so the whole frame fits and the shorter axis gets a negative offset:
  // 640 x 480 gives s = 5, c = 0 and f = (480 - 640) / 2 = -80, which leaves the top 16 model rows
  // above the frame.
  const float s = std::max(w, h) / float(kDetectorSize);
  return {s, 0, (w - kDetectorSize * s) / 2, 0, s, (h - kDetectorSize * s) / 2};
}

void sample(const RgbFrame& frame, const Affine& m, int size, float lo, float hi, std::vector<float>& out) {
  const size_t n = size_t(size) * size_t(size) * 3;
  if (out.size() != n) out.resize(n);
  const int64_t w = frame.width, h = frame.height;
  if (w == 0 || h == 0 || frame.rgb.size() < size_t(w) * size_t(h) * 3) {
    std::fill(out.begin(), out.end(), lo);
    return;
  }
  const float k = (hi - lo) / 255.0f;
  const uint8_t* px = frame.rgb.data();
  float* o = out.data();
  for (int i = 0; i < size; ++i) {
    const float vi = float(i) + 0.5f;
    for (int j = 0; j < size; ++j, o += 3) {
      const float uj = float(j) + 0.5f;
      // The mapping works on pixel centres, hence 0.5 added to the indices before it and taken off
      // after it. With the identity matrix x equals j, so pixels are copied without blur.
      const float x = m.a * uj + m.b * vi + m.c - 0.5f;
      const float y = m.d * uj + m.e * vi + m.f - 0.5f;
      // This must come before the casts below, since converting NaN or a huge float to int64_t is
      // undefined.
      if (!(x > -1.0f && y > -1.0f && x < float(w) && y < float(h))) {  // every neighbour outside (or NaN)
        o[0] = o[1] = o[2] = lo;
        continue;
      }
      const float fx0 = std::floor(x), fy0 = std::floor(y);
      const int64_t x0 = int64_t(fx0), y0 = int64_t(fy0);
      const float fx = x - fx0, fy = y - fy0;
      const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
      float r = 0, g = 0, b = 0;
      // A skipped neighbour's weight is not shared among the others, so edges fade towards lo: at
      // x = -0.25 column 0 counts with weight 0.75 and the rest adds nothing.
      auto add = [&](int64_t xx, int64_t yy, float wt) {
        if (xx < 0 || yy < 0 || xx >= w || yy >= h) return;
        const uint8_t* p = px + (size_t(yy) * size_t(w) + size_t(xx)) * 3;
        r += wt * p[0];
        g += wt * p[1];
        b += wt * p[2];
      };
      add(x0, y0, w00);
      add(x0 + 1, y0, w10);
      add(x0, y0 + 1, w01);
      add(x0 + 1, y0 + 1, w11);
      o[0] = lo + r * k;
      o[1] = lo + g * k;
      o[2] = lo + b * k;
    }
  }
}

const std::array<Point2, kAnchorCount>& anchors() {
  static const std::array<Point2, kAnchorCount> table = [] {
    std::array<Point2, kAnchorCount> t{};
    size_t n = 0;
    auto grid = [&](int cells, int per_cell) {
      for (int row = 0; row < cells; ++row)
        for (int col = 0; col < cells; ++col)
          for (int k = 0; k < per_cell; ++k) t[n++] = {(col + 0.5f) / cells, (row + 0.5f) / cells};
    };
    // 16 * 16 * 2 = 512 anchors and 8 * 8 * 6 = 384 fill the 896 slots exactly. Their order is the
    // index k that scores and regressors share, so swapping the grids would pair offsets with
    // wrong centres.
    grid(16, 2);
    grid(8, 6);
    return t;
  }();
  return table;
}

float iou(Point2 ca, float wa, float ha, Point2 cb, float wb, float hb) {
  const float ix = std::min(ca.x + wa / 2, cb.x + wb / 2) - std::max(ca.x - wa / 2, cb.x - wb / 2);
  const float iy = std::min(ca.y + ha / 2, cb.y + hb / 2) - std::max(ca.y - ha / 2, cb.y - hb / 2);
  const float inter = std::max(0.0f, ix) * std::max(0.0f, iy);
  const float uni = wa * ha + wb * hb - inter;
  // The negated test also returns 0 for a NaN area. Two 10 x 10 boxes 5 apart on x give 50 / 150 =
  // 0.33, just enough to be merged by best_face.
  if (!(uni > 0)) return 0;
  return inter / uni;
}

namespace {

float score_of(float r) {
  if (r > 100) return 1.0f;
  // A NaN passes through std::max and stays NaN, so it fails the >= 0.5 test in best_face.
  return 1.0f / (1.0f + std::exp(-std::max(r, -100.0f)));
}

struct Box {
  Point2 c;
  float w, h;
  std::array<Point2, 2> kp;
};

Box box_of(size_t k, std::span<const float> reg) {
  const Point2 a = anchors()[k];
  const float* r = reg.data() + k * kRegressorStride;
  // Offsets are in detector pixels, so the 0..1 anchor is scaled first. Only the first 8 of the 16
  // values per anchor are read: centre, size and two keypoints.
  const float ax = a.x * kDetectorSize, ay = a.y * kDetectorSize;
  return {{ax + r[0], ay + r[1]}, r[2], r[3], {{{ax + r[4], ay + r[5]}, {ax + r[6], ay + r[7]}}}};
}

}  // namespace

std::optional<Face> best_face(std::span<const float> raw, std::span<const float> reg, const Affine& l) {
  if (raw.size() < kAnchorCount || reg.size() < kAnchorCount * kRegressorStride) return std::nullopt;
  std::optional<size_t> best;
  for (size_t k = 0; k < kAnchorCount; ++k)
    if (!std::isnan(raw[k]) && (!best || raw[k] >= raw[*best])) best = k;  // ties: the later anchor
  if (!best) return std::nullopt;
  const float best_score = score_of(raw[*best]);
  if (!(best_score >= 0.5f)) return std::nullopt;
  const Box top = box_of(*best, reg);
  float wsum = 0, cx = 0, cy = 0, bw = 0, bh = 0;
  std::array<Point2, 2> kp{};
  // Boxes overlapping the top one are averaged by score: scores 0.9 and 0.6 with centres at x = 60
  // and 63 give (54 + 37.8) / 1.5 = 61.2. The top box overlaps itself fully, so it counts too.
  for (size_t k = 0; k < kAnchorCount; ++k) {
    const float s = score_of(raw[k]);
    if (!(s >= 0.5f)) continue;
    const Box b = box_of(k, reg);
    if (!(iou(top.c, top.w, top.h, b.c, b.w, b.h) > 0.3f)) continue;
    wsum += s;
    cx += s * b.c.x;
    cy += s * b.c.y;
    bw += s * b.w;
    bh += s * b.h;
    for (int n = 0; n < 2; ++n) {
      kp[n].x += s * b.kp[n].x;
      kp[n].y += s * b.kp[n].y;
    }
  }
  if (!(wsum > 0)) return std::nullopt;  // the best box has no area
  Face f;
  f.score = best_score;
  f.center = l.apply(cx / wsum, cy / wsum);
  // Sizes take only the scale; the letterbox offset applies to points.
  f.width = bw / wsum * l.scale();
  f.height = bh / wsum * l.scale();
  for (int n = 0; n < 2; ++n) f.keypoints[n] = l.apply(kp[n].x / wsum, kp[n].y / wsum);
  return f;
}

Affine face_roi(const Face& f) {
  const auto& k0 = f.keypoints[0];
  const auto& k1 = f.keypoints[1];
  // The negated tilt of the line between the keypoints makes the crop's x axis run along that
  // line. The offsets below then put crop pixel (128, 128) on the face centre.
  const float angle = std::atan2(-(k1.y - k0.y), k1.x - k0.x);
  const float side = std::max(f.width, f.height) * 1.5f;
  const float t = side / float(kLandmarkSize);
  const float c = std::cos(angle), s = std::sin(angle);
  const float half = float(kLandmarkSize) / 2;
  return {t * c, t * s, f.center.x - (c + s) * half * t, -t * s, t * c, f.center.y - (c - s) * half * t};
}

void project_landmarks(std::span<const float> raw, const Affine& roi, std::vector<Point3>& out) {
  const size_t n = std::min(kLandmarkCount, raw.size() / 3);
  out.resize(n);
  const float s = roi.scale();
  for (size_t i = 0; i < n; ++i) {
    const auto p = roi.apply(raw[3 * i], raw[3 * i + 1]);
    // Depth has no origin in the frame, so it is scaled like x and y but not shifted.
    out[i] = {p.x, p.y, raw[3 * i + 2] * s};
  }
}

namespace {
constexpr std::array<uint16_t, kBlendshapePoints> kBlendshapeIndices = {
    0,   1,   4,   5,   6,   7,   8,   10,  13,  14,  17,  21,  33,  37,  39,  40,  46,  52,  53,  54,  55,  58,
    61,  63,  65,  66,  67,  70,  78,  80,  81,  82,  84,  87,  88,  91,  93,  95,  103, 105, 107, 109, 127, 132,
    133, 136, 144, 145, 146, 148, 149, 150, 152, 153, 154, 155, 157, 158, 159, 160, 161, 162, 163, 168, 172, 173,
    176, 178, 181, 185, 191, 195, 197, 234, 246, 249, 251, 263, 267, 269, 270, 276, 282, 283, 284, 285, 288, 291,
    293, 295, 296, 297, 300, 308, 310, 311, 312, 314, 317, 318, 321, 323, 324, 332, 334, 336, 338, 356, 361, 362,
    365, 373, 374, 375, 377, 378, 379, 380, 381, 382, 384, 385, 386, 387, 388, 389, 390, 397, 398, 400, 402, 405,
    409, 415, 454, 466, 468, 469, 470, 471, 472, 473, 474, 475, 476, 477};
}  // namespace

void blendshape_input(std::span<const Point3> lm, std::vector<float>& out) {
  out.resize(kBlendshapePoints * 2);
  for (size_t i = 0; i < kBlendshapePoints; ++i) {
    const size_t k = kBlendshapeIndices[i];
    // A landmark missing from a short list becomes (0, 0), which keeps the input at 292 values.
    const Point3 p = k < lm.size() ? lm[k] : Point3{};
    out[2 * i] = p.x;
    out[2 * i + 1] = p.y;
  }
}

float yaw_degrees(std::span<const Point3> lm) {
  // 263 is the highest index read below.
  if (lm.size() < 264) return 0;
  return std::atan2(lm[263].z - lm[33].z, lm[263].x - lm[33].x) * 57.29578f;
}

shared::gesture::FeatureSample no_face() { return {0, 0, 0, 0, 90.0f}; }

shared::gesture::FeatureSample frame_features(std::span<const float> scores, float yaw) {
  // 39 is the highest score index read below.
  if (scores.size() < 40) return no_face();
  auto clean = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  return {clean(scores[9]), clean(scores[10]), clean(scores[39]), clean(scores[33]), std::isfinite(yaw) ? yaw : 0.0f};
}

}  // namespace client::hands_free::face
