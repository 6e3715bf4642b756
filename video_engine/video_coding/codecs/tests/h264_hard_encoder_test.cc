// The hardware H.264 encoder over the codec stand-in's fake: the Annex B it
// makes of the session's samples, the settings checks and the initialised
// gate, the escalation after four failed session creations, dropped
// outputs, rate changes with their ceiling, session reuse and size changes,
// and bounds on malformed samples.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/hw_compression_session.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/video_coding/codecs/h264/h264_hard_encoder.h"
#include "video_engine/video_coding/codecs/tests/hard_codec_test_support.h"
#include "video_engine/video_coding/tests/trace_lines.h"

namespace h264_hard_encoder_test {
namespace {

namespace hw = platform::codec;
using Bytes = std::vector<uint8_t>;
using hard_codec_testing::EncodedCollector;
using hard_codec_testing::ErrorCollector;
using hard_codec_testing::HardSettings;
using hard_codec_testing::MakeRaw;
using oxe_engine::H264_Applehard_Encoder_Channel;
using oxe_engine::H264_Applehard_Encoder_Driver;

// Units as the session hands them out, without start codes. The two IDR slices have different
// bytes and lengths, so a lost or swapped slice shows. kSliceP starts with 0x01, whose reference
// bits are zero, which gives the encoder something to rewrite.
const Bytes kSps = {0x67, 0x42, 0xC0, 0x1F, 0xDA};
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};
const Bytes kIdrA = {0x65, 0x88, 0x84, 0x21};
const Bytes kIdrB = {0x65, 0x00, 0x99};
const Bytes kSliceP = {0x01, 0x9A, 0x02};  // reference priority 0

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Tests make their channels as locals while the collectors are members of the fixture. The channel
// is thus destroyed first, and the callbacks it was given outlive it.
class H264HardEncoderTest : public hard_codec_testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    UseFake();
    // One script serves most tests: two parameter sets, two slices per key frame and one per delta
    // frame. Tests that need a fault copy it with HwCodecGetFakeScript, so the units stay in
    // place.
    hw::HwFakeScript script;
    script.parameter_sets = {kSps, kPps};
    script.key_frame_units = {kIdrA, kIdrB};
    script.delta_frame_units = {kSliceP};
    Script(script);
    picture_.assign(64 * 48 * 3 / 2, 0x80);
  }
  // A channel with callbacks, initialised at 64x48.
  int32_t Open(H264_Applehard_Encoder_Channel& channel) {
    channel.RegisterEncodeCompleteCallback(&encoded_);
    channel.RegisterHardEncoderErrorCallback(&errors_);
    // The settings mean 500 kbit/s at 30 frames a second; the driver keeps the rate in bit/s, so
    // tests read it back as 500000.
    const oxe_engine::VideoCodec s = HardSettings(oxe_engine::kVideoCodecH264Hard, 64, 48, 500, 30);
    return channel.InitEncode(&s, 1, 1200);
  }
  int32_t EncodeOne(H264_Applehard_Encoder_Channel& channel, uint32_t ts,
                    const oxe_engine::CodecSpecificInfo* info = nullptr) {
    // The image and the frame type live just for this call. The type says delta, so a key frame
    // that comes out was not asked for by the caller.
    oxe_engine::RawImage image = MakeRaw(picture_, 64, 48, ts);
    int32_t frameType = oxe_engine::kCodecFrameDelta;
    return channel.Encode(image, info, &frameType, 0);
  }
  // Waits until the driver's callback queue has run what it holds. A test that expects no output
  // needs this, since WaitFor can only wait for frames that do arrive.
  void Drain(H264_Applehard_Encoder_Channel& channel) {
    platform::SerialQueueDrain(channel.DriverForTesting()->CallbackQueueForTesting());
  }

  Bytes picture_;
  EncodedCollector encoded_;
  ErrorCollector errors_;
};

