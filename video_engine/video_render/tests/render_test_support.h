// Shared pieces of the render tests: a channel that records what it is
// given (pictures, mirror, display mode, start and stop), channel creators
// that make such channels, a trace line collector and picture helpers.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_TESTS_RENDER_TEST_SUPPORT_H
#define VIDEO_ENGINE_VIDEO_RENDER_TESTS_RENDER_TEST_SUPPORT_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_render/video_render_defines.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace render_test_support {

using namespace oxe_engine;

class LineCollector : public TraceCallback {
 public:
  // Error lines of the other types are written twice (their own file and
  // the error file): the error-file copy right after is left out so each
  // event counts once.
  void Print(int type, int, char* text, int length, bool) override {
    std::lock_guard<std::mutex> hold(mutex_);
    std::string line(text, static_cast<size_t>(length));
    if (type == kTraceTypeError && last_type_ != kTraceTypeError && !lines_.empty() &&
        lines_.back() == line) {
      last_type_ = type;
      return;
    }
    last_type_ = type;
    lines_.push_back(std::move(line));
  }
  // Lines containing `needle`, after the writer handed over what is queued.
  int Count(const std::string& needle) {
    TraceImpl::Instance()->DeliverPending();
    std::lock_guard<std::mutex> hold(mutex_);
    int n = 0;
    for (const std::string& line : lines_) n += line.find(needle) != std::string::npos;
    return n;
  }
  std::vector<std::string> Matching(const std::string& needle) {
    TraceImpl::Instance()->DeliverPending();
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> out;
    for (const std::string& line : lines_) {
      if (line.find(needle) != std::string::npos) out.push_back(line);
    }
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  int last_type_ = 0;
};

// Installs the collector for a test's life.
class TraceScope {
 public:
  TraceScope() {
    TraceImpl::Instance()->DeliverPending();
    Trace::SetLevel(4);
    Trace::SetTraceCallback(&lines);
  }
  ~TraceScope() {
    TraceImpl::Instance()->DeliverPending();
    Trace::SetTraceCallback(nullptr);
    Trace::SetLevel(0);
  }
  LineCollector lines;
};

struct SeenPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t timeStamp = 0;
  std::vector<uint8_t> bytes;
};

// A channel that keeps what it is given. Thread-safe for the tests that
// deliver on one thread and read on another.
class RecordingChannel : public VideoRenderChannel {
 public:
  explicit RecordingChannel(uint32_t id) : id_(id) {}
  ~RecordingChannel() override { destroyed.fetch_add(1); }

  int32_t RenderFrame(uint32_t, VideoFrame& frame) override {
    SeenPicture seen;
    seen.width = frame.width;
    seen.height = frame.height;
    seen.timeStamp = frame.timeStamp;
    if (frame.Buffer() != nullptr) {
      seen.bytes.assign(frame.Buffer(), frame.Buffer() + frame.Length());
    }
    std::lock_guard<std::mutex> hold(mutex_);
    pictures_.push_back(std::move(seen));
    return 0;
  }
  int32_t RenderFrameExt(uint32_t s, int32_t, VideoFrame& frame) override {
    ++ext_frames;
    return RenderFrame(s, frame);
  }
  int32_t RenderPixelBufferFrame(uint32_t, PixelBufferFrame&) override { return 0; }
  int32_t RenderTextureFrame(uint32_t, const ViETextureFrame&) override { return 0; }
  int32_t DisplayImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override { return 0; }
  int32_t DisplayYuvImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override { return 0; }
  int32_t SetStartImage(const VideoFrame&) override { return 0; }
  int32_t SetDisplayMode(int32_t mode, int32_t) override {
    std::lock_guard<std::mutex> hold(mutex_);
    modes_.push_back(mode);
    return 0;
  }
  int32_t GetFrame(uint32_t) override { return -1; }
  void SetMirror(bool x, bool y) override {
    std::lock_guard<std::mutex> hold(mutex_);
    mirrors_.emplace_back(x, y);
  }
  int32_t SetKeepLastFrame(int32_t) override { return 0; }
  int32_t InitView(void* view) override {
    view_ = view;
    return view == nullptr ? -1 : 0;
  }
  int32_t start() override {
    running = true;
    return 0;
  }
  int32_t stop() override {
    running = false;
    return 0;
  }
  int32_t set_image(uint32_t, int32_t, float, float, float, float) override { return 0; }
  int32_t SetNeedRemainFrame(int32_t) override { return 0; }

  std::vector<SeenPicture> Pictures() {
    std::lock_guard<std::mutex> hold(mutex_);
    return pictures_;
  }
  size_t PictureCount() {
    std::lock_guard<std::mutex> hold(mutex_);
    return pictures_.size();
  }
  std::vector<int32_t> Modes() {
    std::lock_guard<std::mutex> hold(mutex_);
    return modes_;
  }
  std::vector<std::pair<bool, bool>> Mirrors() {
    std::lock_guard<std::mutex> hold(mutex_);
    return mirrors_;
  }
  uint32_t id() const { return id_; }
  void* view() const { return view_; }

  std::atomic<bool> running{false};
  std::atomic<int> ext_frames{0};
  static std::atomic<int> destroyed;

 private:
  const uint32_t id_;
  void* view_ = nullptr;
  std::mutex mutex_;
  std::vector<SeenPicture> pictures_;
  std::vector<int32_t> modes_;
  std::vector<std::pair<bool, bool>> mirrors_;
};

// Channels made by the installed creators, newest last.
struct ChannelLog {
  std::mutex mutex;
  std::vector<RecordingChannel*> made;
  std::vector<std::string> kinds;
  bool gpu = false;
};
ChannelLog& Channels();

// Installs creators that make RecordingChannels (GPU present or not) for a
// scope, and restores the defaults after.
class ChannelScope {
 public:
  explicit ChannelScope(bool gpuAvailable = false);
  ~ChannelScope();
  RecordingChannel* Last();
  size_t Made();
  std::string LastKind();
};

// An I420 picture whose luma sample (x, y) is (x + 3 y + seed) & 0xFF and
// whose chroma samples are 100 + seed and 150 + seed.
void FillPattern(VideoFrame* frame, uint32_t width, uint32_t height, uint8_t seed);
uint8_t LumaAt(const std::vector<uint8_t>& picture, uint32_t width, uint32_t x, uint32_t y);

// Whether a GL test must run rather than skip when EGL cannot be opened
// (platform/testing/gles_required.h).
bool GlesRequired();

}  // namespace render_test_support

#endif  // VIDEO_ENGINE_VIDEO_RENDER_TESTS_RENDER_TEST_SUPPORT_H
