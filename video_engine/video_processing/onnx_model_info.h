// What the segmentation stand-in must know of an ONNX model before it runs
// it: the names, element types and shapes of the graph's inputs (the
// initialisers that older models also list as inputs left out) and the
// names of its outputs.
//
// The model file is outside input: this is a bounded reader of the
// protocol-buffer encoding that walks only the fields it needs, checks every
// length against what is left, skips what it does not know and refuses
// groups, over-long varints, more tensors, dimensions or name bytes than
// the bounds below. Stateless; any thread.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_ONNX_MODEL_INFO_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_ONNX_MODEL_INFO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oxe_engine {

constexpr int32_t kOnnxInfoOk = 0;
constexpr int32_t kOnnxInfoMalformed = -1;

constexpr size_t kOnnxMaxTensors = 64;
constexpr size_t kOnnxMaxDims = 8;
constexpr size_t kOnnxMaxNameBytes = 256;
constexpr size_t kOnnxMaxInitializers = 4096;

// Element type of 32-bit floats.
constexpr int32_t kOnnxFloat = 1;

struct OnnxTensorInfo {
  std::string name;
  int32_t elem_type = 0;
  // One entry per dimension; -1 for a dimension without a fixed value.
  std::vector<int64_t> dims;
};

struct OnnxModelInfo {
  std::vector<OnnxTensorInfo> inputs;
  std::vector<OnnxTensorInfo> outputs;
};

// kOnnxInfoOk and `out`, or kOnnxInfoMalformed (out is then cleared).
int32_t ReadOnnxModelInfo(const uint8_t* data, size_t size, OnnxModelInfo* out);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_ONNX_MODEL_INFO_H