TEST_F(H264HardEncoderTest, KeyFramesCarryParameterSetsAndLaterSlicesShortStartCodes) {
  H264_Applehard_Encoder_Channel channel;
  ASSERT_EQ(Open(channel), 0);
  // Neither frame asks for a key frame, yet the first output is one, because a new session starts
  // with a key picture.
  ASSERT_EQ(EncodeOne(channel, 3000), 0);
  ASSERT_EQ(EncodeOne(channel, 6000), 0);
  ASSERT_TRUE(encoded_.WaitFor(2));
  const auto frames = encoded_.Frames();
  const Bytes longCode = {0, 0, 0, 1};
  const Bytes shortCode = {0, 0, 1};
  // The key frame is 31 bytes: 4+5 for the SPS, 4+4 for the PPS, 4+4 for the first slice and 3+3
  // for the second. Just the slices behind the first get the short code.
  EXPECT_EQ(frames[0].bytes, Cat({longCode, kSps, longCode, kPps, longCode, kIdrA, shortCode, kIdrB}))
      << "00 00 00 01 SPS, PPS, first slice; later slices behind 00 00 01";
  EXPECT_EQ(frames[0].frameType, oxe_engine::kCodecFrameKey);
  EXPECT_EQ(frames[0].codecType, oxe_engine::kVideoCodecH264Hard);
  EXPECT_EQ(frames[0].timeStamp, 3000u);
  EXPECT_EQ(frames[0].width, 64u);
  // The reference bits are bits 5 and 6 of the first byte. Priority 2 adds 0x40, so 0x01 becomes
  // 0x41, and the unit type in the low five bits stays 1.
  const Bytes rewritten = {0x41, 0x9A, 0x02};
  EXPECT_EQ(frames[1].bytes, Cat({longCode, rewritten}))
      << "a delta frame's first unit leaves with reference priority 2";
  EXPECT_EQ(frames[1].frameType, oxe_engine::kCodecFrameAltRef);
  oxe_engine::VideoEncoderStatistics stats;
  ASSERT_EQ(channel.GetEncoderStatistics(&stats), 0);
  // The statistics count the bytes that leave, start codes included: 31 + 7 = 38 here.
  EXPECT_EQ(stats.byteCount, frames[0].bytes.size() + frames[1].bytes.size());
}

TEST_F(H264HardEncoderTest, SettingsChecksAndTheInitialisedGate) {
  struct Case {
    const char* name;
    void (*change)(oxe_engine::VideoCodec&, int32_t&);
  };
  // Each case spoils one value of settings that are otherwise accepted, so the refusal can be
  // traced to that value. The lambdas capture nothing, which lets them be stored as plain function
  // pointers.
  const Case cases[] = {
      {"frame rate 0", [](oxe_engine::VideoCodec& s, int32_t&) { s.maxFramerate = 0; }},
      {"frame rate 61", [](oxe_engine::VideoCodec& s, int32_t&) { s.maxFramerate = 61; }},
      {"start above maximum", [](oxe_engine::VideoCodec& s, int32_t&) {
         s.startBitrate = 900;
         s.maxBitrate = 800;
       }},
      {"no width", [](oxe_engine::VideoCodec& s, int32_t&) { s.width = 0; }},
      {"no core", [](oxe_engine::VideoCodec&, int32_t& cores) { cores = 0; }},
  };
  for (const Case& c : cases) {
    H264_Applehard_Encoder_Channel channel;
    oxe_engine::VideoCodec s = HardSettings(oxe_engine::kVideoCodecH264Hard, 64, 48, 500, 30);
    int32_t cores = 1;
    c.change(s, cores);
    EXPECT_EQ(channel.InitEncode(&s, cores, 1200), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER) << c.name;
  }
  EXPECT_EQ(H264_Applehard_Encoder_Channel().InitEncode(nullptr, 1, 1200),
            oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);

  // One channel goes through the whole cycle: refused before InitEncode, working after it and
  // refused again after Release.
  H264_Applehard_Encoder_Channel channel;
  EXPECT_EQ(channel.RegisterEncodeCompleteCallback(nullptr), oxe_engine::OXE_VIDEO_CODEC_ERROR);
  EXPECT_EQ(EncodeOne(channel, 1), oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED) << "before InitEncode";
  EXPECT_EQ(channel.SetRates(500, 30), oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED);
  ASSERT_EQ(Open(channel), 0);
  EXPECT_EQ(EncodeOne(channel, 2), 0);
  ASSERT_EQ(channel.Release(), 0);
  EXPECT_EQ(EncodeOne(channel, 3), oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED) << "after Release";
  EXPECT_EQ(channel.IsReferenceFrame(oxe_engine::EncodedImage()),
            oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED);
  // The initialised gate belongs to the channel: asked directly, the driver behind the released
  // channel answers 0 instead of the uninitialised code.
  EXPECT_EQ(channel.DriverForTesting()->IsReferenceFrame(oxe_engine::EncodedImage()), 0);
}

