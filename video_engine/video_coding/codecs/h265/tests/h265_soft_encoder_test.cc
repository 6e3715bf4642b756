// The encoder wrapper's settings checks, what the settings change in the
// coded stream, rate changes, refusals, Reset and Release, callbacks that
// work on the encoder from inside a delivery, and the staging path that
// must not allocate per picture.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_encoder.h"
#include "video_engine/video_coding/codecs/h265/tests/h265_wrapper_test_support.h"

namespace oxe_engine {
namespace {

using h265_wrapper_testing::CodedFrame;
using h265_wrapper_testing::FrameCollector;
using h265_wrapper_testing::RawOf;
using h265_wrapper_testing::ScreenEncoderSettings;
using h265_wrapper_testing::ScreenPicture;

// Drives the encoder wrapper through its settings, its picture input and its callback, and checks
// answers, coded frames and the control record it keeps. To get frames, an encoder is initialised,
// given a callback and then handed pictures; the frames come back through the callback on their
// own time, so tests wait for them. One test decodes the coded stream again to see what a receiver
// gets. The callback tests replace sleeps with latches, a lock with a bounded wait and a clock
// that moves with each reading.
constexpr uint16_t kEncWidth = 192;
constexpr uint16_t kEncHeight = 112;

// Each case starts from settings that are otherwise accepted and changes them in one respect, so
// the refusal belongs to that change. Several values sit just outside a limit, such as 61 for the
// frame rate.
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
         // Setting iHierarchical to 1 passes with three layers in the tests below, so it is the
         // single layer beside it that gets this pair refused.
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
  // The count stays 0 because settings are checked before an encoder is made.
  EXPECT_EQ(0u, encoder.CreateCountForTesting()) << "a refused setting created an encoder";
  VideoCodec unlimited = ScreenEncoderSettings(kEncWidth, kEncHeight, 2);
  // Zero is not compared with the start bit rate, although a maximum just below that rate is
  // refused above.
  unlimited.maxBitrate = 0;  // no maximum
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, encoder.InitEncode(&unlimited, 1, 1200));
}

// The highest temporal id among the NAL units of a coded frame.
int HighestTemporalId(const std::vector<uint8_t>& bytes) {
  int highest = -1;
  // Goes on only while i + 4 is inside the buffer, since the second header byte is read there.
  // Adding on the left also avoids an unsigned wrap for inputs shorter than four bytes.
  for (size_t i = 0; i + 4 < bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
      const int id = (bytes[i + 4] & 7) - 1;  // nuh_temporal_id_plus1
      if (id > highest) highest = id;
    }
  }
  return highest;
}

// What the settings change in the coded stream: the picture size the
// receiver decodes (the size asked for, never the encoder's internal working
// size, which is rounded up) and the temporal layers.
TEST(H265SoftEncoderSettingsTest, CodedStreamFollowsTheSettings) {
  struct Case {
    const char* name;
    uint16_t width, height;
    int32_t hierarchical;
    int highestTemporalId;
  };
  const Case cases[] = {
      {"one layer at the size asked for", 200, 120, 0, 0},
      {"three temporal layers", 200, 120, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    H265SoftEncoder encoder(1);
    FrameCollector collector;
    VideoCodec settings = ScreenEncoderSettings(c.width, c.height, 2);
    settings.codecSpecific.H265.iHierarchical = c.hierarchical;
    // Three layers use the temporal ids 0, 1 and 2, so the highest expected is 2. Without the
    // hierarchy the layer count is 0 and the highest id expected is 0.
    settings.codecSpecific.H265.iTemporallayerNum = c.hierarchical != 0 ? 3 : 0;
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.InitEncode(&settings, 1, 1200));
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.RegisterEncodeCompleteCallback(&collector));
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t i = 0; i < 5; ++i) pictures.push_back(ScreenPicture(c.width, c.height, i));
    for (uint32_t i = 0; i < 5; ++i) {
      RawImage raw = RawOf(pictures[i], c.width, c.height, 100 * (i + 1));
      int32_t type = kCodecFrameDelta;
      ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.Encode(raw, nullptr, &type, 0));
      ASSERT_TRUE(collector.WaitForFrames(i + 1));
    }
    encoder.Release();

    H265SoftDecoder decoder(2);
    h265_wrapper_testing::PictureCollector pictureSink;
    const VideoCodec decoding = h265_wrapper_testing::DecoderSettings(c.width, c.height, 1);
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder.InitDecode(&decoding, 1));
    decoder.RegisterDecodeCompleteCallback(&pictureSink);
    int highest = -1;
    // Copied by value because the image is built over bytes that are not const; the list returned
    // for the loop lives until the loop ends.
    for (CodedFrame frame : collector.Frames()) {
      EXPECT_EQ(c.width, frame.width);
      EXPECT_EQ(c.height, frame.height);
      // One frame carries only the id of its own layer, so the maximum is taken over all of them.
      highest = std::max(highest, HighestTemporalId(frame.bytes));
      EncodedImage image = h265_wrapper_testing::ImageOf(frame.bytes, frame.frameType,
                                                         frame.timeStamp);
      DecodedPictureSize size;
      ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder.Decode(image, &size, false, nullptr, 0, 0));
    }
    ASSERT_EQ(5u, pictureSink.frames.size());
    for (const h265_wrapper_testing::DecodedFrame& picture : pictureSink.frames) {
      EXPECT_EQ(c.width, picture.width);
      EXPECT_EQ(c.height, picture.height);
    }
    EXPECT_EQ(c.highestTemporalId, highest);
  }
}

