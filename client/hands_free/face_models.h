#pragma once
// The three face models (detector, landmarks, blendshapes) run with ONNX Runtime.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/hands_free/face.h"
#include "client/hands_free/frame.h"
#include "client/hands_free/models.h"

namespace client::hands_free {

class FaceModels : public FrameFeatures {
 public:
  // The runtime once per process, then the three sessions from their ONNX bytes.
  static shared::Result<std::unique_ptr<FrameFeatures>> load(std::span<const uint8_t> detector,
                                                              std::span<const uint8_t> landmarks,
                                                              std::span<const uint8_t> blendshapes);
  // `load` over the models carried by the executable.
  static ModelLoader loader();

  // The sample of one frame; a failure gives the no-face sample, the first one is printed.
  shared::gesture::FeatureSample features(const RgbFrame& frame) override;
  // The whole pipeline; none when no face was found.
  shared::Result<std::optional<shared::gesture::FeatureSample>> read(const RgbFrame& frame);
  // The blendshape scores of projected landmarks.
  shared::Result<std::span<const float>> blendshapes(std::span<const face::Point3> landmarks);

 private:
  FaceModels() = default;
  models::Session detector_, landmarks_, blendshapes_;
  bool failure_reported_ = false;
  // Buffers kept between frames.
  std::vector<float> crop_, points_;
  std::vector<face::Point3> projected_;
  models::Outputs det_out_, lm_out_, bs_out_;
};

}  // namespace client::hands_free
