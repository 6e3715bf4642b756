// Screen pictures through the encoder wrapper and back through the decoder
// wrapper: what the receiver shows must be the picture that was shared, at
// the right size, with the right time stamps and key frames where asked.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/testing/screen_content.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_encoder.h"
#include "video_engine/video_coding/codecs/h265/tests/h265_wrapper_test_support.h"

namespace oxe_engine {
namespace {

using h265_wrapper_testing::CodedFrame;
using h265_wrapper_testing::DecoderSettings;
using h265_wrapper_testing::FrameCollector;
using h265_wrapper_testing::ImageOf;
using h265_wrapper_testing::PictureCollector;
using h265_wrapper_testing::RawOf;
using h265_wrapper_testing::ScreenEncoderSettings;
using h265_wrapper_testing::ScreenPicture;

constexpr uint32_t kTicksPerFrame = 6000;  // 15 frames a second at 90 kHz

// Takes any run of samples, not strictly one plane: the closed-loop test passes both chroma planes
// joined in one vector.
double PlanePsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return qze_testing::Psnr(a, b);
}

// Encodes `pictures` one at a time (each delivered before the next is
// staged, so none is replaced) and returns the coded frames.
std::vector<CodedFrame> EncodeAll(H265SoftEncoder* encoder, FrameCollector* collector,
                                  std::vector<std::vector<uint8_t>>* pictures, uint32_t width,
                                  uint32_t height, const std::vector<int>& keyRequests = {}) {
  // Waiting for i + 1 frames counts from the collector's start, so the collector must be empty on
  // entry; with earlier frames in it the wait could end too soon and a staged picture could be
  // replaced. EXPECT is used because gtest's ASSERT macros need a function returning void.
  for (size_t i = 0; i < pictures->size(); ++i) {
    // Set anew for each picture because Encode can write key into it; a value carried over would
    // ask for a key frame on the next picture too.
    int32_t frameType = kCodecFrameDelta;
    for (int k : keyRequests) {
      // The request must precede Encode, which puts the key-frame question to the callback during
      // the call.
      if (static_cast<size_t>(k) == i) collector->RequestKeyFrame();
    }
    // Stamps start at 6000 and rise by 6000 (6000, 12000, 18000), so no two pictures share one; a
    // repeated stamp would not be encoded and the wait below would fail.
    RawImage raw = RawOf((*pictures)[i], width, height,
                         static_cast<uint32_t>((i + 1) * kTicksPerFrame));
    EXPECT_EQ(OXE_VIDEO_CODEC_OK,
              encoder->Encode(raw, nullptr, &frameType, 0))
        << "picture " << i << " was not accepted";
    EXPECT_TRUE(collector->WaitForFrames(i + 1)) << "picture " << i << " never came out";
  }
  return collector->Frames();
}

struct LoopCase {
  // Becomes the test's name suffix, so it may hold just letters, digits and underscores and must
  // differ between cases.
  const char* name;
  uint32_t quality;  // 2: Main tools; 3: screen-content tools
  uint16_t width;
  uint16_t height;
  // Far below what the encoder reaches at its rate on these pictures,
  // far above what a misplaced plane, stride or chroma swap gives.
  double minPsnr;
};

class H265ClosedLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(H265ClosedLoopTest, SharedScreenComesBackAsSent) {
  const LoopCase c = GetParam();
  H265SoftEncoder encoder(77);
  FrameCollector collector;
  const VideoCodec settings = ScreenEncoderSettings(c.width, c.height, c.quality);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.InitEncode(&settings, 1, 1200));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.RegisterEncodeCompleteCallback(&collector));

  // A desktop whose text changes from picture to picture, then holds still.
  std::vector<std::vector<uint8_t>> pictures;
  // Seeds 11 to 15 give five pictures, and the copy pushed next makes a sixth. Index 5 therefore
  // equals index 4, which is the pair the key-frame check below is for.
  for (uint32_t i = 0; i < 5; ++i) pictures.push_back(ScreenPicture(c.width, c.height, 11 + i));
  pictures.push_back(pictures.back());
  const std::vector<CodedFrame> frames = EncodeAll(&encoder, &collector, &pictures, c.width,
                                                   c.height);
  // Fatal on purpose: the loops below use one index for both pictures and frames.
  ASSERT_EQ(pictures.size(), frames.size());
  EXPECT_EQ(kCodecFrameKey, frames[0].frameType) << "the first frame must be a key frame";
  // A new desktop may come out as a key frame (the encoder codes a scene
  // cut as an I picture); a picture that repeats the one before never does.
  for (size_t i = 1; i < frames.size(); ++i) {
    if (pictures[i] == pictures[i - 1]) {
      EXPECT_NE(kCodecFrameKey, frames[i].frameType) << "unrequested key frame at " << i;
    }
  }

  H265SoftDecoder decoder(5);
  PictureCollector pictureSink;
  const VideoCodec decSettings = DecoderSettings(c.width, c.height, 1);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder.InitDecode(&decSettings, 1));
  decoder.RegisterDecodeCompleteCallback(&pictureSink);
  for (size_t i = 0; i < frames.size(); ++i) {
    std::vector<uint8_t> bytes = frames[i].bytes;
    EncodedImage image = ImageOf(bytes, frames[i].frameType, frames[i].timeStamp);
    // ImageOf is given no capture time, so it is set here; the comparison with got.captureTimeMs
    // further down depends on it.
    image._captureTimeMs = frames[i].captureTimeMs;
    DecodedPictureSize size;
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder.Decode(image, &size, false, nullptr, 0, 0))
        << "frame " << i << " did not decode";
    EXPECT_EQ(c.width, size.width);
    EXPECT_EQ(c.height, size.height);
    // I420 holds a full luma plane and two quarter-size chroma planes: 200 x 120 gives 24000 +
    // 6000 + 6000 = 36000 bytes. The cast keeps the product out of signed int, to which uint16_t
    // operands would be promoted.
    EXPECT_EQ(static_cast<uint32_t>(c.width) * c.height * 3 / 2, size.bytes);
  }
  ASSERT_EQ(frames.size(), pictureSink.frames.size()) << "one picture per coded frame";
  for (size_t i = 0; i < pictureSink.frames.size(); ++i) {
    const auto& got = pictureSink.frames[i];
    EXPECT_EQ(frames[i].timeStamp, got.timeStamp) << "picture " << i;
    EXPECT_EQ(frames[i].captureTimeMs, got.captureTimeMs) << "picture " << i;
    EXPECT_EQ(kDecodeStateNormal, got.decodeState);
    // Splits the I420 buffer where chroma begins: at 320 x 192, 61440 luma bytes are followed by
    // 30720 chroma bytes. Luma and chroma are scored apart because luma has twice the samples, and
    // a good luma match could hide swapped or shifted chroma in a joint score.
    const size_t luma = static_cast<size_t>(c.width) * c.height;
    const std::vector<uint8_t> sentY(pictures[i].begin(), pictures[i].begin() + luma);
    const std::vector<uint8_t> gotY(got.i420.begin(), got.i420.begin() + luma);
    const std::vector<uint8_t> sentC(pictures[i].begin() + luma, pictures[i].end());
    const std::vector<uint8_t> gotC(got.i420.begin() + luma, got.i420.end());
    EXPECT_GE(PlanePsnr(sentY, gotY), c.minPsnr) << "luma of picture " << i << " is damaged";
    EXPECT_GE(PlanePsnr(sentC, gotC), c.minPsnr) << "chroma of picture " << i << " is damaged";
  }
}

