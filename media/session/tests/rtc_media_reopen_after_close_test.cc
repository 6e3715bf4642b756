// A call that resumes, reconfigures or restarts what a close ended, made
// before the close has completed.
//
// A two-session call with video and audio both ways (the call fixture of
// media_video_call_fixture.h, with the audio engine on the virtual audio
// device). Each row closes one of session A's objects (its video stream,
// its audio stream or its capture) and, right after the close returned,
// makes one of the calls an application makes to such an object when its
// transport, its receivers or its camera change: the trans-mode switch, a
// send or receive update, a key frame, the loss mode, a fast restart, the
// empty packets, a bandwidth limit, the stream count; for audio the switch,
// the updates, a resume, the encoding switch and an empty packet; for the
// capture its update, a camera check and a camera change. Each row runs
// once inside one of A's deliveries of what it closes (its send function,
// or its capture's picture), held in the callback, and once on the test's
// thread as the application's own call.
//
// The close's work is kept waiting on its media queue while the row runs
// (the queue's thread is held), so that every call is made between the
// close and its completion, and the row lets session B's same deliveries
// run on for a while before the queue goes on: a closed object that a call
// opened again would be delivering meanwhile. A closed object stays closed
// until the application opens it: nothing of it starts once the close
// returned (save one delivery another thread had already been let
// through), nothing of it runs once MEDIA_Is...Closed answers 1, and
// nothing of it comes until the call ends. Every call answers 0 and
// returns (a watchdog ends the process naming one that does not).
#include "media/session/tests/media_video_call_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/session/media_msg.h"
#include "media/session/tests/media_delivery_record.h"
#include "media/testing/media_queue_blocker.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "support/thread/callback_slot.h"
#include "support/thread/rtc_latch.h"

namespace media_reopen_after_close_test {
namespace {

using media_delivery_record::g_record;
using media_video_call_test::kBitrate;
using media_video_call_test::kFps;
using media_video_call_test::kHeight;
using media_video_call_test::kWidth;
using media_video_call_test::MediaVideoCallTest;
using rtc_testing::CallWatchdog;

// What A and B deliver to the application.
enum Kind : uint32_t {
  kVideoSend,    // the video stream's packets to the send function
  kFrameOutput,  // the decoded pictures of the far side
  kAudioSend,    // the audio stream's packets to the send function
  kCaptureFrame, // the capture's pre-processed pictures
  kKinds,
};
const char* const kKindNames[kKinds] = {"VideoSend", "FrameOutput", "AudioSend", "CaptureFrame"};
constexpr uint32_t Bit(Kind kind) { return 1u << kind; }

// What a row closes, and the deliveries that close ends.
enum class Closed { kVideoStream, kAudioStream, kCapture };
const char* const kClosedNames[3] = {"VideoStream", "AudioStream", "Capture"};
constexpr uint32_t kEnds[3] = {Bit(kVideoSend) | Bit(kFrameOutput), Bit(kAudioSend),
                               Bit(kCaptureFrame)};
// The delivery a row is made inside, and whose progress on B it waits for.
constexpr Kind kHeldKind[3] = {kVideoSend, kAudioSend, kCaptureFrame};

// The call made after the close.
enum class Call {
  kVideoTransModeSwitch,
  kVideoSendUpdate,
  kVideoRecvUpdate,
  kSendKeyFrame,
  kPacketLossMode,
  kRestartFastSend,
  kVideoEmptyPackets,
  kSetTmmbr,
  kSupportMaxStream,
  kAudioTransModeSwitch,
  kAudioSendUpdate,
  kAudioRecvUpdate,
  kAudioResume,
  kAudioEnableEncoding,
  kAudioEmptyPacket,
  kUpdateCapture,
  kCameraCheck,
  kCameraChange,
};
const char* const kCallNames[] = {
    "VideoTransModeSwitch", "VideoSendUpdate", "VideoRecvUpdate", "SendKeyFrame",
    "PacketLossMode",       "RestartFastSend", "VideoEmptyPackets", "SetTmmbr",
    "SupportMaxStream",     "AudioTransModeSwitch", "AudioSendUpdate", "AudioRecvUpdate",
    "AudioResume",          "AudioEnableEncoding", "AudioEmptyPacket", "UpdateCapture",
    "CameraCheck",          "CameraChange"};

struct Row {
  Closed closed;
  Call call;
  bool inside;  // inside A's held delivery; else on the test's thread
};

// ---- what every delivery counts, and the one held ----

std::atomic<uint32_t> g_sessions[2] = {{0}, {0}};
std::atomic<uint64_t> g_count[kKinds][2];

int SideOf(uint32_t session) {
  if (session != 0 && session == g_sessions[0].load()) return 0;
  if (session != 0 && session == g_sessions[1].load()) return 1;
  return -1;
}
uint64_t Count(Kind kind, int side) { return g_count[kind][side].load(); }

// The first delivery of `kind` from A once armed waits in its callback
// until `go`, then runs `work` there.
struct Held {
  Kind kind = kVideoSend;
  rtc_thread::Latch entered;
  rtc_thread::Latch go;
  rtc_thread::Latch returned;
  std::function<void()> work;
};
std::mutex g_holdLock;
Held* g_armed = nullptr;  // under g_holdLock

void Deliver(Kind kind, int side) {
  if (side < 0) return;
  g_count[kind][side].fetch_add(1);
  Held* held = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_holdLock);
    if (g_armed != nullptr && g_armed->kind == kind && side == 0) {
      held = g_armed;
      g_armed = nullptr;
    }
  }
  if (held == nullptr) return;
  held->entered.CountDown();
  held->go.Wait(rtc_thread::kWaitForever);
  if (held->work) held->work();
  held->returned.CountDown();
}

