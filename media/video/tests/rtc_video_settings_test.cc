// The video object's forwarded setters: posted off "rtc_m_v" and applied on
// it, the connections' bandwidth arithmetic, the screen mode posted once per
// change, the encoder without capture with its key-frame timer, TMMBR
// adjustment and the entry of received packets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "media/session/media_msg.h"
#include "media/session/rtc_media_strategy.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"

namespace rtc_video_settings_test {
namespace {

using media_testing::DrainQueue;
using media_testing::LogCapture;

// The blocker and the runner are registered on the same queue, so their ids must differ. The
// session id comes back in event parameters and log lines.
constexpr uint32_t kBlockerId = 77;
constexpr uint32_t kRunnerId = 78;
constexpr uint32_t kSessionId = 6161;

// Events can arrive on the video queue's thread while the test body runs on its own, so the two
// vectors are shared between threads.
std::mutex g_eventLock;
// Copying a MEDIA_EVENT copies its data pointer but not the bytes behind it. The bytes are
// therefore kept in g_eventData under the same index.
std::vector<MEDIA_EVENT> g_events;
std::vector<std::vector<uint8_t>> g_eventData;
void RecordEvent(uintptr_t, const MEDIA_EVENT* event) {
  std::lock_guard<std::mutex> hold(g_eventLock);
  g_events.push_back(*event);
  const uint8_t* data = static_cast<const uint8_t*>(event->data);
  // For an event without data the range is empty, so an empty entry is stored and the indexes stay
  // in step.
  g_eventData.emplace_back(data, data + (data != nullptr ? event->length : 0));
}

// Runs a video object against a real message queue. Tests block the queue to look at posted but
// unhandled messages, drain it to see their effect, or run code on its thread to reach the path
// that applies a setting at once.
class VideoSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> hold(g_eventLock);
      g_events.clear();
      g_eventData.clear();
    }
    MEDIA_SetCallback(RecordEvent, 0);
    // Some state belongs to the class rather than to an object, the screen mode for example, and
    // would carry over from an earlier test.
    CRTCVideo::ResetProcessStateForTesting();
    MediaMsgProcs procs = {};
    procs.video = CRTCVideo::ProcessVideoMsg;
    // The handler is installed before Init, so that no message can be dispatched while the video
    // entry is still null.
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    // A fatal failure inside a helper ends just that helper. The wrapper makes SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueBlocker::Register(kRtcVideoMsgQueue, kBlockerId));
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueRunner::Register(kRtcVideoMsgQueue, kRunnerId));
    video = CRTCVideo::Create(kSessionId);
    ASSERT_NE(video, nullptr);
    video->SetEventCbCallback(kSessionId, nullptr);
  }
  void TearDown() override {
    // A test that ended early may have left the queue blocked, and draining would then wait behind
    // the blocker. The drain comes before Release and Finish so that remaining messages are
    // handled while the object and the handler still exist.
    OpenQueue();
    DrainQueue(kRtcVideoMsgQueue);
    video->Release();
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    MEDIA_SetCallback(nullptr, 0);
    CRTCVideo::ResetProcessStateForTesting();
    RtcVideoSetSrtpOpsForTesting(nullptr);
    media_testing::QueueRunner::Clear();
  }
  // Holds up the queue so that posted messages pile up, which lets a test count them and check
  // that nothing has been applied yet.
  void BlockQueue() { media_testing::QueueBlocker::Block(kRtcVideoMsgQueue, kBlockerId); }
  void OpenQueue() { media_testing::QueueBlocker::Open(); }
  // Callers capture locals by reference and read the results straight after this call, so it
  // relies on Run returning after the body has finished.
  void RunOnVideoThread(std::function<void()> body) {
    media_testing::QueueRunner::Run(kRtcVideoMsgQueue, kRunnerId, std::move(body));
  }

  CRTCVideo* video = nullptr;
};

