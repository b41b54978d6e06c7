/*
 * Wraps the ONNX Runtime C API so that callers see only sessions, float vectors and error texts.
 * api sets up the shared runtime objects on first use; session builds a model and caches its input
 * and output names; run feeds one float tensor and copies the results into Outputs, where extract
 * finds them by name. Each C call reports through a status that take_error turns into text and
 * frees. Handles from the runtime are released by hand, so early returns need care.
 */
#include "client/hands_free/models.h"

#include <cstring>
#include <utility>

#include "client/hands_free/runtime.h"
#include "platform/ort/ort_api.h"

namespace client::hands_free::models {

using namespace platform::ort;

namespace {

// The status's text, releasing it; empty for success.
std::string take_error(const OrtApi& api, OrtStatus* st) {
  if (!st) return {};
  // The message belongs to the status, so it is copied before the release.
  const char* m = api.GetErrorMessage(st);
  std::string text = m && *m ? m : "ONNX Runtime call failed";
  api.ReleaseStatus(st);
  return text;
}

struct Api {
  const OrtApi* api = nullptr;
  OrtEnv* env = nullptr;
  OrtMemoryInfo* cpu = nullptr;
  OrtAllocator* alloc = nullptr;
  std::string error;
};

// The runtime with its CPU memory description and default allocator, once per process.
const Api& api() {
  // The static runs this once, and a failure is kept too: later calls see the same error and do
  // not try again.
  static const Api a = [] {
    Api r;
    const auto& rt = runtime::ensure_loaded();
    if (!rt) {
      r.error = rt.error();
      return r;
    }
    r.api = rt->api;
    r.env = rt->env;
    if (auto e = take_error(*r.api, r.api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &r.cpu));
        !e.empty())
      r.error = e;
    else if (auto e2 = take_error(*r.api, r.api->GetAllocatorWithDefaultOptions(&r.alloc)); !e2.empty())
      r.error = e2;
    return r;
  }();
  return a;
}

// A name the runtime allocated, copied and freed.
std::string take_name(const Api& a, char* p) {
  std::string s = p ? p : "";
  // The runtime's allocator made the string, so the same allocator has to free it.
  if (p) (void)take_error(*a.api, a.api->AllocatorFree(a.alloc, p));
  return s;
}

}  // namespace

Session::Session(Session&& o) noexcept
    : s_(std::exchange(o.s_, nullptr)),
      input_(std::move(o.input_)),
      outputs_(std::move(o.outputs_)),
      output_ptrs_(std::move(o.output_ptrs_)) {}

Session& Session::operator=(Session&& o) noexcept {
  // After the swaps tmp holds this object's former session and releases it on return.
  // Self-assignment works too, because the session passes through tmp and back.
  Session tmp(std::move(o));
  std::swap(s_, tmp.s_);
  std::swap(input_, tmp.input_);
  std::swap(outputs_, tmp.outputs_);
  std::swap(output_ptrs_, tmp.output_ptrs_);
  return *this;
}

Session::~Session() {
  if (s_) api().api->ReleaseSession(s_);
}

shared::Result<Session> session(std::span<const uint8_t> bytes) {
  const Api& a = api();
  if (!a.error.empty()) return shared::fail(a.error);
  const OrtApi& o = *a.api;
  OrtSessionOptions* opts = nullptr;
  if (auto e = take_error(o, o.CreateSessionOptions(&opts)); !e.empty()) return shared::fail(e);
  std::string err = take_error(o, o.SetIntraOpNumThreads(opts, 1));
  OrtSession* raw = nullptr;
  if (err.empty()) err = take_error(o, o.CreateSessionFromArray(a.env, bytes.data(), bytes.size(), opts, &raw));
  // Released before err is checked, so the options are freed whether or not the session was
  // created.
  o.ReleaseSessionOptions(opts);
  if (!err.empty()) return shared::fail(err);
  Session s;
  // Ownership goes to s at once, so the error returns below release the session.
  s.s_ = raw;
  size_t inputs = 0, outputs = 0;
  if (auto e = take_error(o, o.SessionGetInputCount(raw, &inputs)); !e.empty()) return shared::fail(e);
  if (inputs == 0) return shared::fail("model has no input");
  char* name = nullptr;
  if (auto e = take_error(o, o.SessionGetInputName(raw, 0, a.alloc, &name)); !e.empty()) return shared::fail(e);
  s.input_ = take_name(a, name);
  if (auto e = take_error(o, o.SessionGetOutputCount(raw, &outputs)); !e.empty()) return shared::fail(e);
  for (size_t i = 0; i < outputs; ++i) {
    name = nullptr;
    if (auto e = take_error(o, o.SessionGetOutputName(raw, i, a.alloc, &name)); !e.empty()) return shared::fail(e);
    s.outputs_.push_back(take_name(a, name));
  }
  // Pointers are taken only after the list is complete: growing the vector moves its strings, and
  // a short string keeps its characters inside the object, so an earlier c_str could dangle.
  for (const auto& n : s.outputs_) s.output_ptrs_.push_back(n.c_str());
  return s;
}

