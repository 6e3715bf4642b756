// The encoder wrapper's settings checks, the records it hands the encoder,
// rate changes, refusals, Reset and Release, and the staging path that
// must not allocate per picture.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_encoder.h"
#include "video_engine/video_coding/codecs/h265/tests/h265_wrapper_test_support.h"

namespace oxe_engine {
namespace {

using h265_wrapper_testing::FrameCollector;
using h265_wrapper_testing::RawOf;
using h265_wrapper_testing::ScreenEncoderSettings;
using h265_wrapper_testing::ScreenPicture;

constexpr uint16_t kEncWidth = 192;
constexpr uint16_t kEncHeight = 112;

TEST(H265SoftEncoderSettingsTest, InvalidSettingsAreRefused) {
  struct Case {
    const char* name;
    void (*change)(VideoCodec*);
    int32_t cores;
  } cases[] = {
      {"frame rate 0", [](VideoCodec* c) { c->maxFramerate = 0; }, 1},
      {"frame rate 61", [](VideoCodec* c) { c->maxFramerate = 61; }, 1},
      {"max below start bit rate", [](VideoCodec* c) { c->maxBitrate = c->startBitrate - 1; }, 1},
      {"max width 79", [](VideoCodec* c) { c->codecSpecific.H265.usMaxWidth = 79; }, 1},
      {"max height 4097", [](VideoCodec* c) { c->codecSpecific.H265.usMaxHeight = 4097; }, 1},
      {"width 0", [](VideoCodec* c) { c->width = 0; }, 1},
      {"height 0", [](VideoCodec* c) { c->height = 0; }, 1},
      {"no cores", [](VideoCodec*) {}, 0},
      {"hierarchical with one layer",
       [](VideoCodec* c) {
         c->codecSpecific.H265.iHierarchical = 1;
         c->codecSpecific.H265.iTemporallayerNum = 1;
       },
       1},
  };
  H265SoftEncoder encoder(1);
  EXPECT_EQ(OXE_VIDEO_CODEC_ERR_PARAMETER, encoder.InitEncode(nullptr, 1, 1200)) << "null";
  for (const Case& c : cases) {
    VideoCodec settings = ScreenEncoderSettings(kEncWidth, kEncHeight, 2);
    c.change(&settings);
    EXPECT_EQ(OXE_VIDEO_CODEC_ERR_PARAMETER, encoder.InitEncode(&settings, c.cores, 1200))
        << c.name;
  }
  EXPECT_EQ(0u, encoder.CreateCountForTesting()) << "a refused setting created an encoder";
  VideoCodec unlimited = ScreenEncoderSettings(kEncWidth, kEncHeight, 2);
  unlimited.maxBitrate = 0;  // no maximum
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, encoder.InitEncode(&unlimited, 1, 1200));
}

TEST(H265SoftEncoderSettingsTest, CreateAndControlRecordsFollowTheSettings) {
  H265SoftEncoder encoder(1);
  VideoCodec settings = ScreenEncoderSettings(1920, 1080, 2);
  settings.codecSpecific.H265.iHierarchical = 1;
  settings.codecSpecific.H265.iTemporallayerNum = 3;
  settings.codecSpecific.H265.enableAdaptiveLTR = 1;
  settings.codecSpecific.H265.maxLTRFrameNum = 2;
  settings.codecSpecific.H265.bSkipStaticFrameOn = 1;
  settings.codecSpecific.H265.enableWppThreadAdaptOff = 1;
  settings.codecSpecific.H265.enableSAO = 0;
  settings.eEffectPriority = 2;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.InitEncode(&settings, 2, 1200));
  const QZE_CreateParams& create = encoder.CreateParamsForTesting();
  EXPECT_EQ(1924u, create.picMaxWidth) << "two low bits cleared, plus 4";
  EXPECT_EQ(1084u, create.picMaxHeight);
  EXPECT_EQ(1924u, create.picWidth);
  EXPECT_EQ(1084u, create.picHeight);
  EXPECT_EQ(2000u, create.bitRate) << "the default stays";
  EXPECT_EQ(1u, create.isHierarchical);
  EXPECT_EQ(3u, create.temporallayerNum);
  EXPECT_EQ(2u, create.maxLTRFrameNum);
  EXPECT_EQ(1u, create.enableAdaptiveLTR);
  EXPECT_EQ(2u, create.rcParam.rcMode);
  EXPECT_EQ(32u, create.rcParam.initQP);
  EXPECT_EQ(160000u, create.intraPeriod);
  EXPECT_EQ(0u, create.enableSAO);
  const ControlParams& control = encoder.ControlParamsForTesting();
  EXPECT_EQ(1920u, control.picWidth);
  EXPECT_EQ(1080u, control.picHeight);
  EXPECT_EQ(settings.startBitrate, control.bitRate);
  EXPECT_EQ(30u, control.frameRateArg) << "smooth-motion preference";
  EXPECT_EQ(1u, control.hierarchyRatioMode);
  EXPECT_EQ(28u, control.crf);
  EXPECT_EQ(1u, control.adaptRcModeOn);
  EXPECT_EQ(1u, control.skipStaticFrameOn);
  EXPECT_EQ(0u, control.wppThreadAdaptOn);

