// Test helpers shared by the hardware codec wrappers' tests: callbacks that
// collect what the wrappers hand out (waited for with a generous bound, never
// a fixed number of rounds), a collector of operations reports, settings
// builders, and a fixture that puts the codec stand-in and the platform
// clock back to their defaults around each test.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_TESTS_HARD_CODEC_TEST_SUPPORT_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_TESTS_HARD_CODEC_TEST_SUPPORT_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/hw_compression_session.h"
#include "platform/os/step_clock.h"
#include "platform/os/serial_queue.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace hard_codec_testing {

// Upper limit for a wait, in milliseconds (20 s). WaitFor returns as soon as its count is reached,
// so only a failing test takes this long.
constexpr int64_t kBoundMs = 20000;

// One encoded picture as kept by EncodedCollector. The bytes are the frame's own copy, so it stays
// usable after the callback that delivered the image has returned.
struct EncodedFrame {
  std::vector<uint8_t> bytes;
  int32_t frameType = 0;
  int32_t codecType = 0;
  uint32_t timeStamp = 0;
  int64_t captureTimeMs = 0;
  int64_t submitTimeMs = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t hardwareHevc = 0;
};

// Keeps a copy of every encoded picture (unless told not to).
class EncodedCollector : public oxe_engine::EncodedImageCallback {
 public:
  // The copy, the count and the wake-up all happen under one lock. A waiter that sees count N
  // therefore also finds the N-th frame stored, as long as copies were kept throughout. Pictures
  // are counted even when copies are off, so WaitFor works in both modes.
  int32_t Encoded(const oxe_engine::EncodedImage& image, const oxe_engine::CodecSpecificInfo*,
                  const oxe_engine::RTPFragmentationHeader*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (keepCopies_) {
      EncodedFrame frame;
      frame.bytes.assign(image._buffer, image._buffer + image._length);
      frame.frameType = image._frameType;
      frame.codecType = image._codecType;
      frame.timeStamp = image._timeStamp;
      frame.captureTimeMs = image._captureTimeMs;
      frame.submitTimeMs = image._submitTimeMs;
      frame.width = image._encodedWidth;
      frame.height = image._encodedHeight;
      frame.hardwareHevc = image._hardwareHevc;
      frames_.push_back(std::move(frame));
    }
    ++count_;
    changed_.notify_all();
    return 0;
  }
  int32_t OnRawFrameEncoded(const oxe_engine::RawImage&, uint32_t, uint32_t) override { return 0; }
  // Reading the request also clears it, in one atomic step. Two RequestKeyFrame calls before the
  // next poll give a single true, and the poll after that gives false.
  bool IsKeyFrameNeeded() override { return keyNeeded_.exchange(false); }

  void RequestKeyFrame() { keyNeeded_ = true; }
  // Affects later pictures only: frames already stored stay, so Frames() can hold fewer entries
  // than Count() reports.
  void KeepCopies(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keepCopies_ = keep;
  }
  // Waits for a total since construction, not for further pictures: after 5 pictures, waiting for
  // 3 more means passing 8. Returns false when the bound runs out, so the result needs checking.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kBoundMs),
                             [&] { return count_ >= count; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  // Returns a copy, so a test can walk through it while the encoder's callbacks go on adding
  // frames.
  std::vector<EncodedFrame> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<EncodedFrame> frames_;
  size_t count_ = 0;
  bool keepCopies_ = true;
  std::atomic<bool> keyNeeded_{false};
};

// Keeps error codes in order of arrival, repeats included. Codes() does not wait, so it shows just
// what has been reported by then.
class ErrorCollector : public oxe_engine::HardEncoderErrorCallback {
 public:
  void HardEncoderError(int32_t code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    codes_.push_back(code);
  }
  std::vector<int32_t> Codes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_;
  }

 private:
  std::mutex mutex_;
  std::vector<int32_t> codes_;
};

// Collects operations reports while it lives.
class OpsCollector : public oxe_engine::TraceReportCallback {
 public:
  OpsCollector() { oxe_engine::Trace::SetTraceReportCallback(this); }
  // Sets the callback to null instead of restoring an earlier one, so the lifetimes of two
  // collectors must not overlap.
  ~OpsCollector() override { oxe_engine::Trace::SetTraceReportCallback(nullptr); }
  void OnOpsMsg(const char* name, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(std::string(name) + ": " + text);
  }
  void OnDotMsg(const char*, const char*) override {}
  // The reports made so far (the trace queues them: delivered here, or
  // awaited while its writer delivers them).
  std::vector<std::string> Reports() {
    // Must run before the lock is taken. Delivery can call OnOpsMsg on this same thread, and
    // mutex_ is not recursive, so holding it here would deadlock.
    EXPECT_TRUE(engine_test_waits::DeliverQueuedReports());
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> reports_;
};

// Settings of a hardware encoder of `width` x `height`.
inline oxe_engine::VideoCodec HardSettings(int32_t codecType, uint16_t width, uint16_t height,
                                           uint32_t kbps, uint8_t fps) {
  oxe_engine::VideoCodec s;
  // Clearing comes first, since it would wipe fields set earlier.
  oxe_engine::ClearVideoCodec(&s);
  s.codecType = codecType;
  s.width = width;
  s.height = height;
  s.startBitrate = kbps;
  s.maxBitrate = 0;
  s.maxFramerate = fps;
  s.keyIntervalFrames = oxe_engine::kKeyIntervalFramesNever;
  // The H264 part is filled in whatever codecType is passed.
  s.codecSpecific.H264.eProfile = oxe_engine::kH264ProfileHigh;
  s.codecSpecific.H264.iKeyInterval = 0;
  s.codecSpecific.H264.bCabac = 1;
  return s;
}

// The image points into `picture` and copies nothing, so the vector must outlive the image and
// must not be resized meanwhile. Its size is not checked against width and height.
inline oxe_engine::RawImage MakeRaw(std::vector<uint8_t>& picture, uint32_t width,
                                    uint32_t height, uint32_t timeStamp) {
  oxe_engine::RawImage image;
  image._width = width;
  image._height = height;
  image._timeStamp = timeStamp;
  image._buffer = picture.data();
  image._length = static_cast<uint32_t>(picture.size());
  image._size = static_cast<uint32_t>(picture.size());
  image._outputWidth = width;
  image._outputHeight = height;
  return image;
}

inline bool HasProperty(platform::codec::HwCompressionSession* session,
                        platform::codec::HwPropertyKey key, platform::codec::HwPropertyValue* out) {
  return platform::codec::HwCompressionSessionCopyProperty(session, key, out);
}

// Puts the stand-in, its fake and the clock back to their defaults.
class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::os::ClearVirtualClock();
    platform::codec::HwCodecReset();
  }
  void TearDown() override {
    platform::codec::HwFakeReleaseHangs();
    platform::codec::HwCodecReset();
    platform::os::ClearVirtualClock();
  }
  void UseFake() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(platform::codec::HwCodecSetBackend(platform::codec::kHwBackendFake),
              platform::codec::kHwStatusOk);
  }
  void Script(const platform::codec::HwFakeScript& script) {
    platform::codec::HwCodecSetFakeScript(script);
  }
};

}  // namespace hard_codec_testing

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_TESTS_HARD_CODEC_TEST_SUPPORT_H
