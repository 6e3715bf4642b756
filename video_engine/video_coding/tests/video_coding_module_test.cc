// The coding module: send-side frame inputs and requests, and the receive
// side's no-data, freeze, key-frame-request and frame-rate behaviour, on a
// virtual clock with codecs that keep to the codec contract.
#include "video_engine/video_coding/video_coding_module.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/system/ops_report.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"
#include "video_engine/video_capture/video_capture_defines.h"
#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_coding/video_coding_errors.h"
#include "video_engine/video_coding/video_coding_impl.h"

namespace video_coding_module_test {

using namespace oxe_engine;
using vcm_fakes::AtomicClock;
using vcm_fakes::FakeDecoder;
using vcm_fakes::FakeEncoder;

// Codec registrations, settings and fed images all carry this number, which is how the module
// matches a frame or a setting to the fake codec.
constexpr uint8_t kPt = 122;

// Modules come from Create and go back through Destroy, so a plain delete is not used. With the
// smart pointer a failed ASSERT, which returns from the test at once, still destroys the module.
struct ModuleDeleter {
  void operator()(VideoCodingModule* module) const { VideoCodingModule::Destroy(module); }
};
using ModulePtr = std::unique_ptr<VideoCodingModule, ModuleDeleter>;

// The record is cleared first, so the fields not set here are zero rather than indeterminate. Only
// the codec type varies between the tests.
VideoCodec SendSettings(int32_t codecType) {
  VideoCodec codec;
  ClearVideoCodec(&codec);
  codec.codecType = codecType;
  codec.plType = kPt;
  codec.width = 320;
  codec.height = 180;
  codec.startBitrate = 300;
  codec.maxFramerate = 30;
  codec.keyInterval = 3600;
  return codec;
}

class Transport : public VCMPacketizationCallback {
 public:
  void AddMotionValue(int32_t) override {}
  // Traffic shaping asks for the next frame to be dropped.
  void TakeDropRequest(int32_t* request) override {
    *request = dropNext;
    // The request holds for one frame: it is cleared as soon as it has been handed over, so the
    // next frame goes through without the test resetting anything.
    dropNext = 0;
  }
  int32_t SendData(uint8_t*, uint32_t, EncodedFrameInfo* info) override {
    types.push_back(info->frameType);
    return 0;
  }
  std::vector<int32_t> types;
  int32_t dropNext = 0;
};

// A sending module that is ready to encode, with a fake encoder and transport. The module keeps
// pointers to the clock, codec and transport, so the destructor body destroys it while those
// members still exist.
struct SendFixture {
  SendFixture() : clock(3000000) {
    vcm = static_cast<VideoCodingModuleImpl*>(VideoCodingModule::Create(7, kVcmRoleSend, &clock));
    vcm->InitializeSender();
    vcm->RegisterTransportCallback(&transport);
    vcm->RegisterExternalEncoder(&codec, kPt, 0);
    codec.emit = true;
    VideoCodec settings = SendSettings(kVideoCodecH264);
    EXPECT_EQ(0, vcm->RegisterSendCodec(&settings, 1, 1200));
    // An encoder exists only when there is both a send codec and a started session. Here the codec
    // comes first; the hardware fallback test starts the session first, and there the registration
    // creates the encoder.
    EXPECT_EQ(0, vcm->SetSessionStarting(1));
    frame.width = 320;
    frame.height = 180;
    // One I420 picture of 320x180: 57600 luma bytes and two chroma planes of 14400, 86400 in all.
    // The room is allocated before the length is set to fill it.
    frame.VerifyAndAllocate(320 * 180 * 3 / 2);
    frame.SetLength(320 * 180 * 3 / 2);
  }
  ~SendFixture() { VideoCodingModule::Destroy(vcm); }
  // Moves the clock 33 ms before each frame, about the 30 frames a second of the settings, so no
  // two frames carry the same time. The answer is that of AddVideoFrame.
  int32_t Add() {
    clock.AdvanceMs(33);
    return vcm->AddVideoFrame(frame, nullptr);
  }
  AtomicClock clock;
  FakeEncoder codec;
  Transport transport;
  VideoCodingModuleImpl* vcm;
  VideoFrame frame;
};

TEST(VideoCodingModuleTest, KeyFrameRequestSurvivesAFailingEncode) {
  SendFixture f;
  ASSERT_EQ(0, f.Add());  // the first frame: key by the size rule
  f.clock.AdvanceMs(2000);
  f.vcm->FrameTypeRequest(kEngineFrameKey);
  // Makes the fake encoder fail; AddVideoFrame passes the -1 on to the caller.
  f.codec.encodeResult = -1;
  EXPECT_EQ(-1, f.Add());
  EXPECT_EQ(kEngineFrameKey, f.vcm->NextFrameType()) << "the request is kept for the next frame";
  f.codec.encodeResult = 0;
  ASSERT_EQ(0, f.Add());
  EXPECT_EQ(kCodecFrameKey, f.codec.requestedTypes.back());
  // Only a successful encode uses up the request. The next frame is then a delta frame again, so
  // one request does not produce a run of key frames.
  EXPECT_EQ(kEngineFrameDelta, f.vcm->NextFrameType());
}

// The screen share hands one picture to a key-frame request and none more
// while the screen stands still: a picture dropped on its way must leave the
// request for the next one, whenever that comes.
TEST(VideoCodingModuleTest, KeyFrameRequestSurvivesADroppedFrame) {
  SendFixture f;
  ASSERT_EQ(0, f.Add());
  f.clock.AdvanceMs(2000);
  f.vcm->FrameTypeRequest(kEngineFrameKey);
  // A dropped frame and an encoded one both make Add answer 0. The number of calls that reached
  // the encoder is what tells them apart.
  const size_t encoded = f.codec.requestedTypes.size();
  f.transport.dropNext = 1;
  EXPECT_EQ(0, f.Add());
  EXPECT_EQ(encoded, f.codec.requestedTypes.size()) << "the frame was dropped";
  EXPECT_EQ(kEngineFrameKey, f.vcm->NextFrameType()) << "the request is kept for the next frame";
  // A long pause without any picture, after which the request must still be pending: it does not
  // expire with time.
  f.clock.AdvanceMs(5000);
  ASSERT_EQ(0, f.Add());
  EXPECT_EQ(kCodecFrameKey, f.codec.requestedTypes.back());
}

TEST(VideoCodingModuleTest, EmptyFrameTypeSuspendsEncoding) {
  SendFixture f;
  const size_t before = f.codec.requestedTypes.size();
  f.vcm->FrameTypeRequest(kEngineFrameEmpty);
  // Suspending is not an error, so the caller gets 0 although nothing was encoded; the unchanged
  // count is the real check.
  EXPECT_EQ(0, f.Add());
  EXPECT_EQ(before, f.codec.requestedTypes.size()) << "no frame may reach the encoder";
}

TEST(VideoCodingModuleTest, SendSideGuards) {
  AtomicClock clock(1000);
  VideoCodingModule* receiver = VideoCodingModule::Create(1, kVcmRoleReceive, &clock);
  EXPECT_EQ(-1, receiver->SetSessionStarting(1)) << "a receiving module never starts encoding";
  VideoCodingModule::Destroy(receiver);

  SendFixture f;
  // A method number that is not accepted is refused with its own error code, while the receiver
  // protection on the next line is accepted.
  EXPECT_EQ(VCM_PARAMETER_ERROR, f.vcm->SetVideoProtection(3, 1));
  EXPECT_EQ(0, f.vcm->SetVideoProtection(kProtectionReceiver, 1));
  uint32_t w = 0;
  uint32_t h = 0;
  // The ratio 0 is refused with -1, but the outputs, which started at 0, now hold the unscaled
  // size. This differs from the encoder's own GetResizeResolution, which leaves its outputs
  // untouched for ratio 0.
  EXPECT_EQ(-1, f.vcm->GetEncResizeResolution(640, 360, 0, &w, &h));
  EXPECT_EQ(640u, w);
  EXPECT_EQ(360u, h);

  // A codec of size 0x0 is kept but creates no encoder.
  SendFixture g;
  VideoCodingModule* sender = VideoCodingModule::Create(2, kVcmRoleSend, &clock);
  FakeEncoder codec;
  sender->RegisterExternalEncoder(&codec, kPt, 0);
  VideoCodec empty = SendSettings(kVideoCodecH264);
  empty.width = 0;
  empty.height = 0;
  EXPECT_EQ(0, sender->RegisterSendCodec(&empty, 1, 1200));
  EXPECT_EQ(0, sender->SetSessionStarting(1));
  // Registration and session start both answered 0, so a caller learns about the missing encoder
  // only here or from the refusal of its first frame.
  EXPECT_EQ(nullptr, sender->CurrentEncoder());
  VideoFrame frame;
  EXPECT_EQ(VCM_UNINITIALIZED, sender->AddVideoFrame(frame, nullptr));
  // Destroyed by hand while `codec` and `clock`, to which it was given pointers, are still in
  // scope.
  VideoCodingModule::Destroy(sender);
}

TEST(VideoCodingModuleTest, HardwareH264EncoderFallsBackToSoftware) {
  AtomicClock clock(1000);
  ModulePtr vcm(VideoCodingModule::Create(3, kVcmRoleSend, &clock));
  VideoCodec codec;
  // The table entry supplies the hardware type and its defaults; size and bitrate are filled in
  // below. The size matters because a codec of 0x0 gets no encoder.
  ASSERT_EQ(0, VideoCodingModule::Codec(2, &codec));  // the hardware H.264 entry
  ASSERT_EQ(kVideoCodecH264Hard, codec.codecType);
  codec.width = 320;
  codec.height = 180;
  codec.startBitrate = 300;
  ASSERT_EQ(0, vcm->SetSessionStarting(1));
  // Has to exist before the registration, because it collects only lines queued after its
  // construction.
  vci_testing::TraceLines trace;
  // No hardware wrapper exists here: the software H.264 encoder is made,
  // and the caller's record says so.
  ASSERT_EQ(0, vcm->RegisterSendCodec(&codec, 1, 1200));
  EXPECT_EQ(kVideoCodecH264, codec.codecType);
  EXPECT_NE(nullptr, vcm->CurrentEncoder());
  EXPECT_TRUE(trace.Saw("hardware encoder create failed,now switch to create software encoder!"));
}

class HardErrors : public VCMHardEncoderErrorNotify {
 public:
  void HardEncoderErrorNotify(int32_t code) override { codes.push_back(code); }
  std::vector<int32_t> codes;
};

// Pixel buffers need an encoder, and a session that was not started has none, so every call is
// refused. The module counts the refusals and tells the application once, rather than for each
// frame.
TEST(VideoCodingModuleTest, PixelBuffersWithoutEncoderReportOneHardwareError) {
  for (int32_t codecType : {kVideoCodecH264Hard, kVideoCodecH265Hard}) {
    // A new module for each codec type, so the second round starts its count of failed calls from
    // zero.
    AtomicClock clock(1000);
    ModulePtr vcm(VideoCodingModule::Create(4, kVcmRoleSend, &clock));
    HardErrors errors;
    vcm->RegisterHardEncoderErrorNotify(&errors);
    VideoCodec codec = SendSettings(codecType);
    ASSERT_EQ(0, vcm->RegisterSendCodec(&codec, 1, 1200));  // not started: no encoder
    PixelBufferFrame frame;
    // Nothing may be reported after the fifth call and exactly one error after the tenth. That
    // allows the report to come anywhere from the sixth call on, but forbids a second one within
    // these ten.
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(VCM_UNINITIALIZED, vcm->AddPixelBufferVideoFrame(frame, nullptr));
      if (i == 4) {
        EXPECT_TRUE(errors.codes.empty()) << "five calls are not yet an error";
      }
    }
    ASSERT_EQ(1u, errors.codes.size()) << "codec type " << codecType;
    // The code tells the application which codec failed: 2 for H.264 and 1 for H.265.
    EXPECT_EQ(codecType == kVideoCodecH264Hard ? 2 : 1, errors.codes[0]);
  }
}

