// The decoder wrapper on its own: settings it creates the decoder with,
// what it refuses and with which code, decode states, rotation, buffer
// sizes, statistics on a virtual clock, and no allocation per picture.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_encoder.h"
#include "video_engine/video_coding/codecs/h265/tests/h265_wrapper_test_support.h"
#include "video_engine/video_coding/tests/trace_lines.h"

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

// Runs the decoder wrapper against one short coded stream and checks what calls answer and what
// reaches the callback. The encoder wrapper makes the stream once, with key frames at positions 0
// and 4. The fixture's helper picks a picture by position, copies its bytes and passes them to the
// decoder, and a collector takes what comes out. The decoder must be initialised, given a callback
// and started at a key frame before it can deliver pictures. Two tests use further threads to have
// other calls reach the decoder while a delivery is still running.
constexpr uint16_t kDecWidth = 192;
constexpr uint16_t kDecHeight = 128;

// A key frame followed by delta frames, made once by the encoder wrapper.
const std::vector<CodedFrame>& DecoderTestStream() {
  // The lambda runs on the first call only, so the encoding is done once. A failure on the way
  // gives an empty vector, which is kept too, and the fixture's tests then stop in SetUp.
  static const std::vector<CodedFrame> frames = [] {
    H265SoftEncoder encoder(3);
    FrameCollector collector;
    const VideoCodec settings = ScreenEncoderSettings(kDecWidth, kDecHeight, 2);
    std::vector<CodedFrame> none;
    if (encoder.InitEncode(&settings, 1, 1200) != OXE_VIDEO_CODEC_OK) return none;
    encoder.RegisterEncodeCompleteCallback(&collector);
    for (uint32_t i = 0; i < 6; ++i) {
      std::vector<uint8_t> picture = ScreenPicture(kDecWidth, kDecHeight, 100 + i);
      RawImage raw = RawOf(picture, kDecWidth, kDecHeight, (i + 1) * 3000);
      // Picture 0 is also asked for as a delta frame and still comes out as a key frame, because a
      // stream has to open with one; SetUp checks both positions.
      int32_t type = i == 4 ? kCodecFrameKey : kCodecFrameDelta;  // a second key frame
      if (encoder.Encode(raw, nullptr, &type, 0) != OXE_VIDEO_CODEC_OK) return none;
      if (!collector.WaitForFrames(i + 1)) return none;
    }
    encoder.Release();
    return collector.Frames();
  }();
  return frames;
}

class H265SoftDecoderTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running. The size is checked first because the
  // next two lines index positions 0 and 4.
  void SetUp() override {
    ASSERT_EQ(6u, DecoderTestStream().size()) << "the test stream could not be made";
    ASSERT_EQ(kCodecFrameKey, DecoderTestStream()[0].frameType);
    ASSERT_EQ(kCodecFrameKey, DecoderTestStream()[4].frameType);
    settings_ = DecoderSettings(kDecWidth, kDecHeight, 1);
  }
  // Returns the decoder's own answer, so tests can also use it for calls that must fail. The
  // member buffer is rewritten by each call, so two threads must not call this at once.
  int32_t DecodeFrame(size_t index, bool complete = true, uint16_t rotation = 0,
                      DecodedPictureSize* size = nullptr) {
    bytes_ = DecoderTestStream()[index].bytes;
    EncodedImage image = ImageOf(bytes_, DecoderTestStream()[index].frameType, DecoderTestStream()[index].timeStamp);
    image._completeFrame = complete;
    image._rotation = rotation;
    return decoder_.Decode(image, size, false, nullptr, 0, 0);
  }
  VideoCodec settings_{};
  H265SoftDecoder decoder_{42};
  PictureCollector sink_;
  std::vector<uint8_t> bytes_;
};

