// The encoder object: bit-rate adaptation through the resolution selector
// down to the codec, stopping and resuming on a zero rate, the record the
// data callback receives, hooks, pause, the scope table and the recorder,
// with a codec that keeps to the codec contract.
#include "video_engine/video_engine/vie_encoder.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/hw_codec_backend.h"
#include "platform/graphics/gpu_texture.h"
#include "support/testing/wait_until.h"
#include "support/thread/rtc_latch.h"
#include "video_engine/system/textures_array.h"
#include "video_engine/video_coding/codec_list.h"
#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"

namespace vie_encoder_test {

using namespace oxe_engine;
using vcm_fakes::AtomicClock;
using vcm_fakes::FakeEncoder;

// The tests run a ViEEncoder on a clock they advance by hand, with a fake codec registered for
// this payload type. Most use EncoderFixture: Deliver pushes one raw picture in, and the checks
// look at what the codec was asked to do and at the records the data callback got. Rate tests go
// through SetBitrate, which picks a row of the scope table and passes a rate on to the codec. The
// recorder tests share a slot with the encoder and take turns through its state. The codec is
// registered before SetEncoder, and the session starts before frames are delivered.
constexpr uint8_t kPt = 122;

// The callback is a plain function, so the object travels as the user pointer and is cast back
// here. The vector has no lock, which suits frames that are encoded on the test's own thread; the
// texture test counts in an atomic instead.
struct Received {
  static void OnFrame(void* user, EncodedDataCallbackRecord* record) {
    auto* self = static_cast<Received*>(user);
    self->records.push_back(*record);
  }
  std::vector<EncodedDataCallbackRecord> records;
};

VideoCodec Codec(uint16_t width, uint16_t height) {
  VideoCodec codec;
  ClearVideoCodec(&codec);
  codec.codecType = kVideoCodecH264;
  codec.plType = kPt;
  codec.width = width;
  codec.height = height;
  codec.startBitrate = 500;
  codec.maxFramerate = 30;
  codec.keyInterval = 3600;
  return codec;
}

// A started encoder with one I420 picture ready to deliver. At the default size the picture takes
// 640 x 360 x 3 / 2 = 345600 bytes; its length is set separately from the allocation.
struct EncoderFixture {
  explicit EncoderFixture(uint16_t width = 640, uint16_t height = 360)
      : clock(7000000), encoder(1, 0, 1, nullptr, &clock) {
    // Makes the fake codec hand out encoded data; the tests that count received records depend on
    // it.
    codec.emit = true;
    encoder.Vcm()->RegisterExternalEncoder(&codec, kPt, 0);
    encoder.SetDataCallBack(&received, &Received::OnFrame);
    EXPECT_EQ(0, encoder.SetEncoder(Codec(width, height), 0));
    EXPECT_EQ(0, encoder.SetSessionStarting(1));
    frame.width = width;
    frame.height = height;
    frame.VerifyAndAllocate(static_cast<uint32_t>(width) * height * 3 / 2);
    frame.SetLength(static_cast<uint32_t>(width) * height * 3 / 2);
    frame.rawType = kRawTypeI420;
  }
  void Deliver() {
    // 33 ms is about one frame at 30 fps. The clock moves before each picture, so render times
    // keep rising and the frame-rate thinning sees a steady camera.
    clock.AdvanceMs(33);
    frame.renderTimeMs = clock.NowMs();
    int32_t motion = 0;
    encoder.DeliverFrame(4097, frame, extra, 1, 0, &motion);
  }
  // Member order matters: the encoder holds pointers to the clock, codec and receiver, so they are
  // declared before it, built first and destroyed after it.
  AtomicClock clock;
  FakeEncoder codec;
  Received received;
  ViEEncoder encoder;
  VideoFrame frame;
  VideoFrame extra;
};

ViEScopeRecord TwoRows() {
  ViEScopeRecord scope;
  scope.maxWidth = 640;
  scope.maxHeight = 360;
  scope.rowCount = 2;
  // Columns are width, height, lowest and highest frame rate, lowest and highest kbit/s. The rate
  // ranges meet at 300, so 200 fits only the first row and 500 only the second.
  const uint32_t rows[2][6] = {{320, 180, 7, 15, 100, 300}, {640, 360, 10, 30, 300, 800}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 6; ++c) scope.rows[r][c] = rows[r][c];
  }
  return scope;
}

