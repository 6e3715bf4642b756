// The generic encoder: key-frame timing rules, the rate dead band, the
// encoded-frame callback's frame record and the SEI removal of hardware
// H.264 output, the NAL-unit walk it relies on, and the hold a frame
// input keeps an encoder's output in while it holds the send lock.
#include "video_engine/video_coding/generic_encoder.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/media_optimization.h"
#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_coding/tests/trace_lines.h"

namespace generic_encoder_test {

using namespace oxe_engine;
using vcm_fakes::AtomicClock;
using vcm_fakes::FakeEncoder;

// Drives the generic encoder and its output path through test doubles and checks what comes out at
// the far end. The rate and key-frame tests run a VCMGenericEncoder over a fake codec and a
// hand-moved clock, then read the codec's record of requests. The callback tests skip the encoder:
// they hand built EncodedImage objects to VCMEncodedFrameCallback, which passes them to a
// transport double that records them. The hold tests put a VCMEncoderOutputHold in front of that
// path and compare what has arrived during the hold, after Deliver and after its destructor. The
// NAL walk is tested alone on byte arrays.
class RecordingTransport : public VCMPacketizationCallback {
 public:
  void AddMotionValue(int32_t) override {}
  void TakeDropRequest(int32_t*) override {}
  // Each frame's info is copied into infos, but bytes is overwritten, so it shows the latest frame
  // alone. The byte count comes from info->length, so a length that was not corrected after a
  // rewrite of the picture would show up in both records.
  int32_t SendData(uint8_t* data, uint32_t, EncodedFrameInfo* info) override {
    infos.push_back(*info);
    bytes.assign(data, data + info->length);
    return result;
  }
  std::vector<EncodedFrameInfo> infos;
  std::vector<uint8_t> bytes;
  // Handed back from SendData; a test sets it to a non-zero code to play a transport that refuses
  // the frame.
  int32_t result = 0;
};

// The 500 kbit/s and 30 fps are the starting point the dead-band cases are measured from, so
// changing them here changes which of those cases reach the codec. The interval is in seconds: 3
// reads back as 3000 from KeyFrameIntervalMs.
VideoCodec Settings(int32_t keyIntervalSeconds) {
  VideoCodec codec;
  ClearVideoCodec(&codec);
  codec.codecType = kVideoCodecH264;
  codec.plType = 122;
  codec.width = 640;
  codec.height = 360;
  codec.startBitrate = 500;
  codec.maxFramerate = 30;
  codec.keyInterval = keyIntervalSeconds;
  return codec;
}

struct EncoderFixture {
  EncoderFixture() : clock(1000000), generic(&codec, 1, 0, &clock) {
    // An hour between periodic key frames keeps that rule out of tests that advance the clock by a
    // second at most, so a key frame seen there comes from the request or the size change.
    VideoCodec settings = Settings(3600);
    EXPECT_EQ(0, generic.InitEncode(&settings, 1, 1440));
    frame.width = 640;
    frame.height = 360;
  }
  // Encodes one frame of the requested engine type; answers what the codec
  // was asked for (codec-level type).
  int32_t EncodeOne(int32_t engineType) {
    // Encode takes the type through a pointer, so a local copy is passed and the caller's argument
    // stays as it was.
    int32_t type = engineType;
    generic.Encode(frame, nullptr, &type, 0);
    return codec.requestedTypes.back();
  }
  // The clock and the codec stand before the encoder because members are built in declaration
  // order and destroyed in reverse. The encoder holds pointers to both, so they must exist before
  // it and go after it.
  AtomicClock clock;
  FakeEncoder codec;
  VCMGenericEncoder generic;
  VideoFrame frame;
};

TEST(GenericEncoderTest, KeyFrameRequestWithinASecondOfTheLastBecomesDelta) {
  EncoderFixture f;
  vci_testing::TraceLines trace;
  // The first frame sets the size: its "resolution changed" rule restarts
  // the interval, so key-frame timing starts from it.
  EXPECT_EQ(kCodecFrameKey, f.EncodeOne(kEngineFrameKey));
  f.clock.AdvanceMs(400);
  EXPECT_EQ(kCodecFrameDelta, f.EncodeOne(kEngineFrameKey))
      << "a second key frame 400 ms after the first must go out as delta";
  EXPECT_EQ(1, trace.Count("keyFrameTimeInterval is less than 1000, encode kVideoFrameDelta"));
  // 400 + 600 puts this request exactly 1000 ms after the first key frame. It also shows that the
  // frame sent as delta did not restart the timing: counted from there, only 600 ms would have
  // passed and this one would be delta too.
  f.clock.AdvanceMs(600);
  EXPECT_EQ(kCodecFrameKey, f.EncodeOne(kEngineFrameKey)) << "1000 ms later a request passes";
}

TEST(GenericEncoderTest, PeriodicKeyFrameFollowsTheInterval) {
  AtomicClock clock(500000);
  FakeEncoder codec;
  VCMGenericEncoder generic(&codec, 1, 0, &clock);
  VideoCodec settings = Settings(3);
  ASSERT_EQ(0, generic.InitEncode(&settings, 1, 1440));
  EXPECT_EQ(3000u, generic.KeyFrameIntervalMs());
  VideoFrame frame;
  frame.width = 320;
  frame.height = 180;
  struct Step {
    int64_t advanceMs;
    int32_t expected;
  };
  // Delta requests every 1 s: the first frame starts the interval; the
  // frame 3000 ms after the last key frame is made a key frame.
  const Step steps[] = {{0, kCodecFrameDelta},
                        {1000, kCodecFrameDelta},
                        {1000, kCodecFrameDelta},
                        {999, kCodecFrameDelta},
                        {1, kCodecFrameKey},
                        {2999, kCodecFrameDelta},
                        {1, kCodecFrameKey}};
  // Time since the interval began runs 0, 1000, 2000, 2999, 3000: the 999 and 1 steps place the
  // change exactly at 3000. The forced key frame restarts the count, so the next one comes after a
  // further 2999 + 1 ms.
  int i = 0;
  for (const Step& step : steps) {
    clock.AdvanceMs(step.advanceMs);
    int32_t type = kEngineFrameDelta;
    generic.Encode(frame, nullptr, &type, 0);
    EXPECT_EQ(step.expected, codec.requestedTypes.back()) << "step " << i;
    ++i;
  }
}

TEST(GenericEncoderTest, RateChangesInsideTheDeadBandAreNotPassedOn) {
  EncoderFixture f;
  struct Case {
    uint32_t bitRate;
    uint32_t frameRate;
    bool reachesCodec;
  };
  // The distance is taken from the last rate passed on, not from the last one asked for. After 510
  // goes through, 500 and 496 are 10 and 14 away and are held back; 495 is 15 away and passes,
  // though it is only 1 below the request before it. The cases therefore depend on their order.
  const Case cases[] = {
      {510, 15, true},   // frame rate differs from the start settings' 30
      {500, 15, false},  // 10 kbit/s apart, same frame rate
      {496, 15, false},  // 14 apart
      {495, 15, true},   // 15 apart
      {495, 20, true},   // frame rate changed
  };
  size_t calls = 0;
  for (const Case& c : cases) {
    // SetRates answers 0 for a held-back change as well, so the size of the codec's list is what
    // tells the two outcomes apart.
    EXPECT_EQ(0, f.generic.SetRates(c.bitRate, c.frameRate));
    if (c.reachesCodec) ++calls;
    EXPECT_EQ(calls, f.codec.rates.size()) << c.bitRate << "/" << c.frameRate;
  }
}

TEST(GenericEncoderTest, EncodedCallbackFillsTheRecordAndFeedsTheMediaOptimisation) {
  AtomicClock clock(1000000);
  VCMMediaOptimization mediaOpt(1, &clock);
  VCMEncodedFrameCallback callback(1);
  RecordingTransport transport;
  uint8_t bytes[] = {0, 0, 0, 1, 0x65, 1, 2, 3};
  EncodedImage image(bytes, sizeof(bytes), sizeof(bytes));
  image._frameType = kCodecFrameKey;
  image._encodedWidth = 320;
  image._encodedHeight = 144;
  image._timeStamp = 9000;
  // This call has to come before SetTransportCallback, since a missing transport is what yields
  // -7. Media optimisation is not a precondition in the same way: later tests never register one
  // and still get 0.
  EXPECT_EQ(-7, callback.Encoded(image, nullptr, nullptr)) << "no transport registered yet";
  callback.SetTransportCallback(&transport);
  callback.SetMediaOpt(&mediaOpt, nullptr);
  callback.SetPayloadType(122);
  ASSERT_EQ(0, callback.Encoded(image, nullptr, nullptr));
  ASSERT_EQ(1u, transport.infos.size());
  EXPECT_EQ(kEngineFrameKey, transport.infos[0].frameType);
  EXPECT_EQ(9000u, transport.infos[0].timeStamp);
  EXPECT_EQ(122, transport.infos[0].payloadType);
  EXPECT_EQ(static_cast<int32_t>(sizeof(bytes)), transport.infos[0].length);
  uint32_t keys = 0;
  uint32_t deltas = 0;
  mediaOpt.SentFrameCount(&keys, &deltas);
  EXPECT_EQ(1u, keys) << "the media optimisation counts every frame sent";
  transport.result = -3;
  EXPECT_EQ(-3, callback.Encoded(image, nullptr, nullptr)) << "a refused frame reports the code";
}

TEST(GenericEncoderTest, ResolutionClassAndFrameTypeTables) {
  struct Size {
    uint32_t w, h;
    int32_t cls;
  };
  // The class does not follow from the area: 361x100 has 36100 pixels against 172800 for 360x480,
  // yet it lands in class 0 and the larger one in class 1.
  const Size sizes[] = {{320, 144, 1}, {144, 176, 2}, {480, 480, 0}, {360, 480, 1}, {361, 100, 0}};
  for (const Size& s : sizes) {
    EXPECT_EQ(s.cls, ResolutionClass(s.w, s.h)) << s.w << "x" << s.h;
  }
  // Read column by column with the codec array below: 0 to 3 and 5 map to the value plus 3, while
  // 4, 6 and the out-of-range -1 all give 0.
  const int32_t engine[] = {3, 4, 5, 6, 0, 8, 0, 0};
  const int32_t codec[] = {0, 1, 2, 3, 4, 5, 6, -1};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(engine[i], EncodedToEngineFrameType(codec[i])) << codec[i];
  }
}