// The shared screen is screen content: a new page after still pictures
// costs about what the same page costs as a key frame (text coded with
// palette and block copies), not several times as much (coded as video,
// which the encoder does for a screen that holds a video player window).
TEST(H265SoftEncoderSettingsTest, ANewPageIsCodedAsScreenContent) {
  constexpr uint16_t kW = 640;
  constexpr uint16_t kH = 360;
  H265SoftEncoder encoder(1);
  FrameCollector collector;
  VideoCodec settings = ScreenEncoderSettings(kW, kH, 4);
  settings.maxFramerate = 10;
  settings.codecSpecific.H265.iHierarchical = 1;
  settings.codecSpecific.H265.iTemporallayerNum = 3;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.InitEncode(&settings, 1, 1200));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.RegisterEncodeCompleteCallback(&collector));
  std::vector<uint8_t> pages[2] = {h265_wrapper_testing::TextPagePicture(kW, kH, 1),
                                   h265_wrapper_testing::TextPagePicture(kW, kH, 2)};
  // Page 0 as the key frame and three still pictures, page 1 as a delta
  // frame, then page 1 again as a key frame.
  const int page[] = {0, 0, 0, 0, 1, 1};
  for (uint32_t i = 0; i < 6; ++i) {
    RawImage raw = RawOf(pages[page[i]], kW, kH, 9000 * (i + 1));
    // Only the first and last pictures are asked for as key frames. Picture 4 is asked for as a
    // delta frame, since its cost is what is compared with the key frame of the same page.
    int32_t type = i == 0 || i == 5 ? kCodecFrameKey : kCodecFrameDelta;
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.Encode(raw, nullptr, &type, 0));
    ASSERT_TRUE(collector.WaitForFrames(i + 1));
  }
  encoder.Release();
  const std::vector<CodedFrame> frames = collector.Frames();
  ASSERT_EQ(6u, frames.size());
  // The comparison needs a real key frame here; a delta frame of a page that was just sent would
  // cost almost nothing.
  ASSERT_EQ(kCodecFrameKey, frames[5].frameType);
  // The factor of 2 leaves room for differences between the two ways of coding: if the key frame
  // takes 10000 bytes, the delta frame has to stay under 20000.
  EXPECT_LT(frames[4].bytes.size(), 2 * frames[5].bytes.size())
      << "the new page cost " << frames[4].bytes.size() << " bytes, as a key frame " << frames[5].bytes.size();
}

TEST(H265SoftEncoderSettingsTest, ReconfiguresInPlaceAndRebuildsOnlyForANewSize) {
  H265SoftEncoder encoder(1);
  VideoCodec settings = ScreenEncoderSettings(1920, 1080, 2);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.InitEncode(&settings, 2, 1200));
  // The same sizes and tools again: the encoder is reconfigured, not rebuilt.
  settings.startBitrate = 900;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.InitEncode(&settings, 2, 1200));
  // Still 1 after two calls: the new start bit rate reached the existing encoder, and the control
  // record shows 900.
  EXPECT_EQ(1u, encoder.CreateCountForTesting());
  EXPECT_EQ(900u, encoder.ControlParamsForTesting().bitRate);
  // A smaller maximum clamps the size: a new encoder.
  settings.codecSpecific.H265.usMaxWidth = 640;
  // The size asked for stays at 1920 x 1080 and only the maximum changes. Each side is cut to its
  // own limit, giving 640 x 480, so the 16:9 shape is not kept.
  settings.codecSpecific.H265.usMaxHeight = 480;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.InitEncode(&settings, 2, 1200));
  EXPECT_EQ(2u, encoder.CreateCountForTesting());
  EXPECT_EQ(640u, encoder.ControlParamsForTesting().picWidth);
  EXPECT_EQ(480u, encoder.ControlParamsForTesting().picHeight);
}

