// The audio object's own packets and the send-stream update report: empty
// packets in their wire form, the STUN keep-alive under the session's key,
// event 17 after a send-stream update, and the send-interval jitter figures.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/tests/rtc_audio_test_util.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media_callback.h"
#include "media/testing/media_test_support.h"
#include "support/nettools/mediaSocket/stun_manager.h"

namespace rtc_audio_control_test {

using media_testing::WaitFor;
using rtc_audio_testing::EventRecorder;

// This number also appears inside the key string stun_audio_42 in the keep-alive test, so the two
// must change together.
constexpr uint32_t kSessionId = 42;
// The four bytes all differ, so the expected packets below also prove the byte order: A1 B2 C3 D4,
// high byte first.
constexpr uint32_t kLocalSsrc = 0xA1B2C3D4;

// A stream manager whose updates answer what the test sets.
std::atomic<int32_t> g_updateResult{0};
class ResultStreamMgr : public media_testing::FakeStreamMgr {
 public:
  int32_t RTCAudioUpdateStream(uint32_t session, void* owner, int32_t kind, const void* record,
                               uint32_t length, const RTCAudioStreamCallbacks* callbacks) override {
    // The base call comes first so that the fake still counts the update. UpdateSend waits on that
    // count even when the answer is a failure.
    FakeStreamMgr::RTCAudioUpdateStream(session, owner, kind, record, length, callbacks);
    return g_updateResult.load();
  }
};
IRTCAudioStreamMgr* MakeResultStreamMgr() { return new ResultStreamMgr(); }

struct SentCopy {
  uint32_t kind;
  std::vector<uint8_t> bytes;
};
// Guards g_sent, which the send function fills and the tests read through Sent().
std::mutex g_sentLock;
std::vector<SentCopy> g_sent;
// Stands in for the application's send function. It copies the bytes, so a test can inspect them
// after the call has returned, and answers the full length as a send that took the whole packet
// would.
long KeepSent(uint32_t, uint32_t kind, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(g_sentLock);
  g_sent.push_back(SentCopy{kind, std::vector<uint8_t>(data, data + length)});
  return static_cast<long>(length);
}

class AudioControlTest : public ::testing::Test {
 protected:
  // The stream manager factory and the message handler are installed before the audio object
  // exists, and the queue is started before anything is posted to it. The answer and the packet
  // list are globals, so both are reset here or they would carry over from the previous test.
  void SetUp() override {
    media_testing::ResetFakeStreams();
    RtcAudioSetStreamMgrFactory(MakeResultStreamMgr);
    MediaMsgProcs procs = {};
    procs.audio = CRTCAudio::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    CRTCAudio::RTCAudioSetEventCallback(MediaAudioEventCallback);
    g_updateResult = 0;
    {
      std::lock_guard<std::mutex> hold(g_sentLock);
      g_sent.clear();
    }
    audio_ = new CRTCAudio(kSessionId);
    audio_->RTCAudioSetSendPktCallback(KeepSent);
  }
  // The stream is closed and the object released while the message queue still runs. The handler,
  // factory and event callback are taken away after the queue has finished.
  void TearDown() override {
    audio_->RTCAudioCloseStream();
    audio_->Release();
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    RtcAudioSetStreamMgrFactory(nullptr);
    CRTCAudio::RTCAudioSetEventCallback(nullptr);
  }

  void Open() {
    // Static storage outlives this call, while the open itself is awaited through the fake's
    // counter. Zeroing it on each call keeps values of an earlier test out.
    static MEDIA_STREAM_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.unCodec.stAudio.uiLocalSsrc = kLocalSsrc;
    // The count is read before the request is posted. Read afterwards, it could already include
    // this open, and the wait would run into its timeout.
    const int before = media_testing::FakeStreams().opened.load();
    ASSERT_EQ(audio_->RTCAudioOpenStream(0, &params), 0);
    ASSERT_TRUE(WaitFor([before] { return media_testing::FakeStreams().opened.load() > before; }));
  }
  // Posts a send-stream update and waits until the queue handled it.
  void UpdateSend(int32_t sendRtp, int32_t report, int32_t extension) {
    RTCAudioUpStreamUpdate update;
    memset(&update, 0, sizeof(update));
    update.bSendRTPData = sendRtp;
    update.bUpdateReport = report;
    update.bEmptyPktExtFlag = extension;
    const int before = media_testing::FakeStreams().updated.load();
    ASSERT_EQ(audio_->RTCAudioUpdateStreamEx(0, &update, sizeof(update)), 0);
    ASSERT_TRUE(WaitFor([before] { return media_testing::FakeStreams().updated.load() > before; }));
    // The report follows the manager's call on the same queue turn: once a
    // message posted behind the update ran, the update has finished.
    const int interrupts = media_testing::FakeStreams().interrupted.load();
    ASSERT_EQ(audio_->RTCAudioInterruptStream(RTC_AUDIO_DIR_RECV), 0);
    ASSERT_TRUE(WaitFor(
        [interrupts] { return media_testing::FakeStreams().interrupted.load() > interrupts; }));
  }
  // Returns a copy taken under the lock, so a test can index it freely but must call again to see
  // packets sent later.
  std::vector<SentCopy> Sent() {
    std::lock_guard<std::mutex> hold(g_sentLock);
    return g_sent;
  }