TEST(ViEEncoderTest, LowRateStepsDownAndTheStepUpWaitsForTheSeventhCall) {
  EncoderFixture f;
  f.encoder.SetScope(TwoRows());
  ASSERT_EQ(0, f.encoder.SetBitrate(200, 500));
  EXPECT_EQ(320u, f.encoder.ArsWidth());
  EXPECT_EQ(180u, f.encoder.ArsHeight());
  EXPECT_EQ(11u, f.encoder.ArsFrameRate()) << "7 + (15 - 7) x (200 - 100) / (300 - 100)";
  ASSERT_FALSE(f.codec.rates.empty());
  EXPECT_EQ(200u, f.codec.rates.back().bitRate) << "the codec runs at the selected rate";
  EXPECT_EQ(11u, f.codec.rates.back().frameRate);
  // At 500 kbit/s the larger row is sustainable, but the selector steps up
  // only on the seventh look (each at least the hold time apart).
  for (int call = 1; call <= 7; ++call) {
    // The clock moves by the full hold time before each call, so the time condition is met every
    // time and only the number of calls decides: 320 for calls 1 to 6, 640 at call 7.
    f.clock.AdvanceMs(SelectResolution::kStepUpHoldMs);
    f.encoder.SetBitrate(500, 1000);
    const uint32_t expected = call < 7 ? 320u : 640u;
    EXPECT_EQ(expected, f.encoder.ArsWidth()) << "call " << call;
  }
}

TEST(ViEEncoderTest, ZeroRateStopsEncodingAndTheNextRateResumesWithAKeyFrame) {
  EncoderFixture f;
  f.Deliver();
  ASSERT_EQ(1u, f.received.records.size());
  f.clock.AdvanceMs(3000);
  f.encoder.SetBitrate(0, 500);
  EXPECT_EQ(0, f.encoder.NeedToEncode());
  // Both counters are taken after the stop. The five pictures that follow must change neither,
  // which shows they are turned away before counting and not merely left unencoded.
  const uint64_t delivered = f.encoder.FramesDelivered();
  const size_t encoded = f.codec.requestedTypes.size();
  for (int i = 0; i < 5; ++i) f.Deliver();
  EXPECT_EQ(delivered, f.encoder.FramesDelivered()) << "frames are not even counted";
  EXPECT_EQ(encoded, f.codec.requestedTypes.size());
  vci_testing::TraceLines trace;
  f.encoder.SetBitrate(300, 500);
  EXPECT_TRUE(trace.Saw("Recover deliver frame to encode channelId(0)"));
  EXPECT_EQ(1, f.encoder.NeedToEncode());
  f.Deliver();
  EXPECT_EQ(kCodecFrameKey, f.codec.requestedTypes.back()) << "encoding resumes with a key frame";
  // The same key frame in the record's own numbering, where 0 means key.
  EXPECT_EQ(0, f.received.records.back().frameType);
}

TEST(ViEEncoderTest, LevelsWithoutARateRangeChooseTheSizeButKeepTheTarget) {
  // What the encoder parameters alone configure: sizes and frame rates,
  // bit-rate columns 0.
  EncoderFixture f;
  ViEScopeRecord scope = TwoRows();
  // Clears the two rate columns. Interpolating a frame rate divides by the width of that range,
  // here 0 - 0, so such a level has to be handled without it and its highest frame rate, 30, is
  // expected.
  for (uint32_t r = 0; r < scope.rowCount; ++r) scope.rows[r][4] = scope.rows[r][5] = 0;
  f.encoder.SetScope(scope);
  f.encoder.SetBitrate(450, 1000);
  EXPECT_EQ(1, f.encoder.NeedToEncode()) << "a level without a range must not stop the stream";
  EXPECT_EQ(640u, f.encoder.ArsWidth());
  EXPECT_EQ(360u, f.encoder.ArsHeight());
  ASSERT_FALSE(f.codec.rates.empty());
  EXPECT_EQ(450u, f.codec.rates.back().bitRate);
  EXPECT_EQ(30u, f.codec.rates.back().frameRate) << "the level's top frame rate";
}

