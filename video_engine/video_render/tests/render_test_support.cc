// Shared helpers of the render tests (see render_test_support.h).
#include "video_engine/video_render/tests/render_test_support.h"

#include <cstring>

#include "platform/testing/gles_required.h"

namespace render_test_support {

std::atomic<int> RecordingChannel::destroyed{0};

ChannelLog& Channels() {
  static ChannelLog log;
  return log;
}

namespace {
VideoRenderChannel* MakeChannel(uint32_t streamId, const char* kind) {
  RecordingChannel* channel = new RecordingChannel(streamId);
  ChannelLog& log = Channels();
  std::lock_guard<std::mutex> hold(log.mutex);
  log.made.push_back(channel);
  log.kinds.push_back(kind);
  return channel;
}
VideoRenderChannel* MakeGpu(uint32_t streamId) { return MakeChannel(streamId, "gpu"); }
VideoRenderChannel* MakeGles(uint32_t streamId) { return MakeChannel(streamId, "gles"); }
bool GpuPresent() { return Channels().gpu; }
}  // namespace

ChannelScope::ChannelScope(bool gpuAvailable) {
  ChannelLog& log = Channels();
  {
    std::lock_guard<std::mutex> hold(log.mutex);
    log.made.clear();
    log.kinds.clear();
    log.gpu = gpuAvailable;
  }
  RenderChannelCreators creators;
  creators.createGpuChannel = &MakeGpu;
  creators.createGlesChannel = &MakeGles;
  creators.gpuAvailable = &GpuPresent;
  InstallRenderChannelCreators(&creators);
}

ChannelScope::~ChannelScope() { InstallRenderChannelCreators(nullptr); }

RecordingChannel* ChannelScope::Last() {
  ChannelLog& log = Channels();
  std::lock_guard<std::mutex> hold(log.mutex);
  return log.made.empty() ? nullptr : log.made.back();
}

size_t ChannelScope::Made() {
  ChannelLog& log = Channels();
  std::lock_guard<std::mutex> hold(log.mutex);
  return log.made.size();
}

std::string ChannelScope::LastKind() {
  ChannelLog& log = Channels();
  std::lock_guard<std::mutex> hold(log.mutex);
  return log.kinds.empty() ? std::string() : log.kinds.back();
}

void FillPattern(VideoFrame* frame, uint32_t width, uint32_t height, uint8_t seed) {
  uint32_t size = 0;
  CalcI420BufferSize(width, height, &size);
  frame->VerifyAndAllocate(size);
  frame->SetLength(size);
  frame->width = width;
  frame->height = height;
  frame->rawType = kRawTypeI420;
  uint8_t* y = frame->Buffer();
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t col = 0; col < width; ++col) {
      y[row * width + col] = static_cast<uint8_t>(col + 3 * row + seed);
    }
  }
  const uint32_t chroma = ((width + 1) / 2) * ((height + 1) / 2);
  memset(y + width * height, 100 + seed, chroma);
  memset(y + width * height + chroma, 150 + seed, chroma);
}

uint8_t LumaAt(const std::vector<uint8_t>& picture, uint32_t width, uint32_t x, uint32_t y) {
  return picture[static_cast<size_t>(y) * width + x];
}

bool GlesRequired() { return platform_testing::GlesRequired(); }

}  // namespace render_test_support