// ------------------------------------------------------------------ receive side

class KeyRequests : public VCMFrameTypeCallback {
 public:
  int32_t RequestKeyFrame(int32_t frameType) override {
    requests.push_back(frameType);
    return 0;
  }
  std::vector<int32_t> requests;
};

class Freezes : public ViEDecoderFreezeCallback {
 public:
  void DecoderFreeze(int64_t gapMs) override { gaps.push_back(gapMs); }
  std::vector<int64_t> gaps;
};

// Keeps only the time stamp of each picture, so nothing of the frame is held after the callback
// has returned. The length of the list doubles as the number of pictures delivered.
class Pictures : public VCMReceiveCallback {
 public:
  int32_t FrameToRender(VideoFrame& frame) override {
    timeStamps.push_back(frame.timeStamp);
    return 0;
  }
  std::vector<uint32_t> timeStamps;
};

class Reports : public TraceReportCallback {
 public:
  void OnOpsMsg(const char* name, const char* text) override {
    // Name and text are joined into one string, so a test can search both with a single find.
    ops.push_back(std::string(name) + ":" + text);
  }
  void OnDotMsg(const char*, const char* json) override { dots.push_back(json); }
  std::vector<std::string> ops;
  std::vector<std::string> dots;
};

const uint8_t kKeyBytes[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE,
                             0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
const uint8_t kDeltaBytes[] = {0, 0, 0, 1, 0x41, 0x9A, 0x21, 0x10};

// A codec that remembers the capture source's control interface and the
// extended parameters it was given.
struct SourceAwareEncoder : FakeEncoder {
  int32_t RegisterControlVideoSourceCallback(ControlVideoSourceCallback* callback) override {
    source = callback;
    return OXE_VIDEO_CODEC_OK;
  }
  int32_t SetExtendedParameters(int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                                int32_t p6, int32_t p7) override {
    extended = {p1, p2, p3, p4, p5, p6, p7};
    return OXE_VIDEO_CODEC_OK;
  }
  // Null until the module hands over a source, so a test can tell that the codec was informed.
  ControlVideoSourceCallback* source = nullptr;
  std::vector<int32_t> extended;
};

// Adds nothing to the interface; the tests only compare its address.
struct ControlSource : ControlVideoSourceCallback {};

TEST(VideoCodingModuleTest, CaptureSourceAndSurfaceInterfacesReachTheCodec) {
  AtomicClock clock(4000000);
  SourceAwareEncoder codec;  // outlives the module that uses it
  ControlSource source;
  // Declared after the codec and the source, so it is destroyed before them.
  ModulePtr module(VideoCodingModule::Create(9, kVcmRoleSend, &clock));
  auto* vcm = static_cast<VideoCodingModuleImpl*>(module.get());
  vcm->InitializeSender();
  vcm->RegisterExternalEncoder(&codec, kPt, 0);
  EXPECT_EQ(1, vcm->IsHardCodecSupported());

  // Registered before the encoder exists: kept, and given to the codec
  // once it is created.
  EXPECT_EQ(0, vcm->RegisterControlVideoSourceCallback(&source));
  // The module remembers the source even though no encoder exists yet; that copy of the pointer is
  // what the new codec receives further down.
  EXPECT_EQ(&source, vcm->ControlVideoSource());
  VideoCodec settings = SendSettings(kVideoCodecH264);
  ASSERT_EQ(0, vcm->RegisterSendCodec(&settings, 1, 1200));
  ASSERT_EQ(0, vcm->SetSessionStarting(1));
  EXPECT_EQ(&source, codec.source) << "the new codec learns the source";

  // Removing the source also hands seven values to the codec through SetExtendedParameters. They
  // all differ, so a swapped or lost one would show in the comparison below.
  EXPECT_EQ(0, vcm->DeregisterControlVideoSourceCallback(1, 2, 3, 4, 5, 6, 7));
  EXPECT_EQ(nullptr, vcm->ControlVideoSource());
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}), codec.extended);
  EXPECT_EQ(0, vcm->RegisterControlVideoSourceCallback(&source));
  EXPECT_EQ(&source, codec.source) << "with an encoder the codec is told at once";

  auto* surface = reinterpret_cast<SurfaceSettingCallBack*>(&source);
  EXPECT_EQ(0, vcm->RegisterSurfaceSettingCallBack(surface));
  EXPECT_EQ(surface, vcm->SurfaceSetting());
  EXPECT_EQ(0, vcm->DeregisterSurfaceSettingCallBack());
  EXPECT_EQ(nullptr, vcm->SurfaceSetting());

  EXPECT_EQ(0, vcm->StoreSendOption(1));
  EXPECT_EQ(1, vcm->SendOption()) << "the ARS switch is kept";
}

