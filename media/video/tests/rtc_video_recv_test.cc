// The video object's received packets: length and version gates, SSRC
// demultiplexing, SRTP with roll-over repair against packets protected by a
// real sending video object, RTCP routing per SSRC, and the RTP path's
// allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/testing/media_test_support.h"
#include "media/common/media_lock.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_srtp.h"
#include "media/testing/rtp_test_packet.h"
#include "media/testing/srtp_test_keys.h"
#include "support/testing/alloc_counter.h"

namespace rtc_video_recv_test {

using Bytes = std::vector<uint8_t>;

// Guards g_wire, which the sender's callback fills and the fixture empties. Both are globals
// because the callback is a plain function without access to the fixture, and they outlive a test,
// which is why SetUp clears the list.
std::mutex g_lock;
std::vector<Bytes> g_wire;

// Stands in for the network on the sending side. It copies the bytes, so the captured packet does
// not depend on the sender's buffer after the call, and returns 0 to report success.
long CarryToWire(uint32_t, uint32_t, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_wire.emplace_back(data, data + length);
  return 0;
}

// The third argument counts payload bytes only. The 12-byte RTP header comes on top, so a payload
// of 300 makes a packet of 312 bytes before protection.
Bytes Rtp(uint32_t ssrc, uint16_t seq, uint32_t payload) {
  return media_testing::RtpTestPacket(ssrc, seq, payload, 7);
}

MEDIA_SRTP_DIR_PARAMS Srtp() {
  return media_testing::SrtpTestKeys(5, 1);
}

// In decimal this is 16909060, the form in which the expected SRTP log lines contain it.
constexpr uint32_t kSsrc = 0x01020304;

// One video object that sends (its up stream in slot 0 carries kSsrc) and
// one that receives.
class VideoRecvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OXE_SvcSrtpInit();
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_wire.clear();
    }
    sender = CRTCVideo::Create(41);
    receiver = CRTCVideo::Create(42);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(receiver, nullptr);
    sender->SetStreamCallbacks(41, nullptr, CarryToWire);
    sender->GetUpStream(0)->SetIdentityForTesting(kSsrc, 1);
    sendHolder = CRTCVideoSrtp::Create();
    recvHolder = CRTCVideoSrtp::Create();
    sender->SetMediaSrtpPtr(sendHolder);
    receiver->SetMediaSrtpPtr(recvHolder);
  }
  void TearDown() override {
    // SRTP is switched off and the video objects are released before the holders are destroyed,
    // because the objects were given plain pointers to holders that the fixture owns.
    sender->DisableSRTP();
    receiver->DisableSRTP();
    sender->Release();
    receiver->Release();
    CRTCVideoSrtp::Destroy(sendHolder);
    CRTCVideoSrtp::Destroy(recvHolder);
  }
  void EnableSrtp() {
    // One set of keys serves both ends, which lets the receiver unprotect what the sender
    // protects. Direction 1 is sending and 0 is receiving, and the roll-over counter calls in the
    // tests use the same numbers.
    MEDIA_SRTP_DIR_PARAMS params = Srtp();
    ASSERT_EQ(sender->EnableUnidirectionalSRTP(1, &params), 0);
    ASSERT_EQ(receiver->EnableUnidirectionalSRTP(0, &params), 0);
  }
  // What the sender puts on the wire for `packet`.
  Bytes Protect(Bytes packet) {
    sender->VideoRtpSendProc(packet.data(), static_cast<uint32_t>(packet.size()));
    std::lock_guard<std::mutex> guard(g_lock);
    // Takes the packet just sent and empties the list, so a later call cannot return an older one.
    // If the sender put nothing on the wire the result is empty.
    Bytes out = g_wire.empty() ? Bytes() : g_wire.back();
    g_wire.clear();
    return out;
  }
  void Receive(const Bytes& packet) {
    receiver->RecvPacket(kRtcPktVideoRtp, packet.data(), static_cast<uint32_t>(packet.size()));
  }
  // Packets unprotected for kSsrc so far.
  uint32_t Unprotected() {
    VideoSrtpRecvStat stat;
    const uint32_t slot = recvHolder->srtpGetRecv(kSsrc);
    // Answers 0 when the holder has no statistics for the slot, so the function can also be called
    // before the first packet has arrived.
    return recvHolder->CopyRecvStat(slot, &stat) ? stat.packets : 0;
  }

  CRTCVideo* sender = nullptr;
  CRTCVideo* receiver = nullptr;
  CRTCVideoSrtp* sendHolder = nullptr;
  CRTCVideoSrtp* recvHolder = nullptr;
};

