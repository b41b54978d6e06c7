// ONNX Runtime loading; ctest gives each case its own process and ORT_DYLIB_PATH.
#include <gtest/gtest.h>

#include "client/hands_free/face_models.h"
#include "client/hands_free/runtime.h"

namespace rt = client::hands_free::runtime;

TEST(OrtRuntime, NotFound) {
  const auto& r = rt::ensure_loaded();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "ONNX Runtime (libonnxruntime.so) was not found beside the app. From a source checkout, run "
            "scripts/fetch_onnxruntime.sh.");
  auto m = client::hands_free::FaceModels::loader()();
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error(), r.error());  // the same text on every later attempt
}

TEST(OrtRuntime, BadFile) {
  const auto& r = rt::ensure_loaded();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("ONNX Runtime could not be loaded (", 0), 0u) << r.error();
  EXPECT_EQ(r.error().back(), '.');
}

TEST(OrtRuntime, Found) {
  const auto& r = rt::ensure_loaded();
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->env, nullptr);
  EXPECT_EQ(&rt::ensure_loaded(), &r);
}
