// The frame records and codec utilities report their failures through the
// engine's trace with the texts operators search for.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/hw_compression_session.h"
#include "platform/graphics/gpu_texture.h"
#include "video_engine/system/hard_encoder_util.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"
#include "video_engine/system/video_frame.h"

namespace frame_trace_test {
namespace {

using namespace oxe_engine;

// Provokes five failures in the frame record and the encoder utilities and checks that each leaves
// its text in the trace. The fixture registers the collector as the trace callback, draining the
// trace hands it the lines, and the test then searches them for substrings. The order matters: the
// collector has to be registered before the failing calls, and the trace drained before the
// search.
class LineCollector : public TraceCallback {
 public:
  void Print(int, int, char* text, int length, bool) override {
    lines.emplace_back(text, static_cast<size_t>(length));
  }
  bool Saw(const std::string& needle) const {
    for (const std::string& line : lines) {
      if (line.find(needle) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

class FrameTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(TraceImpl::Instance(), nullptr);
    TraceImpl::Instance()->DeliverPending();  // start from an empty bank
    Trace::SetLevel(4);
    Trace::SetTraceCallback(&collector_);
  }
  void TearDown() override {
    TraceImpl::Instance()->DeliverPending();
    // The collector is a member of the fixture and dies with it, so the trace has to let go of its
    // pointer here.
    Trace::SetTraceCallback(nullptr);
    Trace::SetLevel(0);
    platform::graphics::GpuDeviceSetCpuBacked(false);
    platform::codec::HwCodecReset();
  }
  std::vector<std::string> Delivered() {
    TraceImpl::Instance()->DeliverPending();
    return collector_.lines;
  }
  LineCollector collector_;
};

TEST_F(FrameTrace, FailuresCarryTheirTexts) {
  platform::graphics::GpuDeviceSetCpuBacked(true);
  PixelBufferFrame frame;
  uint8_t data[4] = {0};
  // Each of the three calls is refused on other grounds: an NV12 source (type 11) with I420 as
  // target, null data, and a width of 0. Their texts stand in the same order below.
  frame.convertVideoBufferToMTLTexture(data, sizeof(data), kRawTypeNV12, 16, 8, kRawTypeI420);
  frame.convertVideoBufferToMTLTexture(nullptr, 0, 0, 16, 8, 0);
  frame.convertVideoBufferToMTLTexture(data, sizeof(data), 0, 0, 8, 0);
  IsSupportAppleHardEncoder(0, nullptr);
  uint8_t nal = 1;
  // Position 1 in a one-byte buffer lies just past the data.
  SetAppleHardEncoderLayerIdTo2(&nal, 1, 1);
  Delivered();
  const char* expected[] = {
      "current only support i420 to other pixel buffer, sourceImageType = 11, dstType = 0",
      "normalBuffer is nullptr",
      "param is wrong ,width = 0, height = 8",
      "VTCompressionSessionCreate error -1,codectype:0",
      "No enough data",
  };
  for (const char* text : expected) {
    EXPECT_TRUE(collector_.Saw(text)) << "no trace line with: " << text;
  }
}

}  // namespace
}  // namespace frame_trace_test