TEST_F(H264HardEncoderTest, FourFailedCreationsMakeEveryFrameUnusable) {
  hard_codec_testing::OpsCollector ops;
  hw::HwFakeScript script = hw::HwCodecGetFakeScript();
  script.create_status = -12345;
  Script(script);
  H264_Applehard_Encoder_Channel channel;
  // InitEncode reports the failed creation, but the channel still passes frames on, and those
  // frames make the further attempts.
  EXPECT_EQ(Open(channel), oxe_engine::OXE_VIDEO_CODEC_ERROR) << "the first creation fails";
  std::vector<int32_t> results;
  for (uint32_t i = 0; i < 6; ++i) results.push_back(EncodeOne(channel, i * 3000));
  // Frames 1 to 4 fail and try again (creations 2 to 4); from then on the
  // encoder is out of service.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(results[i], oxe_engine::OXE_VIDEO_CODEC_HARDWARE_UNUSABLE) << "frame " << i;
  }
  // The fifth frame, index 4, is the first to get the unusable code. Frames 4 and 5 each add an
  // error callback and a report, which is why both lists hold two entries.
  EXPECT_EQ(results[4], oxe_engine::OXE_VIDEO_CODEC_HARDWARE_UNUSABLE);
  EXPECT_EQ(results[5], oxe_engine::OXE_VIDEO_CODEC_HARDWARE_UNUSABLE);
  EXPECT_EQ(errors_.Codes(), (std::vector<int32_t>{2, 2})) << "code 2 with every refused frame";
  const auto reports = ops.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0],
            "ENC_IOS_HDCODEC_FAILED_TAG: create session failed too many times, 264 hard encoder "
            "is not active");
  // An InitEncode that creates a session ends it.
  script.create_status = hw::kHwStatusOk;
  Script(script);
  // The same channel is opened again without a Release in between, so a successful InitEncode
  // alone clears the out-of-service state.
  ASSERT_EQ(Open(channel), 0);
  EXPECT_EQ(EncodeOne(channel, 99000), 0);
  EXPECT_TRUE(encoded_.WaitFor(1));
}

TEST_F(H264HardEncoderTest, DroppedOutputReachesNoCallback) {
  hw::HwFakeScript script = hw::HwCodecGetFakeScript();
  // Just the first output is dropped; the second frame then shows that the session goes on
  // working.
  script.drop_outputs = 1;
  Script(script);
  H264_Applehard_Encoder_Channel channel;
  ASSERT_EQ(Open(channel), 0);
  EXPECT_EQ(EncodeOne(channel, 3000), 0) << "the frame itself was taken";
  // Without the drain a count of zero could simply mean that the callback had not run yet.
  Drain(channel);
  EXPECT_EQ(encoded_.Count(), 0u) << "an output with flag 2 must not reach the callback";
  EXPECT_EQ(EncodeOne(channel, 6000), 0);
  ASSERT_TRUE(encoded_.WaitFor(1));
  EXPECT_EQ(encoded_.Frames()[0].timeStamp, 6000u);
}