shared::Status<> run(Session& s, std::span<const int64_t> shape, std::span<float> data, Outputs& out) {
  const Api& a = api();
  if (!a.error.empty()) return shared::fail(a.error);
  const OrtApi& o = *a.api;
  OrtValue* input = nullptr;
  // The tensor borrows data and does not copy it, so the buffer must stay alive and unchanged
  // until Run returns. The runtime rejects a shape that needs more bytes than data has.
  if (auto e = take_error(o, o.CreateTensorWithDataAsOrtValue(a.cpu, data.data(), data.size_bytes(), shape.data(),
                                                                shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &input));
      !e.empty())
    return shared::fail(e);
  const size_t n = s.output_names().size();
  OrtValue* results[16] = {};
  // results has 16 fixed slots, so a larger model is refused before Run could write past them. The
  // input already exists here and must be released.
  if (n > 16) {
    o.ReleaseValue(input);
    return shared::fail("model has too many outputs");
  }
  const char* in_name = s.input_name().c_str();
  const OrtValue* ins[1] = {input};
  std::string err = take_error(o, o.Run(s.s_, nullptr, &in_name, ins, 1, s.output_ptrs_.data(), n, results));
  o.ReleaseValue(input);
  // Names are refreshed only when the output count changes, so an Outputs should stay with one
  // session.
  if (out.names.size() != n) {
    out.names = s.output_names();
    out.values.resize(n);
  }
  // The loop goes on after an error because every result still has to be released; only the
  // copying stops. Outputs copied before the error remain in out, so a failed run's values are not
  // to be used.
  for (size_t i = 0; i < n; ++i) {
    if (!results[i]) continue;
    if (err.empty()) {
      OrtTensorTypeAndShapeInfo* info = nullptr;
      size_t count = 0;
      void* p = nullptr;
      err = take_error(o, o.GetTensorTypeAndShape(results[i], &info));
      if (err.empty()) {
        ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
        err = take_error(o, o.GetTensorElementType(info, &type));
        // The copy below reads the tensor as floats, so another element type has to stop here.
        if (err.empty() && type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) err = "model output " + out.names[i] + " is not float";
        if (err.empty()) err = take_error(o, o.GetTensorShapeElementCount(info, &count));
        o.ReleaseTensorTypeAndShapeInfo(info);
      }
      if (err.empty()) err = take_error(o, o.GetTensorMutableData(results[i], &p));
      if (err.empty()) {
        auto& v = out.values[i];
        // With an unchanged count this keeps the buffer, so repeated runs do not allocate here.
        v.resize(count);
        if (count) std::memcpy(v.data(), p, count * sizeof(float));
      }
    }
    o.ReleaseValue(results[i]);
  }
  if (!err.empty()) return shared::fail(err);
  return shared::Ok{};
}

shared::Result<std::span<const float>> extract(const Outputs& out, std::string_view name) {
  for (size_t i = 0; i < out.names.size(); ++i)
    if (out.names[i] == name) return std::span<const float>(out.values[i]);
  return shared::fail("model has no output " + std::string(name));
}

}  // namespace client::hands_free::models
