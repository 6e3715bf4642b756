// A small segmentation model for tests and benchmarks, written as ONNX
// protocol-buffer bytes by the tests themselves (nothing is downloaded).
//
// The graph has the input "in1" (1 x 3 x H x W, planar R, G, B bytes as
// floats) and the outputs "out1" and "out2" (1 x 1 x H x W), made by 1 x 1
// convolutions of in1 whose weights the mask kind chooses; and any number
// of feature pairs: input "in<k+2>" of a given shape and output "out<k+3>"
// = in<k+2> + (k + 1), so a test sees the previous frame's output come back
// as input. An optional stack of 3 x 3 convolutions in front of out1 gives
// the benchmark some work.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_TESTING_ONNX_TEST_MODEL_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_TESTING_ONNX_TEST_MODEL_H

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace onnx_test_model {

enum class MaskKind {
  kPerson,   // out1 = 1, out2 = 0 everywhere
  kNobody,   // out1 = 0, out2 = 1 everywhere
  kPicture,  // out1 = R / 255, out2 = B / 255 of the input
};

struct ModelOptions {
  MaskKind mask = MaskKind::kPicture;
  int64_t channels = 3;
  int64_t height = 192;
  int64_t width = 192;
  // Shapes of the feature inputs in2, in3, ...
  std::vector<std::array<int64_t, 4>> features = {{1, 4, 24, 24}, {1, 8, 12, 12}};
  // Feature pairs whose output gets one channel more than its input.
  bool feature_size_mismatch = false;
  // 3 x 3 convolution layers (8 channels, ReLU) in front of out1.
  int conv_layers = 0;
};

// Protocol-buffer encoding of the few message kinds a model needs.
class Pb {
 public:
  void Varint(uint64_t v) {
    while (v >= 0x80) {
      bytes_.push_back(static_cast<char>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    bytes_.push_back(static_cast<char>(v));
  }
  void Tag(uint32_t field, uint32_t wire) { Varint((static_cast<uint64_t>(field) << 3) | wire); }
  void Int(uint32_t field, int64_t v) {
    Tag(field, 0);
    Varint(static_cast<uint64_t>(v));
  }
  void Bytes(uint32_t field, const std::string& b) {
    Tag(field, 2);
    Varint(b.size());
    bytes_ += b;
  }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

inline std::string TensorInit(const std::string& name, const std::vector<int64_t>& dims,
                              const std::vector<float>& values) {
  Pb t;
  for (int64_t d : dims) t.Int(1, d);
  t.Int(2, 1);  // FLOAT
  t.Bytes(8, name);
  std::string raw(values.size() * sizeof(float), '\0');
  std::memcpy(&raw[0], values.data(), raw.size());
  t.Bytes(9, raw);
  return t.str();
}

inline std::string IntsAttribute(const std::string& name, const std::vector<int64_t>& ints) {
  Pb a;
  a.Bytes(1, name);
  for (int64_t v : ints) a.Int(8, v);
  a.Int(20, 7);  // INTS
  return a.str();
}

inline std::string Node(const std::string& op, const std::vector<std::string>& inputs,
                        const std::string& output, const std::vector<std::string>& attributes) {
  Pb n;
  for (const std::string& in : inputs) n.Bytes(1, in);
  n.Bytes(2, output);
  n.Bytes(3, output + "_node");
  n.Bytes(4, op);
  for (const std::string& a : attributes) n.Bytes(5, a);
  return n.str();
}

inline std::string ValueInfo(const std::string& name, const std::vector<int64_t>& dims) {
  Pb shape;
  for (int64_t d : dims) {
    Pb dim;
    dim.Int(1, d);
    shape.Bytes(1, dim.str());
  }
  Pb tensor;
  tensor.Int(1, 1);  // FLOAT
  tensor.Bytes(2, shape.str());
  Pb type;
  type.Bytes(1, tensor.str());
  Pb info;
  info.Bytes(1, name);
  info.Bytes(2, type.str());
  return info.str();
}

// A convolution node with its weight and bias initialisers.
inline void Conv(Pb* graph, const std::string& input, const std::string& output, int64_t c_in,
                 int64_t c_out, int64_t k, const std::vector<float>& w,
                 const std::vector<float>& b) {
  graph->Bytes(1, Node("Conv", {input, output + "_w", output + "_b"}, output,
                       {IntsAttribute("kernel_shape", {k, k}),
                        IntsAttribute("pads", {k / 2, k / 2, k / 2, k / 2})}));
  graph->Bytes(5, TensorInit(output + "_w", {c_out, c_in, k, k}, w));
  graph->Bytes(5, TensorInit(output + "_b", {c_out}, b));
}

inline void MaskWeights(MaskKind kind, int64_t c, bool first, std::vector<float>* w,
                        std::vector<float>* b) {
  w->assign(c, 0.0f);
  b->assign(1, 0.0f);
  switch (kind) {
    case MaskKind::kPerson:
      (*b)[0] = first ? 1.0f : 0.0f;
      break;
    case MaskKind::kNobody:
      (*b)[0] = first ? 0.0f : 1.0f;
      break;
    case MaskKind::kPicture:
      (*w)[first ? 0 : c - 1] = 1.0f / 255.0f;
      break;
  }
}

inline void MaskHead(Pb* graph, const ModelOptions& o) {
  std::vector<float> w;
  std::vector<float> b;
  std::string source = "in1";
  int64_t c = o.channels;
  for (int layer = 0; layer < o.conv_layers; ++layer) {
    const int64_t c_out = 8;
    std::vector<float> weights(c_out * c * 9);
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = ((i * 37) % 17) / 170.0f - 0.04f;
    const std::string conv = "conv" + std::to_string(layer);
    Conv(graph, source, conv, c, c_out, 3, weights, std::vector<float>(c_out, 0.01f));
    graph->Bytes(1, Node("Relu", {conv}, conv + "_relu", {}));
    source = conv + "_relu";
    c = c_out;
  }
  MaskWeights(o.mask, c, true, &w, &b);
  if (o.conv_layers > 0) w.assign(c, 0.1f);
  Conv(graph, source, "out1", c, 1, 1, w, b);
  MaskWeights(o.mask, o.channels, false, &w, &b);
  Conv(graph, "in1", "out2", o.channels, 1, 1, w, b);
}

inline std::string BuildModel(const ModelOptions& o) {
  Pb graph;
  MaskHead(&graph, o);
  for (size_t k = 0; k < o.features.size(); ++k) {
    const std::array<int64_t, 4>& s = o.features[k];
    const std::string in = "in" + std::to_string(k + 2);
    const std::string out = "out" + std::to_string(k + 3);
    const int64_t c_out = s[1] + (o.feature_size_mismatch ? 1 : 0);
    std::vector<float> w(c_out * s[1], 0.0f);
    for (int64_t i = 0; i < s[1]; ++i) w[i * s[1] + i] = 1.0f;  // identity
    Conv(&graph, in, out, s[1], c_out, 1, w, std::vector<float>(c_out, static_cast<float>(k + 1)));
  }
  graph.Bytes(2, "segment_test");
  graph.Bytes(11, ValueInfo("in1", {1, o.channels, o.height, o.width}));
  for (size_t k = 0; k < o.features.size(); ++k) {
    const std::array<int64_t, 4>& s = o.features[k];
    graph.Bytes(11, ValueInfo("in" + std::to_string(k + 2), {s[0], s[1], s[2], s[3]}));
  }
  graph.Bytes(12, ValueInfo("out1", {1, 1, o.height, o.width}));
  graph.Bytes(12, ValueInfo("out2", {1, 1, o.height, o.width}));
  for (size_t k = 0; k < o.features.size(); ++k) {
    const std::array<int64_t, 4>& s = o.features[k];
    const int64_t c_out = s[1] + (o.feature_size_mismatch ? 1 : 0);
    graph.Bytes(12, ValueInfo("out" + std::to_string(k + 3), {s[0], c_out, s[2], s[3]}));
  }
  Pb opset;
  opset.Bytes(1, "");
  opset.Int(2, 11);
  Pb model;
  model.Int(1, 7);  // IR version
  model.Bytes(2, "rtcmedia-tests");
  model.Bytes(8, opset.str());
  model.Bytes(7, graph.str());
  return model.str();
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace onnx_test_model

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_TESTING_ONNX_TEST_MODEL_H