// Needs neither queue nor object, because the arithmetic is a free function; hence a plain TEST
// without the fixture.
TEST(VideoBandwidthTest, ConnectionsGetTheStreamBandwidthLessTheOverheadAndAFloor) {
  struct Case {
    const char* name;
    uint32_t bandwidth;
    uint32_t screenMode;
    uint32_t send;
    uint32_t recv;
  };
  // The overhead is 64: 200 - 64 = 136. A result below 64 is lifted to 64, so 100 gives 64 instead
  // of 36. With 20 the unsigned subtraction would wrap to a huge rate if the floor were applied
  // after it. Screen mode 1 turns 1064 into 1000 for sending and 1000 * 3 / 2 = 1500 for
  // receiving.
  const Case cases[] = {{"200 leaves 136", 200, 0, 136, 136},
                        {"129 leaves 65", 129, 0, 65, 65},
                        {"128 is the floor", 128, 0, 64, 64},
                        {"100 is the floor", 100, 0, 64, 64},
                        {"20 is lifted to the floor", 20, 0, 64, 64},
                        {"screen mode 1 raises receive by half", 1064, 1, 1000, 1500},
                        {"other screen modes do not", 1064, 2, 1000, 1000}};
  for (const Case& c : cases) {
    uint32_t send = 0;
    uint32_t recv = 0;
    RtcVideoBweConnectionRates(c.bandwidth, c.screenMode, &send, &recv);
    EXPECT_EQ(send, c.send) << c.name;
    EXPECT_EQ(recv, c.recv) << c.name;
  }
}

TEST_F(VideoSettingsTest, SettersPostOffTheQueueThreadAndApplyOnIt) {
  MEDIA_DOT_CFG dot = {30, 60, 7};
  // With the queue held, the five calls below can be counted, and the old values checked, without
  // racing the handlers.
  BlockQueue();
  EXPECT_EQ(video->UpdatePacketLossMode(2), 0);
  video->SetVideoDotConfig(&dot);
  dot.uiMediaDotFrequency = 1;  // the message carries its own copy
  video->SetAdvancedEncoderConfig(1);
  video->SetMutiStreamRTCPType(3);
  EXPECT_EQ(video->SendKeyFrame(), 0);
  EXPECT_EQ(GetRtcVideoMsgRemain(), 5u) << "every setter posted";
  EXPECT_EQ(video->GetPacketLossMode(), 0u) << "nothing applied before the handlers ran";
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(video->GetPacketLossMode(), 2u);
  const MEDIA_DOT_CFG& applied = video->GetStatistics()->GetMediaDotParam();
  EXPECT_EQ(applied.uiMediaDotFrequency, 30u);
  EXPECT_EQ(applied.uiQosDotFrequency, 60u);
  // The remaining reference is the creator's. A message that kept its own would leave the count
  // above 1 and the object alive after Release.
  EXPECT_EQ(video->GetRefCount(), 1) << "every message gave its reference back";
}

// A holder whose directions switch on and off without libsrtp.
int32_t AcceptSrtpEnable(CRTCVideoSrtp*, const OXE_V_SRTP_PARAMS*, uint32_t) { return 0; }
int32_t AcceptSrtpDisable(CRTCVideoSrtp*, uint32_t) { return 0; }
// Both entries report success without touching the holder argument, which is what lets the test
// below pass a holder that is not a real object.
const RtcVideoSrtpOps kAcceptingSrtp = {
    .enable = AcceptSrtpEnable,
    .disable = AcceptSrtpDisable,
};

