// Received packets: MEDIA_RecvPacket finds the session and routes by kind;
// the audio object unprotects and hands the packet to its stream manager.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_srtp.h"
#include "media/audio/testing/rtc_audio_fake_engine.h"
#include "media/audio/tests/rtc_audio_srtp_peer.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media_manager.h"
#include "media/testing/media_test_support.h"
#include "netate/osbase/oxe_string.h"
#include "support/testing/alloc_counter.h"
#include "platform/os/step_clock.h"

namespace rtc_media_routing_test {
namespace {

using media_testing::FakeStreams;
using media_testing::LogCapture;

// Two fixtures drive MEDIA_RecvPacket with hand-built RTP packets. The first puts a fake stream
// manager behind the session's audio object and reads the shared FakeStreams counters to see what
// arrived. The second keeps the real stream manager over a fake engine, moves time by hand through
// g_streamClock and watches heap allocations. Each SetUp makes a session that TearDown deletes. In
// the SRTP cases the session gets its receive key first, then peers holding the same key protect
// the packets fed to it.
constexpr uint32_t kRemoteSsrc = 0x11223344;

// Builds a 12-byte RTP header followed by `payload` bytes of 0x5A, so a payload of 0 gives a bare
// header. Byte 0 says version 2 without padding, extension or contributing sources; byte 1 is
// payload type 111 with the marker clear. Multi-byte fields are big-endian: seq 0x0102 is stored
// as 01 02.
std::vector<uint8_t> RtpPacket(uint16_t seq, size_t payload) {
  std::vector<uint8_t> packet(12 + payload, 0x5A);
  packet[0] = 0x80;
  packet[1] = 111;
  packet[2] = static_cast<uint8_t>(seq >> 8);
  packet[3] = static_cast<uint8_t>(seq);
  memset(&packet[4], 0, 4);
  packet[8] = static_cast<uint8_t>(kRemoteSsrc >> 24);
  packet[9] = static_cast<uint8_t>(kRemoteSsrc >> 16);
  packet[10] = static_cast<uint8_t>(kRemoteSsrc >> 8);
  packet[11] = static_cast<uint8_t>(kRemoteSsrc);
  return packet;
}

// Both directions get the same key. Its 30 bytes are the suite's 16-byte master key and 14-byte
// salt, filled with 1, 8, 15 and so on up to 204, so no value wraps in a byte.
MEDIA_SRTP_PARAMS SrtpParams() {
  MEDIA_SRTP_PARAMS params;
  memset(&params, 0, sizeof(params));
  for (MEDIA_SRTP_DIR_PARAMS* dir : {&params.stSend, &params.stRecv}) {
    dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
    dir->ulSrtpKeyLen = 30;
    for (uint32_t i = 0; i < 30; ++i) {
      dir->acSrtpKey[i] = static_cast<uint8_t>(i * 7 + 1);
    }
  }
  return params;
}

class MediaRoutingTest : public ::testing::Test {
 protected:
  // libsrtp is started once for the whole test program (the SRTP tests'
  // environment).
  void SetUp() override {
    media_testing::ResetFakeStreams();
    // Installed before the session is made, so the audio object gets the fake whenever it asks for
    // its stream manager.
    RtcAudioSetStreamMgrFactory(media_testing::MakeFakeStreamMgr);
    id_ = MediaManager().CreatMedia(&media_, 0);
    ASSERT_NE(id_, kMediaIdNone);
  }
  void TearDown() override {
    MediaManager().DeleteMedia(id_);
    // The second fixture installs no factory of its own and relies on this reset to get the real
    // streams.
    RtcAudioSetStreamMgrFactory(nullptr);
  }

