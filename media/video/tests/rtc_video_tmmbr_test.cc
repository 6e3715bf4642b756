// The TMMBR and TMMBN exchange of the video object, driven through its
// message procedure: requests sent and resent on a virtual timer until
// answered, reception of remote streams switched with the requested rates,
// answers to the far end's requests and the rate they set, the strategy's
// per-up-stream rates, and the local estimate reported to the application.
// The up streams and receive tracks are the real ones, opened against a fake
// engine table and recording network streams.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "media/common/media_lock.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media_interface.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_tmmbr.h"
#include "media/video/tests/video_streams_fixture.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"

namespace rtc_video_tmmbr_test {
namespace {

using media_testing::DrainQueue;
using media_testing::LogCapture;
namespace streams = video_streams_fixture;

constexpr uint32_t kBlockerId = 77;
constexpr uint32_t kRunnerId = 78;
constexpr uint32_t kSessionId = 7171;

// ---- what left through the send function and the event callback ----
std::mutex g_lock;
std::vector<std::vector<uint8_t>> g_packets;
std::vector<uint32_t> g_packetKinds;
long g_sendResult = 0;
long RecordPacket(uint32_t, uint32_t kind, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_packets.emplace_back(data, data + length);
  g_packetKinds.push_back(kind);
  return g_sendResult;
}
struct Event {
  uint32_t id;
  uint32_t param;
  std::vector<uint8_t> data;
};
std::vector<Event> g_events;
int32_t RecordEvent(uint32_t id, uint32_t param, void* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(g_lock);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  g_events.push_back({id, param, std::vector<uint8_t>(bytes, bytes + (bytes ? length : 0))});
  return 0;
}

// ---- the resend timer on virtual time ----
struct FakeTimer {
  QARN_RelTimer timer = {};
  QARN_RelTimerCallback callback = nullptr;
  void* user = nullptr;
  bool armed = false;
  uint32_t creates = 0;
  uint32_t starts = 0;
  uint32_t releases = 0;
  std::vector<uint32_t> delays;
};
FakeTimer g_timer;
QARN_RelTimer* FakeCreate(QARN_RelTimerCallback callback, int32_t kind, const char* name) {
  EXPECT_EQ(kind, QARN_RELTIMER_ONESHOT) << "the resend timer is one-shot";
  EXPECT_STREQ(name, "WaitForTMMBN");
  g_timer.callback = callback;
  ++g_timer.creates;
  return &g_timer.timer;
}
int32_t FakeStart(QARN_RelTimer*, uint32_t delayMs, void* user) {
  g_timer.user = user;
  g_timer.armed = true;
  ++g_timer.starts;
  g_timer.delays.push_back(delayMs);
  return 0;
}
int32_t FakeStop(QARN_RelTimer*) {
  g_timer.armed = false;
  return 0;
}
int32_t FakeRelease(QARN_RelTimer*) {
  g_timer.armed = false;
  ++g_timer.releases;
  return 0;
}
const RtcVideoTimerOps kFakeTimer = {
    .create = FakeCreate, .start = FakeStart, .stop = FakeStop, .release = FakeRelease};

void IgnoreFrame(uint64_t, const EncodedDataCallbackRecord*) {}

uint32_t g_audioKbps = 0;
uint32_t FakeAudioBitrate() { return g_audioKbps; }

uint32_t Be32(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// The feedback part of a compound the video object sent: format (3 TMMBR,
// 4 TMMBN) and the {SSRC, kbit/s} entries, read independently of the
// builder (RR 8 bytes and SDES 16 bytes come first).
struct SentFeedback {
  uint32_t format = 0;
  std::vector<std::pair<uint32_t, uint32_t>> entries;
};
SentFeedback ReadFeedback(const std::vector<uint8_t>& packet) {
  SentFeedback out;
  constexpr size_t kFbAt = 24;
  if (packet.size() < kFbAt + 12 || packet[kFbAt + 1] != 205) {
    ADD_FAILURE() << "not an RTPFB after RR and SDES";
    return out;
  }
  out.format = packet[kFbAt] & 0x1F;
  for (size_t at = kFbAt + 12; at + 8 <= packet.size(); at += 8) {
    const uint32_t word = Be32(&packet[at + 4]);
    const uint64_t bps = uint64_t{(word >> 9) & 0x1FFFF} << (word >> 26);
    out.entries.emplace_back(Be32(&packet[at]), static_cast<uint32_t>(bps / 1024));
  }
  return out;
}

SvcDownTmmbrTable Table(std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
  SvcDownTmmbrTable table = {};
  for (const auto& e : entries) {
    table.entries[table.count].ssrc = e.first;
    table.entries[table.count].tmmbr = e.second;
    ++table.count;
  }
  return table;
}

RtcpTmmbrFeedback Notification(std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
  RtcpTmmbrFeedback info = {};
  for (const auto& e : entries) {
    info.stTmmbn[info.rtcpTMMBNNum].uiSsrc = e.first;
    info.stTmmbn[info.rtcpTMMBNNum].uiBitrate = e.second;
    ++info.rtcpTMMBNNum;
  }
  return info;
}

class VideoTmmbrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_packets.clear();
      g_packetKinds.clear();
      g_events.clear();
      g_sendResult = 0;
    }
    g_timer = FakeTimer{};
    g_audioKbps = 0;
    env.Install();
    RtcVideoSetTmmbrTimerForTesting(&kFakeTimer);
    RtcVideoSetAudioBitrateForTesting(FakeAudioBitrate);
    MediaMsgProcs procs = {};
    procs.video = CRTCVideo::ProcessVideoMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueBlocker::Register(kRtcVideoMsgQueue, kBlockerId));
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueRunner::Register(kRtcVideoMsgQueue, kRunnerId));
    video = CRTCVideo::Create(kSessionId);
    ASSERT_NE(video, nullptr);
    video->SetStreamCallbacks(kSessionId, RecordEvent, RecordPacket);
    video->SetConnection(streams::Streams::SendConnection(), streams::Streams::RecvConnection());
  }
  void TearDown() override {
    DrainQueue(kRtcVideoMsgQueue);
    // The session closes the streams before it lets the video object go.
    video->CloseStream();
    DrainQueue(kRtcVideoMsgQueue);
    video->Release();
    if (srtp != nullptr) {
      CRTCVideoSrtp::Destroy(srtp);
    }
    env.Remove();
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    RtcVideoSetTmmbrTimerForTesting(nullptr);
    RtcVideoSetAudioBitrateForTesting(nullptr);
    RtcVideoSetSrtpOpsForTesting(nullptr);
    media_testing::QueueRunner::Clear();
    SetVideoTmmbrAudioDeducted(0);
  }

  // Posts the strategy's table the way the session does and lets it run.
  void Request(const SvcDownTmmbrTable& table) {
    ASSERT_EQ(video->UpdateDownStreamTmmbr(&table), 0);
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  }
  // The timer expires: the callback runs on the timer thread (here the
  // test's), which only posts the resend.
  void Expire() {
    ASSERT_TRUE(g_timer.armed) << "expiring a timer that is not armed";
    g_timer.armed = false;
    g_timer.callback(g_timer.user);
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  }
  size_t PacketCount() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_packets.size();
  }
  std::vector<uint8_t> Packet(size_t i) {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_packets.at(i);
  }
  std::vector<Event> Events(uint32_t id) {
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<Event> out;
    for (const Event& e : g_events) {
      if (e.id == id) {
        out.push_back(e);
      }
    }
    return out;
  }
  // Opens the up stream of `slot` directly, so idle slots can lie between
  // running ones.
  void OpenUpStream(uint32_t slot, uint32_t ssrc, uint16_t width, uint16_t height) {
    VideoUpStreamOpenParams open = {};
    open.uiPayloadType = 106;
    open.uiKeyInterval = 120;
    open.uiH264Param = 4;
    open.pSendConnection = streams::Streams::SendConnection();
    open.pCapture = video->GetCapture();
    open.pOwner = video;
    open.stResSet.uiSsrc = ssrc;
    open.stResSet.usWidth = width;
    open.stResSet.usHeight = height;
    open.stResSet.usFrameRate = 15;
    open.stResSet.usMaxBitRate = 800;
    open.pfnEncodedFrame = IgnoreFrame;
    ASSERT_EQ(video->GetUpStream(slot)->OpenUpStream(open), 0);
    ASSERT_NE(streams::UpOf(video->GetUpStream(slot)), nullptr);
  }
  // Opens real receive tracks for `ssrcs`, in slot order.
  void OpenTracks(const std::vector<uint32_t>& ssrcs) {
    std::vector<uint8_t> description(3968, 0);
    const uint32_t count = static_cast<uint32_t>(ssrcs.size());
    memcpy(description.data(), &count, 4);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* entry = description.data() + 8 + i * 152;
      const uint32_t words[3] = {ssrcs[i], 320, 180};
      memcpy(entry + 8, words, sizeof(words));
    }
    ASSERT_EQ(video->UpdateDownStreams(description.data()), 0);
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
    for (uint32_t i = 0; i < count; ++i) {
      ASSERT_EQ(video->GetDownStream(i)->GetSSRC(), ssrcs[i]);
      ASSERT_EQ(video->GetDownStream(i)->IsDecoderStarted(), 1u) << "track " << i;
    }
  }

  CRTCVideo* video = nullptr;
  CRTCVideoSrtp* srtp = nullptr;
  streams::Streams env;
};

