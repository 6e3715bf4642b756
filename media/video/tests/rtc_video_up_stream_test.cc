// The video up stream between a recording engine and a real library send
// stream: what opening a stream asks of both, how a failed open is undone,
// the events it raises, encoded frames on their way to the wire (without
// allocating once warm), RTCP from the peer, updates, capture changes, the
// encoder fed by the application, and closing.
#include "media/video/rtc_video_up_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "media/video/rtc_video_engine_life.h"
#include "media/video/rtc_video_rtcp.h"
#include "media/video/rtc_video_trox_up_stream.h"
#include "media/video/tests/video_encoder_fake_engine.h"
#include "media/video/tests/video_up_stream_env.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"

namespace rtc_video_up_stream_test {

namespace env = video_up_stream_env;
namespace fake = video_encoder_fake;

// Two parallel vectors: data[i] holds the payload of events[i]. Both are filled and cleared
// together under the lock, or the indices would drift apart.
struct Events {
  std::mutex lock;
  std::vector<MEDIA_EVENT> events;
  std::vector<std::vector<uint8_t>> data;
};
// One record shared by all tests in the process, because the media callback is a plain function.
// SetUp empties it, so a test sees its own events.
Events& Recorded() {
  static Events events;
  return events;
}
void RecordEvent(uintptr_t, const MEDIA_EVENT* event) {
  std::lock_guard<std::mutex> hold(Recorded().lock);
  Recorded().events.push_back(*event);
  const uint8_t* bytes = static_cast<const uint8_t*>(event->data);
  // The payload bytes are copied, so later checks do not rely on the event's pointer. A null
  // pointer adds an empty entry whatever the length says, which keeps the two vectors aligned.
  Recorded().data.emplace_back(bytes, bytes + (bytes != nullptr ? event->length : 0));
}
// The data words of the events with `id`.
std::vector<uint32_t> EventWords(uint32_t id) {
  std::lock_guard<std::mutex> hold(Recorded().lock);
  std::vector<uint32_t> words;
  for (size_t i = 0; i < Recorded().events.size(); ++i) {
    // An event whose payload is shorter than four bytes is skipped, since it holds no full word.
    // For longer ones the first four bytes are returned.
    if (Recorded().events[i].eventId == id && Recorded().data[i].size() >= 4) {
      uint32_t word = 0;
      memcpy(&word, Recorded().data[i].data(), 4);
      words.push_back(word);
    }
  }
  return words;
}

// The default frame callback, for tests that do not follow frames from the engine. Tests about
// delivery replace it with VideoEncodedFrameCallback.
void IgnoreFrame(uint64_t, const EncodedDataCallbackRecord*) {}

// A recognisable non-null value, so a test can check that exactly this capture was connected to
// the encoder.
OXE_V_HANDLE CaptureHandle() { return reinterpret_cast<OXE_V_HANDLE>(uintptr_t{0xCA}); }

// Holds one up stream between a fake engine and the library environment. The stream starts closed,
// and each test opens it with Params(), changed where the case needs it.
class UpStreamTest : public ::testing::Test {
 protected:
  // The fake engine is installed before the codec configuration is loaded from it, and the
  // environment before the stream exists. Old events are dropped before the callback is set, so
  // the record starts empty.
  void SetUp() override {
    fake::Reset();
    OxeVideoSetEngineForTesting(fake::Table());
    // Codec queries wait up to three seconds for a configuration that was
    // never loaded; load it (empty, from the fake engine) first.
    CRTCVideoCodecConfigSingleton::LoadCodecConfigWhenInit();
    // Some tests turn on global switches, such as the forced frame rate. Resetting here and again
    // in TearDown keeps them from leaking into other tests.
    WujGlobalCfgReset();
    state = std::make_unique<env::Env>();
    ASSERT_NE(state->connection, nullptr);
    env::Current() = state.get();
    RtcVideoSetUpStreamEnvForTesting(env::Table());
    {
      std::lock_guard<std::mutex> hold(Recorded().lock);
      Recorded().events.clear();
      Recorded().data.clear();
    }
    MEDIA_SetCallback(RecordEvent, 0);
    capture.SetCaptureForTesting(CaptureHandle(), 0);
    up = std::make_unique<CRTCVideoUpStream>();
  }
  // Several tests leave their stream open, so it is destroyed while the event callback,
  // environment and fake engine it was opened against are still installed. They are taken away
  // afterwards.
  void TearDown() override {
    up.reset();
    MEDIA_SetCallback(nullptr, 0);
    RtcVideoSetUpStreamEnvForTesting(nullptr);
    env::Current() = nullptr;
    state.reset();
    OxeVideoSetEngineForTesting(nullptr);
    WujGlobalCfgReset();
  }

