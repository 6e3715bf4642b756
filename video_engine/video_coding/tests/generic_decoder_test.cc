// The generic decoder and its decoded-frame callback: key-frame gating,
// reference continuity, parameter-set repair, slow-decode traces, the
// time-stamp ring's limit, and the stop flag.
#include "video_engine/video_coding/generic_decoder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/video_coding/frame_buffer.h"
#include "video_engine/video_coding/session_info.h"
#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_coding/timing.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace generic_decoder_test {

using namespace oxe_engine;
using vcm_fakes::AtomicClock;
using vcm_fakes::FakeDecoder;

// Runs hand-built H.264 frames through the generic decoder into a scripted codec, whose pictures
// return through the decoded-frame callback to a sink that notes their time stamps. The fixture
// wires this chain on one virtual clock, and the fake codec delivers from inside its decode call,
// so the sink is up to date when Decode returns. Tests tell a refusal before the codec from a
// codec failure by the return code, the codec's decode count and the trace lines. Most sequences
// open with a complete key frame, since delta frames are refused until one has been decoded.
class Sink : public VCMReceiveCallback {
 public:
  int32_t FrameToRender(VideoFrame& frame) override {
    timeStamps.push_back(frame.timeStamp);
    return 0;
  }
  std::vector<uint32_t> timeStamps;
};

