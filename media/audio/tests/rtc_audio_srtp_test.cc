/*
 * Checks the audio SRTP holder against separate libsrtp sessions that play the far end: what the
 * holder protects a peer must open, and the reverse. The fixture owns one holder with a different
 * key per direction, and a peer takes the key of the direction it faces. libsrtp is started once
 * before the tests run, and time comes from a clock moved by hand, so the recovery tests span
 * seconds without waiting. From the round trips the tests go on to refusals, tampering, roll-over
 * and recovery, and end with threads, allocations, logs and locks. Most of them read the per-SSRC
 * receive statistics to see what a call changed beyond its return value.
 */
#include "media/audio/rtc_audio_srtp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <srtp2/crypto_types.h>
#include <srtp2/srtp.h>

#include "media/common/media_log.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace rtc_audio_srtp_test {
namespace {

constexpr int32_t kBufSize = 1500;
constexpr uint32_t kLocalSsrc = 0x11223344;
constexpr uint32_t kRemoteSsrc = 0x55667788;
constexpr int32_t kPayloadLen = 80;  // one 20 ms Opus frame at 32 kbit/s

// libsrtp is started once for the whole program, as the layer's start-up does.
class SrtpEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(OXE_SvcSrtpInit(), 0); }
  void TearDown() override { EXPECT_EQ(OXE_SvcSrtpUninit(), 0); }
};
// Registered during static initialisation, so that it is in place before the tests run. GoogleTest
// owns the object and deletes it; the pointer exists just to give the registration a place to
// happen.
[[maybe_unused]] ::testing::Environment* const g_srtpEnv =
    ::testing::AddGlobalTestEnvironment(new SrtpEnvironment);

// A steady clock the tests move by hand.
platform::os::ManualClock g_clock(int64_t{100000} * 1000);

// One crypto suite in the terms of the parameter record. Lengths are in bytes: the cipher key
// length of 30 is 16 key bytes plus 14 salt bytes, and a tag of 10 or 4 bytes is the 80-bit or
// 32-bit tag.
struct Suite {
  const char* name;
  int32_t cipherType;
  int32_t cipherKeyLen;
  int32_t authType;
  int32_t authKeyLen;
  int32_t tagLen;
};

constexpr Suite kAes128Sha80{"AES_CM_128_HMAC_SHA1_80", SRTP_AES_ICM_128, 30, SRTP_HMAC_SHA1, 20,
                             10};
constexpr Suite kAes128Sha32{"AES_CM_128_HMAC_SHA1_32", SRTP_AES_ICM_128, 30, SRTP_HMAC_SHA1, 20,
                             4};

// The generator has a fixed algorithm, so a seed gives the same key on each run and both ends can
// be built from it. The 30 key and salt bytes are filled; the rest stays zero up to the record's
// key size, because Params copies that full size.
std::vector<uint8_t> MakeKey(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> key(kAudioSrtpKeySize, 0);
  for (uint32_t i = 0; i < 30; ++i) key[i] = static_cast<uint8_t>(rng());
  return key;
}

// Gives A0, A1, A2 and so on, which is easy to spot in a packet. Length 0 gives an empty vector,
// which the helpers below take as no MKI.
std::vector<uint8_t> MakeMki(int32_t length) {
  std::vector<uint8_t> mki;
  for (int32_t i = 0; i < length; ++i) mki.push_back(static_cast<uint8_t>(0xA0 + i));
  return mki;
}

OXE_SRTP_PARAMS Params(const Suite& suite, const std::vector<uint8_t>& key,
                       const std::vector<uint8_t>& mki) {
  OXE_SRTP_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.iCipherType = suite.cipherType;
  p.iCipherKeyLen = suite.cipherKeyLen;
  p.iAuthType = suite.authType;
  p.iAuthKeyLen = suite.authKeyLen;
  p.iAuthTagLen = suite.tagLen;
  // Copies the full field, so the key vector must hold at least kAudioSrtpKeySize bytes, as those
  // from MakeKey do.
  memcpy(p.aucSrtpKey, key.data(), kAudioSrtpKeySize);
  p.iMkiLen = static_cast<int32_t>(mki.size());
  // Skipped when empty, because data() of an empty vector may be null and memcpy must not be given
  // a null pointer.
  if (!mki.empty()) memcpy(p.aucMki, mki.data(), mki.size());
  return p;
}

// An independent libsrtp session playing the other end, set up with the
// library's own policy helpers (and its own MKI support when asked).
class Peer {
 public:
  // Keeps its own copies of key and MKI, so the pointers handed to libsrtp refer to members and
  // not to the caller's vectors. The key is that of the direction under test: sendKey_ for a peer
  // that receives from the holder, recvKey_ for one that sends to it.
  Peer(const Suite& suite, const std::vector<uint8_t>& key, const std::vector<uint8_t>& mki,
       bool outbound)
      : key_(key), mki_(mki) {
    srtp_policy_t policy;
    memset(&policy, 0, sizeof(policy));
    if (suite.tagLen == 4) {
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtp);
      // The short tag is used for SRTCP as well, which matches what the round trip expects of the
      // holder: 32 bytes of report, 4 of index and 4 of tag make 40.
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy.rtcp);
    } else {
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    }
    // The wildcard types let one session serve many SSRCs: libsrtp sets up a stream when a new
    // SSRC first appears. The test with many remote senders needs this from a single peer.
    policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
    if (mki_.empty()) {
      policy.key = key_.data();
    } else {
      // libsrtp looks at the key list only when policy.key is null, which the memset above
      // ensures.
      master_.key = key_.data();
      master_.mki_id = mki_.data();
      master_.mki_size = static_cast<unsigned int>(mki_.size());
      masters_[0] = &master_;
      policy.keys = masters_;
      policy.num_master_keys = 1;
    }
    // A constructor cannot use ASSERT, which returns from the function, so a failure is recorded
    // here and the test goes on.
    EXPECT_EQ(srtp_create(&session_, &policy), srtp_err_status_ok);
  }
  ~Peer() {
    if (session_ != nullptr) srtp_dealloc(session_);
  }
  srtp_t session() const { return session_; }
  unsigned useMki() const { return mki_.empty() ? 0u : 1u; }

  // The last argument picks the master key by index; the list above has one entry, so it is 0.
  // With useMki() at 0 the call works like the plain libsrtp function.
  int Protect(uint8_t* p, int* len) { return srtp_protect_mki(session_, p, len, useMki(), 0); }
  int Unprotect(uint8_t* p, int* len) { return srtp_unprotect_mki(session_, p, len, useMki()); }
  int ProtectRtcp(uint8_t* p, int* len) {
    return srtp_protect_rtcp_mki(session_, p, len, useMki(), 0);
  }
  int UnprotectRtcp(uint8_t* p, int* len) {
    return srtp_unprotect_rtcp_mki(session_, p, len, useMki());
  }

 private:
  std::vector<uint8_t> key_;
  std::vector<uint8_t> mki_;
  srtp_master_key_t master_{};
  srtp_master_key_t* masters_[1] = {nullptr};
  srtp_t session_ = nullptr;
};

