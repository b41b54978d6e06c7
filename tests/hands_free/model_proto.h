#pragma once
// A small writer of ONNX ModelProto bytes (IR version 8, opset 17) for synthetic test models,
// and the three face models built from it: their outputs are simple functions of the input's
// mean, so a frame's brightness drives the scores.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hf_test {

struct Tensor {
  std::string name;
  std::vector<int64_t> dims;
  std::vector<float> data;
};

struct Node {
  std::string op;
  std::vector<std::string> inputs, outputs;
  std::vector<std::pair<std::string, int64_t>> int_attrs;
  std::vector<std::pair<std::string, std::vector<int64_t>>> ints_attrs;
};

struct ValueInfo {
  std::string name;
  std::vector<int64_t> dims;  // float tensors
};

struct Graph {
  std::vector<Node> nodes;
  std::vector<Tensor> initializers;
  std::vector<ValueInfo> inputs, outputs;
};

std::vector<uint8_t> write_model(const Graph& g);

// The detector: every anchor's raw score is -10 except one whose box is centred in the square
// (40 x 40 input pixels, keypoints level): `face_raw` plus `gain` times the input's mean.
inline constexpr size_t kFaceAnchor = 674;
std::vector<uint8_t> detector_model(float face_raw, float gain = 0);
// The landmark model: landmarks at the crop's centre, 33 and 263 on either side, every x moved
// by 100 times the crop's mean; face presence `presence_raw`.
std::vector<uint8_t> landmark_model(float presence_raw);
// The blendshape model: `count` scores; 9 and 10 fall with the mean of the input points (the
// eyes shut on a dark frame, open on a bright one), 33 and 39 are `lips`.
std::vector<uint8_t> blendshape_model(size_t count = 52, float lips = 0.25f);

// A model whose only output has the wrong name.
std::vector<uint8_t> misnamed_model(const std::string& input, std::vector<int64_t> in_dims);

}  // namespace hf_test