  VideoUpStreamOpenParams Params(uint16_t width = 1280, uint16_t height = 720,
                                 uint16_t maxBitrate = 2000) {
    // Zeroed first, so what is not set below stays off: a camera stream with a software H.264
    // encoder and no tables lock. Tests switch on what they need.
    VideoUpStreamOpenParams p = {};
    p.uiScalePNum = 2;
    p.uiPayloadType = 109;
    // Wider than 16 bits on purpose. RTP sequence numbers have 16 bits, so the transport must see
    // 0x12345 & 0xFFFF = 0x2345.
    p.uiInitSeq = 0x12345;
    p.uiResizeMode = 2;
    p.uiKeyInterval = 120;
    p.pSendConnection = env::FakeConnection();
    p.pCapture = &capture;
    p.pOwner = &owner;
    p.uiH264Param = 4;
    p.stResSet = fake::MakeResSet(3, maxBitrate);
    p.stResSet.usWidth = width;
    p.stResSet.usHeight = height;
    p.stResSet.ulStreamId = 0xABCDEF;
    p.pfnEncodedFrame = IgnoreFrame;
    p.uiFecMode = 0;
    p.bPadding = 1;
    return p;
  }
  // The newest library stream, so a test that reopens sees the stream of its latest open. It needs
  // at least one successful transport set-up, and still works after a close because the
  // environment keeps the spies.
  env::SpyUpStream& Spy() { return *state->streams.back(); }