// ---- the application's callbacks ----

long Send(uint32_t session, uint32_t kind, const uint8_t* data, uint32_t length) {
  const bool video = kind == MEDIA_PACKET_VIDEO_RTP || kind == MEDIA_PACKET_VIDEO_RTCP ||
                     kind == MEDIA_PACKET_VIDEO_KEEPALIVE;
  const bool audio = kind == MEDIA_PACKET_AUDIO_RTP || kind == MEDIA_PACKET_AUDIO_RTCP ||
                     kind == MEDIA_PACKET_AUDIO_KEEPALIVE;
  const Kind of = video ? kVideoSend : kAudioSend;
  media_delivery_record::Record::Delivery recorded(g_record, of,
                                                    video || audio ? SideOf(session) : -1);
  // Media packets only are counted and held: the 12-byte empty packets keep
  // the paths open whatever is sent.
  if ((kind == MEDIA_PACKET_VIDEO_RTP || kind == MEDIA_PACKET_AUDIO_RTP) && length > 12) {
    Deliver(of, SideOf(session));
  }
  return media_video_call_test::SendToNetwork(session, kind, data, length);
}

void FrameOutput(uint32_t session, void*) {
  media_delivery_record::Record::Delivery recorded(g_record, kFrameOutput, SideOf(session));
  Deliver(kFrameOutput, SideOf(session));
}

int32_t CaptureFrame(uint32_t session, void*) {
  media_delivery_record::Record::Delivery recorded(g_record, kCaptureFrame, SideOf(session));
  Deliver(kCaptureFrame, SideOf(session));
  return 0;
}

const MEDIA_VIDEO_CALLBACK_INFO kVideoCallbacks = {
    .uiParamMask = MEDIA_VIDEO_CBK_DECODE_OUTPUT_MASK,
    .uiExtDataFormat = 100,  // I420 pictures
    .pfnDecoderPostProcOutput = FrameOutput,
    .pfnDecoderRenderOutput = nullptr,
    .pfnEncryptAfterEncode = nullptr,
    .pfnDecryptBeforeDecode = nullptr,
};

// ---- the audio records signalling would negotiate ----

constexpr uint32_t kAudioSsrc[2] = {0x0A0A0A01, 0x0B0B0B02};