// For 8-bit samples, 30 dB means a mean squared error of about 65 and 26 dB one of about 163. The
// 200 x 120 case is 25 x 15 blocks of eight, so neither side is a multiple of 16, unlike 320 x
// 192.
INSTANTIATE_TEST_SUITE_P(
    Screens, H265ClosedLoopTest,
    ::testing::Values(LoopCase{"MainTools", 2, 320, 192, 30.0},
                      LoopCase{"ScreenContentTools", 3, 320, 192, 26.0},
                      LoopCase{"OddMultipleOfEight", 2, 200, 120, 30.0}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// gtest builds a new fixture object for each test, so the encoder, its create count and the
// collected frames do not carry over. A failed ASSERT in SetUp keeps the test body from running.
class H265EncoderFlowTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kWidth = 256;
  static constexpr uint16_t kHeight = 144;
  void SetUp() override {
    settings_ = ScreenEncoderSettings(kWidth, kHeight, 2);
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.InitEncode(&settings_, 1, 1200));
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.RegisterEncodeCompleteCallback(&collector_));
    for (uint32_t i = 0; i < 4; ++i) pictures_.push_back(ScreenPicture(kWidth, kHeight, 40 + i));
  }
  VideoCodec settings_{};
  H265SoftEncoder encoder_{9};
  FrameCollector collector_;
  std::vector<std::vector<uint8_t>> pictures_;
};