  CRTCAudio* audio_ = nullptr;
  EventRecorder events_;
};

TEST_F(AudioControlTest, EmptyPacketsCarryTheLocalSsrcAndTheExtensionMarker) {
  Open();
  // The RTP form has 12 bytes with the SSRC at offset 8, the RTCP form 8 bytes with the SSRC at
  // offset 4. Byte 2 is the extension marker: 0x00 without, 0xFF with.
  const std::vector<uint8_t> kRtpPlain = {0x78, 0x80, 0x00, 0x00, 0, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4};
  const std::vector<uint8_t> kRtpExt = {0x78, 0x80, 0xFF, 0x00, 0, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4};
  const std::vector<uint8_t> kRtcp = {0x78, 0x80, 0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4};
  audio_->SendEmptyPacket(0);
  audio_->SendEmptyPacket(1);
  // Each call sends an RTP packet and then an RTCP packet, so entries 0 and 1 belong to the call
  // with 0, and entries 2 and 3 to the call with 1.
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].kind, 0u);
  EXPECT_EQ(sent[0].bytes, kRtpPlain) << "RTP empty packet without extension";
  EXPECT_EQ(sent[1].kind, 1u);
  EXPECT_EQ(sent[1].bytes, kRtcp) << "RTCP empty packet";
  EXPECT_EQ(sent[2].bytes, kRtpExt) << "the caller's extension argument sets the marker byte";
}

// Once the application closed the audio streams (the close still to run
// on the audio queue) nothing of them reaches it: no packet to its send
// function, no block to its data callbacks; an open lets them through again
// and a deleted session's never.
std::atomic<int> g_dataCallbacks{0};
int32_t CountDataCallback(int32_t, void*) {
  ++g_dataCallbacks;
  return 0;
}

TEST_F(AudioControlTest, NothingOfClosedStreamsReachesTheApplication) {
  Open();
  uint8_t packet[64] = {0x80, 0x60};
  // The fixture's factory supplies a fake manager, so a real one is made here for the data hook.
  // Sharing the audio object's deliveries puts its callbacks behind the same gate as the packets.
  CRTCAudioStreamMgr manager;
  manager.RTCAudioSetDataCallBack(CountDataCallback, nullptr, nullptr);
  manager.SetDeliveries(&audio_->StreamDeliveries());
  int16_t samples[160] = {};
  RTCAudioHookRecord block = {};
  block.iHookPoint = RTC_AUDIO_HOOK_BEFORE_ENCODE;
  // The hook function is static and receives just the block, so this pointer is its way to the
  // manager and the registered callback.
  block.pUser = &manager;
  block.psData = samples;
  // Lengths are in bytes: 160 samples of 16 bits make 320.
  block.uiDataLen = sizeof(samples);
  block.uiBufferLen = sizeof(samples);
  // Each round: an empty-packet pair, a keep-alive-free media packet through
  // the streams' send function, and one data block.
  auto round = [&] {
    g_dataCallbacks = 0;
    // The packet list keeps growing through the test, so a round counts the difference. An open
    // gate gives 3 packets (empty RTP, empty RTCP, media) and 1 data callback.
    const size_t before = Sent().size();
    audio_->SendEmptyPacket(0);
    CRTCAudio::SendPacketCallback(audio_, 0, packet, 20, sizeof(packet));
    CRTCAudioStreamMgr::RTCAudioDataHookCallBack(&block);
    return std::make_pair(Sent().size() - before, g_dataCallbacks.load());
  };
  EXPECT_EQ(round(), std::make_pair(size_t{3}, 1)) << "open";
  audio_->StreamDeliveries().Stop();
  EXPECT_EQ(round(), std::make_pair(size_t{0}, 0)) << "after the close";
  audio_->StreamDeliveries().Resume();
  EXPECT_EQ(round(), std::make_pair(size_t{3}, 1)) << "opened again";
  // End is final, unlike Stop: the Resume that follows must not open the gate again.
  audio_->StreamDeliveries().End();
  audio_->StreamDeliveries().Resume();
  EXPECT_EQ(round(), std::make_pair(size_t{0}, 0)) << "the session was deleted";
}

