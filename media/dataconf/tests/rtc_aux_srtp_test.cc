// The aux SRTP context: the suites and refusals as one table, every protected
// packet checked by an independent libsrtp session, and one packet checked
// byte for byte against a model of RFC 3711 (itself checked against the RFC's
// Appendix B vectors) with the openssl command line computing the cipher and
// the tag.
#include "media/dataconf/rtc_aux_srtp.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <srtp2/srtp.h>

#include "media/common/srtp_library.h"
#include "media/testing/media_test_support.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace aux_srtp_test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSsrc = 0x11223344u;
// 30 bytes are a 16-byte AES-128 master key followed by a 14-byte master salt; the openssl test
// splits the key at that point.
constexpr uint32_t kKeyLen = 30;

// Two digits make one byte. An odd last digit is dropped, and strtoul turns a pair that is not hex
// into 0 instead of reporting it.
Bytes Hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
  }
  return out;
}

// The digits are lowercase with the high nibble first. The comparisons with the RFC vectors and
// with openssl output are plain string comparisons, so they depend on this.
std::string ToHex(const uint8_t* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xF]);
  }
  return out;
}
std::string ToHex(const Bytes& data) { return ToHex(data.data(), data.size()); }

// Deterministic, so a test can rebuild a record's key from its seed alone. Values wrap modulo 256:
// seed 5 starts with 5 * 31 + 1 = 156, then 163. Neighbouring seeds differ by 31 in every byte.
Bytes KeyBytes(uint32_t seed, uint32_t length) {
  Bytes key(length);
  for (uint32_t i = 0; i < length; ++i) key[i] = static_cast<uint8_t>(seed * 31 + i * 7 + 1);
  return key;
}

AuxSrtpDirRecord Dir(int32_t suite, uint32_t seed, uint32_t keyLen = kKeyLen) {
  AuxSrtpDirRecord dir{};
  dir.suite = suite;
  // The copy is limited to the size of the key field, while keyLen below keeps the requested
  // value. A record can therefore announce 33 bytes without this helper writing past the field.
  const Bytes key = KeyBytes(seed, keyLen < sizeof(dir.key) ? keyLen : sizeof(dir.key));
  std::memcpy(dir.key, key.data(), key.size());
  dir.keyLen = keyLen;
  return dir;
}

// Send keys from `seed`, receive keys from `seed + 1`.
AuxSrtpRecord Record(int32_t suite, uint32_t seed, uint32_t keyLen = kKeyLen) {
  // The directions get different keys, so code that mixed them up would fail against a peer that
  // holds only one of them.
  AuxSrtpRecord record{};
  record.send = Dir(suite, seed, keyLen);
  record.recv = Dir(suite, seed + 1, keyLen);
  return record;
}