// A receiving module with a fake decoder and recorders for its callbacks. Time moves only when a
// test advances the clock, so gaps between decodes are exact to the millisecond. The destructor
// body destroys the module before the members it points to.
struct ReceiveFixture {
  ReceiveFixture() : clock(5000000) {
    vcm = VideoCodingModule::Create(9, kVcmRoleReceive, &clock);
    vcm->InitializeReceiver();
    VideoCodec codec;
    ClearVideoCodec(&codec);
    codec.codecType = kVideoCodecH264;
    codec.plType = kPt;
    vcm->RegisterExternalDecoder(&decoder, kPt, 0);
    EXPECT_EQ(0, vcm->RegisterReceiveCodec(&codec, 1, 1));
    vcm->RegisterReceiveCallback(&pictures);
    vcm->RegisterFrameTypeCallback(&keys);
    vcm->RegisterDecoderFreezeCallback(&freezes);
    decoder.clock = &clock;
  }
  ~ReceiveFixture() { VideoCodingModule::Destroy(vcm); }
  int32_t Feed(bool key) {
    // The bytes are kept in a member, so the buffer behind the image outlives this call and stays
    // unchanged until the next Feed.
    bytes.assign(key ? kKeyBytes : kDeltaBytes,
                 key ? kKeyBytes + sizeof(kKeyBytes) : kDeltaBytes + sizeof(kDeltaBytes));
    EncodedImage image(bytes.data(), static_cast<uint32_t>(bytes.size()),
                       static_cast<uint32_t>(bytes.size()));
    image._frameType = key ? kCodecFrameKey : kCodecFrameDelta;
    image._completeFrame = true;
    image._payloadType = kPt;
    // 3000 ticks are one frame at 30 frames a second on the 90 kHz clock usual for video. The
    // stamp rises on each call whether or not the test has moved the clock.
    ts += 3000;
    image._timeStamp = ts;
    int32_t failure = 0;
    return vcm->Decode(1, &image, &failure);
  }
  // Tells the module that no frame is available: a count of 0 and no image. This is the call that
  // can answer with the timeout.
  int32_t NoFrame() {
    int32_t failure = 0;
    return vcm->Decode(0, nullptr, &failure);
  }
  AtomicClock clock;
  FakeDecoder decoder;
  Pictures pictures;
  KeyRequests keys;
  Freezes freezes;
  VideoCodingModule* vcm;
  std::vector<uint8_t> bytes;
  uint32_t ts = 0;
};