// SetScope is never called, so the selected size must be the one given to SetEncoder, and the
// codec must still move from its start rate of 500 to 400.
TEST(ViEEncoderTest, WithoutAScopeTableTheRateAppliesAtTheCodecSize) {
  EncoderFixture f;
  f.encoder.SetBitrate(400, 1000);
  EXPECT_EQ(1, f.encoder.NeedToEncode()) << "no scope table must not stop the stream";
  EXPECT_EQ(640u, f.encoder.ArsWidth());
  EXPECT_EQ(360u, f.encoder.ArsHeight());
  ASSERT_FALSE(f.codec.rates.empty());
  EXPECT_EQ(400u, f.codec.rates.back().bitRate);
}

TEST(ViEEncoderTest, ScopeRecordIsCutToElevenRows) {
  EncoderFixture f;
  ViEScopeRecord scope;
  scope.maxWidth = 1280;
  scope.maxHeight = 720;
  // The record claims 14 rows, but the loop below fills no more than the array holds. SetScope
  // must cut the count before it walks the rows; it traces one "streamBitrate:" line per row,
  // hence the 11.
  scope.rowCount = 14;
  for (uint32_t r = 0; r < ViEScopeRecord::kMaxRows; ++r) {
    const uint32_t row[6] = {160 + 40 * r, 90 + 20 * r, 5, 30, 50 + 50 * r, 100 + 50 * r};
    for (int c = 0; c < 6; ++c) scope.rows[r][c] = row[c];
  }
  vci_testing::TraceLines trace;
  f.encoder.SetScope(scope);
  EXPECT_EQ(11, trace.Count("streamBitrate:"));
}

TEST(ViEEncoderTest, RecordFrameTypesAndPayloadLimit) {
  const int32_t types[] = {3, 4, 5, 6, 0, 8, 7};
  // Types 3, 4 and 6 become 0, 1 and 2. Type 5 and the values without a match of their own, here
  // 0, 7 and 8, become 3.
  const int32_t expected[] = {0, 1, 3, 2, 3, 3, 3};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(expected[i], EncodedRecordFrameType(types[i])) << "coding-module type " << types[i];
  }
  EncoderFixture f;
  EXPECT_EQ(1940u, f.encoder.MaxPayload());
  int32_t motion = 0;
  f.frame.renderTimeMs = 1;
  // The source count comes in with the frame and is used when SetEncoder runs again, so this order
  // is needed. Each contributing source takes 4 bytes in the RTP header: 1940 - 3 x 4 = 1928.
  f.encoder.DeliverFrame(4097, f.frame, f.extra, 3, 0, &motion);  // three contributing sources
  ASSERT_EQ(0, f.encoder.SetEncoder(Codec(640, 360), 0));
  EXPECT_EQ(1928u, f.encoder.MaxPayload());
}

// The frame is passed by reference, so the length written here is what the encoder goes on with.
// The old length is kept first, to show the hook saw the codec's full output.
class ShorteningHook : public DataHook {
 public:
  void OutputHookData(DataHookFrame& frame) override {
    seenLength = frame.length;
    frame.length = 3;
  }
  uint32_t seenLength = 0;
};