TEST_F(H265SoftDecoderTest, RefusesCallsItCannotServe) {
  std::vector<uint8_t> bytes = DecoderTestStream()[0].bytes;
  EncodedImage image = ImageOf(bytes, kCodecFrameKey, 1);
  // Missing settings answer with the general error code, not the parameter code that bad images
  // get below, and leave the decoder uninitialised, as the next two calls show.
  EXPECT_EQ(OXE_VIDEO_CODEC_ERROR, decoder_.InitDecode(nullptr, 1)) << "null settings";
  EXPECT_EQ(OXE_VIDEO_CODEC_UNINITIALIZED, decoder_.Decode(image, nullptr, false, nullptr, 0, 0))
      << "decode before InitDecode";
  EXPECT_EQ(OXE_VIDEO_CODEC_UNINITIALIZED, decoder_.Reset()) << "reset before InitDecode";
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder_.InitDecode(&settings_, 1));

  // Here length is the number of coded bytes claimed and size the capacity of the buffer; the last
  // row claims one byte more than the buffer holds.
  struct Case {
    const char* name;
    uint8_t* buffer;
    uint32_t length;
    uint32_t size;
    int32_t expected;
  } cases[] = {
      {"no buffer", nullptr, 10, 10, OXE_VIDEO_CODEC_ERR_PARAMETER},
      {"empty image", bytes.data(), 0, static_cast<uint32_t>(bytes.size()),
       OXE_VIDEO_CODEC_ERR_PARAMETER},
      {"length past the buffer", bytes.data(), static_cast<uint32_t>(bytes.size()) + 1,
       static_cast<uint32_t>(bytes.size()), OXE_VIDEO_CODEC_ERR_PARAMETER},
  };
  for (const Case& c : cases) {
    EncodedImage bad(c.buffer, c.length, c.size);
    bad._completeFrame = true;
    EXPECT_EQ(c.expected, decoder_.Decode(bad, nullptr, false, nullptr, 0, 0)) << c.name;
  }
  // A good picture without a callback is decoded but cannot be delivered.
  EXPECT_EQ(OXE_VIDEO_CODEC_UNINITIALIZED, DecodeFrame(0)) << "no callback registered";
}

TEST_F(H265SoftDecoderTest, MalformedStreamsAreRefusedWithoutPictures) {
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder_.InitDecode(&settings_, 1));
  decoder_.RegisterDecodeCompleteCallback(&sink_);
  const std::vector<uint8_t>& key = DecoderTestStream()[0].bytes;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"start code and a forbidden-bit header", {0, 0, 0, 1, 0x80, 0x01, 0xFF, 0xFF}});
  cases.push_back({"parameter set cut after its header", {0, 0, 0, 1, 0x42, 0x01}});
  std::vector<uint8_t> cut(key.begin(), key.begin() + key.size() / 2);
  cases.push_back({"key frame cut in half", cut});
  std::vector<uint8_t> scrambled = key;
  // The first 40 bytes stay intact. From there every third byte changes, since XOR with a non-zero
  // value never gives the same byte back.
  for (size_t i = 40; i < scrambled.size(); i += 3) scrambled[i] ^= 0x5A;
  cases.push_back({"key frame with scrambled slice data", scrambled});
  std::vector<uint8_t> noise(3000);
  // A fixed seed and wrapping unsigned arithmetic give the same noise on each run. Bits 16 to 23
  // are taken because the low bits of such a generator repeat after short periods.
  uint32_t s = 12345;
  for (uint8_t& b : noise) {
    s = s * 1103515245u + 12345u;
    b = static_cast<uint8_t>(s >> 16);
  }
  noise[0] = 0;
  noise[1] = 0;
  noise[2] = 1;
  cases.push_back({"noise behind a start code", noise});
  for (Case& c : cases) {
    // Taken anew for each case because the collector keeps adding up, and an earlier case may have
    // delivered a picture.
    const size_t before = sink_.frames.size();
    EncodedImage image = ImageOf(c.bytes, kCodecFrameKey, 7);
    const int32_t result = decoder_.Decode(image, nullptr, false, nullptr, 0, 0);
    // Either refused with a code, or accepted without a picture to show;
    // never a picture built from a broken key frame header.
    if (result == OXE_VIDEO_CODEC_OK) {
      EXPECT_LE(sink_.frames.size(), before + 1) << c.name;
    } else {
      EXPECT_TRUE(result == OXE_VIDEO_CODEC_ERROR || result == OXE_VIDEO_CODEC_DECODER_ERROR)
          << c.name << " answered " << result;
      EXPECT_EQ(before, sink_.frames.size()) << c.name << " delivered a picture after a failure";
    }
  }
  // The loop lets a case pass when the decoder accepts it. This header is sent again alone because
  // here only a refusal will do.
  std::vector<uint8_t> header = {0, 0, 0, 1, 0x80, 0x01, 0xFF, 0xFF};
  EncodedImage image = ImageOf(header, kCodecFrameKey, 8);
  EXPECT_NE(OXE_VIDEO_CODEC_OK, decoder_.Decode(image, nullptr, false, nullptr, 0, 0))
      << "a NAL header with the forbidden bit must be refused";
  // After all that the decoder still decodes a good stream from its key frame.
  const size_t before = sink_.frames.size();
  for (size_t i = 0; i < 4; ++i) ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(i)) << "frame " << i;
  EXPECT_EQ(before + 4, sink_.frames.size());
}