TEST_F(H264HardEncoderTest, SetRatesRangesCeilingAndRestore) {
  H264_Applehard_Encoder_Channel channel;
  oxe_engine::VideoCodec s = HardSettings(oxe_engine::kVideoCodecH264Hard, 64, 48, 500, 30);
  s.maxBitrate = 800;
  channel.RegisterEncodeCompleteCallback(&encoded_);
  ASSERT_EQ(channel.InitEncode(&s, 1, 1200), 0);
  H264_Applehard_Encoder_Driver* driver = channel.DriverForTesting();
  // The pointer is read once and used after later rate changes, so the test relies on SetRates
  // changing the live session instead of replacing it.
  hw::HwCompressionSession* session = driver->SessionForTesting();
  hw::HwPropertyValue value;
  ASSERT_TRUE(hard_codec_testing::HasProperty(session, hw::kHwPropertyDataRateLimits, &value));
  // The limit is in bytes per second: 500,000 bit/s * 1.5 / 8 = 93,750.
  EXPECT_EQ(value.limit_bytes, 500000 * 3 / 16) << "a ceiling of 1.5 times the average";

  // 31 is above the 30 given at InitEncode, and the refusal covers the whole call: the valid bit
  // rate of 600 is not taken over either.
  EXPECT_EQ(channel.SetRates(600, 31), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
  EXPECT_EQ(driver->BitRateForTesting(), 500000u) << "a refused call changes nothing";
  EXPECT_EQ(channel.SetRates(600, oxe_engine::kKeepFrameRate), 0);
  EXPECT_EQ(driver->FrameRateForTesting(), 30u);
  EXPECT_EQ(driver->BitRateForTesting(), 600000u);
  // The bit rate is above the maximum and gets lowered, whereas a frame rate above the maximum is
  // refused. The ceiling follows the lowered rate: 800,000 * 3 / 16 = 150,000 bytes.
  EXPECT_EQ(channel.SetRates(5000, 15), 0);
  EXPECT_EQ(driver->BitRateForTesting(), 800000u) << "lowered to the maximum";
  ASSERT_TRUE(hard_codec_testing::HasProperty(session, hw::kHwPropertyDataRateLimits, &value));
  EXPECT_EQ(value.limit_bytes, 150000);
  EXPECT_EQ(value.limit_seconds, 1);
  ASSERT_TRUE(hard_codec_testing::HasProperty(session, hw::kHwPropertyExpectedFrameRate, &value));
  EXPECT_EQ(value.number, 15);

  hw::HwFakeScript script = hw::HwCodecGetFakeScript();
  // Only the ceiling is refused. One failing property is enough to undo the whole change, so both
  // fields go back to 800,000 bit/s and 15 frames, the values of the last good call.
  script.property_status[hw::kHwPropertyDataRateLimits] = -9;
  Script(script);
  EXPECT_NE(channel.SetRates(300, 20), 0);
  EXPECT_EQ(driver->BitRateForTesting(), 800000u) << "a failed change restores the fields";
  EXPECT_EQ(driver->FrameRateForTesting(), 15u);
  EXPECT_TRUE(driver->NeedResetForTesting()) << "the next frame re-creates the session";
}

TEST_F(H264HardEncoderTest, SameSettingsKeepTheSessionAndSizeChangesRemakeIt) {
  vci_testing::TraceLines lines;
  H264_Applehard_Encoder_Channel channel;
  ASSERT_EQ(Open(channel), 0);
  H264_Applehard_Encoder_Driver* driver = channel.DriverForTesting();
  hw::HwCompressionSession* first = driver->SessionForTesting();
  const oxe_engine::VideoCodec s = HardSettings(oxe_engine::kVideoCodecH264Hard, 64, 48, 500, 30);
  // Goes straight to the driver with equal settings. The same session pointer and a creation count
  // of 1 show that the running session was taken over.
  ASSERT_EQ(driver->InitEncode(&s, 1, 1200), 0);
  EXPECT_EQ(driver->SessionForTesting(), first);
  EXPECT_TRUE(lines.Saw("InitEncode end."));
  EXPECT_EQ(hw::HwFakeGetStats().compression_created, 1);

  // Another input size without codec information: offered at its own size
  // to the same session.
  Bytes larger(96 * 64 * 3 / 2, 0x40);
  // The picture is larger than the 64x48 session. On the raw path a size difference alone does not
  // replace the session; just the size in the codec information does.
  oxe_engine::RawImage image = MakeRaw(larger, 96, 64, 100);
  int32_t frameType = oxe_engine::kCodecFrameDelta;
  EXPECT_EQ(channel.Encode(image, nullptr, &frameType, 0), 0);
  EXPECT_EQ(driver->SessionForTesting(), first);
  // A requested size in the codec information re-creates the session.
  oxe_engine::CodecSpecificInfo info;
  info.width = 96;
  info.height = 64;
  EXPECT_EQ(channel.Encode(image, &info, &frameType, 0), 0);
  EXPECT_EQ(hw::HwCompressionSessionGetWidth(driver->SessionForTesting()), 96);
  EXPECT_EQ(driver->EncodeWidthForTesting(), 96u);
  EXPECT_EQ(hw::HwFakeGetStats().compression_created, 2);

  // A key-frame request forces one.
  encoded_.RequestKeyFrame();
  // This request comes from the callback object: frameType still says delta. The second one comes
  // from the caller through frameType, and the count rising to 2 shows that both ways work.
  EXPECT_EQ(channel.Encode(image, nullptr, &frameType, 0), 0);
  EXPECT_EQ(hw::HwFakeGetStats().forced_key_frames, 1);
  frameType = oxe_engine::kCodecFrameKey;
  EXPECT_EQ(channel.Encode(image, nullptr, &frameType, 0), 0);
  EXPECT_EQ(hw::HwFakeGetStats().forced_key_frames, 2);
}

TEST_F(H264HardEncoderTest, RawInputShorterThanItsPictureIsRefused) {
  H264_Applehard_Encoder_Channel channel;
  ASSERT_EQ(Open(channel), 0);
  // 64x48 needs 4,608 bytes in I420 and only the 3,072 of luma are there, so reading the chroma
  // would run past the buffer.
  Bytes shortPicture(64 * 48, 0x10);  // no chroma planes
  oxe_engine::RawImage image = MakeRaw(shortPicture, 64, 48, 1);
  int32_t frameType = oxe_engine::kCodecFrameDelta;
  EXPECT_EQ(channel.Encode(image, nullptr, &frameType, 0), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
  image = MakeRaw(picture_, 64, 48, 1);
  // The picture is complete now, so the refusal can only come from the output width of 0.
  image._outputWidth = 0;
  EXPECT_EQ(channel.Encode(image, nullptr, &frameType, 0), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
  // Both frames have to be turned away before the session sees them.
  EXPECT_EQ(hw::HwFakeGetStats().encode_calls, 0);
}

// A sample of raw bytes (a block of exactly that size) for the output path.
hw::HwSampleBuffer* RawSample(const Bytes& bytes, bool key, hw::HwFormatDescription* format) {
  // Builds the sample in three steps: a block that owns its memory, the bytes copied in, and a
  // sample around the block. The caller owns the returned sample and has to release it.
  hw::HwBlockBuffer* block = nullptr;
  EXPECT_EQ(hw::HwBlockBufferCreateOwned(bytes.size(), &block), hw::kHwStatusOk);
  std::copy(bytes.begin(), bytes.end(), hw::HwBlockBufferWritableData(block));
  hw::HwSampleBuffer* sample = nullptr;
  EXPECT_EQ(hw::HwSampleBufferCreateReady(block, format, 1, bytes.size(), &sample), hw::kHwStatusOk);
  // The creator's reference is given up here; the sample keeps the block alive by itself.
  hw::HwBlockBufferRelease(block);
  // A sample that depends on others is a delta frame, so the flag is the opposite of key.
  hw::HwSampleBufferSetDependsOnOthers(sample, !key);
  return sample;
}

TEST_F(H264HardEncoderTest, MalformedSamplesAreDroppedWithinTheirBounds) {
  H264_Applehard_Encoder_Channel channel;
  ASSERT_EQ(Open(channel), 0);
  H264_Applehard_Encoder_Driver* driver = channel.DriverForTesting();
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // In the first case the field says 9 with 3 bytes left. In the second a good unit of one byte is
  // followed by a length of 256 with nothing behind it, so the good part must not go out alone.
  // The fourth ends after three of the four length bytes. 0x000F4240 is 1,000,000, the first size
  // above the limit.
  const Case cases[] = {
      {"length beyond the data", {0, 0, 0, 9, 0x41, 1, 2}},
      {"second length beyond the data", {0, 0, 0, 1, 0x41, 0, 0, 1, 0}},
      {"first length zero", {0, 0, 0, 0, 0, 0, 0, 1, 0x41}},
      {"a length field cut short", {0, 0, 0, 1, 0x41, 0, 0}},
      {"unit above 999,999 bytes", {0, 0x0F, 0x42, 0x40, 0x41}},
  };
  for (const Case& c : cases) {
    hw::HwSampleBuffer* sample = RawSample(c.bytes, false, nullptr);
    // The sample goes straight into the session's output callback, past the session. Delivery is
    // finished when the call returns, so the counts here are read without a drain.
    driver->vtCallback(nullptr, sample);
    hw::HwSampleBufferRelease(sample);
    EXPECT_EQ(encoded_.Count(), 0u) << c.name;
  }
  // A well-formed one passes, and the conversion allocates nothing.
  hw::HwSampleBuffer* good = RawSample({0, 0, 0, 2, 0x41, 7, 0, 0, 0, 1, 0x41}, false, nullptr);
  // The collector would allocate for every copy it keeps, and the scope below would count that
  // against the encoder.
  encoded_.KeepCopies(false);
  driver->vtCallback(nullptr, good);  // sizes the output buffer once
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 5; ++i) driver->vtCallback(nullptr, good);
    EXPECT_EQ(scope.Count(), 0u) << "the output path allocated per frame";
  }
  hw::HwSampleBufferRelease(good);
  // One call to size the buffer and five inside the scope; none of the malformed samples has added
  // to the count.
  EXPECT_EQ(encoded_.Count(), 6u);
}

}  // namespace
}  // namespace h264_hard_encoder_test