// Builds one NAL unit: a four-byte start code, the header byte, then `payload` copies of `fill`.
// The result is 5 + payload bytes long, so Unit(0x67, 6, 0x42) gives 11.
std::vector<uint8_t> Unit(uint8_t header, size_t payload, uint8_t fill) {
  // Sized once and filled: GCC 12 at -O3 took a growing insert behind the
  // start code for a write past it (-Warray-bounds).
  std::vector<uint8_t> unit(5 + payload, fill);
  const uint8_t start[5] = {0, 0, 0, 1, header};
  std::copy(start, start + 5, unit.begin());
  return unit;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Connects codec, callback and sink the way a receive channel would, with the key-frame
// requirement on by default. Each instance starts with no key frame seen and no parameter sets
// remembered, so cases that need a closed gate build a new one.
struct DecoderFixture {
  explicit DecoderFixture(int32_t codecType = kVideoCodecH264, int32_t requireKeyFrame = 1)
      : clock(2000000),
        timing(1, 1, nullptr, &clock),
        callback(&timing, 1, &clock),
        generic(&codec, 1, 0, &clock) {
    // The codec advances the same clock the generic decoder is given, so a scripted decode time
    // shows up as elapsed time without any real waiting.
    codec.clock = &clock;
    VideoCodec settings;
    ClearVideoCodec(&settings);
    settings.codecType = codecType;
    settings.plType = 122;
    EXPECT_EQ(0, generic.InitDecode(&settings, 1, requireKeyFrame));
    generic.RegisterDecodeCompleteCallback(&callback);
    callback.SetUserReceiveCallback(&sink);
  }
  int32_t Decode(const std::vector<uint8_t>& bytes, int32_t codecFrameType, uint32_t ts,
                 bool complete = true) {
    // The image and the frame buffer point at these bytes instead of copying them. Holding them in
    // a member keeps them valid until the next Decode call replaces them.
    data = bytes;
    EncodedImage image(data.data(), static_cast<uint32_t>(data.size()),
                       static_cast<uint32_t>(data.size()));
    image._frameType = codecFrameType;
    image._timeStamp = ts;
    image._completeFrame = complete;
    VCMFrameBuffer frame(image);
    // Type, time stamp and completeness are set on the frame itself too, so the tests don't depend
    // on which of them the frame buffer takes over from the image.
    frame._frameType = codecFrameType;
    frame._timeStamp = ts;
    frame._completeFrame = complete;
    DecodedPictureSize size;
    const int32_t result = generic.Decode(frame, &size, 0);
    // Read after decoding, because parameter-set repair can lengthen the frame: a bare 17-byte
    // slice comes back as 11 + 8 + 17 = 36 bytes.
    lastFrameLength = frame._length;
    return result;
  }
  // Members are constructed in this order, not in that of the initializer list. The clock has to
  // stay ahead of timing and callback, and the codec ahead of generic, because their constructors
  // receive pointers to them.
  AtomicClock clock;
  VCMDecodeTiming timing;
  VCMDecodedFrameCallback callback;
  FakeDecoder codec;
  VCMGenericDecoder generic;
  Sink sink;
  std::vector<uint8_t> data;
  uint32_t lastFrameLength = 0;
};

// The low five bits of the header byte are the NAL unit type: 0x67 gives 7 (SPS), 0x68 gives 8
// (PPS), 0x65 gives 5 (IDR slice) and 0x41 gives 1 (non-IDR slice). The payloads are filler, which
// is enough because the fake codec never parses them.
const std::vector<uint8_t> kSps = Unit(0x67, 6, 0x42);
const std::vector<uint8_t> kPps = Unit(0x68, 3, 0xCE);
const std::vector<uint8_t> kIdr = Unit(0x65, 12, 0x88);
const std::vector<uint8_t> kSlice = Unit(0x41, 12, 0x9A);

TEST(GenericDecoderTest, FramesBeforeTheFirstKeyFrameAreRefused) {
  struct Case {
    const char* name;
    int32_t codecFrameType;
    int32_t expected;
    int decodes;
  };
  const Case cases[] = {
      {"delta first", kCodecFrameDelta, VCM_REQUEST_SLI, 0},
      {"alternate reference first", kCodecFrameAltRef, VCM_REQUEST_SLI, 0},
      {"golden passes the key-frame gate", kCodecFrameGolden, VCM_REQUEST_SLI, 0},
      {"key frame", kCodecFrameKey, 0, 1},
  };
  for (const Case& c : cases) {
    // A new fixture for each row, so no row inherits a gate that an earlier key frame opened.
    DecoderFixture f;
    vci_testing::TraceLines trace;
    const bool key = c.codecFrameType == kCodecFrameKey;
    EXPECT_EQ(c.expected, f.Decode(key ? Join({kSps, kPps, kIdr}) : kSlice, c.codecFrameType,
                                   3000))
        << c.name;
    EXPECT_EQ(c.decodes, f.codec.decodes) << c.name;
    // The golden frame gets the same return code and also never reaches the codec, so only the
    // trace shows which check refused it. The key-frame gate writes the waiting line; the check
    // that stops the golden frame does not.
    const bool gated = c.codecFrameType == kCodecFrameDelta ||
                       c.codecFrameType == kCodecFrameAltRef;
    EXPECT_EQ(gated, trace.Saw("still waiting for IDR!!Failed!")) << c.name;
  }
  // After a key frame the chain is intact: a complete delta frame decodes.
  DecoderFixture f;
  ASSERT_EQ(0, f.Decode(Join({kSps, kPps, kIdr}), kCodecFrameKey, 3000));
  EXPECT_EQ(0, f.Decode(kSlice, kCodecFrameDelta, 6000));
  EXPECT_EQ(2, f.codec.decodes);
  // An incomplete delta frame breaks it: later deltas wait for a key frame.
  EXPECT_EQ(VCM_REQUEST_SLI, f.Decode(kSlice, kCodecFrameDelta, 9000, false));
  EXPECT_EQ(VCM_REQUEST_SLI, f.Decode(kSlice, kCodecFrameDelta, 12000));
  // Still 2: both the incomplete frame and the complete one after it were turned away before the
  // codec.
  EXPECT_EQ(2, f.codec.decodes);
  EXPECT_EQ(0, f.Decode(Join({kSps, kPps, kIdr}), kCodecFrameKey, 15000));
  // With the key-frame requirement on, a run of delta frames after the key
  // frame decodes: the requirement is met once, not by every frame.
  for (uint32_t ts = 18000; ts < 30000; ts += 3000) {
    EXPECT_EQ(0, f.Decode(kSlice, kCodecFrameDelta, ts)) << ts;
  }
}

TEST(GenericDecoderTest, KeyFrameWithoutParameterSetsGetsTheRememberedPair) {
  DecoderFixture f;
  ASSERT_EQ(0, f.Decode(Join({kSps, kPps, kIdr}), kCodecFrameKey, 3000));
  EXPECT_EQ(static_cast<int32_t>(kSps.size()), f.generic.SpsLength());
  EXPECT_EQ(static_cast<int32_t>(kPps.size()), f.generic.PpsLength());
  f.clock.AdvanceMs(1000);
  // This frame is a slice without SPS or PPS, so the pair remembered from the first key frame has
  // to be put in front of it.
  ASSERT_EQ(0, f.Decode(kIdr, kCodecFrameKey, 6000));
  EXPECT_EQ(Join({kSps, kPps, kIdr}), f.codec.lastBytes)
      << "the decoder must see the remembered SPS and PPS in front of the slice";
  EXPECT_EQ(kSps.size() + kPps.size() + kIdr.size(), f.lastFrameLength);
}

TEST(GenericDecoderTest, OversizedParameterSetIsRefusedInBothVariants) {
  // Receive codec 1 repairs with the second variant, 9 with the first.
  for (int32_t codecType : {kVideoCodecH264, kVideoCodecH264Entry9}) {
    DecoderFixture f(codecType);
    ASSERT_EQ(0, f.Decode(Join({kSps, kPps, kIdr}), kCodecFrameKey, 3000));
    vci_testing::TraceLines trace;
    const std::vector<uint8_t> bigSps = Unit(0x67, 300 - 5, 0x42);  // 300 bytes with its code
    EXPECT_EQ(VCM_MEMORY, f.Decode(Join({bigSps, kPps, kIdr}), kCodecFrameKey, 6000))
        << "codec type " << codecType;
    EXPECT_TRUE(trace.Saw("sps pps error _spsLen 300")) << codecType;
    EXPECT_EQ(1, f.codec.decodes) << "the refused frame reaches no codec";
    // Still the 11 bytes of the first frame: the size check must come before anything is stored,
    // or a refused set would replace a usable one.
    EXPECT_EQ(static_cast<int32_t>(kSps.size()), f.generic.SpsLength())
        << "the remembered pair is kept";
  }
}

TEST(GenericDecoderTest, SlowDecodesAreTracedAboveThirtyMilliseconds) {
  for (int64_t ms : {30, 31}) {
    DecoderFixture f;
    // The limit is exclusive: a decode of exactly 30 ms writes no trace line, one of 31 ms writes
    // one.
    f.codec.decodeMs = ms;
    vci_testing::TraceLines trace;
    ASSERT_EQ(0, f.Decode(Join({kSps, kPps, kIdr}), kCodecFrameKey, 3000));
    EXPECT_EQ(ms > 30 ? 1 : 0, trace.Count("[Dec_status]")) << ms << " ms";
  }
}

TEST(GenericDecoderTest, RingHoldsFourteenFramesAndDropsTheOldestPicture) {
  DecoderFixture f;
  f.codec.deliver = false;  // an asynchronous decoder: pictures come later
  ASSERT_EQ(0, f.Decode(Join({kSps, kPps, kIdr}), kCodecFrameKey, 3000));
  // Adds time stamps 6000 to 48000, which with the key frame at 3000 makes sixteen decodes whose
  // pictures have not come back.
  for (uint32_t i = 1; i < 16; ++i) {
    ASSERT_EQ(0, f.Decode(kSlice, kCodecFrameDelta, 3000 + i * 3000));
  }
  vci_testing::TraceLines trace;
  // The test plays the asynchronous codec here and hands pictures straight to the callback, so
  // only the time stamp links them to the earlier decodes.
  DecodedImage picture;
  picture.width = 16;
  picture.height = 16;
  uint8_t pixels[16 * 16 * 3 / 2] = {};
  picture.buffer = pixels;
  picture.length = sizeof(pixels);
  picture.size = sizeof(pixels);
  // Sixteen frames in flight: the two oldest timings are forgotten (the
  // ring keeps 14). Their pictures are dropped, never matched with the
  // timing of a newer frame that reuses their table entry.
  picture._timeStamp = 3000;
  EXPECT_EQ(-1, f.callback.Decoded(picture, kCodecFrameKey));
  EXPECT_TRUE(trace.Saw("frameInfo == NULL"));
  picture._timeStamp = 3000 + 15 * 3000;
  EXPECT_EQ(0, f.callback.Decoded(picture, kCodecFrameDelta));
  ASSERT_EQ(1u, f.sink.timeStamps.size());
  EXPECT_EQ(3000u + 15 * 3000, f.sink.timeStamps[0]);
  // Taking the newest forgot every older entry on the way.
  picture._timeStamp = 3000 + 14 * 3000;
  // 45000 was among the fourteen timings still held, so this refusal comes from the match of 48000
  // just before it. The two calls must keep this order for the check to mean anything.
  EXPECT_EQ(-1, f.callback.Decoded(picture, kCodecFrameDelta));
}

TEST(GenericDecoderTest, StopFlagKeepsPicturesFromTheChannel) {
  DecoderFixture f;
  ASSERT_EQ(0, f.Decode(Join({kSps, kPps, kIdr}), kCodecFrameKey, 3000));
  EXPECT_EQ(1u, f.sink.timeStamps.size());
  f.callback.SetThreadStopFlag(1);
  vci_testing::TraceLines trace;
  // The flag acts in the callback, not in the decoder: the frame is still decoded and returns 0,
  // and only its picture is withheld from the sink.
  ASSERT_EQ(0, f.Decode(kSlice, kCodecFrameDelta, 6000));
  EXPECT_EQ(1u, f.sink.timeStamps.size());
  EXPECT_TRUE(trace.Saw("decode thread stop run! don't need display this frame!"));
  f.callback.SetThreadStopFlag(0);
  // No new key frame is needed, because the withheld frame was decoded and the reference chain
  // never broke.
  ASSERT_EQ(0, f.Decode(kSlice, kCodecFrameDelta, 9000));
  EXPECT_EQ(2u, f.sink.timeStamps.size());
}

TEST(GenericDecoderTest, FailedDecodesAreListedAndResetTheCodecOnRequest) {
  DecoderFixture f;
  // The fake codec uses up one result per decode: the key frame succeeds, the first delta fails,
  // and the second asks for a reset.
  f.codec.scriptedResults = {0, -1, VCM_DECODER_RESET};
  ASSERT_EQ(0, f.Decode(Join({kSps, kPps, kIdr}), kCodecFrameKey, 3000));
  EXPECT_EQ(-1, f.Decode(kSlice, kCodecFrameDelta, 6000));
  EXPECT_EQ(1, f.generic.ReferenceOk()) << "a failed delta frame keeps the chain";
  char list[512];
  ASSERT_EQ(0, f.generic.GetDecErrorFrameList(list, sizeof(list)));
  // The list holds the time stamp of each failed frame followed by a semicolon; the key frame at
  // 3000 succeeded and is absent.
  EXPECT_STREQ("6000;", list);
  EXPECT_EQ(VCM_DECODER_RESET, f.Decode(kSlice, kCodecFrameDelta, 9000));
  // The reset request is both returned to the caller and acted on, with one Reset call to the
  // codec.
  EXPECT_EQ(1, f.codec.resets);
}

TEST(GenericDecoderTest, EngineFrameTypesMapToCodecTypes) {
  // Engine type 8 (static picture) has no codec-level counterpart on the
  // way back: it becomes 4 (skipped), not 5.
  const int32_t engine[] = {3, 4, 5, 6, 0, 8, 7};
  const int32_t codec[] = {0, 1, 2, 3, 4, 4, 4};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(codec[i], EngineToCodecFrameType(engine[i])) << "engine type " << engine[i];
  }
}