TEST(ViEEncoderTest, OutputHookShortensAndPauseDropsAtSendData) {
  EncoderFixture f;
  ShorteningHook hook;
  f.encoder.RegisterEncOutputDataHook(&hook);
  f.Deliver();
  ASSERT_EQ(1u, f.received.records.size());
  EXPECT_EQ(f.codec.output.size(), hook.seenLength);
  EXPECT_EQ(3u, f.received.records[0].length) << "the record carries the hook's length";
  // The hook is declared after the fixture and is destroyed before it, so the encoder must let go
  // of it first.
  f.encoder.DeregisterEncOutputDataHook();

  // A frame already in the codec when the object pauses is dropped at
  // SendData.
  EncodedFrameInfo info;
  info.frameType = kEngineFrameDelta;
  info.length = 4;
  uint8_t bytes[4] = {0, 0, 1, 0x41};
  f.encoder.Pause();
  vci_testing::TraceLines trace;
  // SendData answers 0 for a dropped packet too; the drop shows only in the trace and in the
  // record count staying at 1. The same call after Restart adds the second record.
  EXPECT_EQ(0, f.encoder.SendData(bytes, sizeof(bytes), &info));
  EXPECT_TRUE(trace.Saw("Paused, don't send this packet"));
  EXPECT_EQ(1u, f.received.records.size());
  f.encoder.Restart();
  EXPECT_EQ(0, f.encoder.SendData(bytes, sizeof(bytes), &info));
  EXPECT_EQ(2u, f.received.records.size());
}

TEST(ViEEncoderTest, TargetSizeFollowsThePictureUnlessTheResizeModeFixesIt) {
  struct Case {
    int32_t mode;
    uint32_t expectedWidth;
  };
  const Case cases[] = {{1, 360}, {4, 640}, {5, 640}};
  for (const Case& c : cases) {
    EncoderFixture f;
    f.encoder.SetResizeMode(c.mode);
    // A portrait camera picture.
    f.frame.width = 360;
    // Width and height are swapped, so the picture still needs 345600 bytes and the fixture's
    // buffer fits as it is. Mode 1 takes the picture's width, 360; modes 4 and 5 keep the codec's
    // 640.
    f.frame.height = 640;
    f.Deliver();
    EXPECT_EQ(c.expectedWidth, f.codec.lastImage._outputWidth) << "resize mode " << c.mode;
  }
}

// Frames reach the codec through the processing module's preprocessor:
// scaled to the send size, thinned to the codec's frame rate, mirrored
// when the codec asks for it.
TEST(ViEEncoderTest, FramesAreScaledThinnedAndMirroredOnTheWayToTheCodec) {
  struct Case {
    const char* name;
    uint16_t frameWidth;
    uint16_t frameHeight;
    uint32_t maxFramerate;
    int32_t mirror;
    size_t minEncoded;
    size_t maxEncoded;
  };
  const int frames = 60;  // two seconds at 30 fps
  // 60 steps of 33 ms make 1.98 s, so at 15 fps about 30 pictures should get through. The bounds
  // of 25 to 40, and 55 to 60 at full rate, leave room for how the thinning starts and rounds.
  const Case cases[] = {
      {"1280x720 scaled to 640x360", 1280, 720, 30, 0, 55, 60},
      {"30 fps thinned to 15", 640, 360, 15, 0, 25, 40},
      {"mirrored", 640, 360, 30, 1, 55, 60},
  };
  for (const Case& c : cases) {
    EncoderFixture f(640, 360);
    VideoCodec codec = Codec(640, 360);
    codec.maxFramerate = c.maxFramerate;
    codec.bMirrorY = c.mirror;
    ASSERT_EQ(0, f.encoder.SetEncoder(codec, 0)) << c.name;
    f.frame.width = c.frameWidth;
    f.frame.height = c.frameHeight;
    const uint32_t length = static_cast<uint32_t>(c.frameWidth) * c.frameHeight * 3 / 2;
    f.frame.VerifyAndAllocate(length);
    f.frame.SetLength(length);
    uint8_t* bytes = f.frame.Buffer();
    for (uint32_t i = 0; i < length; ++i) bytes[i] = 128;
    // Only the top luma row gets a ramp; the rest stays 128. In the mirrored case it runs from 16
    // at x = 0 to 16 + 639 / 4 = 175 at x = 639, so its two ends tell left from right. The wider
    // picture's ramp wraps past 255 but is not compared.
    for (uint32_t x = 0; x < c.frameWidth; ++x) bytes[x] = static_cast<uint8_t>(16 + x / 4);
    const size_t before = f.codec.requestedTypes.size();
    for (int i = 0; i < frames; ++i) {
      f.Deliver();
      if (i == 0 && c.mirror != 0) {
        ASSERT_NE(f.codec.lastImage._buffer, nullptr) << c.name;
        // Mirrored, the first byte is the source's x = 639 (175) and the last its x = 0 (16). The
        // first picture is enough, since all pictures of a case have the same content.
        EXPECT_EQ(f.codec.lastImage._buffer[0], 16 + 639 / 4) << c.name << ": left is right";
        EXPECT_EQ(f.codec.lastImage._buffer[639], 16) << c.name;
      }
    }
    const size_t encoded = f.codec.requestedTypes.size() - before;
    EXPECT_GE(encoded, c.minEncoded) << c.name;
    EXPECT_LE(encoded, c.maxEncoded) << c.name;
    EXPECT_EQ(f.codec.lastImage._width, 640u) << c.name;
    EXPECT_EQ(f.codec.lastImage._height, 360u) << c.name;
  }
}

