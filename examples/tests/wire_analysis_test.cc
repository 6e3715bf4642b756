// The wire probe: RED blocks are read as RFC 2198 lays them out, lost
// packets are counted as recovered only when a later packet carried their
// audio in time, SRTP is undone with the call's key, and bytes that do not
// parse are counted, never trusted.
#include <gtest/gtest.h>

#include <srtp2/srtp.h>

#include <cstring>
#include <vector>

#include "examples/loopback_call/wire_analysis.h"

namespace loopback {
namespace {

constexpr uint8_t kOpusPt = 111;
constexpr uint8_t kRedPt = 127;
constexpr uint32_t kTsStep = 960;  // 20 ms at 48 kHz

// An RTP packet with a RED payload: the previous `depth` frames as redundant
// blocks (10 bytes each), then the primary (20 bytes).
std::vector<uint8_t> RedPacket(uint16_t seq, uint32_t ts, int depth) {
  std::vector<uint8_t> p = {0x80, kRedPt, static_cast<uint8_t>(seq >> 8),
                            static_cast<uint8_t>(seq),
                            static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
                            static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts),
                            0x12, 0x34, 0x56, 0x78};
  for (int d = depth; d >= 1; --d) {
    const uint32_t word = 0x80000000u | static_cast<uint32_t>(kOpusPt) << 24 |
                          (d * kTsStep) << 10 | 10u;
    for (int s = 24; s >= 0; s -= 8) p.push_back(static_cast<uint8_t>(word >> s));
  }
  p.push_back(kOpusPt);
  for (int d = depth; d >= 1; --d) p.insert(p.end(), 10, static_cast<uint8_t>(d));
  p.insert(p.end(), 20, 0xEE);
  return p;
}

TEST(WireAnalysisTest, RedPayloadLayout) {
  const std::vector<uint8_t> pkt = RedPacket(1, 100000, 2);
  std::vector<RedBlock> blocks;
  ASSERT_TRUE(ParseRedPayload(pkt.data() + 12, pkt.size() - 12, 100000, &blocks));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].timestamp, 100000u - 2 * kTsStep);
  EXPECT_EQ(blocks[1].timestamp, 100000u - kTsStep);
  EXPECT_EQ(blocks[2].timestamp, 100000u);
  EXPECT_EQ(blocks[2].payloadType, kOpusPt);
  EXPECT_EQ(blocks[2].length, 20u);
  EXPECT_EQ(pkt[12 + blocks[1].offset], 1) << "block 1 starts at its bytes";

  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
  };
  const Case bad[] = {
      {"empty", {}},
      {"header cut short", {0x80 | kOpusPt, 0x00, 0x10}},
      {"no primary header", {0x80 | kOpusPt, 0x00, 0x10, 0x0A}},
      {"block longer than the payload", {0x80 | kOpusPt, 0x00, 0x13, 0xFF, kOpusPt, 1, 2}},
  };
  for (const Case& c : bad) {
    EXPECT_FALSE(ParseRedPayload(c.payload.data(), c.payload.size(), 0, &blocks)) << c.name;
  }
}

struct Feed {
  WireAnalysis wire;
  uint16_t seq = 0;
  uint32_t ts = 48000;
  int64_t now = 0;
  void Send(bool delivered, int depth, srtp_t protect = nullptr) {
    std::vector<uint8_t> p = RedPacket(seq++, ts, depth);
    ts += kTsStep;
    if (protect != nullptr) {
      int len = static_cast<int>(p.size());
      p.resize(p.size() + SRTP_MAX_TRAILER_LEN);
      ASSERT_EQ(srtp_protect(protect, p.data(), &len), srtp_err_status_ok);
      p.resize(static_cast<size_t>(len));
    }
    wire.OnPacket(p.data(), p.size(), false, now, delivered, now + 50000);
    now += 20000;
  }
};

TEST(WireAnalysisTest, LostPacketsCarriedLaterCountAsRecovered) {
  Feed f;
  ASSERT_TRUE(f.wire.Init(nullptr, kRedPt, 100000));
  // Depth 1: a single loss comes back with the next packet, the first of two
  // losses in a row does not.
  const bool delivered[] = {true, false, true, true, false, false, true, true};
  for (bool d : delivered) f.Send(d, 1);
  const WireTotals t = f.wire.totals();
  EXPECT_EQ(t.rtpSent, 8u);
  EXPECT_EQ(t.rtpLost, 3u);
  EXPECT_EQ(t.recovered, 2u) << "packets 1 and 5 come back, packet 4 does not";
  EXPECT_EQ(t.StillLost(), 1u);
  EXPECT_EQ(f.wire.TotalsSentBefore(4 * 20000).recovered, 1u) << "up to packet 3";
}

TEST(WireAnalysisTest, RedundancyTooLateDoesNotCount) {
  Feed f;
  ASSERT_TRUE(f.wire.Init(nullptr, kRedPt, 10000));  // 10 ms allowance
  f.Send(true, 0);
  f.Send(false, 0);
  f.Send(true, 1);  // arrives 20 ms after the lost one would have
  EXPECT_EQ(f.wire.totals().recovered, 0u);
}

