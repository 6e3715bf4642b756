// The audio base's SRTP switches and its SRTP step on both packet paths,
// against an independent libsrtp session: what it protects libsrtp accepts,
// what libsrtp protects it accepts, and once a direction has asked for SRTP
// nothing of that direction goes on unprotected.
#include "media/audio/rtc_audio_base.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "media/audio/rtc_audio_srtp.h"
#include "media/audio/tests/rtc_audio_srtp_peer.h"
#include "media/audio/tests/rtc_audio_test_util.h"

namespace {

using rtc_audio_testing::Rtp;
using rtc_audio_testing::SrtpDirection;
using rtc_audio_testing::SrtpPeer;

// Sends built RTP and RTCP packets through the base's ProtectOutgoing and UnprotectReceived and
// checks the step each returns: DONE for processed, CLEAR for passed as it is, DROP for refused.
// Params makes the settings for both directions, and an SrtpPeer built from the same settings
// plays the remote end. A test connects the fixture's base and SRTP object with SetMediaSrtpPtr
// before EnableSRTP when it wants working sessions. The drop counters are checked alongside the
// steps.
constexpr uint32_t kLocalSsrc = 0x0A0B0C0D;
constexpr uint32_t kRemoteSsrc = 0x01020304;
constexpr int32_t kCapacity = static_cast<int32_t>(RTC_AUDIO_PACKET_BUFFER);

// The memset zeroes the fields outside the two directions, so results do not depend on stack
// contents. Sending and receiving get different second arguments, 3 and 77, so they differ even
// with equal suites.
RTCAudioSrtpParams Params(int32_t sendSuite, int32_t recvSuite) {
  RTCAudioSrtpParams p;
  memset(&p, 0, sizeof(p));
  p.stSend = SrtpDirection(sendSuite, 3);
  p.stRecv = SrtpDirection(recvSuite, 77);
  return p;
}

// What the send path makes of one RTP packet: the step's answer and the bytes.
struct Sent {
  int32_t step;
  std::vector<uint8_t> bytes;
};
// The step works in place and may lengthen the packet, so the bytes go into a full-size buffer
// that is cut to the reported length afterwards. capacity is separate from the buffer's real size,
// which lets a test claim less room. rtp must fit in RTC_AUDIO_PACKET_BUFFER bytes.
Sent Protect(CRTCAudioBase* base, std::vector<uint8_t> rtp, int32_t capacity = kCapacity) {
  std::vector<uint8_t> buffer(RTC_AUDIO_PACKET_BUFFER, 0);
  memcpy(buffer.data(), rtp.data(), rtp.size());
  int32_t len = static_cast<int32_t>(rtp.size());
  const int32_t step = base->ProtectOutgoing(RTC_AUDIO_PKT_RTP, buffer.data(), &len, capacity);
  buffer.resize(static_cast<size_t>(len));
  return Sent{step, buffer};
}

class AudioBaseTest : public ::testing::Test {
 protected:
  // The base does not own the SRTP object: its sessions go with it here.
  void TearDown() override {
    // Called for both argument values whatever the test enabled. TearDown runs before the
    // fixture's members are destroyed, so srtp_ is still valid.
    srtp_.OXE_DisableSvcSrtp(1);
    srtp_.OXE_DisableSvcSrtp(0);
  }
  CRTCAudioBase base_;
  CRTCAudioSrtp srtp_;
};

TEST_F(AudioBaseTest, KnownSuitesInBothDirectionsInteroperateWithLibsrtp) {
  base_.SetMediaSrtpPtr(&srtp_);
  // Suite 1 for sending and suite 2 for receiving: one run covers both, and settings applied to
  // the wrong direction would fail against the peers.
  const RTCAudioSrtpParams params = Params(1, 2);
  ASSERT_EQ(base_.EnableSRTP(&params), RTC_AUDIO_OK);
  EXPECT_EQ(base_.IsSendSrtpEnabled(), 1u);
  EXPECT_EQ(base_.IsRecvSrtpEnabled(), 1u);

  // The peers mirror the base: remoteIn takes the base's send settings to open what it sends,
  // remoteOut its receive settings to protect what it will receive.
  SrtpPeer remoteIn(params.stSend, false, true);
  SrtpPeer remoteOut(params.stRecv, true, false);
  ASSERT_TRUE(remoteIn.ok());
  ASSERT_TRUE(remoteOut.ok());
  for (uint16_t seq = 100; seq < 110; ++seq) {
    const std::vector<uint8_t> clear = Rtp(kLocalSsrc, seq, seq * 960u);
    Sent sent = Protect(&base_, clear);
    ASSERT_EQ(sent.step, RTC_AUDIO_SRTP_DONE);
    // An 80-bit tag is 10 bytes. The size has to be checked before Unprotect, which strips the tag
    // from sent.bytes in place.
    EXPECT_EQ(sent.bytes.size(), clear.size() + 10) << "an 80-bit tag was appended";
    ASSERT_TRUE(remoteIn.Unprotect(&sent.bytes)) << "libsrtp refused what the base protected";
    EXPECT_EQ(sent.bytes, clear);

    std::vector<uint8_t> incoming = Rtp(kRemoteSsrc, seq, seq * 960u);
    // Copied first because Protect changes incoming in place.
    const std::vector<uint8_t> expected = incoming;
    ASSERT_TRUE(remoteOut.Protect(&incoming));
    int32_t length = 0;
    ASSERT_EQ(base_.UnprotectReceived(RTC_AUDIO_PKT_RTP, incoming.data(),
                                      static_cast<int32_t>(incoming.size()), &length, nullptr,
                                      nullptr),
              RTC_AUDIO_SRTP_DONE);
    ASSERT_EQ(static_cast<size_t>(length), expected.size());
    // The clear packet ends up in the base's own buffer, not in the input passed to the call.
    EXPECT_EQ(memcmp(base_.PacketBuffer(), expected.data(), expected.size()), 0);
  }
  EXPECT_EQ(base_.DisableSRTP(), RTC_AUDIO_OK);
  EXPECT_EQ(Protect(&base_, Rtp(kLocalSsrc, 1, 1)).step, RTC_AUDIO_SRTP_CLEAR)
      << "disabled SRTP passes packets as they are";
}

// A refused enable leaves the send switch at 0, yet the packet must still be dropped, so the
// switch alone does not tell whether clear packets may leave. Having asked for SRTP is what
// counts, until DisableSRTP ends it.
TEST_F(AudioBaseTest, RefusedSetUpsLeaveNothingUnprotected) {
  struct Case {
    const char* what;
    RTCAudioSrtpParams params;
    bool withSrtpObject;
    int32_t enableResult;
    uint32_t sendSwitch;
  };
  const RTCAudioSrtpParams unknownSuite = Params(9, 9);
  RTCAudioSrtpParams longKey = Params(1, 1);
  // Only the stated length changes; the key bytes stay as SrtpDirection made them.
  longKey.stSend.ulSrtpKeyLen = 33;
  RTCAudioSrtpParams fieldKey = Params(1, 1);
  fieldKey.stSend.ulSrtpKeyLen = 65;
  const Case cases[] = {
      {"an unknown suite is refused, not made a null cipher", unknownSuite, true, RTC_AUDIO_FAIL, 0},
      {"a key longer than the key record fails", longKey, true, RTC_AUDIO_FAIL, 0},
      {"a key longer than its field fails", fieldKey, true, RTC_AUDIO_FAIL, 0},
      {"without an SRTP object the enable succeeds", Params(1, 1), false, RTC_AUDIO_OK, 1},
  };
  for (const Case& c : cases) {
    // Fresh objects for each case, so the drop count of 1 comes from this case's packet alone.
    CRTCAudioBase base;
    CRTCAudioSrtp srtp;
    if (c.withSrtpObject) base.SetMediaSrtpPtr(&srtp);
    EXPECT_EQ(base.EnableSRTP(&c.params), c.enableResult) << c.what;
    EXPECT_EQ(base.IsSendSrtpEnabled(), c.sendSwitch) << c.what;
    EXPECT_EQ(Protect(&base, Rtp(kLocalSsrc, 7, 7)).step, RTC_AUDIO_SRTP_DROP)
        << c.what << ": the packet must not leave";
    EXPECT_EQ(base.SendSrtpDrops(), 1u) << c.what;
    base.DisableSRTP();
    EXPECT_EQ(Protect(&base, Rtp(kLocalSsrc, 8, 8)).step, RTC_AUDIO_SRTP_CLEAR) << c.what;
  }
}

// Suite 9 makes the send direction fail while the receive suite is a known one. The receive switch
// at 0 and the CLEAR step show that the receive direction was neither enabled nor marked as asking
// for SRTP.
TEST_F(AudioBaseTest, FailingSendDirectionLeavesTheReceiveDirectionUntouched) {
  base_.SetMediaSrtpPtr(&srtp_);
  const RTCAudioSrtpParams params = Params(9, 1);
  EXPECT_EQ(base_.EnableSRTP(&params), RTC_AUDIO_FAIL);
  EXPECT_EQ(base_.IsRecvSrtpEnabled(), 0u);
  const std::vector<uint8_t> rtp = Rtp(kRemoteSsrc, 5, 5);
  int32_t length = 0;
  EXPECT_EQ(base_.UnprotectReceived(RTC_AUDIO_PKT_RTP, rtp.data(), static_cast<int32_t>(rtp.size()),
                                    &length, nullptr, nullptr),
            RTC_AUDIO_SRTP_CLEAR);
  EXPECT_EQ(static_cast<size_t>(length), rtp.size());
}

TEST_F(AudioBaseTest, FailedProtectDropsTheOutgoingPacket) {
  base_.SetMediaSrtpPtr(&srtp_);
  const RTCAudioSrtpParams params = Params(1, 1);
  ASSERT_EQ(base_.EnableSRTP(&params), RTC_AUDIO_OK);
  const std::vector<uint8_t> rtp = Rtp(kLocalSsrc, 9, 9);
  // The claimed capacity equals the packet's length, so the 10-byte tag does not fit although the
  // buffer behind it is larger.
  EXPECT_EQ(Protect(&base_, rtp, static_cast<int32_t>(rtp.size())).step, RTC_AUDIO_SRTP_DROP)
      << "no room for the tag";
  EXPECT_EQ(base_.SendSrtpDrops(), 1u);
  // Detaching the object after a successful enable must not open a clear path; the drop adds to
  // the earlier one, giving 2.
  base_.SetMediaSrtpPtr(nullptr);
  EXPECT_EQ(Protect(&base_, rtp).step, RTC_AUDIO_SRTP_DROP) << "the SRTP object went away";
  EXPECT_EQ(base_.SendSrtpDrops(), 2u);
}

TEST_F(AudioBaseTest, OnlySuccessfullyUnprotectedPacketsGoOn) {
  base_.SetMediaSrtpPtr(&srtp_);
  const RTCAudioSrtpParams params = Params(1, 1);
  ASSERT_EQ(base_.EnableSRTP(&params), RTC_AUDIO_OK);
  SrtpPeer remote(params.stRecv, true);
  std::vector<uint8_t> good = Rtp(kRemoteSsrc, 300, 3000);
  ASSERT_TRUE(remote.Protect(&good));
  std::vector<uint8_t> tampered = Rtp(kRemoteSsrc, 301, 3960);
  ASSERT_TRUE(remote.Protect(&tampered));
  // Byte 20 lies beyond the 12-byte fixed RTP header, so the header still parses but the
  // authentication tag no longer matches.
  tampered[20] ^= 0x40;
  const std::vector<uint8_t> clear = Rtp(kRemoteSsrc, 302, 4920);
  std::vector<uint8_t> rtcp = rtc_audio_testing::Rtcp(201, kRemoteSsrc);
  rtcp.push_back(0xEE);  // not an SRTCP packet: no index, no tag

  struct Case {
    const char* what;
    int32_t kind;
    std::vector<uint8_t> bytes;
    int32_t want;
  };
  // Order matters: the second case is a replay only because the same session accepted those bytes
  // in the first.
  const Case cases[] = {
      {"protected by the peer", RTC_AUDIO_PKT_RTP, good, RTC_AUDIO_SRTP_DONE},
      {"the same packet again (replay)", RTC_AUDIO_PKT_RTP, good, RTC_AUDIO_SRTP_DROP},
      {"tampered payload", RTC_AUDIO_PKT_RTP, tampered, RTC_AUDIO_SRTP_DROP},
      {"clear RTP", RTC_AUDIO_PKT_RTP, clear, RTC_AUDIO_SRTP_DROP},
      {"12-byte RTP", RTC_AUDIO_PKT_RTP, std::vector<uint8_t>(clear.begin(), clear.begin() + 12),
       RTC_AUDIO_SRTP_DROP},
      {"clear RTCP", RTC_AUDIO_PKT_RTCP, rtcp, RTC_AUDIO_SRTP_DROP},
      {"over 1,500 bytes", RTC_AUDIO_PKT_RTP, std::vector<uint8_t>(1501, 0x80), RTC_AUDIO_SRTP_DROP},
      {"a muted-SSRC list is never protected", RTC_AUDIO_PKT_MUTED_LIST, clear,
       RTC_AUDIO_SRTP_CLEAR},
  };
  uint32_t drops = 0;
  for (const Case& c : cases) {
    memset(const_cast<uint8_t*>(base_.PacketBuffer()), 0xCC, 64);
    // Starts at -1, so the 0 expected on a drop has to be written by the call.
    int32_t length = -1;
    const int32_t step = base_.UnprotectReceived(c.kind, c.bytes.data(),
                                                 static_cast<int32_t>(c.bytes.size()), &length,
                                                 nullptr, nullptr);
    EXPECT_EQ(step, c.want) << c.what;
    if (step == RTC_AUDIO_SRTP_DROP) {
      ++drops;
      EXPECT_EQ(length, 0) << c.what << ": nothing may be demultiplexed";
    }
  }
  // Six of the eight cases drop; the DONE and CLEAR results must not be counted.
  EXPECT_EQ(base_.RecvSrtpDrops(), drops);
}

}  // namespace