TEST(GenericEncoderTest, HardwareOutputLosesItsFirstSeiAndTheIdrGetsAFourByteStartCode) {
  VCMEncodedFrameCallback callback(1);
  RecordingTransport transport;
  callback.SetTransportCallback(&transport);
  std::vector<uint8_t> bytes = {0, 0, 0, 1, 0x67, 0x42, 0x00,   // SPS
                                0, 0, 0, 1, 0x68, 0xCE,         // PPS
                                0, 0, 0, 1, 0x06, 0x05, 0x01,   // SEI
                                0, 0, 1, 0x65, 0x88, 0x84};     // IDR
  // The length is taken before the resize so the four extra bytes count as buffer room, not as
  // picture data. The rewrite changes the size from 26 to 20: the 7-byte SEI unit goes and the IDR
  // start code grows by one.
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  bytes.resize(length + 4);
  EncodedImage image(bytes.data(), length, static_cast<uint32_t>(bytes.size()));
  image._codecType = kVideoCodecH264Hard;
  image._frameType = kCodecFrameKey;
  ASSERT_EQ(0, callback.Encoded(image, nullptr, nullptr));
  const std::vector<uint8_t> expected = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0, 0, 0, 1, 0x68, 0xCE,
                                         0, 0, 0, 1, 0x65, 0x88, 0x84};
  EXPECT_EQ(expected, transport.bytes);
  ASSERT_EQ(1u, transport.infos.size());
  EXPECT_EQ(static_cast<int32_t>(expected.size()), transport.infos[0].length);

  // Bytes that are not a byte stream are not sent at all.
  uint8_t junk[] = {1, 2, 3, 4, 5, 6};
  EncodedImage bad(junk, sizeof(junk), sizeof(junk));
  // The hardware codec type brings in the byte-stream check. The hold tests send buffers without a
  // start code, leave the type alone, and get 0.
  bad._codecType = kVideoCodecH264Hard;
  EXPECT_EQ(-1, callback.Encoded(bad, nullptr, nullptr));
  EXPECT_EQ(1u, transport.infos.size());
}