  // Receive SRTP on with the suite's keys; a second holder protects what the
  // peer would send.
  void EnableSrtp(CRTCAudioSrtp* peer) {
    const MEDIA_SRTP_PARAMS params = SrtpParams();
    CRTCAudio* audio = media_->GetAudio();
    // The audio object works on the session's SRTP holder, so it is given the pointer before SRTP
    // is enabled through it.
    audio->SetMediaSrtpPtr(media_->m_pAudioSrtp);
    ASSERT_EQ(audio->EnableSRTP(&params), 0);
    // The same suite spelled out in the holder's own record: the 10-byte tag is the 80 bits of
    // HMAC_SHA1_80, and HMAC-SHA1 takes a 20-byte key.
    OXE_SRTP_PARAMS send = {};
    send.iCipherType = 1;
    send.iCipherKeyLen = 30;
    send.iAuthType = 3;
    send.iAuthKeyLen = 20;
    send.iAuthTagLen = 10;
    // The peer sends with the session's receive key; with any other key the session could not
    // unprotect its packets.
    memcpy(send.aucSrtpKey, params.stRecv.acSrtpKey, 30);
    ASSERT_EQ(peer->OXE_EnableSvcSrtp(&send, 1), 0);
  }

  uint32_t id_ = kMediaIdNone;
  CMedia* media_ = nullptr;
};

TEST_F(MediaRoutingTest, UnknownSessionAnswersAllBits) {
  const std::vector<uint8_t> packet = RtpPacket(1, 20);
  // id_ + 1000 stands for a session this test never made. The answer differs from the 0 a known
  // session gives, even for a packet it drops.
  EXPECT_EQ(MEDIA_RecvPacket(id_ + 1000, MEDIA_PACKET_AUDIO_RTP, packet.data(), packet.size()),
            0xFFFFFFFFu);
  EXPECT_EQ(MEDIA_RecvPacket(0, MEDIA_PACKET_AUDIO_RTP, packet.data(), packet.size()), 0xFFFFFFFFu);
  EXPECT_EQ(FakeStreams().recvPackets.load(), 0) << "no object saw the packet";
}

TEST_F(MediaRoutingTest, KindsReachTheirObject) {
  LogCapture log;
  const std::vector<uint8_t> packet = RtpPacket(1, 20);
  struct Case {
    uint32_t kind;
    bool toAudio;
  };
  // The same bytes are sent for each kind, so only the kind argument can change where a packet
  // ends up.
  const Case cases[] = {{MEDIA_PACKET_AUDIO_RTP, true},
                        {MEDIA_PACKET_AUDIO_RTCP, true},
                        {MEDIA_PACKET_AUDIO_MUTED_SSRCS, true},
                        {MEDIA_PACKET_VIDEO_RTP, false},
                        {MEDIA_PACKET_AUX_RTCP, false},
                        {MEDIA_PACKET_DATA, false},
                        {MEDIA_PACKET_AUDIO_KEEPALIVE, false},
                        {MEDIA_PACKET_VIDEO_KEEPALIVE, false},
                        {12, false}};
  for (const Case& c : cases) {
    // The counter runs on through the loop, so each case compares with its own starting value.
    const int before = FakeStreams().recvPackets.load();
    EXPECT_EQ(MEDIA_RecvPacket(id_, c.kind, packet.data(), packet.size()), 0u)
        << "a known session answers 0 whatever becomes of kind " << c.kind;
    EXPECT_EQ(FakeStreams().recvPackets.load() - before, c.toAudio ? 1 : 0) << "kind " << c.kind;
    if (c.toAudio) {
      EXPECT_EQ(FakeStreams().lastRecvType.load(), c.kind);
    }
  }
  EXPECT_TRUE(log.Contains("Unknown pktType(12)"));
  EXPECT_FALSE(log.Contains("m_pVideo is null.")) << "video kinds reach the session's video object";
}

TEST_F(MediaRoutingTest, ClearPacketsUpToTheBufferPass) {
  // The totals are exactly 1,500 and 1,501 bytes, header included. The longer one goes first, so a
  // count still at 0 shows it was dropped before the other raises the count to 1.
  const std::vector<uint8_t> fits = RtpPacket(1, 1500 - 12);
  const std::vector<uint8_t> tooLong = RtpPacket(2, 1501 - 12);
  MEDIA_RecvPacket(id_, MEDIA_PACKET_AUDIO_RTP, tooLong.data(), tooLong.size());
  EXPECT_EQ(FakeStreams().recvPackets.load(), 0) << "1,501 bytes do not fit the packet buffer";
  MEDIA_RecvPacket(id_, MEDIA_PACKET_AUDIO_RTP, fits.data(), fits.size());
  ASSERT_EQ(FakeStreams().recvPackets.load(), 1);
  EXPECT_EQ(FakeStreams().lastRecvLength.load(), 1500u);
  EXPECT_EQ(memcmp(FakeStreams().lastRecvBytes, fits.data(), fits.size()), 0);
}

TEST_F(MediaRoutingTest, SrtpOnPassesOnlyWhatUnprotects) {
  CRTCAudioSrtp peer;
  EnableSrtp(&peer);
  const std::vector<uint8_t> clear = RtpPacket(7, 160);
  // Protection works in place and appends the tag, so the buffer must be larger than the 172 clear
  // bytes; `length` goes in as the clear size and comes back as the protected size.
  uint8_t wire[1500];
  memcpy(wire, clear.data(), clear.size());
  int32_t length = static_cast<int32_t>(clear.size());
  ASSERT_EQ(peer.OXE_SrtpProtectRtp(wire, &length, sizeof(wire)), 0);

  MEDIA_RecvPacket(id_, MEDIA_PACKET_AUDIO_RTP, wire, static_cast<uint32_t>(length));
  ASSERT_EQ(FakeStreams().recvPackets.load(), 1);
  EXPECT_EQ(FakeStreams().lastRecvLength.load(), clear.size()) << "the tag is gone";
  EXPECT_EQ(memcmp(FakeStreams().lastRecvBytes, clear.data(), clear.size()), 0)
      << "the stream manager sees the clear packet";

  // Byte 20 lies in the encrypted payload, past the 12-byte header, so the header stays intact
  // while the tag no longer matches the packet.
  wire[20] ^= 0x01;
  MEDIA_RecvPacket(id_, MEDIA_PACKET_AUDIO_RTP, wire, static_cast<uint32_t>(length));
  const std::vector<uint8_t> unprotected = RtpPacket(8, 160);
  MEDIA_RecvPacket(id_, MEDIA_PACKET_AUDIO_RTP, unprotected.data(), unprotected.size());
  // A bare header is shorter than the 22 bytes that a header and a 10-byte tag need.
  const std::vector<uint8_t> runt = RtpPacket(9, 0);
  MEDIA_RecvPacket(id_, MEDIA_PACKET_AUDIO_RTP, runt.data(), runt.size());
  EXPECT_EQ(FakeStreams().recvPackets.load(), 1)
      << "tampered, clear and 12-byte packets go no further";
  peer.OXE_DisableSvcSrtp(1);
}

TEST_F(MediaRoutingTest, RoutingAnAudioPacketAllocatesNothing) {
  CRTCAudioSrtp peer;
  EnableSrtp(&peer);
  std::vector<std::vector<uint8_t>> wires;
  for (uint16_t seq = 1; seq <= 64; ++seq) {
    std::vector<uint8_t> wire = RtpPacket(seq, 160);
    // Makes room for the tag before protecting; the second resize cuts the vector back to the
    // bytes that go on the wire. The 172 below is the 12-byte header plus 160 of payload.
    wire.resize(1500);
    int32_t length = 172;
    ASSERT_EQ(peer.OXE_SrtpProtectRtp(wire.data(), &length, 1500), 0);
    wire.resize(static_cast<size_t>(length));
    wires.push_back(std::move(wire));
  }
  // The first packet goes through outside the counted scope, so one-time allocations on first use
  // are not charged to routing.
  MEDIA_RecvPacket(id_, MEDIA_PACKET_AUDIO_RTP, wires[0].data(), wires[0].size());
  size_t allocations = 0;
  {
    rtc_testing::AllocScope scope;
    for (size_t i = 1; i < wires.size(); ++i) {
      MEDIA_RecvPacket(id_, MEDIA_PACKET_AUDIO_RTP, wires[i].data(), wires[i].size());
    }
    // Read while the scope is still open and checked after it, which keeps the test macros' own
    // allocations out of the count.
    allocations = scope.Count();
  }
  EXPECT_EQ(rtc_testing::AllocationsBesideCLibraries(allocations), 0u)
      << "per-packet routing must not allocate";
  // One warm-up packet plus 63 counted ones. Without this check, packets dropped early would also
  // pass as allocating nothing.
  EXPECT_EQ(FakeStreams().recvPackets.load(), 64);
  peer.OXE_DisableSvcSrtp(1);
}

}  // namespace

// ---- with the session's real audio streams over a fake engine ----

namespace {

// Moved by the test's thread, read by the session's receive thread too.
platform::os::ManualClock g_streamClock(INT64_C(500000) * 1000);

class MediaStreamRoutingTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kSenders = 17;
  static constexpr uint32_t kFirstRemote = 0x20000;