TEST_F(VideoRecvTest, LengthAndVersionGates) {
  struct Case {
    const char* name;
    uint32_t length;
    uint8_t first;
    bool taken;
  };
  const Case cases[] = {
      {"12 bytes is ignored", 12, 0x80, false},
      {"13 bytes is taken", 13, 0x80, true},
      {"1500 bytes is taken", 1500, 0x80, true},
      {"1501 bytes is ignored", 1501, 0x80, false},
      {"first byte 0x01 passes the version test", 40, 0x01, true},
      {"version 1 is refused", 40, 0x40, false},
  };
  for (const Case& c : cases) {
    // Subtracts the header so that the whole packet has the wanted length: 12 gives an empty
    // payload, 1501 gives 1489 bytes.
    Bytes packet = Rtp(0x77777777, 1, c.length - 12);
    // The top two bits of the first byte are the RTP version: 0x80 is version 2, 0x40 is version 1
    // and 0x01 is version 0. The gate thus lets version 0 through as well as 2.
    packet[0] = c.first;
    // The counter is never reset between cases, so each case looks at its own difference.
    const uint32_t before = receiver->GetRtpDropCount();
    Receive(packet);
    // Idle tracks own no SSRC, so a taken packet is counted as unowned.
    EXPECT_EQ(receiver->GetRtpDropCount() - before, c.taken ? 1u : 0u) << c.name;
  }
}

TEST_F(VideoRecvTest, APacketOfATrackIsNotCountedAsUnowned) {
  // Slot 4 rather than 0 shows that the lookup searches past the first track.
  receiver->GetDownStream(4)->SetSsrcForTesting(kSsrc);
  Receive(Rtp(kSsrc, 1, 100));
  EXPECT_EQ(receiver->GetRtpDropCount(), 0u) << "the track in slot 4 owns the SSRC";
  Receive(Rtp(kSsrc + 1, 1, 100));
  EXPECT_EQ(receiver->GetRtpDropCount(), 1u) << "another SSRC belongs to no track";
}

TEST_F(VideoRecvTest, WrongRollOverCounterIsRepaired) {
  EnableSrtp();
  receiver->GetDownStream(0)->SetSsrcForTesting(kSsrc);
  // Brings the receiver into step at counter 0, so that the next packet differs in the counter
  // alone and not in keys or setup.
  Receive(Protect(Rtp(kSsrc, 100, 300)));
  ASSERT_EQ(Unprotected(), 1u) << "a packet of the sending object must unprotect";

  // The sender's counter runs 3 ahead of what the receiver expects.
  ASSERT_EQ(sendHolder->OXE_SetSrtpStreamRoc(1, kSsrc, 3), 0);
  media_testing::LogCapture log;
  Receive(Protect(Rtp(kSsrc, 101, 300)));
  EXPECT_TRUE(log.Contains("SRTPINFO success to detect valid roc(3)"))
      << "the repair must find the sender's counter";
  EXPECT_TRUE(log.Contains("SRTPINFO recv ssrc:16909060, roc:3"))
      << "the track's counter is updated and logged";
  uint32_t roc = 0;
  EXPECT_EQ(recvHolder->OXE_GetSrtpStreamRoc(0, kSsrc, &roc), 0);
  EXPECT_EQ(roc, 3u);
  // Shows that the repaired counter is kept, as the next packet must pass without a failed search.
  Receive(Protect(Rtp(kSsrc, 102, 300)));
  EXPECT_FALSE(log.Contains("SRTPINFO failed to detect roc"));
  EXPECT_EQ(receiver->GetRtpDropCount(), 0u);
}