TEST(ViEEncoderTest, SettersRefuseOutOfRangeValues) {
  EncoderFixture f;
  EXPECT_EQ(0, f.encoder.SetCaptureConnection(1));
  EXPECT_EQ(-1, f.encoder.SetCaptureConnection(2));
  // The refused 2 must leave the earlier 1 in place.
  EXPECT_EQ(1, f.encoder.GetCaptureConnection());
  EXPECT_EQ(-1, f.encoder.SetChrEncoderParams(nullptr));
  EXPECT_EQ(-1, f.encoder.EncodeFrame(nullptr, 0, 0, 0, 0));
}

TEST(ViEEncoderTest, MotionLevels) {
  struct Case {
    double a, b;
    int32_t level;
  };
  // The pairs starting with 0.2 walk through all levels: 0.05 gives 0, 0.3 gives 1, 1.0 gives 2,
  // 3.9 gives 3 and 4.0 gives 4, so 4.0 already belongs to the top level. With 0.8 the level is 4
  // even beside a 0.
  const Case cases[] = {{0.5, 2, 3}, {0.2, 0.05, 0}, {0.8, 0, 4}, {0.8, 10, 4}, {0.2, 0.3, 1},
                        {0.2, 1.0, 2}, {0.2, 3.9, 3}, {0.2, 4.0, 4}, {0.35, 1.5, 2}, {0.5, 4.5, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.level, MotionLevel(c.a, c.b)) << "a " << c.a << " b " << c.b;
  }
}

// A coding-module encoder whose motion measures say "level 4".
class MeasuringEncoder : public FakeEncoder {
 public:
  // These values give level 4, while the pre-analyser must answer 0 for a still picture. The level
  // therefore tells which of the two did the measuring.
  void GetEncodedFrameInfo(double* ratio, double* magnitude) override {
    *ratio = 0.8;
    *magnitude = 5.0;
  }
};

// Whether the platform offers the hardware H.264 encoder, for one case.
struct HardwareH264 {
  // The codec list and the platform's codecs are reset before the case and again after it, so one
  // case's choice of hardware does not carry over into the next or into other tests.
  explicit HardwareH264(bool available) {
    VCMCodecList::ResetForTesting();
    platform::codec::HwCodecReset();
    if (available) platform::codec::HwCodecSetBackend(platform::codec::kHwBackendFake);
  }
  ~HardwareH264() {
    VCMCodecList::ResetForTesting();
    platform::codec::HwCodecReset();
  }
};

// A textured I420 picture of width x height.
void TexturedPicture(VideoFrame& frame, uint32_t width, uint32_t height) {
  const uint32_t length = width * height * 3 / 2;
  frame.width = width;
  frame.height = height;
  frame.VerifyAndAllocate(length);
  frame.SetLength(length);
  uint8_t* bytes = frame.Buffer();
  for (uint32_t i = 0; i < length; ++i) bytes[i] = 128;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Gives neighbouring pixels very different values, for example 37 at (1, 0) and 126 at (1,
      // 1), so a shifted picture would not look like a still one. The pattern depends on position
      // alone and is the same on each call.
      bytes[y * width + x] = static_cast<uint8_t>(((x * 37) ^ (y * 91)) & 0xFF);
    }
  }
}