// An RTP packet of `payload` bytes in a 1,500-byte buffer; returns its length.
int32_t BuildRtp(uint8_t* buf, uint32_t ssrc, uint16_t seq, uint32_t ts, int32_t payload = kPayloadLen) {
  // Clears the whole buffer and not just the packet, so buf must hold 1,500 bytes. Tests rely on
  // known bytes behind the packet when they check that nothing was written there.
  memset(buf, 0, kBufSize);
  // Version 2 without padding, extension or CSRC entries, so the header is exactly 12 bytes. The
  // next byte is payload type 111 with the marker bit clear.
  buf[0] = 0x80;
  buf[1] = 111;
  buf[2] = static_cast<uint8_t>(seq >> 8);
  buf[3] = static_cast<uint8_t>(seq);
  // Timestamp and SSRC go out in network byte order: shifts of 24, 16, 8 and 0 put the highest
  // byte first.
  for (int i = 0; i < 4; ++i) buf[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) buf[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  // The payload depends on the sequence number, so a mix-up of two packets shows in the
  // comparison.
  for (int32_t i = 0; i < payload; ++i) buf[12 + i] = static_cast<uint8_t>(seq + i * 7);
  return 12 + payload;
}

// A receiver report with one report block (32 bytes).
int32_t BuildRtcp(uint8_t* buf, uint32_t ssrc, uint8_t fill) {
  memset(buf, 0, kBufSize);
  // Version 2 with a report count of 1, followed by packet type 201, the receiver report.
  buf[0] = 0x81;
  buf[1] = 201;
  // The RTCP length field counts 32-bit words minus one: 32 / 4 - 1 = 7.
  buf[3] = 7;
  for (int i = 0; i < 4; ++i) buf[4 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  for (int i = 8; i < 32; ++i) buf[i] = static_cast<uint8_t>(fill + i);
  return 32;
}

// Each test gets a fresh holder. The configuration is process-wide and is reset before and after,
// so an item set by one recovery test does not reach the next test.
class AudioSrtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WujGlobalCfgReset();
    srtp_.SetClock(&g_clock);
  }
  void TearDown() override {
    // The flag picks the direction throughout: 1 is send, 0 is receive. Tests that enabled one
    // direction or none also pass through here, so disabling has to cope with a direction that is
    // off.
    srtp_.OXE_DisableSvcSrtp(1);
    srtp_.OXE_DisableSvcSrtp(0);
    WujGlobalCfgReset();
  }

  void EnableBoth(const Suite& suite, const std::vector<uint8_t>& mki = {}) {
    OXE_SRTP_PARAMS send = Params(suite, sendKey_, mki);
    OXE_SRTP_PARAMS recv = Params(suite, recvKey_, mki);
    ASSERT_EQ(srtp_.OXE_EnableSvcSrtp(&send, 1), 0);
    ASSERT_EQ(srtp_.OXE_EnableSvcSrtp(&recv, 0), 0);
  }

  // Delivers one good packet of `peer` with `seq` into our receive side.
  void DeliverGood(Peer& peer, uint32_t ssrc, uint16_t seq) {
    uint8_t buf[kBufSize];
    int len = BuildRtp(buf, ssrc, seq, seq * 960u);
    ASSERT_EQ(peer.Protect(buf, &len), 0);
    uint32_t rejoin = 0;
    int32_t result = -1;
    ASSERT_EQ(srtp_.OXE_SrtpUnprotectRtp(buf, &len, &rejoin, &result), 0) << "seq " << seq;
  }

  AudioSrtpRecvStat Stat(uint32_t index) {
    AudioSrtpRecvStat stat;
    EXPECT_TRUE(srtp_.CopyRecvStat(index, &stat));
    return stat;
  }

  // The seeds differ so that a mix-up of the two directions fails authentication instead of
  // passing unnoticed.
  std::vector<uint8_t> sendKey_ = MakeKey(1);
  std::vector<uint8_t> recvKey_ = MakeKey(2);
  CRTCAudioSrtp srtp_;
};

// ---- round trips against the independent peer ----

struct RoundTripCase {
  const char* name;
  Suite suite;
  int32_t mkiLen;
};

class AudioSrtpRoundTrip : public AudioSrtpTest,
                           public ::testing::WithParamInterface<RoundTripCase> {};