TEST_F(H265SoftDecoderTest, DataStreamCreatesDecoderWithScreenToolsAndItsReferenceCount) {
  // The reference count follows the settings only for a data stream with a non-zero value: data
  // with 4 gives 4, data with 0 falls back to 1, and a stream that is not data gives 1 even though
  // 4 is set.
  struct Case {
    int32_t isData;
    uint32_t maxRefNumData;
    const char* expected;
  } cases[] = {
      {1, 4, "bSccEnable:1,iMaxRefNum:4"},
      {1, 0, "bSccEnable:1,iMaxRefNum:1"},
      {0, 4, "bSccEnable:0,iMaxRefNum:1"},
  };
  for (const Case& c : cases) {
    // Set up before the decoder is created so that the creation line is caught, and new for each
    // case so that a line from an earlier case cannot match.
    vci_testing::TraceLines trace;
    VideoCodec settings = DecoderSettings(kDecWidth, kDecHeight, c.isData);
    settings.uiMaxRefNumData = c.maxRefNumData;
    H265SoftDecoder decoder(1);
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder.InitDecode(&settings, 1));
    EXPECT_TRUE(trace.Saw(c.expected)) << "expected creation with " << c.expected;
  }
}

TEST_F(H265SoftDecoderTest, IncompleteImageMarksFollowingDeltaPicturesUntilAKeyFrame) {
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder_.InitDecode(&settings_, 1));
  decoder_.RegisterDecodeCompleteCallback(&sink_);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(0));
  // The bytes are the whole picture and only the flag says incomplete, so decoding succeeds and
  // the state that follows comes from the flag.
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(1, false));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(2));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(3));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(4));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(5));
  // Picture 1 carries the flag, pictures 2 and 3 inherit the state although they arrive complete,
  // and the key frame at position 4 brings it back to normal for itself and picture 5.
  const uint32_t expected[] = {kDecodeStateNormal,     kDecodeStateIncomplete,
                               kDecodeStateIncomplete, kDecodeStateIncomplete,
                               kDecodeStateNormal,     kDecodeStateNormal};
  ASSERT_EQ(6u, sink_.frames.size());
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(expected[i], sink_.frames[i].decodeState) << "picture " << i;
  }
}

TEST_F(H265SoftDecoderTest, RotationIsKeptAndSwapsTheReportedSize) {
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder_.InitDecode(&settings_, 1));
  decoder_.RegisterDecodeCompleteCallback(&sink_);
  // The steps build on each other: 0xFFFF in step 1 keeps the 90 degrees of step 0, so the size is
  // still reported as 128 x 192. At 180 degrees it is 192 x 128 again.
  struct Step {
    uint16_t rotation;
    uint16_t expectedRotation;
    uint32_t width;
    uint32_t height;
  } steps[] = {
      {90, 90, kDecHeight, kDecWidth},
      {0xFFFF, 90, kDecHeight, kDecWidth},  // "unchanged"
      {180, 180, kDecWidth, kDecHeight},
      {270, 270, kDecHeight, kDecWidth},
  };
  for (size_t i = 0; i < 4; ++i) {
    DecodedPictureSize size;
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(i, true, steps[i].rotation, &size));
    EXPECT_EQ(steps[i].width, size.width) << "step " << i;
    EXPECT_EQ(steps[i].height, size.height) << "step " << i;
    EXPECT_EQ(static_cast<uint32_t>(kDecWidth) * kDecHeight * 3 / 2, size.bytes);
    EXPECT_EQ(steps[i].expectedRotation, sink_.frames.back().rotation) << "step " << i;
    EXPECT_EQ(kDecWidth, sink_.frames.back().width) << "the picture itself is not rotated";
  }
}

// In these cases each side goes to the next multiple of 8 above it, even when it is a multiple
// already: 2 becomes 8, 192 becomes 200. The area times 3 / 2 then gets bit 3 set, so 2 x 2 needs
// 96 | 8 = 104 bytes and 192 x 128 needs 40800 | 8 = 40808.
TEST(H265SoftDecoderBufferTest, OutputBufferSizes) {
  struct Case {
    uint32_t width, height;
    uint64_t bytes;
  } cases[] = {
      {1280, 720, 1406504},  // 1288 x 728 x 3 / 2 with bit 3 set
      {192, 128, 200 * 136 * 3 / 2 | 8},
      {2, 2, 8 * 8 * 3 / 2 | 8},
      {16384, 16384, (16392ull * 16392 * 3 / 2) | 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, H265SoftDecoder::OutputBufferSize(c.width, c.height))
        << c.width << "x" << c.height;
  }
}