// The hardware H.264 encoder gives no motion measures of its own: with it
// the encoder object measures pictures with its own pre-analyser; without
// it (or with another codec) the coding module's encoder answers.
TEST(ViEEncoderTest, HardwareH264MeasuresMotionWithItsOwnPreAnalyser) {
  struct Case {
    const char* name;
    bool hardware;
    int32_t codecType;
    bool analyser;
  };
  const Case cases[] = {
      {"hardware H.264 on a device that has it", true, kVideoCodecH264Hard, true},
      {"hardware H.264 without the hardware", false, kVideoCodecH264Hard, false},
      {"software H.264", true, kVideoCodecH264, false},
  };
  for (const Case& c : cases) {
    // Declared first and so destroyed last: the platform is reset only after this case's encoder
    // is gone.
    HardwareH264 platformCodecs(c.hardware);
    vci_testing::TraceLines trace;
    AtomicClock clock(7000000);
    MeasuringEncoder codec;
    ViEEncoder encoder(1, 0, 1, nullptr, &clock);
    encoder.Vcm()->RegisterExternalEncoder(&codec, kPt, 0);
    VideoCodec settings = Codec(640, 360);
    settings.codecType = c.codecType;
    ASSERT_EQ(0, encoder.SetEncoder(settings, 0)) << c.name;
    ASSERT_EQ(0, encoder.SetSessionStarting(1)) << c.name;
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_EQ(c.analyser, encoder.PreAnalyserSize(&width, &height)) << c.name;
    EXPECT_EQ(c.analyser, trace.Saw("_motionhandle 0x")) << c.name;
    VideoFrame picture;
    TexturedPicture(picture, 640, 360);
    if (!c.analyser) {
      // The coding module's encoder answers 4 from the first picture on, as its measures need no
      // reference picture.
      EXPECT_EQ(4, encoder.MotionAnalyze(picture)) << c.name;
      EXPECT_EQ(4, encoder.MotionAnalyze(picture)) << c.name;
      continue;
    }
    EXPECT_EQ(640, width);
    EXPECT_EQ(360, height);
    encoder.MotionAnalyze(picture);  // the first picture has no reference
    EXPECT_EQ(0, encoder.MotionAnalyze(picture)) << "a still picture does not move";
    // A picture of another size remakes the analyser for it.
    VideoFrame small;
    TexturedPicture(small, 320, 180);
    encoder.MotionAnalyze(small);
    EXPECT_TRUE(trace.Saw("prea_width 640, prea_height 360 Width 320,Height 180"));
    ASSERT_TRUE(encoder.PreAnalyserSize(&width, &height));
    EXPECT_EQ(320, width);
    EXPECT_EQ(180, height);
    EXPECT_EQ(0, encoder.MotionAnalyze(small));
    // A picture shorter than its size is not read.
    small.SetLength(320 * 180);
    // The length now covers the 57600 luma bytes only, while a 320x180 I420 picture needs 86400.
    // The answer must be -1 and not a level.
    EXPECT_EQ(-1, encoder.MotionAnalyze(small));
  }
}

