// The session's video SRTP holder against an independent libsrtp peer:
// round trips per slot with and without MKI, slot exhaustion, the recovery
// and rejoin decisions over runs of failures (on a virtual clock), the
// roll-over estimate, sequence bookkeeping, and the per-packet paths'
// allocations.
#include "media/video/rtc_video_srtp.h"

#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include "platform/config_store/wuj_global_cfg.h"
#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"

namespace rtc_video_srtp_test {

// BuildRtp and BuildRtcp clear this many bytes, so each buffer handed to them must be at least
// this long. A full test packet takes 12 + 1100 bytes, which leaves ample room for the MKI and tag
// appended in place.
constexpr int32_t kBufSize = 2000;
constexpr int32_t kPayloadLen = 1100;  // one video RTP packet

// Shared by the tests of this file and not rewound between them, so a test may rely on elapsed
// time but not on an absolute reading. Time stands still until AdvanceMs is called.
platform::os::ManualClock g_clock(int64_t{500000} * 1000);

struct Suite {
  const char* name;
  int32_t tagLen;
};

// std::mt19937 gives the same sequence on each platform, so a seed names a fixed key. The first 30
// bytes are filled, matching iCipherKeyLen in Params (a 16-byte AES key and its 14-byte salt); the
// rest stay zero.
std::vector<uint8_t> MakeKey(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> key(kVideoSrtpKeySize, 0);
  for (uint32_t i = 0; i < 30; ++i) key[i] = static_cast<uint8_t>(rng());
  return key;
}

// The key must hold at least kVideoSrtpKeySize bytes, because that many are copied whatever the
// cipher length; MakeKey sizes it so. The MKI must fit aucMki.
OXE_V_SRTP_PARAMS Params(int32_t tagLen, const std::vector<uint8_t>& key,
                         const std::vector<uint8_t>& mki) {
  OXE_V_SRTP_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.iCipherType = SRTP_AES_ICM_128;
  p.iCipherKeyLen = 30;
  p.iAuthType = SRTP_HMAC_SHA1;
  p.iAuthKeyLen = 20;
  p.iAuthTagLen = tagLen;
  memcpy(p.aucSrtpKey, key.data(), kVideoSrtpKeySize);
  p.uiReserved = 1;
  p.iMkiLen = static_cast<int32_t>(mki.size());
  // An empty vector may answer a null data(), and memcpy must not be given a null pointer even for
  // zero bytes.
  if (!mki.empty()) memcpy(p.aucMki, mki.data(), mki.size());
  p.uiWindowSize = 1024;
  return p;
}

// The other end: a libsrtp session set up with the library's own policy
// helpers and, when asked, its own MKI support.
class Peer {
 public:
  // A peer works in one direction: an outbound one protects, an inbound one unprotects. To face
  // the holder, an inbound peer takes sendKey_ and an outbound one recvKey_.
  Peer(int32_t tagLen, const std::vector<uint8_t>& key, const std::vector<uint8_t>& mki,
       bool outbound)
      : key_(key), mki_(mki) {
    srtp_policy_t policy;
    memset(&policy, 0, sizeof(policy));
    // The helpers fix the tag length: 4 bytes for the 32-bit suite, 10 for the 80-bit one. RTCP
    // gets the same suite as RTP, so the holder's SRTCP tag has to be shortened along with the RTP
    // tag for the two ends to agree.
    if (tagLen == 4) {
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtp);
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtcp);
    } else {
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    }
    // A wildcard SSRC lets libsrtp set up a stream for each new SSRC on its first packet, so one
    // peer can serve the three layers of the round-trip test.
    policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
    policy.window_size = 1024;
    if (mki_.empty()) {
      policy.key = key_.data();
    } else {
      // policy.key stays null from the memset on this path, which makes libsrtp read the keys
      // array instead. The key struct and the pointer array are members, so what the policy points
      // to lives as long as the session.
      master_.key = key_.data();
      master_.mki_id = mki_.data();
      master_.mki_size = static_cast<unsigned int>(mki_.size());
      masters_[0] = &master_;
      policy.keys = masters_;
      policy.num_master_keys = 1;
    }
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns from its function with an
    // expression, which a constructor cannot do.
    EXPECT_EQ(srtp_create(&session_, &policy), srtp_err_status_ok);
  }
  ~Peer() {
    if (session_ != nullptr) srtp_dealloc(session_);
  }
  // A copy would hold the same session_, and the second destructor would free it again.
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  unsigned UseMki() const { return mki_.empty() ? 0u : 1u; }
  // The length goes in as the packet size and comes back with MKI and tag added. libsrtp writes
  // that trailer behind the packet without knowing the buffer's capacity, so the caller must leave
  // room. The last argument picks master key 0, the one key registered.
  int Protect(uint8_t* p, int* len) { return srtp_protect_mki(session_, p, len, UseMki(), 0); }
  int Unprotect(uint8_t* p, int* len) { return srtp_unprotect_mki(session_, p, len, UseMki()); }
  int ProtectRtcp(uint8_t* p, int* len) {
    return srtp_protect_rtcp_mki(session_, p, len, UseMki(), 0);
  }
  int UnprotectRtcp(uint8_t* p, int* len) {
    return srtp_unprotect_rtcp_mki(session_, p, len, UseMki());
  }

 private:
  std::vector<uint8_t> key_;
  std::vector<uint8_t> mki_;
  srtp_master_key_t master_{};
  srtp_master_key_t* masters_[1] = {nullptr};
  srtp_t session_ = nullptr;
};