  void SetUp() override {
    // The clock is set before the queues and the session exist and given back last in TearDown, so
    // they run on manual time for their whole life.
    NetATE_UseClock(&g_streamClock);
    MediaMsgProcs procs = {};
    procs.audio = CRTCAudio::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    id_ = MediaManager().CreatMedia(&media_, 0);
    ASSERT_NE(id_, kMediaIdNone);
    audio_ = media_->GetAudio();
    audio_->SetMediaSrtpPtr(media_->m_pAudioSrtp);

    MEDIA_STREAM_PARAMS open;
    memset(&open, 0, sizeof(open));
    open.uiBandwidth = 32000;
    // Payload type 111 here must match byte 1 of the packets built in Protected.
    open.unCodec.stAudio.stCodec = {RTC_AUDIO_CODEC_TYPE_OPUS, 111, 20, 48, 16};
    open.unCodec.stAudio.uiCodecValue = 1;
    open.unCodec.stAudio.uiLocalSsrc = 0x5151;
    audio_->RTCAudioOpenStream(0, &open);
    MEDIA_SRTP_PARAMS keys;
    memset(&keys, 0, sizeof(keys));
    const RTCAudioSrtpDirection key =
        rtc_audio_testing::SrtpDirection(RTC_AUDIO_SUITE_AES_CM_128_HMAC_SHA1_80, 3);
    // Raw byte copies: RTCAudioSrtpDirection must fit in stSend and stRecv and share their layout.
    memcpy(&keys.stSend, &key, sizeof(key));
    memcpy(&keys.stRecv, &key, sizeof(key));
    audio_->EnableAudioSRTP(&keys);
    RTCAudioDownStreamUpdate down;
    memset(&down, 0, sizeof(down));
    down.iStreamMode = RTC_AUDIO_STREAM_OPEN;
    down.uiStreamNum = kSenders;
    // Sender s owns SSRC kFirstRemote + s, here 0x20000 to 0x20010, and the peer at index s.
    // Protected uses the same numbering, so the two must change together.
    for (uint32_t s = 0; s < kSenders; ++s) {
      down.astStream[s] = RTCAudioDownStreamEntry{kFirstRemote + s, 10};
      peers_.push_back(std::make_unique<rtc_audio_testing::SrtpPeer>(key, true));
    }
    audio_->RTCAudioUpdateStreamEx(RTC_AUDIO_UPDATE_RECV, &down, sizeof(down));
    // A test body starts only after the audio queue is drained, so it does not race with stream or
    // key work still waiting there.
    ASSERT_TRUE(media_testing::DrainQueue(kRtcAudioMsgQueue));
  }
  // Undoes SetUp from the inside out: the stream is closed and the queue drained before the
  // session goes, so no queued message is left for a deleted session.
  void TearDown() override {
    audio_->RTCAudioCloseStream();
    media_testing::DrainQueue(kRtcAudioMsgQueue);
    MediaManager().DeleteMedia(id_);
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    NetATE_UseClock(nullptr);
  }

