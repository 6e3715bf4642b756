// Shared pieces of the H.265 wrapper tests: screen pictures, settings, and
// callbacks that collect what the wrappers deliver.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_TESTS_H265_WRAPPER_TEST_SUPPORT_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_TESTS_H265_WRAPPER_TEST_SUPPORT_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "codecs/screen_encoder/testing/screen_content.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace h265_wrapper_testing {

using oxe_engine::DecodedImage;
using oxe_engine::EncodedImage;
using oxe_engine::RawImage;
using oxe_engine::VideoCodec;

// A picture as packed I420, the layout the encoder wrapper takes.
inline std::vector<uint8_t> PackedI420(const qze_testing::Yuv420& p) {
  std::vector<uint8_t> out;
  out.reserve(p.y.size() + p.u.size() + p.v.size());
  out.insert(out.end(), p.y.begin(), p.y.end());
  out.insert(out.end(), p.u.begin(), p.u.end());
  out.insert(out.end(), p.v.begin(), p.v.end());
  return out;
}

// A desktop-like picture (windows, title bars, rows of glyphs).
inline std::vector<uint8_t> ScreenPicture(int width, int height, uint32_t seed) {
  return PackedI420(qze_testing::MakeDesktop(width, height, 3, seed));
}

// A page of dense text filling most of the screen.
inline std::vector<uint8_t> TextPagePicture(int width, int height, uint32_t seed) {
  return PackedI420(qze_testing::MakeTextPage(width, height, seed));
}

inline RawImage RawOf(std::vector<uint8_t>& bytes, uint32_t width, uint32_t height,
                      uint32_t timeStamp) {
  RawImage image;
  image._width = width;
  image._height = height;
  image._timeStamp = timeStamp;
  image._captureTimeMs = static_cast<int64_t>(timeStamp) / 90;
  image._buffer = bytes.data();
  image._length = static_cast<uint32_t>(bytes.size());
  image._size = static_cast<uint32_t>(bytes.size());
  return image;
}

inline VideoCodec ScreenEncoderSettings(uint16_t width, uint16_t height, uint32_t quality) {
  VideoCodec codec;
  oxe_engine::ClearVideoCodec(&codec);
  codec.codecType = oxe_engine::kVideoCodecH265Scc;
  codec.bIsData = 1;
  codec.width = width;
  codec.height = height;
  codec.startBitrate = 1500;
  codec.maxBitrate = 3000;
  codec.maxFramerate = 15;
  codec.codecSpecific.H265.usMaxWidth = 1920;
  codec.codecSpecific.H265.usMaxHeight = 1080;
  codec.codecSpecific.H265.uiWppThreadNum = 1;
  codec.codecSpecific.H265.uiQualityLevel = quality;
  codec.codecSpecific.H265.enableSAO = 1;
  return codec;
}

inline VideoCodec DecoderSettings(uint16_t width, uint16_t height, int32_t isData) {
  VideoCodec codec;
  oxe_engine::ClearVideoCodec(&codec);
  codec.codecType = oxe_engine::kVideoCodecH265SoftDecode;
  codec.bIsData = isData;
  codec.width = width;
  codec.height = height;
  return codec;
}

// One coded frame as the encoder wrapper delivered it.
struct CodedFrame {
  std::vector<uint8_t> bytes;
  int32_t frameType = 0;
  uint32_t timeStamp = 0;
  int64_t captureTimeMs = 0;
  uint16_t rotation = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Collects coded frames (they arrive on the encoder's worker) and answers
// key-frame requests. `HoldDeliveries` makes the worker wait inside the
// callback until `ReleaseDeliveries`, so a test can stage pictures while
// the worker is busy.
class FrameCollector : public oxe_engine::EncodedImageCallback {
 public:
  int32_t Encoded(const EncodedImage& image, const oxe_engine::CodecSpecificInfo*,
                  const oxe_engine::RTPFragmentationHeader*) override {
    std::unique_lock<std::mutex> lock(mutex_);
    CodedFrame frame;
    frame.bytes.assign(image._buffer, image._buffer + image._length);
    frame.frameType = image._frameType;
    frame.timeStamp = image._timeStamp;
    frame.captureTimeMs = image._captureTimeMs;
    frame.rotation = image._rotation;
    frame.width = image._encodedWidth;
    frame.height = image._encodedHeight;
    frames_.push_back(std::move(frame));
    inCallback_ = true;
    changed_.notify_all();
    // Bounded, so a test that fails before releasing the worker ends.
    changed_.wait_for(lock, std::chrono::seconds(60), [this] { return !hold_; });
    inCallback_ = false;
    return 0;
  }
  int32_t OnRawFrameEncoded(const RawImage&, uint32_t, uint32_t) override { return 0; }
  bool IsKeyFrameNeeded() override {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool needed = keyNeeded_;
    keyNeeded_ = false;
    return needed;
  }

  void RequestKeyFrame() {
    std::lock_guard<std::mutex> lock(mutex_);
    keyNeeded_ = true;
  }
  void HoldDeliveries() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = true;
  }
  void ReleaseDeliveries() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }
  // Waits until `count` frames arrived; false after a generous safety
  // limit (a hung worker), so a failing test ends instead of hanging.
  bool WaitForFrames(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(120),
                             [&] { return frames_.size() >= count; });
  }
  std::vector<CodedFrame> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CodedFrame> frames_;
  bool keyNeeded_ = false;
  bool hold_ = false;
  bool inCallback_ = false;
};

// One picture as the decoder wrapper delivered it.
struct DecodedFrame {
  std::vector<uint8_t> i420;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t timeStamp = 0;
  int64_t captureTimeMs = 0;
  uint32_t decodeState = 0;
  uint16_t rotation = 0;
  int32_t frameFlag = 0;
};

class PictureCollector : public oxe_engine::DecodedImageCallback {
 public:
  int32_t Decoded(DecodedImage& image, int32_t frameFlag) override {
    ++count;
    if (!keep) return 0;
    DecodedFrame frame;
    frame.i420.assign(image.buffer, image.buffer + image.length);
    frame.width = image.width;
    frame.height = image.height;
    frame.timeStamp = image._timeStamp;
    frame.captureTimeMs = image.captureTimeMs;
    frame.decodeState = image.decodeState;
    frame.rotation = image.rotation;
    frame.frameFlag = frameFlag;
    frames.push_back(std::move(frame));
    return 0;
  }
  bool keep = true;
  size_t count = 0;
  std::vector<DecodedFrame> frames;
};

// An encoded image over `bytes` (the decoder rewrites its input in place:
// hand it a copy that may change).
inline EncodedImage ImageOf(std::vector<uint8_t>& bytes, int32_t frameType, uint32_t timeStamp) {
  EncodedImage image(bytes.data(), static_cast<uint32_t>(bytes.size()),
                     static_cast<uint32_t>(bytes.size()));
  image._frameType = frameType;
  image._timeStamp = timeStamp;
  image._completeFrame = true;
  return image;
}

}  // namespace h265_wrapper_testing

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_TESTS_H265_WRAPPER_TEST_SUPPORT_H
