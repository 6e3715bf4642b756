// The media optimisation's frame rate, sent bit rate, frame accounting and
// protection switches, on virtual time, against values worked by hand: the
// frame rate counts the frames after the newest one within 2000 ms (n x 1000
// / span), the sent bit rate sums the bytes of the last 1000 ms x 8.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/frame_dropper.h"
#include "video_engine/video_coding/loss_protection_logic.h"
#include "video_engine/video_coding/media_optimization.h"
#include "video_engine/video_coding/qm_select.h"
#include "video_engine/video_coding/vcm_callbacks.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {
namespace {

// In milliseconds; ManualClock is built from microseconds, hence the factor of 1000 wherever it is
// used.
constexpr int64_t kOptT0 = 1700000000000;
constexpr int32_t kDeltaType = 4;
constexpr int32_t kCodecWord = 6;

// Runs the optimiser on a clock moved by hand. clock_ must stay declared before opt_, which is
// given its address: members are built in order of declaration and destroyed in reverse.
class MediaOptimizationTest : public ::testing::Test {
 protected:
  // The step count belongs to the class and not to opt_, so it outlives a test. Resetting it keeps
  // a result independent of the tests that ran before.
  MediaOptimizationTest() { VCMLossProtectionLogic::ResetLossFilterStepCount(); }

  // `count` frames offered every `spacingMs`, the clock left at the last.
  void OfferFrames(int32_t count, int64_t spacingMs) {
    // The clock does not move before the first frame or after the last, so 31 frames at 50 ms span
    // 30 x 50 = 1500 ms and the newest has age 0 on return.
    for (int32_t i = 0; i < count; ++i) {
      if (i > 0) clock_.AdvanceMs(spacingMs);
      opt_.UpdateIncomingFrameRate();
    }
  }

