#pragma once
// ONNX Runtime, loaded once per process from a shared library found beside the application.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shared/result.h"

namespace platform::ort {
struct OrtApi;
struct OrtEnv;
}  // namespace platform::ort

namespace client::hands_free::runtime {

inline constexpr const char* kFileName = "libonnxruntime.so";

// ORT_DYLIB_PATH when set, then beside the executable and in its parent's lib folders.
std::vector<std::filesystem::path> candidates(const std::optional<std::string>& env_path,
                                              const std::optional<std::filesystem::path>& exe_dir);
// The text when nothing loaded: the load errors, or that no candidate exists.
std::string explain(const std::vector<std::string>& errors);

struct Runtime {
  const platform::ort::OrtApi* api = nullptr;
  platform::ort::OrtEnv* env = nullptr;
  std::filesystem::path path;
};

// Tries each existing candidate in order; the first that loads and starts an environment wins.
shared::Result<Runtime> load(const std::vector<std::filesystem::path>& paths);
// `load` over the process's candidates, once; the same result on every call.
const shared::Result<Runtime>& ensure_loaded();

}  // namespace client::hands_free::runtime
