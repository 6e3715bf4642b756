// The transport connection and its streams end to end: a send connection
// and a receive connection over a simulated network on virtual time.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"
#include "transport/trox/tests/rtcp_test_util.h"
#include "transport/trox/tests/trox_log_capture.h"
#include "transport/trox/tests/trox_loopback.h"
#include "transport/trox/trox_connection_impl.h"

namespace trox {
namespace {

using trox_loopback::Loopback;
using trox_loopback::LoopbackConfig;
using trox_loopback::LossModel;

TEST(TroxLoopbackTest, FramesComeOutByteExactUnderLoss) {
  struct Case {
    const char* name;
    TroxCodecType codec;
    TroxFecType fec;
    LossModel loss;
  };
  const LossModel none;
  LossModel random5;
  random5.kind = LossModel::kRandom;
  random5.rate = 0.05;
  LossModel burst20;  // mean burst 4 packets, 20 % of packets lost
  burst20.kind = LossModel::kBurst;
  burst20.enterBurst = 0.0625;
  burst20.leaveBurst = 0.25;
  const Case cases[] = {
      {"H.264 SEC3 no loss", TROX_CODEC_H264, TROX_FEC_SEC3, none},
      {"H.264 SEC3 5% random", TROX_CODEC_H264, TROX_FEC_SEC3, random5},
      {"H.264 SEC3 20% burst", TROX_CODEC_H264, TROX_FEC_SEC3, burst20},
      {"H.264 RERS 5% random", TROX_CODEC_H264, TROX_FEC_RERS, random5},
      {"H.264 RERS 20% burst", TROX_CODEC_H264, TROX_FEC_RERS, burst20},
      {"H.265 SEC3 no loss", TROX_CODEC_H265, TROX_FEC_SEC3, none},
      {"H.265 SEC3 5% random", TROX_CODEC_H265, TROX_FEC_SEC3, random5},
      {"H.265 SEC3 20% burst", TROX_CODEC_H265, TROX_FEC_SEC3, burst20},
      {"H.265 RERS 5% random", TROX_CODEC_H265, TROX_FEC_RERS, random5},
      {"H.265 RERS 20% burst", TROX_CODEC_H265, TROX_FEC_RERS, burst20},
  };
  for (const Case& c : cases) {
    LoopbackConfig config;
    config.codec = c.codec;
    config.fec = c.fec;
    Loopback loop(config);
    loop.forward_.loss = c.loss;
    loop.Run(150);
    const uint32_t restored = loop.recv_->jitterBuffer()->RestoredTotal();
    TroxSendStatistic send;
    loop.send_->GetSendStatistics(send);
    TroxReceiveStatistic recv;
    loop.recv_->GetReceiveStatistics(recv);
    std::printf("%-22s sent %3zu frames (%u key), out %3u intact %3u corrupt %u, repaired by "
                "FEC %3u by retransmission %3u | rtp %u lost %u | fec restored %u packets, "
                "retransmitted %u | key requests %u\n",
                c.name, loop.sentFrames.size(), loop.keyFramesSent, loop.framesOut,
                loop.intactFrames, loop.corruptFrames, loop.repairedByFec,
                loop.repairedByRetransmission, loop.forward_.rtpSent, loop.forward_.rtpLost,
                restored, send.arqResent, loop.senderEvents_.keyRequests);
    EXPECT_EQ(loop.corruptFrames, 0u) << c.name << ": a frame came out different";
    if (c.loss.kind == LossModel::kNone) {
      EXPECT_EQ(loop.intactFrames, loop.sentFrames.size()) << c.name;
      EXPECT_EQ(loop.forward_.rtpLost, 0u) << c.name;
      EXPECT_EQ(loop.repairedByFec + loop.repairedByRetransmission, 0u) << c.name;
      EXPECT_EQ(restored + send.arqResent, 0u)
          << c.name << ": without loss nothing is rebuilt or sent again (a packet the "
                       "receiver refuses looks lost)";
    } else {
      EXPECT_GE(loop.intactFrames, loop.sentFrames.size() * 8 / 10)
          << c.name << ": recovery keeps most frames";
      EXPECT_GT(loop.forward_.rtpLost, 0u) << c.name;
      EXPECT_GT(loop.repairedByFec, 0u) << c.name << ": no frame was rebuilt by parity";
      EXPECT_GT(restored, 0u) << c.name << ": the FEC decoder restored no packet";
    }
  }
}

}  // namespace
}  // namespace trox