  // The same sizes and tools again: the encoder is reconfigured, not rebuilt.
  settings.startBitrate = 900;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.InitEncode(&settings, 2, 1200));
  EXPECT_EQ(1u, encoder.CreateCountForTesting());
  EXPECT_EQ(900u, encoder.ControlParamsForTesting().bitRate);
  // A width above the maximum is clamped to it.
  settings.codecSpecific.H265.usMaxWidth = 640;
  settings.codecSpecific.H265.usMaxHeight = 480;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.InitEncode(&settings, 2, 1200));
  EXPECT_EQ(2u, encoder.CreateCountForTesting());
  EXPECT_EQ(644u, encoder.CreateParamsForTesting().picMaxWidth);
  EXPECT_EQ(640u, encoder.ControlParamsForTesting().picWidth);
  EXPECT_EQ(480u, encoder.ControlParamsForTesting().picHeight);
}

class H265SoftEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_ = ScreenEncoderSettings(kEncWidth, kEncHeight, 2); }
  void Start() {
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.InitEncode(&settings_, 1, 1200));
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.RegisterEncodeCompleteCallback(&collector_));
  }
  VideoCodec settings_{};
  H265SoftEncoder encoder_{5};
  FrameCollector collector_;
};

TEST_F(H265SoftEncoderTest, RateChanges) {
  EXPECT_EQ(OXE_VIDEO_CODEC_UNINITIALIZED, encoder_.SetRates(500, 15)) << "before InitEncode";
  Start();
  const uint32_t startFps = encoder_.ControlParamsForTesting().frameRateArg;
  struct Case {
    uint32_t kbps;
    uint32_t fps;
    int32_t result;
    uint32_t bitRate;  // the control record afterwards
    uint32_t frameRate;
  } cases[] = {
      {30, kKeepFrameRate, OXE_VIDEO_CODEC_ERR_PARAMETER, 1500, startFps},
      {500, kKeepFrameRate, OXE_VIDEO_CODEC_OK, 500, startFps},
      {500, 0, OXE_VIDEO_CODEC_ERR_PARAMETER, 500, startFps},
      {500, 61, OXE_VIDEO_CODEC_ERR_PARAMETER, 500, startFps},
      {30001, 10, OXE_VIDEO_CODEC_ERR_PARAMETER, 500, startFps},
      {800, 10, OXE_VIDEO_CODEC_OK, 800, 10},
      {40, 1, OXE_VIDEO_CODEC_OK, 40, 1},
      {30000, 60, OXE_VIDEO_CODEC_OK, 30000, 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, encoder_.SetRates(c.kbps, c.fps)) << c.kbps << " kbit/s " << c.fps;
    EXPECT_EQ(c.bitRate, encoder_.ControlParamsForTesting().bitRate) << c.kbps << " kbit/s";
    EXPECT_EQ(c.frameRate, encoder_.ControlParamsForTesting().frameRateArg) << c.fps << " fps";
  }
  // Frames still come out after the changes.
  std::vector<uint8_t> picture = ScreenPicture(kEncWidth, kEncHeight, 1);
  RawImage raw = RawOf(picture, kEncWidth, kEncHeight, 100);
  int32_t type = kCodecFrameDelta;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  EXPECT_TRUE(collector_.WaitForFrames(1));
}

