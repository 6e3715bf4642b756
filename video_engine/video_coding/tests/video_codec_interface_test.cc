// The codec interfaces' defaults, the settings record helpers, the raw
// picture check, the reference-NAL test, the codecs' timing statistics and
// their log bridges.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/video_coding/codec_log_bridge.h"
#include "video_engine/video_coding/codec_timing_statistics.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace video_codec_interface_test {
namespace {

using namespace oxe_engine;

// The least an encoder must implement; everything else keeps its default.
class MinimalEncoder : public VideoEncoder {
 public:
  int32_t InitEncode(const VideoCodec*, int32_t, uint32_t) override { return 0; }
  int32_t Encode(const RawImage&, const CodecSpecificInfo*, int32_t*, uint32_t) override {
    return 0;
  }
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback*) override { return 0; }
  int32_t GetEncoderStatistics(VideoEncoderStatistics*) override { return 0; }
  int32_t Release() override { return 0; }
  int32_t Reset() override { return 0; }
  int32_t SetRates(uint32_t, uint32_t) override { return 0; }
};

// Overrides none of the optional operations, so the calls in the decoder defaults test below are
// answered by VideoDecoder itself.
class MinimalDecoder : public VideoDecoder {
 public:
  int32_t InitDecode(const VideoCodec*, int32_t) override { return 0; }
  int32_t Decode(const EncodedImage&, DecodedPictureSize*, bool, const CodecSpecificInfo*,
                 int64_t, int32_t) override {
    return 0;
  }
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback*) override { return 0; }
  int32_t Release() override { return 0; }
  int32_t Reset() override { return 0; }
  int32_t GetDecoderStatistics(VideoDecoderStatistics*) override { return 0; }
  int32_t SetDecodeTimeThreshold(const int32_t*) override { return 0; }
  // The address belongs to this decoder object, so it must not be used once the decoder is gone.
  DecodedImage* GetDecodedImage() override { return &image_; }

 private:
  DecodedImage image_;
};

// The encoder overrides none of the operations called here, so each answer comes from the base
// class. Changing a default therefore changes the behaviour of every codec that relies on it, and
// this list shows which answers such a codec gives.
TEST(VideoEncoderDefaults, AnswersOfOperationsNotOverridden) {
  MinimalEncoder encoder;
  // Preset to the key value so that the check after the three refusals can tell a word left alone
  // from one that was written.
  int32_t frameType = kCodecFrameKey;
  VideoTextureFrame texture;
  PixelBufferFrame pixels;
  EncodedImage coded;
  EXPECT_EQ(OXE_VIDEO_CODEC_ERROR, encoder.EncodeTexture(texture, nullptr, &frameType, 0))
      << "an encoder without a texture path must refuse texture frames";
  EXPECT_EQ(OXE_VIDEO_CODEC_ERROR, encoder.EncodePixelBuffer(pixels, nullptr, &frameType, 0));
  EXPECT_EQ(OXE_VIDEO_CODEC_ERROR, encoder.EncodeCodedFrame(coded, nullptr, &frameType));
  EXPECT_EQ(kCodecFrameKey, frameType) << "refusals leave the frame type word";
  EXPECT_EQ(OXE_VIDEO_CODEC_ERROR, encoder.SetEncoderOption(1));
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, encoder.RegisterControlVideoSourceCallback(nullptr));
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, encoder.SetExtendedParameters(1, 2, 3, 4, 5, 6, 7));
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, encoder.ReservedHookA());
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, encoder.ReservedHookB());
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, encoder.ReservedHookC());
  EXPECT_EQ(OXE_VIDEO_CODEC_ERROR, encoder.SetKeyFramePeriod(kRestoreConfigured));
  EXPECT_EQ(OXE_VIDEO_CODEC_ERROR, encoder.SetCodecQuality(3));
  const int32_t threshold = 40;
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, encoder.SetEncodeTimeThreshold(&threshold));
  EXPECT_EQ(kDefaultEncoderHint, encoder.GetEncoderHint());

  // Starting values for a call that returns nothing: the outputs are the only evidence. Both 0.25
  // and 9.0 are exact in binary, so comparing doubles with EXPECT_EQ is sound.
  double ratio = 0.25;
  double magnitude = 9.0;
  encoder.GetEncodedFrameInfo(&ratio, &magnitude);
  EXPECT_EQ(0.25, ratio) << "the default leaves the motion measures as they were";
  EXPECT_EQ(9.0, magnitude);
  uint16_t interval = 77;
  encoder.SetLtrfInfo(1, 2, 3, &interval);
  EXPECT_EQ(77, interval);
  // These two return nothing, so the test only shows that the defaults accept a null callback
  // without crashing.
  encoder.RegisterHardEncoderErrorCallback(nullptr);
  encoder.RegisterEncoderMotionCallback(nullptr);
}

