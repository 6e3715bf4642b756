// The coding module's receive side: recording of the received stream and of
// decoded pictures, the decoded-picture description, the settings kept for
// a decoder not yet made (native window, reserved hooks), and the
// registrations of the channel's notification sides with their removal.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/system/ops_report.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"
#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_coding/video_coding_errors.h"
#include "video_engine/video_coding/video_coding_impl.h"

namespace video_coding_receive_test {

using namespace oxe_engine;
using vcm_fakes::AtomicClock;
using vcm_fakes::FakeDecoder;

constexpr uint8_t kPt = 121;
constexpr uint32_t kPictureBytes = 16 * 16 * 3 / 2;

const uint8_t kKey[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE,
                        0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
const uint8_t kDelta[] = {0, 0, 0, 1, 0x41, 0x9A, 0x21, 0x10};

class KeyRequests : public VCMFrameTypeCallback {
 public:
  int32_t RequestKeyFrame(int32_t) override {
    ++requests;
    return 0;
  }
  int requests = 0;
};

class Idr : public VideoDecoderIDRRequest {
 public:
  void RequestIDR() override { ++requests; }
  int requests = 0;
};

class Reports : public TraceReportCallback {
 public:
  void OnOpsMsg(const char*, const char* text) override { ops.push_back(text); }
  void OnDotMsg(const char*, const char*) override {}
  int Count(const std::string& needle) {
    EXPECT_TRUE(engine_test_waits::DeliverQueuedReports());
    int n = 0;
    for (const std::string& op : ops) n += op.find(needle) != std::string::npos ? 1 : 0;
    return n;
  }
  std::vector<std::string> ops;
};

// Counts every notification side the module can call.
class Sides : public VCMReceiveCallback,
              public ViEDecoderFrameChange,
              public ViEDecoderKeyFrameCallback,
              public ViEDecoderSuperFailedCallBack,
              public ViEDecoderPtCallback,
              public VCMHardDecodeErrorNotify {
 public:
  int32_t FrameToRender(VideoFrame&) override {
    ++pictures;
    return 0;
  }
  using VCMReceiveCallback::DecoderFrameChange;
  void DecoderFrameChange(uint32_t, uint32_t) override { ++sizeChanges; }
  void DecoderKeyFrame(uint32_t, uint32_t, uint32_t) override { ++keyFrames; }
  void DecodeSuperFailed() override { ++superFailures; }
  void DecoderPTChanged(int32_t, uint8_t) override { ++ptChanges; }
  void HardDecodeErrorNotify(int32_t code) override { hardErrors.push_back(code); }
  int pictures = 0;
  int sizeChanges = 0;
  int keyFrames = 0;
  int superFailures = 0;
  int ptChanges = 0;
  std::vector<int32_t> hardErrors;
};

struct Receiver {
  explicit Receiver(bool registerCodec = true) : clock(7000000) {
    vcm = static_cast<VideoCodingModuleImpl*>(
        VideoCodingModule::Create(13, kVcmRoleReceive, &clock));
    vcm->InitializeReceiver();
    vcm->RegisterExternalDecoder(&decoder, kPt, 0);
    if (registerCodec) {
      VideoCodec codec;
      ClearVideoCodec(&codec);
      codec.codecType = kVideoCodecH264;
      codec.plType = kPt;
      codec.width = 640;
      codec.height = 360;
      EXPECT_EQ(0, vcm->RegisterReceiveCodec(&codec, 1, 0));
    }
    vcm->RegisterReceiveCallback(&sides);
    vcm->RegisterFrameTypeCallback(&keys);
    decoder.exposeDecodedImage = true;
  }
  ~Receiver() { VideoCodingModule::Destroy(vcm); }
  int32_t Feed(bool key) {
    bytes.assign(key ? kKey : kDelta, key ? kKey + sizeof(kKey) : kDelta + sizeof(kDelta));
    EncodedImage image(bytes.data(), static_cast<uint32_t>(bytes.size()),
                       static_cast<uint32_t>(bytes.size()));
    image._frameType = key ? kCodecFrameKey : kCodecFrameDelta;
    image._completeFrame = true;
    image._payloadType = kPt;
    ts += 3000;
    image._timeStamp = ts;
    clock.AdvanceMs(33);
    int32_t failure = 0;
    return vcm->Decode(1, &image, &failure);
  }
  AtomicClock clock;
  FakeDecoder decoder;
  Sides sides;
  KeyRequests keys;
  VideoCodingModuleImpl* vcm;
  std::vector<uint8_t> bytes;
  uint32_t ts = 0;
};

struct Slot {
  explicit Slot(uint32_t capacity) : bytes(capacity, 0xEE) {
    slot.data = bytes.data();
    slot.capacity = capacity;
  }
  std::vector<uint8_t> bytes;
  VCMRecordSlot slot;
};

void FillPicture(FakeDecoder& decoder, uint8_t seed) {
  for (uint32_t i = 0; i < kPictureBytes; ++i) decoder.pixels[i] = static_cast<uint8_t>(seed + i);
}

TEST(VideoCodingReceiveTest, RecordingDecodedPicturesTakesThePictureWithinTheSlot) {
  struct Case {
    const char* name;
    uint32_t capacity;
    uint32_t expectedLength;
  };
  const Case cases[] = {
      {"slot holds the picture", kPictureBytes, kPictureBytes},
      {"slot one byte short: nothing copied", kPictureBytes - 1, 0},
  };
  for (const Case& c : cases) {
    Receiver r;
    FillPicture(r.decoder, 3);
    Slot record(c.capacity);
    vci_testing::TraceLines trace;
    ASSERT_EQ(0, r.vcm->InitRecordParams(&record.slot));
    ASSERT_EQ(0, r.vcm->StartRecord(1));
    ASSERT_EQ(0, r.Feed(true)) << c.name;
    EXPECT_EQ(kRecordSlotComplete, record.slot.state) << c.name;
    EXPECT_EQ(c.expectedLength, record.slot.length) << c.name;
    EXPECT_EQ(16, record.slot.codec.width) << c.name << ": the decoded size";
    EXPECT_EQ(16, record.slot.codec.height) << c.name;
    EXPECT_EQ(kVideoCodecH264, record.slot.codec.codecType) << c.name;
    if (c.expectedLength != 0) {
      EXPECT_EQ(0, std::memcmp(record.bytes.data(), r.decoder.pixels, kPictureBytes)) << c.name;
      EXPECT_EQ(r.ts, record.slot.timeStamp) << c.name;
      EXPECT_EQ(0, r.keys.requests) << c.name;
    } else {
      EXPECT_TRUE(trace.Saw("memcpy_s error !")) << c.name;
      for (uint8_t b : record.bytes) ASSERT_EQ(0xEE, b) << c.name << ": the slot is not written";
    }
    EXPECT_EQ(nullptr, r.vcm->DecodedImageInfo()) << c.name << ": released after recording";
  }
}

TEST(VideoCodingReceiveTest, DecodedPictureDescriptionIsACopyTheDecoderCannotChange) {
  Receiver r;
  EXPECT_EQ(-1, r.vcm->CaptureDecodedImageInfo()) << "no decoder yet";
  FillPicture(r.decoder, 40);
  ASSERT_EQ(0, r.Feed(true));
  ASSERT_EQ(0, r.vcm->CaptureDecodedImageInfo());
  const VCMDecodedImageInfo* info = r.vcm->DecodedImageInfo();
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(16u, info->width);
  EXPECT_EQ(16u, info->height);
  EXPECT_EQ(r.ts, info->timeStamp);
  EXPECT_EQ(kPictureBytes, info->size);
  ASSERT_NE(static_cast<const uint8_t*>(r.decoder.pixels), info->data)
      << "the description must not point into the decoder's buffer";
  std::vector<uint8_t> taken(r.decoder.pixels, r.decoder.pixels + kPictureBytes);
  // The decoder reuses its buffer for the next picture.
  FillPicture(r.decoder, 200);
  EXPECT_EQ(0, std::memcmp(taken.data(), info->data, kPictureBytes));

  // A picture shorter than its size says is read only as far as it goes.
  r.decoder.current.length = 100;
  ASSERT_EQ(0, r.vcm->CaptureDecodedImageInfo());
  info = r.vcm->DecodedImageInfo();
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(0, std::memcmp(r.decoder.pixels, info->data, 100));
  for (uint32_t i = 100; i < kPictureBytes; ++i) ASSERT_EQ(0, info->data[i]) << i;

  r.vcm->ReleaseDecodedImageInfo();
  EXPECT_EQ(nullptr, r.vcm->DecodedImageInfo());
  r.decoder.exposeDecodedImage = false;
  EXPECT_EQ(-1, r.vcm->CaptureDecodedImageInfo()) << "a decoder without a picture";
}

TEST(VideoCodingReceiveTest, StreamRecordingWaitsForAKeyFrameAndStopsAndPauses) {
  TraceImpl::Instance();
  Reports reports;
  SetOpsReportEnabled(true);
  ASSERT_EQ(0, Trace::SetTraceReportCallback(&reports));
  Receiver r;
  ASSERT_EQ(0, r.Feed(true));
  Slot record(64);
  ASSERT_EQ(0, r.vcm->InitRecordParams(&record.slot));
  ASSERT_EQ(0, r.vcm->StartRecord(0));
  EXPECT_EQ(0, r.Feed(false));
  EXPECT_EQ(kRecordSlotFree, record.slot.state) << "a delta frame before the key frame";
  EXPECT_EQ(1, r.keys.requests);
  EXPECT_EQ(1, reports.Count("RequestKeyFrame by Record."));
  EXPECT_EQ(2, r.sides.pictures) << "the frame itself is still decoded";

  EXPECT_EQ(0, r.Feed(true));
  EXPECT_EQ(kRecordSlotComplete, record.slot.state);
  ASSERT_EQ(sizeof(kKey), record.slot.length);
  EXPECT_EQ(0, std::memcmp(kKey, record.bytes.data(), sizeof(kKey)));
  EXPECT_EQ(kEngineFrameKey, record.slot.frameType);

  // The reader takes the record; then the next delta frame is recorded.
  record.slot.state = kRecordSlotFree;
  EXPECT_EQ(0, r.Feed(false));
  EXPECT_EQ(kRecordSlotComplete, record.slot.state);
  EXPECT_EQ(sizeof(kDelta), record.slot.length);

  for (auto stop : {&VideoCodingModule::PauseRecord, &VideoCodingModule::StopRecord}) {
    record.slot.state = kRecordSlotFree;
    ASSERT_EQ(0, (r.vcm->*stop)());
    EXPECT_EQ(0, r.Feed(false));
    EXPECT_EQ(kRecordSlotFree, record.slot.state) << "only a running recording writes";
  }
  Trace::SetTraceReportCallback(nullptr);
}

TEST(VideoCodingReceiveTest, SettingsForADecoderNotYetMadeReachItAtItsFirstDecode) {
  Receiver r;
  int window = 0;
  EXPECT_EQ(0, r.vcm->StoreNativeWindow(&window, 2));
  EXPECT_EQ(0, r.vcm->SetReservedDecoderHookB(5));
  EXPECT_EQ(0, r.vcm->SetReservedDecoderHookC(3));
  EXPECT_EQ(0, r.vcm->SetReservedDecoderHookD(1, 2, 1.0f, 0.0f, 0.0f));
  ASSERT_EQ(0, r.Feed(true));
  ASSERT_EQ(1u, r.decoder.windows.size());
  EXPECT_EQ(&window, r.decoder.windows[0].window);
  EXPECT_EQ(2, r.decoder.windows[0].flag) << "the crop type";
  EXPECT_EQ(1, r.decoder.hookB);
  EXPECT_EQ(1, r.decoder.hookC);
  EXPECT_EQ(1, r.decoder.hookD);
  ASSERT_EQ(0, r.Feed(false));
  EXPECT_EQ(1u, r.decoder.windows.size()) << "handed once";
  EXPECT_EQ(1, r.decoder.hookB) << "handed once";
  EXPECT_EQ(1, r.decoder.hookC) << "handed once";
  EXPECT_EQ(1, r.decoder.hookD) << "handed once";

  // With a decoder the settings go to it at once.
  EXPECT_EQ(0, r.vcm->SetReservedDecoderHookB(-1));
  EXPECT_EQ(0, r.vcm->SetReservedDecoderHookC(0));
  EXPECT_EQ(0, r.vcm->SetReservedDecoderHookD(0, 0, 1.0f, 0.0f, 0.0f));
  EXPECT_EQ(2, r.decoder.hookB);
  EXPECT_EQ(2, r.decoder.hookC);
  EXPECT_EQ(2, r.decoder.hookD);
  int other = 0;
  EXPECT_EQ(0, r.vcm->StoreNativeWindow(&other, 0));
  ASSERT_EQ(0, r.Feed(false));
  ASSERT_EQ(2u, r.decoder.windows.size()) << "a new window reaches the decoder at its next decode";
  EXPECT_EQ(&other, r.decoder.windows[1].window);

  EXPECT_EQ(-1, r.vcm->ReservedDecoderQuery());
  EXPECT_EQ(0, r.vcm->ReservedDevOrientation());
  EXPECT_EQ(0, r.vcm->ReservedScaleRate());
  EXPECT_EQ(0, r.vcm->ReservedStubA());
  EXPECT_EQ(0, r.vcm->ReservedStubB());
}

TEST(VideoCodingReceiveTest, UnsetReservedValuesAreNotHandedOn) {
  Receiver r;
  EXPECT_EQ(0, r.vcm->SetReservedDecoderHookB(-1));
  EXPECT_EQ(0, r.vcm->SetReservedDecoderHookC(0));
  EXPECT_EQ(0, r.vcm->SetReservedDecoderHookD(0, 0, 2.0f, 1.0f, 1.0f));
  EXPECT_EQ(0, r.vcm->StoreNativeWindow(nullptr, 1));
  ASSERT_EQ(0, r.Feed(true));
  EXPECT_EQ(0, r.decoder.hookB + r.decoder.hookC + r.decoder.hookD);
  EXPECT_TRUE(r.decoder.windows.empty());
}

TEST(VideoCodingReceiveTest, DeregisteredSidesAreNotCalledAgain) {
  struct Case {
    const char* name;
    // Registers the side, deregisters it (or not), then makes the event.
    void (*run)(Receiver& r, bool deregister);
    int (*count)(const Receiver& r);
  };
  const Case cases[] = {
      {"decoded size change",
       [](Receiver& r, bool off) {
         r.vcm->RegisterDecodeFrameChangedCallback(&r.sides);
         if (off) r.vcm->DeregisterDecodeFrameChangedCallback();
         r.Feed(true);
       },
       [](const Receiver& r) { return r.sides.sizeChanges; }},
      {"decoded key frame",
       [](Receiver& r, bool off) {
         r.vcm->RegisterDecodeKeyFrameCallback(&r.sides);
         if (off) r.vcm->DeregisterDecodeKeyFrameCallback();
         r.Feed(true);
       },
       [](const Receiver& r) { return r.sides.keyFrames; }},
      {"payload type change",
       [](Receiver& r, bool off) {
         r.vcm->RegisterDecoderPTChangedCallback(&r.sides);
         if (off) r.vcm->DeregisterDecoderPTChangedCallback();
         r.Feed(true);
       },
       [](const Receiver& r) { return r.sides.ptChanges; }},
      {"hardware decode error",
       [](Receiver& r, bool off) {
         r.vcm->RegisterHardDecodeErrorNotify(&r.sides);
         if (off) r.vcm->DereregisterHardDecodeErrorNotify();
         EXPECT_EQ(off ? -1 : 0, r.vcm->HardDecodeError(-12909));
       },
       [](const Receiver& r) { return static_cast<int>(r.sides.hardErrors.size()); }},
      {"hardware decode error after InitializeReceiver",
       [](Receiver& r, bool off) {
         r.vcm->RegisterHardDecodeErrorNotify(&r.sides);
         if (off) r.vcm->InitializeReceiver();
         r.vcm->HardDecodeError(1);
       },
       [](const Receiver& r) { return static_cast<int>(r.sides.hardErrors.size()); }},
  };
  for (const Case& c : cases) {
    for (bool off : {false, true}) {
      Receiver r;
      c.run(r, off);
      EXPECT_EQ(off ? 0 : 1, c.count(r)) << c.name << (off ? " after deregistration" : "");
    }
  }
}

TEST(VideoCodingReceiveTest, IdrRequestsStopWithTheDeregistration) {
  Receiver r;
  Idr idr;
  ASSERT_EQ(0, r.vcm->RegisterDecoderIDRRequest(&idr));
  ASSERT_EQ(0, r.Feed(true));
  r.decoder.decodeResult = -1;
  r.Feed(false);
  EXPECT_EQ(1, idr.requests);
  ASSERT_EQ(0, r.vcm->DeregisterDecoderIDRRequest());
  r.Feed(false);
  EXPECT_EQ(1, idr.requests);
  EXPECT_EQ(2, r.keys.requests) << "the frame-type callback still asks";
}

TEST(VideoCodingReceiveTest, DecodingHookShortensTheFrameUntilDeregistered) {
  class Shorten : public VCMDecodingDataHook {
   public:
    void OnDecodingData(VCMDecodingHookRecord& record) override { record.length = 5; }
  } hook;
  Receiver r;
  r.vcm->RegisterDecodingDataHook(&hook);
  ASSERT_EQ(0, r.Feed(true));
  EXPECT_EQ(5u, r.decoder.lastLength);
  r.vcm->DeregisterDecodingDataHook();
  ASSERT_EQ(0, r.Feed(false));
  EXPECT_EQ(sizeof(kDelta), r.decoder.lastLength);
}

}  // namespace video_coding_receive_test