  std::unique_ptr<env::Env> state;
  env::Owner owner;
  CRTCVideoCapture capture;
  std::unique_ptr<CRTCVideoUpStream> up;
};

TEST_F(UpStreamTest, OpeningWiresEncoderCaptureAndTransport) {
  // Asks for 4000 kbit/s so that the start limit for camera streams shows: 3200 must arrive below.
  // The default of 2000 would pass through unchanged and prove nothing.
  ASSERT_EQ(up->OpenUpStream(Params(1280, 720, 4000)), 0);
  // The order matters as much as the set of calls: the encoder is fully configured and has its
  // data callback and capture before Start, the last call, lets frames flow.
  const std::vector<std::string> expected = {
      "CreateEx",      "SetParams",           "SetQulityModeParams", "SetDataCallBack",
      "SetChrParams",  "SetH264Params",       "SetPreProcessParams", "SetArsParams",
      "CaptureConnect", "Start"};
  EXPECT_EQ(fake::Calls(), expected) << "the engine must be set up in this order";
  EXPECT_EQ(fake::S().create.ulStreamId, 0xABCDEFu) << "the channel is made for the stream id";
  EXPECT_EQ(fake::S().dataUser, reinterpret_cast<uintptr_t>(up.get()))
      << "encoded frames come back to this stream";
  ASSERT_EQ(fake::S().connects.size(), 1u);
  EXPECT_EQ(fake::S().connects[0].first, CaptureHandle());
  EXPECT_EQ(fake::S().connects[0].second, up->GetEncoder()->GetHandle());
  EXPECT_EQ(up->IsCaptureConnected(), 1u);
  EXPECT_EQ(up->IsEncoderStarted(), 1u);

  const Lumora::LmrUpRtpParam& rtp = Spy().rtp;
  EXPECT_EQ(rtp.ssrc, 0x2222u);
  EXPECT_EQ(rtp.payloadType, 109u);
  EXPECT_EQ(rtp.codecType, static_cast<uint32_t>(TROX_CODEC_H264));
  EXPECT_EQ(rtp.isInitSeq, 1u);
  EXPECT_EQ(rtp.initSeq, 0x2345u) << "16 bits of the initial sequence number";
  EXPECT_EQ(rtp.fecType, static_cast<uint32_t>(Lumora::QZV_FEC_SEC3));
  EXPECT_EQ(rtp.streamType, static_cast<uint32_t>(Lumora::LMR_STREAM_MAIN));
  EXPECT_EQ(rtp.enableE2EE, 0u);
  EXPECT_EQ(rtp.enablePadding, 1u);
  EXPECT_EQ(rtp.enableServiceStreamId, 1u);
  EXPECT_EQ(Spy().userStreamId, 0xABCDEFu) << "sent packets carry the user stream id";
  EXPECT_EQ(Spy().streamBitrate, 3200u) << "a camera stream starts at most at 3200 kbit/s";
  EXPECT_EQ(Spy().encodeBitrate, 3200u);
  EXPECT_EQ(up->GetTroxStreamId(), state->streams.size() == 1 ? up->GetTroxStreamId() : 0u);
  EXPECT_NE(up->GetTroxStreamId(), 0u);
  EXPECT_EQ(EventWords(kRtcEventEncoderCodecType),
            std::vector<uint32_t>{static_cast<uint32_t>(OXE_V_ENCODER_H264_SW)});
  EXPECT_EQ(up->OpenUpStream(Params()), -1) << "an open stream cannot be opened again";
}

TEST_F(UpStreamTest, RtpParametersFollowStreamKindProtocolAndFecMode) {
  // One row per combination, with the inputs first and then what the library stream must be given.
  // The same 4000 kbit/s goes into each row, so the bandwidth column shows that the 3200 limit
  // applies to camera streams and not to aux ones.
  struct Case {
    const char* name;
    uint32_t aux;
    uint32_t protocol;
    uint32_t fecMode;
    uint32_t codecType;
    uint32_t fecType;
    uint32_t streamType;
    uint32_t bandwidth;
    int32_t opened;
  } cases[] = {
      {"camera H.264, first FEC", 0, 0, 0, 1, 1, 1, 3200, 0},
      {"camera H.265, erasure FEC", 0, 1, 1, 2, 2, 1, 3200, 0},
      {"aux keeps its full rate, no FEC", 1, 0, 5, 1, 0, 2, 4000, 0},
      // The screen encoder writes H.265: the transport packetises it as such.
      {"screen content travels as H.265", 1, 2, 0, 2, 1, 2, 4000, 0},
  };
  for (const Case& c : cases) {
    VideoUpStreamOpenParams p = Params(1280, 720, 4000);
    p.bAuxStream = c.aux;
    p.emEncProtocol = c.protocol;
    p.uiFecMode = c.fecMode;
    // An ASSERT, because the rows share one stream object: each must open and close again, or the
    // next row's open would be refused as a second open.
    ASSERT_EQ(up->OpenUpStream(p), c.opened) << c.name;
    EXPECT_EQ(Spy().rtp.codecType, c.codecType) << c.name;
    EXPECT_EQ(Spy().rtp.fecType, c.fecType) << c.name;
    EXPECT_EQ(Spy().rtp.streamType, c.streamType) << c.name;
    EXPECT_EQ(Spy().streamBitrate, c.bandwidth) << c.name;
    EXPECT_EQ(up->CloseUpStream(), 0) << c.name;
  }
  ASSERT_EQ(up->OpenUpStream(Params()), 0);
  // FEC mode 1 becomes library type 2, the same mapping the second row shows at open time, so an
  // update and an open must agree.
  EXPECT_EQ(up->UpdateFecType(1), 0);
  EXPECT_EQ(Spy().fecUpdates, std::vector<uint32_t>{2}) << "a new FEC mode reaches the stream";
}

TEST_F(UpStreamTest, CodecTypeEventSkipsOnlyTheSmallLayer) {
  // The rows around the skipped sizes show that neither dimension decides alone: 320x180 raises no
  // event but 180x180 does, and 240x180 raises none but 240x200 does.
  struct Case {
    const char* name;
    uint16_t width;
    uint16_t height;
    bool event;
  } cases[] = {
      {"240x180", 240, 180, false},
      {"320x180", 320, 180, false},
      {"240x200", 240, 200, true},
      {"180x180", 180, 180, true},
      {"1280x720", 1280, 720, true},
  };
  for (const Case& c : cases) {
    {
      // Cleared for each row, since the record otherwise grows through the whole test and the
      // count of one would hold for the first event alone.
      std::lock_guard<std::mutex> hold(Recorded().lock);
      Recorded().events.clear();
      Recorded().data.clear();
    }
    ASSERT_EQ(up->OpenUpStream(Params(c.width, c.height)), 0) << c.name;
    EXPECT_EQ(EventWords(kRtcEventEncoderCodecType).size(), c.event ? 1u : 0u) << c.name;
    up->CloseUpStream();
  }
}

TEST_F(UpStreamTest, OpenWithoutUsableCaptureLeavesNothing) {
  VideoUpStreamOpenParams p = Params();
  p.pCapture = nullptr;
  EXPECT_EQ(up->OpenUpStream(p), -1);
  EXPECT_EQ(up->GetEncoder(), nullptr);
  EXPECT_EQ(up->GetSSRC(), 0u) << "the fields are cleared";
  EXPECT_TRUE(fake::Calls().empty()) << "no encoder channel may be created";

  VideoUpStreamOpenParams lying = Params();
  // The count is one above the limit, so it must be refused on the number alone, before the
  // entries are used or an encoder channel is made.
  lying.stResSet.uiNum = 17;
  EXPECT_EQ(up->OpenUpStream(lying), -1) << "a set announcing more than 16 entries is refused";
  EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(UpStreamTest, FailedOpenIsUndoneAndTheStreamReopens) {
  // Each row fails one engine call at a different depth of the open. transportMade tells whether
  // the library stream already existed by then: it is made after the capture connects and before
  // the encoder starts, so only the Start row has one to undo.
  struct Case {
    const char* name;
    const char* failing;
    bool transportMade;
  } cases[] = {
      {"H.264 parameters refused", "SetH264Params", false},
      {"capture refuses the encoder", "CaptureConnect", false},
      {"software encoder does not start", "Start", true},
  };
  for (const Case& c : cases) {
    // Also removes the failure planted by the previous row, so each open gets as far as its own
    // failing call.
    fake::Reset();
    state->deleted.clear();
    // The environment keeps every stream it made, even deleted ones, so new ones are counted as a
    // difference. The deleted list was cleared above and can be compared directly.
    const size_t streamsBefore = state->streams.size();
    fake::SetResult(c.failing, 0xF00001);
    EXPECT_EQ(up->OpenUpStream(Params()), -1) << c.name;
    EXPECT_EQ(fake::CountOf("Delete"), 1u) << c.name << ": the engine channel must be deleted";
    EXPECT_EQ(up->GetEncoder(), nullptr) << c.name;
    EXPECT_EQ(up->GetTroxUpStream(), nullptr) << c.name;
    EXPECT_EQ(up->GetSSRC(), 0u) << c.name;
    EXPECT_EQ(state->streams.size() - streamsBefore, c.transportMade ? 1u : 0u) << c.name;
    EXPECT_EQ(state->deleted.size(), c.transportMade ? 1u : 0u)
        << c.name << ": a library stream made must be deleted";
  }
  fake::Reset();
  ASSERT_EQ(up->OpenUpStream(Params()), 0) << "a stream whose open failed opens again";

  // A second stream object, as the fixture's own is now open and would refuse for that reason
  // instead.
  CRTCVideoUpStream other;
  fake::SetResult("CreateEx", 0xF00007);
  EXPECT_EQ(other.OpenUpStream(Params()), -1);
  // Events pile up over the whole test, so a single alarm also proves that the three failed opens
  // in the loop raised none: the alarm belongs to a refused CreateEx.
  const std::vector<uint32_t> alarms = EventWords(kRtcEventVideoAlarm);
  ASSERT_EQ(alarms.size(), 1u) << "a refused encoder raises the start-encoder alarm";
  EXPECT_EQ(alarms[0], kRtcAlarmStartEncoder);
}

// The owner's receive and send paths find a stream by its SSRC: a stream
// being opened reads 0 until everything those paths read is set (its send
// connection, its transport stream and id), and is published before its
// encoder starts, so that the first packets and the peer's first RTCP
// about them find it.
TEST_F(UpStreamTest, TheSsrcIsPublishedOnlyOnceTheStreamIsWhole) {
  VideoUpStreamOpenParams p = Params();
  // Handed to the stream as the lock of the owner's tables. The test ends with the stream closed,
  // so nothing uses the lock after this body.
  CRTCMutex tables;
  p.pTablesLock = &tables;
  const uint32_t ssrc = p.stResSet.uiSsrc;
  ASSERT_NE(ssrc, 0u);
  std::vector<std::string> reachableEarly;
  bool wholeAtStart = false;
  // Runs inside each engine call and looks at the stream as another path would at that moment. At
  // Start it must be complete, while during any other call the SSRC must still read 0.
  fake::S().onCall = [&](const std::string& call) {
    if (call == "Start") {
      wholeAtStart = up->GetSSRC() == ssrc && up->GetTroxStreamId() != 0 &&
                     up->GetTroxUpStream() != nullptr;
    } else if (up->GetSSRC() != 0) {
      reachableEarly.push_back(call);
    }
  };
  ASSERT_EQ(up->OpenUpStream(p), 0);
  // Removed before the close below, whose engine calls may see a published SSRC with good reason.
  // The hook also refers to locals of this body.
  fake::S().onCall = nullptr;
  // The message reads element 0, which is fine with an empty vector: gtest evaluates the streamed
  // text only when the check fails.
  EXPECT_TRUE(reachableEarly.empty()) << "the stream was reachable by its SSRC while the engine "
                                      << "was still being set up, from " << reachableEarly[0];
  EXPECT_TRUE(wholeAtStart) << "the encoder started before the stream was published whole";
  EXPECT_EQ(up->GetSSRC(), ssrc);

  // A start that fails after the publication takes the stream back.
  ASSERT_EQ(up->CloseUpStream(), 0);
  fake::Reset();
  fake::SetResult("Start", 0xF00001);
  // Start comes after the publication, so here the open has to withdraw an SSRC that was already
  // visible, not merely avoid setting it.
  EXPECT_EQ(up->OpenUpStream(p), -1);
  EXPECT_EQ(up->GetSSRC(), 0u) << "a failed open leaves the stream unreachable";
}

// While the engine is being torn down its calls answer "not initialised"
// at once, before the teardown has ended the encoder's deliveries: a close
// made then waits for the teardown, so the encoder's last frame (the
// teardown ends it) still finds the stream's transport glue.
TEST_F(UpStreamTest, CloseDuringTheEngineTeardownWaitsForItsLastFrame) {
  VideoUpStreamOpenParams p = Params();
  p.pfnEncodedFrame = VideoEncodedFrameCallback;
  ASSERT_EQ(up->OpenUpStream(p), 0);
  // Callback and user value are copied now, while the stream is open, because the teardown thread
  // delivers a frame with them after the close has begun.
  const OXE_V_ENC_DATA_CALLBACK deliver = fake::S().dataCallback;
  const uint64_t user = fake::S().dataUser;
  ASSERT_NE(deliver, nullptr);
  // Holds the close back until the teardown is under way and the engine answers \"not
  // initialised\". Without it the close could run first and never have to wait.
  rtc_testing::Latch tearingDown(1);
  bool closeWaited = false;
  bool glueThere = false;
  std::thread teardown([&] {
    // The teardown lasts as long as this object, so it ends when the thread function returns,
    // after the last frame was delivered. Only then may the waiting close go on.
    RtcEngineTeardown scope;
    for (const char* call : {"Stop", "ClearDataCallBack", "Delete", "CaptureDisconnect"}) {
      fake::SetResult(call, static_cast<int32_t>(OXE_V_ERR_NOT_INITED));
    }
    tearingDown.CountDown();
    // Waits until one close is blocked on the teardown, so the glue is examined and the frame
    // delivered at the critical moment. The wait is bounded: if the close never blocks,
    // closeWaited turns false instead of hanging the test.
    closeWaited = rtc_testing::WaitUntil([] { return RtcEngineChannelEnd::WaitingForTesting() == 1; });
    // The teardown ends the encoder: its frame in flight is delivered.
    glueThere = up->GetTroxUpStream() != nullptr;
    static uint8_t bytes[64] = {0, 0, 0, 1};
    EncodedDataCallbackRecord frame = {};
    frame.pData = bytes;
    frame.uiLength = sizeof(bytes);
    frame.uiFrameType = 0;
    frame.uiWidth = 1280;
    frame.uiHeight = 720;
    deliver(user, &frame);
  });
  ASSERT_TRUE(tearingDown.Wait(rtc_testing::kPatienceMs));
  EXPECT_EQ(up->CloseUpStream(), 0);
  // The two flags are plain bools written by the thread, so they may be read only after the join.
  teardown.join();
  EXPECT_TRUE(closeWaited) << "the close did not wait for the teardown under way";
  EXPECT_TRUE(glueThere) << "the encoder's last frame found its stream's glue gone";
  EXPECT_EQ(up->GetTroxUpStream(), nullptr) << "the close finished once the teardown had";
  EXPECT_EQ(up->GetSSRC(), 0u);
}

TEST_F(UpStreamTest, LateHardwareEncoderKeepsTheStreamOpen) {
  // Set before the open, because the request for hardware error messages checked below is made
  // while the stream opens.
  WujSetGlobalInt32Cfg(kCfgEnableEncoderChanged, 1);
  // The same kind of Start failure that undoes a software H.264 open. With a hardware encoder the
  // stream must stay open with its encoder kept but not started, and a late-start event takes the
  // place of the error.
  fake::SetResult("Start", 0xF00005);
  VideoUpStreamOpenParams p = Params();
  p.bHardEncoder = 1;
  ASSERT_EQ(up->OpenUpStream(p), 0) << "a hardware encoder that starts late is no failure";
  EXPECT_NE(up->GetEncoder(), nullptr);
  EXPECT_EQ(up->IsEncoderStarted(), 0u);
  EXPECT_EQ(EventWords(kRtcEventEncoderStartLate), std::vector<uint32_t>{kRtcEncoderLateOther});
  EXPECT_EQ(fake::S().msgType, OXE_V_MSG_HARD_ENCODER_ERROR)
      << "hardware errors are asked for when the switch is on";
  EXPECT_EQ(fake::S().msgUser, 5u) << "for the owner's session";
  up->CloseUpStream();

  VideoUpStreamOpenParams h265 = Params();
  h265.emEncProtocol = kRtcEncProtocolH265;
  // Start still fails, as nothing has reset the fake engine. This time no hardware encoder is
  // asked for: H.265 alone makes the failure tolerable, and the event carries its own reason word.
  ASSERT_EQ(up->OpenUpStream(h265), 0);
  EXPECT_EQ(EventWords(kRtcEventEncoderStartLate),
            (std::vector<uint32_t>{kRtcEncoderLateOther, kRtcEncoderLateH265}));
  EXPECT_EQ(fake::CountOf("SetH265Params"), 1u) << "an H.265 stream gets the H.265 record";
}

TEST_F(UpStreamTest, EncodedFramesReachTheWireWithoutAllocating) {
  ASSERT_EQ(up->OpenUpStream(Params(640, 360)), 0);
  std::vector<uint8_t> bytes = env::AnnexBFrame(3000);
  EncodedDataCallbackRecord record = {};
  record.pData = bytes.data();
  record.uiLength = static_cast<uint32_t>(bytes.size());
  record.uiRtpTimeStamp = 90000;
  record.iPayloadType = 0x1F6D;  // only the low byte is the payload type
  record.uiWidth = 640;
  record.uiHeight = 360;

  struct Case {
    uint32_t engineType;
    uint32_t libraryType;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {7, 0}};
  // Types 0, 1 and 2 move up by one to 1, 2 and 3, and the unknown type 7 becomes 0. The time
  // stamp grows by 3000 per frame, which is 1/30 s on the 90 kHz clock RTP uses for video.
  for (const Case& c : cases) {
    record.uiFrameType = c.engineType;
    EXPECT_EQ(up->InputEncodedFrame(&record), 0) << "engine frame type " << c.engineType;
    EXPECT_EQ(Spy().lastFrame.frameType, c.libraryType) << "engine frame type " << c.engineType;
    record.uiRtpTimeStamp += 3000;
  }
  EXPECT_EQ(Spy().lastFrame.frameFlags, 0x6Du);
  EXPECT_EQ(Spy().lastFrame.width, 640u);
  EXPECT_EQ(Spy().lastFrame.length, bytes.size());
  // Packets leave some time after InputEncodedFrame has returned, so the test waits for the first
  // one instead of checking at once.
  ASSERT_TRUE(media_testing::WaitFor([&] { return state->RtpCount() > 0; }))
      << "RTP packets must leave";

  // The media layer's share of the path: the library's own queues are the
  // library's (and tested there).
  Spy().forwardFrames = false;
  record.uiFrameType = 1;
  for (int i = 0; i < 20; ++i) {  // warm-up
    up->InputEncodedFrame(&record);
    record.uiRtpTimeStamp += 3000;
  }
  size_t allocations = 0;
  {
    // Counts allocations within this block alone. The total is copied out before the scope ends
    // and checked outside, so that the checks cannot add to it.
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 50; ++i) {
      up->InputEncodedFrame(&record);
      record.uiRtpTimeStamp += 3000;
    }
    allocations = scope.Count();
  }
  // 4 frames from the type table, 20 for warm-up and 50 measured make 74. The spy goes on counting
  // although it no longer forwards them.
  EXPECT_EQ(Spy().frames, 74u) << "every frame reached the library stream";
  EXPECT_EQ(allocations, 0u) << "handing a frame to the library must not allocate once warm";
  up->CloseUpStream();
  EXPECT_EQ(up->InputEncodedFrame(&record), -1) << "a closed stream refuses frames";
  EXPECT_EQ(up->InputEncodedFrame(nullptr), -1);
}

TEST_F(UpStreamTest, EngineFrameCallbackFeedsTheStreamItWasRegisteredFor) {
  VideoUpStreamOpenParams p = Params();
  p.pfnEncodedFrame = VideoEncodedFrameCallback;
  ASSERT_EQ(up->OpenUpStream(p), 0);
  ASSERT_EQ(fake::S().dataCallback, VideoEncodedFrameCallback);
  std::vector<uint8_t> bytes = env::AnnexBFrame(100);
  EncodedDataCallbackRecord record = {};
  record.pData = bytes.data();
  record.uiLength = static_cast<uint32_t>(bytes.size());
  record.uiWidth = 1280;
  record.uiHeight = 720;
  // Calls what the fake engine was given at open, with the user value registered beside it, so the
  // whole way from engine to stream is covered. A user value of 0 below names no stream and must
  // be ignored.
  fake::S().dataCallback(fake::S().dataUser, &record);
  EXPECT_EQ(Spy().frames, 1u) << "the engine's frame must reach this stream's library stream";
  VideoEncodedFrameCallback(0, &record);  // no stream: nothing happens
  EXPECT_EQ(Spy().frames, 1u);
}

TEST_F(UpStreamTest, PeerRtcpGoesToTheSendConnectionForThisStream) {
  RtcpSingleStreamPkt packet = {};
  // Eight bytes that begin like an RTCP receiver report, version 2 and type 201. Exactly usLen
  // bytes must be passed on, not the whole buffer of the packet.
  packet.usLen = 8;
  packet.aucData[0] = 0x80;
  packet.aucData[1] = 201;
  EXPECT_EQ(up->RecvRtcpPacket(&packet), -1) << "no transport before the open";
  ASSERT_EQ(up->OpenUpStream(Params()), 0);
  media_testing::LogCapture log;
  EXPECT_EQ(up->RecvRtcpPacket(&packet), 0);
  EXPECT_EQ(up->RecvRtcpPacket(&packet), 0);
  ASSERT_EQ(state->rtcpIn.size(), 2u);
  EXPECT_EQ(state->rtcpIn[0], std::vector<uint8_t>(packet.aucData, packet.aucData + 8));
  EXPECT_EQ(state->rtcpStreamIds[0], up->GetTroxStreamId());
  EXPECT_EQ(log.Count("svc_rtcp_decode input packet"), 1u) << "logged on the first packet only";
  // One byte more than the packet can hold. It must be refused before anything is copied, so the
  // connection's count stays at 2.
  packet.usLen = kRtcpMaxDataLen + 1;
  EXPECT_EQ(up->RecvRtcpPacket(&packet), -1) << "a length beyond the packet is refused";
  EXPECT_EQ(state->rtcpIn.size(), 2u);
  EXPECT_EQ(up->RecvRtcpPacket(nullptr), -1);
}

TEST_F(UpStreamTest, UpdatesReachTheEncoder) {
  VideoUpStreamUpdate update = {};
  EXPECT_EQ(up->UpdateUpStream(&update), -1) << "no encoder, nothing to update";
  ASSERT_EQ(up->OpenUpStream(Params()), 0);
  EXPECT_FALSE(up->IsResSetChanged(up->GetResSet()));

  // Forgets the calls made by the open, so that the counts below belong to this update alone. The
  // later resets in this test do the same for their steps.
  fake::Reset();
  update.stResSet = fake::MakeResSet(2);
  update.stResSet.usWidth = 640;
  update.stResSet.usHeight = 360;
  update.uiScalePNum = kRtcUpStreamScalePNumKeep;
  EXPECT_TRUE(up->IsResSetChanged(update.stResSet));
  // An applied update answers 1, not 0, unlike the setters further down, so a caller must not take
  // non-zero for failure.
  EXPECT_EQ(up->UpdateUpStream(&update), 1);
  EXPECT_EQ(up->GetScalePNum(), 2u) << "1000 keeps the scale P number";
  EXPECT_EQ(fake::S().enc.uiWidth, 640u) << "the new set reaches the encoder";
  EXPECT_EQ(fake::CountOf("SetArsParams"), 1u);
  EXPECT_EQ(fake::CountOf("SetPreProcessParams"), 1u);
  EXPECT_EQ(fake::CountOf("GetH264Params"), 0u) << "neither scale nor LTR changed";

  fake::Reset();
  update.stResSet.uiSsrc = 0;  // same set
  // SSRC 0 means that the set is not replaced, yet its LTR flag is still taken from it. With the
  // scale going from 2 to 3 as well, the H.264 record is read and updated twice, once for each
  // change.
  update.stResSet.bEnableLtrf = 1;
  update.uiScalePNum = 3;
  EXPECT_EQ(up->UpdateUpStream(&update), 1);
  EXPECT_EQ(up->GetScalePNum(), 3u);
  EXPECT_EQ(up->GetResSet().usWidth, 640u) << "an update without SSRC keeps the set";
  EXPECT_EQ(fake::CountOf("SetArsParams"), 0u);
  EXPECT_EQ(fake::CountOf("GetH264Params"), 2u) << "scale and LTR changes each update H.264";

  // Equal to the current set in everything but the flag, so the flag alone must make it count as
  // changed.
  VideoResolutionSet forced = up->GetResSet();
  forced.bForceUpdate = 1;
  EXPECT_TRUE(up->IsResSetChanged(forced));

  fake::Reset();
  EXPECT_EQ(up->SetAdvancedEncoderConfig(1), 0);
  EXPECT_EQ(fake::S().enc.bMirrorY, 1u);
  EXPECT_EQ(up->SetAdvancedEncoderConfig(1), 0);
  EXPECT_EQ(fake::CountOf("SetParams"), 1u) << "an unchanged mirror is not set again";
  EXPECT_EQ(up->SetVideoPreProcessResizeMode(5), 0);
  EXPECT_EQ(fake::S().pre.eResizeMode, 5u);
  // The encoder's share comes first and the stream's total second: 700 goes to encodeBitrate and
  // 900 to streamBitrate. Swapping them would let the encoder exceed its share.
  EXPECT_EQ(up->SetUpStreamTmmbr(700, 900), 0);
  EXPECT_EQ(Spy().streamBitrate, 900u);
  EXPECT_EQ(Spy().encodeBitrate, 700u);
  up->SetTotalTmmbr(1500);
  EXPECT_EQ(Spy().totalTmmbr, 1500u);
  EXPECT_EQ(up->UpdateRtpStreamTypePadding(1), 0);
  EXPECT_EQ(Spy().streamType, 1u);
  // Setting the switch changes nothing in the encoder by itself. It takes effect when
  // UpdateUpStreamRightNow pushes the parameters again.
  WujSetGlobalInt32Cfg(kCfgForceFrameRate15, 1);
  EXPECT_EQ(up->UpdateUpStreamRightNow(), 0);
  EXPECT_FLOAT_EQ(fake::S().enc.fFrameRate, 15.0f) << "the forced frame rate";
}

TEST_F(UpStreamTest, CaptureConnectsWhenItBecomesReady) {
  CRTCVideoCapture late;
  late.SetCaptureForTesting(nullptr, 0);  // a camera capture without an engine channel yet
  VideoUpStreamOpenParams p = Params();
  p.pCapture = &late;
  ASSERT_EQ(up->OpenUpStream(p), 0) << "a capture that is not ready does not fail the open";
  EXPECT_EQ(up->IsCaptureConnected(), 0u);
  EXPECT_TRUE(fake::S().connects.empty());
  EXPECT_FALSE(up->IsPictureUpStream());

  late.SetCaptureForTesting(CaptureHandle(), kRtcCaptureTypePicture);
  EXPECT_TRUE(up->IsPictureUpStream());
  // The same capture object as at the open, now with an engine handle. Passing a known pointer
  // again must still connect it, because the open could not.
  EXPECT_EQ(up->UpdateCapture(&late), 0);
  EXPECT_EQ(up->IsCaptureConnected(), 1u);
  ASSERT_EQ(fake::S().connects.size(), 1u);
  CRTCVideoCapture another;
  // Returns 0 although the new capture is not taken. To change captures, the connected one has to
  // be detached with a null pointer first.
  EXPECT_EQ(up->UpdateCapture(&another), 0);
  EXPECT_EQ(up->GetCapture(), &late) << "a connected capture is kept";

  // Disconnects in the engine and forgets the pointer. This also lets the local capture go out of
  // scope while the stream object lives on until TearDown.
  EXPECT_EQ(up->UpdateCapture(nullptr), 0);
  EXPECT_EQ(up->IsCaptureConnected(), 0u);
  EXPECT_EQ(up->GetCapture(), nullptr);
  EXPECT_EQ(fake::S().disconnects.size(), 1u);
}

TEST_F(UpStreamTest, ClosingUndoesEverything) {
  ASSERT_EQ(up->OpenUpStream(Params()), 0);
  // Read before the close, because the id is needed afterwards to check which library stream was
  // deleted.
  const uint32_t streamId = up->GetTroxStreamId();
  fake::Reset();
  EXPECT_EQ(up->CloseUpStream(), 0);
  // The encoder stops before its capture is disconnected and its data callback cleared, and the
  // channel is deleted last, since the other three calls still need it.
  const std::vector<std::string> expected = {"Stop", "CaptureDisconnect", "ClearDataCallBack",
                                             "Delete"};
  EXPECT_EQ(fake::Calls(), expected);
  EXPECT_EQ(Spy().stops, 1u) << "the library stream is stopped";
  EXPECT_EQ(state->deleted, std::vector<uint32_t>{streamId});
  EXPECT_EQ(Spy().eventCallback, nullptr) << "the library no longer calls the glue";
  EXPECT_EQ(up->GetEncoder(), nullptr);
  EXPECT_EQ(up->GetSSRC(), 0u);
  EXPECT_EQ(up->SendKeyFrame(), -1);
  EXPECT_EQ(up->NotifyBitrateSync(1, 1), -1);
  EXPECT_EQ(up->SetUpStreamTmmbr(1, 1), -1);
  EXPECT_EQ(up->CloseUpStream(), 0) << "closing twice is harmless";
}

TEST_F(UpStreamTest, EncoderWithoutCaptureTakesApplicationFrames) {
  // Its address alone matters: it must come back as the user value of the frame callback, in place
  // of the stream that a normal open registers.
  int user = 0;
  up->SetNoCaptureResolution(640, 360, 800, 15);
  ASSERT_EQ(up->OpenUpStreamWithoutSSRCNoCapture(&user, IgnoreFrame), 0);
  EXPECT_EQ(fake::S().dataUser, reinterpret_cast<uintptr_t>(&user));
  EXPECT_EQ(fake::S().enc.uiWidth, 640u);
  EXPECT_EQ(fake::S().enc.eChannelMode, 3u) << "it encodes as a data channel";
  EXPECT_EQ(fake::S().enc.uiBitRate, 800u);
  EXPECT_TRUE(state->streams.empty()) << "no transport stream for it";
  EXPECT_EQ(up->GetEncoder()->IsExternalSend(), 1u);

  // One and a half bytes per pixel, as in 4:2:0 video: 640 * 360 * 3 / 2 = 345600 bytes.
  std::vector<uint8_t> pixels(640 * 360 * 3 / 2);
  OXE_V_ENC_INPUT_FRAME frame = {100, 640, 360, pixels.data(),
                                 static_cast<uint32_t>(pixels.size())};
  EXPECT_EQ(up->InputExternData(&frame), 0);
  // The engine sees the caller's own buffer, not a copy, so the application must keep it intact
  // until InputExternData returns.
  EXPECT_EQ(fake::S().input.pcData, pixels.data());
  OXE_V_ENC_INPUT_FRAME wrong = frame;
  wrong.uiWidth = 320;
  EXPECT_EQ(up->InputExternData(&wrong), -1) << "a frame of another size is refused";
  EXPECT_EQ(up->InputExternData(nullptr), -1);
  // One of the three calls got through. The frame of the wrong width and the null frame were
  // refused before the engine was asked.
  EXPECT_EQ(fake::CountOf("InputData"), 1u);
  EXPECT_EQ(up->SendKeyFrameWithoutTROX(), 0);
  EXPECT_EQ(fake::CountOf("SetKeyFrame"), 1u);
  EXPECT_EQ(up->CloseUpStream(), 0);
  EXPECT_EQ(up->InputExternData(&frame), -1);

  fake::SetResult("Start", 0xF00005);
  EXPECT_EQ(up->OpenUpStreamWithoutSSRCNoCapture(&user, IgnoreFrame), -1);
  EXPECT_EQ(up->GetEncoder(), nullptr) << "a failed open leaves no encoder";
}

// The application hands frames to the encoder without capture on its own
// thread while "rtc_m_v" closes and opens that encoder: a frame is either
// refused or handed to an encoder that exists until the hand-over returned.
TEST_F(UpStreamTest, ApplicationFramesMeetTheEncoderClosingAndOpening) {
  // The stream object outlives all the rounds and just its encoder comes and goes, so the
  // application thread may keep calling through the same pointer.
  int user = 0;
  up->SetNoCaptureResolution(640, 360, 800, 15);
  ASSERT_EQ(up->OpenUpStreamWithoutSSRCNoCapture(&user, IgnoreFrame), 0);
  std::vector<uint8_t> pixels(640 * 360 * 3 / 2);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> taken{0};
  std::thread application([&] {
    OXE_V_ENC_INPUT_FRAME frame = {100, 640, 360, pixels.data(),
                                   static_cast<uint32_t>(pixels.size())};
    while (!stop.load()) {
      // A refusal is expected between a close and the next open, so it is not an error. Accepted
      // frames are counted to show that both sides really overlap.
      if (up->InputExternData(&frame) == 0) taken.fetch_add(1);
    }
  });
  constexpr uint32_t kReopens = 20;
  for (uint32_t i = 0; i < kReopens; ++i) {
    // Each open is met by frames before it closes again.
    const uint32_t before = taken.load();
    if (!rtc_testing::WaitUntil([&] { return taken.load() > before; })) {
      // Records the failure and leaves the loop instead of using an ASSERT, which would return
      // with the thread still joinable and so end the whole process.
      ADD_FAILURE() << "no frame taken by open " << i;
      break;
    }
    EXPECT_EQ(up->CloseUpStream(), 0);
    // As the video object opens it: the size first.
    up->SetNoCaptureResolution(640, 360, 800, 15);
    if (up->OpenUpStreamWithoutSSRCNoCapture(&user, IgnoreFrame) != 0) {
      ADD_FAILURE() << "reopen " << i << " failed";
      break;
    }
  }
  stop.store(true);
  application.join();
  // Each of the 20 rounds waited for at least one more accepted frame, so a full run cannot end
  // below 20.
  EXPECT_GE(taken.load(), kReopens);
}

TEST_F(UpStreamTest, StatisticsNeedAStartedEncoderAndALiveStream) {
  OXE_V_ENC_STATISTICS engine = {};
  Lumora::LmrUpStreamStatistics transport{};
  // Nothing has been opened, so there is neither an encoder nor a library stream to ask, and the
  // call must fail rather than return zeroed figures.
  EXPECT_EQ(up->GetSendStatistics(&engine, &transport), -1);
  ASSERT_EQ(up->OpenUpStream(Params()), 0);
  EXPECT_EQ(up->GetSendStatistics(&engine, &transport), 0);
  EXPECT_EQ(engine.auiValue[1], 640u) << "the engine's statistics are read";
  // Both results are required: a missing transport record fails the call even though the stream is
  // live and the engine's part could be filled.
  EXPECT_EQ(up->GetSendStatistics(&engine, nullptr), -1);
}

}  // namespace rtc_video_up_stream_test