// Sends ten RTP packets and five RTCP reports each way and compares the opened bytes with the
// plain ones. With a 10-byte tag and a 4-byte MKI, the 92-byte RTP packet grows to 106 bytes and
// the 32-byte report to 50.
TEST_P(AudioSrtpRoundTrip, RtpAndRtcpInteroperateWithLibsrtpPeer) {
  const RoundTripCase& c = GetParam();
  std::vector<uint8_t> mki = MakeMki(c.mkiLen);
  EnableBoth(c.suite, mki);
  Peer peerRx(c.suite, sendKey_, mki, false);
  Peer peerTx(c.suite, recvKey_, mki, true);

  for (uint16_t seq = 1000; seq < 1010; ++seq) {
    uint8_t plain[kBufSize];
    uint8_t buf[kBufSize];
    int32_t plainLen = BuildRtp(plain, kLocalSsrc, seq, seq * 960u);
    // Protection works in place, so the plain packet is kept aside for the comparison.
    memcpy(buf, plain, kBufSize);
    int32_t len = plainLen;
    ASSERT_EQ(srtp_.OXE_SrtpProtectRtp(buf, &len, kBufSize), 0);
    EXPECT_EQ(len, plainLen + c.suite.tagLen + c.mkiLen) << "tag and MKI appended";
    ASSERT_EQ(peerRx.Unprotect(buf, &len), 0) << "peer refused our SRTP, seq " << seq;
    ASSERT_EQ(len, plainLen);
    EXPECT_EQ(memcmp(buf, plain, plainLen), 0);

    int32_t remoteLen = BuildRtp(plain, kRemoteSsrc, seq, seq * 960u);
    memcpy(buf, plain, kBufSize);
    len = remoteLen;
    ASSERT_EQ(peerTx.Protect(buf, &len), 0);
    uint32_t rejoin = 0;
    // Starts at -1, so the 0 checked below must have been written by the call.
    int32_t result = -1;
    ASSERT_EQ(srtp_.OXE_SrtpUnprotectRtp(buf, &len, &rejoin, &result), 0) << "seq " << seq;
    EXPECT_EQ(result, 0);
    ASSERT_EQ(len, remoteLen);
    EXPECT_EQ(memcmp(buf, plain, remoteLen), 0);
    EXPECT_EQ(rejoin, 0u);
  }

  for (uint8_t round = 0; round < 5; ++round) {
    uint8_t plain[kBufSize];
    uint8_t buf[kBufSize];
    int32_t plainLen = BuildRtcp(plain, kLocalSsrc, round);
    memcpy(buf, plain, kBufSize);
    int32_t len = plainLen;
    ASSERT_EQ(srtp_.OXE_SrtpProtectRtcp(buf, &len, kBufSize), 0);
    // The fixed 4 bytes are the SRTCP index word, which carries the encryption flag in its top
    // bit. RTP has no such word, so its trailer is 4 bytes shorter.
    EXPECT_EQ(len, plainLen + 4 + c.suite.tagLen + c.mkiLen);
    ASSERT_EQ(peerRx.UnprotectRtcp(buf, &len), 0) << "peer refused our SRTCP";
    ASSERT_EQ(len, plainLen);
    EXPECT_EQ(memcmp(buf, plain, plainLen), 0);

    plainLen = BuildRtcp(plain, kRemoteSsrc, round);
    memcpy(buf, plain, kBufSize);
    len = plainLen;
    ASSERT_EQ(peerTx.ProtectRtcp(buf, &len), 0);
    ASSERT_EQ(srtp_.OXE_SrtpUnprotectRtcp(buf, &len), 0);
    ASSERT_EQ(len, plainLen);
    EXPECT_EQ(memcmp(buf, plain, plainLen), 0);
  }
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Suites, AudioSrtpRoundTrip,
    ::testing::Values(RoundTripCase{"Sha80NoMki", kAes128Sha80, 0},
                      RoundTripCase{"Sha80Mki4", kAes128Sha80, 4},
                      RoundTripCase{"Sha32NoMki", kAes128Sha32, 0},
                      RoundTripCase{"Sha32Mki16", kAes128Sha32, 16}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// Protects the same packet twice under one key, once with and once without MKI. The MKI is neither
// encrypted nor covered by the tag, so both results must agree except for the four inserted bytes.
TEST_F(AudioSrtpTest, MkiSitsBetweenPayloadAndTag) {
  std::vector<uint8_t> mki = MakeMki(4);
  OXE_SRTP_PARAMS withMki = Params(kAes128Sha80, sendKey_, mki);
  OXE_SRTP_PARAMS without = Params(kAes128Sha80, sendKey_, {});
  ASSERT_EQ(srtp_.OXE_EnableSvcSrtp(&withMki, 1), 0);
  // A second holder is needed because one send stream may not protect the same sequence number
  // twice: libsrtp would refuse it as a replay.
  CRTCAudioSrtp plainHolder;
  ASSERT_EQ(plainHolder.OXE_EnableSvcSrtp(&without, 1), 0);

  uint8_t a[kBufSize];
  uint8_t b[kBufSize];
  int32_t lenA = BuildRtp(a, kLocalSsrc, 7, 960, 78);  // 90 bytes: 100 once protected
  int32_t lenB = BuildRtp(b, kLocalSsrc, 7, 960, 78);
  ASSERT_EQ(srtp_.OXE_SrtpProtectRtp(a, &lenA, kBufSize), 0);
  ASSERT_EQ(plainHolder.OXE_SrtpProtectRtp(b, &lenB, kBufSize), 0);
  ASSERT_EQ(lenB, 100);
  ASSERT_EQ(lenA, 104);
  EXPECT_EQ(memcmp(a, b, 90), 0);
  EXPECT_EQ(memcmp(a + 90, mki.data(), 4), 0) << "MKI at bytes 90-93";
  EXPECT_EQ(memcmp(a + 94, b + 90, 10), 0) << "tag at bytes 94-103";
  plainHolder.OXE_DisableSvcSrtp(1);
}

// A holder destroyed with SRTP still on frees its libsrtp sessions itself;
// the leak checker of the sanitizer build fails this test otherwise.
TEST_F(AudioSrtpTest, DestroyingAnEnabledHolderFreesItsSessions) {
  OXE_SRTP_PARAMS send = Params(kAes128Sha80, sendKey_, {});
  OXE_SRTP_PARAMS recv = Params(kAes128Sha80, recvKey_, {});
  CRTCAudioSrtp* holder = new CRTCAudioSrtp();
  ASSERT_EQ(holder->OXE_EnableSvcSrtp(&send, 1), 0);
  ASSERT_EQ(holder->OXE_EnableSvcSrtp(&recv, 0), 0);
  // Receive blocks are bound by traffic, so a good packet has to pass first. Otherwise the
  // destructor would meet no block in use.
  Peer peer(kAes128Sha80, recvKey_, {}, true);
  uint8_t buf[kBufSize];
  int len = BuildRtp(buf, kRemoteSsrc, 1, 960);
  ASSERT_EQ(peer.Protect(buf, &len), 0);
  uint32_t rejoin = 0;
  int32_t result = -1;
  ASSERT_EQ(holder->OXE_SrtpUnprotectRtp(buf, &len, &rejoin, &result), 0) << "a receive block in use";
  delete holder;
}

TEST_F(AudioSrtpTest, Aes256KeyDoesNotFitTheRecordAndIsRefused) {
  // The 46 bytes are a 32-byte key and a 14-byte salt. Enabling must fail as a whole: the call
  // after it shows that no half-made send session stays behind.
  Suite aes256{"AES_CM_256", SRTP_AES_ICM_256, 46, SRTP_HMAC_SHA1, 20, 10};
  OXE_SRTP_PARAMS p = Params(aes256, sendKey_, {});
  EXPECT_EQ(srtp_.OXE_EnableSvcSrtp(&p, 1), srtp_err_status_bad_param);
  uint8_t buf[kBufSize];
  int32_t len = BuildRtp(buf, kLocalSsrc, 1, 0);
  EXPECT_EQ(srtp_.OXE_SrtpProtectRtp(buf, &len, kBufSize), 1) << "no session was made";
}

TEST_F(AudioSrtpTest, MkiTooLongForThePacketLeavesItAsItWas) {
  std::vector<uint8_t> mki = MakeMki(4);
  EnableBoth(kAes128Sha80, mki);
  uint8_t buf[kBufSize];
  BuildRtp(buf, kRemoteSsrc, 1, 0);
  uint8_t copy[kBufSize];
  memcpy(copy, buf, kBufSize);
  // MKI and tag take 4 + 10 = 14 bytes, one more than the packet has, so moving the tag over the
  // MKI would reach in front of the buffer.
  int32_t len = 13;  // shorter than MKI and tag together
  int32_t result = 0;
  EXPECT_NE(srtp_.OXE_SrtpUnprotectRtp(buf, &len, nullptr, &result), 0);
  EXPECT_EQ(len, 13) << "nothing stripped";
  EXPECT_EQ(memcmp(buf + 13, copy + 13, kBufSize - 13), 0) << "nothing written past the packet";
  // Eight bytes are just the RTCP header with its SSRC; the index, MKI and tag alone would need
  // 18.
  len = 8;
  EXPECT_NE(srtp_.OXE_SrtpUnprotectRtcp(buf, &len), 0);
  EXPECT_EQ(len, 8);
}

// ---- refusals ----

TEST_F(AudioSrtpTest, EveryCallRefusesWithoutSessions) {
  uint8_t buf[kBufSize];
  int32_t len = BuildRtp(buf, kLocalSsrc, 1, 0);
  EXPECT_EQ(srtp_.OXE_SrtpProtectRtp(buf, &len, kBufSize), 1);
  len = BuildRtp(buf, kRemoteSsrc, 1, 0);
  uint32_t rejoin = 0;
  EXPECT_EQ(srtp_.OXE_SrtpUnprotectRtp(buf, &len, &rejoin, nullptr), 1);
  len = BuildRtcp(buf, kLocalSsrc, 0);
  EXPECT_EQ(srtp_.OXE_SrtpProtectRtcp(buf, &len, kBufSize), 1);
  EXPECT_EQ(srtp_.OXE_SrtpUnprotectRtcp(buf, &len), 1);
  EXPECT_EQ(srtp_.OXE_SrtpReinitRecvSession(kRemoteSsrc), 1);
}

TEST_F(AudioSrtpTest, MalformedArgumentsAreRefused) {
  EnableBoth(kAes128Sha80);
  uint8_t buf[kBufSize];
  struct Case {
    const char* name;
    uint32_t ssrc;
    // Each case breaks one rule: 92 is the full packet length, so the first fails on its SSRC
    // alone, and 11 is one byte short of the fixed RTP header.
    int32_t length;
  } cases[] = {{"ssrc 0", 0, 92}, {"11 bytes", kRemoteSsrc, 11}, {"negative", kRemoteSsrc, -5}};
  for (const Case& c : cases) {
    BuildRtp(buf, c.ssrc, 1, 0);
    int32_t len = c.length;
    EXPECT_EQ(srtp_.OXE_SrtpProtectRtp(buf, &len, kBufSize), 1) << c.name;
    len = c.length;
    EXPECT_EQ(srtp_.OXE_SrtpUnprotectRtp(buf, &len, nullptr, nullptr), 1) << c.name;
  }
  int32_t zero = 0;
  EXPECT_EQ(srtp_.OXE_SrtpProtectRtcp(buf, &zero, kBufSize), 1);
  EXPECT_EQ(srtp_.OXE_SrtpUnprotectRtcp(buf, &zero), 1);
  // A null buffer or length pointer must be caught before it is read.
  EXPECT_EQ(srtp_.OXE_SrtpProtectRtp(nullptr, &zero, kBufSize), 1);
  EXPECT_EQ(srtp_.OXE_SrtpUnprotectRtp(buf, nullptr, nullptr, nullptr), 1);
}

// The room check uses the capacity passed in, not the real size of the vector. For the 92-byte
// packet a capacity of 105 is refused with the length unchanged, and 106 fits exactly.
TEST_F(AudioSrtpTest, ProtectNeedsRoomForTheTrailer) {
  std::vector<uint8_t> mki = MakeMki(4);
  OXE_SRTP_PARAMS send = Params(kAes128Sha80, sendKey_, mki);
  ASSERT_EQ(srtp_.OXE_EnableSvcSrtp(&send, 1), 0);
  std::vector<uint8_t> buf(kBufSize + 64, 0xEE);
  int32_t plain = BuildRtp(buf.data(), kLocalSsrc, 5, 0);
  int32_t len = plain;
  EXPECT_EQ(srtp_.OXE_SrtpProtectRtp(buf.data(), &len, plain + 13), 1) << "10 + 4 bytes needed";
  EXPECT_EQ(len, plain);
  len = plain;
  ASSERT_EQ(srtp_.OXE_SrtpProtectRtp(buf.data(), &len, plain + 14), 0);
  EXPECT_EQ(len, plain + 14);
  // BuildRtp cleared this byte, so it is still zero unless protection wrote beyond its 14 bytes.
  EXPECT_EQ(buf[plain + 14], 0) << "nothing written past the buffer";

  int32_t rtcp = BuildRtcp(buf.data(), kLocalSsrc, 1);
  len = rtcp;
  // SRTCP needs 4 + 10 + 4 = 18 bytes, so 17 must be refused and 18 is just enough.
  EXPECT_EQ(srtp_.OXE_SrtpProtectRtcp(buf.data(), &len, rtcp + 17), 1) << "index + tag + MKI";
  len = rtcp;
  EXPECT_EQ(srtp_.OXE_SrtpProtectRtcp(buf.data(), &len, rtcp + 18), 0);
  EXPECT_EQ(len, rtcp + 18);
}

TEST_F(AudioSrtpTest, OnlyOneLocalSsrcIsProtected) {
  EnableBoth(kAes128Sha80);
  uint8_t buf[kBufSize];
  int32_t len = BuildRtp(buf, kLocalSsrc, 1, 0);
  // The first protected packet binds the send block to its SSRC. From then on another SSRC is
  // refused until the direction is disabled.
  ASSERT_EQ(srtp_.OXE_SrtpProtectRtp(buf, &len, kBufSize), 0);
  len = BuildRtp(buf, kLocalSsrc + 1, 2, 0);
  uint8_t copy[kBufSize];
  memcpy(copy, buf, kBufSize);
  EXPECT_EQ(srtp_.OXE_SrtpProtectRtp(buf, &len, kBufSize), 1);
  EXPECT_EQ(memcmp(buf, copy, kBufSize), 0) << "refused packet untouched";
  // Disabling the direction frees the block for a new SSRC.
  srtp_.OXE_DisableSvcSrtp(1);
  OXE_SRTP_PARAMS send = Params(kAes128Sha80, sendKey_, {});
  ASSERT_EQ(srtp_.OXE_EnableSvcSrtp(&send, 1), 0);
  // Uses the very packet refused above, which works only because the refusal left both its bytes
  // and its length alone.
  EXPECT_EQ(srtp_.OXE_SrtpProtectRtp(buf, &len, kBufSize), 0);
}

TEST_F(AudioSrtpTest, EighteenthRemoteSsrcFindsNoBlock) {
  EnableBoth(kAes128Sha80);
  Peer peer(kAes128Sha80, recvKey_, {}, true);
  // Blocks are handed out in order of first arrival: SSRC 1000 gets block 0, 1001 gets block 1,
  // and so on until none is free.
  for (uint32_t i = 0; i < kAudioSrtpRecvBlocks; ++i) {
    DeliverGood(peer, 1000 + i, 1);
    EXPECT_EQ(srtp_.FindRecvBlock(1000 + i), i);
    EXPECT_EQ(Stat(i).ssrc, 1000 + i);
  }
  // The packet is correctly protected, so the refusal can come from nothing but the lack of a
  // block. The caller gets it back still protected and with its length unchanged.
  uint8_t buf[kBufSize];
  int32_t len = BuildRtp(buf, 2000, 1, 0);
  ASSERT_EQ(peer.Protect(buf, &len), 0);
  uint8_t copy[kBufSize];
  memcpy(copy, buf, kBufSize);
  int32_t protectedLen = len;
  EXPECT_EQ(srtp_.OXE_SrtpUnprotectRtp(buf, &len, nullptr, nullptr), 1);
  EXPECT_EQ(len, protectedLen);
  EXPECT_EQ(memcmp(buf, copy, kBufSize), 0);
}

// ---- tampered packets ----

TEST_F(AudioSrtpTest, TamperedPacketsAreRefusedAndCounted) {
  EnableBoth(kAes128Sha80);
  Peer peer(kAes128Sha80, recvKey_, {}, true);
  // Ten good packets bind block 0 and set the highest sequence number to 309, so the cases below
  // hit a live stream and Stat(0) is its statistics.
  for (uint16_t seq = 300; seq < 310; ++seq) DeliverGood(peer, kRemoteSsrc, seq);

  uint8_t good[kBufSize];
  int goodLen = BuildRtp(good, kRemoteSsrc, 310, 0);
  ASSERT_EQ(peer.Protect(good, &goodLen), 0);
  uint8_t old[kBufSize];
  int oldLen = BuildRtp(old, kRemoteSsrc, 310 - 200, 0);  // outside the 128-packet window

  struct Case {
    const char* name;
    int32_t expected;
    // Points at the statistics field the case must raise by one. Null stands for a case whose
    // error code is not fixed here, where return value and result only have to agree.
    uint32_t AudioSrtpRecvStat::*counter;
    void (*mutate)(uint8_t* buf, int32_t* len);
  } cases[] = {
      {"tag bit flipped", srtp_err_status_auth_fail, &AudioSrtpRecvStat::authFailNum,
       [](uint8_t* b, int32_t* l) { b[*l - 1] ^= 0x01; }},
      {"payload bit flipped", srtp_err_status_auth_fail, &AudioSrtpRecvStat::authFailNum,
       [](uint8_t* b, int32_t*) { b[20] ^= 0x80; }},
      {"truncated by one", srtp_err_status_auth_fail, &AudioSrtpRecvStat::authFailNum,
       [](uint8_t*, int32_t* l) { *l -= 1; }},
      {"cut inside the tag", 0, nullptr, [](uint8_t*, int32_t* l) { *l = 12 + 5; }},
  };
  for (const Case& c : cases) {
    uint8_t buf[kBufSize];
    // Each case starts from the intact packet 310. A packet that fails authentication does not
    // enter the replay window, so the same sequence number can be tried again and is still
    // accepted afterwards.
    memcpy(buf, good, kBufSize);
    int32_t len = goodLen;
    c.mutate(buf, &len);
    AudioSrtpRecvStat before = Stat(0);
    int32_t result = -1;
    int32_t ret = srtp_.OXE_SrtpUnprotectRtp(buf, &len, nullptr, &result);
    EXPECT_NE(ret, 0) << c.name << ": a refused packet must not be reported as delivered";
    if (c.counter != nullptr) {
      EXPECT_EQ(ret, c.expected) << c.name;
      EXPECT_EQ(result, c.expected) << c.name;
      EXPECT_EQ(Stat(0).*c.counter, before.*c.counter + 1) << c.name;
      EXPECT_EQ(Stat(0).consecutiveErrors, before.consecutiveErrors + 1) << c.name;
    } else {
      EXPECT_EQ(ret, result) << c.name << ": the library's code is passed on";
    }
  }

  // The untouched packet still goes through, then its replay is refused.
  uint8_t buf[kBufSize];
  memcpy(buf, good, kBufSize);
  int32_t len = goodLen;
  ASSERT_EQ(srtp_.OXE_SrtpUnprotectRtp(buf, &len, nullptr, nullptr), 0);
  EXPECT_EQ(Stat(0).consecutiveErrors, 0u) << "a success ends the run";
  memcpy(buf, good, kBufSize);
  // The call above shortened the length to that of the plain packet, so it is restored along with
  // the bytes. The replay is then an exact repeat.
  len = goodLen;
  int32_t result = -1;
  EXPECT_EQ(srtp_.OXE_SrtpUnprotectRtp(buf, &len, nullptr, &result), srtp_err_status_replay_fail);
  EXPECT_EQ(result, srtp_err_status_replay_fail);
  EXPECT_EQ(Stat(0).replayFailNum, 1u);

  // The first peer has already sent 310, and libsrtp would refuse to protect 110 there as too old.
  // With 310 received, 110 lies 200 behind, outside the window of 128, so the holder reports it as
  // old and not as a repeat.
  Peer latePeer(kAes128Sha80, recvKey_, {}, true);  // its sender has not seen 310
  ASSERT_EQ(latePeer.Protect(old, &oldLen), 0);
  EXPECT_EQ(srtp_.OXE_SrtpUnprotectRtp(old, &oldLen, nullptr, &result), srtp_err_status_replay_old);
  EXPECT_EQ(Stat(0).replayOldNum, 1u);

  // RTCP: a flipped tag is refused with the library's code.
  uint8_t rtcp[kBufSize];
  int rtcpLen = BuildRtcp(rtcp, kRemoteSsrc, 3);
  ASSERT_EQ(peer.ProtectRtcp(rtcp, &rtcpLen), 0);
  // The last 10 bytes are the tag, so this changes the tag and not the report or its index.
  rtcp[rtcpLen - 2] ^= 0x10;
  EXPECT_EQ(srtp_.OXE_SrtpUnprotectRtcp(rtcp, &rtcpLen), srtp_err_status_auth_fail);
}

// ---- roll-over counter ----

TEST_F(AudioSrtpTest, RollOverAcrossSequenceWrapBothWays) {
  EnableBoth(kAes128Sha80);
  Peer peerRx(kAes128Sha80, sendKey_, {}, false);
  Peer peerTx(kAes128Sha80, recvKey_, {}, true);
  // Twelve packets cross the wrap: 65530 to 65535, then 0 to 5, as the 16-bit variable wraps by
  // itself. Both ends must raise the roll-over counter to 1 by themselves, or authentication fails
  // from sequence number 0 on.
  uint16_t seq = 65530;
  for (int i = 0; i < 12; ++i, ++seq) {
    uint8_t buf[kBufSize];
    int32_t len = BuildRtp(buf, kLocalSsrc, seq, 0);
    ASSERT_EQ(srtp_.OXE_SrtpProtectRtp(buf, &len, kBufSize), 0);
    ASSERT_EQ(peerRx.Unprotect(buf, &len), 0) << "seq " << seq;
    DeliverGood(peerTx, kRemoteSsrc, seq);
  }
  uint32_t roc = 0;
  ASSERT_EQ(srtp_get_stream_roc(peerRx.session(), kLocalSsrc, &roc), srtp_err_status_ok);
  EXPECT_EQ(roc, 1u) << "our sender rolled over";
  AudioSrtpRecvStat stat = Stat(0);
  EXPECT_EQ(stat.myRoc, 1u);
  EXPECT_EQ(stat.recvMaxSn, 5u);
  // The extended index is the roll-over counter times 65,536 plus the highest sequence number.
  EXPECT_EQ(stat.rocResult, 65536u + 5u);
  EXPECT_EQ(stat.packets, 12u);
  EXPECT_EQ(stat.lastSn, 5u);
}

// The sender's roll-over counter jumps to 3 while the receiver still assumes 0, so the first
// attempt on packet 101 cannot authenticate. The holder then has to find the right counter and
// open the same packet.
TEST_F(AudioSrtpTest, CounterSearchFindsSenderThreeAhead) {
  EnableBoth(kAes128Sha80);
  Peer peerTx(kAes128Sha80, recvKey_, {}, true);
  DeliverGood(peerTx, kRemoteSsrc, 100);
  ASSERT_EQ(srtp_set_stream_roc(peerTx.session(), kRemoteSsrc, 3), srtp_err_status_ok);

  uint8_t plain[kBufSize];
  uint8_t buf[kBufSize];
  int32_t plainLen = BuildRtp(plain, kRemoteSsrc, 101, 0);
  memcpy(buf, plain, kBufSize);
  int len = plainLen;
  ASSERT_EQ(peerTx.Protect(buf, &len), 0);
  int32_t result = -1;
  // The return value tells how the packet ended, while the result keeps the code of the first
  // attempt. A caller must go by the return value to decide whether the packet is good.
  EXPECT_EQ(srtp_.OXE_SrtpUnprotectRtp(buf, &len, nullptr, &result), 0);
  EXPECT_EQ(result, srtp_err_status_auth_fail) << "the first try failed";
  EXPECT_EQ(len, plainLen) << "the unprotected length is taken over";
  EXPECT_EQ(memcmp(buf, plain, plainLen), 0);
  EXPECT_EQ(Stat(0).consecutiveErrors, 0u);
  DeliverGood(peerTx, kRemoteSsrc, 102);  // and the stream stays on counter 3
}

// ---- recovery of failing receive sessions ----

class AudioSrtpRecovery : public AudioSrtpTest {
 protected:
  void SetUp() override {
    AudioSrtpTest::SetUp();
    EnableBoth(kAes128Sha80);
    // The good packet binds block 0, so the failures that follow are counted there and a later
    // recovery has a working session to start from.
    DeliverGood(peer_, kRemoteSsrc, 10);
    bad_len_ = BuildRtp(bad_, kRemoteSsrc, 11, 0);
    ASSERT_EQ(peer_.Protect(bad_, &bad_len_), 0);
    // Spoils the tag of packet 11. That number is never accepted, so each repeat fails as an
    // authentication error and not as a replay.
    bad_[bad_len_ - 1] ^= 0xFF;
  }
  // Delivers the forged packet once, `stepMs` after the previous one; answers
  // whether the rejoin flag was raised.
  bool Fail(uint64_t stepMs) {
    g_clock.AdvanceMs(stepMs);
    uint8_t buf[kBufSize];
    // A fresh copy each time, because unprotecting works in place and may change the buffer and
    // its length.
    memcpy(buf, bad_, kBufSize);
    int32_t len = bad_len_;
    uint32_t rejoin = 0;
    int32_t result = 0;
    EXPECT_NE(srtp_.OXE_SrtpUnprotectRtp(buf, &len, &rejoin, &result), 0);
    EXPECT_EQ(result, srtp_err_status_auth_fail);
    return rejoin != 0;
  }

  // Built after the base class members, so recvKey_ is already filled when the peer copies it.
  Peer peer_{kAes128Sha80, recvKey_, {}, true};
  uint8_t bad_[kBufSize];
  int bad_len_ = 0;
};

// The 300 failures take 1.5 s, well inside the five-second limit, so the count alone decides. The
// flag goes up once at 250 and not again by 300, because the run starts anew; the total of
// failures keeps growing.
TEST_F(AudioSrtpRecovery, DefaultItemsRaiseRejoinAtThe250thFailure) {
  std::vector<uint32_t> raised;
  for (uint32_t n = 1; n <= 300; ++n) {
    if (Fail(5)) raised.push_back(n);
  }
  EXPECT_EQ(raised, std::vector<uint32_t>{250});
  EXPECT_EQ(Stat(0).recoverAttempts, 0u);
  EXPECT_EQ(Stat(0).authFailNum, 300u);
}

// With re-creation switched on, each 250 failures use up one attempt instead of asking for a
// rejoin. After the third attempt at 750 the next failure raises the flag and sets the attempts
// back to 0. At 3 ms a step, 760 failures take about 2.3 s, so the time limit plays no part.
TEST_F(AudioSrtpRecovery, Item30RecreatesAt250And500And750ThenRejoinsAt751) {
  WujSetGlobalInt32Cfg(kCfgSrtpRecoverRecreate, 1);
  std::vector<uint32_t> raised;
  std::vector<uint32_t> attemptsAfter;
  for (uint32_t n = 1; n <= 760; ++n) {
    if (Fail(3)) raised.push_back(n);
    if (n == 249 || n == 250 || n == 500 || n == 750) attemptsAfter.push_back(Stat(0).recoverAttempts);
  }
  EXPECT_EQ(attemptsAfter, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(raised, std::vector<uint32_t>{751});
  EXPECT_EQ(Stat(0).recoverAttempts, 0u);
  // The re-created session takes the sender's good packets again.
  DeliverGood(peer_, kRemoteSsrc, 12);
  EXPECT_EQ(Stat(0).consecutiveErrors, 0u);
}

// The enable item outranks the re-create item: the 250th failure asks for a rejoin at once, as
// with the default items.
TEST_F(AudioSrtpRecovery, Item3OffMeansRejoinEvenWithItem30) {
  WujSetGlobalInt32Cfg(kCfgSrtpRecoverEnable, 0);
  WujSetGlobalInt32Cfg(kCfgSrtpRecoverRecreate, 1);
  std::vector<uint32_t> raised;
  for (uint32_t n = 1; n <= 260; ++n) {
    if (Fail(5)) raised.push_back(n);
  }
  EXPECT_EQ(raised, std::vector<uint32_t>{250});
}

TEST_F(AudioSrtpRecovery, ShortRunIsForgivenAfterFiveSeconds) {
  // Forty failures at 10 ms span 390 ms. The next one comes 5,390 ms after the first, past the
  // limit but with only 41 failures, so the run is dropped and its start is cleared to 0.
  for (uint32_t n = 1; n <= 40; ++n) EXPECT_FALSE(Fail(10));
  EXPECT_EQ(Stat(0).consecutiveErrors, 40u);
  EXPECT_FALSE(Fail(5000)) << "more than 5 s after the run began";
  AudioSrtpRecvStat stat = Stat(0);
  EXPECT_EQ(stat.consecutiveErrors, 0u);
  EXPECT_EQ(stat.errWindowStart, 0u);
  EXPECT_EQ(stat.authFailNum, 41u) << "the failure itself is still counted";
}

// The counterpart of the test above: about the same time passes, but 61 failures are too many to
// forgive, so the flag is raised long before 250.
TEST_F(AudioSrtpRecovery, LongSlowRunRecoversAfterFiveSeconds) {
  for (uint32_t n = 1; n <= 60; ++n) EXPECT_FALSE(Fail(10));
  EXPECT_TRUE(Fail(5000)) << "61 failures over more than 5 s";
}

// ---- concurrency ----

TEST_F(AudioSrtpTest, BlocksWorkInParallelFromSeveralThreads) {
  EnableBoth(kAes128Sha80);
  constexpr int kPackets = 300;
  constexpr int kReceivers = 4;
  // The workers only count failures, and the test thread judges the sum after joining them.
  std::atomic<int> failures{0};
  // Holds the workers back until all of them exist, so that their first packets, which bind the
  // blocks, really meet.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;

  threads.emplace_back([&] {  // RTP send
    // Each worker has peers of its own, because a libsrtp session must not be used from two
    // threads at once. The holder is the one object they share.
    Peer peerRx(kAes128Sha80, sendKey_, {}, false);
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kPackets; ++i) {
      uint8_t buf[kBufSize];
      int32_t len = BuildRtp(buf, kLocalSsrc, static_cast<uint16_t>(i), 0);
      if (srtp_.OXE_SrtpProtectRtp(buf, &len, kBufSize) != 0 || peerRx.Unprotect(buf, &len) != 0) {
        failures++;
      }
    }
  });
  threads.emplace_back([&] {  // RTCP both ways
    // RTCP runs both ways beside the RTP workers and under the same keys, so its blocks must
    // neither wait for the RTP ones forever nor disturb them.
    Peer peerRx(kAes128Sha80, sendKey_, {}, false);
    Peer peerTx(kAes128Sha80, recvKey_, {}, true);
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kPackets; ++i) {
      uint8_t buf[kBufSize];
      int32_t len = BuildRtcp(buf, kLocalSsrc, static_cast<uint8_t>(i));
      if (srtp_.OXE_SrtpProtectRtcp(buf, &len, kBufSize) != 0 ||
          peerRx.UnprotectRtcp(buf, &len) != 0) {
        failures++;
      }
      len = BuildRtcp(buf, kRemoteSsrc, static_cast<uint8_t>(i));
      if (peerTx.ProtectRtcp(buf, &len) != 0 || srtp_.OXE_SrtpUnprotectRtcp(buf, &len) != 0) {
        failures++;
      }
    }
  });
  for (int r = 0; r < kReceivers; ++r) {
    threads.emplace_back([&, r] {  // one remote SSRC each, bound concurrently
      Peer peerTx(kAes128Sha80, recvKey_, {}, true);
      // A separate SSRC for each worker, 5000 to 5003, so four first packets compete for free
      // blocks at the same time.
      uint32_t ssrc = 5000 + static_cast<uint32_t>(r);
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kPackets; ++i) {
        uint8_t buf[kBufSize];
        int32_t len = BuildRtp(buf, ssrc, static_cast<uint16_t>(i + 1), 0);
        if (peerTx.Protect(buf, &len) != 0 ||
            srtp_.OXE_SrtpUnprotectRtp(buf, &len, nullptr, nullptr) != 0) {
          failures++;
        }
      }
    });
  }
  threads.emplace_back([&] {  // statistics reader
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kPackets; ++i) {
      AudioSrtpRecvStat stat;
      // Reads blocks that are being bound or updated at that moment. The values are not checked
      // here; the call just has to run beside the writers.
      srtp_.CopyRecvStat(static_cast<uint32_t>(i % kAudioSrtpRecvBlocks), &stat);
    }
  });
  go = true;
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(failures.load(), 0);
  // Which sender gets which block depends on timing, so the test asks for four different indexes
  // from 0 to 3 and not for a fixed order.
  std::vector<bool> used(kAudioSrtpRecvBlocks, false);
  for (int r = 0; r < kReceivers; ++r) {
    uint32_t index = srtp_.FindRecvBlock(5000 + static_cast<uint32_t>(r));
    ASSERT_LT(index, kReceivers + 0u);
    EXPECT_FALSE(used[index]) << "two SSRCs share block " << index;
    used[index] = true;
    // A lost update in the statistics would leave fewer than 300 packets here.
    EXPECT_EQ(Stat(index).packets, static_cast<uint32_t>(kPackets));
  }
}