namespace trox {
namespace {

// Records RTP and RTCP a connection sends.
class Capture : public ConnectionOutputCallback {
 public:
  int32_t SendPacket(uint32_t, uint32_t, const TroxPacketInfo& packet) override {
    (packet.isRtcp != 0 ? rtcp : rtp).emplace_back(packet.data, packet.data + packet.length);
    return 0;
  }
  std::vector<std::vector<uint8_t>> rtp;
  std::vector<std::vector<uint8_t>> rtcp;
};

std::vector<uint8_t> RtpBytes(uint32_t ssrc, uint16_t seq, uint32_t ts, size_t payload = 20) {
  std::vector<uint8_t> p = {0x80, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  WriteBigEndian16(p.data() + 2, seq);
  WriteBigEndian32(p.data() + 4, ts);
  WriteBigEndian32(p.data() + 8, ssrc);
  p.push_back(0x41);  // a P slice in one packet
  p.push_back(0x88);
  for (size_t i = 2; i < payload; ++i) p.push_back(static_cast<uint8_t>(1 + i % 200));
  return p;
}

int32_t Input(TroxConnection& c, std::vector<uint8_t>& bytes, bool rtcp = false) {
  TroxPacketInfo info;
  info.data = bytes.data();
  info.length = static_cast<uint32_t>(bytes.size());
  info.length2 = info.length;
  info.isRtcp = rtcp ? 1 : 0;
  return c.InputPacket(nullptr, info);
}

TEST(TroxConnectionTest, StreamTableHoldsSixtyThreeAndReusesFreedSlots) {
  trox_test::ScopedLogCapture log(kLogError);
  platform::os::ManualClock clock(1000 * 1000);
  TroxConnectionImpl c(1, TROX_CONNECTION_SEND, false, &clock);
  std::vector<TroxStream*> streams;
  for (uint32_t i = 0; i < 63; ++i) {
    TroxStream* s = c.CreateDefaultStream(i + 1, false);
    ASSERT_NE(s, nullptr) << "stream " << i;
    EXPECT_EQ(c.SlotOf(s), static_cast<int32_t>(i));
    streams.push_back(s);
  }
  EXPECT_EQ(c.CreateDefaultStream(64, false), nullptr) << "slot 63 is the combined RTCP's";
  EXPECT_EQ(trox_test::ScopedLogCapture::Count("can not find valid id in range [0, 127]"), 1u);
  EXPECT_EQ(c.pool().GetMaxCount(), 63u * kPoolBuffersPerStream);
  ASSERT_EQ(c.DeleteStream(streams[5]), 0);
  EXPECT_EQ(c.DeleteStream(streams[5]), -1) << "already gone";
  TroxStream* again = c.CreateDefaultStream(99, false);
  EXPECT_EQ(c.SlotOf(again), 5) << "the freed slot is reused";
}

TEST(TroxConnectionTest, MaxDivideLengthAcceptsOnly255To1350) {
  platform::os::ManualClock clock(1000 * 1000);
  TroxConnectionImpl c(1, TROX_CONNECTION_SEND, false, &clock);
  auto* s = static_cast<TroxStreamImpl*>(c.CreateDefaultStream(1, false));
  const struct {
    uint32_t given, kept;
  } cases[] = {{254, 1350}, {255, 255}, {1351, 255}, {1350, 1350}, {0, 1350}};
  for (const auto& k : cases) {
    TroxRtpParams rtp;
    rtp.maxDivideLength = k.given;
    s->SetRtpParams(rtp);
    EXPECT_EQ(s->MaxDivideLength(), k.kept) << "given " << k.given;
  }
}

TEST(TroxConnectionTest, RoutingBySsrcAndTheSingleStreamFallback) {
  platform::os::ManualClock clock(1000 * 1000);
  {
    TroxConnectionImpl recv(2, TROX_CONNECTION_RECV, false, &clock);
    auto* s = static_cast<TroxStreamImpl*>(recv.CreateDefaultStream(1, false));
    TroxCodecParams codec;
    codec.codecType = TROX_CODEC_H264;
    s->SetCodecParams(codec);
    std::vector<uint8_t> p = RtpBytes(0xABCD, 10, 3000);
    EXPECT_EQ(Input(recv, p), 0) << "one stream takes an unknown SSRC";
    EXPECT_EQ(s->GetReceiveSsrc().rtpSsrc, 0xABCDu) << "and adopts it";
    EXPECT_EQ(s->GetReceiveSsrc().rtcpSsrc, 0xABCDu);
    recv.CreateDefaultStream(2, false);
    std::vector<uint8_t> other = RtpBytes(0x9999, 11, 6000);
    EXPECT_EQ(Input(recv, other), 0) << "receive connection: counted by the estimator";
    std::vector<uint8_t> routed = RtpBytes(0xABCD, 12, 9000);
    EXPECT_EQ(Input(recv, routed), 0) << "the adopted SSRC routes";
    EXPECT_EQ(s->jitterBuffer()->PacketCount(), 2u);
  }
  {
    TroxConnectionImpl send(1, TROX_CONNECTION_SEND, false, &clock);
    send.CreateDefaultStream(1, false);
    send.CreateDefaultStream(2, false);
    std::vector<uint8_t> p = RtpBytes(0x9999, 10, 3000);
    EXPECT_EQ(Input(send, p), -1) << "send connection without a matching stream";
  }
}

// A key-frame request the layer above handles under a lock of its own,
// while another of its threads, holding that lock, adds a stream: the
// request must not reach it with the connection's stream table held.
class LockingKeyRequests : public StreamNotifyCallback {
 public:
  explicit LockingKeyRequests(std::mutex* appLock) : appLock_(appLock) {}
  void NotifyIdrRequest(const TroxPacketId&, uint32_t) override {
    entered.CountDown();
    std::lock_guard<std::mutex> hold(*appLock_);
  }
  rtc_testing::Latch entered;

 private:
  std::mutex* appLock_;
};

TEST(TroxConnectionTest, KeyFrameRequestsGoUpWithoutTheStreamTableHeld) {
  platform::os::ManualClock clock(1000 * 1000);
  TroxConnectionImpl recv(2, TROX_CONNECTION_RECV, false, &clock);
  auto* s = static_cast<TroxStreamImpl*>(recv.CreateDefaultStream(1, false));
  std::mutex appLock;
  LockingKeyRequests notify(&appLock);
  StreamEventEnabled events;
  events.enableIdrRequestNotify = 1;
  s->RegisterEventCallback(events, &notify);
  // An empty receiver report and a picture loss indication.
  std::vector<uint8_t> pli = {0x80, 0xC9, 0, 1, 0, 0, 0x12, 0x34,
                              0x81, 0xCE, 0, 2, 0, 0, 0x12, 0x34, 0, 0, 0x55, 0x55};
  std::unique_lock<std::mutex> held(appLock);
  std::thread receiver([&] { Input(recv, pli, true); });
  EXPECT_TRUE(notify.entered.Wait(rtc_testing::kPatienceMs));
  rtc_testing::Latch created;
  TroxStream* added = nullptr;
  std::thread app([&] {
    added = recv.CreateDefaultStream(2, false);
    created.CountDown();
  });
  const bool createdWhileHeld = created.Wait(rtc_testing::kPatienceMs);
  held.unlock();
  app.join();
  receiver.join();
  EXPECT_TRUE(createdWhileHeld) << "a stream's creation waited for a call up blocked on its caller";
  EXPECT_NE(added, nullptr);
  EXPECT_EQ(recv.StreamCount(), 2u);
}

// Notices of a receive stream's jitter buffer (a re-initialisation, the
// key-frame request after it) that the layer above handles under a lock of
// its own, while another of its threads, holding that lock, reconfigures the
// stream: they must not reach it with the stream's lock held.
class LockingBufferNotices : public StreamNotifyCallback {
 public:
  explicit LockingBufferNotices(std::mutex* appLock) : appLock_(appLock) {}
  void NotifySendIdrRequest(uint32_t) override { Enter(); }
  void JbReinitDotdata(int32_t) override { Enter(); }
  void NotifyJbReinitCount(uint32_t) override { Enter(); }
  rtc_testing::Latch entered;

 private:
  void Enter() {
    entered.CountDown();
    std::lock_guard<std::mutex> hold(*appLock_);
  }
  std::mutex* appLock_;
};

TEST(TroxConnectionTest, BufferNoticesGoUpWithoutTheStreamLockHeld) {
  struct Case {
    const char* name;
    // What the stream takes before the notices are watched, then the call
    // (on a thread of its own) that makes the buffer raise them.
    void (*prepare)(TroxConnectionImpl& recv, TroxStreamImpl& s);
    void (*trigger)(TroxConnectionImpl& recv, TroxStreamImpl& s);
  };
  const Case cases[] = {
      {"an SSRC change re-initialises on the receive path",
       [](TroxConnectionImpl& recv, TroxStreamImpl&) {
         std::vector<uint8_t> p = RtpBytes(0x1234, 1, 3000);
         Input(recv, p);
       },
       [](TroxConnectionImpl& recv, TroxStreamImpl&) {
         std::vector<uint8_t> p = RtpBytes(0x9999, 2, 6000);
         Input(recv, p);
       }},
      {"a buffer full of frames re-initialises on the process cycle",
       [](TroxConnectionImpl& recv, TroxStreamImpl&) {
         for (uint16_t i = 0; i < JitterBuffer::kTooManyFrames; ++i) {
           std::vector<uint8_t> p = RtpBytes(0x1234, static_cast<uint16_t>(1 + i), 3000u * (1 + i));
           Input(recv, p);
         }
       },
       [](TroxConnectionImpl&, TroxStreamImpl& s) { s.Process(); }},
  };
  // Re-initialisation notices are spaced process-wide: each case starts
  // far from any other time this program used.
  uint64_t startMs = 1000ull * 1000 * 1000 * 1000;
  for (const Case& c : cases) {
    startMs += 1000ull * 1000 * 1000;
    platform::os::ManualClock clock(startMs);
    TroxConnectionImpl recv(2, TROX_CONNECTION_RECV, false, &clock);
    auto* s = static_cast<TroxStreamImpl*>(recv.CreateDefaultStream(1, false));
    TroxCodecParams codec;
    codec.codecType = TROX_CODEC_H264;
    s->SetCodecParams(codec);
    TroxJitterBufferParams jb;
    jb.policy = 3;  // frames wait to be pulled
    s->SetJitterBufferParams(jb);
    s->SetReceiveSsrc(TroxSsrc{0x1234, 0x1234});
    c.prepare(recv, *s);
    std::mutex appLock;
    LockingBufferNotices notify(&appLock);
    s->RegisterEventCallback(StreamEventEnabled{}, &notify);
    std::unique_lock<std::mutex> held(appLock);
    std::thread network([&] { c.trigger(recv, *s); });
    const bool entered = notify.entered.Wait(rtc_testing::kPatienceMs);
    rtc_testing::Latch configured;
    std::thread app([&] {
      s->SetJitterBufferParams(jb);
      configured.CountDown();
    });
    const bool configuredWhileHeld = configured.Wait(rtc_testing::kPatienceMs);
    held.unlock();
    app.join();
    network.join();
    s->RegisterEventCallback(StreamEventEnabled{}, nullptr);
    EXPECT_TRUE(entered) << c.name << ": no notice came up";
    EXPECT_TRUE(configuredWhileHeld)
        << c.name << ": the stream's reconfiguration waited for a notice blocked on its caller";
  }
}

TEST(TroxConnectionTest, ShortOrUnparsablePacketsAreRefusedWithoutStateChange) {
  platform::os::ManualClock clock(1000 * 1000);
  TroxConnectionImpl recv(2, TROX_CONNECTION_RECV, false, &clock);
  auto* s = static_cast<TroxStreamImpl*>(recv.CreateDefaultStream(1, false));
  TroxCodecParams codec;
  codec.codecType = TROX_CODEC_H264;
  s->SetCodecParams(codec);
  std::vector<uint8_t> twelve(12, 0x80);
  EXPECT_EQ(Input(recv, twelve), -1) << "RTP of 12 bytes";
  std::vector<uint8_t> rtcp12 = {0x80, 0xC9, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(Input(recv, rtcp12, true), -1) << "RTCP under 13 bytes";
  TroxPacketInfo none;
  EXPECT_EQ(recv.InputPacket(nullptr, none), -1) << "no data";
  std::vector<uint8_t> badVersion = RtpBytes(0x1234, 5, 100);
  badVersion[0] = 0x9F;  // extension bit with no room for the block
  badVersion.resize(14);
  Input(recv, badVersion);
  EXPECT_EQ(s->jitterBuffer()->PacketCount(), 0u) << "nothing stored";
  EXPECT_EQ(s->GetReceiveSsrc().rtpSsrc, 0u) << "no SSRC adopted";
}

TEST(TroxConnectionTest, BandwidthSplitSharesForRetransmissionAndParity) {
  struct Case {
    const char* name;
    uint32_t lost, rtt, total, other;
    uint32_t encoder, arq;
  };
  // Sub-stream, no redundancy: E = T - A.
  const Case cases[] = {
      {"RTT + 60 within 200: min(L, 25) %", 40, 100, 1000, 1000, 750, 250},
      {"L 21, RTT over 140: 5 %", 21, 150, 1000, 1000, 950, 50},
      {"L 50: 30 %", 50, 150, 1000, 1000, 700, 300},
      {"L 51: 30 %", 51, 150, 1000, 1000, 700, 300},
      {"L 20: nothing", 20, 150, 1000, 1000, 1000, 0},
      {"L 35: 5 + (175 - 100) / 6 = 17 %", 35, 150, 1000, 1000, 830, 170},
  };
  platform::os::ManualClock clock(1000 * 1000);
  for (const Case& c : cases) {
    TroxConnectionImpl conn(1, TROX_CONNECTION_SEND, false, &clock);
    auto* s = static_cast<TroxStreamImpl*>(conn.CreateDefaultStream(1, false));
    s->SetAttr(TroxStreamAttr{2, 0});
    TroxRemoteReceiveInfo info;
    info.rttDelay = c.rtt;
    info.lostRate = c.lost;
    s->SetRemoteRecvInfo(info);
    const TroxStreamImpl::Split split = s->EncBitRateRemoveOvershootForDataConf(c.total, c.other);
    EXPECT_EQ(split.arq, c.arq) << c.name;
    EXPECT_EQ(split.encoder, c.encoder) << c.name;
  }
  // A main stream whose encoder rate differs from the stream rate keeps the
  // encoder rate, with no shares taken.
  TroxConnectionImpl conn(1, TROX_CONNECTION_SEND, false, &clock);
  auto* s = static_cast<TroxStreamImpl*>(conn.CreateDefaultStream(1, false));
  s->SetAttr(TroxStreamAttr{2, 1});
  const TroxStreamImpl::Split split = s->EncBitRateRemoveOvershootForDataConf(2000, 1500);
  EXPECT_EQ(split.encoder, 1500u);
  EXPECT_EQ(split.arq + split.fec, 0u);
  // Sub-stream capped by its maximum: 80 % from 3000 to 4999, none at 5000
  // above the total.
  for (uint32_t maxBw : {3000u, 5000u}) {
    TroxConnectionImpl sub(1, TROX_CONNECTION_SEND, false, &clock);
    auto* t = static_cast<TroxStreamImpl*>(sub.CreateDefaultStream(1, false));
    t->SetAttr(TroxStreamAttr{2, 0});
    t->SetBweBandwidthParams(0, maxBw);
    EXPECT_EQ(t->EncBitRateRemoveOvershootForDataConf(4000, 4000).encoder,
              maxBw == 3000 ? 3200u : 4000u)
        << "max " << maxBw;
  }
}

// A receive stream: the gap log, the service-stream-id element cut out of
// the packet, and the report block sent every second without an SR.
class ReceiveStreamTest : public ::testing::Test {
 protected:
  ReceiveStreamTest() : conn_(2, TROX_CONNECTION_RECV, false, &clock_) {
    conn_.RegisterOutputCallback(&out_);
    s_ = static_cast<TroxStreamImpl*>(conn_.CreateDefaultStream(1, false));
    TroxCodecParams codec;
    codec.codecType = TROX_CODEC_H264;
    s_->SetCodecParams(codec);
    s_->SetSendSsrc(TroxSsrc{0x5555, 0x5555});
    s_->SetReceiveSsrc(TroxSsrc{0x1234, 0x1234});
  }
  platform::os::ManualClock clock_{1000 * 1000};
  Capture out_;
  TroxConnectionImpl conn_;
  TroxStreamImpl* s_ = nullptr;
};

TEST_F(ReceiveStreamTest, GapOver200MsIsLogged) {
  trox_test::ScopedLogCapture log(kLogWarn);
  uint16_t seq = 1;
  for (uint64_t gap : {200u, 201u}) {
    std::vector<uint8_t> a = RtpBytes(0x1234, seq, seq * 3000u);
    ++seq;
    Input(conn_, a);
    clock_.AdvanceMs(gap);
    std::vector<uint8_t> b = RtpBytes(0x1234, seq, seq * 3000u);
    ++seq;
    Input(conn_, b);
    EXPECT_EQ(trox_test::ScopedLogCapture::Count("Not recv data"), gap == 201 ? 1u : 0u)
        << "gap " << gap;
  }
}

TEST_F(ReceiveStreamTest, ServiceStreamIdElementIsCutOut) {
  TroxRtpParams rtp;
  rtp.enableServiceStreamId = 1;
  rtp.serviceStreamId = 9;
  s_->SetRtpParams(rtp);
  // Header, an extension block of 4 words: a 2-byte element (id 3), then the
  // 12-byte service-stream-id element (id 9, 8 bytes of id, 3 of padding), and
  // 2 bytes of padding; then the payload.
  std::vector<uint8_t> p = RtpBytes(0x1234, 7, 3000);
  std::vector<uint8_t> ext = {0xBE, 0xDE, 0x00, 0x04, 0x30, 0x07, 0x97, 0, 0, 0,
                              0,    0,    0,    0,    0x2A, 0,    0,    0,    0, 0};
  p[0] |= 0x10;
  p.insert(p.begin() + 12, ext.begin(), ext.end());
  ASSERT_EQ(Input(conn_, p), 0);
  EXPECT_EQ(s_->jitterBuffer()->PacketCount(), 1u);
  EXPECT_EQ(p[14], 0x00);
  EXPECT_EQ(p[15], 0x01) << "extension length 4 - 3 words";
  EXPECT_EQ(p[16], 0x30) << "the element before stays";
  EXPECT_EQ(p[20], 0x41) << "payload follows the shortened block";
}

TEST_F(ReceiveStreamTest, ReportBlockEverySecondWithoutSr) {
  for (int i = 0; i < 700; ++i) {  // 2.1 s of turns
    clock_.AdvanceMs(3);
    conn_.Process(nullptr, 0xFFFFFFFFu);
  }
  size_t blocks = 0;
  for (const auto& packet : out_.rtcp) {
    ASSERT_GE(packet.size(), 32u);
    EXPECT_EQ(packet[1], 201) << "a receiver report";
    ASSERT_EQ(packet[0] & 0x1F, 1) << "with one block";
    for (size_t k = 12; k < 32; ++k) EXPECT_EQ(packet[k], 0) << "byte " << k << " of the block";
    ++blocks;
  }
  EXPECT_EQ(blocks, 3u) << "at 0, 1001 and 2002 ms";
}

}  // namespace
}  // namespace trox

namespace trox {
namespace {

// After warm-up, neither the send road (packetiser, FEC, pacer) nor the
// receive road (routing, parse, statistics, jitter buffer, FEC, frame pull)
// allocates per packet or per frame.
TEST(TroxConnectionAllocTest, SendAndReceiveRoadsAllocateNothingAfterWarmUp) {
  trox_loopback::LoopbackConfig config;
  config.keyBytes = 40000;
  config.frameBytes = 8000;  // 720p at about 2 Mbit/s
  trox_loopback::SendSide send(config);
  send.Prepare(120, 60);
  // Warm-up: the pool grows until the retransmission cache holds what it
  // keeps in steady state. The frames measured repeat frames the warm-up
  // sent, so no larger key frame than the pool has seen comes along.
  for (uint32_t i = 0; i < 180; ++i) send.SendFrame(i);
  send.keep = false;
  {
    rtc_testing::AllocScope scope;
    uint32_t packets = 0;
    for (uint32_t i = 180; i < 240; ++i) packets += send.SendFrame(i);
    EXPECT_EQ(scope.Count(), 0u) << "send road, " << packets << " packets";
  }
  trox_loopback::ReceiveSide recv(config);
  std::vector<uint8_t> scratch(1500);
  const size_t half = send.packets.size() / 2;
  for (size_t i = 0; i < half; ++i) recv.Receive(send.packets[i], scratch);
  {
    rtc_testing::AllocScope scope;
    for (size_t i = half; i < send.packets.size(); ++i) recv.Receive(send.packets[i], scratch);
    EXPECT_EQ(scope.Count(), 0u) << "receive road, " << send.packets.size() - half << " packets";
  }
  EXPECT_GE(recv.framesOut, 100u);
}

}  // namespace
}  // namespace trox

namespace trox {
namespace {

// The media layer configures a running connection from its own threads
// while the send thread packetises and paces: pacing, multi-stream RTCP and
// stream attributes change under other locks than the send path's (a data
// race under ThreadSanitizer before they were made atomic), and the error
// correction settings replace the FEC coder and the NACK responder that the
// send and process paths use (they did so without the stream's lock).
TEST(TroxConnectionThreadsTest, ReconfigurationWhileSendingIsRaceFree) {
  trox_loopback::LoopbackConfig config;
  trox_loopback::SendSide send(config);
  send.Prepare(30, 30);
  send.keep = false;
  rtc_testing::Latch configuring(1);
  std::atomic<bool> sending{true};
  std::thread configurer([&] {
    uint32_t turn = 0;
    do {
      TroxPacingParams pacing;
      pacing.pacing = 1;
      pacing.bw = 2000 + (turn % 2) * 500;
      pacing.maxBw = 4000;
      send.conn_->SetPacingParams(pacing);
      send.conn_->SetMutiStreamRTCPType(turn % 2);
      send.stream_->SetAttr(TroxStreamAttr{2, turn % 3 == 0 ? 0u : 1u});
      // Replaces the FEC coder and creates or drops the NACK responder that
      // the send and process paths use.
      TroxErrorCorrectionParams protection;
      protection.fecType = turn % 2 == 0 ? TROX_FEC_SEC3 : TROX_FEC_RERS;
      protection.enableArq = turn % 2;
      protection.redRate = 20;
      send.stream_->SetErrorCorrectionParams(protection);
      configuring.CountDown();
      ++turn;
    } while (sending.load());
    send.stream_->SetAttr(TroxStreamAttr{2, 1});
  });
  ASSERT_TRUE(configuring.Wait(rtc_testing::kPatienceMs));
  uint32_t packets = 0;
  for (uint32_t i = 0; i < 60; ++i) packets += send.SendFrame(i);
  sending = false;
  configurer.join();
  EXPECT_GT(packets, 0u) << "frames went out while the connection was reconfigured";
}


// Settings that arrive while a call runs: the receive stream's jitter-buffer
// and error-correction settings against its process cycle (output policy,
// FEC type read by the NACK step). ThreadSanitizer reported both before the
// stream lock covered the one and the other became atomic.
TEST(TroxConnectionThreadsTest, SettingsDuringACallAreRaceFree) {
  LoopbackConfig config;
  config.fec = TROX_FEC_SEC3;
  Loopback loop(config);
  TroxErrorCorrectionParams fec;
  fec.fecType = config.fec;
  fec.enableArq = 1;
  fec.redRate = config.redRate;
  fec.init = 1;
  rtc_testing::Latch configuring(1);
  std::atomic<bool> running{true};
  std::thread configurer([&] {
    do {
      TroxJitterBufferParams jb;
      jb.policy = 3;  // the loop pulls frames
      jb.isHardTernimalNoCheck = config.refCheck ? 0 : 1;
      loop.recv_->SetJitterBufferParams(jb);
      loop.recv_->SetErrorCorrectionParams(fec);
      configuring.CountDown();
    } while (running.load());
  });
  ASSERT_TRUE(configuring.Wait(rtc_testing::kPatienceMs));
  loop.Run(60, 500);
  running = false;
  configurer.join();
  EXPECT_EQ(loop.corruptFrames, 0u) << "a frame came out different";
  EXPECT_GT(loop.intactFrames, 0u) << "frames came through while settings changed";
}


// What a push policy hands the layer above, and whether the stream's lock
// was free meanwhile: the first call asks another thread to read the
// stream's statistics (which take its lock) and waits for it.
class ProbingOutput : public StreamOutputCallback {
 public:
  explicit ProbingOutput(TroxStreamImpl* stream) : stream_(stream) {}
  ~ProbingOutput() override {
    if (prober_.joinable()) prober_.join();
  }
  void OutputFrame(const TroxPacketId&, TroxFrameInfo& frame) override { Took(frame.timestamp); }
  void OutputPacket(const TroxPacketId&, TroxOutputPacket& packet) override {
    Took(packet.packet->timestamp);
    packet.packet->~RtpPacket();
    ExtFree(packet.packet);
  }
  std::vector<uint32_t> timestamps;
  bool probed = false;
  bool lockFreeDuringCall = false;