Bytes RtpPacket(uint32_t ssrc, uint16_t seq, uint32_t payloadLen) {
  Bytes packet(12 + payloadLen);
  // Version 2 with no padding, extension or CSRC entries, which fixes the header at 12 bytes. The
  // payload offsets used throughout the tests rely on that.
  packet[0] = 0x80;
  packet[1] = 96;
  packet[2] = static_cast<uint8_t>(seq >> 8);
  packet[3] = static_cast<uint8_t>(seq);
  const uint32_t ts = 90000u + seq * 3000u;
  for (int i = 0; i < 4; ++i) packet[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) packet[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  // The payload depends on the sequence number, so a packet returned in place of its neighbour
  // would not compare equal. For seq 100 the first bytes are 100, 113, 126.
  for (uint32_t i = 0; i < payloadLen; ++i) packet[12 + i] = static_cast<uint8_t>(i * 13 + seq);
  return packet;
}

// A sender report without report blocks (28 bytes).
Bytes RtcpSenderReport(uint32_t ssrc) {
  Bytes packet(28, 0);
  packet[0] = 0x80;
  packet[1] = 200;
  // RTCP counts its length in 32-bit words minus one: 28 / 4 - 1 = 6.
  packet[3] = 6;
  for (int i = 0; i < 4; ++i) packet[4 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  for (size_t i = 8; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i);
  return packet;
}

// The other end: a libsrtp session built with the library's own policy
// helpers from the suite and the key bytes.
class Peer {
 public:
  // The caller chooses the key and the direction: a peer that checks sent packets is inbound and
  // takes this side's send key, a peer that feeds the receive path is outbound and takes the
  // receive key.
  Peer(int32_t suite, const Bytes& key, bool outbound) : key_(key) {
    // Zero padding gives libsrtp a buffer longer than the 30 bytes its policy asks for.
    key_.resize(64, 0);
    srtp_policy_t policy;
    // Zeroing also leaves the policy's next pointer null, which ends the policy list after this
    // one entry.
    std::memset(&policy, 0, sizeof(policy));
    SetCrypto(suite, &policy.rtp);
    SetCrypto(suite, &policy.rtcp);
    // A wildcard policy lets one session serve several SSRCs, each with its own rollover counter
    // and replay state. The direction has to match the calls made later: protect for outbound,
    // unprotect for inbound.
    policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
    policy.window_size = 4096;
    policy.key = key_.data();
    // A constructor cannot return the failure, so it is kept here and the tests assert ok() before
    // using the session.
    ok_ = srtp_create(&session_, &policy) == srtp_err_status_ok;
  }
  ~Peer() {
    if (session_ != nullptr) srtp_dealloc(session_);
  }
  // A copy would hold the same session handle and release it a second time.
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool ok() const { return ok_; }
  // Unprotects a copy; empty when libsrtp refuses it.
  Bytes UnprotectRtp(const uint8_t* data, uint32_t length) { return Run(data, length, false); }
  Bytes UnprotectRtcp(const uint8_t* data, uint32_t length) { return Run(data, length, true); }
  Bytes ProtectRtp(const Bytes& plain) {
    Bytes buffer(plain);
    // srtp_protect works in place and appends the tag, so the buffer needs room for the trailer
    // before the call. The length goes in as the plain size and comes back as the protected size.
    buffer.resize(plain.size() + SRTP_MAX_TRAILER_LEN);
    int length = static_cast<int>(plain.size());
    if (srtp_protect(session_, buffer.data(), &length) != srtp_err_status_ok) return {};
    buffer.resize(static_cast<size_t>(length));
    return buffer;
  }

 private:
  // Used for RTP and RTCP alike, so a suite with a short tag has it on both. That is why the table
  // needs only one tag length per suite.
  static void SetCrypto(int32_t suite, srtp_crypto_policy_t* crypto) {
    switch (suite) {
      case 1:
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(crypto);
        break;
      case 2:
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(crypto);
        break;
      default:
        // Covers suites 3 and 4, and also the unknown suite 9, whose peer is created but never
        // given a packet. The key length is set to 30 even without a cipher, because the
        // authentication key is still derived from the master key and salt.
        srtp_crypto_policy_set_null_cipher_hmac_sha1_80(crypto);
        crypto->cipher_key_len = static_cast<int>(kKeyLen);
        if (suite == 4) crypto->auth_tag_len = 4;
        break;
    }
  }
  // libsrtp unprotects in place, so the work is done on a copy and the caller's packet stays as
  // sent. An empty result clearly means refusal, since an accepted packet has at least its header.
  // Replay state advances with each accepted packet, so the same one cannot be checked twice on
  // one peer.
  Bytes Run(const uint8_t* data, uint32_t length, bool rtcp) {
    Bytes buffer(data, data + length);
    int plain = static_cast<int>(length);
    const srtp_err_status_t status = rtcp ? srtp_unprotect_rtcp(session_, buffer.data(), &plain)
                                          : srtp_unprotect(session_, buffer.data(), &plain);
    if (status != srtp_err_status_ok) return {};
    buffer.resize(static_cast<size_t>(plain));
    return buffer;
  }

  Bytes key_;
  srtp_t session_ = nullptr;
  bool ok_ = false;
};

class AuxSrtpTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the fixture. Neither Peer nor the tests initialise libsrtp
  // themselves.
  static void SetUpTestSuite() { ASSERT_EQ(OXE_SvcSrtpInit(), 0); }
  static void TearDownTestSuite() { OXE_SvcSrtpUninit(); }
};

// ---- the suites, the refusals and the per-packet switches ----

enum class Outcome { kProtected, kPlain, kRefused };

// The rows of kCases are positional: inputs first, expectations after them. A new field must be
// added at the same place in every row.
struct SrtpCase {
  const char* name;
  int32_t suite;
  uint32_t keyLen;
  // False passes a null holder to the constructor, the case in which there is nothing to carry the
  // SRTP session.
  bool holder;
  bool rekey;          // enable once with other keys first, then with these
  bool sendOffRecvOn;  // per-packet switches forced after the enable
  // Expected:
  int32_t enableResult;
  int32_t cipherType;  // of the holder's parameters for the send half
  int32_t authType;
  // Also the number of bytes by which a protected RTP packet grows.
  int32_t tagLen;
  // Judged by the first key byte being nonzero, which works because the test's seed gives 156
  // there.
  bool keyInParams;
  bool sendOn;
  bool recvOn;
  Outcome rtp;
  Outcome rtcp;
  // Checked only for rows whose RTP outcome is kProtected; elsewhere the value has no effect.
  bool encrypted;  // payload bytes differ on the wire
};

// The two parameter refusals differ in what is filled: suite 9 leaves cipher, authentication and
// tag at 0 but still has the key, while the 33-byte key leaves 1, 3 and 10 in place and the key
// field empty. The last row shows that switching send off lets RTP through plain while RTCP is
// still protected.
const SrtpCase kCases[] = {
    {"suite 1: AES-CM with an 80-bit tag", 1, kKeyLen, true, false, false,
     kDataConfOk, 1, 3, 10, true, true, true, Outcome::kProtected, Outcome::kProtected, true},
    {"suite 2: AES-CM with a 32-bit tag", 2, kKeyLen, true, false, false,
     kDataConfOk, 1, 3, 4, true, true, true, Outcome::kProtected, Outcome::kProtected, true},
    {"suite 3: no cipher, HMAC-SHA1 with a 10-byte tag", 3, kKeyLen, true, false, false,
     kDataConfOk, 0, 3, 10, true, true, true, Outcome::kProtected, Outcome::kProtected, false},
    {"suite 4: no cipher, HMAC-SHA1 with a 4-byte tag", 4, kKeyLen, true, false, false,
     kDataConfOk, 0, 3, 4, true, true, true, Outcome::kProtected, Outcome::kProtected, false},
    {"suite 9 is refused and nothing leaves unprotected", 9, kKeyLen, true, false, false,
     kDataConfErr, 0, 0, 0, true, false, false, Outcome::kRefused, Outcome::kRefused, false},
    {"a 33-byte key is refused", 1, 33, true, false, false,
     kDataConfErr, 1, 3, 10, false, false, false, Outcome::kRefused, Outcome::kRefused, false},
    {"without a holder the enable and the packets fail", 1, kKeyLen, false, false, false,
     kDataConfErr, 1, 3, 10, true, false, false, Outcome::kRefused, Outcome::kRefused, false},
    {"new keys on an enabled object take effect", 1, kKeyLen, true, true, false,
     kDataConfOk, 1, 3, 10, true, true, true, Outcome::kProtected, Outcome::kProtected, true},
    {"receive on, send off: RTP plain, RTCP protected", 1, kKeyLen, true, false, true,
     kDataConfOk, 1, 3, 10, true, false, true, Outcome::kPlain, Outcome::kProtected, true},
};

TEST_F(AuxSrtpTest, SuitesRefusalsAndSwitches) {
  constexpr uint32_t kSeed = 5;
  for (const SrtpCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const AuxSrtpRecord record = Record(c.suite, kSeed, c.keyLen);

    // Not initialised here on purpose of the checks below: in the 33-byte case the zero first key
    // byte has to come from FillSrtpParams itself.
    OXE_V_SRTP_PARAMS params;
    CRTCDataConfAuxSrtp::FillSrtpParams(record.send, &params);
    EXPECT_EQ(params.iCipherType, c.cipherType);
    EXPECT_EQ(params.iAuthType, c.authType);
    EXPECT_EQ(params.iAuthTagLen, c.tagLen);
    EXPECT_EQ(params.uiWindowSize, kAuxSrtpReplayWindow);
    EXPECT_EQ(params.aucSrtpKey[0] != 0, c.keyInParams) << "key field after the copy";

    CRTCDataConfAuxSrtp srtp(c.holder ? CRTCVideoSrtp::Create() : nullptr);
    if (c.rekey) {
      // Seed 45 gives other keys than seed 5. If the first enable stayed in force, the peer, which
      // knows only the seed 5 key, would refuse the packets.
      const AuxSrtpRecord old = Record(c.suite, kSeed + 40, c.keyLen);
      ASSERT_EQ(srtp.EnableSRTP(&old), kDataConfOk);
    }
    EXPECT_EQ(srtp.EnableSRTP(&record), c.enableResult);
    // Has to follow the enable, which turns both switches on when it succeeds.
    if (c.sendOffRecvOn) srtp.SetSwitchesForTesting(false, true);
    EXPECT_EQ(srtp.SendOn(), c.sendOn);
    EXPECT_EQ(srtp.RecvOn(), c.recvOn);

    // The peer receives what this side sends: this side's send keys.
    Peer peer(c.suite, KeyBytes(kSeed, kKeyLen), false);
    ASSERT_TRUE(peer.ok());

    uint8_t work[kAuxSrtpWorkBufferSize];
    const Bytes rtp = RtpPacket(kSsrc, 100, 200);
    // out and length are both input and output. They start at the plain packet; after protection
    // out points into work, and when protection is off it still points at the input.
    const uint8_t* out = rtp.data();
    uint32_t length = static_cast<uint32_t>(rtp.size());
    const int32_t rtpResult = srtp.EncryptRtpPacket(kSsrc, work, sizeof(work), &out, &length);
    switch (c.rtp) {
      case Outcome::kProtected: {
        ASSERT_EQ(rtpResult, kDataConfOk);
        EXPECT_EQ(out, work);
        // For suite 1 this is 12 + 200 + 10 = 222 bytes.
        EXPECT_EQ(length, rtp.size() + static_cast<uint32_t>(c.tagLen));
        // Compared from offset 12 because SRTP leaves the RTP header readable under every suite.
        EXPECT_EQ(std::memcmp(out + 12, rtp.data() + 12, 200) != 0, c.encrypted) << "payload on the wire";
        EXPECT_EQ(peer.UnprotectRtp(out, length), rtp) << "independent libsrtp session";
        break;
      }
      case Outcome::kPlain:
        EXPECT_EQ(rtpResult, kDataConfOk);
        EXPECT_EQ(out, rtp.data());
        EXPECT_EQ(length, rtp.size());
        break;
      case Outcome::kRefused:
        EXPECT_NE(rtpResult, kDataConfOk) << "an unprotected packet must not be handed on";
        break;
    }

    const Bytes rtcp = RtcpSenderReport(kSsrc);
    // The RTP call may have moved out and changed length, so both are set again.
    out = rtcp.data();
    length = static_cast<uint32_t>(rtcp.size());
    const int32_t rtcpResult = srtp.EncryptRtcpPacket(work, sizeof(work), &out, &length);
    if (c.rtcp == Outcome::kProtected) {
      ASSERT_EQ(rtcpResult, kDataConfOk);
      // SRTCP adds a 4-byte word with the encryption flag and packet index before the tag: 28 + 4
      // + 10 = 42 bytes for suite 1, 36 for suite 2.
      EXPECT_EQ(length, rtcp.size() + 4 + static_cast<uint32_t>(c.tagLen));
      EXPECT_EQ(peer.UnprotectRtcp(out, length), rtcp) << "independent libsrtp session";
    } else {
      EXPECT_NE(rtcpResult, kDataConfOk);
    }
  }
}

TEST_F(AuxSrtpTest, KeyIsNeverLoggedAndRekeyIsLogged) {
  media_testing::LogCapture log;
  CRTCDataConfAuxSrtp srtp;
  AuxSrtpRecord record = Record(1, 9);
  // A recognisable key: its bytes in hex or Base64 must not appear.
  const char kMarker[] = "KEYMATERIALxyzKEYMATERIALxyzAB";
  // The marker is exactly 30 characters, so the whole key field in use is recognisable and the
  // terminating null is not copied.
  std::memcpy(record.send.key, kMarker, kKeyLen);
  ASSERT_EQ(srtp.EnableSRTP(&record), kDataConfOk);
  // The second enable and the 33-byte key below exist to reach the "already enabled" and failed
  // copy log lines, so those paths are searched for key bytes too.
  ASSERT_EQ(srtp.EnableSRTP(&record), kDataConfOk);
  AuxSrtpRecord longKey = Record(1, 9, 33);
  EXPECT_EQ(srtp.EnableSRTP(&longKey), kDataConfErr);

  const std::string text = log.Text();
  EXPECT_EQ(text.find("KEYMATERIAL"), std::string::npos);
  EXPECT_EQ(text.find("S0VZTUFURVJJQUx"), std::string::npos) << "Base64 of the key";
  // Eight bytes are enough to recognise the key in lowercase hex, even if a log line printed only
  // its beginning.
  EXPECT_EQ(text.find(ToHex(reinterpret_cast<const uint8_t*>(kMarker), 8)), std::string::npos);
  // These lines must be present, which also proves that the capture works; with an empty log the
  // searches above would pass without meaning anything.
  EXPECT_NE(text.find("srtp key length: 30"), std::string::npos);
  EXPECT_NE(text.find("has already enabled"), std::string::npos);
  EXPECT_NE(text.find("memcpy_s failed"), std::string::npos);
}

// ---- both directions against libsrtp over many packets ----

TEST_F(AuxSrtpTest, EveryPacketRoundTripsWithAnIndependentSession) {
  CRTCDataConfAuxSrtp srtp;
  const AuxSrtpRecord record = Record(1, 21);
  ASSERT_EQ(srtp.EnableSRTP(&record), kDataConfOk);
  // Record(1, 21) sends with seed 21 and receives with seed 22, so the receiver takes the first
  // and the sender the second.
  Peer receiver(1, KeyBytes(21, kKeyLen), false);
  Peer sender(1, KeyBytes(22, kKeyLen), true);
  ASSERT_TRUE(receiver.ok() && sender.ok());

  // Two SSRCs, the sequence numbers running through the 16-bit wrap.
  uint8_t work[kAuxSrtpWorkBufferSize];
  for (uint32_t i = 0; i < 300; ++i) {
    const uint32_t ssrc = (i % 3 == 0) ? kSsrc : kSsrc + 1;
    // The cast wraps the sequence number at i = 136 (65400 + 136 = 65536, sent as 0). Both SSRCs
    // have packets on each side of the wrap, so each needs its rollover counter raised to 1 at
    // both ends. Payload sizes run between 1 and 1400 bytes.
    const Bytes rtp = RtpPacket(ssrc, static_cast<uint16_t>(65400 + i), 1 + (i * 37) % 1400);
    const uint8_t* out = rtp.data();
    uint32_t length = static_cast<uint32_t>(rtp.size());
    ASSERT_EQ(srtp.EncryptRtpPacket(ssrc, work, sizeof(work), &out, &length), kDataConfOk) << i;
    ASSERT_EQ(receiver.UnprotectRtp(out, length), rtp) << "packet " << i;
  }
  for (uint32_t i = 0; i < 20; ++i) {
    // The plain report is the same every time. The receiver still accepts all 20 because each
    // protected copy carries its own SRTCP index.
    const Bytes rtcp = RtcpSenderReport(kSsrc);
    const uint8_t* out = rtcp.data();
    uint32_t length = static_cast<uint32_t>(rtcp.size());
    ASSERT_EQ(srtp.EncryptRtcpPacket(work, sizeof(work), &out, &length), kDataConfOk);
    ASSERT_EQ(receiver.UnprotectRtcp(out, length), rtcp) << "report " << i;
  }

  // Receive direction: the peer protects, this side unprotects in place.
  for (uint32_t i = 0; i < 50; ++i) {
    const Bytes plain = RtpPacket(0x55667788u, static_cast<uint16_t>(7 + i), 300);
    Bytes wire = sender.ProtectRtp(plain);
    ASSERT_FALSE(wire.empty());
    // Offset 20 lies in the encrypted payload, so one flipped bit makes the tag check fail. It is
    // done to the last packet, after 49 good ones have shown that the keys fit.
    if (i == 49) wire[20] ^= 1;  // a forged packet
    uint32_t length = static_cast<uint32_t>(wire.size());
    const int32_t result = srtp.DecryptRtpPacket(0x55667788u, wire.data(), &length);
    if (i == 49) {
      EXPECT_NE(result, kDataConfOk) << "a forged packet must not pass";
    } else {
      ASSERT_EQ(result, kDataConfOk) << i;
      // Decryption shortens length but not the vector; the 10 tag bytes have to be cut off before
      // comparing.
      wire.resize(length);
      ASSERT_EQ(wire, plain) << i;
    }
  }

  // After a disable nothing is protected any more, and nothing is refused.
  ASSERT_EQ(srtp.DisableSRTP(), kDataConfOk);
  const Bytes rtp = RtpPacket(kSsrc, 5, 40);
  const uint8_t* out = rtp.data();
  uint32_t length = static_cast<uint32_t>(rtp.size());
  EXPECT_EQ(srtp.EncryptRtpPacket(kSsrc, work, sizeof(work), &out, &length), kDataConfOk);
  // The unchanged pointer shows the packet passed through plain. A deliberate disable thus differs
  // from a failed enable, after which packets are refused.
  EXPECT_EQ(out, rtp.data());
}

TEST_F(AuxSrtpTest, ProtectionAllocatesNothingAfterWarmUp) {
  CRTCDataConfAuxSrtp srtp;
  const AuxSrtpRecord record = Record(1, 3);
  ASSERT_EQ(srtp.EnableSRTP(&record), kDataConfOk);
  uint8_t work[kAuxSrtpWorkBufferSize];
  const Bytes rtp = RtpPacket(kSsrc, 1, 1200);
  const Bytes rtcp = RtcpSenderReport(kSsrc);
  // An ASSERT inside the lambda leaves only the lambda, not the test. Each call sends the same
  // packet with sequence number 1, so the send side also has to accept a repeated sequence number.
  auto once = [&]() {
    const uint8_t* out = rtp.data();
    uint32_t length = static_cast<uint32_t>(rtp.size());
    ASSERT_EQ(srtp.SetUpStreamSeq(kSsrc, rtp.data(), length), kDataConfOk);
    ASSERT_EQ(srtp.EncryptRtpPacket(kSsrc, work, sizeof(work), &out, &length), kDataConfOk);
    out = rtcp.data();
    length = static_cast<uint32_t>(rtcp.size());
    ASSERT_EQ(srtp.EncryptRtcpPacket(work, sizeof(work), &out, &length), kDataConfOk);
  };
  // Sends one packet of each kind first, so that whatever is set up on first use is allocated
  // before counting starts.
  once();
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 100; ++i) once();
  EXPECT_EQ(rtc_testing::AllocationsBesideCLibraries(scope.Count()), 0u)
      << "protection allocated per packet";
}