  platform::os::ManualClock clock_{kOptT0 * 1000};
  VCMMediaOptimization opt_{3, &clock_};
};

TEST_F(MediaOptimizationTest, IncomingFrameRate) {
  // readAfterMs ages the history without adding a frame. The span runs from the reading time back
  // to the oldest counted frame, so the same 30 frames give 20 fps at once and 15 fps 500 ms
  // later. A frame exactly 2000 ms old still counts.
  struct Case {
    const char* name;
    int32_t frames;
    int64_t spacingMs;
    int64_t readAfterMs;
    float rate;
  };
  const Case kCases[] = {
      {"31_frames_oldest_counted_1500ms_ago", 31, 50, 0, 20.0f},  // 30 x 1000 / 1500
      {"read_500ms_later", 31, 50, 500, 15.0f},                   // 30 x 1000 / 2000
      {"frames_older_than_2000ms_drop_out", 31, 100, 0, 10.0f},   // 20 x 1000 / 2000
      {"one_frame_has_no_rate", 1, 0, 0, 0.0f},
      {"same_millisecond_counts_as_1ms", 2, 0, 0, 1000.0f},
      {"at_most_88_frames_counted", 100, 10, 0, 100.0f},  // 88 x 1000 / 880
      {"all_too_old", 10, 10, 5000, 0.0f},
  };
  for (const Case& c : kCases) {
    platform::os::ManualClock clock(kOptT0 * 1000);
    VCMMediaOptimization opt(3, &clock);
    for (int32_t i = 0; i < c.frames; ++i) {
      if (i > 0) clock.AdvanceMs(c.spacingMs);
      opt.UpdateIncomingFrameRate();
    }
    clock.AdvanceMs(c.readAfterMs);
    // SentFrameRate is a whole number, so the expected rate is rounded by adding 0.5 before the
    // cast cuts it off.
    EXPECT_EQ(static_cast<uint32_t>(c.rate + 0.5f), opt.SentFrameRate()) << c.name;
    EXPECT_NEAR(c.rate, opt.IncomingFrameRate(), 1e-3f) << c.name;
  }
}

// While the flag is set, a new frame overwrites the newest time. The frame at 200 leaves {200, 0},
// one frame over 200 ms or 5 fps; with 100 still present it would be 2 x 1000 / 200 = 10.
TEST_F(MediaOptimizationTest, HoldFlagReplacesTheNewestFrameTime) {
  OfferFrames(2, 100);  // 0, 100
  opt_.SetHoldFlag(1);
  clock_.AdvanceMs(100);
  opt_.UpdateIncomingFrameRate();  // 200 replaces 100
  EXPECT_EQ(5u, opt_.SentFrameRate()) << "1 x 1000 / 200 with the newest replaced";
  opt_.SetHoldFlag(0);
  clock_.AdvanceMs(100);
  opt_.UpdateIncomingFrameRate();  // 300, 200, 0
  EXPECT_NEAR(2 * 1000.0f / 300.0f, opt_.IncomingFrameRate(), 1e-3f);
}

TEST_F(MediaOptimizationTest, SentBitRateOverTheLastSecond) {
  int32_t window = 0;
  EXPECT_EQ(VCM_OK, opt_.UpdateWithEncodedData(12500, kDeltaType, kCodecWord));
  EXPECT_FLOAT_EQ(100.0f, opt_.SentBitRate(VCMMediaOptimization::kCurrent, &window))
      << "12,500 bytes in one second are 100 kbit/s";
  EXPECT_EQ(1000, window);
  clock_.AdvanceMs(500);
  opt_.UpdateWithEncodedData(2500, kDeltaType, kCodecWord);
  EXPECT_FLOAT_EQ(120.0f, opt_.SentBitRate(VCMMediaOptimization::kCurrent, &window));
  clock_.AdvanceMs(500);  // the first frame is now 1000 ms old
  // An age of exactly 1000 ms is already outside, unlike the 2000 ms limit of the frame rate,
  // which is inclusive. That leaves 2500 x 8 / 1000 = 20 kbit/s.
  EXPECT_FLOAT_EQ(20.0f, opt_.SentBitRate(VCMMediaOptimization::kCurrent, &window));
  clock_.AdvanceMs(500);
  EXPECT_FLOAT_EQ(0.0f, opt_.SentBitRate(VCMMediaOptimization::kCurrent, &window))
      << "nothing sent in the last second";
  // window still holds 1000 from the call before, so the 0 checked next shows that an unknown kind
  // writes the output too.
  EXPECT_FLOAT_EQ(0.0f, opt_.SentBitRate(9, &window)) << "unknown kind";
  EXPECT_EQ(0, window);
}

// The frames are stamped 0 to 690 ms and the 60 kept are those from 100 on. Keeping all 70 would
// give 560 kbit/s instead of 480.
TEST_F(MediaOptimizationTest, SentBitRateHistoryKeepsTheNewest60Frames) {
  for (int i = 0; i < 70; ++i) {
    opt_.UpdateWithEncodedData(1000, kDeltaType, kCodecWord);
    clock_.AdvanceMs(10);
  }
  int32_t window = 0;
  EXPECT_FLOAT_EQ(480.0f, opt_.SentBitRate(VCMMediaOptimization::kCurrent, &window))
      << "60 kept frames of 1000 bytes, all within the second";
  // Moves the clock from 700 to 1101. The frame at 100 is then 1001 ms old and leaves, the one at
  // 110 stays: 59 x 8 = 472. Had the oldest 60 been kept instead, the 49 frames from 110 to 590
  // would give 392.
  clock_.AdvanceMs(1000 - 10 * 60 + 1);  // the oldest kept frame leaves the window
  EXPECT_FLOAT_EQ(472.0f, opt_.SentBitRate(VCMMediaOptimization::kCurrent, &window))
      << "the dropped entries must be the oldest ones";
}

TEST_F(MediaOptimizationTest, LongTermStatistics) {
  // If this call started the bit rate statistics, the window read further down would be 800 ms
  // instead of 500, and the minimum 0 instead of 100.
  opt_.UpdateLongTermStatistics();  // nothing sent: statistics not started
  int32_t window = 0;
  EXPECT_FLOAT_EQ(0.0f, opt_.SentBitRate(VCMMediaOptimization::kMinimum, &window));
  clock_.AdvanceMs(300);
  opt_.UpdateWithEncodedData(12500, kDeltaType, kCodecWord);
  opt_.UpdateLongTermStatistics();  // 100000: starts the statistics here
  clock_.AdvanceMs(500);
  opt_.UpdateWithEncodedData(2500, kDeltaType, kCodecWord);
  opt_.UpdateLongTermStatistics();  // 120000
  EXPECT_FLOAT_EQ(110.0f, opt_.SentBitRate(VCMMediaOptimization::kAverage, &window));
  EXPECT_EQ(500, window) << "the window spans from the first non-zero status";
  EXPECT_FLOAT_EQ(100.0f, opt_.SentBitRate(VCMMediaOptimization::kMinimum, &window));
  EXPECT_FLOAT_EQ(120.0f, opt_.SentBitRate(VCMMediaOptimization::kMaximum, &window));
  clock_.AdvanceMs(2000);
  // Nothing was sent in the last second, so this status is 0 kbit/s. It counts now: the minimum
  // falls to 0 and the average becomes (100 + 120 + 0) / 3.
  opt_.UpdateLongTermStatistics();  // 0 once started counts
  EXPECT_FLOAT_EQ(0.0f, opt_.SentBitRate(VCMMediaOptimization::kMinimum, &window));
  EXPECT_NEAR(220.0f / 3.0f, opt_.SentBitRate(VCMMediaOptimization::kAverage, &window), 1e-3f);

  // Frame rate: 20 then 10 fps; min, max and the average of integer parts.
  OfferFrames(31, 50);
  opt_.UpdateLongTermStatistics();
  clock_.AdvanceMs(5000);  // the first run leaves the window
  OfferFrames(21, 100);
  opt_.UpdateLongTermStatistics();
  // The four updates made before any frame was offered had a rate of 0. The minimum skips them,
  // while the average includes them, even the first one, which the bit rate statistics leave out.
  EXPECT_FLOAT_EQ(10.0f, opt_.FrameRateMin());
  EXPECT_FLOAT_EQ(20.0f, opt_.FrameRateMax());
  EXPECT_FLOAT_EQ(5.0f, opt_.FrameRateAvg()) << "(0 + 0 + 0 + 0 + 20 + 10) / 6: every status counts";
}

// The bucket is measured in kbit: 20000 x 8 / 1000 = 160. Raising the target from 300 to 500 must
// not touch that fill, whereas a new picture size must clear it.
TEST_F(MediaOptimizationTest, SetEncodingDataKeepsTheBucketUnlessTheSizeChanges) {
  EXPECT_EQ(VCM_OK, opt_.SetEncodingData(kCodecWord, 0, 15, 300, 640, 480, 0, 0));
  opt_.UpdateWithEncodedData(20000, kDeltaType, kCodecWord);  // 160 kbit
  ASSERT_NE(nullptr, opt_.FrameDropper());
  EXPECT_FLOAT_EQ(160.0f, opt_.FrameDropper()->Accumulator());
  EXPECT_EQ(VCM_OK, opt_.SetEncodingData(kCodecWord, 0, 15, 500, 640, 480, 0, 0));
  EXPECT_FLOAT_EQ(160.0f, opt_.FrameDropper()->Accumulator()) << "same size keeps the bucket";
  EXPECT_EQ(VCM_OK, opt_.SetEncodingData(kCodecWord, 0, 15, 500, 320, 240, 0, 0));
  EXPECT_FLOAT_EQ(0.0f, opt_.FrameDropper()->Accumulator()) << "a new size must empty the bucket";
  EXPECT_EQ(500u, opt_.TargetBitRate());
  uint16_t w = 0, h = 0;
  opt_.CodecSize(&w, &h);
  EXPECT_EQ(320, w);
  EXPECT_EQ(240, h);
  opt_.EnableNack(true);  // refreshes the logic's inputs
  const VCMProtectionInputs& in = opt_.LossProtectionLogic()->Inputs();
  EXPECT_FLOAT_EQ(500.0f, in.bitRate);
  EXPECT_FLOAT_EQ(15.0f, in.frameRate);
  EXPECT_EQ(320, in.codecWidth);
  // Zero rates and sizes (the sender's initialisation) are refused by the
  // quality-mode object and harm nothing.
  EXPECT_EQ(VCM_PARAMETER_ERROR, opt_.SetEncodingData(kVcmCodecTypeNone, 0, 0, 0, 0, 0, 0, 0));
  // After the refused call, with zero rates, the drop decision must still work and let the frame
  // through.
  EXPECT_FALSE(opt_.DropFrame());
}

TEST_F(MediaOptimizationTest, FrameTypesAndAccounting) {
  struct Case {
    int32_t frameType;
    bool key;
  };
  const Case kCases[] = {{3, true}, {5, true}, {4, false}, {0, false}, {6, false}};
  for (const Case& c : kCases) {
    platform::os::ManualClock clock(kOptT0 * 1000);
    VCMMediaOptimization opt(3, &clock);
    opt.SetEncodingData(kCodecWord, 0, 15, 300, 640, 480, 0, 0);
    // A second dropper with the same rates supplies the expected fill, so the test does not repeat
    // the dropper's own arithmetic. The second argument of Fill is true for a delta frame.
    VCMFrameDropper reference;
    reference.SetRates(300.0f, 15.0f);
    reference.Fill(28800, !c.key);
    opt.UpdateWithEncodedData(28800, c.frameType, 7);
    EXPECT_FLOAT_EQ(reference.Accumulator(), opt.FrameDropper()->Accumulator())
        << "type " << c.frameType << " must fill the bucket as " << (c.key ? "key" : "delta");
    uint32_t key = 0, delta = 0;
    opt.SentFrameCount(&key, &delta);
    EXPECT_EQ(c.key ? 1u : 0u, key) << "type " << c.frameType;
    EXPECT_EQ(c.key ? 0u : 1u, delta) << "type " << c.frameType;
    int32_t codec = 0;
    opt.LastEncodedCodecType(&codec);
    EXPECT_EQ(7, codec);
    // Called for its side effect: it brings the accounted frame into the inputs read below.
    opt.EnableNack(true);
    const VCMProtectionInputs& in = opt.LossProtectionLogic()->Inputs();
    // 28800 / 1440 = 20 packets into the key or the delta filter.
    EXPECT_FLOAT_EQ(c.key ? 20.0f : -1.0f, in.packetsPerFrameKey) << "type " << c.frameType;
    // A filter reports -1 until its first sample, so -1 shows that the frame did not reach the
    // wrong filter.
    EXPECT_FLOAT_EQ(c.key ? -1.0f : 20.0f, in.packetsPerFrame) << "type " << c.frameType;
    EXPECT_FLOAT_EQ(c.key ? 28800.0f : 0.0f, in.keyFrameSize) << "type " << c.frameType;
  }
}

TEST_F(MediaOptimizationTest, EmptyAndHugeFrames) {
  // Sizes of zero and below are accepted with VCM_OK but leave no trace, neither in the frame
  // count nor in the last codec type.
  EXPECT_EQ(VCM_OK, opt_.UpdateWithEncodedData(0, kDeltaType, kCodecWord));
  EXPECT_EQ(VCM_OK, opt_.UpdateWithEncodedData(-5, kDeltaType, kCodecWord));
  uint32_t key = 0, delta = 0;
  opt_.SentFrameCount(&key, &delta);
  EXPECT_EQ(0u, delta) << "empty frames are not counted";
  int32_t codec = 0;
  opt_.LastEncodedCodecType(&codec);
  EXPECT_EQ(kVcmCodecTypeNone, codec);
  opt_.SetMaxPayloadSize(0);  // no packet samples without a payload size
  const int32_t huge = std::numeric_limits<int32_t>::max();
  // Two such frames are 34359738352 bits, about eight times what an unsigned 32-bit integer holds,
  // so the sum needs a wider type.
  opt_.UpdateWithEncodedData(huge, kDeltaType, kCodecWord);
  opt_.UpdateWithEncodedData(huge, kDeltaType, kCodecWord);
  int32_t window = 0;
  EXPECT_FLOAT_EQ(2.0f * 8.0f * static_cast<float>(huge) / 1000.0f,
                  opt_.SentBitRate(VCMMediaOptimization::kCurrent, &window))
      << "large frames must sum without overflow";
}

TEST_F(MediaOptimizationTest, ResetClearsTheSendState) {
  // Fills the state first, so that the zeros after Reset cannot simply be left over from
  // construction.
  opt_.SetEncodingData(kCodecWord, 0, 15, 300, 640, 480, 0, 0);
  OfferFrames(10, 66);
  opt_.UpdateWithEncodedData(30000, 3, 7);
  opt_.EnableFec(true);
  EXPECT_EQ(VCM_OK, opt_.Reset());
  int32_t codec = 0;
  opt_.LastEncodedCodecType(&codec);
  EXPECT_EQ(kVcmCodecTypeNone, codec) << "reset must forget the last codec type";
  // Preset to 1, so that reading 0 proves the call wrote the values.
  uint32_t key = 1, delta = 1;
  opt_.SentFrameCount(&key, &delta);
  EXPECT_EQ(0u, key);
  EXPECT_EQ(0u, delta);
  EXPECT_EQ(0u, opt_.TargetBitRate());
  EXPECT_EQ(0u, opt_.SentFrameRate());
  uint16_t w = 1, h = 1;
  opt_.CodecSize(&w, &h);
  EXPECT_EQ(0, w);
  EXPECT_EQ(0, h);
  EXPECT_EQ(0, opt_.LossProtectionLogic()->MethodCount()) << "reset deletes the methods";
  int32_t window = 0;
  EXPECT_FLOAT_EQ(0.0f, opt_.SentBitRate(VCMMediaOptimization::kCurrent, &window));
}

TEST_F(MediaOptimizationTest, ProtectionSwitchesAndCallback) {
  class Settings : public VCMEncoderSettingCallback {
   public:
    // The comma expression counts the call and still returns 0.
    int32_t SetKeyFramePeriodAtLowBitrate(int32_t) override { return ++calls, 0; }
    int32_t SetCodecHighQuality(int32_t) override { return 0; }
    int32_t GetEncResizeResolution(uint32_t, uint32_t, uint32_t, uint32_t*, uint32_t*) override {
      return 0;
    }
    int calls = 0;
  } settings;
  VCMLossProtectionLogic* logic = opt_.LossProtectionLogic();
  opt_.EnableFec(true);
  opt_.EnableFec(true);
  EXPECT_EQ(1, logic->MethodCount()) << "a second FEC method must be refused";
  opt_.RegisterProtectionCallback(&settings);  // given to FEC, the selected one
  // The callback went to the method selected at registration, and NACK, added later, does not
  // receive it. calls therefore follows the updates of the FEC method, even while NACK is the
  // selected one.
  opt_.EnableNack(true);                       // NACK selected now
  EXPECT_EQ(1, settings.calls) << "only FEC holds the callback";
  ASSERT_NE(nullptr, logic->SelectedMethod());
  EXPECT_EQ(kNACK, logic->SelectedMethod()->Type());
  opt_.EnableNack(false);
  EXPECT_EQ(2, settings.calls);
  EXPECT_EQ(kFEC, logic->SelectedMethod()->Type()) << "removal re-selects";
  opt_.EnableNack(false);  // nothing removed: no update
  EXPECT_EQ(2, settings.calls);
  // NACK is gone by now, so the two methods are FEC and the new combined one, which becomes the
  // selected one.
  opt_.EnableNackFec(true);
  EXPECT_EQ(2, logic->MethodCount());
  EXPECT_EQ(kNackFec, logic->SelectedMethod()->Type());
}

TEST_F(MediaOptimizationTest, QualityModeSwitches) {
  opt_.SetEncodingData(kCodecWord, 0, 15, 300, 640, 480, 0, 0);
  EXPECT_EQ(1, opt_.QmEnabled());
  opt_.UpdateWithEncodedData(1000, kDeltaType, kCodecWord);
  EXPECT_EQ(1, opt_.QmResolution()->EncodedFrameCount());
  // A null callback switches the quality mode off, and EnableQM switches it on again without
  // needing one. The encoded frame count is the witness: 1, still 1 while off, then 2.
  opt_.RegisterVideoQMCallback(nullptr);
  EXPECT_EQ(0, opt_.QmEnabled());
  opt_.UpdateWithEncodedData(1000, kDeltaType, kCodecWord);
  EXPECT_EQ(1, opt_.QmResolution()->EncodedFrameCount()) << "disabled: no quality-mode update";
  opt_.EnableQM();
  opt_.UpdateWithEncodedData(1000, kDeltaType, kCodecWord);
  EXPECT_EQ(2, opt_.QmResolution()->EncodedFrameCount());
  opt_.EnableARSCtrlFrameRate(1);
  opt_.SetQmComplementParams(25, 10);
  EXPECT_EQ(25u, opt_.QmResolution()->ComplementMaxFrameRate());
  EXPECT_EQ(10u, opt_.QmResolution()->ComplementMinFrameRate());
  opt_.SetMediaOptMode(2);
  EXPECT_EQ(2, opt_.MediaOptMode());
}

TEST_F(MediaOptimizationTest, DropFrameDrainsAtTheIncomingRate) {
  opt_.SetEncodingData(kCodecWord, 0, 15, 300, 640, 480, 0, 0);
  // Goes through the same steps in the same order as the optimiser: leak at the current rate,
  // decide, fill. The order matters, because each step changes the bucket that the next one reads.
  VCMFrameDropper reference;
  reference.SetRates(300.0f, 15.0f);
  for (int i = 0; i < 60; ++i) {
    clock_.AdvanceMs(i == 0 ? 0 : 66);
    opt_.UpdateIncomingFrameRate();
    const bool dropped = opt_.DropFrame();
    reference.Leak(static_cast<int32_t>(opt_.SentFrameRate()));
    EXPECT_EQ(reference.DropFrame(), dropped) << "frame " << i;
    // Sent even when the decision was to drop, which keeps the pressure on the bucket.
    opt_.UpdateWithEncodedData(5000, kDeltaType, kCodecWord);  // 40 kbit, above 20 per frame
    reference.Fill(5000, true);
  }
  // Two droppers that never drop would agree as well, so this makes sure the comparison covered
  // dropping.
  EXPECT_GT(reference.DropRatio(), 0.0f) << "an overfull bucket must start dropping";
}

TEST_F(MediaOptimizationTest, PerFrameOperationsAllocateNothing) {
  opt_.SetEncodingData(kCodecWord, 0, 30, 800, 640, 480, 0, 0);
  opt_.EnableFec(true);
  // Runs before counting begins, so that one-time allocations are over. Frames of 8000 bytes are
  // 64 kbit against 800 / 30 = 26.7 per frame, which overfills the bucket.
  for (int i = 0; i < 100; ++i) {  // warm-up, including the dropping branch
    clock_.AdvanceMs(33);
    opt_.UpdateIncomingFrameRate();
    opt_.DropFrame();
    opt_.UpdateWithEncodedData(i % 30 == 0 ? 60000 : 8000, i % 30 == 0 ? 3 : 4, kCodecWord);
  }
  rtc_testing::AllocScope scope;
  int32_t window = 0;
  for (int i = 0; i < 3000; ++i) {
    clock_.AdvanceMs(33);
    opt_.UpdateIncomingFrameRate();
    if (!opt_.DropFrame()) {
      opt_.UpdateWithEncodedData(i % 300 == 0 ? 30000 : 3000 + i % 2000, i % 300 == 0 ? 3 : 4,
                                 kCodecWord);
    }
    (void)opt_.SentBitRate(VCMMediaOptimization::kCurrent, &window);
    // Every 30 frames of 33 ms, which is about once per second of virtual time.
    if (i % 30 == 0) opt_.UpdateLongTermStatistics();
  }
  EXPECT_EQ(0u, scope.Count()) << "per-frame operations must not allocate";
}

}  // namespace
}  // namespace oxe_engine