class H265SoftEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_ = ScreenEncoderSettings(kEncWidth, kEncHeight, 2); }
  // Kept apart from SetUp because some tests check the answers given before InitEncode or before a
  // callback is registered.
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
  // The rows run in order on one encoder, and the last two columns give the record after each
  // call. A refused call changes neither value: 30001 kbit/s with 10 fps is refused, and the 10
  // fps is not taken over either. The last two rows reach 40 and 30000 kbit/s with 1 and 60 fps,
  // while 30, 30001, 0 and 61 are refused.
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
  // Start is not used here because it would register the callback: an initialised encoder with
  // nowhere to deliver answers like one that was never initialised.
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.InitEncode(&settings_, 1, 1200));
  EXPECT_EQ(OXE_VIDEO_CODEC_UNINITIALIZED, encoder_.Encode(raw, nullptr, &type, 0))
      << "without a callback";
  encoder_.RegisterEncodeCompleteCallback(&collector_);
  RawImage noBuffer = raw;
  noBuffer._buffer = nullptr;
  EXPECT_EQ(OXE_VIDEO_CODEC_ERR_PARAMETER, encoder_.Encode(noBuffer, nullptr, &type, 0));
  RawImage shortPicture = raw;
  // A whole picture takes 192 x 112 x 3 / 2 = 32256 bytes and luma alone 21504, so reading the
  // chroma planes would run past the given length.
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
  // Gets past the opening frame first, so the key frame checked below is not simply the first one
  // this encoder made.
  for (uint32_t i = 0; i < 2; ++i) {
    RawImage raw = RawOf(picture, kEncWidth, kEncHeight, 100 + i);
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raw, nullptr, &type, 0));
    ASSERT_TRUE(collector_.WaitForFrames(i + 1));
  }
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Reset());
  RawImage raw = RawOf(picture, kEncWidth, kEncHeight, 200);
  // Asked for as a delta frame, so a key frame here comes from the reset and not from the request.
  // The callback was not registered again, so it is kept across Reset.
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
      // The scope holds the Encode call only. Waiting for the frame is left outside, because this
      // test is about staging a picture and not about collecting the result.
      rtc_testing::AllocScope scope;
      ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder_.Encode(raws[i], nullptr, &type, 0));
      allocations += scope.Count();
    }
    // The warm-up gave frame 1, so picture i brings the count to 2 + i. Waiting here also means
    // that the previous frame is out before the next count begins.
    ASSERT_TRUE(collector_.WaitForFrames(2 + i));
  }
  EXPECT_EQ(0u, allocations) << "staging a picture of the same size allocated";
}

// The callback works on the encoder from inside the delivery of the first
// frame: it takes the application's lock, which another thread holds while
// changing the rate and reading the statistics, and asks for a key frame
// by staging the next picture. A delivery made under the codec lock would
// make the rate change and the callback wait for each other (here until the
// callback gives up its bounded wait for its lock).
TEST(H265SoftEncoderCallbackTest, CallbackMayWorkOnTheEncoderFromInsideTheDelivery) {
  class Reentering : public EncodedImageCallback {
   public:
    int32_t Encoded(const EncodedImage& image, const CodecSpecificInfo*,
                    const RTPFragmentationHeader*) override {
      // The type is stored before the check for the first delivery. Only that delivery stages a
      // picture; otherwise each frame would ask for another one without end.
      types.push_back(image._frameType);
      if (types.size() == 1) {
        entered.Open();
        // The lock comes free only when the other thread has finished its rate change, so this
        // wait succeeds only if the delivery holds no lock that the rate change needs.
        if (appLock.LockWithin()) appLock.Unlock();
        int32_t type = kCodecFrameKey;
        RawImage raw = RawOf(next, kEncWidth, kEncHeight, 200);
        stagedFromCallback = encoder->Encode(raw, nullptr, &type, 0);
      }
      // Counted last, so a reader that sees 2 knows that the types and the staging result have
      // been written.
      delivered.fetch_add(1);
      return 0;
    }
    int32_t OnRawFrameEncoded(const RawImage&, uint32_t, uint32_t) override { return 0; }
    bool IsKeyFrameNeeded() override { return false; }
    H265SoftEncoder* encoder = nullptr;
    std::vector<uint8_t> next = ScreenPicture(kEncWidth, kEncHeight, 9);
    engine_test_waits::BoundedLock appLock;
    engine_test_waits::Latch entered;
    std::vector<int32_t> types;
    std::atomic<int> delivered{0};
    int32_t stagedFromCallback = -100;
  } callback;
  H265SoftEncoder encoder(4);
  callback.encoder = &encoder;
  VideoCodec settings = ScreenEncoderSettings(kEncWidth, kEncHeight, 2);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.InitEncode(&settings, 1, 1200));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.RegisterEncodeCompleteCallback(&callback));
  engine_test_waits::Latch holding;
  engine_test_waits::Latch changed;
  std::thread rates([&]() {
    engine_test_waits::BoundedLock::Hold hold(callback.appLock);
    // The test stages its picture only once this lock is taken, so the callback is sure to find it
    // held.
    holding.Open();
    EXPECT_TRUE(callback.entered.Wait());
    EXPECT_EQ(OXE_VIDEO_CODEC_OK, encoder.SetRates(800, 10));
    VideoEncoderStatistics stats;
    EXPECT_EQ(OXE_VIDEO_CODEC_OK, encoder.GetEncoderStatistics(&stats));
    changed.Open();
  });
  ASSERT_TRUE(holding.Wait());
  std::vector<uint8_t> first = ScreenPicture(kEncWidth, kEncHeight, 1);
  RawImage raw = RawOf(first, kEncWidth, kEncHeight, 100);
  int32_t type = kCodecFrameDelta;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, encoder.Encode(raw, nullptr, &type, 0));
  EXPECT_TRUE(changed.Wait()) << "a rate change waited for the callback";
  rates.join();
  EXPECT_TRUE(engine_test_waits::WaitUntil([&]() { return callback.delivered.load() >= 2; }))
      << "the picture staged from inside the callback never came out";
  // Released before types and stagedFromCallback are read, since the callback writes them without
  // a lock.
  encoder.Release();
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, callback.stagedFromCallback);
  ASSERT_EQ(2u, callback.types.size());
  EXPECT_EQ(kCodecFrameKey, callback.types[1]) << "the key frame asked for inside the delivery";
  EXPECT_EQ(800u, encoder.ControlParamsForTesting().bitRate);
}