MEDIA_STREAM_PARAMS AudioStream(int side) {
  MEDIA_STREAM_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_AUDIO;
  params.uiBandwidth = 32000;
  params.pfnSendPacket = Send;
  params.unCodec.stAudio.stCodec = {14, 111, 20, 16, 16};  // Opus, 16 kHz, 20 ms
  params.unCodec.stAudio.uiCodecValue = 1;
  params.unCodec.stAudio.uiLocalSsrc = kAudioSsrc[side];
  return params;
}

RTCAudioUpStreamUpdate AudioSend(int side) {
  RTCAudioUpStreamUpdate up;
  memset(&up, 0, sizeof(up));
  up.bSendRTPData = 1;
  up.ullUserNo = kAudioSsrc[side];
  up.uiStreamSsrc = kAudioSsrc[side];
  return up;
}

RTCAudioDownStreamUpdate AudioReceive(int side) {
  RTCAudioDownStreamUpdate down;
  memset(&down, 0, sizeof(down));
  down.iStreamMode = RTC_AUDIO_STREAM_OPEN;
  down.uiStreamNum = 1;
  down.astStream[0] = RTCAudioDownStreamEntry{kAudioSsrc[1 - side], 10};
  return down;
}

// The id the test's queue holder is registered under on both media queues.
constexpr uint32_t kHolderId = 87;
// How many more of the held kind B delivers while A's close waits.
constexpr uint64_t kProgress = 30;