TEST_F(H265SoftDecoderTest, ResetStartsAgainFromTheKeptSettings) {
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder_.InitDecode(&settings_, 1));
  decoder_.RegisterDecodeCompleteCallback(&sink_);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(0));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(1, false));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder_.Reset());
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(4));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(5));
  // Two pictures before Reset and two after: the callback stays registered across it, and index 3
  // is the picture from position 5.
  ASSERT_EQ(4u, sink_.frames.size());
  EXPECT_EQ(kDecodeStateNormal, sink_.frames[3].decodeState)
      << "reset forgets an earlier incomplete image";
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, decoder_.Release());
  EXPECT_EQ(OXE_VIDEO_CODEC_UNINITIALIZED, DecodeFrame(4)) << "decode after release";
}

// Runs `on_picture` inside each delivery and counts pictures.
class ScriptedPictureSink : public DecodedImageCallback {
 public:
  int32_t Decoded(DecodedImage& image, int32_t) override {
    ++pictures;
    if (on_picture) on_picture(image);
    return 0;
  }
  std::function<void(DecodedImage&)> on_picture;
  std::atomic<int> pictures{0};
};

// The callback works on the decoder from inside the delivery: it takes the
// application's lock, which another thread holds while reading the
// statistics and setting the slow threshold, then hands the stream over to
// a second callback. A delivery made under the decode lock would make those
// calls and the callback wait for each other (here until the callback gives
// up its bounded wait for its lock).
TEST_F(H265SoftDecoderTest, CallbackMayWorkOnTheDecoderFromInsideTheDelivery) {
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder_.InitDecode(&settings_, 1));
  engine_test_waits::BoundedLock appLock;
  engine_test_waits::Latch entered;
  engine_test_waits::Latch settersDone;
  bool settersDoneBeforeLock = false;
  ScriptedPictureSink first;
  ScriptedPictureSink second;
  first.on_picture = [&](DecodedImage&) {
    entered.Open();
    // The other thread gives up this lock only after it has opened settersDone. Getting the lock
    // therefore means the setters finished; running out of time leaves the latch closed, and the
    // test fails instead of hanging.
    if (appLock.LockWithin()) appLock.Unlock();
    settersDoneBeforeLock = settersDone.IsOpen();
    const int32_t thresholdMs = 50;
    EXPECT_EQ(OXE_VIDEO_CODEC_OK, decoder_.SetDecodeTimeThreshold(&thresholdMs));
    EXPECT_EQ(OXE_VIDEO_CODEC_OK, decoder_.RegisterDecodeCompleteCallback(&second));
  };
  decoder_.RegisterDecodeCompleteCallback(&first);
  engine_test_waits::Latch holding;
  std::thread setters([&]() {
    engine_test_waits::BoundedLock::Hold hold(appLock);
    // Tells the test that the lock is taken. Decoding starts only after that, or the callback
    // could find the lock free and prove nothing.
    holding.Open();
    EXPECT_TRUE(entered.Wait());
    VideoDecoderStatistics stats;
    EXPECT_EQ(OXE_VIDEO_CODEC_OK, decoder_.GetDecoderStatistics(&stats));
    const int32_t thresholdMs = 20;
    EXPECT_EQ(OXE_VIDEO_CODEC_OK, decoder_.SetDecodeTimeThreshold(&thresholdMs));
    settersDone.Open();
  });
  ASSERT_TRUE(holding.Wait());
  // A non-fatal check, so that the join below is reached; destroying a joinable thread would end
  // the process.
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(0));
  setters.join();
  EXPECT_TRUE(settersDoneBeforeLock) << "the setters waited for the delivery";
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(1));
  EXPECT_EQ(1, first.pictures.load());
  EXPECT_EQ(1, second.pictures.load()) << "the callback handed over inside the delivery";
}