TEST(VideoCodingModuleTest, NoFrameAfterTheLastGoodDecodeTimesOutAfter1500Ms) {
  // One value on each side of the limit and the limit itself: at exactly 1500 ms the answer is
  // still VCM_OK, only 1501 times out. Each gap gets a new fixture, so it is measured from that
  // fixture's single good decode.
  for (int64_t gap : {1499, 1500, 1501}) {
    ReceiveFixture f;
    ASSERT_EQ(0, f.Feed(true));
    f.clock.AdvanceMs(gap);
    EXPECT_EQ(gap > 1500 ? VCM_NO_FRAME_TIMEOUT : VCM_OK, f.NoFrame()) << gap << " ms";
  }
}

TEST(VideoCodingModuleTest, DecodeGapAbove200MsCallsTheFreezeCallback) {
  // The limit is exclusive here too: 200 ms is no freeze, 201 ms is one. The callback receives the
  // whole gap, 201, not the part above the limit.
  for (int64_t gap : {200, 201}) {
    ReceiveFixture f;
    ASSERT_EQ(0, f.Feed(true));
    f.clock.AdvanceMs(gap);
    // The gap is noticed when the next frame is decoded, so this second frame is needed to trigger
    // the callback.
    ASSERT_EQ(0, f.Feed(false));
    if (gap > 200) {
      ASSERT_EQ(1u, f.freezes.gaps.size());
      EXPECT_EQ(gap, f.freezes.gaps[0]);
    } else {
      EXPECT_TRUE(f.freezes.gaps.empty());
    }
  }
}