// A long call forgets its settled packets every second; the per-second
// figures and the totals must stay what they were when everything was kept,
// including a loss still waiting for its redundant copy when the forgetting
// runs.
TEST(WireAnalysisTest, ForgettingSettledPacketsKeepsTheFigures) {
  Feed kept, forgetful;
  ASSERT_TRUE(kept.wire.Init(nullptr, kRedPt, 100000));
  ASSERT_TRUE(forgetful.wire.Init(nullptr, kRedPt, 100000));
  for (int i = 0; i < 600; ++i) {
    // Every 7th and 13th packet lost, so some losses come in pairs that
    // depth 1 cannot bring back; RTCP now and then.
    const bool delivered = i % 7 != 3 && i % 13 != 4;
    kept.Send(delivered, 1);
    forgetful.Send(delivered, 1);
    if (i % 25 == 0) {
      const uint8_t rtcp[8] = {0x80, 200, 0, 1, 1, 2, 3, 4};
      kept.wire.OnPacket(rtcp, sizeof(rtcp), true, kept.now, i % 50 != 0, kept.now + 50000);
      forgetful.wire.OnPacket(rtcp, sizeof(rtcp), true, forgetful.now, i % 50 != 0,
                              forgetful.now + 50000);
    }
    if (i % 50 == 49) {  // a second: ask as the call does, then forget
      for (int64_t back : {1000000, 2000000}) {
        const WireTotals a = kept.wire.TotalsSentBefore(kept.now - back);
        const WireTotals b = forgetful.wire.TotalsSentBefore(forgetful.now - back);
        EXPECT_EQ(a.rtpSent, b.rtpSent) << i;
        EXPECT_EQ(a.rtpLost, b.rtpLost) << i;
        EXPECT_EQ(a.recovered, b.recovered) << i;
        EXPECT_EQ(a.rtcpSent, b.rtcpSent) << i;
        EXPECT_EQ(a.rtcpLost, b.rtcpLost) << i;
        EXPECT_EQ(a.bytesDelivered, b.bytesDelivered) << i;
      }
      forgetful.wire.Forget(forgetful.now - 2000000);
    }
  }
  // A loss still waiting for its copy when the forgetting runs is kept.
  for (Feed* f : {&kept, &forgetful}) f->Send(false, 1);
  forgetful.wire.Forget(forgetful.now);
  for (Feed* f : {&kept, &forgetful}) f->Send(true, 1);
  const WireTotals a = kept.wire.TotalsSentBefore(kept.now);
  const WireTotals b = forgetful.wire.TotalsSentBefore(forgetful.now);
  EXPECT_EQ(a.recovered, b.recovered);
  EXPECT_EQ(a.StillLost(), b.StillLost());
  EXPECT_EQ(a.bytesSent, b.bytesSent);
  EXPECT_GT(a.StillLost(), 0u);
  EXPECT_EQ(kept.wire.totals().recovered, forgetful.wire.totals().recovered);
}

TEST(WireAnalysisTest, SrtpIsUndoneWithTheCallKeyAndForgeriesAreMalformed) {
  ASSERT_EQ(srtp_init(), srtp_err_status_ok);
  uint8_t key[kSrtpMasterKeyAndSaltBytes];
  for (size_t i = 0; i < sizeof(key); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
  srtp_policy_t policy;
  std::memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = ssrc_any_outbound;
  policy.key = key;
  srtp_t sender = nullptr;
  ASSERT_EQ(srtp_create(&sender, &policy), srtp_err_status_ok);

  Feed f;
  ASSERT_TRUE(f.wire.Init(key, kRedPt, 100000));
  f.Send(true, 1, sender);
  f.Send(false, 1, sender);
  f.Send(true, 1, sender);
  EXPECT_EQ(f.wire.totals().recovered, 1u);
  EXPECT_EQ(f.wire.last_clear(), RedPacket(2, 48000 + 2 * kTsStep, 1)) << "decrypted copy";

  std::vector<uint8_t> forged = RedPacket(3, 0, 1);
  forged.resize(forged.size() + 10, 0);  // a tag that cannot verify
  f.wire.OnPacket(forged.data(), forged.size(), false, f.now, true, f.now);
  EXPECT_EQ(f.wire.totals().malformed, 1u);
  EXPECT_TRUE(f.wire.last_clear().empty());

  // The layer's own clear packets that keep the path open are not damage.
  const uint8_t emptyRtp[12] = {0x78, 0x80, 0xFF, 0x00, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
  const uint8_t emptyRtcp[8] = {0x78, 0x80, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44};
  uint8_t stun[28] = {0x00, 0x01, 0x00, 0x08, 0x21, 0x12, 0xA4, 0x42};
  const WireTotals before = f.wire.totals();
  f.wire.OnPacket(emptyRtp, sizeof(emptyRtp), false, f.now, true, f.now);
  f.wire.OnPacket(emptyRtcp, sizeof(emptyRtcp), true, f.now, true, f.now);
  f.wire.OnPacket(stun, sizeof(stun), true, f.now, true, f.now);
  EXPECT_EQ(f.wire.totals().keepAlive, 3u);
  EXPECT_EQ(f.wire.totals().malformed, 1u) << "keep-alive packets counted as malformed";
  EXPECT_EQ(f.wire.totals().rtpSent, before.rtpSent);
  EXPECT_EQ(f.wire.totals().rtcpSent, before.rtcpSent);
  // The same first bytes at another length are damage.
  f.wire.OnPacket(emptyRtcp, sizeof(emptyRtcp), false, f.now, true, f.now);
  EXPECT_EQ(f.wire.totals().malformed, 2u);
  srtp_dealloc(sender);
}

}  // namespace
}  // namespace loopback
