// Per-frame paths of the coding module allocate nothing after warm-up:
// the send side (frame input, generic encoder, encoded-frame callback,
// media optimisation, transport) and the receive side (frame buffer aside,
// decoder choice, generic decoder, ring, timing, statistics, delivery),
// with codecs that allocate nothing themselves.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_coding/video_coding_module.h"

namespace coding_alloc_test {

using namespace oxe_engine;
using vcm_fakes::AtomicClock;

// Drives a VideoCodingModule with fake codecs and a hand-advanced clock, and counts allocations
// once 200 warm-up frames have passed. On the send side a raw frame enters through AddVideoFrame,
// LeanEncoder answers through the registered callback, and NullTransport adds up the bytes. On the
// receive side an EncodedImage enters through Decode, LeanDecoder hands back its preallocated
// picture, and the same sink class counts pictures. Both tests check the sink as well, because a
// pipeline that delivered nothing would also show zero allocations.
constexpr uint32_t kW = 1280;
constexpr uint32_t kH = 720;
constexpr uint8_t kPt = 122;

// An encoder that hands a fixed 4 kB frame back at once.
class LeanEncoder : public VideoEncoder {
 public:
  LeanEncoder() {
    // The payload is written once here and stays the same for every frame, so Encode has nothing
    // to build or allocate.
    std::memset(bytes_, 0x55, sizeof(bytes_));
    bytes_[0] = 0;
    bytes_[1] = 0;
    bytes_[2] = 0;
    bytes_[3] = 1;
    bytes_[4] = 0x41;
  }
  int32_t InitEncode(const VideoCodec*, int32_t, uint32_t) override { return 0; }
  // The callback runs before Encode returns, and out is a stack object that merely points at
  // bytes_. frameType is read unconditionally, so a caller must pass a valid pointer.
  int32_t Encode(const RawImage& image, const CodecSpecificInfo*, int32_t* frameType,
                 uint32_t) override {
    EncodedImage out(bytes_, 4000, sizeof(bytes_));
    // Any request other than a key frame comes back as a delta frame.
    out._frameType = *frameType == kCodecFrameKey ? kCodecFrameKey : kCodecFrameDelta;
    out._encodedWidth = image._outputWidth;
    out._encodedHeight = image._outputHeight;
    out._timeStamp = image._timeStamp;
    if (callback_ != nullptr) callback_->Encoded(out, nullptr, nullptr);
    return 0;
  }
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* cb) override {
    callback_ = cb;
    return 0;
  }
  int32_t GetEncoderStatistics(VideoEncoderStatistics*) override { return 0; }
  int32_t Release() override { return 0; }
  int32_t Reset() override { return 0; }
  int32_t SetRates(uint32_t, uint32_t) override { return 0; }

 private:
  EncodedImageCallback* callback_ = nullptr;
  uint8_t bytes_[4096];
};

// A decoder that delivers a 720p picture from its own buffer.
class LeanDecoder : public VideoDecoder {
 public:
  // 1280 * 720 * 3 / 2 = 1382400 bytes: one luma byte per pixel and half as much again for chroma.
  // Allocating in the constructor keeps this block out of the measured frames.
  LeanDecoder() : picture_(new uint8_t[kW * kH * 3 / 2]()) {}
  ~LeanDecoder() override { delete[] picture_; }
  int32_t InitDecode(const VideoCodec*, int32_t) override { return 0; }
  // The encoded bytes are not read; the time stamp and frame type of the input are passed on, so
  // the module can match the picture to its frame.
  int32_t Decode(const EncodedImage& image, DecodedPictureSize* size, bool,
                 const CodecSpecificInfo*, int64_t, int32_t) override {
    size->width = kW;
    size->height = kH;
    DecodedImage out;
    out.width = kW;
    out.height = kH;
    out._timeStamp = image._timeStamp;
    out.buffer = picture_;
    out.length = kW * kH * 3 / 2;
    out.size = out.length;
    if (callback_ != nullptr) callback_->Decoded(out, image._frameType);
    return 0;
  }
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* cb) override {
    callback_ = cb;
    return 0;
  }
  int32_t Release() override { return 0; }
  int32_t Reset() override { return 0; }
  int32_t GetDecoderStatistics(VideoDecoderStatistics*) override { return 0; }
  int32_t SetDecodeTimeThreshold(const int32_t*) override { return 0; }
  DecodedImage* GetDecodedImage() override { return nullptr; }

 private:
  DecodedImageCallback* callback_ = nullptr;
  uint8_t* picture_;
};

class NullTransport : public VCMPacketizationCallback, public VCMReceiveCallback {
 public:
  void AddMotionValue(int32_t) override {}
  void TakeDropRequest(int32_t*) override {}
  int32_t SendData(uint8_t*, uint32_t, EncodedFrameInfo* info) override {
    bytes += static_cast<uint64_t>(info->length);
    return 0;
  }
  int32_t FrameToRender(VideoFrame& frame) override {
    pictures += frame.Length() != 0 ? 1 : 0;
    return 0;
  }
  uint64_t bytes = 0;
  uint64_t pictures = 0;
};

