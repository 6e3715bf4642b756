// The audio streams over a fake engine: the send stream from the engine's
// transport to the application's send function (RTP kind 0, RTCP kind 1,
// the first-packet and voice-activity events, redundancy per codec), the
// receive stream from received packets to the engine's packet record and
// its reports, and the stream base's send buffer and engine start failures.
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/audio/rtc_audio_downstream.h"
#include "media/audio/rtc_audio_upstream.h"
#include "media/audio/testing/rtc_audio_fake_engine.h"
#include "media/audio/tests/rtc_audio_test_util.h"
#include "netate/tests/netate_test_util.h"
#include "netate/varn_netate_down.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/testing/wait_until.h"

namespace rtc_audio_stream_test {
namespace {

using rtc_audio_testing::Bytes;
using rtc_audio_testing::EngineFrames;
using rtc_audio_testing::Event;
using rtc_audio_testing::EventRecorder;
using rtc_audio_testing::FakeAudioEngine;
using rtc_audio_testing::OpusParams;
using rtc_audio_testing::Rtp;
using rtc_audio_testing::Sink;

constexpr uint32_t kLocalSsrc = 0x11AA22BB;
constexpr uint32_t kPeerSsrc = 0x33CC44DD;

// Releases the stream's last reference after closing it.
template <typename Stream>
struct Closer {
  void operator()(Stream* s) const {
    s->CloseStream();
    s->Release();
  }
};
template <typename Stream>
using Owned = std::unique_ptr<Stream, Closer<Stream>>;

// A receiver report from the peer about `ssrc`, which makes the send front
// know its remote end (and so start its own reports).
std::vector<uint8_t> PeerReceiverReport(uint32_t about) {
  return Bytes()
      .U8(0x81).U8(201).U16(7).U32(kPeerSsrc)
      .U32(about).U32(0).U32(100).U32(0).U32(0).U32(0)
      .data;
}

class AudioStreamTest : public ::testing::Test {
 protected:
  void TearDown() override { WujGlobalCfgReset(); }

  Owned<CRTCAudioUpStream> OpenUp(const RTCAudioCodecParams& params, int32_t sendRtp = 1,
                                  int32_t vadReport = 0) {
    coder_.reset(new CRTCAudioCoder(params));
    Owned<CRTCAudioUpStream> up(new CRTCAudioUpStream(&sink_, kLocalSsrc, &Sink::Send, &Sink::Hook,
                                                      sendRtp, vadReport, coder_.get(),
                                                      netate_test::LogDir()));
    up->UpdateStream(77, kLocalSsrc);
    return up;
  }
  Owned<CRTCAudioDownStream> OpenDown(const RTCAudioCodecParams& params) {
    coder_.reset(new CRTCAudioCoder(params));
    Owned<CRTCAudioDownStream> down(new CRTCAudioDownStream(
        &sink_, kPeerSsrc, kLocalSsrc, &Sink::Send, &Sink::Hook, coder_.get(), netate_test::LogDir()));
    down->UpdateStream(0, kPeerSsrc);
    return down;
  }
  // One 20 ms frame of the engine's send thread.
  void Frame(CRTCAudioUpStream* up, int32_t voice = 0, uint32_t pt = 111) {
    engine_.Deliver(up->Channel(), frames_.Next(pt, 60, voice));
    clock_.Advance(20);
  }