TEST_F(VideoTmmbrTest, AnUnansweredRequestIsSentElevenTimes200MsApart) {
  OpenUpStream(0, 0x1111, 320, 180);
  OpenUpStream(1, 0x2222, 640, 360);
  Request(Table({{0xA1, 500}, {0xA2, 0}}));
  ASSERT_EQ(PacketCount(), 1u) << "a new table is sent at once";
  const std::vector<uint8_t> first = Packet(0);
  EXPECT_EQ(g_packetKinds[0], kRtcPktVideoRtcp);
  const SentFeedback fb = ReadFeedback(first);
  EXPECT_EQ(fb.format, 3u) << "a TMMBR";
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0xA1, 500}, {0xA2, 0}};
  EXPECT_EQ(fb.entries, expected) << "both entries, the stopped stream at rate 0";
  EXPECT_EQ(Be32(&first[4]), 0x2222u) << "the largest up stream is the sender";

  while (g_timer.armed) {
    ASSERT_NO_FATAL_FAILURE(Expire());
  }
  ASSERT_EQ(PacketCount(), 11u) << "one send and ten resends";
  for (size_t i = 1; i < PacketCount(); ++i) {
    EXPECT_EQ(Packet(i), first) << "resend " << i << " repeats the request";
  }
  EXPECT_EQ(g_timer.creates, 1u) << "one timer, kept between resends";
  EXPECT_EQ(g_timer.delays, std::vector<uint32_t>(10, 200u)) << "armed ten times for 200 ms";
  EXPECT_EQ(video->GetTmmbrSendCount(), 11u);

  Request(Table({{0xA1, 400}}));
  EXPECT_EQ(PacketCount(), 12u);
  EXPECT_TRUE(g_timer.armed) << "a new table restarts the count and the waiting";
}

