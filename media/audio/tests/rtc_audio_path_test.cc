// Audio packets on their whole path through the media layer's streams, over
// a fake engine:
// - with SRTP, against an independent libsrtp session holding the same keys:
//   what the send and receive streams hand the application unprotects there,
//   what that session protects is accepted, demultiplexed and reaches the
//   engine in order, and tampered or replayed packets are dropped and counted;
// - in the clear, written to a pcap with text2pcap and dissected by tshark:
//   RTP with the two-byte header extension elements and RED blocks, and RTCP
//   sender and receiver reports, SDES and the loss-feedback APP.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/audio/rtc_audio_base.h"
#include "media/audio/rtc_audio_srtp.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/audio/testing/rtc_audio_fake_engine.h"
#include "media/audio/tests/rtc_audio_srtp_peer.h"
#include "media/audio/tests/rtc_audio_test_util.h"
#include "netate/tests/netate_test_util.h"
#include "support/testing/temp_dir.h"

namespace {

using rtc_audio_testing::Bytes;
using rtc_audio_testing::EngineFrames;
using rtc_audio_testing::FakeAudioEngine;
using rtc_audio_testing::OpusParams;
using rtc_audio_testing::Rtp;
using rtc_audio_testing::SentPacket;
using rtc_audio_testing::Sink;
using rtc_audio_testing::SrtpDirection;
using rtc_audio_testing::SrtpPeer;

constexpr uint32_t kSsrcA = 0x0A0A0A0A;
constexpr uint32_t kSsrcB = 0x0B0B0B0B;

uint32_t Ssrc(const std::vector<uint8_t>& rtp) {
  return uint32_t(rtp[8]) << 24 | uint32_t(rtp[9]) << 16 | uint32_t(rtp[10]) << 8 | rtp[11];
}

// One session's audio streams: its manager, its sink (the session's send
// function) and its audio base.
struct Session {
  explicit Session(const RTCAudioCodecParams& params) {
    mgr.RTCAudioOpenStream(params);
    sink.base = &base;
  }
  ~Session() { mgr.RTCAudioCloseStream(); }
  void OpenSend(uint32_t ssrc) {
    RTCAudioUpStreamUpdate up;
    memset(&up, 0, sizeof(up));
    up.bSendRTPData = 1;
    up.uiStreamSsrc = ssrc;
    mgr.RTCAudioUpdateStream(1, &sink, RTC_AUDIO_UPDATE_SEND, &up, &callbacks, netate_test::LogDir());
  }
  void OpenRecv(uint32_t ssrc) {
    RTCAudioDownStreamUpdate down;
    memset(&down, 0, sizeof(down));
    down.iStreamMode = RTC_AUDIO_STREAM_OPEN;
    down.uiStreamNum = 1;
    down.astStream[0] = RTCAudioDownStreamEntry{ssrc, 10};
    mgr.RTCAudioUpdateStream(1, &sink, RTC_AUDIO_UPDATE_RECV, &down, &callbacks, netate_test::LogDir());
  }
  // The session's receive path: SRTP step, then demultiplexing. False when
  // the packet was dropped.
  bool Receive(int32_t kind, const std::vector<uint8_t>& bytes) {
    int32_t length = 0;
    const int32_t step = base.UnprotectReceived(kind, bytes.data(),
                                                static_cast<int32_t>(bytes.size()), &length,
                                                nullptr, nullptr);
    if (step == RTC_AUDIO_SRTP_DROP) return false;
    mgr.RecvPacket(kind, base.PacketBuffer(), static_cast<uint32_t>(length));
    return true;
  }
  int32_t SendChannel(uint32_t ssrc) {
    CRTCAudioStream* s = mgr.GetStreamBySsrc(ssrc);
    const int32_t channel = s != nullptr ? s->Channel() : -1;
    if (s != nullptr) s->Release();
    return channel;
  }

