// The video probe from packets built here by their standards' layouts: the
// parity trailer (with emulation prevention in the way), RTCP feedback of
// RFC 4585 and 5104, and a stream whose losses are repaired by the error
// correction, by retransmission, or not at all, in the clear and with SRTP.
#include <gtest/gtest.h>

#include <srtp2/srtp.h>

#include <cstring>
#include <vector>

#include "examples/loopback_call/video_wire.h"

namespace loopback {
namespace video_wire_test {
namespace {

constexpr uint8_t kPt = 106;
constexpr uint32_t kSsrc = 0x11223344;

void Put16(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>* b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v >> 16));
  Put16(b, static_cast<uint16_t>(v));
}

// A parity NAL unit: header, SEI payload type 172, size, parity bytes and
// the trailer's seven fields, the stop byte; emulation prevention added.
std::vector<uint8_t> ParityNal(uint32_t n, uint32_t d, uint32_t k, uint32_t counter, bool last,
                               const std::vector<uint8_t>& parity) {
  std::vector<uint8_t> rbsp = {0x06, kParitySeiPayloadType};
  rbsp.push_back(static_cast<uint8_t>(parity.size() + 7));
  rbsp.insert(rbsp.end(), parity.begin(), parity.end());
  const uint32_t e = (d + 1) & ~1u;
  const uint8_t trailer[7] = {0x00, static_cast<uint8_t>(e << 4 | d), static_cast<uint8_t>(k),
                              static_cast<uint8_t>(counter << 4 | (last ? 1 : 0)), 0x00, 0x01,
                              static_cast<uint8_t>(n)};
  rbsp.insert(rbsp.end(), trailer, trailer + 7);
  rbsp.push_back(0x80);
  std::vector<uint8_t> nal;
  int zeros = 0;
  for (uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      nal.push_back(0x03);
      zeros = 0;
    }
    nal.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return nal;
}

std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ts, const std::vector<uint8_t>& payload,
                         bool marker = false) {
  std::vector<uint8_t> p = {0x80, static_cast<uint8_t>(kPt | (marker ? 0x80 : 0))};
  Put16(&p, seq);
  Put32(&p, ts);
  Put32(&p, kSsrc);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

const std::vector<uint8_t> kSlice = {0x41, 0x9A, 0x10, 0x20, 0x30};

TEST(VideoWireTest, ParityTrailerReadsThroughEmulationPrevention) {
  // A zero marker parity, k 0, counter 0 and a zero length byte put two
  // zeros before small bytes: the writer inserts 0x03 twice.
  const std::vector<uint8_t> nal = ParityNal(7, 2, 0, 0, false, {0x00, 0x00, 0x01, 0x55});
  ParityTrailer t;
  ASSERT_TRUE(ParseParityPayload(nal.data(), nal.size(), &t));
  EXPECT_EQ(t.n, 7u);
  EXPECT_EQ(t.d, 2u);
  EXPECT_EQ(t.k, 0u);
  EXPECT_FALSE(t.last);
  const std::vector<uint8_t> last = ParityNal(40, 12, 11, 9, true, {0x42});
  ASSERT_TRUE(ParseParityPayload(last.data(), last.size(), &t));
  EXPECT_EQ(t.n, 40u);
  EXPECT_EQ(t.d, 12u);
  EXPECT_EQ(t.k, 11u);
  EXPECT_EQ(t.counter, 9u);
  EXPECT_TRUE(t.last);

  struct Case {
    const char* what;
    std::vector<uint8_t> nal;
  };
  std::vector<Case> bad = {
      {"a slice", kSlice},
      {"no source packets", ParityNal(0, 2, 0, 0, false, {1})},
      {"index past the parity count", ParityNal(5, 2, 2, 0, false, {1})},
      {"more sources than the code takes", ParityNal(41, 2, 0, 0, false, {1})},
  };
  std::vector<uint8_t> otherSei = ParityNal(5, 2, 0, 0, false, {1});
  otherSei[1] = 5;  // user data, not parity
  bad.push_back({"another SEI payload type", otherSei});
  std::vector<uint8_t> cut = ParityNal(5, 2, 0, 0, false, {1, 2, 3});
  cut.erase(cut.begin() + 4);
  bad.push_back({"a size that does not match", cut});
  for (const Case& c : bad) {
    EXPECT_FALSE(ParseParityPayload(c.nal.data(), c.nal.size(), &t)) << c.what;
  }
}

TEST(VideoWireTest, RtcpFeedbackOfACompound) {
  std::vector<uint8_t> c;
  // RR without report blocks.
  c.insert(c.end(), {0x80, 201, 0x00, 0x01});
  Put32(&c, kSsrc);
  // NACK of 100 and, by its mask, 101 and 103: three packets.
  c.insert(c.end(), {0x81, 205, 0x00, 0x03});
  Put32(&c, kSsrc);
  Put32(&c, 0x55667788);
  Put16(&c, 100);
  Put16(&c, 0x0005);
  // PLI and FIR.
  c.insert(c.end(), {0x81, 206, 0x00, 0x02});
  Put32(&c, kSsrc);
  Put32(&c, 0x55667788);
  c.insert(c.end(), {0x84, 206, 0x00, 0x04});
  Put32(&c, kSsrc);
  Put32(&c, 0);
  Put32(&c, 0x55667788);
  Put32(&c, 0x01000000);
  // TMMBR of 300 kbit/s: mantissa 75000, exponent 2; then a TMMBN.
  c.insert(c.end(), {0x83, 205, 0x00, 0x04});
  Put32(&c, kSsrc);
  Put32(&c, 0);
  Put32(&c, 0x55667788);
  Put32(&c, (2u << 26) | (75000u << 9) | 40u);
  c.insert(c.end(), {0x84, 205, 0x00, 0x02});
  Put32(&c, kSsrc);
  Put32(&c, 0);
  RtcpFeedback f;
  ASSERT_TRUE(ParseRtcpFeedback(c.data(), c.size(), &f));
  EXPECT_EQ(f.receiverReports, 1u);
  EXPECT_EQ(f.nacks, 1u);
  EXPECT_EQ(f.nackedPackets, 3u);
  EXPECT_EQ(f.plis, 1u);
  EXPECT_EQ(f.firs, 1u);
  EXPECT_EQ(f.tmmbrs, 1u);
  EXPECT_EQ(f.tmmbns, 1u);
  EXPECT_EQ(f.tmmbrKbps, 300);
  // A length past the end, and a version other than 2.
  RtcpFeedback partial;
  EXPECT_FALSE(ParseRtcpFeedback(c.data(), c.size() - 2, &partial));
  EXPECT_EQ(partial.receiverReports, 1u) << "what came before the cut still counts";
  std::vector<uint8_t> v1 = c;
  v1[0] = 0x40;
  EXPECT_FALSE(ParseRtcpFeedback(v1.data(), v1.size(), &partial));
}

// One sender's stream through the probe: what it sends, in order, and what
// the network did with each packet.
struct Sent {
  std::vector<uint8_t> packet;
  bool delivered;
};

// Group 1 (frame at ts 3000): four slices, two parity; two slices lost,
// both parity arrive: the code repairs them. Group 2 (ts 6000): four
// slices, two parity; three slices lost, so the code cannot; one of them
// comes again by retransmission. Then a PLI in the receiver's RTCP.
std::vector<Sent> StreamWithLosses(uint16_t firstSeq = 1000, uint32_t firstTs = 3000) {
  std::vector<Sent> s;
  uint16_t seq = firstSeq;
  const bool lost1[4] = {false, true, false, true};
  for (int i = 0; i < 4; ++i) s.push_back({Rtp(seq++, firstTs, kSlice, i == 3), !lost1[i]});
  for (uint32_t k = 0; k < 2; ++k) {
    s.push_back({Rtp(seq++, firstTs, ParityNal(4, 2, k, 1, k == 1, {0x11, 0x22})), true});
  }
  const bool lost2[4] = {true, true, false, true};
  const uint16_t second = seq;
  const uint32_t ts2 = firstTs + 3000;
  for (int i = 0; i < 4; ++i) s.push_back({Rtp(seq++, ts2, kSlice, i == 3), !lost2[i]});
  for (uint32_t k = 0; k < 2; ++k) {
    s.push_back({Rtp(seq++, ts2, ParityNal(4, 2, k, 2, k == 1, {0x11, 0x22})), true});
  }
  s.push_back({Rtp(second + 1, ts2, kSlice), true});  // a retransmission that arrives
  s.push_back({Rtp(second, ts2, kSlice), false});     // one that is lost again
  return s;
}

void ExpectRepairs(const VideoWireTotals& t) {
  EXPECT_EQ(t.mediaSent, 8u);
  EXPECT_EQ(t.paritySent, 4u);
  EXPECT_EQ(t.resent, 2u);
  EXPECT_EQ(t.mediaLost, 5u);
  EXPECT_EQ(t.repairedByFec, 2u);
  EXPECT_EQ(t.repairedByRetransmission, 1u);
  EXPECT_EQ(t.stillLost, 2u);
  EXPECT_EQ(t.framesSent, 2u);
  EXPECT_EQ(t.framesReached, 2u);
  EXPECT_EQ(t.malformed, 0u);
}

TEST(VideoWireTest, LossesAreRepairedByTheCodeOrByRetransmission) {
  VideoWire wire;
  ASSERT_TRUE(wire.Init(nullptr, kPt));
  int64_t t = 0;
  for (const Sent& s : StreamWithLosses()) {
    wire.OnPacket(s.packet.data(), s.packet.size(), false, t, s.delivered, t + 20000);
    EXPECT_EQ(wire.last_clear(), s.packet) << "a clear call's packets are their own clear copy";
    t += 1000;
  }
  ExpectRepairs(wire.Totals());
  EXPECT_EQ(wire.FramesSentBefore(4000), 1u) << "the second frame starts at 6 ms";
  // Something that is no RTP at all, and a packet of another payload type.
  const uint8_t junk[3] = {1, 2, 3};
  wire.OnPacket(junk, sizeof(junk), false, t, true, t);
  std::vector<uint8_t> audio = Rtp(1, 1, kSlice);
  audio[1] = 111;
  wire.OnPacket(audio.data(), audio.size(), false, t, true, t);
  EXPECT_EQ(wire.Totals().malformed, 2u);
}

// An hour-long call's probe keeps its recent packets only, and counts what
// it forgets as it counted it kept: the short stream above, round after
// round (a second apart, sequence numbers wrapping), gives each round's
// figures; then a group whose lost source leaves the probe's window while
// the group is still open, and whose last parity packet comes after.
TEST(VideoWireTest, ALongCallCountsWhatItForgets) {
  VideoWire wire;
  ASSERT_TRUE(wire.Init(nullptr, kPt));
  constexpr uint64_t kRounds = 6000;  // 72,000 new packets: the numbers wrap
  constexpr int64_t kRoundUs = 1000000;
  uint16_t seq = 1000;
  uint32_t ts = 3000;
  int64_t t = 0;
  size_t keptAfterAMinute = 0;
  for (uint64_t round = 0; round < kRounds; ++round) {
    for (const Sent& s : StreamWithLosses(seq, ts)) {
      wire.OnPacket(s.packet.data(), s.packet.size(), false, t, s.delivered, t + 20000);
    }
    seq = static_cast<uint16_t>(seq + 12);
    ts += 6000;
    t += kRoundUs;
    if (round == 400) keptAfterAMinute = wire.KeptRecords();
  }
  EXPECT_LE(wire.KeptRecords(), keptAfterAMinute) << "what the probe keeps does not grow";
  VideoWireTotals totals = wire.Totals();
  EXPECT_EQ(totals.mediaSent, 8 * kRounds);
  EXPECT_EQ(totals.paritySent, 4 * kRounds);
  EXPECT_EQ(totals.resent, 2 * kRounds);
  EXPECT_EQ(totals.mediaLost, 5 * kRounds);
  EXPECT_EQ(totals.repairedByFec, 2 * kRounds);
  EXPECT_EQ(totals.repairedByRetransmission, 1 * kRounds);
  EXPECT_EQ(totals.stillLost, 2 * kRounds);
  EXPECT_EQ(totals.framesSent, 2 * kRounds);
  EXPECT_EQ(totals.framesReached, 2 * kRounds);
  EXPECT_EQ(wire.FramesSentBefore(t - 300000), 2 * kRounds);
  EXPECT_EQ(wire.FramesSentBefore(t - kRoundUs), 2 * kRounds - 2)
      << "the last round's frames left at its start";

  // Four sources, the second lost, and the first of two parity packets
  // lost too: three of four arrived. 5,000 media packets follow (the lost
  // source leaves the window), then the group's last parity packet
  // arrives: four of four, the code repairs it.
  uint16_t s0 = seq;
  for (int i = 0; i < 4; ++i) {
    const std::vector<uint8_t> p = Rtp(seq++, ts, kSlice, i == 3);
    wire.OnPacket(p.data(), p.size(), false, t, i != 1, t);
  }
  std::vector<uint8_t> parity = Rtp(seq++, ts, ParityNal(4, 2, 0, 3, false, {0x11}));
  wire.OnPacket(parity.data(), parity.size(), false, t, false, t);
  for (int i = 0; i < 5000; ++i) {
    ts += 3000;
    const std::vector<uint8_t> p = Rtp(seq++, ts, kSlice, true);
    wire.OnPacket(p.data(), p.size(), false, t, true, t);
  }
  totals = wire.Totals();
  EXPECT_EQ(totals.stillLost, 2 * kRounds + 1) << "not yet repaired";
  parity = Rtp(seq++, ts, ParityNal(4, 2, 1, 3, true, {0x11}));
  wire.OnPacket(parity.data(), parity.size(), false, t, true, t);
  totals = wire.Totals();
  EXPECT_EQ(totals.repairedByFec, 2 * kRounds + 1);
  EXPECT_EQ(totals.stillLost, 2 * kRounds);
  // A resent copy of the lost source, long after: a new packet to the
  // probe, not a retransmission of one it still knows.
  const std::vector<uint8_t> late = Rtp(static_cast<uint16_t>(s0 + 1), ts, kSlice);
  wire.OnPacket(late.data(), late.size(), false, t, true, t);
  totals = wire.Totals();
  EXPECT_EQ(totals.resent, 2 * kRounds);
  // The next group closes the open one: its repair stays counted.
  for (uint32_t k = 0; k < 2; ++k) {
    const std::vector<uint8_t> p = Rtp(seq++, ts, ParityNal(1, 2, k, 4, k == 1, {0x11}));
    wire.OnPacket(p.data(), p.size(), false, t, true, t);
  }
  EXPECT_EQ(wire.Totals().repairedByFec, 2 * kRounds + 1);
  EXPECT_EQ(wire.Totals().stillLost, 2 * kRounds);
}

void SrtpStreamThroughTheProbe() {
  uint8_t key[kSrtpMasterKeyAndSaltBytes];
  for (size_t i = 0; i < sizeof(key); ++i) key[i] = static_cast<uint8_t>(7 * i + 1);
  VideoWire wire;
  ASSERT_TRUE(wire.Init(key, kPt));
  // The sender: libsrtp with the same key, repeats allowed as a sender
  // that retransmits needs.
  srtp_policy_t policy;
  std::memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = ssrc_any_outbound;
  policy.key = key;
  policy.window_size = 1024;
  policy.allow_repeat_tx = 1;
  srtp_t sender = nullptr;
  ASSERT_EQ(srtp_create(&sender, &policy), srtp_err_status_ok);
  int64_t t = 0;
  for (const Sent& s : StreamWithLosses()) {
    std::vector<uint8_t> p = s.packet;
    p.resize(p.size() + SRTP_MAX_TRAILER_LEN);
    int len = static_cast<int>(s.packet.size());
    ASSERT_EQ(srtp_protect(sender, p.data(), &len), srtp_err_status_ok);
    p.resize(static_cast<size_t>(len));
    wire.OnPacket(p.data(), p.size(), false, t, s.delivered, t + 20000);
    EXPECT_EQ(wire.last_clear(), s.packet);
    t += 1000;
  }
  // A PLI from this side, protected as SRTCP.
  std::vector<uint8_t> pli = {0x81, 206, 0x00, 0x02};
  Put32(&pli, kSsrc);
  Put32(&pli, 0x55667788);
  const size_t clearLen = pli.size();
  pli.resize(clearLen + SRTP_MAX_TRAILER_LEN + 4);
  int len = static_cast<int>(clearLen);
  ASSERT_EQ(srtp_protect_rtcp(sender, pli.data(), &len), srtp_err_status_ok);
  wire.OnPacket(pli.data(), static_cast<size_t>(len), true, t, true, t);
  srtp_dealloc(sender);
  ExpectRepairs(wire.Totals());
  EXPECT_EQ(wire.feedback().plis, 1u);
  // A packet protected with another key does not authenticate.
  std::vector<uint8_t> forged = Rtp(5000, 9000, kSlice);
  forged.resize(forged.size() + 10, 0xAB);
  wire.OnPacket(forged.data(), forged.size(), false, t, true, t);
  EXPECT_EQ(wire.Totals().malformed, 1u);
}

TEST(VideoWireTest, SrtpStreamDecryptsAndResentPacketsAreNoReplay) {
  SrtpStreamThroughTheProbe();
  // The probe started libsrtp in this process; the next test to use it
  // starts it again.
  EXPECT_EQ(srtp_shutdown(), srtp_err_status_ok);
}

}  // namespace
}  // namespace video_wire_test
}  // namespace loopback