TEST(VideoEncoderDefaults, ResizeResolution) {
  MinimalEncoder encoder;
  struct Case {
    const char* name;
    int32_t width;
    uint32_t height;
    uint32_t ratio;
    int32_t result;
    // The expected outputs. In the refused row they repeat the starting values -5 and 5, which is
    // how "writes nothing" is checked.
    int32_t outWidth;
    uint32_t outHeight;
  } cases[] = {
      {"ratio 0 writes nothing", 1280, 720, 0, OXE_VIDEO_CODEC_ERR_PARAMETER, -5, 5},
      {"half of 720p", 1280, 720, 2, OXE_VIDEO_CODEC_OK, 640, 360},
      {"ratio 1 keeps the size", 640, 360, 1, OXE_VIDEO_CODEC_OK, 640, 360},
      {"odd sizes round down", 641, 361, 2, OXE_VIDEO_CODEC_OK, 320, 180},
      {"large ratio", 1280, 720, 0xFFFFFFFFu, OXE_VIDEO_CODEC_OK, 0, 0},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so a result left over from the previous row cannot pass for a fresh
    // one. For example 641x361 with ratio 2 must replace them by 320 and 180, the halves rounded
    // down. The largest ratio must give 0x0; taken as a signed number it would be -1 and the width
    // would come out as -1280.
    int32_t outWidth = -5;
    uint32_t outHeight = 5;
    EXPECT_EQ(c.result, encoder.GetResizeResolution(c.width, c.height, c.ratio, &outWidth,
                                                    &outHeight))
        << c.name;
    EXPECT_EQ(c.outWidth, outWidth) << c.name;
    EXPECT_EQ(c.outHeight, outHeight) << c.name;
  }
  // Size and ratio are the valid ones of the 720p row, so the null outputs are the only reason
  // left for the refusal.
  EXPECT_EQ(OXE_VIDEO_CODEC_ERR_PARAMETER,
            encoder.GetResizeResolution(1280, 720, 2, nullptr, nullptr))
      << "null outputs must be refused, not written";
}

TEST(VideoDecoderDefaults, AnswersOfOperationsNotOverridden) {
  MinimalDecoder decoder;
  int window = 0;
  decoder.SetDecoderOption(5);
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, decoder.SetNativeWindow(&window, 1));
  // Still null after SetNativeWindow has answered OK: the default accepts a window without
  // remembering it, so a decoder that needs one must override both.
  EXPECT_EQ(nullptr, decoder.GetNativeWindow());
  EXPECT_EQ(OXE_VIDEO_CODEC_ERROR, decoder.ReservedDecoderHookA());
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, decoder.ReservedDecoderHookB());
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, decoder.ReservedDecoderHookC());
  EXPECT_EQ(OXE_VIDEO_CODEC_OK, decoder.ReservedDecoderHookD());
}

