// The hardware H.264 decoder: the Annex B to length-prefixed conversion
// (key and delta frames, both start-code lengths, bounds), parameter sets
// and sessions remade per key frame, the I420 and GPU delivery paths, the
// green or grey test, the one-time session re-creation after lock
// failures (virtual clock), and what Release leaves.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/hw_compression_session.h"
#include "platform/graphics/gpu_device.h"
#include "platform/graphics/gpu_texture.h"
#include "video_engine/system/metal_device.h"
#include "video_engine/video_coding/codecs/h264/h264_hard_decoder.h"
#include "video_engine/video_coding/codecs/tests/hard_codec_test_support.h"

namespace h264_hard_decoder_test {
namespace {

namespace hw = platform::codec;
namespace gfx = platform::graphics;
using Bytes = std::vector<uint8_t>;
using oxe_engine::H264_Applehard_Decoder_Channel;
using oxe_engine::H264_Applehard_Decoder_Driver;
using oxe_engine::H264AvccConversion;

// Bare NAL units without start codes; in H.264 the low five bits of the first byte give the type:
// 0x67 is 7 (SPS), 0x68 is 8 (PPS), 0x65 is 5 (IDR slice) and 0x41 is 1 (other slice). None of
// them holds a zero byte, so a start code can only come from kLong or kShort. The SPS is 5 bytes
// and the PPS 4, so swapped lengths would show.
const Bytes kSps = {0x67, 0x42, 0xC0, 0x1E, 0x95};
const Bytes kPps = {0x68, 0xCE, 0x06, 0xE2};
const Bytes kIdr = {0x65, 0x88, 0x80, 0x10, 0x33};
const Bytes kSliceA = {0x41, 0x9A, 0x11};
const Bytes kSliceB = {0x41, 0x9A, 0x22, 0x44};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
const Bytes kLong = {0, 0, 0, 1};
const Bytes kShort = {0, 0, 1};

// Builds the expected output: each unit behind its size as four bytes, most significant first.
// kIdr, 5 bytes long, becomes 00 00 00 05 65 88 80 10 33.
Bytes Prefixed(std::initializer_list<Bytes> units) {
  Bytes out;
  for (const Bytes& u : units) {
    const uint32_t n = static_cast<uint32_t>(u.size());
    out.insert(out.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

// Converts into a heap block of exactly length + 100 bytes.
Bytes Convert(const Bytes& in, bool key, H264AvccConversion* c, int32_t* result) {
  // The block has the same 100 spare bytes that the conversion is told about, so a write past the
  // limit leaves the allocation, where a memory checker can catch it.
  std::unique_ptr<uint8_t[]> out(new uint8_t[in.size() + 100]);
  *result = oxe_engine::H264AnnexBToAvcc(in.data(), static_cast<uint32_t>(in.size()), key,
                                         out.get(), static_cast<uint32_t>(in.size() + 100), c);
  // The result is cut at the count the conversion reports, so converted has to be valid after a
  // refusal too; the refusal test also comes through here.
  return Bytes(out.get(), out.get() + c->converted);
}

TEST(H264AnnexBToAvcc, KeyAndDeltaFramesBecomeLengthPrefixedUnits) {
  struct Case {
    const char* name;
    Bytes input;
    bool key;
    Bytes expected;
    uint32_t spsLength, ppsLength;
  };
  // In the first case 26 input bytes (4+5, 4+4, 4+5) shrink to 9: a length field and the IDR
  // slice, while the parameter sets are only measured. With the short PPS start code the SPS must
  // still measure 5, which fails if every start code is taken to be 4 bytes long. Input without a
  // start code is no error: it gives result 0 and no output.
  const Case cases[] = {
      {"key frame: only the IDR slice is written", Cat({kLong, kSps, kLong, kPps, kLong, kIdr}),
       true, Prefixed({kIdr}), 5, 4},
      {"key frame with a short PPS start code", Cat({kLong, kSps, kShort, kPps, kLong, kIdr}),
       true, Prefixed({kIdr}), 5, 4},
      {"key frame with two slices", Cat({kLong, kSps, kLong, kPps, kLong, kIdr, kShort, kSliceA}),
       true, Prefixed({kIdr, kSliceA}), 5, 4},
      {"delta frame of two slices", Cat({kLong, kSliceA, kShort, kSliceB}), false,
       Prefixed({kSliceA, kSliceB}), 0, 0},
      {"delta frame of one slice", Cat({kShort, kSliceB}), false, Prefixed({kSliceB}), 0, 0},
      {"no start code at all", kSliceA, false, Bytes(), 0, 0},
  };
  for (const Case& c : cases) {
    H264AvccConversion conversion;
    int32_t result = 0;
    EXPECT_EQ(Convert(c.input, c.key, &conversion, &result), c.expected) << c.name;
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_EQ(conversion.spsLength, c.spsLength) << c.name;
    EXPECT_EQ(conversion.ppsLength, c.ppsLength) << c.name;
  }
  H264AvccConversion conversion;
  int32_t result = 0;
  // The end of the PPS is marked by the start code of the unit behind it. Here none follows, so
  // the PPS position is known but the sets do not count as measured.
  Convert(Cat({kLong, kSps, kLong, kPps}), true, &conversion, &result);
  EXPECT_NE(conversion.ppsPosition, 0u);
  EXPECT_FALSE(conversion.parameterSetsMeasured) << "no third start code";
  EXPECT_EQ(conversion.converted, 0u) << "neither parameter set is written";
}

TEST(H264AnnexBToAvcc, OutputThatWouldNotFitIsRefused) {
  // Every 3-byte start code grows into a 4-byte length: 200 tiny units need
  // more than input + 100 bytes.
  Bytes many;
  // 200 units of 4 bytes make 800 bytes of input and 900 of output space, but each unit needs 4 +
  // 1 bytes, 1,000 in all. The conversion has to stop partway and return -1.
  for (int i = 0; i < 200; ++i) many.insert(many.end(), {0, 0, 1, 0x41});
  H264AvccConversion conversion;
  int32_t result = 0;
  Convert(many, false, &conversion, &result);
  EXPECT_EQ(result, -1);
  EXPECT_LE(conversion.converted, many.size() + 100);
}

// The four cases sit on the edges of the test: luma 130 against 131, and chroma 128 against 127.
// One step away from grey already counts as a normal picture.
TEST(H264HardDecoderPictures, GreenAndGreyPicturesAreRecognised) {
  const uint32_t n = 64 * 48 * 3 / 2;
  struct Case {
    const char* name;
    uint8_t luma, chroma;
    int32_t expected;
  };
  const Case cases[] = {
      {"all zero is green", 0, 0, oxe_engine::kPictureGreen},
      {"Y 130 with chroma 128 is grey", 130, 128, oxe_engine::kPictureGrey},
      {"Y 131 with chroma 128 is a picture", 131, 128, oxe_engine::kPictureLooksNormal},
      {"chroma 127 is a picture", 130, 127, oxe_engine::kPictureLooksNormal},
  };
  for (const Case& c : cases) {
    // The whole buffer of 4,608 bytes takes the chroma value first, then the first 3,072 bytes are
    // overwritten with luma; what stays behind them is the two chroma planes.
    Bytes picture(n, c.chroma);
    std::memset(picture.data(), c.luma, 64 * 48);
    EXPECT_EQ(oxe_engine::GreenOrGreyPicture(picture.data(), n), c.expected) << c.name;
  }
}

// Records what the decoder hands out on either delivery path. I420 pictures land in the vectors,
// GPU frames in the counter and the two fields after it, so a test can tell from what grew which
// path a frame took.
class DecodedCollector : public oxe_engine::DecodedImageCallback {
 public:
  int32_t Decoded(oxe_engine::DecodedImage& image, int32_t frameFlag) override {
    // The bytes are copied, so a test can look at them after later frames have been decoded.
    pictures.emplace_back(image.buffer, image.buffer + image.length);
    widths.push_back(image.width);
    timeStamps.push_back(image._timeStamp);
    flags.push_back(frameFlag);
    return 0;
  }
  // Keeps just the count and the latest frame's texture number and width; the frame itself is not
  // held beyond the call.
  int32_t DecodedPixelBufferFrame(oxe_engine::PixelBufferFrame& frame, int32_t) override {
    ++pixelBufferFrames;
    textures = frame.m_textureRefArray.size();
    width = frame.m_width;
    return 0;
  }
  std::vector<Bytes> pictures;
  std::vector<uint32_t> widths;
  std::vector<uint32_t> timeStamps;
  std::vector<int32_t> flags;
  int pixelBufferFrames = 0;
  size_t textures = 0;
  int32_t width = 0;
};

// Gives each test a fresh channel on the fake codec, with the collector already registered. The
// Metal device is shared through Instance(), so it is rebuilt on both sides of a test to keep one
// test's GPU settings out of the next.
class H264HardDecoderTest : public hard_codec_testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    UseFake();
    oxe_engine::MetalDevice::RebuildForTesting();
    channel_.RegisterDecodeCompleteCallback(&decoded_);
    channel_.InitDecode(nullptr, 1);
  }
  void TearDown() override {
    // Both switches go off before the rebuild, so the device left behind is made without the GPU
    // that the last test here turns on.
    gfx::GpuDeviceSetCpuBacked(false);
    gfx::GpuBundleSetShaderLibraryPresent(false);
    oxe_engine::MetalDevice::RebuildForTesting();
    StandInTest::TearDown();
  }
  int32_t Decode(const Bytes& bytes, bool key, uint32_t ts) {
    // EncodedImage is given a writable pointer while the argument is const, so the bytes move into
    // a member first. A test can also read the size of the last frame from it afterwards.
    frame_ = bytes;
    oxe_engine::EncodedImage image(frame_.data(), static_cast<uint32_t>(frame_.size()),
                                   static_cast<uint32_t>(frame_.size()));
    image._frameType = key ? oxe_engine::kCodecFrameKey : oxe_engine::kCodecFrameDelta;
    image._timeStamp = ts;
    return channel_.Decode(image, nullptr, false, nullptr, 0, 0);
  }
  // A complete key frame of 25 bytes (4+5, 3+4, 4+5) whose PPS has the short start code, so a
  // wrong start-code length would spoil the SPS in the tests that use it.
  int32_t DecodeKey(uint32_t ts = 3000) {
    return Decode(Cat({kLong, kSps, kShort, kPps, kLong, kIdr}), true, ts);
  }
  H264_Applehard_Decoder_Driver* Driver() { return channel_.DriverForTesting(); }

  H264_Applehard_Decoder_Channel channel_;
  DecodedCollector decoded_;
  Bytes frame_;
};

TEST_F(H264HardDecoderTest, KeyFrameKeepsParameterSetsAndDeliversI420WithoutGpu) {
  ASSERT_EQ(DecodeKey(), 0);
  EXPECT_EQ(Bytes(Driver()->SpsForTesting(), Driver()->SpsForTesting() + Driver()->SpsLengthForTesting()),
            kSps)
      << "every byte of the SPS and nothing of the start code behind it";
  EXPECT_EQ(Bytes(Driver()->PpsForTesting(), Driver()->PpsForTesting() + Driver()->PpsLengthForTesting()),
            kPps);
  EXPECT_EQ(hw::HwFakeGetStats().decompression_created, 1);
  // For the 25-byte frame the conversion buffer holds 125 bytes, the same margin of 100 that the
  // conversion tests use.
  EXPECT_EQ(Driver()->AvccCapacityForTesting(), frame_.size() + 100);
  ASSERT_EQ(decoded_.pictures.size(), 1u) << "no GPU here: the picture leaves in I420";
  const Bytes& picture = decoded_.pictures[0];
  // 64x48 in I420 is 3,072 bytes of luma and two planes of 768. U therefore starts at 3,072 and V
  // at 3,072 * 5 / 4 = 3,840. No script is set in this test, so the expected values 100, 90 and
  // 160 are the fake's defaults.
  ASSERT_EQ(picture.size(), 64u * 48 * 3 / 2);
  EXPECT_EQ(picture[0], 100);
  EXPECT_EQ(picture[64 * 48], 90) << "U from the interleaved chroma";
  EXPECT_EQ(picture[64 * 48 * 5 / 4], 160) << "V from the interleaved chroma";
  EXPECT_EQ(decoded_.timeStamps[0], 3000u);
  EXPECT_EQ(decoded_.flags[0], oxe_engine::kCodecFrameKey);
  EXPECT_EQ(channel_.GetDecodedImage()->width, 64u) << "the driver's last picture";

  ASSERT_EQ(Decode(Cat({kLong, kSliceA, kShort, kSliceB}), false, 6000), 0);
  EXPECT_EQ(hw::HwFakeGetStats().decompression_created, 1) << "delta frames keep the session";
  EXPECT_EQ(decoded_.pictures.size(), 2u);
  // The parameter sets are the same as in the first key frame, so this shows that the session is
  // remade without comparing them.
  ASSERT_EQ(DecodeKey(9000), 0);
  EXPECT_EQ(hw::HwFakeGetStats().decompression_created, 2) << "every key frame remakes it";
}

TEST_F(H264HardDecoderTest, KeyFrameWithoutSecondStartCodeKeepsTheOldSession) {
  ASSERT_EQ(DecodeKey(), 0);
  // The pointer and the call count are taken before the incomplete frames, so that both a replaced
  // session and a stray decode would be noticed.
  hw::HwDecompressionSession* session = Driver()->SessionForTesting();
  const int32_t decodes = hw::HwFakeGetStats().decode_calls;
  // The second SPS has no start code in front, so just one start code is found. The next frame has
  // two but no third, which leaves its PPS without an end. Both are skipped with result 0 and the
  // old session stays usable.
  EXPECT_EQ(Decode(Cat({kLong, kSps, kSps}), true, 6000), 0);
  EXPECT_EQ(Decode(Cat({kLong, kSps, kLong, kPps}), true, 9000), 0) << "SPS and PPS but no slice";
  EXPECT_EQ(Driver()->SessionForTesting(), session);
  EXPECT_EQ(hw::HwFakeGetStats().decode_calls, decodes) << "nothing was decoded";
}

TEST_F(H264HardDecoderTest, GreenOrGreyPicturesReachNoCallback) {
  struct Case {
    const char* name;
    uint8_t luma, cb, cr;
    size_t delivered;
  };
  const Case cases[] = {
      {"green", 0, 0, 0, 0}, {"grey", 130, 128, 128, 0}, {"ordinary", 60, 100, 140, 1}};
  for (const Case& c : cases) {
    hw::HwFakeScript script;
    script.decoded_luma = c.luma;
    script.decoded_cb = c.cb;
    script.decoded_cr = c.cr;
    Script(script);
    // The collector is shared by the cases, so it is emptied before each. A dropped picture still
    // gives result 0: the caller of Decode is not told about it.
    decoded_.pictures.clear();
    ASSERT_EQ(DecodeKey(), 0) << c.name;
    EXPECT_EQ(decoded_.pictures.size(), c.delivered) << c.name;
  }
}

// The first failure starts the window and the 21st comes 20 steps later. At 149 ms a step that is
// 2,980 ms and arms a re-creation; at 150 ms it is exactly 3,000 ms, which is already outside.
TEST_F(H264HardDecoderTest, LockFailuresRecreateTheSessionOnceWithinTheWindow) {
  struct Case {
    const char* name;
    int64_t stepMs;  // between failures
    bool recreates;
  };
  const Case cases[] = {
      {"21 failures within 2,999 ms", 149, true},
      {"21 failures over 3,000 ms", 150, false},
  };
  for (const Case& c : cases) {
    platform::os::ResetVirtualClockUs(INT64_C(5000000000));
    // Each case needs its own driver, because a re-creation is armed at most once in a driver's
    // life and the failure count has to start at zero.
    H264_Applehard_Decoder_Channel channel;
    channel.RegisterDecodeCompleteCallback(&decoded_);
    hw::HwFakeScript script;
    // Enough failures for the whole case, which decodes 1 + 20 + 1 + 60 = 82 frames. A lock that
    // succeeded in between would end the steady run of failures.
    script.decoded_lock_failures = 1000;
    Script(script);
    oxe_engine::EncodedImage image;
    Bytes key = Cat({kLong, kSps, kLong, kPps, kLong, kIdr});
    Bytes delta = Cat({kLong, kSliceA});
    auto decode = [&](Bytes& bytes, bool isKey) {
      oxe_engine::EncodedImage e(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                 static_cast<uint32_t>(bytes.size()));
      e._frameType = isKey ? oxe_engine::kCodecFrameKey : oxe_engine::kCodecFrameDelta;
      return channel.Decode(e, nullptr, false, nullptr, 0, 0);
    };
    ASSERT_EQ(decode(key, true), 0);  // failure 1
    for (int i = 2; i <= 21; ++i) {
      platform::os::AdvanceVirtualClockMs(c.stepMs);
      ASSERT_EQ(decode(delta, false), 0) << c.name << " failure " << i;
    }
    EXPECT_EQ(channel.DriverForTesting()->RecreatePendingForTesting(), c.recreates) << c.name;
    const int32_t created = hw::HwFakeGetStats().decompression_created;
    platform::os::AdvanceVirtualClockMs(c.stepMs);
    // The armed re-creation is carried out by the next frame, which makes one new session and
    // itself returns -1. In the slower case the same frame is an ordinary one and returns 0.
    EXPECT_EQ(decode(delta, false), c.recreates ? -1 : 0) << c.name;
    EXPECT_EQ(hw::HwFakeGetStats().decompression_created, created + (c.recreates ? 1 : 0)) << c.name;
    // However many failures follow at the same pace, nothing more happens:
    // a re-creation is never armed twice.
    for (int i = 0; i < 60; ++i) {
      platform::os::AdvanceVirtualClockMs(c.stepMs);
      ASSERT_EQ(decode(delta, false), 0) << c.name << " later failure " << i;
    }
    EXPECT_FALSE(channel.DriverForTesting()->RecreatePendingForTesting()) << c.name;
    EXPECT_TRUE(decoded_.pictures.empty()) << "pictures that cannot be locked are dropped";
    // The clock and the codec are put back, and the fake is installed again, so the next case
    // starts with a default script.
    platform::os::ClearVirtualClock();
    hw::HwCodecReset();
    UseFake();
  }
}

TEST_F(H264HardDecoderTest, SessionStatusesAndReleasedDriver) {
  ASSERT_EQ(DecodeKey(), 0);
  struct Case {
    const char* name;
    int32_t status;
    int32_t newSessions;
  };
  // All three statuses make Decode return -1, but just the invalid session is answered with a new
  // one; for the others the existing session is kept.
  const Case cases[] = {{"bad data", hw::kHwStatusBadData, 0},
                        {"invalid session re-creates it", hw::kHwStatusInvalidSession, 1},
                        {"another failure", -77, 0}};
  for (const Case& c : cases) {
    hw::HwFakeScript script;
    script.decode_status = c.status;
    Script(script);
    const int32_t created = hw::HwFakeGetStats().decompression_created;
    EXPECT_EQ(Decode(Cat({kLong, kSliceA}), false, 1), -1) << c.name;
    EXPECT_EQ(hw::HwFakeGetStats().decompression_created, created + c.newSessions) << c.name;
  }
  // The default script comes back first, so the failures that follow stem from the missing buffer
  // and the released driver, not from the last scripted status.
  Script(hw::HwFakeScript());
  oxe_engine::EncodedImage empty;
  EXPECT_EQ(channel_.Decode(empty, nullptr, false, nullptr, 0, 0), -1) << "no buffer";
  ASSERT_EQ(channel_.Release(), 0);
  const int32_t decodes = hw::HwFakeGetStats().decode_calls;
  // Release drops the session but leaves Decode callable: the frame is converted, finds no session
  // and returns 0 without a decode call.
  EXPECT_EQ(Decode(Cat({kLong, kSliceA}), false, 2), 0) << "converted, not decoded";
  EXPECT_EQ(hw::HwFakeGetStats().decode_calls, decodes);
  EXPECT_EQ(channel_.Release(), 0) << "a second release finds nothing to free";
  EXPECT_EQ(hw::HwCodecLiveDecompressionSessions(), 0);
}

TEST_F(H264HardDecoderTest, GpuPathHandsOutThePixelBufferWithTwoTextures) {
  // Both switches have to be set before the rebuild; the assertion on GetDevice() confirms that
  // the GPU path is available before anything is decoded.
  gfx::GpuDeviceSetCpuBacked(true);
  gfx::GpuBundleSetShaderLibraryPresent(true);
  oxe_engine::MetalDevice::RebuildForTesting();
  ASSERT_NE(oxe_engine::MetalDevice::Instance()->GetDevice(), nullptr);
  ASSERT_EQ(DecodeKey(), 0);
  EXPECT_EQ(decoded_.pixelBufferFrames, 1);
  EXPECT_EQ(decoded_.textures, 2u) << "a luma and a chroma texture";
  EXPECT_EQ(decoded_.width, 64);
  EXPECT_TRUE(decoded_.pictures.empty());
  // The switch works on the running driver: the next delta frame uses the same session and leaves
  // as I420. The rebuild in TearDown keeps the setting from later tests.
  oxe_engine::MetalDevice::Instance()->SetOptimalFlowEnabled(0);
  ASSERT_EQ(Decode(Cat({kLong, kSliceA}), false, 6000), 0);
  EXPECT_EQ(decoded_.pictures.size(), 1u) << "the optimal flow off: I420";
}

}  // namespace
}  // namespace h264_hard_decoder_test