class ReopenAfterCloseTest : public MediaVideoCallTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    audio_ = true;
    hooks_.send = Send;
    hooks_.videoCallbacks = &kVideoCallbacks;
    hooks_.preprocessingOutput = CaptureFrame;
    ASSERT_NO_FATAL_FAILURE(MediaVideoCallTest::SetUp());
    for (int side = 0; side < 2; ++side) {
      g_sessions[side].store(ids_[side]);
      for (auto& count : g_count) count[side].store(0);
    }
    g_record.Clear();
    MEDIA_SetCallback(media_video_call_test::OnMediaEvent, 0);
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> hold(g_holdLock);
      g_armed = nullptr;
    }
    media_testing::QueueBlocker::Open();  // a failed row may leave a queue held
    for (uint32_t id : ids_) {
      if (id != 0) MEDIA_CloseStream(id, MEDIA_TYPE_AUDIO);
    }
    for (uint32_t id : ids_) {
      EXPECT_TRUE(rtc_testing::WaitUntil(
          [&] { return id == 0 || MEDIA_IsStreamClosed(id, MEDIA_TYPE_AUDIO) == 1; }))
          << "session " << id << " closes its audio";
    }
    MediaVideoCallTest::TearDown();
    // Nothing of the closed object came while the call was ended.
    for (uint32_t kind = 0; kind < kKinds; ++kind) {
      if ((kEnds[static_cast<int>(R().closed)] & (1u << kind)) == 0 || !quiet_) continue;
      EXPECT_EQ(Count(static_cast<Kind>(kind), 0), countsAtQuiet_[kind])
          << kKindNames[kind] << " of A delivered after the close had completed";
    }
    for (std::atomic<uint32_t>& session : g_sessions) session.store(0);
  }

  const Row& R() const { return GetParam(); }

  void OpenAudio(int side) {
    const uint32_t id = ids_[side];
    // The user allowed the microphone.
    RTC_AUDIO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.uiSessionId = id;
    caps.uiCapsMask = AUDIO_MIC_PERMISSION_PARAMS_MASK;
    caps.uiMicPermission = 1;
    ASSERT_EQ(MEDIA_SetAudioCaps(&caps), 0);
    const MEDIA_STREAM_PARAMS params = AudioStream(side);
    ASSERT_EQ(MEDIA_OpenStream(id, &params), 0u);
    RTCAudioUpStreamUpdate up = AudioSend(side);
    MEDIA_STREAM_UPDATE send = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUDIO, &up};
    ASSERT_EQ(MEDIA_UpdateStream(id, &send), 0u);
    RTCAudioDownStreamUpdate down = AudioReceive(side);
    MEDIA_STREAM_UPDATE recv = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUDIO, &down};
    ASSERT_EQ(MEDIA_UpdateStream(id, &recv), 0u);
  }

  const char* Queue() const {
    return R().closed == Closed::kAudioStream ? kRtcAudioMsgQueue : kRtcVideoMsgQueue;
  }

  // The close the row makes, and when it returned.
  void Close(CallWatchdog& dog) {
    const uint32_t a = ids_[0];
    const char* what = R().closed == Closed::kCapture       ? "MEDIA_CloseCapture(A)"
                       : R().closed == Closed::kAudioStream ? "MEDIA_CloseStream(A, audio)"
                                                            : "MEDIA_CloseStream(A, video)";
    CallWatchdog::Pending pending(dog, what);
    int64_t answer = 0;
    switch (R().closed) {
      case Closed::kVideoStream:
        answer = MEDIA_CloseStream(a, MEDIA_TYPE_VIDEO);
        break;
      case Closed::kAudioStream:
        answer = MEDIA_CloseStream(a, MEDIA_TYPE_AUDIO);
        break;
      case Closed::kCapture:
        answer = MEDIA_CloseCapture(a, 0);
        break;
    }
    ending_ = media_delivery_record::Ended(kEnds[static_cast<int>(R().closed)], 0, what);
    answers_.push_back({what, answer});
  }

  // The call the row makes right after the close.
  void CallAfterTheClose(CallWatchdog& dog) {
    const uint32_t a = ids_[0];
    const char* name = kCallNames[static_cast<int>(R().call)];
    CallWatchdog::Pending pending(dog, name);
    int64_t answer = 0;
    switch (R().call) {
      case Call::kVideoTransModeSwitch: {
        MEDIA_STREAM_PARAMS stream = media_video_call_test::VideoStream(0, keys_);
        stream.pfnSendPacket = Send;
        answer = MEDIA_MediaTransModeSwitch(a, &stream);
        break;
      }
      case Call::kVideoSendUpdate: {
        MEDIA_VIDEO_UP_UPDATE watch = media_video_call_test::WatchRequest(0);
        MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_VIDEO, &watch};
        answer = MEDIA_UpdateStream(a, &update);
        break;
      }
      case Call::kVideoRecvUpdate: {
        MEDIA_VIDEO_DOWN_STREAMS down = media_video_call_test::ReceiveStreams(0, windows_[0]);
        MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_VIDEO, &down};
        answer = MEDIA_UpdateStream(a, &update);
        break;
      }
      case Call::kSendKeyFrame:
        answer = MEDIA_SendKeyFrame(a);
        break;
      case Call::kPacketLossMode:
        answer = MEDIA_UpdatePacketLossMode(a, 0);
        break;
      case Call::kRestartFastSend:
        MEDIA_RestartFastSend(a, MEDIA_TYPE_VIDEO);
        break;
      case Call::kVideoEmptyPackets:
        MEDIA_SetEmptyPacketSendStart(a, MEDIA_TYPE_VIDEO, 1);
        break;
      case Call::kSetTmmbr:
        answer = MEDIA_SetTmmbr(a, 0, kBitrate / 2);
        break;
      case Call::kSupportMaxStream:
        answer = MEDIA_SupportMaxStream(2, a);
        break;
      case Call::kAudioTransModeSwitch: {
        const MEDIA_STREAM_PARAMS stream = AudioStream(0);
        answer = MEDIA_MediaTransModeSwitch(a, &stream);
        break;
      }
      case Call::kAudioSendUpdate: {
        RTCAudioUpStreamUpdate up = AudioSend(0);
        MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUDIO, &up};
        answer = MEDIA_UpdateStream(a, &update);
        break;
      }
      case Call::kAudioRecvUpdate: {
        RTCAudioDownStreamUpdate down = AudioReceive(0);
        MEDIA_STREAM_UPDATE update = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUDIO, &down};
        answer = MEDIA_UpdateStream(a, &update);
        break;
      }
      case Call::kAudioResume:
        answer = MEDIA_ResumeStream(a, MEDIA_TYPE_AUDIO, MEDIA_STREAM_DIR_SEND);
        break;
      case Call::kAudioEnableEncoding:
        answer = MEDIA_AudioEnableEncoding(a, 1);
        break;
      case Call::kAudioEmptyPacket:
        answer = MEDIA_SendEmptyPacket(a, MEDIA_TYPE_AUDIO);
        break;
      case Call::kUpdateCapture: {
        MEDIA_CAPTURE_PARAMS capture;
        memset(&capture, 0, sizeof(capture));
        capture.uiWidth = kWidth / 2;
        capture.uiHeight = kHeight / 2;
        capture.uiFrameRate = static_cast<uint32_t>(kFps);
        capture.pfnPreprocessingOutput = CaptureFrame;
        answer = MEDIA_UpdateCapture(a, &capture);
        break;
      }
      case Call::kCameraCheck:
        answer = MEDIA_CameraCheck(a, 1);
        break;
      case Call::kCameraChange: {
        // A's capture moves to the other camera.
        MEDIA_VIDEO_CAPS caps;
        memset(&caps, 0, sizeof(caps));
        caps.sessionId = a;
        caps.uiParamMask = MEDIA_VIDEO_CAPS_DEVICE_MASK;
        caps.stVideoDevice.uiParamMask = MEDIA_VIDEO_CAPTURE_CHANGE_CAMERA_INDEX;
        caps.stVideoDevice.uiCameraIndex = 1;
        answer = MEDIA_SetVideoCaps(&caps);
        break;
      }
    }
    answers_.push_back({name, answer});
  }

  media_delivery_record::Ending ending_;
  std::vector<std::pair<std::string, int64_t>> answers_;
  bool quiet_ = false;
  uint64_t countsAtQuiet_[kKinds] = {};
};