TEST(VideoCodecRecord, ClearAndPayloadName) {
  VideoCodec codec;
  // Filling the record with a non-zero pattern first makes any byte that ClearVideoCodec skips
  // show up in the comparison.
  std::memset(&codec, 0xA5, sizeof(codec));
  ClearVideoCodec(&codec);
  const VideoCodec zero{};
  EXPECT_EQ(0, std::memcmp(&codec, &zero, sizeof(codec))) << "every byte must be cleared";
  // A null record must simply be ignored; reaching the next statement is the check.
  ClearVideoCodec(nullptr);

  struct Case {
    const char* name;
    const char* input;
    // Whether the whole name was stored. A cut name answers false but still leaves its first 31
    // characters in the record, so a caller has to look at the result to notice the loss.
    bool fits;
    std::string stored;
  } cases[] = {
      {"short", "H264", true, "H264"},
      {"31 characters fit", "0123456789012345678901234567890", true,
       "0123456789012345678901234567890"},
      {"32 characters are cut", "01234567890123456789012345678901", false,
       "0123456789012345678901234567890"},
      {"empty", "", true, ""},
  };
  for (const Case& c : cases) {
    // Wipes the terminator and text of the previous case. A four-letter name must therefore also
    // write the last byte of the field, as the check on index kPayloadNameSize - 1 demands.
    std::memset(codec.plName, 'x', sizeof(codec.plName));
    EXPECT_EQ(c.fits, SetPayloadName(&codec, c.input)) << c.name;
    EXPECT_EQ('\0', codec.plName[kPayloadNameSize - 1]) << c.name << ": always terminated";
    EXPECT_EQ(c.stored, std::string(codec.plName)) << c.name;
  }
  EXPECT_FALSE(SetPayloadName(&codec, nullptr));
  EXPECT_EQ('\0', codec.plName[0]);
}

// An I420 picture needs width * height luma bytes and two chroma planes whose sides are half the
// picture's, rounded up. For 64x48 that is 3072 + 768 + 768 = 4608. For 3x3 it is 9 + 4 + 4 = 17,
// and the 13 bytes that rounding down would allow must be refused.
TEST(RawImageCheck, HoldsAWholeI420Picture) {
  uint8_t bytes[64 * 48 * 3 / 2] = {};
  struct Case {
    const char* name;
    uint8_t* buffer;
    uint32_t width;
    uint32_t height;
    // The bytes filled, against `size`, the bytes the buffer has room for. Both must be
    // sufficient: 4608 filled bytes in a buffer of 4000 contradict each other and are refused.
    uint32_t length;
    uint32_t size;
    bool holds;
  } cases[] = {
      {"exact", bytes, 64, 48, 4608, 4608, true},
      {"one byte short", bytes, 64, 48, 4607, 4608, false},
      {"length beyond size", bytes, 64, 48, 4608, 4000, false},
      {"no buffer", nullptr, 64, 48, 4608, 4608, false},
      {"zero width", bytes, 0, 48, 4608, 4608, false},
      {"odd size needs rounded chroma", bytes, 3, 3, 9 + 4 + 4, 4608, true},
      {"odd size short", bytes, 3, 3, 9 + 2 + 2, 4608, false},
      {"sizes that overflow", bytes, 0xFFFFFFFFu, 0xFFFFFFFFu, 4608, 4608, false},
  };
  // The last row guards the arithmetic. In 32 bits 0xFFFFFFFF * 0xFFFFFFFF wraps to 1 and
  // (0xFFFFFFFF + 1) / 2 wraps to 0, so the picture would seem to need one byte and pass. The sum
  // has to be formed in a way that cannot wrap.
  for (const Case& c : cases) {
    RawImage image;
    image._buffer = c.buffer;
    image._width = c.width;
    image._height = c.height;
    image._length = c.length;
    image._size = c.size;
    EXPECT_EQ(c.holds, RawImageHoldsI420(image)) << c.name;
  }
}