TEST_F(VideoTmmbrTest, OnlyAnExactEchoStopsTheResend) {
  Request(Table({{0xA1, 500}, {0xA2, 300}}));
  ASSERT_TRUE(g_timer.armed);
  struct Case {
    const char* name;
    RtcpTmmbrFeedback answer;
    bool stops;
  };
  const Case cases[] = {
      {"entries in another order", Notification({{0xA2, 300}, {0xA1, 500}}), false},
      {"another rate", Notification({{0xA1, 500}, {0xA2, 301}}), false},
      {"one entry missing", Notification({{0xA1, 500}}), false},
      {"no entries", Notification({}), false},
      {"the same entries in order", Notification({{0xA1, 500}, {0xA2, 300}}), true},
  };
  LogCapture log;
  for (const Case& c : cases) {
    video->HandleTMMBNPacket(&c.answer);
    EXPECT_EQ(!g_timer.armed, c.stops) << c.name;
  }
  EXPECT_TRUE(log.Contains("warn>current tmmbn is not a response to the tmmbr"));
  EXPECT_EQ(video->GetTmmbrSendCount(), 0u) << "the answer resets the count";
  EXPECT_EQ(video->GetSentTmmbrTable().count, 0u) << "the answered request is forgotten";
  video->HandleTMMBNPacket(nullptr);
  EXPECT_EQ(PacketCount(), 1u) << "a notification is never answered or resent";
}

TEST_F(VideoTmmbrTest, AResendQueuedBeforeTheAnswerIsDropped) {
  Request(Table({{0xA1, 500}}));
  ASSERT_TRUE(g_timer.armed);
  media_testing::QueueBlocker::Block(kRtcVideoMsgQueue, kBlockerId);
  g_timer.armed = false;
  g_timer.callback(g_timer.user);  // the expiry's resend waits in the queue
  const RtcpTmmbrFeedback answer = Notification({{0xA1, 500}});
  video->HandleTMMBNPacket(&answer);
  media_testing::QueueBlocker::Open();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(PacketCount(), 1u) << "the answered request is not sent again";
  EXPECT_FALSE(g_timer.armed) << "and no new round of resends starts";
}

TEST_F(VideoTmmbrTest, RatesSwitchTheReceptionOfRemoteStreams) {
  // The requested streams lie behind others in the track table.
  ASSERT_NO_FATAL_FAILURE(OpenTracks({0xB0, 0xB1, 0xB2, 0xA1, 0xB4, 0xA2, 0xB6, 0xA3}));
  const CRTCVideoDownStream* a1 = video->GetDownStream(3);
  const CRTCVideoDownStream* a2 = video->GetDownStream(5);
  const CRTCVideoDownStream* a3 = video->GetDownStream(7);
  const size_t a1Switches = streams::FreezeOf(a1).size();
  // A switch re-evaluates the decoder's freeze-time measurement once.
  auto switched = [](const CRTCVideoDownStream* track, size_t before) {
    return streams::FreezeOf(track).size() != before ? track->GetEnableRecvRemoteStream() : 2u;
  };
  struct Step {
    const char* name;
    SvcDownTmmbrTable table;
    uint32_t a2Enable;  // 2: not switched
    uint32_t a3Enable;
  };
  const Step steps[] = {
      {"the first table compares with nothing", Table({{0xA1, 500}, {0xA2, 300}}), 2, 2},
      {"a rate falling to 0 stops reception", Table({{0xA1, 500}, {0xA2, 0}}), 0, 2},
      {"a rate unchanged at 0 switches nothing", Table({{0xA1, 500}, {0xA2, 0}}), 2, 2},
      {"a rate rising from 0 resumes reception", Table({{0xA1, 500}, {0xA2, 200}}), 1, 2},
      {"a new stream at 0 is stopped", Table({{0xA1, 500}, {0xA2, 200}, {0xA3, 0}}), 2, 0},
  };
  for (const Step& s : steps) {
    const size_t a2Before = streams::FreezeOf(a2).size();
    const size_t a3Before = streams::FreezeOf(a3).size();
    Request(s.table);
    EXPECT_EQ(switched(a2, a2Before), s.a2Enable) << s.name;
    EXPECT_EQ(switched(a3, a3Before), s.a3Enable) << s.name;
  }
  EXPECT_EQ(streams::FreezeOf(a1).size(), a1Switches)
      << "a stream that kept its rate is never switched";
}

TEST_F(VideoTmmbrTest, TheStrategysTableReachesTheStatistics) {
  Request(Table({{0xA1, 500}, {0xA2, 0}, {0xA3, 250}}));
  CRTCVideoStatistcs* stats = video->GetStatistics();
  EXPECT_EQ(stats->GetDownStreamTmmbr(), 750u) << "the requested total";
  const uint32_t* pairs = nullptr;
  ASSERT_EQ(stats->GetVideoDistributeTmmbr(&pairs), 3u);
  const uint32_t expected[6] = {0xA1, 500, 0xA2, 0, 0xA3, 250};
  EXPECT_EQ(memcmp(pairs, expected, sizeof(expected)), 0) << "each track's share as {SSRC, kbit/s}";
}