TEST_F(VideoRecvTest, ForgedPacketsAreNotDelivered) {
  EnableSrtp();
  receiver->GetDownStream(0)->SetSsrcForTesting(kSsrc);
  // A genuine packet first, so that the later failure can be put down to the changed byte and not
  // to wrong keys.
  Receive(Protect(Rtp(kSsrc, 199, 300)));
  ASSERT_EQ(Unprotected(), 1u);
  Bytes packet = Protect(Rtp(kSsrc, 200, 300));
  // Byte 40 lies behind the 12-byte header, in the protected payload. The SSRC stays intact and
  // the packet still reaches its track, but the authentication tag no longer matches.
  packet[40] ^= 0x01;
  media_testing::LogCapture log;
  Receive(packet);
  // A wrong counter and a forged packet look the same at first, both failing authentication, so
  // the search runs here too. It finds nothing, and the logged counter is still 0.
  EXPECT_TRUE(log.Contains("SRTPINFO failed to detect roc, current roc (0)."))
      << "a packet failing authentication at every counter must be refused";
  EXPECT_TRUE(log.Contains("SRTPINFO ssrc(16909060) unprotected failed(7)"));
}

TEST_F(VideoRecvTest, RtcpCompoundsGoToTheirOwnersOrAreDiscarded) {
  receiver->GetUpStream(0)->SetIdentityForTesting(0xA0A0A0A0, 1);
  receiver->GetDownStream(0)->SetSsrcForTesting(0xB0B0B0B0);
  // An RR from the peer with blocks about an up stream, a track and nobody.
  Bytes rr = {0x83, 201, 0, 19, 0x99, 0x99, 0x99, 0x99};
  // Appends three blocks of 24 bytes to the 8-byte head, 80 bytes or 20 words in all. The RTCP
  // length field holds the words minus one, hence the 19 above, and the low bits of 0x83 give the
  // 3 blocks.
  for (uint32_t ssrc : {0xA0A0A0A0u, 0xB0B0B0B0u, 0xC0C0C0C0u}) {
    Bytes block(24, 0);
    // RTCP carries the SSRC in network byte order, most significant byte first.
    block[0] = static_cast<uint8_t>(ssrc >> 24);
    block[1] = static_cast<uint8_t>(ssrc >> 16);
    block[2] = static_cast<uint8_t>(ssrc >> 8);
    block[3] = static_cast<uint8_t>(ssrc);
    rr.insert(rr.end(), block.begin(), block.end());
  }
  media_testing::LogCapture log;
  receiver->RecvPacket(kRtcPktVideoRtcp, rr.data(), static_cast<uint32_t>(rr.size()));
  EXPECT_EQ(receiver->GetRtcpDiscardCount(), 1u) << "only the block about nobody is discarded";
  EXPECT_TRUE(log.Contains("DownStream ssrc(3233857728) not right"))
      << "the discard names the unowned SSRC";

  const Bytes shortPacket = {0x80};
  // A single byte is too short for an RTCP header. It is dropped without being counted, so the
  // counter stays at the 1 from the report above.
  receiver->RecvPacket(kRtcPktVideoRtcp, shortPacket.data(), 1);
  EXPECT_EQ(receiver->GetRtcpDiscardCount(), 1u);
}