TEST_F(AuxSrtpTest, UpStreamSequenceBookkeeping) {
  CRTCDataConfAuxSrtp srtp;
  // 0x10000 is one above the largest 16-bit sequence number, so it cannot be mistaken for a real
  // one.
  EXPECT_EQ(srtp.GetUpStreamSeq(kSsrc), 0x10000u) << "an SSRC that never sent";
  const Bytes rtp = RtpPacket(kSsrc, 4321, 10);
  ASSERT_EQ(srtp.SetUpStreamSeq(kSsrc, rtp.data(), static_cast<uint32_t>(rtp.size())), kDataConfOk);
  EXPECT_EQ(srtp.GetUpStreamSeq(kSsrc), 4321u);
  EXPECT_EQ(srtp.GetUpStreamSeq(kSsrc + 9), 0x10000u);
  // The holder has six entries; a seventh SSRC finds none.
  for (uint32_t i = 1; i < 6; ++i) {
    const Bytes other = RtpPacket(kSsrc + i, 1, 10);
    // 22 is the packet size: 12 header bytes and 10 payload bytes. Together with kSsrc these five
    // fill the six entries.
    ASSERT_EQ(srtp.SetUpStreamSeq(kSsrc + i, other.data(), 22), kDataConfOk);
  }
  EXPECT_NE(srtp.SetUpStreamSeq(kSsrc + 6, rtp.data(), 22), kDataConfOk);

  CRTCDataConfAuxSrtp noHolder(nullptr);
  EXPECT_EQ(noHolder.SetUpStreamSeq(kSsrc, rtp.data(), 22), kDataConfErr);
  // Without a holder the answer is 0, not the 0x10000 used for an unknown SSRC, and 0 is also a
  // valid sequence number.
  EXPECT_EQ(noHolder.GetUpStreamSeq(kSsrc), 0u);
}

