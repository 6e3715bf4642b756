// The hardware H.265 encoder over the codec stand-in's fake, on the
// virtual platform clock: aligned frame rates and scaled bit rates, rate
// changes, key frames at most every 500 ms and their reduced rate, dropped
// key frames and dropped outputs, the drop-run report, silence restarts,
// the escalation after failed creations, the Annex B of its pictures, the
// bounds on hung sessions, and the reports of encode failures.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/hw_compression_session.h"
#include "platform/os/step_clock.h"
#include "platform/os/serial_queue.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/video_coding/codecs/h265/h265_hard_encoder.h"
#include "video_engine/video_coding/codecs/tests/hard_codec_test_support.h"
#include "video_engine/video_coding/tests/trace_lines.h"

namespace h265_hard_encoder_test {
namespace {

namespace hw = platform::codec;
using Bytes = std::vector<uint8_t>;
using hard_codec_testing::EncodedCollector;
using hard_codec_testing::ErrorCollector;
using hard_codec_testing::HardSettings;
using hard_codec_testing::HasProperty;
using hard_codec_testing::MakeRaw;
using oxe_engine::H265_Applehard_Encoder_Channel;
using oxe_engine::H265_Applehard_Encoder_Driver;

// The virtual clock starts here, in milliseconds, and the deadlines in the hung-session test are
// computed from it. Any other clock change before them would shift those sums.
constexpr int64_t kStartMs = 1000000;
// H.265 units have a two-byte header with the type in bits 1 to 6 of the first byte: 0x40 is 32
// (VPS), 0x42 is 33 (SPS), 0x44 is 34 (PPS), 0x26 is 19 (an IDR slice) and 0x02 is 1 (a trailing
// picture).
const Bytes kVps = {0x40, 0x01, 0x0C};
const Bytes kSps = {0x42, 0x01, 0x01, 0x60};
const Bytes kPps = {0x44, 0x01, 0xC1};
const Bytes kIdrA = {0x26, 0x01, 0xAF};
const Bytes kIdrB = {0x26, 0x01, 0x10, 0x20};
const Bytes kTrail = {0x02, 0x01, 0xD0};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Every test runs on the virtual clock, so waits of seconds take no real time and intervals are
// exact. The collectors are members and outlive the channels that tests make as locals.
class H265HardEncoderTest : public hard_codec_testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    // The driver keeps some state for the whole process, such as the refused temporal layers. It
    // is cleared before and after each test, so the order of tests does not matter.
    H265_Applehard_Encoder_Driver::ResetProcessStateForTesting();
    platform::os::ResetVirtualClockUs(kStartMs * 1000);
    UseFake();
    Script(BaseScript());
    picture_.assign(96 * 64 * 3 / 2, 0x60);
  }
  void TearDown() override {
    H265_Applehard_Encoder_Driver::ResetProcessStateForTesting();
    StandInTest::TearDown();
  }
  // Returns a new script without faults. A test changes one field of it, and scripting a plain
  // BaseScript() again later removes the fault.
  static hw::HwFakeScript BaseScript() {
    hw::HwFakeScript script;
    script.parameter_sets = {kVps, kSps, kPps};
    script.key_frame_units = {kIdrA, kIdrB};
    script.delta_frame_units = {kTrail};
    return script;
  }
  // The default of 25 frames is not even, so by default the session runs at the aligned rate of 26
  // and a bit rate scaled to match.
  int32_t Open(H265_Applehard_Encoder_Channel& channel, uint8_t fps = 25, uint32_t kbps = 1000) {
    channel.RegisterEncodeCompleteCallback(&encoded_);
    channel.RegisterHardEncoderErrorCallback(&errors_);
    const oxe_engine::VideoCodec s = HardSettings(oxe_engine::kVideoCodecH265Hard, 96, 64, kbps, fps);
    return channel.InitEncode(&s, 1, 1200);
  }
  int32_t EncodeOne(H265_Applehard_Encoder_Channel& channel, bool key = false) {
    // Each frame gets a time stamp 3,000 above the last, whichever channel it goes to. The submit
    // time is a fixed marker that the output has to carry.
    oxe_engine::RawImage image = MakeRaw(picture_, 96, 64, ++timeStamp_ * 3000);
    image._submitTimeMs = 777;
    int32_t frameType = key ? oxe_engine::kCodecFrameKey : oxe_engine::kCodecFrameDelta;
    return channel.Encode(image, nullptr, &frameType, 0);
  }
  // Returns -1 when the session was never given the property, which the test of refused layers
  // uses as its expected value. The ceiling is stored as a byte limit, so it is read from another
  // field than the plain numbers.
  int64_t SessionNumber(H265_Applehard_Encoder_Channel& channel, hw::HwPropertyKey key) {
    hw::HwPropertyValue value;
    if (!HasProperty(channel.DriverForTesting()->SessionForTesting(), key, &value)) return -1;
    return key == hw::kHwPropertyDataRateLimits ? value.limit_bytes : value.number;
  }