 private:
  void Took(uint32_t timestamp) {
    timestamps.push_back(timestamp);
    if (probed) return;
    probed = true;
    prober_ = std::thread([this] {
      TroxReceiveStatistic statistics;
      stream_->GetReceiveStatistics(statistics);
      read_.CountDown();
    });
    lockFreeDuringCall = read_.Wait(rtc_testing::kPatienceMs);
  }
  TroxStreamImpl* stream_;
  rtc_testing::Latch read_{1};
  std::thread prober_;  // joined at the end: with the lock held it reads after the call
};

TEST(TroxConnectionThreadsTest, PushedOutputLeavesWithTheStreamLockFreeAndInOrder) {
  struct Case {
    const char* name;
    int32_t policy;
  };
  const Case cases[] = {{"frames (policy 0)", 0}, {"packets of complete frames (policy 1)", 1}};
  // Packet copies for the layer above come from the host's allocator.
  struct HostAllocator {
    HostAllocator() { TroxSetExtAllocator(&std::malloc, &std::free); }
    ~HostAllocator() { TroxSetExtAllocator(nullptr, nullptr); }
  } host;
  for (const Case& c : cases) {
    trox_loopback::LoopbackConfig config;
    config.fec = TROX_FEC_NONE;
    trox_loopback::SendSide send(config);
    send.keep = true;
    send.Prepare(20, 1000);
    for (uint32_t i = 0; i < 20; ++i) send.SendFrame(i);
    ASSERT_FALSE(send.packets.empty()) << c.name;
    trox_loopback::ReceiveSide recv(config);
    TroxJitterBufferParams jb;
    jb.policy = c.policy;
    recv.stream_->SetJitterBufferParams(jb);
    ProbingOutput output(recv.stream_);
    recv.stream_->RegisterDataOutputCallback(&output);
    for (size_t i = 0; i < send.packets.size(); ++i) {
      Input(*recv.conn_, send.packets[i]);
      if (i % 4 == 3) {
        recv.clock_.AdvanceMs(3);
        recv.conn_->Process(nullptr, 0xFFFFFFFFu);
      }
    }
    for (int turn = 0; turn < 400; ++turn) {  // the paced output drains
      recv.clock_.AdvanceMs(3);
      recv.conn_->Process(nullptr, 0xFFFFFFFFu);
    }
    recv.stream_->RegisterDataOutputCallback(nullptr);
    ASSERT_TRUE(output.probed) << c.name << ": nothing was handed up";
    EXPECT_TRUE(output.lockFreeDuringCall)
        << c.name << ": the stream's lock was held while the layer above was called";
    EXPECT_TRUE(std::is_sorted(output.timestamps.begin(), output.timestamps.end()))
        << c.name << ": output out of order";
    std::vector<uint32_t> frames = output.timestamps;
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    EXPECT_GE(frames.size(), 19u) << c.name << ": frames handed up";
  }
}

// The network layer's frame thread pulls a key frame and the media layer
// then reads the receive statistics on its own thread. The pull counts key
// frames, which the statistics read under the stream lock held shared; the
// pull held it shared too, so nothing ordered the count before the read
// (ThreadSanitizer reported it). The only other ordering between the two
// threads here is a relaxed flag, which orders nothing: the stream lock must.
TEST(TroxConnectionThreadsTest, PulledKeyFramesAreCountedBeforeStatisticsReadThem) {
  trox_loopback::LoopbackConfig config;
  trox_loopback::SendSide send(config);
  send.Prepare(4, 1000);  // a key frame, then frames that let it all leave the pacer
  for (uint32_t i = 0; i < 4; ++i) send.SendFrame(i);
  ASSERT_FALSE(send.packets.empty());
  trox_loopback::ReceiveSide recv(config);
  for (std::vector<uint8_t>& p : send.packets) Input(*recv.conn_, p);
  std::atomic<bool> pulled{false};
  uint32_t keyFramesSeen = 0;
  bool sawPull = false;
  std::thread statistics([&] {
    sawPull = rtc_testing::WaitUntil([&] { return pulled.load(std::memory_order_relaxed); });
    TroxReceiveStatistic s;
    recv.stream_->GetReceiveStatistics(s);
    keyFramesSeen = s.keyFrameCount;
  });
  std::vector<uint8_t> buffer(512 * 1024);
  TroxFrameInfo frame;
  frame.data = buffer.data();
  frame.bufferSize = static_cast<uint32_t>(buffer.size());
  // Pulled in processing turns, as the frame thread would, until the
  // pacing lets the frame leave (virtual time: bounded in turns).
  int32_t r = 0;
  for (uint32_t turn = 0; turn < 1000 && r == 0; ++turn) {
    recv.clock_.AdvanceMs(3);
    recv.conn_->Process(nullptr, 0xFFFFFFFFu);
    r = recv.stream_->GetFrame(frame);
  }
  pulled.store(true, std::memory_order_relaxed);
  statistics.join();
  ASSERT_EQ(r, 1) << "the key frame was complete and left";
  EXPECT_EQ(frame.frameType, 1u);
  EXPECT_TRUE(sawPull);
  EXPECT_EQ(keyFramesSeen, 1u) << "the statistics read after the pull count its key frame";
}

// The media layer asks for key frames on its own thread while the
// statistics are read on another; the request count is one of the figures
// and must reach them. (The unordered count showed under ThreadSanitizer
// only in a video call: here the stream's log lines order the threads.)
TEST(TroxConnectionThreadsTest, KeyFrameRequestsAndStatisticsReadsAreRaceFree) {
  trox_loopback::LoopbackConfig config;
  trox_loopback::ReceiveSide recv(config);
  rtc_testing::Latch reading(1);
  std::atomic<bool> requesting{true};
  uint32_t lastSeen = 0;
  std::thread statistics([&] {
    do {
      TroxReceiveStatistic s;
      recv.stream_->GetReceiveStatistics(s);
      lastSeen = s.sendKeyRequestCnt;
      reading.CountDown();
    } while (requesting.load());
  });
  ASSERT_TRUE(reading.Wait(rtc_testing::kPatienceMs));
  // A request is counted once its RTCP has gone out: processing turns in
  // between send them (virtual time).
  for (uint32_t i = 0; i < 200; ++i) {
    recv.stream_->SendFir(1);
    recv.clock_.AdvanceMs(20);
    recv.conn_->Process(nullptr, 0xFFFFFFFFu);
  }
  requesting = false;
  statistics.join();
  TroxReceiveStatistic s;
  recv.stream_->GetReceiveStatistics(s);
  EXPECT_GT(s.sendKeyRequestCnt, 0u) << "the requests that went out are counted";
  EXPECT_LE(lastSeen, s.sendKeyRequestCnt);
}

// Retransmission requests are counted on the connection's process cycle
// (a lossy network: the receiver asks for what it misses) and received
// RTCP moves the round-trip time while the media layer reads the receive
// statistics on its own thread; the count must reach them. ThreadSanitizer
// reported the round-trip time here, and the request count in a video
// call.
TEST(TroxConnectionThreadsTest, RetransmissionRequestsAndStatisticsReadsAreRaceFree) {
  trox_loopback::LoopbackConfig config;
  trox_loopback::Loopback loop(config);
  loop.forward_.loss.kind = trox_loopback::LossModel::kRandom;
  loop.forward_.loss.rate = 0.1;
  rtc_testing::Latch reading(1);
  std::atomic<bool> running{true};
  std::thread statistics([&] {
    do {
      TroxReceiveStatistic s;
      loop.recv_->GetReceiveStatistics(s);
      reading.CountDown();
    } while (running.load());
  });
  ASSERT_TRUE(reading.Wait(rtc_testing::kPatienceMs));
  loop.Run(60, 500);
  running = false;
  statistics.join();
  TroxReceiveStatistic s;
  loop.recv_->GetReceiveStatistics(s);
  EXPECT_GT(s.nackRequestCnt, 0u) << "the receiver asked for what the network lost";
}

// The bit-rate split of a send stream reads the total TMMBR and the
// estimator's bounds, which the media layer sets from its receive path
// while its message thread hands the stream a new bandwidth
// (ThreadSanitizer reported the total TMMBR in a video call). Only the
// sanitizer can fail this; the split must still follow the bandwidth.
TEST(TroxConnectionThreadsTest, BandwidthAndTmmbrFromTwoThreadsAreRaceFree) {
  trox_loopback::LoopbackConfig config;
  trox_loopback::SendSide send(config);
  rtc_testing::Latch receiving(1);
  std::atomic<bool> running{true};
  std::thread receive([&] {
    uint32_t tmmbr = 500;
    do {
      send.stream_->SetTotalTmmbr(tmmbr);
      send.stream_->SetBweBandwidthParams(100, tmmbr);
      tmmbr = tmmbr == 500 ? 900 : 500;
      receiving.CountDown();
    } while (running.load());
  });
  ASSERT_TRUE(receiving.Wait(rtc_testing::kPatienceMs));
  for (uint32_t i = 0; i < 200; ++i) send.stream_->SetSendBandwidth(400 + i, 400 + i);
  running = false;
  receive.join();
  TroxSendStatistic s;
  send.stream_->GetSendStatistics(s);
  EXPECT_EQ(s.streamBitrate, 599u) << "the last bandwidth handed over";
  EXPECT_GT(s.encodeBitrate, 0u);
  EXPECT_LE(s.encodeBitrate, 599u);
}

// Received report blocks move the path's round-trip figures and lost rate
// on the thread that handles RTCP while the media layer's message thread
// hands the stream a new bandwidth, whose split smooths its own RTT from
// them (ThreadSanitizer reported the smoothed RTT in a screen-share
// conference: written under the connection's locks, read under the media
// layer's). The receiver's reports answer the stream's own sender report,
// so each carries a round-trip time. Only the sanitizer can fail the race;
// the reports' figures must still reach the statistics and the split.
TEST(TroxConnectionThreadsTest, ReportBlocksAndTheBandwidthSplitAreRaceFree) {
  trox_loopback::LoopbackConfig config;
  trox_loopback::SendSide send(config);
  send.keepRtcp = true;
  send.Prepare(1, 1000);
  send.SendFrame(0);  // its processing turns send the first sender report
  uint32_t lastSr = 0;
  for (const trox_loopback::Bytes& compound : send.rtcp) {
    for (const rtcp_test::PacketView& p :
         rtcp_test::Split(compound.data(), static_cast<uint32_t>(compound.size()))) {
      if (p.type == 200 && p.bytes.size() >= 16) {
        lastSr = rtcp_test::Be32(&p.bytes[8]) << 16 | rtcp_test::Be32(&p.bytes[12]) >> 16;
      }
    }
  }
  ASSERT_NE(lastSr, 0u) << "the stream sent no sender report";
  // A receiver report with one block for the stream: a quarter lost
  // (64 / 256), answering that sender report at once.
  const std::vector<uint8_t> report =
      rtcp_test::Bytes()
          .Header(1, 201, 28)
          .U32(trox_loopback::Loopback::kRecvSsrc)
          .U32(trox_loopback::Loopback::kSendSsrc)
          .U8(64)
          .U24(3)
          .U32(1000)
          .U32(90)
          .U32(lastSr)
          .U32(0)
          .data;
  rtc_testing::Latch reported(1);
  std::atomic<bool> running{true};
  std::thread rtcp([&] {
    do {
      std::vector<uint8_t> bytes = report;
      TroxPacketInfo packet;
      packet.data = bytes.data();
      packet.length = packet.length2 = static_cast<uint32_t>(bytes.size());
      packet.isRtcp = 1;
      send.conn_->InputPacket(nullptr, packet);
      reported.CountDown();
    } while (running.load());
  });
  ASSERT_TRUE(reported.Wait(rtc_testing::kPatienceMs));
  for (uint32_t i = 0; i < 200; ++i) send.stream_->SetSendBandwidth(400 + i, 400 + i);
  running = false;
  rtcp.join();
  TroxSendStatistic s;
  send.stream_->GetSendStatistics(s);
  EXPECT_GT(s.rtt, 0u) << "the reports' round-trip time reached the stream";
  EXPECT_EQ(s.remoteLostRate, 25u * 255u / 100u) << "a quarter lost, in the report's scale";
  // A quarter lost on a short path: the split keeps 25 % for retransmission.
  EXPECT_LE(s.encodeBitrate, 599u - 599u * 25u / 100u);
}

// Retransmissions leave on the thread that handles received RTCP while
// media packets leave on the frame's thread; both count into the stream's
// send-rate window, and the RTCP thread reads the send statistics
// (ThreadSanitizer reported the window and the frame count before they were
// guarded).
TEST(TroxConnectionThreadsTest, RetransmissionsAndMediaCountSideBySide) {
  trox_loopback::LoopbackConfig config;
  trox_loopback::SendSide send(config);
  send.Prepare(60, 1000);  // one key frame: no request predates it
  for (uint32_t i = 0; i < 5; ++i) send.SendFrame(i);
  ASSERT_GE(send.packets.size(), 17u);
  send.keep = false;
  // Generic NACKs (RFC 4585) for packets of the frames already sent.
  std::vector<uint16_t> sent;
  for (size_t i = send.packets.size() - 17; i < send.packets.size(); ++i) {
    sent.push_back(static_cast<uint16_t>(send.packets[i][2] << 8 | send.packets[i][3]));
  }
  TroxSendStatistic before;
  send.stream_->GetSendStatistics(before);
  rtc_testing::Latch nacked(1);
  std::atomic<bool> sending{true};
  std::thread rtcp([&] {
    size_t turn = 0;
    do {
      const uint16_t sn = sent[turn % sent.size()];
      uint8_t nack[16] = {0x81, 205, 0, 3};
      const uint32_t ssrcs[2] = {0x55556666u, trox_loopback::Loopback::kSendSsrc};
      for (int k = 0; k < 2; ++k) {
        for (int b = 0; b < 4; ++b) nack[4 + 4 * k + b] = static_cast<uint8_t>(ssrcs[k] >> (24 - 8 * b));
      }
      nack[12] = static_cast<uint8_t>(sn >> 8);
      nack[13] = static_cast<uint8_t>(sn);
      TroxPacketInfo packet;
      packet.data = nack;
      packet.length = packet.length2 = sizeof(nack);
      packet.isRtcp = 1;
      send.conn_->InputPacket(nullptr, packet);
      // What a report's notification reads on this thread (the network
      // layer's header-rate estimate).
      TroxSendStatistic now;
      send.stream_->GetSendStatistics(now);
      nacked.CountDown();
      ++turn;
    } while (sending.load());
  });
  // The first request is answered before more frames go out: the requested
  // packets are then certainly still in the history and young enough to be
  // resent, however late the RTCP thread got to run. Later requests keep
  // arriving while the frames below are sent.
  ASSERT_TRUE(nacked.Wait(rtc_testing::kPatienceMs));
  uint32_t packets = 0;
  for (uint32_t i = 5; i < 60; ++i) packets += send.SendFrame(i);
  sending = false;
  rtcp.join();
  TroxSendStatistic after;
  send.stream_->GetSendStatistics(after);
  EXPECT_GT(packets, 0u);
  EXPECT_GT(after.arqResent, before.arqResent) << "requested packets went out again";
}

// A received NACK is answered on the thread that handles RTCP while the
// error correction settings drop and recreate the NACK responder on
// another: the report's handling read the responder without the stream's
// lock (a use after free under AddressSanitizer when the drop came in the
// middle of a resend; ThreadSanitizer reports the race itself).
TEST(TroxConnectionThreadsTest, NacksWhileRetransmissionIsSwitchedAreRaceFree) {
  trox_loopback::LoopbackConfig config;
  trox_loopback::SendSide send(config);
  send.Prepare(60, 1000);
  for (uint32_t i = 0; i < 5; ++i) send.SendFrame(i);
  ASSERT_GE(send.packets.size(), 17u);
  send.keep = false;
  std::vector<uint16_t> sent;
  for (size_t i = send.packets.size() - 17; i < send.packets.size(); ++i) {
    sent.push_back(static_cast<uint16_t>(send.packets[i][2] << 8 | send.packets[i][3]));
  }
  rtc_testing::Latch switching(1);
  std::atomic<bool> running{true};
  std::thread configurer([&] {
    uint32_t turn = 0;
    do {
      TroxErrorCorrectionParams protection;
      protection.fecType = TROX_FEC_SEC3;
      protection.enableArq = turn % 2;
      protection.redRate = 20;
      send.stream_->SetErrorCorrectionParams(protection);
      switching.CountDown();
      ++turn;
    } while (running.load());
  });
  ASSERT_TRUE(switching.Wait(rtc_testing::kPatienceMs));
  for (size_t turn = 0; turn < 10000; ++turn) {
    const uint16_t sn = sent[turn % sent.size()];
    uint8_t nack[16] = {0x81, 205, 0, 3};
    const uint32_t ssrcs[2] = {0x55556666u, trox_loopback::Loopback::kSendSsrc};
    for (int k = 0; k < 2; ++k) {
      for (int b = 0; b < 4; ++b) nack[4 + 4 * k + b] = static_cast<uint8_t>(ssrcs[k] >> (24 - 8 * b));
    }
    nack[12] = static_cast<uint8_t>(sn >> 8);
    nack[13] = static_cast<uint8_t>(sn);
    TroxPacketInfo packet;
    packet.data = nack;
    packet.length = packet.length2 = sizeof(nack);
    packet.isRtcp = 1;
    send.conn_->InputPacket(nullptr, packet);
    TroxSendStatistic now;
    send.stream_->GetSendStatistics(now);
  }
  running = false;
  configurer.join();
}

}  // namespace
}  // namespace trox