TEST_P(ReopenAfterCloseTest, AClosedObjectStaysClosed) {
  const Row& row = R();
  const int closed = static_cast<int>(row.closed);
  const Kind held = kHeldKind[closed];
  OpenVideo(0);
  OpenVideo(1);
  OpenAudio(0);
  OpenAudio(1);
  // Everything flows both ways.
  ASSERT_TRUE(rtc_testing::WaitUntil(
      [&] {
        for (int side = 0; side < 2; ++side) {
          if (Count(kVideoSend, side) == 0 || Count(kFrameOutput, side) < 3 ||
              Count(kAudioSend, side) == 0 || Count(kCaptureFrame, side) == 0) {
            return false;
          }
        }
        return true;
      },
      rtc_testing::kFlowPatienceMs))
      << "A: video " << Count(kVideoSend, 0) << ", pictures " << Count(kFrameOutput, 0)
      << ", audio " << Count(kAudioSend, 0) << ", capture " << Count(kCaptureFrame, 0)
      << "; B: video " << Count(kVideoSend, 1) << ", pictures " << Count(kFrameOutput, 1)
      << ", audio " << Count(kAudioSend, 1) << ", capture " << Count(kCaptureFrame, 1)
      << "; cameras: " << platform::camera::CameraSessionsDescribeForTesting();
  ASSERT_NO_FATAL_FAILURE(media_testing::QueueBlocker::Register(Queue(), kHolderId));

  const std::string name = std::string(kClosedNames[closed]) + "/" +
                           kCallNames[static_cast<int>(row.call)] + "/" +
                           (row.inside ? "Inside" : "Outside");
  Held hold;
  hold.kind = held;
  std::unique_ptr<CallWatchdog> dog;
  if (row.inside) {
    {
      std::lock_guard<std::mutex> lock(g_holdLock);
      g_armed = &hold;
    }
    ASSERT_TRUE(hold.entered.Wait(rtc_testing::kPatienceMs))
        << kKindNames[held] << " of A was not delivered";
    dog.reset(new CallWatchdog(name));
    hold.work = [&] {
      Close(*dog);
      CallAfterTheClose(*dog);
    };
    {
      CallWatchdog::Pending pending(*dog, "holding the close's queue");
      media_testing::QueueBlocker::Block(Queue(), kHolderId);
    }
    hold.go.CountDown();
    CallWatchdog::Pending pending(*dog, "the held delivery's return");
    hold.returned.Wait(rtc_thread::kWaitForever);
  } else {
    dog.reset(new CallWatchdog(name));
    {
      CallWatchdog::Pending pending(*dog, "holding the close's queue");
      media_testing::QueueBlocker::Block(Queue(), kHolderId);
    }
    Close(*dog);
    CallAfterTheClose(*dog);
  }
  dog.reset();
  // B's same deliveries run on meanwhile: A's would too, had a call opened
  // what was closed again.
  const uint64_t from = Count(held, 1);
  const bool progressed =
      rtc_testing::WaitUntil([&] { return Count(held, 1) >= from + kProgress; },
                             rtc_testing::kFlowPatienceMs);
  media_testing::QueueBlocker::Open();
  ASSERT_TRUE(progressed) << kKindNames[held] << " of B did not go on while A's close waited";

  const uint32_t a = ids_[0];
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    switch (row.closed) {
      case Closed::kVideoStream:
        return MEDIA_IsStreamClosed(a, MEDIA_TYPE_VIDEO) == 1;
      case Closed::kAudioStream:
        return MEDIA_IsStreamClosed(a, MEDIA_TYPE_AUDIO) == 1;
      case Closed::kCapture:
        return MEDIA_IsCaptureClosed(a) == 1;
    }
    return false;
  })) << "A's close completes";
  const uint64_t quietAt = media_video_call_test::Tick();
  quiet_ = true;
  for (uint32_t kind = 0; kind < kKinds; ++kind) countsAtQuiet_[kind] = Count(static_cast<Kind>(kind), 0);

  for (const auto& answer : answers_) {
    EXPECT_EQ(answer.second, 0) << answer.first << " answered " << answer.second;
  }
  ASSERT_FALSE(g_record.Overflowed()) << "the record of deliveries overflowed";
  const std::vector<media_delivery_record::Entry> entries = g_record.Entries();
  for (const std::string& failure :
       media_delivery_record::StartedAfter(entries, ending_, kKindNames)) {
    ADD_FAILURE() << failure << " (then " << kCallNames[static_cast<int>(row.call)] << ")";
  }
  for (const media_delivery_record::Entry* entry :
       media_delivery_record::RunningAcross(entries, kEnds[closed], 0, quietAt)) {
    ADD_FAILURE() << kKindNames[entry->kind] << " of A was still running when the close read "
                  << "as completed";
  }
}