TEST(GenericEncoderTest, NalWalkReadsUnitsAndSvcExtensions) {
  H264Informations walk;
  H264Informations::Result result;
  const std::vector<uint8_t> stream = {0, 0, 0, 1, 0x67, 0x11,        // SPS, 4-byte code
                                       0, 0, 1, 0x6E, 0xC5, 0x92, 0x64,  // prefix unit (14)
                                       0, 0, 1, 0x41, 0x9A, 0, 0};     // slice + trailing zeros
  ASSERT_EQ(0, walk.Parse(stream.data(), static_cast<uint32_t>(stream.size()), &result));
  ASSERT_EQ(3, result.numNalUnits);
  EXPECT_EQ(4, result.units[0].startCodeLength);
  // The size leaves out the start code but includes the header byte: 0x67 and 0x11. The reference
  // value is the header masked in place, 0x67 & 0x60 = 96, not shifted down.
  EXPECT_EQ(2, result.units[0].size);
  EXPECT_EQ(96, result.units[0].refValue);
  EXPECT_EQ(14, result.units[1].type);
  EXPECT_EQ(1, result.units[1].idrFlag);        // 0xC5: bit 6
  EXPECT_EQ(5, result.units[1].priorityId);     // low 6 bits
  // This and the next two values share the byte 0x92, binary 1 001 0010: top bit 1, next three
  // bits 1, low four bits 2.
  EXPECT_EQ(1, result.units[1].noInterLayerPred);
  EXPECT_EQ(1, result.units[1].dependencyId);
  EXPECT_EQ(2, result.units[1].qualityId);
  EXPECT_EQ(3, result.units[1].temporalId);     // 0x64 >> 5
  EXPECT_EQ(1, result.units[2].type);
  EXPECT_EQ(0x40, result.units[2].refValue);
  EXPECT_EQ(4, result.units[2].size) << "the last unit runs to the end of the buffer";

  struct Bad {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // One bad unit refuses the whole buffer: in the last row the 0x65 unit is complete, yet the
  // start code at the end makes Parse answer -1. In the truncated row 0x74 is type 20, whose
  // extension needs three bytes where two are left.
  const Bad bad[] = {
      {"too short", {0, 0, 1}},
      {"no start code", {1, 2, 3, 4, 5}},
      {"junk before the first unit", {7, 0, 0, 1, 0x65, 1}},
      {"truncated SVC extension", {0, 0, 1, 0x74, 0x80, 0x10}},
      {"start code with nothing behind", {0, 0, 1, 0x65, 0, 0, 1}},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(-1, walk.Parse(b.bytes.data(), static_cast<uint32_t>(b.bytes.size()), &result))
        << b.name;
  }
  EXPECT_EQ(-1, walk.Parse(nullptr, 10, &result));
}

// What reaches the encoder object, in order: "picture <first byte>
// <length>" or "failure <code>".
class OrderTransport : public VCMPacketizationCallback, public VCMHardEncoderErrorNotify {
 public:
  void AddMotionValue(int32_t) override {}
  void TakeDropRequest(int32_t*) override {}
  int32_t SendData(uint8_t* data, uint32_t, EncodedFrameInfo* info) override {
    // Pictures and failures go into one list, so their order relative to each other can be
    // compared. The first byte is read on arrival, which shows whose copy of the data got here.
    events.push_back("picture " + std::to_string(data[0]) + " " + std::to_string(info->length));
    return 0;
  }
  void HardEncoderErrorNotify(int32_t code) override {
    events.push_back("failure " + std::to_string(code));
  }
  std::vector<std::string> events;
};

struct HoldModule {
  HoldModule() : pictures(1) {
    pictures.SetTransportCallback(&transport);
    failures.SetNotify(&transport);
  }
  // Members are destroyed in reverse order, so transport goes before failures. Clearing the
  // pointer first means failures never holds the address of a dead transport.
  ~HoldModule() { failures.SetNotify(nullptr); }
  // A picture of `length` bytes starting with `first`, from the module's
  // encoder, which then reuses its buffer.
  void Raise(uint8_t first, uint32_t length) {
    buffer.assign(length + 8, 0);
    buffer[0] = first;
    EncodedImage image(buffer.data(), length, static_cast<uint32_t>(buffer.size()));
    image._frameType = kCodecFrameDelta;
    EXPECT_EQ(0, pictures.Encoded(image, nullptr, nullptr));
    // Overwriting the first byte plays an encoder that reuses its buffer. A hold that kept a
    // pointer and not a copy would later report "picture 238" in place of the real first byte.
    buffer[0] = 0xEE;
  }
  VCMEncodedFrameCallback pictures;
  VCMHardEncoderErrorCallback failures;
  OrderTransport transport;
  std::vector<uint8_t> buffer;
};

TEST(GenericEncoderTest, AHoldKeepsWhatItsThreadRaisesAndHandsItOnInOrderOnceDelivered) {
  using Events = std::vector<std::string>;
  struct Case {
    const char* name;
    // A plain function pointer takes lambdas without captures and can be compared, which the check
    // for the third case relies on.
    void (*raise)(HoldModule& held, HoldModule& other);
    Events whileHeld;  // what reached the held module's encoder object during the hold
    // The events are not cleared in between, so this list includes whatever already arrived during
    // the hold; that is why picture 4 stands in both lists.
    Events after;      // and once the hold handed on what it kept
  };
  const Case cases[] = {
      {"pictures and a failure of the held module's encoder on its thread",
       [](HoldModule& held, HoldModule&) {
         held.Raise(1, 10);
         held.failures.HardEncoderError(2);
         held.Raise(3, 30);
       },
       {},
       {"picture 1 10", "failure 2", "picture 3 30"}},
      {"a picture raised on another thread goes on at once",
       [](HoldModule& held, HoldModule&) { std::thread([&held] { held.Raise(4, 40); }).join(); },
       {"picture 4 40"},
       {"picture 4 40"}},
      {"another module's picture on the hold's thread goes on at once",
       [](HoldModule&, HoldModule& other) { other.Raise(5, 50); },
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both modules live outside the inner block, so the hold's destructor still finds the
    // callbacks and the transport it delivers to.
    HoldModule held;
    HoldModule other;
    {
      VCMEncoderOutputHold hold(held.pictures, held.failures);
      c.raise(held, other);
      EXPECT_EQ(c.whileHeld, held.transport.events) << "handed on during the hold";
      hold.Deliver();
      EXPECT_EQ(c.after, held.transport.events) << "handed on by the hold";
    }
    EXPECT_EQ(c.after, held.transport.events) << "handed on twice";
    // Picks the case by its position in the table: moving or inserting rows means changing this
    // index too.
    if (c.raise == cases[2].raise) {
      EXPECT_EQ(Events({"picture 5 50"}), other.transport.events);
    }
  }
}

TEST(GenericEncoderTest, AHoldEndedWithoutDeliverHandsOnAndNestedHoldsKeepTheirOwn) {
  HoldModule held;
  HoldModule inner;
  {
    VCMEncoderOutputHold outer(held.pictures, held.failures);
    held.Raise(1, 10);
    {
      // A callback feeding another encoder from inside: that input's hold
      // keeps its own module's output; the outer one keeps on keeping.
      VCMEncoderOutputHold nested(inner.pictures, inner.failures);
      inner.Raise(2, 20);
      // The nested hold covers the inner module alone, so this picture falls to the outer hold,
      // joins picture 1 there, and is still kept after the nested one ends.
      held.Raise(3, 30);
      EXPECT_TRUE(inner.transport.events.empty());
    }
    EXPECT_EQ(std::vector<std::string>({"picture 2 20"}), inner.transport.events);
    EXPECT_TRUE(held.transport.events.empty());
  }
  EXPECT_EQ(std::vector<std::string>({"picture 1 10", "picture 3 30"}), held.transport.events);
}

TEST(GenericEncoderTest, AHoldAllocatesNothingOncePicturesOfItsSizeWentThrough) {
  HoldModule held;
  // Room for the list and for the picture buffer is taken up front so that the test's own vectors
  // do not grow while allocations are counted. The longest event, "picture 4 1000", has 14
  // characters and fits the small-string buffer of the common standard libraries.
  held.transport.events.reserve(16);
  held.buffer.reserve(4096);
  // Every round builds a new hold, as does the measured part, so storage that is to be reused has
  // to outlast a single hold.
  for (int warm = 0; warm < 2; ++warm) {
    VCMEncoderOutputHold hold(held.pictures, held.failures);
    held.Raise(1, 1000);
    held.Raise(2, 1000);
  }
  held.transport.events.clear();
  rtc_testing::AllocScope scope;
  {
    VCMEncoderOutputHold hold(held.pictures, held.failures);
    held.Raise(3, 900);
    held.Raise(4, 1000);
  }
  // The hold has already ended here, so the count covers handing the pictures on as well as
  // keeping them.
  EXPECT_EQ(0u, scope.Count()) << "a hold after warm-up allocated";
  EXPECT_EQ(2u, held.transport.events.size());
}

}  // namespace generic_encoder_test