// ---- one packet against RFC 3711 itself ----

// AES-128 of one block (the test's own model of the SRTP primitives).
Bytes AesBlock(const Bytes& key, const Bytes& block) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // EVP_EncryptUpdate may need room for up to one block more than its input, hence 32 bytes for a
  // 16-byte block. The full block comes out of the update, so no final call follows.
  Bytes out(32);
  int length = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &length, block.data(), 16);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(16);
  return out;
}

// RFC 3711 section 4.3.1 key derivation (key derivation rate 0, index 0).
Bytes Derive(const Bytes& masterKey, const Bytes& masterSalt, uint8_t label, size_t length) {
  Bytes x(masterSalt);
  // The label sits above a 6-byte index in the 14-byte salt, which puts it at byte 14 - 6 - 1 = 7.
  // The index is 0, so the other bytes stay as they are.
  x[7] ^= label;
  Bytes out;
  // The 16-bit counter completes the 14 bytes to an AES block. A 20-byte authentication key takes
  // two blocks, 32 bytes cut to 20; the 16-byte key and 14-byte salt take one.
  for (uint16_t counter = 0; out.size() < length; ++counter) {
    Bytes block(x);
    block.push_back(static_cast<uint8_t>(counter >> 8));
    block.push_back(static_cast<uint8_t>(counter));
    const Bytes stream = AesBlock(masterKey, block);
    out.insert(out.end(), stream.begin(), stream.end());
  }
  out.resize(length);
  return out;
}