TEST_F(H265SoftEncoderTest, EncodeRefusals) {
  std::vector<uint8_t> picture = ScreenPicture(kEncWidth, kEncHeight, 1);
  RawImage raw = RawOf(picture, kEncWidth, kEncHeight, 100);
  int32_t type = kCodecFrameDelta;
  EXPECT_EQ(OXE_VIDEO_CODEC_UNINITIALIZED, encoder_.Encode(raw, nullptr, &type, 0))
      << "before InitEncode";
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.InitEncode(&settings_, 1, 1200));
  EXPECT_EQ(OXE_VIDEO_CODEC_UNINITIALIZED, encoder_.Encode(raw, nullptr, &type, 0))
      << "without a callback";
  encoder_.RegisterEncodeCompleteCallback(&collector_);
  RawImage noBuffer = raw;
  noBuffer._buffer = nullptr;
  EXPECT_EQ(OXE_VIDEO_CODEC_ERR_PARAMETER, encoder_.Encode(noBuffer, nullptr, &type, 0));
  RawImage shortPicture = raw;
  shortPicture._length = kEncWidth * kEncHeight;  // luma only
  EXPECT_EQ(OXE_VIDEO_CODEC_ERR_PARAMETER, encoder_.Encode(shortPicture, nullptr, &type, 0))
      << "a buffer shorter than its picture";
  EXPECT_EQ(OXE_VIDEO_CODEC_ERR_PARAMETER, encoder_.GetEncoderStatistics(nullptr));
  EXPECT_EQ(OXE_VIDEO_CODEC_ERR_PARAMETER, encoder_.SetEncodeTimeThreshold(nullptr));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  ASSERT_TRUE(collector_.WaitForFrames(1));
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Release());
  EXPECT_EQ(OXE_VIDEO_CODEC_UNINITIALIZED, encoder_.Encode(raw, nullptr, &type, 0))
      << "after Release";
  EXPECT_EQ(OXE_VIDEO_CODEC_UNINITIALIZED, encoder_.Reset()) << "reset after Release";
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Release()) << "a second Release";
}

TEST_F(H265SoftEncoderTest, ResetRestartsTheStreamWithAKeyFrame) {
  Start();
  std::vector<uint8_t> picture = ScreenPicture(kEncWidth, kEncHeight, 1);
  int32_t type = kCodecFrameDelta;
  for (uint32_t i = 0; i < 2; ++i) {
    RawImage raw = RawOf(picture, kEncWidth, kEncHeight, 100 + i);
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
    ASSERT_TRUE(collector_.WaitForFrames(i + 1));
  }
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Reset());
  RawImage raw = RawOf(picture, kEncWidth, kEncHeight, 200);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
  ASSERT_TRUE(collector_.WaitForFrames(3));
  EXPECT_EQ(kCodecFrameKey, collector_.Frames()[2].frameType)
      << "a rebuilt encoder must start with a key frame";
  VideoEncoderStatistics stats;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.GetEncoderStatistics(&stats));
}

TEST_F(H265SoftEncoderTest, StagingPicturesOfASteadySizeAllocatesNothing) {
  Start();
  std::vector<std::vector<uint8_t>> pictures;
  for (uint32_t i = 0; i < 4; ++i) pictures.push_back(ScreenPicture(kEncWidth, kEncHeight, i));
  int32_t type = kCodecFrameDelta;
  RawImage raw = RawOf(pictures[0], kEncWidth, kEncHeight, 1);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));  // warm-up
  ASSERT_TRUE(collector_.WaitForFrames(1));
  std::vector<RawImage> raws;
  for (uint32_t i = 1; i < 4; ++i) raws.push_back(RawOf(pictures[i], kEncWidth, kEncHeight, 1 + i));
  size_t allocations = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    {
      rtc_testing::AllocScope scope;
      ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raws[i], nullptr, &type, 0));
      allocations += scope.Count();
    }
    ASSERT_TRUE(collector_.WaitForFrames(2 + i));
  }
  EXPECT_EQ(0u, allocations) << "staging a picture of the same size allocated";
}

}  // namespace
}  // namespace oxe_engine