// ---- no allocation per packet ----

TEST_F(AudioSrtpTest, PacketPathsDoNotAllocateAfterSetUp) {
  std::vector<uint8_t> mki = MakeMki(4);
  EnableBoth(kAes128Sha80, mki);
  // A second holder receives what the first one sends.
  CRTCAudioSrtp receiver;
  // The receiver takes the sender's key and MKI, so packets go from one holder to the other
  // without a peer, whose own allocations would blur the count.
  OXE_SRTP_PARAMS recv = Params(kAes128Sha80, sendKey_, mki);
  ASSERT_EQ(receiver.OXE_EnableSvcSrtp(&recv, 0), 0);
  uint8_t buf[kBufSize];
  // The first packet runs outside the measured part, because libsrtp allocates the stream when it
  // first sees an SSRC.
  int32_t len = BuildRtp(buf, kLocalSsrc, 1, 0);
  ASSERT_EQ(srtp_.OXE_SrtpProtectRtp(buf, &len, kBufSize), 0);
  ASSERT_EQ(receiver.OXE_SrtpUnprotectRtp(buf, &len, nullptr, nullptr), 0);  // binds the block

  // Return codes are summed instead of asserted in the loop, so that no test macro runs inside the
  // measured part. Any refusal makes the sum differ from 0.
  int failures = 0;
  rtc_testing::AllocScope scope;
  for (uint16_t seq = 2; seq < 200; ++seq) {
    len = BuildRtp(buf, kLocalSsrc, seq, seq * 960u);
    failures += srtp_.OXE_SrtpProtectRtp(buf, &len, kBufSize);
    failures += receiver.OXE_SrtpUnprotectRtp(buf, &len, nullptr, nullptr);
    len = BuildRtcp(buf, kLocalSsrc, static_cast<uint8_t>(seq));
    failures += srtp_.OXE_SrtpProtectRtcp(buf, &len, kBufSize);
    failures += receiver.OXE_SrtpUnprotectRtcp(buf, &len);
  }
  EXPECT_EQ(rtc_testing::AllocationsBesideCLibraries(scope.Count()), 0u);
  EXPECT_EQ(failures, 0);
  receiver.OXE_DisableSvcSrtp(0);
}