// No fixture, since only the model is tested and no SRTP session is involved. AesBlock is checked
// first because Derive is built on it.
TEST(AuxSrtpModelTest, Rfc3711AppendixBVectors) {
  // B.2: AES-CM keystream.
  const Bytes sessionKey = Hex("2B7E151628AED2A6ABF7158809CF4F3C");
  EXPECT_EQ(ToHex(AesBlock(sessionKey, Hex("F0F1F2F3F4F5F6F7F8F9FAFBFCFD0000"))),
            "e03ead0935c95e80e166b16dd92b4eb4");
  EXPECT_EQ(ToHex(AesBlock(sessionKey, Hex("F0F1F2F3F4F5F6F7F8F9FAFBFCFD0001"))),
            "d23513162b02d0f72a43a2fe4a5f97ab");
  // B.3: key derivation.
  const Bytes masterKey = Hex("E1D1A04BBDFB00F95C07463AF37BB78B");
  const Bytes masterSalt = Hex("0EC675AD498AFEEBB6960B3AABE6");
  // The labels are 0 for the encryption key, 2 for the salt and 1 for the authentication key.
  EXPECT_EQ(ToHex(Derive(masterKey, masterSalt, 0, 16)), "c617d7d9a8c66b8fb01db5818865570e");
  EXPECT_EQ(ToHex(Derive(masterKey, masterSalt, 2, 14)), "304e24d1266d80b4aee89eba9ff3");
  EXPECT_EQ(ToHex(Derive(masterKey, masterSalt, 1, 20)), "cebe4ab1fe3776777c465212694ad1a2fe4a7645");
}