TEST_F(VideoSettingsTest, SrtpChangesKeepTheObjectOpenUntilSwitchedOff) {
  LogCapture log;
  RtcVideoSetSrtpOpsForTesting(&kAcceptingSrtp);
  // Stands in for a holder by address alone and must not be dereferenced. It is static because the
  // video object keeps the address until TearDown releases it, after this function has returned.
  static uint8_t holderStorage[8];
  video->SetMediaSrtpPtr(reinterpret_cast<CRTCVideoSrtp*>(holderStorage));
  MEDIA_SRTP_PARAMS params = {};
  params.stSend.iCryptoSuiteType = 1;
  params.stSend.ulSrtpKeyLen = 30;
  // Both directions get the same settings, so one record must switch on sending and receiving.
  params.stRecv = params.stSend;
  BlockQueue();
  EXPECT_EQ(video->EnableVideoSRTP(&params), 0);
  // Checked while the queue is held, so this result cannot depend on the handler.
  EXPECT_EQ(video->IsStreamClosed(), 0u);
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(video->IsSendSrtpEnabled(), 1u) << "the handler switched both directions on";
  EXPECT_EQ(video->IsRecvSrtpEnabled(), 1u);
  // Disabling is posted too, so the flags may be read as off only after the drain that follows.
  EXPECT_EQ(video->DisableVideoSRTP(), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(video->IsSendSrtpEnabled(), 0u);
  EXPECT_EQ(video->IsRecvSrtpEnabled(), 0u);
  EXPECT_TRUE(log.Contains("Handle Msg MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP"));
  EXPECT_EQ(video->EnableVideoSRTP(nullptr), -1) << "a null record is refused before posting";
}

TEST_F(VideoSettingsTest, ScreenModeAndReceiveBandwidthPostOncePerChange) {
  LogCapture log;
  MediaWatchParams watch = {};
  watch.screenMode = 1;
  watch.recvMaxBandwidth = 1064;
  BlockQueue();
  video->SetScreenModeAndRecvBandwidth(&watch);
  // The same values again must not add a message: the count stays 1 here and reaches 2 only when
  // the bandwidth goes from 1064 to 2000.
  video->SetScreenModeAndRecvBandwidth(&watch);
  EXPECT_EQ(GetRtcVideoMsgRemain(), 1u) << "the same values post once";
  EXPECT_EQ(CRTCVideo::GetScreenMode(), 1u) << "stored on the caller's thread";
  watch.recvMaxBandwidth = 2000;
  video->SetScreenModeAndRecvBandwidth(&watch);
  EXPECT_EQ(GetRtcVideoMsgRemain(), 2u) << "a new bandwidth posts again";
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_TRUE(log.Contains("uiBandwidth(2000)")) << "the handler reads the stored bandwidth";
  EXPECT_TRUE(log.Contains("m_sendConnection:0 m_recvConnection:0"))
      << "a session without connections has nothing to set";
}

TEST_F(VideoSettingsTest, EncoderWithoutCaptureReportsOpenAndClose) {
  // Must match, member by member, the layout that OpenNoCaptureEncoder reads. The call accepts
  // this local type through an untyped pointer, so the compiler cannot notice a difference.
  struct Record {
    uint32_t open, width, height, interval, bitrate, frameRate;
    RtcEncodeOutputFunc output;
  };
  Record open = {1, 640, 360, 2, 800, 15, nullptr};
  Record close = {0, 0, 0, 0, 0, 0, nullptr};
  int32_t nullResult = 0;
  // On the queue's thread the calls are handled directly instead of posted, so the results and the
  // order of events are settled when this returns.
  RunOnVideoThread([&] {
    nullResult = video->OpenNoCaptureEncoder(nullptr);
    video->OpenNoCaptureEncoder(&open);
    video->OpenNoCaptureEncoder(&close);
  });
  EXPECT_EQ(nullResult, -1) << "a null record on the queue thread";
  std::lock_guard<std::mutex> hold(g_eventLock);
  // Without an engine the encoder cannot be created: its alarm comes first.
  ASSERT_EQ(g_events.size(), 3u);
  EXPECT_EQ(g_events[0].eventId, 1005u) << "the failed encoder creation raises the video alarm";
  // The alarm is removed from both vectors, so that index 0 is the answer to opening and index 1
  // the answer to closing.
  g_events.erase(g_events.begin());
  g_eventData.erase(g_eventData.begin());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(g_events[i].eventId, 1034u);
    EXPECT_EQ(g_events[i].param, kSessionId);
    ASSERT_EQ(g_eventData[i].size(), 8u);
  }
  // The answer is two 32-bit words: the open flag of the request, then the result. The failed open
  // travels as 0xFFFFFFFF, which is why it is cast to a signed value before the comparison with
  // -1.
  uint32_t words[2];
  memcpy(words, g_eventData[0].data(), 8);
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(static_cast<int32_t>(words[1]), -1) << "the encoder could not open yet: no timer";
  memcpy(words, g_eventData[1].data(), 8);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u) << "closing answers {0, 0}";
  EXPECT_EQ(video->GetSelfEncodeIdrTimer(), nullptr);
}