TEST(ViEEncoderTest, RecorderWaitsForAKeyFrameAndNeverOverfillsItsSlot) {
  EncoderFixture f;
  std::vector<uint8_t> buffer(kRecordSlotBytes);
  ViEEncodedRecordSlot slot;
  slot.data = buffer.data();
  f.encoder.InitRecordParams(&slot);
  f.encoder.StartRecord(0);
  uint8_t bytes[8] = {0, 0, 0, 1, 0x41, 1, 2, 3};
  vci_testing::TraceLines trace;
  // A frame that is given up still answers 0, so the caller sees no error; the slot simply stays
  // free until a key frame comes.
  EXPECT_EQ(0, f.encoder.RecordEncodedData(kEngineFrameDelta, 90, bytes, sizeof(bytes)));
  EXPECT_TRUE(trace.Saw("This frame is not keyframe, give up this frame data"));
  EXPECT_EQ(kEncRecordFree, slot.state.load());
  // The bytes are the same as before: the frame type passed in decides whether recording may
  // begin, not the data.
  EXPECT_EQ(0, f.encoder.RecordEncodedData(kEngineFrameKey, 180, bytes, sizeof(bytes)));
  EXPECT_EQ(kEncRecordFull, slot.state.load());
  EXPECT_EQ(sizeof(bytes), slot.length);
  EXPECT_EQ(180u, slot.timeStamp);
  // Plays the reader giving the slot back. Until then the slot is full and belongs to the reader.
  slot.state = kEncRecordReleased;
  // A frame larger than the slot's buffer is refused; the slot stays free.
  std::vector<uint8_t> huge(kRecordSlotBytes + 1);
  // One byte too many. A delta frame is allowed here because the key frame has already been
  // recorded, so the size is what refuses it.
  EXPECT_EQ(0, f.encoder.RecordEncodedData(kEngineFrameDelta, 270, huge.data(),
                                           static_cast<uint32_t>(huge.size())));
  EXPECT_EQ(kEncRecordFree, slot.state.load());
  slot.state = kEncRecordWriting;  // a write that never finished
  // A slot found in the writing state is an error, answered with -1 at once, unlike a slot being
  // read, which the writer waits for.
  EXPECT_EQ(-1, f.encoder.RecordEncodedData(kEngineFrameDelta, 360, bytes, sizeof(bytes)));
}

}  // namespace vie_encoder_test