  // Returns the sender's next packet, 12 bytes of header and 80 of payload before protection. Each
  // call uses up a sequence number, and the timestamp moves 960 per packet, 20 ms at Opus's 48
  // kHz. For sender 2 the third call has seq 2, timestamp 1920 (00 00 07 80) and SSRC 00 02 00 02.
  std::vector<uint8_t> Protected(uint32_t sender) {
    const uint16_t seq = seq_[sender]++;
    std::vector<uint8_t> p(92, 0x2D);
    p[0] = 0x80;
    p[1] = 111;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    const uint32_t ts = 960u * seq;
    const uint32_t ssrc = kFirstRemote + sender;
    for (int b = 0; b < 4; ++b) {
      p[4 + b] = static_cast<uint8_t>(ts >> (24 - 8 * b));
      p[8 + b] = static_cast<uint8_t>(ssrc >> (24 - 8 * b));
    }
    peers_[sender]->Protect(&p);
    return p;
  }

  // A fixture member, so it is built before SetUp and destroyed after TearDown, and outlives the
  // session that uses it.
  rtc_audio_testing::FakeAudioEngine engine_;
  uint32_t id_ = kMediaIdNone;
  CMedia* media_ = nullptr;
  CRTCAudio* audio_ = nullptr;
  std::vector<std::unique_ptr<rtc_audio_testing::SrtpPeer>> peers_;
  uint16_t seq_[kSenders] = {};
};

TEST_F(MediaStreamRoutingTest, SeventeenSendersReachTheEngineRecordWithoutAllocating) {
  // SetUp does not look at the outcome of EnableAudioSRTP; this does.
  ASSERT_TRUE(audio_->IsRecvSrtpOn());
  std::vector<std::vector<uint8_t>> packets;
  // All 680 packets are protected up front, keeping the peers' allocations out of the measurement.
  // Senders take turns, so neighbouring packets belong to different streams.
  for (int round = 0; round < 40; ++round) {
    for (uint32_t s = 0; s < kSenders; ++s) {
      packets.push_back(Protected(s));
    }
  }
  // The first 340 packets, 20 from each sender, let the streams reach a steady state before
  // counting starts.
  const size_t warmUp = packets.size() / 2;
  for (size_t i = 0; i < warmUp; ++i) {
    MEDIA_RecvPacket(id_, MEDIA_PACKET_AUDIO_RTP, packets[i].data(), packets[i].size());
    // At 2 ms a packet, 34 ms pass between two packets of the same sender.
    g_streamClock.AdvanceMs(2);
    audio_->GetStreamMgr()->ProcessDownStreams();
  }
  const size_t before = engine_.received.size();
  size_t allocations = 0;
  {
    rtc_testing::AllocScope scope;
    for (size_t i = warmUp; i < packets.size(); ++i) {
      MEDIA_RecvPacket(id_, MEDIA_PACKET_AUDIO_RTP, packets[i].data(), packets[i].size());
      g_streamClock.AdvanceMs(2);
      audio_->GetStreamMgr()->ProcessDownStreams();
    }
    allocations = scope.Count();
  }
  EXPECT_EQ(rtc_testing::AllocationsBesideCLibraries(allocations), 0u)
      << "a received packet on its way to the engine allocates nothing";
  // Guards the zero above against packets that never got through. Only growth is required, not one
  // engine packet for each packet sent.
  EXPECT_GT(engine_.received.size(), before) << "packets of the senders reached the engine";
}

}  // namespace
}  // namespace rtc_media_routing_test