TEST_F(H265EncoderFlowTest, KeyFramesComeWhereRequested) {
  // Picture 2 by the receiver's request (IsKeyFrameNeeded), picture 3 by the
  // caller's requested frame type.
  collector_.RequestKeyFrame();
  int32_t type = kCodecFrameDelta;
  RawImage raw = RawOf(pictures_[0], kWidth, kHeight, 1000);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  // Can be checked before the frame arrives, because Encode writes the type back during the call,
  // not from the worker.
  EXPECT_EQ(kCodecFrameKey, type) << "a receiver's request turns the frame type into key";
  ASSERT_TRUE(collector_.WaitForFrames(1));
  raw = RawOf(pictures_[1], kWidth, kHeight, 2000);
  // The first call left key in this variable; without the reset the second picture would be a
  // requested key frame and the expected sequence would break.
  type = kCodecFrameDelta;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  ASSERT_TRUE(collector_.WaitForFrames(2));
  collector_.RequestKeyFrame();
  raw = RawOf(pictures_[2], kWidth, kHeight, 3000);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  ASSERT_TRUE(collector_.WaitForFrames(3));
  raw = RawOf(pictures_[3], kWidth, kHeight, 4000);
  type = kCodecFrameKey;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  ASSERT_TRUE(collector_.WaitForFrames(4));
  const std::vector<CodedFrame> frames = collector_.Frames();
  // The second entry is the picture nobody asked a key frame for: it is submitted as
  // kCodecFrameDelta but its coded frame is reported as kCodecFrameAltRef.
  const int32_t expected[] = {kCodecFrameKey, kCodecFrameAltRef, kCodecFrameKey, kCodecFrameKey};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i], frames[i].frameType) << "frame " << i;
  }
}

TEST_F(H265EncoderFlowTest, StagedPictureIsReplacedByANewerOne) {
  // The worker is kept inside the delivery of picture 0 while pictures 1
  // and 2 are staged: only the newer one is encoded.
  collector_.HoldDeliveries();
  int32_t type = kCodecFrameDelta;
  RawImage raw = RawOf(pictures_[0], kWidth, kHeight, 1000);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  // Proves that the worker has taken picture 0 and sits in its delivery. Without this wait,
  // picture 0 could still be staged and be replaced by picture 1. It relies on the collector
  // counting a frame while its delivery is held.
  ASSERT_TRUE(collector_.WaitForFrames(1));
  raw = RawOf(pictures_[1], kWidth, kHeight, 2000);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  raw = RawOf(pictures_[2], kWidth, kHeight, 3000);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  collector_.ReleaseDeliveries();
  ASSERT_TRUE(collector_.WaitForFrames(2));
  // The same time stamp again is not encoded; a new one is.
  raw = RawOf(pictures_[3], kWidth, kHeight, 3000);
  // Encode returns OK for the repeated stamp as well, so the drop shows in the collected frames
  // and not in the return value.
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  raw = RawOf(pictures_[3], kWidth, kHeight, 4000);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  ASSERT_TRUE(collector_.WaitForFrames(3));
  // Stops the worker before the frames are read, so the count of three is final and no late frame
  // can slip in after the check.
  encoder_.Release();
  const std::vector<CodedFrame> frames = collector_.Frames();
  ASSERT_EQ(3u, frames.size());
  EXPECT_EQ(1000u, frames[0].timeStamp);
  EXPECT_EQ(3000u, frames[1].timeStamp) << "the replaced picture was encoded";
  EXPECT_EQ(4000u, frames[2].timeStamp) << "a repeated time stamp was encoded";
}