namespace vie_encoder_test {
namespace texture_input {

using namespace oxe_engine;
using vcm_fakes::AtomicClock;
using vcm_fakes::FakeEncoder;
namespace gfx = platform::graphics;

// Atomic because the callback runs on the texture-encode thread while the test thread polls the
// count.
std::atomic<int> g_textureFrames{0};
void OnTextureFrame(void*, EncodedDataCallbackRecord*) { g_textureFrames.fetch_add(1); }

// Makes a texture filled with flat values. With two channels the even bytes get a and the odd ones
// b, which is the interleaved chroma layout of NV12. The caller has to release the result.
gfx::GpuTexture* Plane(int32_t width, int32_t height, int32_t channels, uint8_t a, uint8_t b) {
  gfx::GpuTexture* texture = gfx::GpuTextureCreate(gfx::GpuDeviceShared(), width, height,
                                                   channels, "plane");
  std::vector<uint8_t> texels(static_cast<size_t>(width) * height * channels);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = (channels == 2 && (i & 1)) ? b : a;
  gfx::GpuTextureReplaceRegion(texture, 0, 0, width, height, texels.data(),
                               static_cast<uint32_t>(width * channels));
  return texture;
}

struct TextureCase {
  const char* name;
  bool nv12;
  int32_t textureWidth;  // the send size is 64 x 32
  int32_t textureHeight;
};

// Texture frames reach the codec as I420 pictures of the send size read
// back from the GPU's textures (scaled when the textures are larger), on
// the texture-encode thread.
TEST(ViEEncoderTest, TextureFramesAreReadBackAndEncodedAtTheSendSize) {
  // Backs the shared GPU device with the CPU, so no real GPU is needed. It comes before the first
  // texture is made on that device and is undone at the end.
  gfx::GpuDeviceSetCpuBacked(true);
  const TextureCase cases[] = {
      {"I420 planes at the send size", false, 64, 32},
      {"NV12 planes twice the send size", true, 128, 64},
  };
  for (const TextureCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_textureFrames = 0;
    AtomicClock clock(9000000);
    FakeEncoder codec;
    codec.emit = true;
    {
      ViEEncoder encoder(1, 0, 1, nullptr, &clock);
      encoder.Vcm()->RegisterExternalEncoder(&codec, kPt, 0);
      encoder.SetDataCallBack(nullptr, &OnTextureFrame);
      VideoCodec settings = Codec(64, 32);
      settings.dataType = 1;  // texture input
      ASSERT_EQ(0, encoder.SetEncoder(settings, 0));
      ASSERT_EQ(0, encoder.SetSessionStarting(1));

      TexturesArray planes;
      const int32_t cw = c.textureWidth / 2;
      const int32_t ch = c.textureHeight / 2;
      // I420 uses three one-channel planes; NV12 uses luma and one two-channel chroma plane, so
      // its third entry is null and skipped below. Chroma planes are half the size in both
      // directions.
      gfx::GpuTexture* made[3] = {Plane(c.textureWidth, c.textureHeight, 1, 77, 77),
                                  c.nv12 ? Plane(cw, ch, 2, 100, 150) : Plane(cw, ch, 1, 100, 100),
                                  c.nv12 ? nullptr : Plane(cw, ch, 1, 150, 150)};
      for (int p = 0; p < 3; ++p) {
        if (made[p] == nullptr) continue;
        planes.SetTexture(made[p], p);
        gfx::GpuTextureRelease(made[p]);  // the array holds them now
      }
      ViETextureFrame frame;
      frame.nativeHandle = reinterpret_cast<uintptr_t>(&planes);
      frame.handleCount = planes.PlaneCount();
      frame.width = c.textureWidth;
      frame.height = c.textureHeight;
      clock.AdvanceMs(40);
      frame.arrivalTimeMs = clock.NowMs();
      encoder.DeliverTextureFrame(4097, frame, 0, 0, nullptr);
      planes.Clear();  // the encoder object holds its own references

      ASSERT_TRUE(rtc_testing::WaitUntil([] { return g_textureFrames.load() >= 1; }))
          << "the texture frame was encoded";
      // The picture is filled on the texture-encode thread, so it is looked at only after the wait
      // has seen an encoded frame arrive.
      const RawImage& image = codec.lastImage;
      ASSERT_EQ(64u, image._width);
      ASSERT_EQ(32u, image._height);
      ASSERT_NE(nullptr, image._buffer);
      EXPECT_EQ(77, image._buffer[0]) << "luma read back";
      EXPECT_EQ(100, image._buffer[64 * 32]) << "first chroma plane";
      // The second chroma plane starts after 2048 luma and 512 chroma bytes, at 2560. Chroma left
      // interleaved would have 100 there, as at any even offset, so 150 shows the NV12 plane was
      // split. Flat planes keep their values when scaled.
      EXPECT_EQ(150, image._buffer[64 * 32 + 32 * 16]) << "second chroma plane";
    }
  }
  gfx::GpuDeviceSetCpuBacked(false);
}

}  // namespace texture_input

// While the reader holds the slot the writer waits for it, without
// writing; the reader's release wakes it and the frame goes in.
TEST(ViEEncoderTest, RecorderWaitsForTheReaderToReleaseItsSlot) {
  EncoderFixture f;
  std::vector<uint8_t> buffer(kRecordSlotBytes);
  ViEEncodedRecordSlot slot;
  slot.data = buffer.data();
  f.encoder.InitRecordParams(&slot);
  f.encoder.StartRecord(0);
  // The test plays the reader and takes the slot before the writer thread exists, so the writer
  // cannot get in first.
  slot.state = kEncRecordReading;
  uint8_t bytes[8] = {0, 0, 0, 1, 0x65, 1, 2, 3};
  rtc_thread::Latch calling;
  rtc_thread::Latch written;
  // 99 is not an answer expected from the recorder, so a result that was never stored fails the
  // check for 0.
  std::atomic<int32_t> result{99};
  std::thread writer([&] {
    calling.CountDown();
    result = f.encoder.RecordEncodedData(kEngineFrameKey, 450, bytes, sizeof(bytes));
    written.CountDown();
  });
  ASSERT_TRUE(calling.Wait(10000));
  // The latch opens just before the call, so the writer may be about to enter or already waiting.
  // The slot must look untouched in either case.
  EXPECT_EQ(kEncRecordReading, slot.state.load()) << "the writer took a slot the reader holds";
  EXPECT_EQ(0u, slot.length);
  // This assignment is the reader's whole release; the test does nothing else to wake the writer.
  slot.state = kEncRecordReleased;
  EXPECT_TRUE(written.Wait(10000)) << "the release did not wake the writer";
  writer.join();
  EXPECT_EQ(0, result.load());
  EXPECT_EQ(kEncRecordFull, slot.state.load());
  EXPECT_EQ(450u, slot.timeStamp);
  EXPECT_EQ(sizeof(bytes), slot.length);
}

}  // namespace vie_encoder_test
