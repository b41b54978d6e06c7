/*
 * Finds and starts ONNX Runtime at run time. The first ensure_loaded call builds the candidate
 * paths, hands them to load and keeps the outcome for the process. load turns each file into an
 * API table and an environment, gathering one error per file that fails, and explain words those
 * errors if none succeeds.
 */
#include "client/hands_free/runtime.h"

#include <dlfcn.h>
#include <unistd.h>

#include <system_error>

#include "platform/ort/ort_api.h"
#include "shared/sys/env.h"

namespace client::hands_free::runtime {
namespace fs = std::filesystem;

std::vector<fs::path> candidates(const std::optional<std::string>& env_path, const std::optional<fs::path>& exe_dir) {
  std::vector<fs::path> out;
  // Names the library file itself, not a folder. Being first it wins, but the other paths are
  // still tried if it fails.
  if (env_path) out.emplace_back(*env_path);
  if (exe_dir) {
    out.push_back(*exe_dir / kFileName);
    // With the executable in /opt/app/bin, the next two paths lie under /opt/app/lib and the last
    // is directly in /opt/app.
    fs::path parent = exe_dir->parent_path();
    out.push_back(parent / "lib" / "cantelior" / kFileName);
    out.push_back(parent / "lib" / "zorvyvemu" / kFileName);
    out.push_back(parent / kFileName);
  }
  return out;
}

std::string explain(const std::vector<std::string>& errors) {
  if (!errors.empty()) {
    std::string joined;
    for (const auto& e : errors) joined += (joined.empty() ? "" : "; ") + e;
    return "ONNX Runtime could not be loaded (" + joined + ").";
  }
  return std::string("ONNX Runtime (") + kFileName +
         ") was not found beside the app. From a source checkout, run scripts/fetch_onnxruntime.sh.";
}

shared::Result<Runtime> load(const std::vector<fs::path>& paths) {
  using namespace platform::ort;
  std::vector<std::string> errors;
  for (const auto& p : paths) {
    std::error_code ec;
    // A missing path leaves no error, so an empty list tells explain that no candidate was a
    // regular file.
    if (!fs::is_regular_file(p, ec)) continue;
    // RTLD_NOW resolves functions here, so a missing symbol fails this candidate instead of a
    // later call; RTLD_LOCAL keeps the library's symbols from libraries loaded afterwards.
    void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* e = dlerror();
      errors.push_back(e ? e : p.string() + ": cannot be opened");
      continue;
    }
    auto base_fn = reinterpret_cast<GetApiBaseFn>(dlsym(h, "OrtGetApiBase"));
    const OrtApiBase* base = base_fn ? base_fn() : nullptr;
    // GetApi returns null when the library does not support the requested API version, so a too
    // old copy is passed over like a foreign library.
    const OrtApi* api = base && base->GetApi ? base->GetApi(kApiVersion) : nullptr;
    if (!api) {
      errors.push_back(p.string() + ": not an ONNX Runtime library of API version " + std::to_string(kApiVersion));
      dlclose(h);
      continue;
    }
    OrtEnv* env = nullptr;
    if (OrtStatus* st = api->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "cantelior", &env)) {
      errors.push_back(p.string() + ": " + api->GetErrorMessage(st));
      continue;  // the library stays loaded: its statics may be in use
    }
    return Runtime{api, env, p};
  }
  return shared::fail(explain(errors));
}

namespace {
std::optional<fs::path> exe_dir() {
  std::error_code ec;
  // The error_code form does not throw; on failure only the environment path remains a candidate.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return self.parent_path();
}
}  // namespace

const shared::Result<Runtime>& ensure_loaded() {
  // Initialised once even with concurrent first callers. A failure is kept too, so a library added
  // later is seen only after a restart.
  static const shared::Result<Runtime> result = load(candidates(shared::sys::env_var("ORT_DYLIB_PATH"), exe_dir()));
  return result;
}

}  // namespace client::hands_free::runtime