TEST_F(VideoSettingsTest, KeyFrameTimerIsArmedForTheIntervalAndOnlyPosts) {
  LogCapture log;
  ASSERT_EQ(video->StartSelfEncodeIdrTimer(2), 0);
  // This pointer is valid until StopSelfEncodeIdrTimer, which frees the timer; nothing may read it
  // after that call.
  QARN_RelTimer* timer = video->GetSelfEncodeIdrTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->delay, 2000u) << "seconds become milliseconds";
  EXPECT_EQ(timer->kind, QARN_RELTIMER_ONESHOT);
  EXPECT_EQ(QARN_IsRelTimerRunning(timer), 1);
  EXPECT_EQ(video->StopSelfEncodeIdrTimer(), 0);
  EXPECT_EQ(video->GetSelfEncodeIdrTimer(), nullptr) << "stopping frees the timer";

  // What the timer does when it fires: post, and the handler asks the
  // encoder without capture for a key frame.
  CRTCVideo::SelfEncodeIDRProcess(nullptr);
  CRTCVideo::SelfEncodeIDRProcess(video);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_TRUE(log.Contains("SelfEncodeIDRProcess user is null"));
  EXPECT_TRUE(log.Contains("ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_SELF_ENCODE_IDR MediaId 6161"));
  EXPECT_TRUE(log.Contains("SendKeyFrameWithoutTrox"));
}

TEST_F(VideoSettingsTest, TmmbrAdjustmentReportsANewValueAsEvent1010) {
  const MediaTmmbrAdjustRequest unknown = {1, kTmmbrAdjustSendFail, 2};
  uint32_t status = 99;
  // The call returns 0 although nothing changed, so the return value does not tell whether the
  // rate moved; the event does.
  EXPECT_EQ(video->AdjustTmmbr(const_cast<MediaTmmbrAdjustRequest*>(&unknown), &status), 0);
  EXPECT_TRUE(g_events.empty()) << "no change, no event";
  const MediaTmmbrAdjustRequest veryHigh = {1, kTmmbrAdjustUnsentBufHigh, kTmmbrAdjustDown};
  EXPECT_EQ(video->AdjustTmmbr(const_cast<MediaTmmbrAdjustRequest*>(&veryHigh), &status), 0);
  std::lock_guard<std::mutex> hold(g_eventLock);
  // One event for two calls confirms that the first request stayed silent. Its payload is the new
  // value alone, as one 32-bit word.
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].eventId, 1010u);
  ASSERT_EQ(g_eventData[0].size(), 4u);
  uint32_t tmmbr = 0;
  memcpy(&tmmbr, g_eventData[0].data(), 4);
  EXPECT_EQ(tmmbr, 160u) << "the very-high buffer step lands on 160";
}

TEST_F(VideoSettingsTest, ReceivedPacketsOfOtherKindsAreLoggedAndDropped) {
  LogCapture log;
  const uint8_t packet[12] = {0x80};
  video->RecvPacket(4, packet, sizeof(packet));
  EXPECT_TRUE(log.Contains("unkonw media package type (4)"));
  // Kinds 2 and 3 must get past the check on the kind. The missing log line shows no more than
  // that; it says nothing about what becomes of such a short packet.
  video->RecvPacket(2, packet, sizeof(packet));
  video->RecvPacket(3, packet, sizeof(packet));
  EXPECT_FALSE(log.Contains("unkonw media package type (2)"));
  EXPECT_FALSE(log.Contains("unkonw media package type (3)"));
}

TEST_F(VideoSettingsTest, StatisticsSettersReachTheStatistics) {
  // The four values differ so that a setter writing into a neighbour's field is noticed. They are
  // read back without draining the queue, so these setters must act on the caller's thread.
  video->SetStreamBandwidthStatistic(1);
  video->SetUpStreamBandwidthStatistic(2);
  video->SetVideoTmmbrStatistic(3);
  video->SetDataTmmbrStatistic(4);
  video->SetPaddingSwitch(1);
  const CRTCVideoStatistcs* stats = video->GetStatistics();
  EXPECT_EQ(stats->GetStreamBandwidth(), 1u);
  EXPECT_EQ(stats->GetUpStreamBandwidth(), 2u);
  EXPECT_EQ(stats->GetVideoTmmbr(), 3u);
  EXPECT_EQ(stats->GetDataTmmbr(), 4u);
  EXPECT_EQ(video->GetPaddingSwitch(), 1u);
}

}  // namespace
}  // namespace rtc_video_settings_test