  Bytes picture_;
  uint32_t timeStamp_ = 0;
  EncodedCollector encoded_;
  ErrorCollector errors_;
};

TEST_F(H265HardEncoderTest, FrameRatesAlignToTwoLayersAndBitRatesFollow) {
  struct Case {
    uint8_t fps;
    int64_t sessionRate, baseLayer, bitRate;
  };
  // Odd rates go up to the next even one, so that the base layer gets exactly half. The bit rate
  // grows by the same factor: 1,000,000 * 26 / 25 = 1,040,000, and 1,000,000 * 16 / 15 =
  // 1,066,666, rounded down.
  const Case cases[] = {{30, 30, 15, 1000000}, {25, 26, 13, 1040000}, {15, 16, 8, 1066666}};
  for (const Case& c : cases) {
    H265_Applehard_Encoder_Channel channel;
    ASSERT_EQ(Open(channel, c.fps, 1000), 0);
    EXPECT_EQ(SessionNumber(channel, hw::kHwPropertyExpectedFrameRate), c.sessionRate) << int(c.fps);
    EXPECT_EQ(SessionNumber(channel, hw::kHwPropertyBaseLayerFrameRate), c.baseLayer) << int(c.fps);
    EXPECT_EQ(SessionNumber(channel, hw::kHwPropertyAverageBitRate), c.bitRate) << int(c.fps);
    EXPECT_EQ(SessionNumber(channel, hw::kHwPropertyDataRateLimits), c.bitRate / 8)
        << "a ceiling equal to the average";
  }
  H265_Applehard_Encoder_Channel capped;
  // 30 is already even, so no scaling hides the cap: 5,000,000 becomes 4,096,000.
  ASSERT_EQ(Open(capped, 30, 5000), 0);
  EXPECT_EQ(SessionNumber(capped, hw::kHwPropertyAverageBitRate), 4096000) << "never above 4,096,000";

  vci_testing::TraceLines lines;
  H265_Applehard_Encoder_Channel tooFast;
  EXPECT_EQ(Open(tooFast, 31), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
  EXPECT_TRUE(lines.Saw("maxFramerate:31 > theLimition:30"));
}

TEST_F(H265HardEncoderTest, RefusedBaseLayerRateTurnsLayersOffForTheProcess) {
  hw::HwFakeScript script = BaseScript();
  script.base_layer_frame_rate_status = -3;
  Script(script);
  H265_Applehard_Encoder_Channel first;
  // The refusal does not make InitEncode fail; the encoder goes on without layers.
  ASSERT_EQ(Open(first, 25), 0);
  // The fake accepts the property again from here on, so the second channel goes without it
  // because of the remembered refusal.
  Script(BaseScript());
  H265_Applehard_Encoder_Channel second;
  ASSERT_EQ(Open(second, 25), 0);
  EXPECT_EQ(SessionNumber(second, hw::kHwPropertyExpectedFrameRate), 25) << "the requested rate";
  EXPECT_EQ(SessionNumber(second, hw::kHwPropertyBaseLayerFrameRate), -1);
  EXPECT_EQ(SessionNumber(second, hw::kHwPropertyAverageBitRate), 1000000);
}

TEST_F(H265HardEncoderTest, SetRatesRefusesAndSkipsSmallChanges) {
  H265_Applehard_Encoder_Channel channel;
  ASSERT_EQ(Open(channel, 25, 1000), 0);
  H265_Applehard_Encoder_Driver* driver = channel.DriverForTesting();
  // Both refused calls carry a bit rate that would be accepted, so the frame rate alone decides: 0
  // is no rate, and 26 is above the 25 of InitEncode even though the session itself runs at 26.
  EXPECT_EQ(channel.SetRates(1200, 0), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
  EXPECT_EQ(channel.SetRates(1200, 26), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER)
      << "above the maximum frame rate";
  // The call succeeds, but the difference of 49,000 bit/s is not applied: the driver's field and
  // the session's scaled rate both stay as they were.
  EXPECT_EQ(channel.SetRates(1049, oxe_engine::kKeepFrameRate), 0);
  EXPECT_EQ(driver->BitRateForTesting(), 1000000u) << "49,000 bit/s is too small a change";
  EXPECT_EQ(SessionNumber(channel, hw::kHwPropertyAverageBitRate), 1040000);
  EXPECT_EQ(driver->FrameRateForTesting(), 25u);
  EXPECT_EQ(channel.SetRates(1500, 20), 0);
  EXPECT_EQ(driver->BitRateForTesting(), 1500000u);
  EXPECT_EQ(driver->FrameRateForTesting(), 20u);
  // The session's frame rate is still the 26 aligned at InitEncode, while 20 are now asked for.
  // The result is 1,950,000.
  EXPECT_EQ(SessionNumber(channel, hw::kHwPropertyAverageBitRate), 1500000 * 26 / 20)
      << "scaled by aligned over requested rate";
}

TEST_F(H265HardEncoderTest, KeyFramesAtMostEvery500MsWithAReducedRate) {
  vci_testing::TraceLines lines;
  H265_Applehard_Encoder_Channel channel;
  ASSERT_EQ(Open(channel, 30, 1000), 0);
  ASSERT_EQ(EncodeOne(channel, true), 0);
  EXPECT_EQ(hw::HwFakeGetStats().forced_key_frames, 1);
  // At 30 frames there is no alignment factor, so this is simply 1,000,000 * 0.72.
  EXPECT_EQ(SessionNumber(channel, hw::kHwPropertyAverageBitRate), 720000) << "72 % for key frames";
  platform::os::AdvanceVirtualClockMs(300);
  ASSERT_EQ(EncodeOne(channel, true), 0);
  EXPECT_EQ(hw::HwFakeGetStats().forced_key_frames, 1) << "a second request 300 ms later";
  EXPECT_TRUE(lines.Saw("request KeyFrame interval  < 500ms,return"));
  EXPECT_EQ(SessionNumber(channel, hw::kHwPropertyAverageBitRate), 720000)
      << "the reduced rate holds for 500 ms";
  // Exactly 500 ms after the key frame the next encode restores the rate. The refused request is
  // not kept for later: had this frame been forced, the rate would read 720,000 again.
  platform::os::AdvanceVirtualClockMs(200);
  ASSERT_EQ(EncodeOne(channel), 0);
  EXPECT_EQ(SessionNumber(channel, hw::kHwPropertyAverageBitRate), 1000000) << "restored";
  // 800 ms after the first key frame the interval is over, and a new request is honoured.
  platform::os::AdvanceVirtualClockMs(300);
  ASSERT_EQ(EncodeOne(channel, true), 0);
  EXPECT_EQ(hw::HwFakeGetStats().forced_key_frames, 2);
}

TEST_F(H265HardEncoderTest, DroppedKeyFrameIsForcedAgainAndShiftsTheClock) {
  hw::HwFakeScript script = BaseScript();
  script.drop_outputs = 1;
  Script(script);
  H265_Applehard_Encoder_Channel channel;
  ASSERT_EQ(Open(channel, 30, 1000), 0);
  ASSERT_EQ(EncodeOne(channel, true), 0);
  // The first frame is stamped one interval in, not at zero: 1,000,000 / 30 = 33,333.
  EXPECT_EQ(hw::HwFakeGetStats().last_presentation.value, 33333);
  EXPECT_TRUE(channel.DriverForTesting()->KeyFrameDroppedForTesting());
  // 600 ms is past the 500 ms limit between key frames, so the repeated key frame is not held
  // back. The caller asks for a plain delta frame here.
  platform::os::AdvanceVirtualClockMs(600);
  ASSERT_EQ(EncodeOne(channel), 0);
  EXPECT_EQ(hw::HwFakeGetStats().forced_key_frames, 2) << "the lost key frame is forced again";
  EXPECT_EQ(hw::HwFakeGetStats().last_presentation.value, 33333 + 2 * 33333)
      << "after a dropped output the clock moves two intervals";
  // The double step is made once: 99,999 is followed by 133,332, a single interval again.
  ASSERT_EQ(EncodeOne(channel), 0);
  EXPECT_EQ(hw::HwFakeGetStats().last_presentation.value, 4 * 33333);
}

TEST_F(H265HardEncoderTest, ARunOf31DropsIsReportedOnce) {
  hw::HwFakeScript script = BaseScript();
  script.drop_outputs = 31;
  Script(script);
  H265_Applehard_Encoder_Channel channel;
  ASSERT_EQ(Open(channel, 30), 0);
  // A dropped output does not fail the frame that caused it. The run is noticed by the next
  // encode, the 32nd call, which returns the error.
  for (int i = 0; i < 31; ++i) ASSERT_EQ(EncodeOne(channel), 0) << "frame " << i;
  EXPECT_TRUE(errors_.Codes().empty());
  EXPECT_EQ(EncodeOne(channel), oxe_engine::OXE_VIDEO_CODEC_ERROR) << "the 31st drop";
  EXPECT_EQ(errors_.Codes(), std::vector<int32_t>{1});
  EXPECT_EQ(EncodeOne(channel), 0) << "one notification per run";
  EXPECT_EQ(errors_.Codes().size(), 1u);
  // The good output has to be in before the new script is set; otherwise the next drops would
  // extend the reported run, and no second report would come.
  ASSERT_TRUE(encoded_.WaitFor(1)) << "the good output ends the run";
  script.drop_outputs = 31;
  Script(script);
  for (int i = 0; i < 31; ++i) ASSERT_EQ(EncodeOne(channel), 0);
  EXPECT_EQ(EncodeOne(channel), oxe_engine::OXE_VIDEO_CODEC_ERROR) << "a new run reports again";
  EXPECT_EQ(errors_.Codes().size(), 2u);
}

TEST_F(H265HardEncoderTest, KeyPicturesCarryThreeParameterSets) {
  H265_Applehard_Encoder_Channel channel;
  ASSERT_EQ(Open(channel), 0);
  ASSERT_EQ(EncodeOne(channel, true), 0);
  ASSERT_EQ(EncodeOne(channel), 0);
  ASSERT_TRUE(encoded_.WaitFor(2));
  const auto frames = encoded_.Frames();
  const Bytes longCode = {0, 0, 0, 1};
  const Bytes shortCode = {0, 0, 1};
  // The key picture is 36 bytes: three parameter sets and the first slice behind 4-byte codes, the
  // second slice behind a 3-byte code. The default 25 frames have no effect on the bytes.
  EXPECT_EQ(frames[0].bytes,
            Cat({longCode, kVps, longCode, kSps, longCode, kPps, longCode, kIdrA, shortCode, kIdrB}));
  EXPECT_EQ(frames[0].frameType, oxe_engine::kCodecFrameKey);
  EXPECT_EQ(frames[0].codecType, oxe_engine::kVideoCodecH265Hard);
  EXPECT_EQ(frames[0].hardwareHevc, 1u);
  EXPECT_EQ(frames[0].submitTimeMs, 777);
  // The header is left as it is, while the H.264 encoder changes the first byte of its delta
  // units.
  EXPECT_EQ(frames[1].bytes, Cat({longCode, kTrail})) << "no NAL header rewrite";
  EXPECT_EQ(frames[1].frameType, oxe_engine::kCodecFrameAltRef);
}

TEST_F(H265HardEncoderTest, SilenceRestartsTheSessionAtMostFiveTimes) {
  hw::HwFakeScript script = BaseScript();
  // Frames are accepted but nothing comes out, which is the silence that the driver times.
  script.emit_outputs = false;
  Script(script);
  H265_Applehard_Encoder_Channel channel;
  ASSERT_EQ(Open(channel), 0);
  ASSERT_EQ(EncodeOne(channel), 0);
  // A frame 5 s after the last output arms a restart; the next frame makes
  // the new session, whose silence is timed afresh.
  for (int i = 0; i < 14; ++i) {
    // One frame arms a restart and the next one carries it out, so 14 frames leave room for seven
    // restarts. The count stops at five because no output comes to renew the allowance.
    platform::os::AdvanceVirtualClockMs(5000);
    ASSERT_EQ(EncodeOne(channel), 0);
  }
  EXPECT_EQ(hw::HwFakeGetStats().compression_created, 1 + 5)
      << "five restarts, then quiet until an output";
}

TEST_F(H265HardEncoderTest, FourFailedCreationsReportCode1) {
  hard_codec_testing::OpsCollector ops;
  hw::HwFakeScript script = BaseScript();
  script.create_status = -5;
  Script(script);
  H265_Applehard_Encoder_Channel channel;
  // The first of the four creations; the three frames in the loop below make the others and get
  // the plain error.
  EXPECT_EQ(Open(channel), oxe_engine::OXE_VIDEO_CODEC_ERROR);
  ASSERT_EQ(channel.DriverForTesting()->SessionForTesting(), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(EncodeOne(channel), oxe_engine::OXE_VIDEO_CODEC_ERROR);
  // The fourth frame no longer tries a creation. It gets the unusable code, and one error callback
  // and one report go with it.
  EXPECT_EQ(EncodeOne(channel), oxe_engine::OXE_VIDEO_CODEC_HARDWARE_UNUSABLE);
  EXPECT_EQ(errors_.Codes(), std::vector<int32_t>{1});
  ASSERT_EQ(ops.Reports().size(), 1u);
  EXPECT_EQ(ops.Reports()[0],
            "ENC_IOS_HDCODEC_FAILED_TAG: create session failed too many times, 265 hard encoder "
            "is not active");
}

TEST_F(H265HardEncoderTest, HungSessionsCostAtMostTheirBounds) {
  hw::HwFakeScript script = BaseScript();
  script.hang_encode = true;
  script.hang_invalidate = true;
  Script(script);
  // Made on the heap so that it can be destroyed at a chosen point, after the hangs are released
  // and before the threads are counted.
  auto* channel = new H265_Applehard_Encoder_Channel;
  ASSERT_EQ(Open(*channel), 0);
  // Starts at a value that no encode here returns, so an unset result cannot pass for success.
  std::atomic<int32_t> result{99};
  std::thread encoder([&] { result = EncodeOne(*channel); });
  // The encode runs on its own thread because it blocks until this thread moves the clock. Waiting
  // for the hung call first makes sure the frame has reached the session. kBoundMs keeps a failed
  // wait from blocking the test.
  ASSERT_TRUE(hw::HwFakeAwaitHungCalls(1, hard_codec_testing::kBoundMs));
  // The clock may move only once the encoder sleeps until its deadline. If it moved earlier, the
  // deadline would be computed from the later time and the sums would no longer hold.
  ASSERT_TRUE(platform::os::ClockAwaitSleeperUntilUs((kStartMs + 5000) * 1000,
                                                    hard_codec_testing::kBoundMs))
      << "the encode waits at most 5 s";
  platform::os::AdvanceVirtualClockMs(5000);
  // The stuck session is destroyed without a flush, waiting at most 3 s.
  ASSERT_TRUE(hw::HwFakeAwaitHungCalls(2, hard_codec_testing::kBoundMs));
  // The 3 s start when the 5 s have run out, so the deadline is the start plus 8,000 ms.
  ASSERT_TRUE(platform::os::ClockAwaitSleeperUntilUs((kStartMs + 8000) * 1000,
                                                    hard_codec_testing::kBoundMs))
      << "the destruction waits at most 3 s";
  platform::os::AdvanceVirtualClockMs(3000);
  encoder.join();
  EXPECT_EQ(result.load(), 0) << "a new session was made at once";
  EXPECT_EQ(hw::HwFakeGetStats().compression_created, 2);

  // A flush behind the stuck destruction waits at most 2 s.
  script = BaseScript();
  // The new script no longer hangs encodes, just the flush, so the frame after the reset can get
  // through.
  script.hang_complete = true;
  Script(script);
  // Reset blocks on the flush, so it also needs its own thread. Its deadline is 8,000 + 2,000 ms
  // after the start.
  std::thread resetter([&] { channel->DriverForTesting()->Reset(); });
  ASSERT_TRUE(platform::os::ClockAwaitSleeperUntilUs((kStartMs + 10000) * 1000,
                                                    hard_codec_testing::kBoundMs))
      << "the flush waits at most 2 s";
  platform::os::AdvanceVirtualClockMs(2000);
  resetter.join();
  // One session from Open, one from the hung encode and one from this reset.
  EXPECT_EQ(hw::HwFakeGetStats().compression_created, 3);
  ASSERT_EQ(EncodeOne(*channel), 0) << "the fresh encoding queue encodes";

  // The stuck calls have to return before the channel is deleted and the threads are awaited; an
  // abandoned queue's thread cannot end while its call hangs.
  hw::HwFakeReleaseHangs();
  delete channel;
  EXPECT_TRUE(platform::SerialQueueAwaitNoThreads(hard_codec_testing::kBoundMs))
      << "abandoned queues end once their calls return";
}

TEST_F(H265HardEncoderTest, DistinctEncodeFailuresAreReportedAtDestruction) {
  hard_codec_testing::OpsCollector ops;
  {
    // The inner scope destroys the channel, and the reports are expected only after that. The
    // collector lives outside it to receive them.
    H265_Applehard_Encoder_Channel channel;
    ASSERT_EQ(Open(channel), 0);
    // -5 comes twice and is listed once, in the order of first appearance. Each failure also asks
    // for a reset, and the following frame still reaches the session and returns its own status.
    for (int32_t status : {-5, -7, -5}) {
      hw::HwFakeScript script = BaseScript();
      script.encode_status = status;
      Script(script);
      EXPECT_EQ(EncodeOne(channel), status);
      EXPECT_TRUE(channel.DriverForTesting()->NeedResetForTesting());
    }
    EXPECT_EQ(channel.DriverForTesting()->EncodeErrorsForTesting(), (std::vector<int32_t>{-5, -7}));
    EXPECT_TRUE(ops.Reports().empty());
  }
  EXPECT_EQ(ops.Reports(), (std::vector<std::string>{
                               "ENC_IOS_HDCODEC_FAILED_TAG: VTCompressionSessionEncodeFrame error -5",
                               "ENC_IOS_HDCODEC_FAILED_TAG: VTCompressionSessionEncodeFrame error -7"}));
}

TEST_F(H265HardEncoderTest, ChannelGateAndKeyFrameRequests) {
  H265_Applehard_Encoder_Channel channel;
  EXPECT_EQ(EncodeOne(channel), oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED);
  EXPECT_EQ(channel.IsReferenceFrame(oxe_engine::EncodedImage()),
            oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED);
  ASSERT_EQ(Open(channel), 0);
  oxe_engine::RawImage image = MakeRaw(picture_, 96, 64, 1);
  int32_t frameType = oxe_engine::kCodecFrameDelta;
  // The frame type says delta, so the last argument alone causes the forced key frame.
  ASSERT_EQ(channel.EncodeWithKeyFrameRequest(image, nullptr, &frameType, 0, 1), 0);
  EXPECT_EQ(hw::HwFakeGetStats().forced_key_frames, 1) << "the request flag forces a key frame";
  ASSERT_EQ(channel.Release(), 0);
  EXPECT_EQ(EncodeOne(channel), oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED);
}

TEST_F(H265HardEncoderTest, PixelBufferKeyFramesLimitTheRateForOneFrame) {
  H265_Applehard_Encoder_Channel channel;
  ASSERT_EQ(Open(channel, 30, 1000), 0);
  oxe_engine::PixelBufferFrame frame;
  platform::graphics::PixelBuffer* picture =
      platform::graphics::PixelBufferCreate(platform::graphics::kPixelFormatNV12Full, 96, 64, nullptr);
  frame.SetPixelBuffer(picture);
  platform::graphics::PixelBufferRelease(picture);
  frame.m_width = 96;
  frame.m_height = 64;
  // This field takes the place of the raw image's submit time and comes out as submitTimeMs.
  frame.m_curTime = 555;
  int32_t frameType = oxe_engine::kCodecFrameKey;
  ASSERT_EQ(channel.EncodePixelBuffer(frame, nullptr, &frameType, 0), 0);
  EXPECT_EQ(hw::HwFakeGetStats().forced_key_frames, 1);
  EXPECT_EQ(SessionNumber(channel, hw::kHwPropertyAverageBitRate), 720000);
  // The clock has not moved since the key frame. On this path the reduced rate lasts one frame,
  // while raw input keeps it for 500 ms.
  frameType = oxe_engine::kCodecFrameDelta;
  ASSERT_EQ(channel.EncodePixelBuffer(frame, nullptr, &frameType, 0), 0);
  EXPECT_EQ(SessionNumber(channel, hw::kHwPropertyAverageBitRate), 1000000)
      << "the very next frame restores the rate";
  ASSERT_TRUE(encoded_.WaitFor(2));
  EXPECT_EQ(encoded_.Frames()[0].submitTimeMs, 555) << "the frame's own time travels with it";
  // The pixel buffer itself is still 96 wide, so the new session's size is taken from the frame's
  // fields.
  frame.m_width = 128;
  ASSERT_EQ(channel.EncodePixelBuffer(frame, nullptr, &frameType, 0), 0);
  EXPECT_EQ(hw::HwCompressionSessionGetWidth(channel.DriverForTesting()->SessionForTesting()), 128)
      << "a frame of another size re-creates the session at its size";
}

}  // namespace
}  // namespace h265_hard_encoder_test