TEST_F(VideoTmmbrTest, RefusedTablesAndFailedSendsScheduleNoResend) {
  LogCapture log;
  EXPECT_EQ(video->UpdateDownStreamTmmbr(nullptr), -1);
  Request(Table({}));
  EXPECT_TRUE(log.Contains("uiTableNum is error:0"));
  Request(Table({{0, 500}}));
  EXPECT_TRUE(log.Contains("uiTmmbrCount is 0")) << "entries without SSRC are not sent";
  EXPECT_EQ(PacketCount(), 0u);
  g_sendResult = -1;
  Request(Table({{0xA1, 500}}));
  EXPECT_EQ(PacketCount(), 1u);
  EXPECT_TRUE(log.Contains("err>SendRtcp  -- iRet:-1, sendto"));
  EXPECT_FALSE(g_timer.armed) << "a failed send is not retried by the timer";
  video->SetStreamCallbacks(kSessionId, RecordEvent, nullptr);
  g_sendResult = 0;
  Request(Table({{0xA1, 600}}));
  EXPECT_TRUE(log.Contains("err>SendRtcp -- m_pfnSendPktCb is null"));
  EXPECT_FALSE(g_timer.armed);
}

TEST_F(VideoTmmbrTest, WithSrtpOnACompoundIsProtectedOrDropped) {
  MEDIA_SRTP_DIR_PARAMS dir = {};
  dir.iCryptoSuiteType = kRtcSrtpSuiteAes128Sha80;
  dir.ulSrtpKeyLen = 30;
  for (uint32_t i = 0; i < dir.ulSrtpKeyLen; ++i) {
    dir.acSrtpKey[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  srtp = CRTCVideoSrtp::Create();
  ASSERT_NE(srtp, nullptr);
  video->SetMediaSrtpPtr(srtp);
  ASSERT_EQ(video->EnableUnidirectionalSRTP(1, &dir), 0);
  Request(Table({{0xA1, 500}}));
  ASSERT_EQ(PacketCount(), 1u);
  EXPECT_EQ(Packet(0).size(), 36u + 8u + 4u + 10u) << "SRTCP index and an 80-bit tag were added";
  EXPECT_TRUE(g_timer.armed);

  // A holder that cannot protect: the compound must not leave in the clear.
  static const RtcVideoSrtpOps kNoSessions = {
      .enable = [](CRTCVideoSrtp*, const OXE_V_SRTP_PARAMS*, uint32_t) { return 0; },
      .disable = [](CRTCVideoSrtp* holder, uint32_t send) { return holder->OXE_DisableSvcSrtp(send); },
  };
  RtcVideoSetSrtpOpsForTesting(&kNoSessions);
  ASSERT_EQ(video->EnableUnidirectionalSRTP(1, &dir), 0);
  LogCapture log;
  Request(Table({{0xA1, 400}}));
  const RtcpTmmbrFeedback request = {1, 0, {{0xA1, 400}}, {}};
  video->HandleTMMBRPacket(&request);
  EXPECT_EQ(PacketCount(), 1u) << "neither the TMMBR nor the TMMBN went out unprotected";
  EXPECT_EQ(video->GetTmmbrProtectDropCount(), 2u);
  EXPECT_TRUE(log.Contains("OXE_SrtpProtectRtcp fail, iResult:1 !"));
}

TEST_F(VideoTmmbrTest, AReceivedRequestIsEchoedAndSetsTheSendRate) {
  OpenUpStream(0, 0x1111, 320, 180);
  OpenUpStream(2, 0x3333, 640, 360);
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    uint32_t applied;
  };
  const Case cases[] = {
      {"a rate below 64 is applied as 63", {{0xB1, 10}}, 63},
      {"64 passes unchanged", {{0xB1, 64}}, 64},
      {"the first entry with SSRC and rate counts", {{0xB1, 0}, {0, 900}, {0xB2, 300}, {0xB3, 700}}, 300},
  };
  for (const Case& c : cases) {
    RtcpTmmbrFeedback request = {};
    for (const auto& e : c.entries) {
      request.stTmmbr[request.rtcpTMMBRNum++] = {e.first, e.second};
    }
    const size_t before = PacketCount();
    video->HandleTMMBRPacket(&request);
    ASSERT_EQ(PacketCount(), before + 1) << c.name << ": answered";
    const SentFeedback answer = ReadFeedback(Packet(before));
    EXPECT_EQ(answer.format, 4u) << c.name << ": a TMMBN";
    std::vector<std::pair<uint32_t, uint32_t>> echoed;
    for (const auto& e : c.entries) {
      if (e.first != 0) {
        echoed.push_back(e);
      }
    }
    EXPECT_EQ(answer.entries, echoed) << c.name << ": echoes the request";
    EXPECT_EQ(video->GetBandwidthControl()->BaseTmmbr(), c.applied < 100 ? 100u : c.applied)
        << c.name << ": the controller's base (which keeps its own floor of 100)";
    EXPECT_EQ(streams::UpOf(video->GetUpStream(0))->totalTmmbr, c.applied) << c.name;
    EXPECT_EQ(streams::UpOf(video->GetUpStream(2))->totalTmmbr, c.applied) << c.name;
    EXPECT_EQ(video->GetUpStream(1)->GetSSRC(), 0u) << c.name << ": an idle slot between them";
  }
  const std::vector<Event> applied = Events(kRtcEventApplyTmmbr);
  ASSERT_FALSE(applied.empty()) << "a low rate must take effect at once";
  uint32_t first = 0;
  ASSERT_EQ(applied[0].data.size(), 4u);
  memcpy(&first, applied[0].data.data(), 4);
  EXPECT_EQ(first, 63u);
  EXPECT_EQ(applied[0].param, kSessionId);
}

TEST_F(VideoTmmbrTest, AnOversizedRequestIsAnsweredWith26Entries) {
  RtcpTmmbrFeedback request = {};
  for (uint32_t i = 0; i < kRtcpTmmbrListMax; ++i) {
    request.stTmmbr[i] = {0xC00 + i, 500 + i};
  }
  request.rtcpTMMBRNum = 40;  // more than the summary holds
  video->HandleTMMBRPacket(&request);
  ASSERT_EQ(PacketCount(), 1u);
  EXPECT_EQ(Packet(0).size(), kRtcpTmmbrPacketBaseLen + 8u * 26u);
  EXPECT_EQ(ReadFeedback(Packet(0)).entries.size(), 26u);
  const RtcpTmmbrFeedback none = {};
  video->HandleTMMBRPacket(&none);
  video->HandleTMMBRPacket(nullptr);
  EXPECT_EQ(PacketCount(), 1u) << "nothing to answer";
}

TEST_F(VideoTmmbrTest, TheStrategysUpStreamRatesReachTheirStreams) {
  OpenUpStream(0, 0x5555, 320, 180);
  OpenUpStream(1, 0x1111, 320, 180);
  OpenUpStream(3, 0x2222, 640, 360);
  const video_up_stream_env::SpyUpStream* other = streams::UpOf(video->GetUpStream(0));
  const uint32_t otherEncode = other->encodeBitrate;
  const uint32_t otherStream = other->streamBitrate;
  SvcUpTmmbrTable table = {};
  table.layerCount = 3;
  // Row order of the video object: SSRC, TMMBR, encode bit rate, logged value.
  table.layers[0] = {0x2222, 900, 800, 7};
  table.layers[1] = {0x1111, 300, 250, 8};
  table.layers[2] = {0x9999, 100, 90, 9};
  ASSERT_EQ(video->UpdateUpStreamTmmbr(&table), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  const video_up_stream_env::SpyUpStream* big = streams::UpOf(video->GetUpStream(3));
  EXPECT_EQ(big->streamBitrate, 900u) << "the TMMBR sets the stream's bandwidth";
  EXPECT_EQ(big->encodeBitrate, 800u) << "and the encode bit rate its encoder's";
  const video_up_stream_env::SpyUpStream* small = streams::UpOf(video->GetUpStream(1));
  EXPECT_EQ(small->streamBitrate, 300u);
  EXPECT_EQ(small->encodeBitrate, 250u);
  EXPECT_EQ(other->encodeBitrate, otherEncode) << "a stream no row names keeps its rates";
  EXPECT_EQ(other->streamBitrate, otherStream);
  EXPECT_EQ(video->UpdateUpStreamTmmbr(nullptr), -1);
}

TEST_F(VideoTmmbrTest, TheLocalEstimateDeductsAudioOnlyWhenItFalls) {
  uint8_t description[3968] = {};
  const uint32_t two = 2;
  memcpy(description, &two, 4);  // two remote streams: a down stream exists
  ASSERT_EQ(video->UpdateDownStreams(description), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  ASSERT_EQ(video->HasDownStream(), 1u);
  struct Case {
    const char* name;
    uint32_t previous;
    uint32_t audio;
    uint16_t netState;
    uint32_t reported;
    uint32_t deducted;
  };
  const Case cases[] = {
      {"a falling estimate loses the audio rate", 1200, 100, 2, 900, 1},
      {"too little left over keeps it", 1200, 800, 2, 1000, 0},
      {"a rising estimate keeps it", 900, 100, 2, 1000, 0},
      {"a calm network keeps it", 1200, 100, 1, 1000, 0},
  };
  for (const Case& c : cases) {
    BweChangeInfo state = {};
    state.netState = c.netState;
    state.lostRate = 0x0102;
    state.recvBR = 0x0304;
    state.sendBR = 0x0506;
    state.netJitter = 0x0708;
    state.aveDelay = 0x090A;
    state.maxBw = 2000;
    g_audioKbps = c.audio;
    video->ReportLocalTmmbr(&state, c.previous);
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_events.clear();
    }
    SetVideoTmmbrAudioDeducted(7);
    video->ReportLocalTmmbr(&state, 1000);
    const std::vector<Event> events = Events(kRtcEventLocalTmmbr);
    ASSERT_EQ(events.size(), 1u) << c.name;
    ASSERT_EQ(events[0].data.size(), 28u);
    RtcLocalTmmbrReport report;
    memcpy(&report, events[0].data.data(), sizeof(report));
    EXPECT_EQ(report.uiTmmbr, c.reported) << c.name;
    EXPECT_EQ(report.uiMaxTmmbr, 2000u) << c.name;
    EXPECT_EQ(memcmp(report.aucState0, &state, 8), 0) << c.name << ": state bytes 0-7";
    EXPECT_EQ(memcmp(report.aucState8, reinterpret_cast<uint8_t*>(&state) + 8, 2), 0) << c.name;
    EXPECT_EQ(memcmp(report.aucState10, reinterpret_cast<uint8_t*>(&state) + 10, 4), 0) << c.name;
    const uint32_t expectDeducted = c.netState >= 2 && c.previous > 1000 ? c.deducted : 7u;
    EXPECT_EQ(IsVideoTmmbrAudioDeducted(), expectDeducted) << c.name;
    EXPECT_EQ(video->GetLastLocalTmmbr(), 1000u) << c.name << ": the estimate before deduction";
  }
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_events.clear();
  }
  video->ReportLocalTmmbr(nullptr, 1500);
  const std::vector<Event> events = Events(kRtcEventLocalTmmbr);
  ASSERT_EQ(events.size(), 1u);
  RtcLocalTmmbrReport report;
  memcpy(&report, events[0].data.data(), sizeof(report));
  const uint8_t zeros[20] = {};
  EXPECT_EQ(report.uiTmmbr, 1500u);
  EXPECT_EQ(memcmp(events[0].data.data() + 8, zeros, 20), 0) << "no state, no state bytes";
}

TEST_F(VideoTmmbrTest, ClosingFreesTheTimerAndEndsTheResend) {
  Request(Table({{0xA1, 500}}));
  ASSERT_TRUE(g_timer.armed);
  ASSERT_EQ(video->CloseStream(), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(g_timer.releases, 1u);
  EXPECT_EQ(video->GetTmmbrResendTimer(), nullptr);
  // An expiry that raced the close: its resend is refused.
  g_timer.callback(g_timer.user);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(PacketCount(), 1u);
}

// Callbacks that only count, for the allocation scope.
std::atomic<uint32_t> g_sentCount{0};
std::atomic<uint32_t> g_eventCount{0};
long CountPacket(uint32_t, uint32_t, const uint8_t*, uint32_t) {
  ++g_sentCount;
  return 0;
}
int32_t CountEvent(uint32_t, uint32_t, void*, uint32_t) {
  ++g_eventCount;
  return 0;
}

TEST_F(VideoTmmbrTest, ReceivedRequestsAnswersAndEstimatesAllocateNothingAfterWarmUp) {
  OpenUpStream(0, 0x1111, 320, 180);
  video->SetStreamCallbacks(kSessionId, CountEvent, CountPacket);
  // The far end's request and its answer to ours, as compounds on the wire.
  const RtcpTmmbrItem asked[2] = {{0x1111, 700}, {0x2222, 300}};
  uint8_t request[kRtcpTmmbrPacketMaxLen];
  uint32_t requestLength = 0;
  ASSERT_EQ(OXE_BuildTMMBRPacket(0xFEED, asked, 2, request, &requestLength), 0);
  Request(Table({{0xA1, 500}}));
  const RtcpTmmbrItem answered[1] = {{0xA1, 500}};
  uint8_t answer[kRtcpTmmbrPacketMaxLen];
  uint32_t answerLength = 0;
  ASSERT_EQ(OXE_BuildTMMBNPacket(0xFEED, answered, 1, answer, &answerLength), 0);
  BweChangeInfo state = {};
  state.netState = 2;
  state.maxBw = 2000;
  // Warm-up: the first compound sizes the receive buffers.
  video->RecvPacket(kRtcPktVideoRtcp, request, requestLength);
  video->RecvPacket(kRtcPktVideoRtcp, answer, answerLength);
  video->ReportLocalTmmbr(&state, 1000);
  g_sentCount = 0;
  g_eventCount = 0;
  {
    rtc_testing::AllocScope scope;
    for (uint32_t i = 0; i < 20; ++i) {
      video->RecvPacket(kRtcPktVideoRtcp, request, requestLength);
      video->RecvPacket(kRtcPktVideoRtcp, answer, answerLength);
      video->ReportLocalTmmbr(&state, 1000 - i);
    }
    EXPECT_EQ(scope.Count(), 0u)
        << "received TMMBR/TMMBN and the local estimate must not allocate per packet";
  }
  EXPECT_EQ(g_sentCount.load(), 20u) << "every received request is answered";
  EXPECT_GE(g_eventCount.load(), 20u) << "every estimate is reported";
  EXPECT_EQ(streams::UpOf(video->GetUpStream(0))->totalTmmbr, 700u)
      << "the request reached the up streams";
}

// The far end's request for `kbps` on `ssrc`, as a compound on the wire.
std::vector<uint8_t> FarRequest(uint32_t ssrc, uint32_t kbps) {
  const RtcpTmmbrItem item[1] = {{ssrc, kbps}};
  std::vector<uint8_t> packet(kRtcpTmmbrPacketMaxLen);
  uint32_t length = 0;
  EXPECT_EQ(OXE_BuildTMMBRPacket(0xFEED, item, 1, packet.data(), &length), 0);
  packet.resize(length);
  return packet;
}

// The video thread holds the stream tables as a receive track's open does,
// then lets them go and stays busy (nothing queued behind it runs) until
// told, while the test thread delivers packets as the application would.
class TablesHeldOnTheVideoThread {
 public:
  explicit TablesHeldOnTheVideoThread(CRTCVideo* video)
      : thread_([this, video] {
          media_testing::QueueRunner::Run(kRtcVideoMsgQueue, kRunnerId, [&] {
            {
              CRTCAutoLock hold(video->StreamLockForTesting());
              holding_.CountDown();
              tablesBack_.Wait(rtc_testing::kPatienceMs);
            }
            released_.CountDown();
            done_.Wait(rtc_testing::kPatienceMs);
          });
        }) {}
  ~TablesHeldOnTheVideoThread() {
    tablesBack_.CountDown();
    done_.CountDown();
    thread_.join();
  }
  bool Holding() { return holding_.Wait(rtc_testing::kPatienceMs); }
  // The tables are free again; the video thread still works.
  bool GiveTablesBack() {
    tablesBack_.CountDown();
    return released_.Wait(rtc_testing::kPatienceMs);
  }

 private:
  rtc_testing::Latch holding_;
  rtc_testing::Latch tablesBack_;
  rtc_testing::Latch released_;
  rtc_testing::Latch done_;
  std::thread thread_;
};

// Two requests from the far end: the first finds the tables held (a track
// opens) and waits; the second arrives once they are free, before the
// first was handled. The bound in force at the end is the second's: a
// waiting request handled after a later one would put a stale bound back.
TEST_F(VideoTmmbrTest, ReceivedRequestsTakeEffectInTheOrderTheyCame) {
  OpenUpStream(0, 0x1111, 320, 180);
  const std::vector<uint8_t> first = FarRequest(0x1111, 700);
  const std::vector<uint8_t> second = FarRequest(0x1111, 300);
  const size_t answersBefore = PacketCount();
  {
    TablesHeldOnTheVideoThread busy(video);
    ASSERT_TRUE(busy.Holding());
    video->RecvPacket(kRtcPktVideoRtcp, first.data(), static_cast<uint32_t>(first.size()));
    ASSERT_TRUE(busy.GiveTablesBack());
    video->RecvPacket(kRtcPktVideoRtcp, second.data(), static_cast<uint32_t>(second.size()));
  }
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(PacketCount(), answersBefore + 2) << "each request is answered";
  EXPECT_EQ(streams::UpOf(video->GetUpStream(0))->totalTmmbr, 300u)
      << "the first request was applied after the second";
  EXPECT_EQ(video->GetBandwidthControl()->BaseTmmbr(), 300u);
}

// An application whose send function hands a packet straight back into
// the session (a loop-back in the same thread) while waiting reports are
// routed: the report it hands back waits behind the others; none is routed
// twice.
struct Echo {
  CRTCVideo* video = nullptr;
  std::vector<uint8_t> back;  // handed back with the first answer
  std::atomic<uint32_t> answers{0};
};
Echo g_echo;
long AnswerAndHandBack(uint32_t, uint32_t, const uint8_t*, uint32_t) {
  if (g_echo.answers.fetch_add(1) == 0) {
    g_echo.video->RecvPacket(kRtcPktVideoRtcp, g_echo.back.data(),
                             static_cast<uint32_t>(g_echo.back.size()));
  }
  return 0;
}

TEST_F(VideoTmmbrTest, AReportHandedBackWhileWaitingReportsAreRoutedWaitsItsTurn) {
  OpenUpStream(0, 0x1111, 320, 180);
  g_echo.video = video;
  g_echo.back = FarRequest(0x1111, 300);
  g_echo.answers = 0;
  video->SetStreamCallbacks(kSessionId, CountEvent, AnswerAndHandBack);
  const std::vector<uint8_t> first = FarRequest(0x1111, 700);
  const std::vector<uint8_t> second = FarRequest(0x1111, 500);
  {
    TablesHeldOnTheVideoThread busy(video);
    ASSERT_TRUE(busy.Holding());
    video->RecvPacket(kRtcPktVideoRtcp, first.data(), static_cast<uint32_t>(first.size()));
    ASSERT_TRUE(busy.GiveTablesBack());
    video->RecvPacket(kRtcPktVideoRtcp, second.data(), static_cast<uint32_t>(second.size()));
  }
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(g_echo.answers.load(), 3u) << "each of the three requests is answered once";
  EXPECT_EQ(streams::UpOf(video->GetUpStream(0))->totalTmmbr, 300u)
      << "the request handed back came last";
}

// The rate of each answer the send function was handed, in order: the
// answer to a request repeats its rate, so this is the order in which the
// far end's requests were routed.
struct AnswerLog {
  std::mutex lock;
  std::vector<uint32_t> rates;
  uint32_t Record(const uint8_t* data, uint32_t length) {
    const SentFeedback fb = ReadFeedback(std::vector<uint8_t>(data, data + length));
    std::lock_guard<std::mutex> hold(lock);
    rates.push_back(fb.entries.empty() ? 0 : fb.entries[0].second);
    return static_cast<uint32_t>(rates.size());
  }
  std::vector<uint32_t> Rates() {
    std::lock_guard<std::mutex> hold(lock);
    return rates;
  }
};

// A loop-back on the video thread: the answer to the first request hands
// a request straight back into the session (same thread).
struct VideoThreadEcho {
  CRTCVideo* video = nullptr;
  std::vector<uint8_t> back;
  AnswerLog answers;
};
VideoThreadEcho* g_videoThreadEcho = nullptr;
long AnswerOnTheVideoThreadAndHandBack(uint32_t, uint32_t, const uint8_t* data, uint32_t length) {
  VideoThreadEcho& echo = *g_videoThreadEcho;
  if (echo.answers.Record(data, length) == 1) {
    echo.video->RecvPacket(kRtcPktVideoRtcp, echo.back.data(), static_cast<uint32_t>(echo.back.size()));
  }
  return 0;
}

// Two requests wait for the tables the video thread holds; then the video
// thread itself is handed a request (the session's RTCP message) and routes
// them, and the answer to the first hands a request back on that thread.
// The one handed back came last and is routed last: after the two that
// waited before it and after the video thread's own.
TEST_F(VideoTmmbrTest, AReportHandedBackOnTheVideoThreadIsRoutedAfterThoseThatWaited) {
  OpenUpStream(0, 0x1111, 320, 180);
  VideoThreadEcho echo;
  echo.video = video;
  echo.back = FarRequest(0x1111, 300);
  g_videoThreadEcho = &echo;
  video->SetStreamCallbacks(kSessionId, CountEvent, AnswerOnTheVideoThreadAndHandBack);
  const std::vector<uint8_t> first = FarRequest(0x1111, 700);
  const std::vector<uint8_t> second = FarRequest(0x1111, 500);
  const std::vector<uint8_t> own = FarRequest(0x1111, 400);
  const uint32_t deferredBefore = video->GetRtcpDeferCount();
  rtc_testing::Latch holding;
  rtc_testing::Latch tablesBack;
  std::thread videoThread([&] {
    media_testing::QueueRunner::Run(kRtcVideoMsgQueue, kRunnerId, [&] {
      {
        CRTCAutoLock hold(video->StreamLockForTesting());
        holding.CountDown();
        tablesBack.Wait(rtc_testing::kPatienceMs);
      }
      video->RecvPacket(kRtcPktVideoRtcp, own.data(), static_cast<uint32_t>(own.size()));
    });
  });
  ASSERT_TRUE(holding.Wait(rtc_testing::kPatienceMs));
  video->RecvPacket(kRtcPktVideoRtcp, first.data(), static_cast<uint32_t>(first.size()));
  video->RecvPacket(kRtcPktVideoRtcp, second.data(), static_cast<uint32_t>(second.size()));
  EXPECT_EQ(video->GetRtcpDeferCount(), deferredBefore + 2) << "both requests wait for the tables";
  tablesBack.CountDown();
  videoThread.join();
  // A request still waiting (the fault) must not reach this test's hook
  // after it ended.
  video->SetStreamCallbacks(kSessionId, CountEvent, CountPacket);
  g_videoThreadEcho = nullptr;
  EXPECT_EQ(echo.answers.Rates(), (std::vector<uint32_t>{700, 500, 400, 300}))
      << "requests routed out of the order they came in";
  EXPECT_EQ(streams::UpOf(video->GetUpStream(0))->totalTmmbr, 300u)
      << "the request handed back came last";
}

// The video thread routes a request and, while it holds the RTCP lock (its
// answer is being sent), a delivery thread is handed another: finding the
// lock taken, it leaves the request to the holder. By the time the video
// thread's call returns that request has been routed, with no further
// packet to carry it (a video object that only sends receives no RTP).
struct HeldAnswer {
  AnswerLog answers;
  rtc_testing::Latch sending;
  rtc_testing::Latch goOn;
};
HeldAnswer* g_heldAnswer = nullptr;
long HoldTheFirstAnswer(uint32_t, uint32_t, const uint8_t* data, uint32_t length) {
  HeldAnswer& held = *g_heldAnswer;
  if (held.answers.Record(data, length) == 1) {
    held.sending.CountDown();
    held.goOn.Wait(rtc_testing::kPatienceMs);
  }
  return 0;
}

TEST_F(VideoTmmbrTest, AReportLeftToTheVideoThreadIsRoutedBeforeItsCallReturns) {
  OpenUpStream(0, 0x1111, 320, 180);
  HeldAnswer held;
  g_heldAnswer = &held;
  video->SetStreamCallbacks(kSessionId, CountEvent, HoldTheFirstAnswer);
  const std::vector<uint8_t> own = FarRequest(0x1111, 700);
  const std::vector<uint8_t> delivered = FarRequest(0x1111, 300);
  const uint32_t deferredBefore = video->GetRtcpDeferCount();
  std::vector<uint32_t> routedWhenItReturned;
  uint32_t boundWhenItReturned = 0;
  std::thread videoThread([&] {
    media_testing::QueueRunner::Run(kRtcVideoMsgQueue, kRunnerId, [&] {
      video->RecvPacket(kRtcPktVideoRtcp, own.data(), static_cast<uint32_t>(own.size()));
      routedWhenItReturned = held.answers.Rates();
      boundWhenItReturned = streams::UpOf(video->GetUpStream(0))->totalTmmbr;
    });
  });
  ASSERT_TRUE(held.sending.Wait(rtc_testing::kPatienceMs));
  video->RecvPacket(kRtcPktVideoRtcp, delivered.data(), static_cast<uint32_t>(delivered.size()));
  EXPECT_EQ(video->GetRtcpDeferCount(), deferredBefore + 1) << "the request was left to the holder";
  held.goOn.CountDown();
  videoThread.join();
  video->SetStreamCallbacks(kSessionId, CountEvent, CountPacket);
  g_heldAnswer = nullptr;
  EXPECT_EQ(routedWhenItReturned, (std::vector<uint32_t>{700, 300}))
      << "the request left to the video thread still waits after its call returned";
  EXPECT_EQ(boundWhenItReturned, 300u);
}

// Reports that wait for the tables, and their routing once the tables are
// free, allocate nothing on the delivery thread after the first report.
TEST_F(VideoTmmbrTest, RequestsWaitingForTheTablesAllocateNothingOnTheDeliveryThread) {
  OpenUpStream(0, 0x1111, 320, 180);
  video->SetStreamCallbacks(kSessionId, CountEvent, CountPacket);
  const std::vector<uint8_t> request = FarRequest(0x1111, 700);
  const uint32_t length = static_cast<uint32_t>(request.size());
  // Warm-up: the first report makes the receive buffers and waiting room.
  // (The video thread may be at work on the up stream's open: the report
  // may wait for it, and goes once its message is done.)
  g_sentCount = 0;
  video->RecvPacket(kRtcPktVideoRtcp, request.data(), length);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  ASSERT_EQ(g_sentCount.load(), 1u) << "the first request is answered";
  g_sentCount = 0;
  constexpr uint32_t kWaiting = 10;
  {
    TablesHeldOnTheVideoThread busy(video);
    ASSERT_TRUE(busy.Holding());
    rtc_testing::AllocScope scope;
    for (uint32_t i = 0; i < kWaiting; ++i) {
      video->RecvPacket(kRtcPktVideoRtcp, request.data(), length);
    }
    EXPECT_EQ(scope.Count(), 0u) << "a report that waits for the tables must not allocate";
  }
  {
    rtc_testing::AllocScope scope;
    video->RecvPacket(kRtcPktVideoRtcp, request.data(), length);
    EXPECT_EQ(scope.Count(), 0u) << "routing the waiting reports must not allocate";
  }
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(g_sentCount.load(), kWaiting + 1) << "every request is answered";
}

}  // namespace
}  // namespace rtc_video_tmmbr_test
