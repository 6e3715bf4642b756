// Segmentation model files: the model's protocol-buffer bytes, of which the
// inference stand-in reads the graph's inputs and outputs before OpenCV
// sees the model, and the "version.xml" text beside it, cut by a text
// search. The first byte chooses the reader; every length and cut must stay
// inside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "video_engine/video_processing/onnx_model_info.h"
#include "video_engine/video_processing/segment_model_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    oxe_engine::OnnxModelInfo info;
    oxe_engine::ReadOnnxModelInfo(data + 1, size - 1, &info);
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  oxe_engine::SegmentModelInfo info;
  const std::string ios = oxe_engine::SegmentModelInfo::GetChildNode(text, "ios");
  info.ParseKeys(oxe_engine::SegmentModelInfo::GetChildNode(ios, "mnn"));
  info.ParseKeys(text);
  info.GetWidth();
  info.GetHeight();
  return 0;
}
