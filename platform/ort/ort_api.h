#pragma once
// Our own declarations of the few ONNX Runtime C entry points we call. The library exports one
// function, OrtGetApiBase; everything else is a slot of the OrtApi table, declared here in the
// table's own order up to the last slot we use (a slot out of place would call another function).
#include <cstddef>
#include <cstdint>

namespace platform::ort {

struct OrtEnv;
struct OrtStatus;

// The runtime version 1.30 serves tables up to this version; we ask for one it serves.
inline constexpr uint32_t kApiVersion = 17;

enum OrtLoggingLevel { ORT_LOGGING_LEVEL_VERBOSE, ORT_LOGGING_LEVEL_INFO, ORT_LOGGING_LEVEL_WARNING,
                       ORT_LOGGING_LEVEL_ERROR, ORT_LOGGING_LEVEL_FATAL };

struct OrtApi {
  OrtStatus* (*CreateStatus)(int code, const char* msg);
  int (*GetErrorCode)(const OrtStatus* status);
  const char* (*GetErrorMessage)(const OrtStatus* status);
  OrtStatus* (*CreateEnv)(OrtLoggingLevel level, const char* logid, OrtEnv** out);
  // Later slots are not declared: nothing past CreateEnv is called.
};

struct OrtApiBase {
  const OrtApi* (*GetApi)(uint32_t version);
  const char* (*GetVersionString)();
};

using GetApiBaseFn = const OrtApiBase* (*)();

}  // namespace platform::ort