namespace rtc_video_settings_test {
namespace {

// A processing record with the sub-record marked and the given words.
std::vector<uint8_t> ProcessRecord(uint32_t paramMask, uint32_t resize, uint32_t superResolution,
                                   uint32_t vqa) {
  // Starts as zeros, so a word that is not set below reads as 0. The fields are placed by byte
  // offset: the outer mask at 0, the sub-record's own mask at 3620, and the values behind it.
  // These offsets must follow the record's layout.
  std::vector<uint8_t> record(4224, 0);
  const uint32_t outer = 0x20000000;
  memcpy(record.data(), &outer, 4);
  memcpy(record.data() + 3620, &paramMask, 4);
  memcpy(record.data() + 3624, &resize, 4);
  memcpy(record.data() + 4156, &superResolution, 4);
  memcpy(record.data() + 4168, &vqa, 4);
  return record;
}

TEST_F(VideoSettingsTest, ProcessingRecordAppliesResizeAloneOrTheDecoderSwitches) {
  video->GetUpStream(0)->SetIdentityForTesting(1111, 1);
  video->GetDownStream(0)->SetSsrcForTesting(501);
  video->GetDownStream(1)->SetSsrcForTesting(502);
  // Makes the second track, SSRC 502, the main picture, so the test can tell a switch sent to that
  // track from one sent to every track.
  video->SetMainPictureForTesting(502);
  int32_t nullResult = 0;
  int32_t resizeResult = 0;
  int32_t switchesResult = 0;
  RunOnVideoThread([&] {
    nullResult = video->SetVideoProcessInfo(nullptr);
    // 0x21: resize and super resolution; only the resize is applied.
    const std::vector<uint8_t> resize = ProcessRecord(0x21, 3, 1, 0);
    resizeResult = video->SetVideoProcessInfo(resize.data());
    // 0x120 is 0x20 for super resolution plus 0x100 for quality assessment. The resize bit 0x01 is
    // clear, so the resize word of 0 must be ignored and the mode 3 from the first record must
    // survive.
    const std::vector<uint8_t> switches = ProcessRecord(0x120, 0, 1, 1);
    switchesResult = video->SetVideoProcessInfo(switches.data());
  });
  EXPECT_EQ(nullResult, -1);
  EXPECT_EQ(video->GetResizeMode(), 3u);
  EXPECT_EQ(resizeResult, 0) << "an up stream without encoder keeps the mode for its open";
  // Two records were applied but the track counted one, the record with the switches.
  EXPECT_EQ(video->GetDownStream(0)->GetProcessInfoCount(), 1u)
      << "the resize record reached no track";
  EXPECT_EQ(video->GetSuperResolution(), 1u);
  EXPECT_EQ(video->GetStatistics()->GetVideoVqa(), 1u) << "quality assessment is recorded";
  EXPECT_EQ(video->GetDownStream(1)->GetLastSuperResolution(), 1u) << "the main picture";
  EXPECT_EQ(video->GetDownStream(0)->GetLastSuperResolution(), 0u) << "another track";
  EXPECT_EQ(video->GetDownStream(25)->GetLastSuperResolution(), 0u) << "an idle track";
  EXPECT_EQ(switchesResult, 0)
      << "the capture keeps the switches; without an engine capture nothing is applied";
}

TEST_F(VideoSettingsTest, ProcessingAndExtraRecordsArePostedWhole) {
  LogCapture log;
  const std::vector<uint8_t> record = ProcessRecord(0x20, 0, 1, 0);
  const uint32_t extra[3] = {1, 7, 0};
  BlockQueue();
  // Called off the queue's thread, so 0 means that the record was posted, not that it was applied.
  EXPECT_EQ(video->SetVideoProcessInfo(record.data()), 0);
  EXPECT_EQ(video->SetVideoExtraInfo(extra), 0);
  EXPECT_EQ(video->SetVideoExtraInfo(nullptr), -1);
  // The null call was refused before posting, so just the two valid records are waiting.
  EXPECT_EQ(GetRtcVideoMsgRemain(), 2u);
  OpenQueue();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(video->GetSuperResolution(), 1u) << "the whole record reached the handler";
  EXPECT_TRUE(log.Contains("ProcessQARNMsg MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO MediaId 6161"));
}

}  // namespace
}  // namespace rtc_video_settings_test