TEST(CodingAllocTest, SendSideFramesAllocateNothingAfterWarmUp) {
  AtomicClock clock(1000000);
  LeanEncoder codec;
  NullTransport transport;
  VideoCodingModule* vcm = VideoCodingModule::Create(1, kVcmRoleSend, &clock);
  vcm->InitializeSender();
  vcm->RegisterTransportCallback(&transport);
  vcm->RegisterExternalEncoder(&codec, kPt, 0);
  VideoCodec settings;
  ClearVideoCodec(&settings);
  settings.codecType = kVideoCodecH264;
  settings.plType = kPt;
  settings.width = kW;
  settings.height = kH;
  settings.startBitrate = 1500;
  settings.maxFramerate = 30;
  settings.keyInterval = 2;
  ASSERT_EQ(0, vcm->RegisterSendCodec(&settings, 1, 1200));
  ASSERT_EQ(0, vcm->SetSessionStarting(1));
  VideoFrame frame;
  // One raw frame is allocated before measuring and reused for each input; sendOne changes just
  // its time stamp.
  frame.VerifyAndAllocate(kW * kH * 3 / 2);
  frame.SetLength(kW * kH * 3 / 2);
  frame.width = kW;
  frame.height = kH;
  auto sendOne = [&](int i) {
    clock.AdvanceMs(33);
    // 33 ms at 90 ticks per ms is 2970, so the time stamps advance in step with the clock.
    frame.timeStamp = static_cast<uint32_t>(i * 2970);
    // Key frames are requested at 0, 90 and 180 during warm-up and at 270, 360 and 450 while
    // counting, so both frame types are measured.
    if (i % 90 == 0) vcm->FrameTypeRequest(kEngineFrameKey);
    vcm->AddVideoFrame(frame, nullptr);
    vcm->Process();
  };
  for (int i = 0; i < 200; ++i) sendOne(i);  // warm-up: histories fill
  rtc_testing::AllocScope scope;
  for (int i = 200; i < 500; ++i) sendOne(i);
  EXPECT_EQ(0u, scope.Count()) << "allocations on the send side's per-frame path";
  EXPECT_GT(transport.bytes, 0u);
  // The module was given pointers to the clock, codec and transport, so it is destroyed before
  // those locals go out of scope.
  VideoCodingModule::Destroy(vcm);
}

TEST(CodingAllocTest, ReceiveSideFramesAllocateNothingAfterWarmUp) {
  AtomicClock clock(1000000);
  LeanDecoder codec;
  NullTransport sink;
  VideoCodingModule* vcm = VideoCodingModule::Create(2, kVcmRoleReceive, &clock);
  vcm->InitializeReceiver();
  VideoCodec settings;
  ClearVideoCodec(&settings);
  settings.codecType = kVideoCodecH265Entry13;  // no stream checks: the fake's bytes are not H.264
  settings.plType = kPt;
  vcm->RegisterExternalDecoder(&codec, kPt, 0);
  ASSERT_EQ(0, vcm->RegisterReceiveCodec(&settings, 1, 1));
  vcm->RegisterReceiveCallback(&sink);
  // Switches freeze accounting on so that its work is part of the measured path.
  vcm->EnableCalculateFreezeTime(1);
  uint8_t bytes[4000] = {0, 0, 0, 1, 0x26};
  auto receiveOne = [&](int i) {
    // Frames 249, 299 and so on to 499 bring six such gaps into the measured range. The time stamp
    // still moves by 33 ms, so the receiver falls 367 ms behind the sender each time.
    clock.AdvanceMs(i % 50 == 49 ? 400 : 33);  // a little freeze now and then
    EncodedImage image(bytes, sizeof(bytes), sizeof(bytes));
    image._frameType = i % 60 == 0 ? kCodecFrameKey : kCodecFrameDelta;
    image._completeFrame = true;
    image._payloadType = kPt;
    image._timeStamp = static_cast<uint32_t>(i * 2970);
    int32_t failure = 0;
    vcm->Decode(1, &image, &failure);
    vcm->Process();
  };
  for (int i = 0; i < 200; ++i) receiveOne(i);
  constexpr int kFrames = 300;
  rtc_testing::AllocScope scope;
  for (int i = 200; i < 200 + kFrames; ++i) receiveOne(i);
  EXPECT_EQ(0u, scope.Count()) << "allocations on the receive side's per-frame path";
  // 200 warm-up frames plus 300 measured ones: each must reach the sink, so a frame dropped while
  // counting fails here.
  EXPECT_EQ(500u, sink.pictures);
  VideoCodingModule::Destroy(vcm);
}

}  // namespace coding_alloc_test