// ---- logs ----

std::string Hex(const std::vector<uint8_t>& bytes, const char* format) {
  std::string out;
  // Room for two hex digits and the terminator. The format must print one byte as two digits, as
  // "%02x" and "%02X" do.
  char two[4];
  for (uint8_t b : bytes) {
    snprintf(two, sizeof(two), format, b);
    out += two;
  }
  return out;
}

TEST_F(AudioSrtpTest, LogLinesCarryNoKeyBytes) {
  rtc_testing::TempDir dir("asrtp_log");
  ASSERT_EQ(MediaLog_Init(3, 1024, dir.dir().c_str()), 0);
  std::vector<uint8_t> mki = MakeMki(4);
  EnableBoth(kAes128Sha80, mki);
  Peer peer(kAes128Sha80, recvKey_, mki, true);
  DeliverGood(peer, kRemoteSsrc, 1);
  uint8_t buf[kBufSize];
  int len = BuildRtp(buf, kRemoteSsrc, 2, 0);
  ASSERT_EQ(peer.Protect(buf, &len), 0);
  // The spoilt tag makes the next call fail, so the log also holds what is written for a refused
  // packet, besides enable, session restart and disable.
  buf[len - 1] ^= 1;
  srtp_.OXE_SrtpUnprotectRtp(buf, &len, nullptr, nullptr);
  srtp_.OXE_SrtpReinitRecvSession(kRemoteSsrc);
  srtp_.OXE_DisableSvcSrtp(0);
  srtp_.OXE_DisableSvcSrtp(1);
  // Lines must have reached the file before it is read, so the flush comes first and may take up
  // to five seconds.
  ASSERT_TRUE(LogFlushForTest(5000));
  std::string text = rtc_testing::ReadFile(dir.File("qel_media.txt"));
  MediaLog_UnInit();

  // Without these two checks an empty or missing log would pass the search for key bytes below.
  ASSERT_NE(text.find("EnableSvcSrtp bSend:1"), std::string::npos) << "the log was written";
  ASSERT_NE(text.find("OXE_SrtpReinitRecvSession Ssrc("), std::string::npos);
  for (const std::vector<uint8_t>* key : {&sendKey_, &recvKey_}) {
    // Eight bytes are enough to find a key printed just in part, yet long enough that a chance
    // match is very unlikely. The search covers raw bytes and hex in both cases.
    std::vector<uint8_t> part(key->begin(), key->begin() + 8);
    EXPECT_EQ(text.find(std::string(part.begin(), part.end())), std::string::npos) << "raw key";
    EXPECT_EQ(text.find(Hex(part, "%02x")), std::string::npos) << "hex key";
    EXPECT_EQ(text.find(Hex(part, "%02X")), std::string::npos) << "hex key";
  }
}

// ---- locks ----

TEST(AudioSrtpLocks, MissingLockRefusesToEnable) {
  if (!rtc_testing::NothrowFailScope::Supported()) GTEST_SKIP() << "allocation failures cannot be injected";
  std::unique_ptr<CRTCAudioSrtp> made;
  {
    // Covers the constructor alone. Once the scope ends allocations work again, so the refusals
    // below come from the missing locks and not from a later shortage.
    rtc_testing::NothrowFailScope fail;  // the block locks cannot be made
    made.reset(new CRTCAudioSrtp());
  }
  CRTCAudioSrtp& srtp = *made;
  EXPECT_FALSE(srtp.LocksReady());
  OXE_SRTP_PARAMS p = Params(kAes128Sha80, MakeKey(3), {});
  // Enabling has to fail as a whole, and the protect call below confirms that the holder stays
  // without a send session.
  EXPECT_NE(srtp.OXE_EnableSvcSrtp(&p, 1), 0);
  uint8_t buf[kBufSize];
  int32_t len = BuildRtp(buf, kLocalSsrc, 1, 0);
  EXPECT_EQ(srtp.OXE_SrtpProtectRtp(buf, &len, kBufSize), 1);
}

}  // namespace
}  // namespace rtc_audio_srtp_test
