// Generated test pictures and helpers shared by the H.264 wrapper tests and
// benchmark: a moving I420 pattern (gradients, a checker and a moving box),
// a luma PSNR, and an encoder callback that keeps copies of what it gets.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_TESTS_H264_TEST_PICTURES_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_TESTS_H264_TEST_PICTURES_H

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace h264_wrapper_test {

// Frame `index` of the moving pattern, packed I420.
inline std::vector<uint8_t> MakePattern(uint32_t width, uint32_t height, uint32_t index) {
  std::vector<uint8_t> picture(width * height * 3 / 2);
  uint8_t* y = picture.data();
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t c = 0; c < width; ++c) {
      uint32_t v = (c * 255 / width + r * 64 / height + index * 3) & 0xFF;
      if (((c / 16) + (r / 16)) % 2 == 0) v = (v + 40) & 0xFF;
      const uint32_t boxX = (index * 4) % (width > 48 ? width - 48 : 1);
      if (c >= boxX && c < boxX + 48 && r >= height / 3 && r < height / 3 + 48) v = 235;
      y[r * width + c] = static_cast<uint8_t>(v);
    }
  }
  uint8_t* u = y + width * height;
  uint8_t* v = u + (width / 2) * (height / 2);
  for (uint32_t r = 0; r < height / 2; ++r) {
    for (uint32_t c = 0; c < width / 2; ++c) {
      u[r * (width / 2) + c] = static_cast<uint8_t>(64 + (c * 128) / (width / 2));
      v[r * (width / 2) + c] = static_cast<uint8_t>(192 - (r * 128) / (height / 2));
    }
  }
  return picture;
}

inline double LumaPsnr(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t height) {
  double sum = 0;
  for (uint32_t i = 0; i < width * height; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * width * height / sum);
}

// Settings of a one-layer software H.264 stream of width x height.
inline oxe_engine::VideoCodec H264Settings(uint16_t width, uint16_t height, uint32_t kbps = 1500) {
  oxe_engine::VideoCodec s{};
  oxe_engine::ClearVideoCodec(&s);
  s.codecType = oxe_engine::kVideoCodecH264;
  s.width = width;
  s.height = height;
  s.startBitrate = kbps;
  s.maxBitrate = kbps * 2;
  s.minBitrate = 10;
  s.maxFramerate = 30;
  oxe_engine::VideoCodecH264& h = s.codecSpecific.H264;
  h.eProfile = oxe_engine::kH264ProfileHigh;
  h.iKeyInterval = 0;
  h.eQuality = 1;
  h.fPeakRatio = 3.0f;
  h.fSecondRatio = 3.0f;
  h.iRefNum = 1;
  h.bCabac = 1;
  h.bDct8x8 = 1;
  h.usMaxWidth = width;
  h.usMaxHeight = height;
  return s;
}

inline oxe_engine::RawImage MakeRawImage(std::vector<uint8_t>& picture, uint32_t width,
                                         uint32_t height, uint32_t timeStamp) {
  oxe_engine::RawImage image;
  image._width = width;
  image._height = height;
  image._timeStamp = timeStamp;
  image._buffer = picture.data();
  image._length = static_cast<uint32_t>(picture.size());
  image._size = static_cast<uint32_t>(picture.size());
  return image;
}

struct EncodedCopy {
  std::vector<uint8_t> bytes;
  int32_t frameType = 0;
  uint32_t timeStamp = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t ltrMarked = 0;
  uint32_t ltrUsed = 0;
};

// Keeps a copy of every encoded frame; lets a test wait for a count.
class CollectingCallback : public oxe_engine::EncodedImageCallback {
 public:
  int32_t Encoded(const oxe_engine::EncodedImage& image, const oxe_engine::CodecSpecificInfo*,
                  const oxe_engine::RTPFragmentationHeader*) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++entered_;
    done_.notify_all();
    // Bounded, so a test that fails before opening the gate ends.
    gate_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    if (keepCopies_) {
      EncodedCopy copy;
      copy.bytes.assign(image._buffer, image._buffer + image._length);
      copy.frameType = image._frameType;
      copy.timeStamp = image._timeStamp;
      copy.width = image._encodedWidth;
      copy.height = image._encodedHeight;
      copy.ltrMarked = image._ltrMarked;
      copy.ltrUsed = image._ltrUsed;
      frames_.push_back(std::move(copy));
    }
    ++count_;
    bytes_ += image._length;
    done_.notify_all();
    return 0;
  }
  int32_t OnRawFrameEncoded(const oxe_engine::RawImage&, uint32_t, uint32_t) override { return 0; }
  bool IsKeyFrameNeeded() override {
    std::lock_guard<std::mutex> lock(mutex_);
    bool wanted = keyNeeded_;
    keyNeeded_ = false;
    return wanted;
  }

  // Waits (bounded, so a fault fails instead of hanging) for `n` frames.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, std::chrono::seconds(60), [&] { return count_ >= n; });
  }
  // Waits (bounded) until the worker entered Encoded `n` times, even when
  // a closed gate holds it there.
  bool WaitEntered(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, std::chrono::seconds(60), [&] { return entered_ >= n; });
  }
  void RequestKeyFrame() {
    std::lock_guard<std::mutex> lock(mutex_);
    keyNeeded_ = true;
  }
  // A closed gate holds the worker inside Encoded.
  void SetGate(bool open) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = open;
    gate_.notify_all();
  }
  void KeepCopies(bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    keepCopies_ = keep;
  }
  std::vector<EncodedCopy> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  uint64_t Bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::condition_variable gate_;
  std::vector<EncodedCopy> frames_;
  size_t count_ = 0;
  size_t entered_ = 0;
  uint64_t bytes_ = 0;
  bool keyNeeded_ = false;
  bool open_ = true;
  bool keepCopies_ = true;
};

// Keeps the last decoded picture and its record.
class KeepingDecodedCallback : public oxe_engine::DecodedImageCallback {
 public:
  int32_t Decoded(oxe_engine::DecodedImage& image, int32_t frameFlag) override {
    last.assign(image.buffer, image.buffer + image.length);
    record = image;
    flag = frameFlag;
    ++count;
    return 0;
  }
  std::vector<uint8_t> last;
  oxe_engine::DecodedImage record;
  int32_t flag = -1;
  int count = 0;
};

}  // namespace h264_wrapper_test

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_TESTS_H264_TEST_PICTURES_H