TEST_F(VideoRecvTest, RtcpRoutingSeesAnUpStreamClosedAndReopenedWhole) {
  // The receive thread routes RTCP by the up streams' SSRCs while the video
  // thread closes and reopens the stream under the stream tables' lock: the
  // routing sees the stream before or after, never a half-cleared one.
  constexpr uint32_t kUpSsrc = 0xA0A0A0A0;
  CRTCVideoUpStream* up = receiver->GetUpStream(0);
  up->SetIdentityForTesting(kUpSsrc, 1);
  Bytes rr = {0x81, 201, 0, 7, 0x99, 0x99, 0x99, 0x99, 0xA0, 0xA0, 0xA0, 0xA0};
  // Fills the rest of the one report block with zeros: 8 bytes of head plus 24 make 32, or 8
  // words, matching the length field of 7.
  rr.resize(32, 0);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> reopened{0};
  std::thread videoThread([&] {
    while (!stop.load()) {
      // Taken anew in each round and held across both calls, so the cleared state is never visible
      // outside the lock, while the receiving thread can get in between rounds.
      CRTCAutoLock hold(receiver->StreamLockForTesting());
      up->ClearUpStream();
      up->SetIdentityForTesting(kUpSsrc, 1);
      reopened.fetch_add(1);
    }
  });
  // Waits until the other thread has gone round at least once, so that the packets are not all
  // routed before it has started.
  ASSERT_TRUE(media_testing::WaitFor([&] { return reopened.load() > 0; }));
  constexpr int kPackets = 300;
  for (int i = 0; i < kPackets; ++i) {
    receiver->RecvPacket(kRtcPktVideoRtcp, rr.data(), static_cast<uint32_t>(rr.size()));
  }
  stop = true;
  videoThread.join();
  EXPECT_EQ(receiver->GetRtcpDiscardCount(), 0u) << "a report about the open up stream was discarded";
}

TEST_F(VideoRecvTest, ProtectedRtpReceptionAllocatesNothingAfterWarmUp) {
  EnableSrtp();
  receiver->GetDownStream(0)->SetSsrcForTesting(kSsrc);
  std::vector<Bytes> wire;
  // All packets are protected before counting starts, which keeps the sender's and the test's own
  // allocations out of the measured span. The first ten then let the receiver set up whatever it
  // keeps for the stream.
  for (uint16_t seq = 0; seq < 60; ++seq) wire.push_back(Protect(Rtp(kSsrc, seq, 1100)));
  for (uint32_t i = 0; i < 10; ++i) Receive(wire[i]);
  {
    rtc_testing::AllocScope scope;
    for (uint32_t i = 10; i < wire.size(); ++i) Receive(wire[i]);
    EXPECT_EQ(rtc_testing::AllocationsBesideCLibraries(scope.Count()), 0u)
        << "the RTP receive path must not allocate per packet";
  }
  // Guards against an empty success: packets dropped early would allocate nothing either. The 10
  // warm-up packets and the 50 measured ones must all have been unprotected.
  EXPECT_EQ(Unprotected(), 60u) << "every packet of the sender unprotects";
}

TEST_F(VideoRecvTest, RtcpReceptionReusesItsBuffersAfterTheFirstPacket) {
  receiver->GetDownStream(0)->SetSsrcForTesting(0xB0B0B0B0);
  const Bytes rr = {0x81, 201, 0, 7, 0x99, 0x99, 0x99, 0x99, 0xB0, 0xB0, 0xB0, 0xB0,
                    0,    0,   0, 0, 0,    0,    0,    0,    0,    0,    0,    0,
                    0,    0,   0, 0, 0,    0,    0,    0};
  // The first packet may allocate, so it is received before the scope opens. The 20 repeats have
  // the same size and must fit into what it left behind.
  receiver->RecvPacket(kRtcPktVideoRtcp, rr.data(), static_cast<uint32_t>(rr.size()));
  rtc_testing::AllocScope scope;
  for (uint32_t i = 0; i < 20; ++i) {
    receiver->RecvPacket(kRtcPktVideoRtcp, rr.data(), static_cast<uint32_t>(rr.size()));
  }
  EXPECT_EQ(scope.Count(), 0u) << "received RTCP must reuse the buffers made for the first packet";
  EXPECT_EQ(receiver->GetRtcpDiscardCount(), 0u) << "the track owns the reported SSRC";
}

}  // namespace rtc_video_recv_test