TEST(VideoCodingModuleTest, FailedDecodesRequestKeyFramesAndReportOncePerFiveSeconds) {
  // The trace instance (no writer thread: other tests deliver lines
  // themselves) carries the operations reports.
  TraceImpl::Instance();
  Reports reports;
  SetOpsReportEnabled(true);
  ASSERT_EQ(0, Trace::SetTraceReportCallback(&reports));
  ReceiveFixture f;
  ASSERT_EQ(0, f.Feed(true));
  f.decoder.decodeResult = -1;
  // The failures come at 400, 800 and so on up to 4000 ms after the key frame, 3600 ms from first
  // to last. All ten therefore fall into one five-second report interval, while the key frame
  // requests are not limited in that way.
  for (int i = 0; i < 10; ++i) {
    f.clock.AdvanceMs(400);  // ten failures within 4 s
    f.Feed(false);
  }
  // Reports are queued, not handed over at once. They have to be delivered while the callback is
  // still registered, or the counts below would miss them.
  ASSERT_TRUE(engine_test_waits::DeliverQueuedReports());
  // The trace is shared by all tests and `reports` is a local object, so the pointer must be
  // withdrawn before the test ends.
  Trace::SetTraceReportCallback(nullptr);
  EXPECT_EQ(10u, f.keys.requests.size()) << "every failed frame asks for a key frame";
  for (int32_t type : f.keys.requests) EXPECT_EQ(kEngineFrameKey, type);
  int failReports = 0;
  for (const std::string& op : reports.ops) {
    if (op.find("RequestKeyFrame by Decode fail") != std::string::npos) ++failReports;
  }
  EXPECT_EQ(1, failReports);
  EXPECT_EQ(1u, reports.dots.size()) << "one counted event 4012";
}