namespace h264_hard_encoder_pixel_buffer_test {
namespace {

namespace gfx = platform::graphics;
namespace hw = platform::codec;

// Needs no scripted units, because these tests look at sizes and times, not at bytes; the fake's
// default script will do.
class H264HardEncoderPixelBufferTest : public hard_codec_testing::StandInTest {};

TEST_F(H264HardEncoderPixelBufferTest, PixelBufferFramesGoToTheSessionAtTheirOwnSize) {
  UseFake();
  hard_codec_testing::EncodedCollector encoded;
  oxe_engine::H264_Applehard_Encoder_Channel channel;
  channel.RegisterEncodeCompleteCallback(&encoded);
  const oxe_engine::VideoCodec s =
      hard_codec_testing::HardSettings(oxe_engine::kVideoCodecH264Hard, 64, 48, 500, 30);
  ASSERT_EQ(channel.InitEncode(&s, 1, 1200), 0);
  oxe_engine::PixelBufferFrame frame;
  int32_t frameType = oxe_engine::kCodecFrameDelta;
  // An empty frame is refused before its size matters. The same call is made with a zero width at
  // the end, this time with a pixel buffer present.
  EXPECT_EQ(channel.EncodePixelBuffer(frame, nullptr, &frameType, 0),
            oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER)
      << "no pixel buffer";
  gfx::PixelBuffer* picture = gfx::PixelBufferCreate(gfx::kPixelFormatNV12Full, 96, 64, nullptr);
  frame.SetPixelBuffer(picture);
  // The creator's reference can go right after SetPixelBuffer, since the frame holds its own; the
  // buffer stays usable for the encode below.
  gfx::PixelBufferRelease(picture);
  frame.m_width = 96;
  frame.m_height = 64;
  frame.m_timeStamp = 4500;
  // The external time comes back as the capture time of the output. The flag marks it as valid, so
  // the two are set together.
  frame.m_externalTimestamp = 123456;
  frame.m_externalTimestampFlag = true;
  ASSERT_EQ(channel.EncodePixelBuffer(frame, nullptr, &frameType, 0), 0);
  oxe_engine::H264_Applehard_Encoder_Driver* driver = channel.DriverForTesting();
  // A pixel buffer frame replaces the 64x48 session by its size alone, without codec information,
  // unlike raw input.
  EXPECT_EQ(hw::HwCompressionSessionGetWidth(driver->SessionForTesting()), 96)
      << "a frame of another size re-creates the session at that size";
  ASSERT_TRUE(encoded.WaitFor(1));
  const auto frames = encoded.Frames();
  EXPECT_EQ(frames[0].timeStamp, 4500u);
  EXPECT_EQ(frames[0].captureTimeMs, 123456);
  EXPECT_EQ(frames[0].width, 96u);
  frame.m_width = 0;
  EXPECT_EQ(channel.EncodePixelBuffer(frame, nullptr, &frameType, 0),
            oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
}

}  // namespace
}  // namespace h264_hard_encoder_pixel_buffer_test