TEST(GenericDecoderTest, SessionRecordStartsAndResetsToItsInitialValues) {
  std::vector<uint8_t> bytes = kIdr;
  EncodedImage image(bytes.data(), static_cast<uint32_t>(bytes.size()),
                     static_cast<uint32_t>(bytes.size()));
  VCMFrameBuffer frame(image);
  const VCMSessionInfo& s = frame.Session();
  const int32_t values[] = {s.SessionLength(), s.FrameKind(),   s.PacketCount(),
                            s.Markers(),       s.HighSequenceNumber(), s.FirstPacket(),
                            s.EmptyLow(),      s.EmptyHigh()};
  // In the order of the getters above: length and packet count start at 0, frame kind at 6 and the
  // other five at -1. The index printed on failure tells which getter differs.
  const int32_t expected[] = {0, 6, 0, -1, -1, -1, -1, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], values[i]) << i;
  EXPECT_EQ(0u, s.Word0());
  EXPECT_EQ(0u, s.Word1());
  EXPECT_EQ(0u, s.LowSequenceNumber());
  EXPECT_EQ(bytes.size(), frame._length) << "the frame buffer shares the image's bytes";
  // The same pointer, not a copy, so the byte vector has to outlive the frame buffer.
  EXPECT_EQ(bytes.data(), frame._buffer);
}

}  // namespace generic_decoder_test