// Each encoder keeps its own slow-encode threshold: setting it on one must
// not change what another counts as slow.
TEST(H265SoftEncoderCallbackTest, SlowEncodeThresholdIsPerEncoder) {
  // Every reading is 10 ms after the one before: each encode lasts at least
  // that long on this clock, whatever the machine.
  class TickingClock : public platform::os::Clock {
   public:
    // fetch_add returns the old value, so 10 is added again to give the new one: the first reading
    // is 1010 ms, or 1010000 microseconds. The counter is atomic because both encoders use this
    // clock.
    int64_t NowUs() const override { return (nowMs_.fetch_add(10) + 10) * 1000; }

   private:
    mutable std::atomic<int64_t> nowMs_{1000};
  } clock;
  struct Slow : public EncodedImageCallback {
    int32_t Encoded(const EncodedImage&, const CodecSpecificInfo*,
                    const RTPFragmentationHeader*) override {
      delivered.fetch_add(1);
      return 0;
    }
    int32_t OnRawFrameEncoded(const RawImage&, uint32_t, uint32_t) override { return 0; }
    bool IsKeyFrameNeeded() override { return false; }
    std::atomic<int> delivered{0};
  };
  // Both encoders share one clock. A reading by one can only make an encode of the other look
  // longer, which keeps the strict one above its threshold.
  H265SoftEncoder strict(1, &clock);
  H265SoftEncoder lenient(2, &clock);
  Slow strictFrames;
  Slow lenientFrames;
  VideoCodec settings = ScreenEncoderSettings(kEncWidth, kEncHeight, 2);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, strict.InitEncode(&settings, 1, 1200));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, lenient.InitEncode(&settings, 1, 1200));
  strict.RegisterEncodeCompleteCallback(&strictFrames);
  lenient.RegisterEncodeCompleteCallback(&lenientFrames);
  const int32_t strictMs = 1;  // every encode is slower than this
  const int32_t lenientMs = 100000;
  // The lenient value is set last. If both encoders shared one threshold, 100000 would replace 1
  // and the strict encoder would count no slow encode. At 10 ms a reading, an encode would have to
  // span about 10000 readings to reach the lenient value.
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, strict.SetEncodeTimeThreshold(&strictMs));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, lenient.SetEncodeTimeThreshold(&lenientMs));
  std::vector<uint8_t> picture = ScreenPicture(kEncWidth, kEncHeight, 3);
  RawImage raw = RawOf(picture, kEncWidth, kEncHeight, 100);
  int32_t type = kCodecFrameDelta;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, strict.Encode(raw, nullptr, &type, 0));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, lenient.Encode(raw, nullptr, &type, 0));
  // Statistics are read only after both frames have been delivered, since Encode returning does
  // not mean that the picture is coded.
  ASSERT_TRUE(engine_test_waits::WaitUntil([&]() {
    return strictFrames.delivered.load() == 1 && lenientFrames.delivered.load() == 1;
  }));
  VideoEncoderStatistics strictStats;
  VideoEncoderStatistics lenientStats;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, strict.GetEncoderStatistics(&strictStats));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, lenient.GetEncoderStatistics(&lenientStats));
  EXPECT_EQ(1u, strictStats.slowEncodeCount);
  EXPECT_EQ(0u, lenientStats.slowEncodeCount) << "another encoder's threshold was used";
}

}  // namespace
}  // namespace oxe_engine