  CRTCAudioBase base;
  CRTCAudioStreamMgr mgr;
  Sink sink;
  RTCAudioStreamCallbacks callbacks{&Sink::Send, &Sink::Hook};
};

class AudioPathTest : public ::testing::Test {
 protected:
  netate_test::VirtualClock clock_;
  FakeAudioEngine engine_;
};

TEST_F(AudioPathTest, SrtpAgainstAnIndependentLibsrtpSession) {
  Session a(OpusParams(48));
  CRTCAudioSrtp srtp;
  a.base.SetMediaSrtpPtr(&srtp);
  RTCAudioSrtpParams keys;
  memset(&keys, 0, sizeof(keys));
  keys.stSend = SrtpDirection(RTC_AUDIO_SUITE_AES_CM_128_HMAC_SHA1_80, 11);
  keys.stRecv = SrtpDirection(RTC_AUDIO_SUITE_AES_CM_128_HMAC_SHA1_80, 99);
  ASSERT_EQ(a.base.EnableSRTP(&keys), RTC_AUDIO_OK);
  a.OpenSend(kSsrcA);
  a.OpenRecv(kSsrcB);
  SrtpPeer peerIn(keys.stSend, false);
  SrtpPeer peerOut(keys.stRecv, true);
  ASSERT_TRUE(peerIn.ok() && peerOut.ok());

  // The peer's receiver report (SRTCP) makes the send stream report too.
  std::vector<uint8_t> rr = Bytes()
                                .U8(0x81).U8(201).U16(7).U32(kSsrcB)
                                .U32(kSsrcA).U32(0).U32(1).U32(0).U32(0).U32(0)
                                .data;
  ASSERT_TRUE(peerOut.Protect(&rr, true));
  ASSERT_TRUE(a.Receive(RTC_AUDIO_PKT_RTCP, rr)) << "the peer's SRTCP was refused";

  EngineFrames frames(960);
  std::vector<uint8_t> incomingReplay;
  uint32_t delivered = 0;
  for (uint16_t i = 0; i < 250; ++i) {
    engine_.Deliver(a.SendChannel(kSsrcA), frames.Next());
    std::vector<uint8_t> in = Rtp(kSsrcB, static_cast<uint16_t>(3000 + i), 960u * i);
    ASSERT_TRUE(peerOut.Protect(&in));
    if (i == 100) {
      std::vector<uint8_t> tampered = in;
      tampered[tampered.size() - 12] ^= 0x01;
      EXPECT_FALSE(a.Receive(RTC_AUDIO_PKT_RTP, tampered)) << "a tampered packet went on";
    }
    ASSERT_TRUE(a.Receive(RTC_AUDIO_PKT_RTP, in));
    if (i == 150) {
      EXPECT_FALSE(a.Receive(RTC_AUDIO_PKT_RTP, in)) << "a replayed packet went on";
    }
    ++delivered;
    clock_.Advance(10);
    a.mgr.ProcessDownStreams();
    clock_.Advance(10);
    a.mgr.ProcessDownStreams();
  }
  EXPECT_EQ(a.base.RecvSrtpDrops(), 2u) << "the tampered and the replayed packet are counted";

  // Everything the session handed the application unprotects at the peer.
  uint32_t rtp = 0;
  uint32_t rtcpFromSend = 0;
  uint32_t rtcpFromRecv = 0;
  for (const SentPacket& p : a.sink.packets) {
    std::vector<uint8_t> bytes = p.bytes;
    ASSERT_TRUE(peerIn.Unprotect(&bytes, p.isRtcp != 0))
        << (p.isRtcp ? "RTCP" : "RTP") << " refused by libsrtp";
    if (p.isRtcp == 0) {
      ++rtp;
      EXPECT_EQ(Ssrc(bytes), kSsrcA);
      continue;
    }
    if (bytes[1] == 200) ++rtcpFromSend;
    if (bytes[1] == 201) ++rtcpFromRecv;
  }
  EXPECT_EQ(rtp, 250u);
  EXPECT_GT(rtcpFromSend, 0u) << "the send stream's sender reports";
  EXPECT_GT(rtcpFromRecv, 0u) << "the receive stream's receiver reports";

  // What the peer protected reached the engine, once each and in order.
  ASSERT_EQ(engine_.received.size(), delivered);
  for (size_t i = 0; i < engine_.received.size(); ++i) {
    ASSERT_EQ(engine_.received[i].seq, static_cast<uint16_t>(3000 + i));
  }
  a.mgr.RTCAudioCloseStream();
  a.base.DisableSRTP();
}

// Writes `packets` as a text2pcap hex dump and converts it to a pcap whose
// UDP packets go to `port`. Empty when text2pcap is missing or fails.
std::string ToPcap(const rtc_testing::TempDir& dir, const std::string& name,
                   const std::vector<std::vector<uint8_t>>& packets, uint16_t port) {
  const std::string text = dir.File(name + ".txt");
  const std::string pcap = dir.File(name + ".pcap");
  FILE* out = std::fopen(text.c_str(), "w");
  if (out == nullptr) return "";
  for (const std::vector<uint8_t>& p : packets) {
    for (size_t at = 0; at < p.size(); at += 16) {
      std::fprintf(out, "%06zx ", at);
      for (size_t k = at; k < p.size() && k < at + 16; ++k) std::fprintf(out, " %02x", p[k]);
      std::fprintf(out, "\n");
    }
  }
  std::fclose(out);
  const std::string cmd = "text2pcap -q -u " + std::to_string(port) + "," + std::to_string(port) +
                          " '" + text + "' '" + pcap + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 ? pcap : "";
}

TEST_F(AudioPathTest, WireDissectedByTshark) {
  if (!netate_test::HaveTshark() || std::system("command -v text2pcap >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tshark or text2pcap not installed";
  }
  // A sender with manual redundancy (a codec other than Opus, RED type 110)
  // and a receiver of its stream, in the clear.
  RTCAudioCodecParams params = OpusParams(16, 20);
  params.stCodec.enProtocolType = 13;
  params.stCodec.uiPayloadType = 9;
  params.bRedEnable = 1;
  params.uiRedPayloadType = 110;
  Session a(params);
  Session b(params);
  a.OpenSend(kSsrcA);
  b.OpenSend(kSsrcB);
  b.OpenRecv(kSsrcA);
  std::vector<std::vector<uint8_t>> rtp;
  std::vector<std::vector<uint8_t>> rtcp;
  EngineFrames frames(320);
  size_t carriedA = 0;
  size_t carriedB = 0;
  for (int i = 0; i < 400; ++i) {
    engine_.Deliver(a.SendChannel(kSsrcA), frames.Next(9));
    for (; carriedA < a.sink.packets.size(); ++carriedA) {
      const SentPacket& p = a.sink.packets[carriedA];
      (p.isRtcp != 0 ? rtcp : rtp).push_back(p.bytes);
      b.Receive(p.isRtcp != 0 ? RTC_AUDIO_PKT_RTCP : RTC_AUDIO_PKT_RTP, p.bytes);
    }
    clock_.Advance(10);
    b.mgr.ProcessDownStreams();
    clock_.Advance(10);
    b.mgr.ProcessDownStreams();
    for (; carriedB < b.sink.packets.size(); ++carriedB) {
      const SentPacket& p = b.sink.packets[carriedB];
      if (p.isRtcp == 0) continue;
      rtcp.push_back(p.bytes);
      a.Receive(RTC_AUDIO_PKT_RTCP, p.bytes);
    }
  }
  ASSERT_GT(engine_.received.size(), 390u) << "the receiver decoded the redundant stream";

  rtc_testing::TempDir dir("audio_wire");
  const std::string rtpPcap = ToPcap(dir, "rtp", rtp, 5004);
  const std::string rtcpPcap = ToPcap(dir, "rtcp", rtcp, 5005);
  ASSERT_FALSE(rtpPcap.empty()) << "text2pcap failed";
  ASSERT_FALSE(rtcpPcap.empty()) << "text2pcap failed";

  const auto rtpLines = netate_test::Dissect(
      rtpPcap, "-d udp.port==5004,rtp -d rtp.pt==127,rtp_rfc2198",
      {"rtp.ssrc", "rtp.p_type", "rtp.ext.profile", "rtp.ext.rfc5285.id", "_ws.malformed",
       "_ws.expert.message"});
  ASSERT_EQ(rtpLines.size(), rtp.size());
  size_t red = 0;
  for (const std::string& line : rtpLines) {
    EXPECT_EQ(line.find("Malformed"), std::string::npos) << line;
    EXPECT_EQ(line.rfind("0x0a0a0a0a|", 0), 0u) << line;
    EXPECT_NE(line.find("|0x1000|16,17,19|"), std::string::npos)
        << "two-byte elements: level, user id, sequence copy: " << line;
    if (line.find("|127,9,9,9,9|") != std::string::npos) ++red;
  }
  EXPECT_GT(red, 350u) << "RED packets with three earlier blocks and the primary: "
                       << rtpLines.back();

  const auto rtcpLines = netate_test::Dissect(
      rtcpPcap, "-d udp.port==5005,rtcp",
      {"rtcp.pt", "rtcp.sdes.type", "rtcp.app.subtype", "_ws.malformed", "_ws.expert.message"});
  ASSERT_EQ(rtcpLines.size(), rtcp.size());
  size_t sr = 0;
  size_t rr = 0;
  size_t app = 0;
  // (The APP name "S" and three zero bytes draws the dissector's note that
  // the name is not a string; it is not a malformed packet.)
  for (const std::string& line : rtcpLines) {
    EXPECT_EQ(line.find("Malformed"), std::string::npos) << line;
    EXPECT_NE(line.find(",202"), std::string::npos) << "every compound carries SDES: " << line;
    if (line.rfind("200,202|", 0) == 0) ++sr;
    if (line.rfind("201,202|", 0) == 0) ++rr;
    if (line.rfind("201,202,204|", 0) == 0) ++app;
  }
  EXPECT_GT(sr, 0u) << "sender reports of the sender";
  EXPECT_GT(rr, 0u) << "receiver reports of the receiver";
  EXPECT_GT(app, 0u) << "loss feedback of the receiver";
}

}  // namespace
