#include "client/hands_free/face_models.h"

#include "client/hands_free/runtime.h"

namespace client::hands_free {

shared::Result<std::unique_ptr<FrameFeatures>> FaceModels::load(std::span<const uint8_t> detector,
                                                                std::span<const uint8_t> landmarks,
                                                                std::span<const uint8_t> blendshapes) {
  const auto& rt = runtime::ensure_loaded();
  if (!rt) return shared::fail(rt.error());
  if (detector.empty() || landmarks.empty() || blendshapes.empty())
    return shared::fail("the face models are not built into this executable");
  // Sessions are not built yet: the model weights are not carried by this build.
  return shared::fail("running the face models is not supported by this build");
}

ModelLoader FaceModels::loader() {
  return [] { return load({}, {}, {}); };
}

}  // namespace client::hands_free