// Writes a 12-byte header (version 2, no CSRCs, no extension, payload type 96) with its fields in
// network byte order. Payload byte i is seq * 3 + i modulo 256, so a wrongly decrypted or mixed-up
// packet can be told by its content. The buffer must hold kBufSize bytes; the return value is the
// packet length.
int32_t BuildRtp(uint8_t* buf, uint32_t ssrc, uint16_t seq, int32_t payload = kPayloadLen) {
  memset(buf, 0, kBufSize);
  buf[0] = 0x80;
  buf[1] = 96;
  buf[2] = static_cast<uint8_t>(seq >> 8);
  buf[3] = static_cast<uint8_t>(seq);
  uint32_t ts = seq * 3000u;
  for (int i = 0; i < 4; ++i) buf[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) buf[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  for (int32_t i = 0; i < payload; ++i) buf[12 + i] = static_cast<uint8_t>(seq * 3 + i);
  return 12 + payload;
}

// An empty receiver report: type 201, no report blocks, and a length field of 1, which counts
// 32-bit words less one. That makes two words, hence the 8 bytes returned.
int32_t BuildRtcp(uint8_t* buf, uint32_t ssrc) {
  memset(buf, 0, kBufSize);
  buf[0] = 0x80;
  buf[1] = 201;
  buf[3] = 1;
  for (int i = 0; i < 4; ++i) buf[4 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  return 8;
}

class VideoSrtpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The program may have started libsrtp already (the media layer's
    // start-up runs once per process); a second start answers bad_param
    // because the library's modules are loaded.
    const int32_t ret = OXE_SvcSrtpInit();
    ASSERT_TRUE(ret == 0 || ret == srtp_err_status_bad_param) << "libsrtp did not start: " << ret;
  }
  // The reset drops configuration items that an earlier test may have set, such as 3 and 30. The
  // virtual clock goes in before any session is enabled, so failure windows are measured on it
  // from the start.
  void SetUp() override {
    WujGlobalCfgReset();
    srtp_.SetClock(&g_clock);
    ASSERT_TRUE(srtp_.LocksReady());
  }
  void TearDown() override {
    srtp_.OXE_DisableSvcSrtp(1);
    srtp_.OXE_DisableSvcSrtp(0);
    WujGlobalCfgReset();
  }
  // Argument 1 selects the send side and 0 the receive side. The two sides get different keys, so
  // a holder that confused them would fail authentication against the peer instead of passing
  // unnoticed.
  void Enable(int32_t tagLen, const std::vector<uint8_t>& mki = {}) {
    OXE_V_SRTP_PARAMS send = Params(tagLen, sendKey_, mki);
    OXE_V_SRTP_PARAMS recv = Params(tagLen, recvKey_, mki);
    ASSERT_EQ(srtp_.OXE_EnableSvcSrtp(&send, 1), 0);
    ASSERT_EQ(srtp_.OXE_EnableSvcSrtp(&recv, 0), 0);
  }
  // One packet of `peer` (sending with our receive key) through our receive
  // side; the unprotect result.
  int32_t Deliver(Peer& peer, uint32_t ssrc, uint16_t seq, uint32_t* rejoin = nullptr) {
    // The slot is looked up anew for each packet, because a recovery can unbind the SSRC between
    // two deliveries.
    uint8_t buf[kBufSize];
    int len = BuildRtp(buf, ssrc, seq, 200);
    EXPECT_EQ(peer.Protect(buf, &len), 0);
    return srtp_.OXE_SrtpUnprotectById(srtp_.srtpGetRecv(ssrc), buf, &len, rejoin);
  }
  // A packet that fails authentication.
  int32_t DeliverForged(uint32_t ssrc, uint16_t seq, uint32_t* rejoin) {
    // The packet goes out in the clear with 10 more bytes that BuildRtp left zero, standing where
    // the tag belongs: 12 + 200 + 10 = 222 bytes. This fits a session with a 10-byte tag and no
    // MKI, as Enable(10) sets up.
    uint8_t buf[kBufSize];
    int32_t len = BuildRtp(buf, ssrc, seq, 200) + 10;
    return srtp_.OXE_SrtpUnprotectById(srtp_.srtpGetRecv(ssrc), buf, &len, rejoin);
  }

  CRTCVideoSrtp srtp_;
  std::vector<uint8_t> sendKey_ = MakeKey(1);
  std::vector<uint8_t> recvKey_ = MakeKey(2);
};

// Each case sends three layers through the holder to an inbound peer, then takes one stream from
// an outbound peer, then exchanges RTCP both ways. Comparing with plain libsrtp sessions, rather
// than with a second holder, catches an error that both ends of a holder pair would share.
TEST_F(VideoSrtpTest, RoundTripsWithTheIndependentPeerPerSuiteAndMki) {
  struct Case {
    const char* name;
    int32_t tagLen;
    std::vector<uint8_t> mki;
  };
  const Case cases[] = {
      {"80-bit tag", 10, {}},
      {"32-bit tag", 4, {}},
      {"80-bit tag, 1-byte MKI", 10, {0x5A}},
      {"32-bit tag, 4-byte MKI", 4, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Enable(c.tagLen, c.mki);
    Peer peerRx(c.tagLen, sendKey_, c.mki, false);
    Peer peerTx(c.tagLen, recvKey_, c.mki, true);
    uint8_t buf[kBufSize];
    // Three up-stream layers, each in its own slot.
    for (uint32_t layer = 0; layer < 3; ++layer) {
      const uint32_t ssrc = 0x1000 + layer;
      const uint32_t slot = srtp_.GetSendSessionIndex(ssrc);
      ASSERT_EQ(slot, layer) << "slots are bound lowest first";
      for (uint16_t seq = 10; seq < 14; ++seq) {
        int32_t len = BuildRtp(buf, ssrc, seq);
        ASSERT_EQ(srtp_.OXE_SrtpProtectById(slot, buf, &len, kBufSize), 0);
        // With the 4-byte tag and 4-byte MKI this is 12 + 1100 + 4 + 4 = 1120, and the MKI then
        // starts at 1120 - 4 - 4 = 1112, right behind the payload.
        EXPECT_EQ(len, 12 + kPayloadLen + c.tagLen + static_cast<int32_t>(c.mki.size()));
        if (!c.mki.empty()) {
          EXPECT_EQ(0, memcmp(buf + len - c.tagLen - c.mki.size(), c.mki.data(), c.mki.size()))
              << "the MKI sits directly in front of the tag";
        }
        int plain = len;
        ASSERT_EQ(peerRx.Unprotect(buf, &plain), 0) << "peer refused our SRTP, seq " << seq;
        EXPECT_EQ(plain, 12 + kPayloadLen);
      }
      EXPECT_EQ(srtp_.OXE_SrtpGetLastSendSn(ssrc), 13u);
    }
    for (uint16_t seq = 100; seq < 104; ++seq) {
      int len = BuildRtp(buf, 0x2222, seq);
      ASSERT_EQ(peerTx.Protect(buf, &len), 0);
      int32_t ours = len;
      uint32_t rejoin = 0;
      ASSERT_EQ(srtp_.OXE_SrtpUnprotectById(srtp_.srtpGetRecv(0x2222), buf, &ours, &rejoin), 0);
      EXPECT_EQ(ours, 12 + kPayloadLen);
      // For seq 100 the first payload byte is 300 modulo 256 = 44.
      EXPECT_EQ(buf[12], static_cast<uint8_t>(seq * 3)) << "payload restored";
    }
    // The RTCP calls take no slot, unlike the RTP ones. The length must return to 8 at the far
    // end, which shows that the SRTCP index, the MKI and the tag were all removed.
    int32_t len = BuildRtcp(buf, 0x1000);
    ASSERT_EQ(srtp_.OXE_SrtpProtectRtcp(buf, &len, kBufSize), 0);
    int plain = len;
    ASSERT_EQ(peerRx.UnprotectRtcp(buf, &plain), 0) << "peer refused our SRTCP";
    EXPECT_EQ(plain, 8);
    int theirs = BuildRtcp(buf, 0x2222);
    ASSERT_EQ(peerTx.ProtectRtcp(buf, &theirs), 0);
    int32_t ours = theirs;
    ASSERT_EQ(srtp_.OXE_SrtpUnprotectRtcp(buf, &ours), 0);
    EXPECT_EQ(ours, 8);
    // The next case enables the same holder with another tag length and MKI, so both directions
    // are torn down first.
    srtp_.OXE_DisableSvcSrtp(1);
    srtp_.OXE_DisableSvcSrtp(0);
  }
}

// Asking for an index binds the SSRC at once, before any packet is protected, so the loops fill
// both tables through lookups alone. A full table answers its no-slot value and leaves existing
// bindings as they are.
TEST_F(VideoSrtpTest, SlotsRunOutWithoutEviction) {
  Enable(10);
  uint8_t buf[kBufSize];
  for (uint32_t i = 0; i < kVideoSrtpSendSlots; ++i) {
    EXPECT_EQ(srtp_.GetSendSessionIndex(0x100 + i), i);
  }
  const uint32_t seventh = srtp_.GetSendSessionIndex(0x200);
  EXPECT_EQ(seventh, kVideoSrtpNoSendSlot) << "a seventh sending SSRC gets no slot";
  int32_t len = BuildRtp(buf, 0x200, 1);
  // The no-slot value may be passed straight on: the packet call answers an error for it, so a
  // caller can chain lookup and protection.
  EXPECT_EQ(srtp_.OXE_SrtpProtectById(seventh, buf, &len, kBufSize), kVideoSrtpErr);
  EXPECT_EQ(srtp_.GetSendSessionIndex(0x103), 3u) << "bound SSRCs keep their slots";
  EXPECT_EQ(srtp_.GetSendSessionIndex(0), kVideoSrtpNoSendSlot);

  for (uint32_t i = 0; i < kVideoSrtpRecvSlots; ++i) {
    EXPECT_EQ(srtp_.GetRecvSessionIndex(0x5000 + i), i);
  }
  EXPECT_EQ(srtp_.GetRecvSessionIndex(0x6000), kVideoSrtpNoRecvSlot);
  len = BuildRtp(buf, 0x6000, 1);
  EXPECT_EQ(srtp_.OXE_SrtpUnprotectById(kVideoSrtpNoRecvSlot, buf, &len, nullptr), kVideoSrtpErr);

  srtp_.OXE_DisableSvcSrtp(0);
  // Binding and session are separate: after the disable a lookup still hands out slot 0, but that
  // slot has no session, so the unprotect below must fail.
  EXPECT_EQ(srtp_.GetRecvSessionIndex(0x6000), 0u) << "disable frees every receive slot";
  len = BuildRtp(buf, 0x6000, 1);
  EXPECT_EQ(srtp_.OXE_SrtpUnprotectById(0, buf, &len, nullptr), kVideoSrtpErr)
      << "no session after disable";
}

// A run of failures acts once it has both enough errors and enough time behind it. With both
// configuration items on, the holder re-creates the receive session first and asks for a rejoin
// after fruitless attempts; with either one off it asks for the rejoin directly.
TEST_F(VideoSrtpTest, RunsOfFailuresRecoverOrAskForRejoin) {
  struct Case {
    const char* name;
    int32_t item3, item30;
    bool recreates;
  };
  const Case cases[] = {
      {"item 30 off: rejoin", 1, 0, false},
      {"item 3 off: rejoin", 0, 1, false},
      {"both on: re-create the session", 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written in each case, because SetUp resets the configuration once per test and not once per
    // loop pass; otherwise the values of the previous case would remain.
    WujSetGlobalInt32Cfg(3, c.item3);
    WujSetGlobalInt32Cfg(30, c.item30);
    Enable(10);
    const uint32_t ssrc = 0x7777;
    Peer peer(10, recvKey_, {}, true);
    ASSERT_EQ(Deliver(peer, ssrc, 1), 0);
    uint32_t rejoin = 0;
    // Forged packets start at 2. Number 1 is already in the replay window, and libsrtp checks for
    // a replay before the tag, so repeating it would give a replay error instead of auth_fail.
    uint16_t seq = 2;
    for (int i = 0; i < 60; ++i) {
      ASSERT_EQ(DeliverForged(ssrc, seq++, &rejoin), srtp_err_status_auth_fail);
    }
    EXPECT_EQ(rejoin, 0u) << "60 failures within 5 s are only counted";
    // The clock has not moved during the 60 failures, so the next one comes exactly 5000 ms after
    // the run began. That it triggers the action shows that the time limit includes its end point.
    g_clock.AdvanceMs(5000);
    // The packet that triggers the recovery or the rejoin still reports its own authentication
    // error; the decision shows in rejoin and in the slot's statistics.
    ASSERT_EQ(DeliverForged(ssrc, seq++, &rejoin), srtp_err_status_auth_fail);
    VideoSrtpRecvStat stat{};
    ASSERT_TRUE(srtp_.CopyRecvStat(0, &stat));
    if (c.recreates) {
      EXPECT_EQ(rejoin, 0u);
      EXPECT_EQ(stat.recoverAttempts, 1);
      EXPECT_EQ(srtp_.GetRecvSessionIndex(ssrc), 0u) << "the SSRC binds again";
      // A fresh session accepts the stream again (the replay state is gone).
      EXPECT_EQ(Deliver(peer, ssrc, seq++), 0) << "the re-created session uses the receive key";
      // Five fruitless recoveries ask for a rejoin.
      for (int attempt = 0; attempt < 5 && rejoin == 0; ++attempt) {
        for (int i = 0; i < 50; ++i) DeliverForged(ssrc, seq++, &rejoin);
        g_clock.AdvanceMs(5000);
        DeliverForged(ssrc, seq++, &rejoin);
      }
      EXPECT_EQ(rejoin, 1u) << "five recoveries without a success end in a rejoin";
    } else {
      EXPECT_EQ(rejoin, 1u) << "50 failures over 5 s ask for a rejoin";
      EXPECT_EQ(stat.recoverAttempts, 0);
    }
    // The next case sends sequence number 1 again with the same key and SSRC, which a session kept
    // from this case would refuse as a replay.
    srtp_.OXE_DisableSvcSrtp(1);
    srtp_.OXE_DisableSvcSrtp(0);
  }
}

// The second batch arrives at a single instant, 6 s after the good packet. It has more than 50
// failures, yet no rejoin follows: the quiet time before its first failure does not count towards
// the 5 seconds.
TEST_F(VideoSrtpTest, OneSuccessClearsTheRun) {
  Enable(10);
  const uint32_t ssrc = 0x8888;
  Peer peer(10, recvKey_, {}, true);
  uint32_t rejoin = 0;
  uint16_t seq = 1;
  for (int i = 0; i < 60; ++i) DeliverForged(ssrc, seq++, &rejoin);
  ASSERT_EQ(Deliver(peer, ssrc, seq++), 0);
  g_clock.AdvanceMs(6000);
  for (int i = 0; i < 60; ++i) DeliverForged(ssrc, seq++, &rejoin);
  EXPECT_EQ(rejoin, 0u) << "the success started a new 5-second window";
  VideoSrtpRecvStat stat{};
  ASSERT_TRUE(srtp_.CopyRecvStat(0, &stat));
  // The run length restarts at the good packet, while the other two are totals: 60 + 60 failures,
  // and 60 + 1 + 60 packets.
  EXPECT_EQ(stat.consecutiveErrors, 60u);
  EXPECT_EQ(stat.authFailNum, 120u);
  EXPECT_EQ(stat.packets, 121u);
}

TEST_F(VideoSrtpTest, RollOverEstimateFollowsTheWrap) {
  Enable(10);
  const uint32_t ssrc = 0x9999;
  Peer peer(10, recvKey_, {}, true);
  // libsrtp keeps its own counter; the holder's estimate follows the wrap.
  const uint16_t seqs[] = {65530, 65533, 65535, 0, 2, 65534, 5};
  uint8_t buf[kBufSize];
  for (uint16_t seq : seqs) {
    int len = BuildRtp(buf, ssrc, seq, 100);
    ASSERT_EQ(peer.Protect(buf, &len), 0);
    int32_t ours = len;
    EXPECT_EQ(srtp_.OXE_SrtpUnprotectById(srtp_.srtpGetRecv(ssrc), buf, &ours, nullptr), 0)
        << "seq " << seq;
  }
  VideoSrtpRecvStat stat{};
  ASSERT_TRUE(srtp_.CopyRecvStat(0, &stat));
  EXPECT_EQ(stat.myRoc, 1u);
  // The index is the roll-over count times 65536 plus the sequence number, here 1 * 65536 + 5 =
  // 65541. The highest number below follows that order, so 5 ranks above 65535.
  EXPECT_EQ(stat.rocResult, 65536u + 5) << "the late 65534 did not lower the index";
  EXPECT_EQ(stat.recvMaxSn, 5u);
  EXPECT_EQ(stat.lastSn, 5u);
  uint32_t roc = 0;
  EXPECT_EQ(srtp_.OXE_GetSrtpStreamRoc(0, ssrc, &roc), 0);
  EXPECT_EQ(roc, 1u);
}

// Up-stream numbers live in a table of their own that works before any SRTP session is enabled, as
// the first half shows. The second half looks at the number kept with a send slot, which needs a
// session and a protected packet.
TEST_F(VideoSrtpTest, SequenceBookkeepingOfUpStreams) {
  uint8_t buf[kBufSize];
  EXPECT_EQ(srtp_.OXE_GetUpStreamLastPktSnBySSRC(0x300), 0u) << "a fresh entry answers 0";
  const uint32_t entry = srtp_.GetUpStreamPktIndex(0x300);
  ASSERT_EQ(entry, 0u);
  int32_t len = BuildRtp(buf, 0x300, 4321);
  // The number is read from the packet itself: 4321 is 0x10E1, stored as 0x10 and 0xE1 at bytes 2
  // and 3. A length of 3 cuts off the second of them, hence the refusal further down.
  EXPECT_EQ(srtp_.OXE_SetUpStreamLastPktSnBySSRC(entry, buf, len), 0);
  EXPECT_EQ(srtp_.OXE_GetUpStreamLastPktSnBySSRC(0x300), 4321u);
  EXPECT_EQ(srtp_.OXE_SetUpStreamLastPktSnBySSRC(kVideoSrtpNoSeqEntry, buf, len), kVideoSrtpErr);
  EXPECT_EQ(srtp_.OXE_SetUpStreamLastPktSnBySSRC(entry, buf, 3), kVideoSrtpErr)
      << "too short to hold a sequence number";
  // Starts at 1 because 0x300 already holds entry 0. With the table filled, a further SSRC gets
  // kVideoSrtpSeqNone, which keeps "no entry" apart from the 0 of a fresh one.
  for (uint32_t i = 1; i < kVideoSrtpSeqEntries; ++i) srtp_.GetUpStreamPktIndex(0x300 + i);
  EXPECT_EQ(srtp_.OXE_GetUpStreamLastPktSnBySSRC(0x400), kVideoSrtpSeqNone) << "table full";
  EXPECT_EQ(srtp_.OXE_LastPktSnReInit(0x300), 0);
  // The first call released the entry, so the second finds nothing to release.
  EXPECT_EQ(srtp_.OXE_LastPktSnReInit(0x300), kVideoSrtpErr);
  EXPECT_EQ(srtp_.GetUpStreamPktIndex(0x400), 0u) << "the freed entry is taken again";

  // The send slot's last protected number, and what re-initialisation does.
  EXPECT_EQ(srtp_.OXE_SrtpGetLastSendSn(0x500), kVideoSrtpSeqNone) << "no session yet";
  Enable(10);
  EXPECT_EQ(srtp_.OXE_SrtpGetLastSendSn(0x500), kVideoSrtpSeqNone) << "nothing protected yet";
  len = BuildRtp(buf, 0x500, 777);
  ASSERT_EQ(srtp_.OXE_SrtpProtectById(srtp_.GetSendSessionIndex(0x500), buf, &len, kBufSize), 0);
  EXPECT_EQ(srtp_.OXE_SrtpGetLastSendSn(0x500), 777u);
  EXPECT_EQ(srtp_.OXE_SrtpReinitSendSession(0x500), 0);
  EXPECT_EQ(srtp_.OXE_SrtpReinitSendSession(0x500), kVideoSrtpErr) << "the slot was unbound";
  EXPECT_EQ(srtp_.OXE_SrtpGetLastSendSn(0x500), kVideoSrtpSeqNone);
  // Created after the re-initialisation so that it starts from the same blank state as the new
  // send session and has not seen packet 777.
  Peer peerRx(10, sendKey_, {}, false);
  len = BuildRtp(buf, 0x500, 778);
  ASSERT_EQ(srtp_.OXE_SrtpProtectById(srtp_.GetSendSessionIndex(0x500), buf, &len, kBufSize), 0);
  int plain = len;
  EXPECT_EQ(peerRx.Unprotect(buf, &plain), 0) << "the re-created send session uses the send key";
}

TEST_F(VideoSrtpTest, MalformedInputsAndShortBuffersAreRefused) {
  OXE_V_SRTP_PARAMS bad = Params(10, sendKey_, {});
  bad.iCipherKeyLen = 40;
  EXPECT_EQ(srtp_.OXE_EnableSvcSrtp(&bad, 1), srtp_err_status_bad_param);
  EXPECT_EQ(srtp_.OXE_EnableSvcSrtp(nullptr, 1), srtp_err_status_bad_param);
  Enable(10, {9, 9});
  uint8_t buf[kBufSize];
  const uint32_t slot = srtp_.GetSendSessionIndex(0x42);
  int32_t len = BuildRtp(buf, 0x42, 1);
  const int32_t plainLen = len;
  // The trailer is a 10-byte tag and a 2-byte MKI, 12 bytes in all, so a capacity of plainLen + 11
  // is one byte short. The refusal must leave the length untouched.
  EXPECT_EQ(srtp_.OXE_SrtpProtectById(slot, buf, &len, plainLen + 11), kVideoSrtpErr)
      << "no room for tag and MKI";
  EXPECT_EQ(len, plainLen);
  len = 8;
  EXPECT_EQ(srtp_.OXE_SrtpProtectById(slot, buf, &len, kBufSize), kVideoSrtpErr);
  EXPECT_EQ(srtp_.OXE_SrtpProtectRtcp(buf, &len, 0), kVideoSrtpErr);

  // Received packets shorter than an RTP header, MKI and tag, on an exact
  // heap buffer: refused without reading outside.
  for (int32_t size : {0, 1, 11, 12, 13, 23, 24}) {
    // Size 0 still gets one byte of storage, so the call sees a valid pointer and is judged on the
    // length alone.
    std::vector<uint8_t> exact(size == 0 ? 1 : static_cast<size_t>(size), 0x80);
    int32_t n = size;
    int32_t ret = srtp_.OXE_SrtpUnprotectById(srtp_.GetRecvSessionIndex(0x43), exact.data(), &n,
                                              nullptr);
    EXPECT_NE(ret, kVideoSrtpOk) << "size " << size;
    n = size;
    EXPECT_NE(srtp_.OXE_SrtpUnprotectRtcp(exact.data(), &n), kVideoSrtpOk) << "RTCP size " << size;
  }
}

// The peer's packets are prepared and both slots are looked up before the counting starts, so the
// count covers the holder's packet calls rather than the peer's work or the lookups.
TEST_F(VideoSrtpTest, PacketPathsAllocateNothingAfterWarmUp) {
  Enable(10, {7});
  Peer peerTx(10, recvKey_, {7}, true);
  uint8_t buf[kBufSize];
  uint8_t in[64][kBufSize];
  int lens[64];
  for (int i = 0; i < 64; ++i) {
    lens[i] = BuildRtp(in[i], 0x3333, static_cast<uint16_t>(i + 1));
    ASSERT_EQ(peerTx.Protect(in[i], &lens[i]), 0);
  }
  const uint32_t sendSlot = srtp_.GetSendSessionIndex(0x1111);
  const uint32_t recvSlot = srtp_.GetRecvSessionIndex(0x3333);
  // Warm-up: libsrtp creates each SSRC's stream on its first packet.
  int32_t len = BuildRtp(buf, 0x1111, 1);
  ASSERT_EQ(srtp_.OXE_SrtpProtectById(sendSlot, buf, &len, kBufSize), 0);
  int32_t n = lens[0];
  ASSERT_EQ(srtp_.OXE_SrtpUnprotectById(recvSlot, in[0], &n, nullptr), 0);
  len = BuildRtcp(buf, 0x1111);
  ASSERT_EQ(srtp_.OXE_SrtpProtectRtcp(buf, &len, kBufSize), 0);

  rtc_testing::AllocScope scope;
  // Starts at 1 because in[0] was used up in the warm-up, and delivering it again would be refused
  // as a replay. The send side likewise goes on from sequence number 2.
  for (int i = 1; i < 64; ++i) {
    len = BuildRtp(buf, 0x1111, static_cast<uint16_t>(i + 1));
    ASSERT_EQ(srtp_.OXE_SrtpProtectById(sendSlot, buf, &len, kBufSize), 0);
    n = lens[i];
    ASSERT_EQ(srtp_.OXE_SrtpUnprotectById(recvSlot, in[i], &n, nullptr), 0);
    len = BuildRtcp(buf, 0x1111);
    ASSERT_EQ(srtp_.OXE_SrtpProtectRtcp(buf, &len, kBufSize), 0);
  }
  EXPECT_EQ(rtc_testing::AllocationsBesideCLibraries(scope.Count()), 0u)
      << "protect or unprotect allocated per packet";
}

// Covers the heap path, where Create and Destroy are used as a pair instead of the fixture's
// member. No clock is set here, so enabling has to work without SetClock.
TEST_F(VideoSrtpTest, CreateAnswersAHolderWithLocks) {
  CRTCVideoSrtp* holder = CRTCVideoSrtp::Create();
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(holder->LocksReady());
  OXE_V_SRTP_PARAMS p = Params(10, sendKey_, {});
  // Left enabled on purpose: destruction frees what is still allocated.
  ASSERT_EQ(holder->OXE_EnableSvcSrtp(&p, 1), 0);
  CRTCVideoSrtp::Destroy(holder);
}

}  // namespace rtc_video_srtp_test