TEST_F(AudioControlTest, SendStreamUpdateWithExtensionFlagMarksEmptyPacketsUntilSending) {
  Open();
  UpdateSend(0, 0, 1);
  // The argument is 0, so a marker in the packet can come from nothing but the flag stored by the
  // update.
  audio_->SendEmptyPacket(0);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bytes[2], 0xFF) << "the update's extension flag marks the packets";
  // Sending is switched on and off again, both times with the flag at 0. The next empty pair then
  // lands at entries 2 and 3, and its RTP packet must be unmarked.
  UpdateSend(1, 0, 0);
  UpdateSend(0, 0, 0);
  audio_->SendEmptyPacket(0);
  sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2].bytes[2], 0x00) << "a later update without the flag clears it";
}

TEST_F(AudioControlTest, KeepaliveIsAStunRequestUnderTheSessionKeySentAsKind7) {
  // No stream is opened in this test: the keep-alive depends on the credentials stored under the
  // session's key, not on an open stream.
  audio_->SendKeepalivePacket();
  EXPECT_TRUE(Sent().empty()) << "no credentials for the key: nothing is sent";
  StunIceInfo info;
  memset(&info, 0, sizeof(info));
  strcpy(info.userName, "remote:local");
  strcpy(info.password, "secretsecretsecret");
  ASSERT_EQ(StunMgrSetIceInfoType1("stun_audio_42", &info), 0);
  audio_->SendKeepalivePacket();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, static_cast<uint32_t>(MEDIA_PACKET_AUDIO_KEEPALIVE));
  // A STUN header is 20 bytes long and starts with the message type, high byte first, so 00 01 is
  // a binding request.
  ASSERT_GE(sent[0].bytes.size(), 20u);
  EXPECT_EQ(sent[0].bytes[0], 0x00);
  EXPECT_EQ(sent[0].bytes[1], 0x01) << "a STUN binding request";
  // The credentials are stored by key outside the fixture, so they are removed here to keep them
  // from later tests.
  StunMgrClearIceInfo("stun_audio_42");
}

TEST_F(AudioControlTest, UpdateReportCarriesStateAndReason) {
  struct Case {
    const char* name;
    int32_t managerResult;
    int32_t sendRtp;
    RtcAudioUpdateResult expected;
  };
  // Expected values are state, reason, reserved and session. A failed update gives state 3, with
  // reason 2 if sending was wanted and 4 if stopping was. A successful one gives state 1 or 0 with
  // reason 0.
  const Case cases[] = {
      {"failed send", -1, 1, {3, 2, 0, static_cast<int32_t>(kSessionId)}},
      {"failed stop", -1, 0, {3, 4, 0, static_cast<int32_t>(kSessionId)}},
      {"sending", 0, 1, {1, 0, 0, static_cast<int32_t>(kSessionId)}},
      {"stopped", 0, 0, {0, 0, 0, static_cast<int32_t>(kSessionId)}},
  };
  Open();
  size_t seen = 0;
  for (const Case& c : cases) {
    // Set before the update is posted, because the manager reads it when the queue handles the
    // message.
    g_updateResult = c.managerResult;
    UpdateSend(c.sendRtp, 1, 0);
    auto reports = events_.Of(MEDIA_EVENT_AUDIO_STREAM_STATE);
    // Reports pile up over the cases, so exactly one more is expected each time and the last one
    // is this case's. Stopping here on a mismatch also keeps back() off an empty list.
    ASSERT_EQ(reports.size(), seen + 1) << c.name;
    RtcAudioUpdateResult got;
    memcpy(&got, reports.back().data.data(), sizeof(got));
    EXPECT_EQ(memcmp(&got, &c.expected, sizeof(got)), 0)
        << c.name << ": got {" << got.iState << "," << got.iReason << "," << got.iReserved << ","
        << got.iSessionId << "}";
    ++seen;
  }
  UpdateSend(1, 0, 0);
  EXPECT_EQ(events_.Of(MEDIA_EVENT_AUDIO_STREAM_STATE).size(), seen) << "no report unless asked";
}

