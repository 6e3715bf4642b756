// Helpers of the decode channel's tests: a deliver event on virtual time, a
// recording render sink (what a renderer sees through the frame provider),
// a recording merge sink, a decoder that hands back pictures of a chosen
// size, and I420 picture makers.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_TESTS_VIE_CHANNEL_TEST_SUPPORT_H
#define VIDEO_ENGINE_VIDEO_ENGINE_TESTS_VIE_CHANNEL_TEST_SUPPORT_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_coding/video_codec_interface.h"
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_frame_records.h"

namespace vie_channel_support {

using namespace oxe_engine;

// A deliver event on virtual time: a wait that finds no signal moves the
// clock by the whole wait and times out; a signalled wait returns at once.
class VirtualEvent : public EventWrapper {
 public:
  explicit VirtualEvent(vcm_fakes::AtomicClock* clock) : clock_(clock) {}
  bool Set() override {
    signalled_ = true;
    return true;
  }
  bool Reset() override {
    signalled_ = false;
    return true;
  }
  EventTypeWrapper Wait(unsigned long maxMs) override {
    if (signalled_.exchange(false)) return kEventSignaled;
    clock_->AdvanceMs(static_cast<int64_t>(maxMs));
    return kEventTimeout;
  }
  bool StartTimer(bool, unsigned long) override { return false; }
  bool StopTimer() override { return true; }

 private:
  vcm_fakes::AtomicClock* clock_;
  std::atomic<bool> signalled_{false};
};

// What a renderer registered with the channel receives.
class RecordingRenderer : public ViEFrameCallback {
 public:
  struct Picture {
    uint32_t timeStamp;
    const uint8_t* buffer;
    uint32_t length;
    uint32_t width;
    uint32_t height;
    uint8_t firstByte;
  };
  void DeliverFrame(int32_t, VideoFrame& frame, VideoFrame&, int32_t, int32_t, int32_t*) override {
    std::lock_guard<std::mutex> hold(mutex);
    pictures.push_back({frame.timeStamp, frame.Buffer(), frame.Length(), frame.width,
                        frame.height, frame.Length() > 0 ? frame.Buffer()[0] : uint8_t{0}});
    OnPicture(frame);
  }
  void DeliverTextureFrame(int32_t, const ViETextureFrame& frame, int32_t, int32_t,
                           int32_t*) override {
    std::lock_guard<std::mutex> hold(mutex);
    textures.push_back(frame);
  }
  void DeliverPixelBufferFrame(int32_t, PixelBufferFrame&, int32_t, int32_t, int32_t*) override {
    std::lock_guard<std::mutex> hold(mutex);
    ++pixelBuffers;
  }
  void DeliverCodedFrame(int32_t, const ViECodedFrame&, int32_t, int32_t) override {}
  void DelayChanged(int32_t, int32_t) override {}
  int32_t GetObserverValue(int32_t* value) override {
    *value = 0;
    return 0;
  }
  int32_t GetPreferedFrameSettings(int32_t*, int32_t*, int32_t*) override { return -1; }
  void ProviderDestroyed(int32_t) override {}
  virtual void OnPicture(VideoFrame&) {}
  size_t Count() {
    std::lock_guard<std::mutex> hold(mutex);
    return pictures.size();
  }

  std::mutex mutex;
  std::vector<Picture> pictures;
  std::vector<ViETextureFrame> textures;
  int pixelBuffers = 0;
};

class RecordingMerge : public ViEChannelMergeSink {
 public:
  struct Call {
    int32_t channelId;
    uint32_t timeStamp;
    FrameRect position;
    int32_t sizeChanged;
  };
  void DeliverFrameEx(int32_t channelId, VideoFrame& frame, const FrameRect* position,
                      int32_t sizeChanged) override {
    calls.push_back({channelId, frame.timeStamp, position != nullptr ? *position : FrameRect(),
                     sizeChanged});
  }
  int32_t UpdatePostion(int32_t) override { return 0; }
  void RemoveStreamEx(int32_t) override {}
  std::vector<Call> calls;
};

// A decoder that answers every frame with a picture of width x height whose
// luma is the frame's time stamp (low byte), and records what it was given.
class PictureDecoder : public vcm_fakes::FakeDecoder {
 public:
  PictureDecoder(uint32_t width, uint32_t height)
      : width_(width), height_(height), picture_(width * height * 3 / 2, 128) {}
  int32_t Decode(const EncodedImage& image, DecodedPictureSize* size, bool,
                 const CodecSpecificInfo*, int64_t, int32_t) override {
    ++decodes;
    frameTypes.push_back(image._frameType);
    lastLength = image._length;
    size->width = width_;
    size->height = height_;
    std::memset(picture_.data(), static_cast<int>(image._timeStamp & 0xFF), width_ * height_);
    if (callback != nullptr) {
      DecodedImage out;
      out.width = width_;
      out.height = height_;
      out._timeStamp = image._timeStamp;
      out.buffer = picture_.data();
      out.length = static_cast<uint32_t>(picture_.size());
      out.size = out.length;
      callback->Decoded(out, image._frameType);
    }
    return 0;
  }
  std::vector<int32_t> frameTypes;

 private:
  uint32_t width_;
  uint32_t height_;
  std::vector<uint8_t> picture_;
};

// An I420 picture of one colour in `frame`.
inline void FillI420(VideoFrame& frame, uint32_t width, uint32_t height, uint8_t y, uint8_t u,
                     uint8_t v) {
  const uint32_t luma = width * height;
  const uint32_t chroma = (width / 2) * (height / 2);
  std::vector<uint8_t> bytes(luma + 2 * chroma);
  std::memset(bytes.data(), y, luma);
  std::memset(bytes.data() + luma, u, chroma);
  std::memset(bytes.data() + luma + chroma, v, chroma);
  frame.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  frame.width = width;
  frame.height = height;
  frame.rawType = kRawTypeI420;
}

}  // namespace vie_channel_support

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_TESTS_VIE_CHANNEL_TEST_SUPPORT_H
