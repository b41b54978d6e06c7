#pragma once
// The three face models (detector, landmarks, blendshapes) run with ONNX Runtime.
#include <cstdint>
#include <memory>
#include <span>

#include "client/hands_free/frame.h"

namespace client::hands_free {

class FaceModels {
 public:
  // The runtime once per process, then the three sessions from their ONNX bytes.
  static shared::Result<std::unique_ptr<FrameFeatures>> load(std::span<const uint8_t> detector,
                                                              std::span<const uint8_t> landmarks,
                                                              std::span<const uint8_t> blendshapes);
  // `load` over the models carried by the executable.
  static ModelLoader loader();
};

}  // namespace client::hands_free