// A unit counts as a reference when bits 0x60 of its header byte are not both zero: 0x41 & 0x60 is
// 0x40, 0x21 & 0x60 is 0x20, and 0x01 & 0x60 is 0. The header sits at index 4 behind a long start
// code and at index 3 behind a short one. In the row {0, 0, 1, 0x01, 0x41}, looking at index 4
// would wrongly answer true.
TEST(ReferenceNalUnit, FirstUnitHeaderByte) {
  struct Case {
    const char* name;
    std::basic_string<uint8_t> bytes;
    bool reference;
  } cases[] = {
      {"long start code, non-IDR reference 0x41", {0, 0, 0, 1, 0x41, 0x9A}, true},
      {"long start code, non-reference 0x01", {0, 0, 0, 1, 0x01, 0x9A}, false},
      {"long start code, SPS 0x67", {0, 0, 0, 1, 0x67}, true},
      {"short start code tests index 3", {0, 0, 1, 0x01, 0x41}, false},
      {"short start code, reference at index 3", {0, 0, 1, 0x61, 0x00}, true},
      {"only bit 0x20 set", {0, 0, 0, 1, 0x21}, true},
      {"long start code with nothing behind", {0, 0, 0, 1}, false},
      {"three bytes: no header byte", {0, 0, 1}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    // An empty string still has a valid data pointer, so the empty and header-less rows depend on
    // the length being checked before a byte is read.
    EXPECT_EQ(c.reference, IsReferenceNalUnit(c.bytes.data(),
                                               static_cast<uint32_t>(c.bytes.size())))
        << c.name;
  }
  // The opposite case: the length promises bytes but the pointer is null.
  EXPECT_FALSE(IsReferenceNalUnit(nullptr, 10));
}

// Update takes the start and end of a call in milliseconds. During the first window the running
// average is published after each call, so a reader has figures before a full second has passed.
TEST(CodecTimingStatisticsTest, FirstWindowPublishesEveryCall) {
  CodecTimingStatistics stats;
  stats.Update(0, 10);
  EXPECT_EQ(10u, stats.WindowAverageMs());
  EXPECT_EQ(10u, stats.MinimumMs()) << "the first call sets the minimum";
  EXPECT_EQ(10u, stats.MaximumMs()) << "the first call sets the maximum";
  stats.Update(100, 130);  // running average 20
  EXPECT_EQ(20u, stats.WindowAverageMs());
  EXPECT_EQ(20u, stats.LifetimeAverageMs());
  EXPECT_EQ(10u, stats.MinimumMs());
  // The maximum is 20 although the second call took 30 ms: minimum and maximum follow the
  // published averages, not the single calls.
  EXPECT_EQ(20u, stats.MaximumMs());
  EXPECT_EQ(2u, stats.CallCount());
}

// Three calls fall into each window, and a window closes with the call that ends more than 1000 ms
// after it opened. That call still counts in the window it closes, and the next window opens at
// its end time.
TEST(CodecTimingStatisticsTest, WindowsCloseAfterASecondAndOnlyThenPublish) {
  CodecTimingStatistics stats;
  stats.Update(0, 10);
  stats.Update(500, 530);
  stats.Update(1000, 1011);  // ends 1011 ms after the window opened: closes it
  EXPECT_EQ(17u, stats.WindowAverageMs()) << "(10 + 30 + 11) / 3";
  EXPECT_EQ(17u, stats.LifetimeAverageMs());
  // Second window, opened at 1011: its calls publish nothing until it closes.
  stats.Update(1100, 1200);
  // The second window now holds 100 and 200 ms. Had it been published early, the average would
  // read 150 instead of 17.
  stats.Update(1500, 1700);
  EXPECT_EQ(17u, stats.WindowAverageMs()) << "an open window after the first is not published";
  EXPECT_EQ(10u, stats.MinimumMs());
  stats.Update(2000, 2100);  // 2100 - 1011 > 1000: closes with (100 + 200 + 100) / 3
  EXPECT_EQ(133u, stats.WindowAverageMs());
  EXPECT_EQ(75u, stats.LifetimeAverageMs()) << "451 ms over 6 calls";
  EXPECT_EQ(133u, stats.MaximumMs()) << "the maximum absorbs the closed window's average";
  EXPECT_EQ(10u, stats.MinimumMs());
}

TEST(CodecTimingStatisticsTest, SlowCallsAndTheRecords) {
  CodecTimingStatistics stats;
  stats.Update(0, 100);
  EXPECT_EQ(0u, stats.SlowCount()) << "no threshold set counts nothing";
  stats.SetSlowThresholdMs(30);
  stats.Update(200, 230);  // exactly the threshold: not slow
  // One millisecond above the threshold of 30, and the only call that SlowCount may include. The
  // 100 ms call came before the threshold was set and is not counted afterwards.
  stats.Update(300, 331);
  // The end lies 10 ms before the start. An unsigned difference would be enormous and count as
  // slow, so the count of 1 below also proves that the duration is held at 0.
  stats.Update(400, 390);  // a clock that stepped back is a 0 ms call
  EXPECT_EQ(1u, stats.SlowCount());

  VideoEncoderStatistics enc;
  stats.Fill(&enc);
  EXPECT_EQ(stats.WindowAverageMs(), enc.encodeTimeAvg);
  EXPECT_EQ(stats.MinimumMs(), enc.encodeTimeMin);
  EXPECT_EQ(stats.MaximumMs(), enc.encodeTimeMax);
  EXPECT_EQ(1u, enc.slowEncodeCount);
  VideoDecoderStatistics dec;
  stats.Fill(&dec);
  // The decoder record is compared with the average over all calls, the encoder record above with
  // that of the window.
  EXPECT_EQ(stats.LifetimeAverageMs(), dec.decodeTimeLifetimeAvg);
  EXPECT_EQ(1u, dec.slowDecodeCount);
  // The cast picks the overload, as a bare nullptr would fit both. A null record must be ignored.
  stats.Fill(static_cast<VideoDecoderStatistics*>(nullptr));

  // Reset empties the counters but not the configuration, so a codec that is started again need
  // not set its threshold a second time.
  stats.Reset();
  EXPECT_EQ(0u, stats.CallCount());
  EXPECT_EQ(0u, stats.SlowCount());
  EXPECT_EQ(30, stats.SlowThresholdMs()) << "Reset keeps the threshold";
}

// Each library numbers its levels differently, hence one map per bridge. The screen encoder's
// start at 1, so 1 becomes 0 and 4 becomes 3, while 0 and 5 lie outside its range and are dropped.
// Both ends of that range are tested, as an off-by-one would show there.
TEST(CodecLogBridge, LevelMaps) {
  struct Case {
    const char* name;
    int (*map)(uint32_t);
    uint32_t level;
    int trace;
  } cases[] = {
      {"H.264 level 0", H264BridgeTraceLevel, 0, 0},
      {"H.264 level 1 dropped", H264BridgeTraceLevel, 1, kCodecLogDrop},
      {"H.265 decoder level 3", H265DecoderBridgeTraceLevel, 3, 3},
      {"H.265 decoder level 4 dropped", H265DecoderBridgeTraceLevel, 4, kCodecLogDrop},
      {"screen encoder level 0 dropped", SccEncoderBridgeTraceLevel, 0, kCodecLogDrop},
      {"screen encoder level 1", SccEncoderBridgeTraceLevel, 1, 0},
      {"screen encoder level 4", SccEncoderBridgeTraceLevel, 4, 3},
      {"screen encoder level 5 dropped", SccEncoderBridgeTraceLevel, 5, kCodecLogDrop},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.trace, c.map(c.level)) << c.name;
  }
}