std::vector<Row> AllRows() {
  const std::vector<std::pair<Closed, std::vector<Call>>> table = {
      {Closed::kVideoStream,
       {Call::kVideoTransModeSwitch, Call::kVideoSendUpdate, Call::kVideoRecvUpdate,
        Call::kSendKeyFrame, Call::kPacketLossMode, Call::kRestartFastSend,
        Call::kVideoEmptyPackets, Call::kSetTmmbr, Call::kSupportMaxStream}},
      {Closed::kAudioStream,
       {Call::kAudioTransModeSwitch, Call::kAudioSendUpdate, Call::kAudioRecvUpdate,
        Call::kAudioResume, Call::kAudioEnableEncoding, Call::kAudioEmptyPacket}},
      {Closed::kCapture, {Call::kUpdateCapture, Call::kCameraCheck, Call::kCameraChange}},
  };
  std::vector<Row> rows;
  for (const auto& entry : table) {
    for (Call call : entry.second) {
      for (bool inside : {true, false}) rows.push_back(Row{entry.first, call, inside});
    }
  }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return std::string(kClosedNames[static_cast<int>(info.param.closed)]) + "_" +
         kCallNames[static_cast<int>(info.param.call)] + "_" +
         (info.param.inside ? "Inside" : "Outside");
}

INSTANTIATE_TEST_SUITE_P(Table, ReopenAfterCloseTest, ::testing::ValuesIn(AllRows()), RowName);

}  // namespace
}  // namespace media_reopen_after_close_test