TEST(AudioSendIntervalJitter, SendsAt0And20And50Ms) {
  // The jitter figures belong to free functions rather than to an object, so earlier measurements
  // must be dropped first.
  RequestSendIntervalFullReset();
  MeasureSendInterval(1000);
  MeasureSendInterval(1020);
  MeasureSendInterval(1050);
  // The sends are 20 ms and then 30 ms apart, which differ by 10. The smoothed figure is a
  // sixteenth of that: 10 / 16 = 0.625.
  EXPECT_EQ(GetSendIntervalJitterMax(), 10u);
  EXPECT_DOUBLE_EQ(GetSendIntervalJitterSmoothed(), 0.625);
  EXPECT_EQ(GetSendIntervalJitterAvg(), 1u);
  ResetSendIntervalJitter();
  // This send comes 20 ms after the last one and must not count as 10 ms off the earlier 30 ms
  // interval. The send at 1100 then makes 30 ms, again 10 away from 20.
  MeasureSendInterval(1070);
  EXPECT_EQ(GetSendIntervalJitterMax(), 0u) << "an inspection reset clears the deviations";
  MeasureSendInterval(1100);
  EXPECT_EQ(GetSendIntervalJitterMax(), 10u) << "and measures on from the next interval";
}

int32_t AppBeforeEncode(int32_t, void*) { return 0; }
int32_t AppBeforeDecode(int32_t, void*) { return 0; }

TEST_F(AudioControlTest, SessionControlReachesTheStreamManager) {
  Open();
  media_testing::FakeStreamMgrState& streams = media_testing::FakeStreams();
  // Forced forwarding is posted to the queue thread, like every stream setting.
  EXPECT_EQ(audio_->RTCAudioForcedForwarding(1), 0);
  EXPECT_TRUE(WaitFor([&streams] { return streams.forcedForwarding.load() == 1; }));
  // The others run on the caller's thread.
  EXPECT_EQ(audio_->EnableAutoExtractAudioEmb(1), 0);
  EXPECT_EQ(streams.autoExtract.load(), 1);
  AUDIO_HOOK_FRAME frame;
  memset(&frame, 0, sizeof(frame));
  EXPECT_EQ(audio_->CaptureInput(&frame), 0);
  EXPECT_EQ(streams.captured.load(), 1);
  EXPECT_EQ(audio_->CaptureInput(nullptr), -1);

  RTCAudioRxTxEntry entries[2];
  // The count must match the array behind it, here 2 entries.
  RTCAudioRxTxRequest request = {2, entries};
  EXPECT_EQ(audio_->GetStat(kRtcAudioStatRxTx, &request), 0);
  EXPECT_EQ(streams.rxTxRequests.load(), 1);
  media_testing::LogCapture logs;
  EXPECT_EQ(audio_->GetStat(1, &request), -1) << "only the receive counts are kept";
  EXPECT_TRUE(logs.Contains("stat type 1 invalid"));
  // The count is still 1, so the refused type never reached the manager.
  EXPECT_EQ(streams.rxTxRequests.load(), 1);
}

TEST_F(AudioControlTest, StreamUpdatesHandTheManagerTheApplicationsEncodeAndDecodeCallbacks) {
  Open();
  RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  // The after-encode slot is left out of the mask, and the manager is expected to get a null
  // pointer for it.
  caps.uiCallbackMask = (1u << kRtcAudioCallbackBeforeEncode) | (1u << kRtcAudioCallbackBeforeDecode);
  caps.apfnCallbacks[kRtcAudioCallbackBeforeEncode] = AppBeforeEncode;
  caps.apfnCallbacks[kRtcAudioCallbackBeforeDecode] = AppBeforeDecode;
  RTCAudioSetDataCallback(&caps);
  UpdateSend(1, 0, 0);
  media_testing::FakeStreamMgrState& streams = media_testing::FakeStreams();
  EXPECT_EQ(streams.beforeEncode.load(), AppBeforeEncode);
  EXPECT_EQ(streams.afterEncode.load(), nullptr);
  EXPECT_EQ(streams.beforeDecode.load(), AppBeforeDecode);
  // The registration is not tied to the fixture, so it is undone here. The mask still names both
  // slots while their functions are now null.
  caps.apfnCallbacks[kRtcAudioCallbackBeforeEncode] = nullptr;
  caps.apfnCallbacks[kRtcAudioCallbackBeforeDecode] = nullptr;
  RTCAudioSetDataCallback(&caps);
}

}  // namespace rtc_audio_control_test