// CodecLogWrite takes a va_list, as a codec's log callback would hand it on; this wrapper lets the
// test pass plain arguments. `size` limits the text buffer and `report` chooses whether a cut text
// is itself logged.
bool Write(int level, size_t size, bool report, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The result is kept in a variable because va_end has to run before the function returns.
  const bool ok = CodecLogWrite(level, 0, size, report, format, args);
  va_end(args);
  return ok;
}

TEST(CodecLogBridge, WritesOneLineAndReportsCutTexts) {
  vci_testing::TraceLines lines;
  EXPECT_TRUE(Write(0, kCodecLogBufferSize, true, "frame %d of %s", 7, "H264"));
  EXPECT_TRUE(lines.Saw("frame 7 of H264"));
  EXPECT_FALSE(Write(kCodecLogDrop, kCodecLogBufferSize, true, "dropped %d", 1));
  EXPECT_FALSE(lines.Saw("dropped 1")) << "a dropped level writes nothing";

  const std::string longText(100, 'q');
  // A buffer of 16 holds 15 characters and the terminator, so 85 of the 100 are lost. The call
  // answers false, yet two lines are expected: the error and the 15 characters that fitted.
  EXPECT_FALSE(Write(0, 16, true, "%s", longText.c_str())) << "a cut text is a failure";
  EXPECT_TRUE(lines.Saw("vsprintf_s error"));
  EXPECT_TRUE(lines.Saw(std::string(15, 'q'))) << "the cut buffer is still written";
  // Without this the error line of the reporting call above would still be in the list and the
  // last check would fail.
  lines.Clear();
  EXPECT_FALSE(Write(0, 16, false, "%s", longText.c_str()));
  EXPECT_FALSE(lines.Saw("vsprintf_s error")) << "bridges that do not report stay silent";
}

}  // namespace
}  // namespace video_codec_interface_test