TEST(VideoCodingModuleTest, DecodedFrameRateOverTheStatusWindow) {
  ReceiveFixture f;
  // Runs the status work once before the first frame, so the measured window starts with the
  // frames and not at some earlier time.
  f.vcm->Process();
  ASSERT_EQ(0, f.Feed(true));
  // 29 frames spread over 1001 ms, then the status work closes the window.
  for (int i = 1; i < 29; ++i) {
    // 27 steps of 35 ms make 945, and the last step adds the remaining 56 to reach 1001. With the
    // key frame before the loop that gives 29 frames.
    f.clock.AdvanceMs(i < 28 ? 35 : 1001 - 27 * 35);
    f.Feed(false);
  }
  f.clock.AdvanceMs(1);
  // Zero or less means the status work is due. Checking it first separates a window that is not
  // yet over from a wrong frame rate.
  ASSERT_LE(f.vcm->TimeUntilNextProcess(), 0);
  f.vcm->Process();
  float fps = 0.0f;
  ASSERT_EQ(0, f.vcm->DecoderStatistic(0, &fps));
  EXPECT_FLOAT_EQ(29.0f, fps);
  EXPECT_EQ(29u, f.pictures.timeStamps.size());
}

TEST(VideoCodingModuleTest, H265BufferOfSeveralPicturesIsDecodedPictureByPicture) {
  AtomicClock clock(5000000);
  FakeDecoder decoder;
  Pictures pictures;
  ModulePtr vcm(VideoCodingModule::Create(11, kVcmRoleReceive, &clock));
  vcm->InitializeReceiver();
  VideoCodec codec;
  ClearVideoCodec(&codec);
  codec.codecType = kVideoCodecH265SoftDecode;
  codec.plType = 123;
  vcm->RegisterExternalDecoder(&decoder, 123, 0);
  ASSERT_EQ(0, vcm->RegisterReceiveCodec(&codec, 1, 0));
  vcm->RegisterReceiveCallback(&pictures);
  // Unit headers: VPS 0x40, SPS 0x42, PPS 0x44, IDR_W_RADL 0x26, TRAIL_R
  // 0x02; the byte after the two-byte header starts the slice header, its
  // top bit first_slice_segment_in_pic_flag.
  const std::vector<uint8_t> vps = {0, 0, 0, 1, 0x40, 0x01, 0x0C};
  const std::vector<uint8_t> sps = {0, 0, 0, 1, 0x42, 0x01, 0x01};
  const std::vector<uint8_t> pps = {0, 0, 0, 1, 0x44, 0x01, 0xC1};
  const std::vector<uint8_t> idr = {0, 0, 0, 1, 0x26, 0x01, 0xAF, 0x11, 0x22};
  // Both 0xAF in the IDR unit and 0xD0 here have their top bit set, so each of these slices begins
  // a new picture. That is where the module must cut the buffer; the parameter sets stay with the
  // IDR picture that follows them.
  const std::vector<uint8_t> trail = {0, 0, 0, 1, 0x02, 0x01, 0xD0, 0x33, 0x44};
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> units;
    // Expected both as decoder calls and as rendered pictures.
    int pictures;
  };
  const Case cases[] = {
      {"parameter sets and one IDR picture", {vps, sps, pps, idr}, 1},
      {"IDR picture then a trailing picture", {vps, sps, pps, idr, trail}, 2},
  };
  uint32_t ts = 90000;
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    for (const auto& u : c.units) bytes.insert(bytes.end(), u.begin(), u.end());
    // Decoder and module are shared by the cases, so the counts are taken beforehand and only the
    // increase is compared.
    const int decodesBefore = decoder.decodes;
    const size_t picturesBefore = pictures.timeStamps.size();
    EncodedImage image(bytes.data(), static_cast<uint32_t>(bytes.size()),
                       static_cast<uint32_t>(bytes.size()));
    image._frameType = kCodecFrameKey;
    image._completeFrame = true;
    image._payloadType = 123;
    image._timeStamp = ts;
    ts += 3000;
    clock.AdvanceMs(33);
    int32_t failure = 0;
    vcm->Decode(1, &image, &failure);
    EXPECT_EQ(c.pictures, decoder.decodes - decodesBefore) << c.name;
    // Must stop the test on a mismatch, because the code below indexes the last two time stamps.
    ASSERT_EQ(static_cast<size_t>(c.pictures), pictures.timeStamps.size() - picturesBefore)
        << c.name;
    if (c.pictures == 2) {
      // The buffer carried a single time stamp for both pictures, so the module has to derive a
      // later one for the second.
      const uint32_t first = pictures.timeStamps[picturesBefore];
      const uint32_t second = pictures.timeStamps[picturesBefore + 1];
      EXPECT_GE(second, first + 1) << "each picture gets its own rising time stamp";
      EXPECT_EQ(trail, decoder.lastBytes) << "the second call carries the trailing picture";
    }
  }
}

TEST(VideoCodingModuleTest, FrameOfAnUnregisteredPayloadTypeHasNoDecoder) {
  ReceiveFixture f;
  std::vector<uint8_t> bytes(kKeyBytes, kKeyBytes + sizeof(kKeyBytes));
  EncodedImage image(bytes.data(), static_cast<uint32_t>(bytes.size()),
                     static_cast<uint32_t>(bytes.size()));
  image._frameType = kCodecFrameKey;
  // The fixture registered its decoder under kPt, which is 122, so no decoder matches this frame.
  image._payloadType = 99;
  image._completeFrame = true;
  vci_testing::TraceLines trace;
  int32_t failure = 0;
  // Decode answers 0 even though nothing was decoded. A caller cannot tell this from success by
  // the result; the trace line and the missing picture are the only signs.
  EXPECT_EQ(0, f.vcm->Decode(1, &image, &failure));
  EXPECT_TRUE(trace.Saw("decoder has not created for some reason!"));
  EXPECT_TRUE(f.pictures.timeStamps.empty());
}

}  // namespace video_coding_module_test