// Runs a shell command; its standard output, or empty on failure.
std::string RunShell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  // In a pipeline the shell reports the status of the last command, so an openssl failure ahead of
  // od shows up in the caller's text comparison.
  return pclose(pipe) == 0 ? out : std::string();
}

TEST_F(AuxSrtpTest, OnePacketMatchesOpensslCipherAndTag) {
  if (std::system("openssl version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "openssl command line not installed";
  }
  CRTCDataConfAuxSrtp srtp;
  const AuxSrtpRecord record = Record(1, 13);
  ASSERT_EQ(srtp.EnableSRTP(&record), kDataConfOk);
  // 4660 is 0x1234, two different bytes, so swapping them in the IV would be noticed. 77 payload
  // bytes are four AES blocks and 13 bytes, which covers a partial last block.
  const Bytes rtp = RtpPacket(kSsrc, 4660, 77);
  uint8_t work[kAuxSrtpWorkBufferSize];
  const uint8_t* out = rtp.data();
  uint32_t length = static_cast<uint32_t>(rtp.size());
  ASSERT_EQ(srtp.EncryptRtpPacket(kSsrc, work, sizeof(work), &out, &length), kDataConfOk);
  ASSERT_EQ(length, rtp.size() + 10);

  const Bytes master = KeyBytes(13, kKeyLen);
  const Bytes masterKey(master.begin(), master.begin() + 16);
  const Bytes masterSalt(master.begin() + 16, master.end());
  const Bytes encKey = Derive(masterKey, masterSalt, 0, 16);
  const Bytes authKey = Derive(masterKey, masterSalt, 1, 20);
  const Bytes salt = Derive(masterKey, masterSalt, 2, 14);
  // IV = (salt * 2^16) XOR (SSRC * 2^64) XOR (index * 2^16), index = seq here.
  Bytes iv(16, 0);
  // The salt goes in first because the following steps XOR into it. Bytes 14 and 15 stay 0: they
  // are the block counter, which starts at 0 for each packet.
  for (size_t i = 0; i < 14; ++i) iv[i] = salt[i];
  for (int i = 0; i < 4; ++i) iv[4 + i] ^= static_cast<uint8_t>(kSsrc >> (24 - 8 * i));
  // The 48-bit index fills bytes 8 to 13. This is the stream's first packet, so its rollover
  // counter is 0 and only the two sequence number bytes, 0x12 and 0x34, change anything.
  iv[12] ^= static_cast<uint8_t>(4660 >> 8);
  iv[13] ^= static_cast<uint8_t>(4660 & 0xFF);

  rtc_testing::TempDir dir("aux_srtp_openssl");
  const std::string plainFile = dir.File("plain.bin");
  const std::string authFile = dir.File("auth.bin");
  {
    // The inner scope closes both streams, so the data is on disk before openssl reads the files.
    std::ofstream plain(plainFile, std::ios::binary);
    plain.write(reinterpret_cast<const char*>(rtp.data() + 12), 77);
    // Authenticated portion: header and encrypted payload, then the ROC (0).
    std::ofstream auth(authFile, std::ios::binary);
    // rtp.size() is the length without the tag, so the 10 tag bytes at the end of out are left out
    // of the authenticated data.
    auth.write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(rtp.size()));
    const char roc[4] = {0, 0, 0, 0};
    auth.write(roc, 4);
  }
  // od needs -v because it would otherwise replace repeated lines with an asterisk; tr removes the
  // spacing so that only hex digits remain.
  const std::string cipherHex = RunShell("openssl enc -aes-128-ctr -nopad -K " + ToHex(encKey) + " -iv " +
                                    ToHex(iv) + " -in " + plainFile + " | od -An -v -tx1 | tr -d ' \\n'");
  EXPECT_EQ(cipherHex, ToHex(out + 12, 77)) << "AES-CM payload";
  // With -r the digest comes first on the line. Its first 20 hex digits are the 10 bytes that SRTP
  // keeps of the 20-byte HMAC-SHA1.
  std::string mac = RunShell("openssl dgst -sha1 -mac HMAC -macopt hexkey:" + ToHex(authKey) + " -r " + authFile);
  ASSERT_GE(mac.size(), 20u) << "openssl dgst failed";
  EXPECT_EQ(mac.substr(0, 20), ToHex(out + rtp.size(), 10)) << "80-bit HMAC-SHA1 tag";
}

}  // namespace aux_srtp_test
