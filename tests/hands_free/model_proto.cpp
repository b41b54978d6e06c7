/*
 * Serialises a small graph description to ONNX bytes by hand and builds the synthetic face models
 * from it. Each nested message is first written to its own buffer, because its length must precede
 * its bytes in the parent. Every model output comes from the same three-node chain, a mean
 * followed by a multiplication and an addition, so a model is defined by its weight and bias
 * arrays. A zero weight makes a value constant, and any other weight ties it to the input's mean.
 */
#include "tests/hands_free/model_proto.h"

#include <cstring>

namespace hf_test {

namespace {

// Protocol buffer wire format.
struct Out {
  std::vector<uint8_t> b;
  // Seven bits per byte, lowest first, with the top bit set on all but the last. 300 becomes AC
  // 02.
  void varint(uint64_t v) {
    while (v >= 0x80) {
      b.push_back(uint8_t(v) | 0x80);
      v >>= 7;
    }
    b.push_back(uint8_t(v));
  }
  // The key is itself a varint: field 20 with wire type 0 gives 160, which takes two bytes, A0 01.
  void key(int field, int wire) { varint(uint64_t(field) << 3 | uint64_t(wire)); }
  // A negative value is widened to 64 unsigned bits and takes ten bytes.
  void int_field(int field, int64_t v) {
    key(field, 0);
    varint(uint64_t(v));
  }
  void bytes_field(int field, const void* p, size_t n) {
    key(field, 2);
    varint(n);
    auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  }
  void str(int field, const std::string& s) { bytes_field(field, s.data(), s.size()); }
  void msg(int field, const Out& m) { bytes_field(field, m.b.data(), m.b.size()); }
};

Out tensor(const Tensor& t) {
  Out o;
  for (auto d : t.dims) o.int_field(1, d);  // dims
  o.int_field(2, 1);                        // data_type FLOAT
  o.str(8, t.name);
  // The floats are copied straight from memory, so the host must be little-endian too.
  o.bytes_field(9, t.data.data(), t.data.size() * sizeof(float));  // raw_data, little-endian
  return o;
}

Out value_info(const ValueInfo& v) {
  Out shape;
  for (auto d : v.dims) {
    Out dim;
    dim.int_field(1, d);  // dim_value
    shape.msg(1, dim);
  }
  Out tt;
  tt.int_field(1, 1);  // elem_type FLOAT
  tt.msg(2, shape);
  Out type;
  type.msg(1, tt);  // tensor_type
  Out o;
  o.str(1, v.name);
  o.msg(2, type);
  return o;
}

Out node(const Node& n, int index) {
  Out o;
  for (const auto& i : n.inputs) o.str(1, i);
  for (const auto& i : n.outputs) o.str(2, i);
  // The index keeps node names distinct when an operator occurs twice, as in Mul1 and Mul4.
  o.str(3, n.op + std::to_string(index));
  o.str(4, n.op);
  for (const auto& [name, v] : n.int_attrs) {
    Out a;
    a.str(1, name);
    a.int_field(3, v);
    a.int_field(20, 2);  // INT
    o.msg(5, a);
  }
  for (const auto& [name, vs] : n.ints_attrs) {
    Out a;
    a.str(1, name);
    for (auto v : vs) a.int_field(8, v);
    a.int_field(20, 7);  // INTS
    o.msg(5, a);
  }
  return o;
}

// out = mean(input) * w + b, through ReduceMean over `axes`.
void affine_of_mean(Graph& g, const std::string& in, const std::vector<int64_t>& axes, const std::string& out,
                    std::vector<int64_t> dims, std::vector<float> w, std::vector<float> b) {
  // Names derived from the output let one graph hold several of these chains without clashes.
  const std::string m = out + "_mean", wn = out + "_w", bn = out + "_b", mul = out + "_mul";
  // Passing axes as an attribute is valid up to opset 17; from 18 on ReduceMean takes them as an
  // input. With keepdims 0 and all axes reduced the mean is a scalar, which broadcasts over the
  // weights.
  g.nodes.push_back({"ReduceMean", {in}, {m}, {{"keepdims", 0}}, {{"axes", axes}}});
  g.nodes.push_back({"Mul", {m, wn}, {mul}, {}, {}});
  g.nodes.push_back({"Add", {mul, bn}, {out}, {}, {}});
  g.initializers.push_back({wn, dims, std::move(w)});
  g.initializers.push_back({bn, dims, std::move(b)});
  g.outputs.push_back({out, std::move(dims)});
}

}  // namespace

std::vector<uint8_t> write_model(const Graph& g) {
  Out graph;
  // ONNX wants nodes in topological order, so the order in which they were added is kept.
  for (size_t i = 0; i < g.nodes.size(); ++i) graph.msg(1, node(g.nodes[i], int(i)));
  graph.str(2, "synthetic");
  for (const auto& t : g.initializers) graph.msg(5, tensor(t));
  for (const auto& v : g.inputs) graph.msg(11, value_info(v));
  for (const auto& v : g.outputs) graph.msg(12, value_info(v));
  Out opset;
  opset.str(1, "");
  opset.int_field(2, 17);
  Out model;
  model.int_field(1, 8);  // ir_version
  model.str(2, "cantelior-tests");
  model.msg(7, graph);
  model.msg(8, opset);
  return model.b;
}

std::vector<uint8_t> detector_model(float face_raw, float gain) {
  Graph g;
  g.inputs.push_back({"input", {1, 128, 128, 3}});
  std::vector<float> cw(896, 0), cb(896, -10);
  cw[kFaceAnchor] = gain;
  cb[kFaceAnchor] = face_raw;
  std::vector<float> rw(896 * 16, 0), rb(896 * 16, 0);
  // Anchor 674 sits at (56, 56): the box is centred at (64, 64), keypoints 20 apart on a level line.
  const float box[8] = {8, 8, 40, 40, -2, 8, 18, 8};
  // Offsets are relative to the anchor: 56 + 8 = 64 for the centre, and 56 - 2 = 54 and 56 + 18 =
  // 74 for the keypoints' x.
  for (int k = 0; k < 8; ++k) rb[kFaceAnchor * 16 + k] = box[k];
  affine_of_mean(g, "input", {1, 2, 3}, "regressors", {1, 896, 16}, std::move(rw), std::move(rb));
  affine_of_mean(g, "input", {1, 2, 3}, "classificators", {1, 896, 1}, std::move(cw), std::move(cb));
  return write_model(g);
}

std::vector<uint8_t> landmark_model(float presence_raw) {
  Graph g;
  g.inputs.push_back({"input_12", {1, 256, 256, 3}});
  std::vector<float> w(1434, 0), b(1434, 0);
  for (size_t i = 0; i < 478; ++i) {
    w[3 * i] = 100;
    b[3 * i] = 128;
    b[3 * i + 1] = 128;
  }
  // These two give the yaw its baseline. They share y and z, so the head faces straight ahead, and
  // the common x shift keeps it so at any brightness.
  b[3 * 33] = 64;
  b[3 * 263] = 192;
  affine_of_mean(g, "input_12", {1, 2, 3}, "Identity", {1, 1, 1, 1434}, std::move(w), std::move(b));
  // Weight 0 makes the presence independent of the picture.
  affine_of_mean(g, "input_12", {1, 2, 3}, "Identity_1", {1, 1, 1, 1}, {0}, {presence_raw});
  return write_model(g);
}

std::vector<uint8_t> blendshape_model(size_t count, float lips) {
  Graph g;
  g.inputs.push_back({"serving_default_input_points:0", {1, 146, 2}});
  std::vector<float> w(count, 0), b(count, 0);
  // The mean point runs from 280 (a black face) to about 338.6 (a white one).
  for (size_t k : {9, 10})
    if (k < count) {
      // Together these give (309.3 - mean) / 20: about 1.47 at a mean of 280 and about -1.47 at
      // 338.6, so both ends lie outside 0 to 1.
      w[k] = -1.0f / 20;
      b[k] = 309.3f / 20;
    }
  for (size_t k : {33, 39})
    if (k < count) b[k] = lips;
  affine_of_mean(g, "serving_default_input_points:0", {0, 1, 2}, "StatefulPartitionedCall:0", {int64_t(count)},
                 std::move(w), std::move(b));
  return write_model(g);
}

std::vector<uint8_t> misnamed_model(const std::string& input, std::vector<int64_t> in_dims) {
  Graph g;
  std::vector<int64_t> axes;
  // The axes are built before in_dims is moved away on the next line.
  for (size_t i = 0; i < in_dims.size(); ++i) axes.push_back(int64_t(i));
  g.inputs.push_back({input, std::move(in_dims)});
  affine_of_mean(g, input, axes, "elsewhere", {1}, {1}, {0});
  return write_model(g);
}

}  // namespace hf_test