  netate_test::VirtualClock clock_;
  FakeAudioEngine engine_;
  EventRecorder events_;
  Sink sink_;
  std::unique_ptr<CRTCAudioCoder> coder_;
  EngineFrames frames_{960};
};

TEST_F(AudioStreamTest, SendStreamOpensItsChannelWithTheEncoderCodec) {
  Owned<CRTCAudioUpStream> up = OpenUp(OpusParams(48));
  rtc_audio_testing::FakeChannel* ch = engine_.Find(up->Channel());
  ASSERT_NE(ch, nullptr);
  EXPECT_NE(ch->proc, nullptr) << "the transport is registered";
  ASSERT_TRUE(ch->hasSendCodec);
  EXPECT_STREQ(ch->sendCodec.cCodecName, "opus");
  EXPECT_EQ(ch->sendCodec.iSampleFreq, 48000);
  EXPECT_EQ(ch->sendCodec.iPacketSize, 960);
  EXPECT_EQ(ch->sendCodec.iRate, 64000) << "Opus at 48 kHz is sent at 64,000 whatever the encoder says";
  EXPECT_EQ(ch->tsFormat, 0);
  EXPECT_EQ(ch->dataType, RTC_AUDIO_DATA_SEND);
  EXPECT_TRUE(ch->sending);
  EXPECT_TRUE(ch->listening);
  EXPECT_TRUE(ch->playing);
  EXPECT_EQ(ch->userNo, 77u);
  ASSERT_NE(up->GetNetATEUp(), nullptr);

  up->CloseStream();
  EXPECT_EQ(engine_.UsedChannels(), 0);
  EXPECT_EQ(up->GetNetATEUp(), nullptr);
}

TEST_F(AudioStreamTest, EngineFramesReachTheSendFunctionAsRtpThenRtcp) {
  Owned<CRTCAudioUpStream> up = OpenUp(OpusParams(48));
  for (int i = 0; i < 5; ++i) Frame(up.get());
  ASSERT_EQ(sink_.Count(0), 5u) << "one RTP packet (kind 0) per frame";
  EXPECT_EQ(sink_.Count(1), 0u) << "no report before the peer is known";
  const std::vector<uint8_t>& first = sink_.packets[0].bytes;
  EXPECT_EQ(first[0] >> 6, 2);
  EXPECT_EQ(first[1] & 0x7F, 111);
  EXPECT_EQ((uint32_t(first[8]) << 24 | uint32_t(first[9]) << 16 | uint32_t(first[10]) << 8 |
             first[11]),
            kLocalSsrc);
  EXPECT_EQ(sink_.rtpHooks, 5u) << "each RTP packet is shown to the packet hook";

  const std::vector<uint8_t> rr = PeerReceiverReport(kLocalSsrc);
  EXPECT_EQ(up->RecvPacket(RTC_AUDIO_PKT_RTCP, rr.data(), static_cast<uint32_t>(rr.size())), 0);
  EXPECT_EQ(up->RtcpReceived(), 1u);
  for (int i = 0; i < 250 && sink_.Count(1) == 0; ++i) Frame(up.get());
  ASSERT_GE(sink_.Count(1), 1u) << "a sender report (kind 1) follows once the peer reported";
  for (const rtc_audio_testing::SentPacket& p : sink_.packets) {
    if (p.isRtcp == 1) {
      EXPECT_EQ(p.bytes[1], 200) << "the send stream reports as a sender";
    }
  }

  const std::vector<Event> notices = events_.Of(MEDIA_EVENT_AUDIO_STREAM_NOTIFY);
  ASSERT_EQ(notices.size(), 1u) << "only the first RTP packet after sending starts";
  ASSERT_EQ(notices[0].data.size(), 16u);
  int32_t words[4];
  memcpy(words, notices[0].data.data(), sizeof(words));
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(words[1], 0);
  EXPECT_EQ(words[2], 48000);
  EXPECT_EQ(static_cast<uint32_t>(words[3]), kLocalSsrc);

  // Stopping and starting again arms the notice once more.
  EXPECT_EQ(up->SetSendingRtpData(0, 0, 77), 0);
  EXPECT_FALSE(engine_.Find(up->Channel())->sending);
  EXPECT_EQ(engine_.Find(up->Channel())->dataType, RTC_AUDIO_DATA_IDLE);
  EXPECT_EQ(up->SetSendingRtpData(1, 0, 77), 0);
  Frame(up.get());
  EXPECT_EQ(events_.Of(MEDIA_EVENT_AUDIO_STREAM_NOTIFY).size(), 2u);
}

TEST_F(AudioStreamTest, RedundancyPerCodec) {
  struct Case {
    const char* what;
    uint32_t codecType;
    uint32_t payloadType;
    uint32_t redPt;
    int32_t wantMode;      // stored mode; -1: the front's defaults stay
    int32_t wantDepth;     // depth in use
    uint8_t wantEncoderRed;
    uint8_t wantWirePt;
  };
  const Case cases[] = {
      {"Opus: automatic", RTC_AUDIO_CODEC_TYPE_OPUS, 111, 0, 1, 0, RTC_AUDIO_NO_RED_PT, 111},
      {"other codec, RED type 110: manual", 13, 9, 110, -1, 3, 127, 127},
      {"other codec, RED type 95: none", 13, 9, 95, -1, 0, 95, 9},
      {"other codec, RED type 128: none", 13, 9, 128, -1, 0, 128, 9},
  };
  for (const Case& c : cases) {
    RTCAudioCodecParams params = OpusParams(16, 20);
    params.stCodec.enProtocolType = c.codecType;
    params.stCodec.uiPayloadType = c.payloadType;
    params.bRedEnable = c.redPt != 0 ? 1 : 0;
    params.uiRedPayloadType = c.redPt;
    sink_.packets.clear();
    Owned<CRTCAudioUpStream> up = OpenUp(params);
    ASSERT_NE(up->GetNetATEUp(), nullptr) << c.what;
    OXE_NETATE_PARAMS_STRU p;
    memset(&p, 0, sizeof(p));
    ASSERT_EQ(up->GetNetATEUp()->GetNetATEParams(&p), VARN_NETATE_OK) << c.what;
    if (c.wantMode >= 0) {
      EXPECT_EQ(p.iMode, c.wantMode) << c.what;
      EXPECT_EQ(p.iMaxRedDepth, 10) << c.what << ": the 16 kHz table";
      EXPECT_EQ(p.iMinBitRate, 10000) << c.what;
    }
    EXPECT_EQ(p.iRedDepth, c.wantDepth) << c.what;
    EXPECT_EQ(coder_->m_ucRedPayloadType.load(), c.wantEncoderRed) << c.what;
    // Redundancy starts once ten frames are in its history.
    for (int i = 0; i < 15; ++i) Frame(up.get(), 0, c.payloadType);
    ASSERT_FALSE(sink_.packets.empty()) << c.what;
    EXPECT_EQ(sink_.packets.back().bytes[1] & 0x7F, c.wantWirePt) << c.what;
  }
}

TEST_F(AudioStreamTest, VoiceActivityReportsAfterConfiguredRuns) {
  WujSetGlobalInt32Cfg(kCfgAudioVadSilenceRun, 3);
  WujSetGlobalInt32Cfg(kCfgAudioVadVoiceRun, 3);
  Owned<CRTCAudioUpStream> up = OpenUp(OpusParams(48), 1, 1);
  const int32_t pattern[] = {1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1};
  for (int32_t voice : pattern) Frame(up.get(), voice);
  const std::vector<Event> vad = events_.Of(MEDIA_EVENT_AUDIO_VAD);
  ASSERT_EQ(vad.size(), 2u) << "voice after three voice frames, silence after three silent ones";
  EXPECT_EQ(vad[0].param, 1u);
  EXPECT_EQ(vad[1].param, 0u) << "the voice frame in between restarted the silence run";
}

TEST_F(AudioStreamTest, FailedFrontOpenIsReportedAndStopsTheOpen) {
  engine_.fail[rtc_audio_testing::kOpGetCurrentSendCodec] = 5;
  Owned<CRTCAudioUpStream> up = OpenUp(OpusParams(48));
  const std::vector<Event> errors = events_.Of(MEDIA_EVENT_AUDIO_NETATE_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  ASSERT_EQ(errors[0].data.size(), sizeof(MEDIA_REPORT_INFO));
  MEDIA_REPORT_INFO report;
  memcpy(&report, errors[0].data.data(), sizeof(report));
  EXPECT_STREQ(report.key, "netate_error");
  EXPECT_STREQ(report.info, "up error,code:-4") << "the front could not read the codec to start";
  EXPECT_FALSE(engine_.Find(up->Channel())->sending) << "the open stopped before sending";
}

TEST_F(AudioStreamTest, EngineStartFailuresRaiseAlarms) {
  engine_.fail[rtc_audio_testing::kOpStartSend] = -7;
  engine_.fail[rtc_audio_testing::kOpStartListen] = -8;
  engine_.fail[rtc_audio_testing::kOpStartPlayout] = -9;
  Owned<CRTCAudioDownStream> down = OpenDown(OpusParams(48));
  const std::vector<Event> alarms = events_.Of(MEDIA_EVENT_AUDIO_ALARM);
  ASSERT_EQ(alarms.size(), 2u) << "start send and start playout face the application";
  struct Want {
    uint32_t kind;
    int32_t code;
    const char* key;
    const char* info;
  };
  const Want wants[] = {{1, -7, "audio_start_send", "OXE_StartSend err:-7"},
                        {2, -9, "audio_start_playout", "OXE_StartPlayout err:-9"}};
  for (size_t i = 0; i < 2; ++i) {
    MEDIA_ALARM_INFO alarm;
    ASSERT_EQ(alarms[i].data.size(), sizeof(alarm));
    memcpy(&alarm, alarms[i].data.data(), sizeof(alarm));
    EXPECT_EQ(alarm.alarmType, wants[i].kind);
    EXPECT_EQ(alarm.reserved, kPeerSsrc) << "the stream's SSRC";
    EXPECT_EQ(alarm.errorCode, wants[i].code);
    EXPECT_STREQ(alarm.key, wants[i].key);
    EXPECT_STREQ(alarm.info, wants[i].info);
  }
  engine_.fail[rtc_audio_testing::kOpStartPlayout] = 0;
  down->StartRecv();
  EXPECT_TRUE(engine_.Find(down->Channel())->playing) << "playout starts although listening failed";
}

TEST_F(AudioStreamTest, SendBufferCarriesKindAndRefusesOversizePackets) {
  Owned<CRTCAudioDownStream> owned(new CRTCAudioDownStream(
      &sink_, kPeerSsrc, kLocalSsrc, &Sink::Send, &Sink::Hook, nullptr, nullptr));
  CRTCAudioDownStream& stream = *owned;
  const std::vector<uint8_t> small(40, 1);
  const std::vector<uint8_t> whole(RTC_AUDIO_PACKET_BUFFER, 2);
  const std::vector<uint8_t> big(RTC_AUDIO_PACKET_BUFFER + 1, 3);
  stream.SendData(small.data(), small.size(), RTC_AUDIO_PKT_RTCP, 0);
  stream.SendData(small.data(), small.size(), RTC_AUDIO_PKT_RTP, 0);
  stream.SendData(small.data(), small.size(), 7, 0);
  stream.SendData(whole.data(), whole.size(), RTC_AUDIO_PKT_RTP, 0);
  stream.SendData(big.data(), big.size(), RTC_AUDIO_PKT_RTP, 0);
  ASSERT_EQ(sink_.packets.size(), 4u) << "the packet above 1,500 bytes is not sent";
  EXPECT_EQ(sink_.packets[0].isRtcp, 1);
  EXPECT_EQ(sink_.packets[1].isRtcp, 0);
  EXPECT_EQ(sink_.packets[2].isRtcp, 0) << "any kind but RTCP goes out with flag 0";
  EXPECT_EQ(sink_.packets[3].bytes.size(), RTC_AUDIO_PACKET_BUFFER);
  EXPECT_EQ(stream.OversizeDrops(), 1u);
  EXPECT_EQ(stream.PacketsSent(), 5u);

  Owned<CRTCAudioDownStream> silent(
      new CRTCAudioDownStream(&sink_, kPeerSsrc, kLocalSsrc, nullptr, nullptr, nullptr, nullptr));
  silent->SendData(small.data(), small.size(), RTC_AUDIO_PKT_RTCP, 0);
  EXPECT_EQ(silent->PacketsSent(), 1u) << "counted, dropped, without a send function";
}

TEST_F(AudioStreamTest, ReceiveStreamAnnouncesQueuesAndHandsPacketsToTheEngine) {
  Owned<CRTCAudioDownStream> down = OpenDown(OpusParams(48));
  rtc_audio_testing::FakeChannel* ch = engine_.Find(down->Channel());
  ASSERT_NE(ch, nullptr);
  ASSERT_TRUE(ch->hasRecvCodec);
  EXPECT_STREQ(ch->recvCodec.cCodecName, "opus");
  EXPECT_EQ(ch->recvCodec.iPayloadType, 111);
  EXPECT_EQ(ch->dataType, RTC_AUDIO_DATA_PLAY);
  EXPECT_TRUE(ch->playing);
  EXPECT_EQ(ch->tsFormat, 0);
  auto* front = static_cast<VarnNetATEDownImpl*>(down->GetNetATEDown());
  ASSERT_NE(front, nullptr);

  struct Case {
    const char* what;
    int32_t kind;
    std::vector<uint8_t> bytes;
    uint32_t announcedRtp, announcedRtcp, queued;
  };
  const std::vector<uint8_t> rtp = Rtp(kPeerSsrc, 500, 48000);
  const std::vector<uint8_t> rtcp9 = Bytes().U8(0x80).U8(201).U16(1).U32(kPeerSsrc).U8(0).data;
  const Case cases[] = {
      {"12-byte RTP: queued, not announced", RTC_AUDIO_PKT_RTP,
       std::vector<uint8_t>(rtp.begin(), rtp.begin() + 12), 0, 0, 1},
      {"13-byte RTP: announced", RTC_AUDIO_PKT_RTP,
       std::vector<uint8_t>(rtp.begin(), rtp.begin() + 13), 1, 0, 2},
      {"8-byte RTCP: queued, not announced", RTC_AUDIO_PKT_RTCP,
       std::vector<uint8_t>(rtcp9.begin(), rtcp9.begin() + 8), 1, 0, 3},
      {"9-byte RTCP: announced", RTC_AUDIO_PKT_RTCP, rtcp9, 1, 1, 4},
      {"muted list: only the jitter restart", RTC_AUDIO_PKT_MUTED_LIST, rtp, 1, 1, 4},
  };
  for (const Case& c : cases) {
    down->RecvPacket(c.kind, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_EQ(ch->announcedRtp, c.announcedRtp) << c.what;
    EXPECT_EQ(ch->announcedRtcp, c.announcedRtcp) << c.what;
    EXPECT_EQ(front->QueuedCount(), c.queued) << c.what;
  }
  EXPECT_EQ(down->RtpReceived(), 2u);
  EXPECT_EQ(down->RtcpReceived(), 2u);
  down->PacketProcess();
  EXPECT_EQ(front->QueuedCount(), 0u);

  engine_.received.clear();
  for (uint16_t i = 0; i < 200; ++i) {
    const std::vector<uint8_t> p = Rtp(kPeerSsrc, static_cast<uint16_t>(600 + i), 960u * (600 + i));
    down->RecvPacket(RTC_AUDIO_PKT_RTP, p.data(), static_cast<uint32_t>(p.size()));
    clock_.Advance(10);
    down->PacketProcess();
    clock_.Advance(10);
    down->PacketProcess();
  }
  ASSERT_EQ(engine_.received.size(), 200u);
  for (size_t i = 0; i < engine_.received.size(); ++i) {
    EXPECT_EQ(engine_.received[i].seq, static_cast<uint16_t>(600 + i));
    EXPECT_EQ(engine_.received[i].length, static_cast<uint32_t>(OXE_PACKET_RECORD_SIZE));
    EXPECT_EQ(engine_.received[i].isRtcp, 0);
  }
  EXPECT_GE(down->ProcessedCount(), 200u);
  EXPECT_GE(sink_.rtpHooks, 200u);
  ASSERT_GE(sink_.Count(1), 1u) << "the receive stream sends its receiver reports";
  EXPECT_EQ(sink_.Count(0), 0u) << "and nothing else";

  const std::vector<uint8_t> bytes(20, 0);
  down->OnSendData(bytes.data(), bytes.size());
  EXPECT_EQ(sink_.Count(0), 0u) << "a packet not marked RTCP is not sent";
}

// A close frees a stream's network front while the application's threads
// may be handing the stream a packet (media and RTCP to the receive stream,
// RTCP to the send stream): the close waits for a packet it already let
// in, and one arriving after finds no front. Two delivering threads, each
// close made only once both delivered since the last reopen. The answer is
// the round a delivering thread stalled in, or -1.
template <typename Stream, typename Front>
int CloseUnderPackets(Stream* stream, const std::vector<uint8_t>& packet, int32_t kind, Front* (Stream::*front)() const,
                      const std::function<void()>& reopen) {
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> delivered[2] = {{0}, {0}};
  std::vector<std::thread> feeders;
  for (int t = 0; t < 2; ++t) {
    feeders.emplace_back([&, t] {
      while (!stop.load()) {
        stream->RecvPacket(kind, packet.data(), static_cast<uint32_t>(packet.size()));
        delivered[t].fetch_add(1);
      }
    });
  }
  constexpr int kRounds = 200;
  int stalledAt = -1;
  for (int round = 0; round < kRounds && stalledAt < 0; ++round) {
    const uint32_t seen[2] = {delivered[0].load(), delivered[1].load()};
    if (!rtc_testing::WaitUntil([&] {
          return delivered[0].load() > seen[0] + 2 && delivered[1].load() > seen[1] + 2;
        })) {
      // A thread stuck in a freed front's lock: the fault this guards.
      stalledAt = round;
      break;
    }
    EXPECT_EQ(stream->CloseStream(), RTC_AUDIO_OK);
    EXPECT_EQ((stream->*front)(), nullptr);
    reopen();
    EXPECT_NE((stream->*front)(), nullptr) << "round " << round << ": reopened";
  }
  stop.store(true);
  if (stalledAt >= 0) {
    // The stuck thread cannot be joined; the caller fails without it.
    for (std::thread& t : feeders) t.detach();
    return stalledAt;
  }
  for (std::thread& t : feeders) t.join();
  return -1;
}

TEST_F(AudioStreamTest, ACloseNeverFreesTheFrontUnderAPacketBeingReceived) {
  {
    SCOPED_TRACE("receive stream, RTP");
    Owned<CRTCAudioDownStream> down = OpenDown(OpusParams(48));
    CRTCAudioDownStream* stream = down.get();
    const int stalledAt = CloseUnderPackets(stream, Rtp(kPeerSsrc, 500, 48000), RTC_AUDIO_PKT_RTP,
                                            &CRTCAudioDownStream::GetNetATEDown,
                                            [stream] { stream->UpdateStream(0, kPeerSsrc); });
    if (stalledAt >= 0) {
      (void)down.release();
      FAIL() << "round " << stalledAt << ": a delivering thread stopped inside the receive front";
    }
  }
  {
    SCOPED_TRACE("send stream, RTCP");
    Owned<CRTCAudioUpStream> up = OpenUp(OpusParams(48));
    CRTCAudioUpStream* stream = up.get();
    const int stalledAt = CloseUnderPackets(stream, PeerReceiverReport(kLocalSsrc), RTC_AUDIO_PKT_RTCP,
                                            &CRTCAudioUpStream::GetNetATEUp,
                                            [stream] { stream->UpdateStream(77, kLocalSsrc); });
    if (stalledAt >= 0) {
      (void)up.release();
      FAIL() << "round " << stalledAt << ": a delivering thread stopped inside the send front";
    }
  }
}

}  // namespace
}  // namespace rtc_audio_stream_test