TEST_F(H265EncoderFlowTest, SizeChangeRebuildsTheEncoderAndDecodesAtTheNewSize) {
  // Taken as a baseline because InitEncode in SetUp has already run; the test looks at the
  // difference, not at the absolute count.
  const uint32_t createsBefore = encoder_.CreateCountForTesting();
  int32_t type = kCodecFrameDelta;
  RawImage raw = RawOf(pictures_[0], kWidth, kHeight, 1000);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  ASSERT_TRUE(collector_.WaitForFrames(1));
  // The count is a plain integer changed when the encoder is created, so it is read after the
  // frame's delivery, when the worker is past its size check for that picture.
  EXPECT_EQ(createsBefore, encoder_.CreateCountForTesting())
      << "a picture of the configured size must not rebuild the encoder";
  std::vector<uint8_t> larger = ScreenPicture(320, 176, 5);
  raw = RawOf(larger, 320, 176, 2000);
  // No InitEncode or SetRates call announces the new size; the picture's own dimensions must make
  // the worker rebuild the encoder.
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  ASSERT_TRUE(collector_.WaitForFrames(2));
  EXPECT_EQ(createsBefore + 1, encoder_.CreateCountForTesting());
  const std::vector<CodedFrame> frames = collector_.Frames();
  EXPECT_EQ(kCodecFrameKey, frames[1].frameType) << "a new size starts with a key frame";
  EXPECT_EQ(320u, frames[1].width);
  EXPECT_EQ(176u, frames[1].height);

  H265SoftDecoder decoder(1);
  PictureCollector sink;
  // The decoder is set up for 320 x 176 but is first fed the 256 x 144 frame, so it has to take
  // its output size from the stream and follow the change between the two frames.
  const VideoCodec decSettings = DecoderSettings(320, 176, 1);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder.InitDecode(&decSettings, 1));
  decoder.RegisterDecodeCompleteCallback(&sink);
  for (const CodedFrame& f : frames) {
    std::vector<uint8_t> bytes = f.bytes;
    EncodedImage image = ImageOf(bytes, f.frameType, f.timeStamp);
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder.Decode(image, nullptr, false, nullptr, 0, 0));
  }
  ASSERT_EQ(2u, sink.frames.size());
  EXPECT_EQ(256u, sink.frames[0].width);
  EXPECT_EQ(320u, sink.frames[1].width);
  EXPECT_EQ(176u, sink.frames[1].height);
  // The first 320 x 176 = 56320 bytes are luma. Comparing them shows that the rebuilt encoder
  // coded the new picture's content, beyond reporting the right dimensions.
  const std::vector<uint8_t> sentY(larger.begin(), larger.begin() + 320 * 176);
  const std::vector<uint8_t> gotY(sink.frames[1].i420.begin(),
                                  sink.frames[1].i420.begin() + 320 * 176);
  EXPECT_GE(PlanePsnr(sentY, gotY), 30.0);
}

}  // namespace
}  // namespace oxe_engine