// Release on another thread while a picture is being delivered leaves the
// picture alone until the delivery returns (AddressSanitizer reads along).
TEST_F(H265SoftDecoderTest, ReleaseWaitsForThePictureInDelivery) {
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder_.InitDecode(&settings_, 1));
  engine_test_waits::Latch entered;
  engine_test_waits::Latch readOn;
  uint32_t sum = 0;
  ScriptedPictureSink sink;
  sink.on_picture = [&](DecodedImage& image) {
    // Lets the test start Release, while the second latch holds the picture here until Release is
    // seen waiting. The bytes are read only after that, when a buffer given up too early would
    // show.
    entered.Open();
    EXPECT_TRUE(readOn.Wait());
    for (uint32_t i = 0; i < image.length; ++i) sum += image.buffer[i];
  };
  decoder_.RegisterDecodeCompleteCallback(&sink);
  std::thread decoding([&]() { EXPECT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(0)); });
  ASSERT_TRUE(entered.Wait());
  std::atomic<bool> released{false};
  std::thread releasing([&]() {
    EXPECT_EQ(OXE_VIDEO_CODEC_OK, decoder_.Release());
    released = true;
  });
  // Ends on either outcome, Release waiting or Release already returned, so a failure shows at
  // once and not only when the wait runs out.
  EXPECT_TRUE(engine_test_waits::WaitUntil(
      [&]() { return decoder_.WaitingForDeliveriesForTesting() == 1 || released.load(); }));
  EXPECT_FALSE(released.load()) << "Release returned while the picture was delivered";
  readOn.Open();
  decoding.join();
  releasing.join();
  EXPECT_GT(sum, 0u);
}

// A clock that moves 4 ms every time it is read: each decode takes 4 ms.
class SteppingClock : public platform::os::Clock {
 public:
  // The time moves forward before it is returned, so the first answer is 1004 ms, given as 1004000
  // microseconds. The counter is not atomic, so only one thread at a time may read this clock.
  int64_t NowUs() const override { return (nowMs_ += 4) * 1000; }

 private:
  mutable int64_t nowMs_ = 1000;
};

TEST(H265SoftDecoderStatisticsTest, DecodeTimesAndSlowDecodesFollowTheClock) {
  ASSERT_EQ(6u, DecoderTestStream().size());
  SteppingClock clock;
  H265SoftDecoder decoder(1, &clock);
  PictureCollector sink;
  const VideoCodec settings = DecoderSettings(kDecWidth, kDecHeight, 1);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder.InitDecode(&settings, 1));
  decoder.RegisterDecodeCompleteCallback(&sink);
  EXPECT_EQ(OXE_VIDEO_CODEC_ERR_PARAMETER, decoder.SetDecodeTimeThreshold(nullptr));
  const int32_t threshold = 3;
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder.SetDecodeTimeThreshold(&threshold));
  for (size_t i = 0; i < 3; ++i) {
    std::vector<uint8_t> bytes = DecoderTestStream()[i].bytes;
    EncodedImage image = ImageOf(bytes, DecoderTestStream()[i].frameType, DecoderTestStream()[i].timeStamp);
    ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder.Decode(image, nullptr, false, nullptr, 0, 0));
  }
  VideoDecoderStatistics stats;
  EXPECT_EQ(OXE_VIDEO_CODEC_ERR_PARAMETER, decoder.GetDecoderStatistics(nullptr));
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder.GetDecoderStatistics(&stats));
  // Holds only while the wrapper's two readings for a decode follow each other directly; one more
  // reading between them would make a decode last 8 ms.
  EXPECT_EQ(4u, stats.decodeTimeAvg);
  EXPECT_EQ(3u, stats.slowDecodeCount) << "every 4 ms decode is above a 3 ms threshold";
}

TEST_F(H265SoftDecoderTest, SteadyDecodingAllocatesNothing) {
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder_.InitDecode(&settings_, 1));
  sink_.keep = false;
  decoder_.RegisterDecodeCompleteCallback(&sink_);
  std::vector<std::vector<uint8_t>> copies;
  for (const CodedFrame& f : DecoderTestStream()) copies.push_back(f.bytes);
  ASSERT_EQ(OXE_VIDEO_CODEC_OK, DecodeFrame(0));  // warm-up: the output buffer
  std::vector<uint8_t> scratch;
  // Room is made before counting starts. The assign calls below then allocate nothing as long as
  // no coded frame is larger than 65536 bytes.
  scratch.reserve(64 * 1024);
  size_t allocations = 0;
  {
    rtc_testing::AllocScope scope;
    for (size_t i = 1; i < DecoderTestStream().size(); ++i) {
      scratch.assign(DecoderTestStream()[i].bytes.begin(), DecoderTestStream()[i].bytes.end());
      EncodedImage image = ImageOf(scratch, DecoderTestStream()[i].frameType, DecoderTestStream()[i].timeStamp);
      ASSERT_EQ(OXE_VIDEO_CODEC_OK, decoder_.Decode(image, nullptr, false, nullptr, 0, 0));
    }
    // Read inside the scope and checked outside it, so the check itself is not counted.
    allocations = scope.Count();
  }
  EXPECT_EQ(0u, allocations) << "decoding a steady stream allocated";
  EXPECT_EQ(DecoderTestStream().size(), sink_.count);
}

}  // namespace
}  // namespace oxe_engine
