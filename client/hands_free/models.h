#pragma once
// One ONNX Runtime inference session built from model bytes, and one run of it with a single
// float input. Output buffers are kept between runs.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/result.h"

namespace platform::ort {
struct OrtSession;
}

namespace client::hands_free::models {

struct Outputs;

class Session {
 public:
  Session() = default;
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();
  const std::string& input_name() const { return input_; }
  const std::vector<std::string>& output_names() const { return outputs_; }

 private:
  friend shared::Result<Session> session(std::span<const uint8_t> bytes);
  friend shared::Status<> run(Session& s, std::span<const int64_t> shape, std::span<float> data, struct Outputs& out);
  platform::ort::OrtSession* s_ = nullptr;
  std::string input_;
  std::vector<std::string> outputs_;
  std::vector<const char*> output_ptrs_;
};

// Every output of one run, by name, as floats.
struct Outputs {
  std::vector<std::string> names;
  std::vector<std::vector<float>> values;
};

// A session from model bytes with one intra-op thread; any failure is its error text.
shared::Result<Session> session(std::span<const uint8_t> bytes);
// One inference: `data` of `shape` under the session's first input name, read in place.
shared::Status<> run(Session& s, std::span<const int64_t> shape, std::span<float> data, Outputs& out);
// One named output; "model has no output " and the name when it is missing.
shared::Result<std::span<const float>> extract(const Outputs& out, std::string_view name);

}  // namespace client::hands_free::models
