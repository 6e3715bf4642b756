/*
 * Tests a Reed-Solomon parity scheme for RTP video packets, from the code itself through the bytes
 * of a parity unit to a sender and receiver joined by a fixture. SendGroup makes sources, runs the
 * sender and gathers its stamped parity; ReceiveGroup copies all but the lost packets, classifies
 * each copy and runs Process; Rebuilt compares the outcome with the bytes that were sent. Loss
 * lists hold positions in a group: 0 to n - 1 are sources, n to n + d - 1 parity. Packets are
 * reference counted, so the rebuilt lists must be released too.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/recovery/fec/fec_sec3.h"
#include "transport/recovery/fec/gf256.h"
#include "transport/recovery/fec/sec3_packet.h"
#include "transport/recovery/fec/sec3_rs_code.h"
#include "transport/recovery/fec/tests/fec_test_util.h"

namespace trox {
namespace {

using fec_test::SourceSpec;

// The generator's coefficients (as logarithms) for each parity count a peer
// may use; other counts have no generator.
TEST(Sec3Code, GeneratorCoefficientLogsPerParityCount) {
  // Each row gives the constant term first and leaves out the leading 1. For two parities, (x +
  // alpha)(x + alpha^2) = x^2 + 6x + 8, where 8 is alpha^3 and 6 is alpha^26, hence {3, 26}.
  const std::vector<std::vector<uint8_t>> expected = {
      {3, 26},
      {10, 81, 251, 76},
      {21, 181, 9, 137, 2, 167},
      {36, 203, 3, 220, 253, 211, 240, 176},
      {55, 41, 102, 71, 76, 123, 65, 49, 69, 252},
      {78, 168, 97, 140, 151, 205, 119, 192, 125, 101, 45, 103},
  };
  for (const auto& want : expected) {
    const uint32_t e = static_cast<uint32_t>(want.size());
    const uint8_t* got = Sec3GeneratorLogs(e);
    ASSERT_NE(got, nullptr) << "e " << e;
    EXPECT_EQ(std::vector<uint8_t>(got, got + e), want) << "e " << e;
  }
  EXPECT_EQ(Sec3GeneratorLogs(3), nullptr);
  EXPECT_EQ(Sec3GeneratorLogs(14), nullptr);
}

// Every column of an encoded group is a codeword: W(alpha^i) = 0, i = 1..e.
TEST(Sec3Code, EncodedColumnsAreCodewords) {
  std::mt19937 rng(1);
  Sec3RsEncoder enc;
  for (uint32_t e = 2; e <= 12; e += 2) {
    const uint32_t n = 1 + rng() % 40;
    const uint32_t len = 17;
    std::vector<std::vector<uint8_t>> src(n, std::vector<uint8_t>(len));
    for (auto& s : src) for (auto& b : s) b = static_cast<uint8_t>(rng());
    std::vector<std::vector<uint8_t>> par(e, std::vector<uint8_t>(len));
    std::vector<const uint8_t*> sp;
    for (auto& s : src) sp.push_back(s.data());
    std::vector<uint8_t*> pp;
    for (auto& p : par) pp.push_back(p.data());
    ASSERT_TRUE(enc.Encode(sp.data(), n, len, pp.data(), e));
    const uint32_t total = n + e;
    for (uint32_t j = 0; j < len; ++j) {
      for (uint32_t i = 1; i <= e; ++i) {
        uint8_t sum = 0;
        for (uint32_t k = 0; k < total; ++k) {
          // The first source carries the highest power and the last parity power 0. With n = 3 and
          // e = 2, positions 0 to 4 are weighted by alpha^(4i), alpha^(3i), alpha^(2i), alpha^i
          // and 1.
          const uint8_t c = k < n ? src[k][j] : par[k - n][j];
          sum ^= GfMul(c, GfExp(i * (total - 1 - k)));
        }
        ASSERT_EQ(sum, 0) << "e " << e << " column " << j << " root " << i;
      }
    }
  }
}

TEST(Sec3Packet, EmulationPreventionRoundTrip) {
  const uint8_t raw[] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x04};
  // Three 0x03 bytes are inserted, turning 11 bytes into 14: before the 0x01, before the third
  // zero of the run of four, and before the 0x03 itself. The last 00 00 04 stays as it is, since
  // only values up to 3 after two zeros need the escape.
  const uint8_t escaped[] = {0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00,
                             0x03, 0x03, 0x00, 0x00, 0x04};
  uint8_t out[32];
  const int32_t n = WriteWithEmulationPrevention(out, sizeof(out), raw, sizeof(raw));
  ASSERT_EQ(n, static_cast<int32_t>(sizeof(escaped)));
  EXPECT_EQ(0, std::memcmp(out, escaped, sizeof(escaped)));
  EXPECT_EQ(WriteWithEmulationPrevention(out, 5, raw, sizeof(raw)), -1) << "capacity is kept";
  EXPECT_EQ(EcEncH264TndEbspToRbsp(out, static_cast<uint32_t>(n)), sizeof(raw));
  EXPECT_EQ(0, std::memcmp(out, raw, sizeof(raw)));
}

TEST(Sec3Packet, SeiSizeAndTrailerBytes) {
  std::vector<uint8_t> parity(293, 0x5A);
  Sec3ParityFields f;
  f.payloadParity = parity.data();
  f.f = 293;  // f + 7 = 300
  f.markerParity = 0x11;
  f.d = 3;
  f.e = 4;
  f.k = 2;
  f.counter = 9;
  f.last = 1;
  f.lenHighParity = 0x22;
  f.lenLowParity = 0x33;
  f.n = 3;
  uint8_t nal[400];
  const uint32_t len = BuildSec3Nal(1, f, nal, sizeof(nal));
  // Unit header, payload type, two size bytes, the parity, then seven field bytes and the closing
  // 0x80. The size is 300, written as 0xFF for 255 and 0x2D for the other 45.
  ASSERT_EQ(len, 1u + 1 + 2 + 293 + 8);
  EXPECT_EQ(nal[0], 0x06);
  EXPECT_EQ(nal[1], 0xAC);
  EXPECT_EQ(nal[2], 0xFF);
  EXPECT_EQ(nal[3], 0x2D);
  // Two of these bytes hold two fields each: 0x43 is e = 4 above d = 3, and 0x91 is counter 9
  // above the last flag.
  const uint8_t trailer[] = {0x11, 0x43, 0x02, 0x91, 0x22, 0x33, 0x03, 0x80};
  EXPECT_EQ(0, std::memcmp(nal + len - 8, trailer, 8)) << "marker, counts, index, counter, lengths, n, 0x80";
  Sec3ParityFields back;
  ASSERT_TRUE(ParseSec3Nal(1, nal, len, &back));
  EXPECT_EQ(back.f, 293u);
  EXPECT_EQ(back.k, 2u);
  EXPECT_EQ(back.counter, 9u);
  const uint32_t len265 = BuildSec3Nal(2, f, nal, sizeof(nal));
  EXPECT_EQ(len265, len + 1);
  EXPECT_EQ(nal[0], 0x4E);
  EXPECT_EQ(nal[1], 0x00);
  EXPECT_EQ(nal[2], 0xAD);
  EXPECT_FALSE(ParseSec3Nal(1, nal, len265, &back)) << "an H.265 unit is not H.264 parity";
}

// An encoder whose group parity the test sets, as the framework's plan would.
class Sec3Sender : public FecEncSec3 {
 public:
  Sec3Sender(TroxCodecType codec) : FecEncSec3(0, TroxPacketId()) { SetCodecType(codec); }
  // The parity count has to be in place before InputFrame encodes the group. It is a request: a
  // group of n sources gets at most n parity packets.
  void Send(FecGroupList& group, uint32_t parity) {
    groupParity_ = parity;
    InputFrame(group, GroupInfo());
  }
};

// Owns one reference on each packet in sent and drops it when it goes out of scope. Pass it by
// pointer or reference, as a copy would release the same packets a second time.
struct Sec3Group {
  std::vector<RtpBufferWrapper*> sent;  // sources then parity, in sequence
  uint32_t n = 0;
  uint32_t d = 0;
  ~Sec3Group() { fec_test::ReleaseAll(&sent); }
};

class Sec3Link : public ::testing::Test {
 protected:
  // Replaces both ends, so a test may call it again for another codec, while pool_, sink_ and seq_
  // carry on. Sender and receiver must get the same codec, because the parity unit's header
  // differs between H.264 and H.265.
  void SetUpLink(TroxCodecType codec) {
    sender_.reset(new Sec3Sender(codec));
    sender_->SetBufferPool(pool_.get());
    sender_->RegisterPacketDeliverCallback(&sink_);
    receiver_.reset(new FecDecSec3(0));
    receiver_->SetBufferPool(pool_.get());
    receiver_->SetCodecType(codec);
  }
  void SetUp() override { SetUpLink(TROX_CODEC_H264); }

  // Sends n source packets made from `specs` and the group's parity.
  void SendGroup(const std::vector<SourceSpec>& specs, uint32_t parity, Sec3Group* g) {
    FecGroupList list;
    for (const SourceSpec& spec : specs) {
      RtpBufferWrapper* w = fec_test::MakeSource(pool_.get(), seq_++, spec, rng_);
      g->sent.push_back(w);
      list.Push(w);
    }
    g->n = static_cast<uint32_t>(specs.size());
    sink_.Clear();
    sender_->Send(list, parity);
    g->d = static_cast<uint32_t>(sink_.packets.size());
    for (RtpBufferWrapper* w : sink_.packets) {
      // The RTP header is written here, after encoding, and the parity's sequence numbers run on
      // from the last source without a gap.
      fec_test::StampParityHeader(w->buffer, *g->sent[0]->buffer, seq_++);
      // The group takes its own reference before sink_.Clear() drops the sink's.
      w->AddRef();
      g->sent.push_back(w);
    }
    sink_.Clear();
  }

  // Receives everything but `lost`, classifies, and runs Process.
  int32_t ReceiveGroup(const Sec3Group& g, const std::vector<uint32_t>& lost, RtpPacketList* rebuilt,
                       FecInfo* info) {
    // Drops the packets of the previous call. Those of this call stay in received_ afterwards, so
    // a test can run Process on them again.
    fec_test::ReleaseAll(&received_);
    *info = FecInfo();
    for (uint32_t i = 0; i < g.sent.size(); ++i) {
      if (std::find(lost.begin(), lost.end(), i) != lost.end()) continue;
      RtpBufferWrapper* w = fec_test::Receive(pool_.get(), *g.sent[i]->buffer);
      FecInfo pi;
      EXPECT_EQ(receiver_->UpdateFecInfo(w->buffer->buffer, &w->buffer->length, *w->buffer, &pi), 0);
      if (pi.isFec) *info = pi;
      received_.push_back(w);
    }
    if (!info->valid) {
      // No parity arrived: the jitter buffer would know the group from a
      // parity packet only.
      return -100;
    }
    return receiver_->Process(received_, *rebuilt, info);
  }

  ::testing::AssertionResult Rebuilt(const RtpPacketList& rebuilt, const Sec3Group& g,
                                     const std::vector<uint32_t>& lost) {
    for (uint32_t pos : lost) {
      if (pos >= g.n) continue;
      const RtpPacket& want = *g.sent[pos]->buffer;
      bool found = false;
      for (RtpBufferWrapper* w : rebuilt) {
        const RtpPacket& got = *w->buffer;
        // An entry of length 0 is a placeholder for a position that was not rebuilt, so it must be
        // passed over before its bytes are read.
        if (got.length == 0 || ReadBigEndian16(got.buffer + 2) != want.sequenceNumber) continue;
        found = true;
        if (got.length != want.length) {
          return ::testing::AssertionFailure() << "position " << pos << " length " << got.length
                                               << " want " << want.length;
        }
        if (std::memcmp(got.buffer, want.buffer, want.length) != 0) {
          return ::testing::AssertionFailure() << "position " << pos << " bytes differ (marker "
                                               << (got.buffer[1] >> 7) << " ts "
                                               << ReadBigEndian32(got.buffer + 4) << ")";
        }
      }
      if (!found) return ::testing::AssertionFailure() << "position " << pos << " not rebuilt";
    }
    return ::testing::AssertionSuccess();
  }

  // Declared first, the pool is destroyed last, after the sink, sender and receiver that hold its
  // packets or a pointer to it.
  fec_test::TestPool pool_;
  fec_test::ParitySink sink_;
  std::unique_ptr<Sec3Sender> sender_;
  std::unique_ptr<FecDecSec3> receiver_;
  RtpPacketList received_;
  std::mt19937 rng_{5};
  uint16_t seq_ = 65500;  // groups cross the sequence wrap

  void TearDown() override { fec_test::ReleaseAll(&received_); }
};

// Makes n packet descriptions spread over at most `frames` frames, 900 timestamp units apart, each
// ending in a marker. The frame size is rounded up, so the last frame may be shorter: 31 packets
// in 3 frames give 11, 11 and 9, with markers at 10, 21 and 30. A payload length may be 0.
std::vector<SourceSpec> FrameSpecs(std::mt19937& rng, uint32_t n, uint32_t frames) {
  std::vector<SourceSpec> specs(n);
  const uint32_t perFrame = (n + frames - 1) / frames;
  for (uint32_t i = 0; i < n; ++i) {
    specs[i].payloadLength = rng() % 1300;
    specs[i].timestamp = 90000 + (i / perFrame) * 900;
    specs[i].marker = (i + 1) % perFrame == 0 || i == n - 1;
  }
  return specs;
}

TEST_F(Sec3Link, ThreeSourcesWithParityFourSendThreePacketsOfCounts43) {
  Sec3Group g;
  SendGroup(FrameSpecs(rng_, 3, 1), 4, &g);
  ASSERT_EQ(g.d, 3u);
  for (uint32_t k = 0; k < 3; ++k) {
    const RtpPacket& p = *g.sent[3 + k]->buffer;
    const uint32_t h = 12;
    EXPECT_EQ(p.buffer[h], 0x06);
    EXPECT_EQ(p.buffer[h + 1], 0xAC);
    // These two bytes can be read before the escapes are undone: an inserted 0x03 would go in
    // front of the count, and 0x80 never needs one.
    EXPECT_EQ(p.buffer[p.length - 1], 0x80);
    EXPECT_EQ(p.buffer[p.length - 2], 3) << "source count";
    EXPECT_EQ(p.mark, 0u);
    EXPECT_EQ(p.timestamp, g.sent[2]->buffer->timestamp) << "timestamp of the last source";
    // Undo emulation prevention to read the trailer.
    std::vector<uint8_t> nal(p.buffer + h, p.buffer + p.length);
    nal.resize(EcEncH264TndEbspToRbsp(nal.data(), static_cast<uint32_t>(nal.size())));
    const uint8_t* t = nal.data() + nal.size() - 8;
    EXPECT_EQ(t[1], 0x43) << "e = 4 high, d = 3 low";
    EXPECT_EQ(t[2], k) << "parity index";
    EXPECT_EQ(t[3], k == 2 ? 0x01 : 0x00) << "group counter 0, last flag";
  }
  // The fourth position is never sent and counts as lost: any 3 losses of
  // the six positions still rebuild.
  RtpPacketList rebuilt;
  FecInfo info;
  // Sources 0 and 1, the first parity and the unsent fourth make four erasures, as many as e = 4
  // can solve.
  EXPECT_EQ(ReceiveGroup(g, {0, 1, 3}, &rebuilt, &info), 0);
  EXPECT_EQ(info.symbolNum, 4u);
  EXPECT_TRUE(Rebuilt(rebuilt, g, {0, 1}));
  fec_test::ReleaseAll(&rebuilt);
}

TEST_F(Sec3Link, H265ParityStartsWithPrefixSei) {
  SetUpLink(TROX_CODEC_H265);
  Sec3Group g;
  SendGroup(FrameSpecs(rng_, 4, 1), 2, &g);
  ASSERT_EQ(g.d, 2u);
  const RtpPacket& p = *g.sent[4]->buffer;
  EXPECT_EQ(p.buffer[12], 0x4E);
  EXPECT_EQ(p.buffer[13], 0x00);
  EXPECT_EQ(p.buffer[14], 0xAD);
  RtpPacketList rebuilt;
  FecInfo info;
  EXPECT_EQ(ReceiveGroup(g, {1, 3}, &rebuilt, &info), 0);
  EXPECT_TRUE(Rebuilt(rebuilt, g, {1, 3}));
  fec_test::ReleaseAll(&rebuilt);
}

TEST_F(Sec3Link, GroupCounterAdvancesModulo16) {
  for (uint32_t i = 0; i < 17; ++i) {
    Sec3Group g;
    SendGroup(FrameSpecs(rng_, 2, 1), 2, &g);
  }
  // The first group goes out with counter 0, so the 16th carries 15, the 17th 0 again, and 1 is
  // next.
  EXPECT_EQ(sender_->groupCounter(), 1u);
}

// Any d or fewer erasures among the n + d packets are rebuilt bit-exact;
// d + 1 lost sources are not (-1).
TEST_F(Sec3Link, ErasuresUpToParityCountAreRebuiltBitExact) {
  struct Shape {
    uint32_t n, parity, frames;
  } shapes[] = {{1, 1, 1}, {2, 2, 1}, {5, 3, 1},  {10, 2, 2}, {12, 6, 3},
                {24, 12, 2}, {31, 9, 3}, {40, 12, 3}, {40, 1, 1}, {7, 7, 1}};
  for (const Shape& s : shapes) {
    for (uint32_t seed = 0; seed < 4; ++seed) {
      std::mt19937 rng(seed * 131 + s.n);
      Sec3Group g;
      SendGroup(FrameSpecs(rng, s.n, s.frames), s.parity, &g);
      const uint32_t d = g.d;
      ASSERT_EQ(d, std::min(s.n, s.parity));
      // At least one parity must arrive for the receiver to know the group.
      std::vector<uint32_t> order;
      for (uint32_t i = 0; i < s.n + d; ++i) order.push_back(i);
      std::shuffle(order.begin(), order.end(), rng);
      // A random parity position, from n to n + d - 1, that is left out of the losses.
      const uint32_t keep = s.n + rng() % d;
      std::vector<uint32_t> lost;
      for (uint32_t i = 0; i < order.size() && lost.size() < d; ++i) {
        if (order[i] != keep) lost.push_back(order[i]);
      }
      // Cuts the list to a random size from 0 to d, so groups without loss can be tried too.
      lost.resize(rng() % (d + 1));
      RtpPacketList rebuilt;
      FecInfo info;
      EXPECT_EQ(ReceiveGroup(g, lost, &rebuilt, &info), 0) << "n " << s.n << " d " << d;
      EXPECT_TRUE(Rebuilt(rebuilt, g, lost)) << "n " << s.n << " d " << d << " seed " << seed;
      fec_test::ReleaseAll(&rebuilt);

      // d + 1 sources can only be lost where there are more than d. All d parities arrive, which
      // leaves one unknown too many.
      if (d < s.n) {
        std::vector<uint32_t> tooMany;
        for (uint32_t i = 0; i <= d; ++i) tooMany.push_back(i);
        EXPECT_EQ(ReceiveGroup(g, tooMany, &rebuilt, &info), -1) << "n " << s.n << " d " << d;
        for (RtpBufferWrapper* w : rebuilt) EXPECT_EQ(w->buffer->length, 0u) << "placeholders only";
        fec_test::ReleaseAll(&rebuilt);
      }
    }
  }
}

TEST_F(Sec3Link, TenPacketGroupWithTwoParity) {
  Sec3Group g;
  SendGroup(FrameSpecs(rng_, 10, 1), 2, &g);
  RtpPacketList rebuilt;
  FecInfo info;
  EXPECT_EQ(ReceiveGroup(g, {3, 7}, &rebuilt, &info), 0);
  EXPECT_TRUE(Rebuilt(rebuilt, g, {3, 7}));
  fec_test::ReleaseAll(&rebuilt);
  EXPECT_EQ(ReceiveGroup(g, {3, 7, 8}, &rebuilt, &info), -1);
  fec_test::ReleaseAll(&rebuilt);
}

TEST_F(Sec3Link, CompleteSourcesAreLeftAloneEvenWithParityMissing) {
  Sec3Group g;
  SendGroup(FrameSpecs(rng_, 6, 1), 4, &g);
  RtpPacketList rebuilt;
  FecInfo info;
  // Positions 6 to 9 are parity, so the second and fourth parity are lost and no source is.
  EXPECT_EQ(ReceiveGroup(g, {7, 9}, &rebuilt, &info), 0);
  EXPECT_EQ(rebuilt.size(), 2u);
  for (RtpBufferWrapper* w : rebuilt) EXPECT_EQ(w->buffer->length, 0u);
  fec_test::ReleaseAll(&rebuilt);
}

// The marker bit comes from the rebuilt marker symbol, not from the header
// the packet is built on; the timestamp from the frame the packet ends.
TEST_F(Sec3Link, RebuiltMarkerAndTimestampFollowTheFrames) {
  std::vector<SourceSpec> specs(6);
  for (uint32_t i = 0; i < 6; ++i) {
    specs[i].payloadLength = 50 + i;
    specs[i].timestamp = i < 3 ? 1000 : 1900;
    specs[i].marker = i == 2 || i == 5;
  }
  Sec3Group g;
  SendGroup(specs, 4, &g);
  RtpPacketList rebuilt;
  FecInfo info;
  // Losing the first frame's end and every packet of the second frame but
  // its first: the second frame's timestamp is read, the first's end marker
  // rebuilt on a header without marker.
  EXPECT_EQ(ReceiveGroup(g, {2, 4, 5}, &rebuilt, &info), 0);
  EXPECT_TRUE(Rebuilt(rebuilt, g, {2, 4, 5}));
  fec_test::ReleaseAll(&rebuilt);
  // Every packet of the second frame lost: its timestamp is one frame step
  // (900) after the first's.
  EXPECT_EQ(ReceiveGroup(g, {3, 4, 5}, &rebuilt, &info), 0);
  // With nothing of the second frame received, 1000 + 900 = 1900 has to come out for all three
  // packets.
  EXPECT_TRUE(Rebuilt(rebuilt, g, {3, 4, 5}));
  fec_test::ReleaseAll(&rebuilt);
}

TEST_F(Sec3Link, MoreThanThreeFramesInAGroupIsFatal) {
  std::vector<SourceSpec> specs(5);
  for (uint32_t i = 0; i < 5; ++i) {
    specs[i].timestamp = 1000 + 900 * i;
    specs[i].marker = i < 3;  // three ends, then a fourth frame
  }
  Sec3Group g;
  SendGroup(specs, 2, &g);
  RtpPacketList rebuilt;
  FecInfo info;
  // One lost source is well within two parities, so it is the frame count that stops this group.
  EXPECT_EQ(ReceiveGroup(g, {4}, &rebuilt, &info), kFecDecFatal);
  fec_test::ReleaseAll(&rebuilt);
}

// Crafted parity packets: every field read from the wire is checked; a bad
// one marks the packet as parity without a usable group (-1, valid 0).
TEST_F(Sec3Link, CraftedParityPacketsAreRefused) {
  Sec3Group g;
  SendGroup(FrameSpecs(rng_, 4, 1), 2, &g);
  const RtpPacket& good = *g.sent[4]->buffer;
  std::vector<uint8_t> nal(good.buffer + 12, good.buffer + good.length);
  // Fields are changed in the unescaped bytes, where their distance from the end is fixed, and the
  // escapes are written again afterwards because a new value can add or remove one.
  nal.resize(EcEncH264TndEbspToRbsp(nal.data(), static_cast<uint32_t>(nal.size())));
  const size_t end = nal.size();
  // The good packet has n = 4, d = 2 and e = 2, so its counts byte is 0x22. Each case changes one
  // byte: 0x62 claims e = 6 for d = 2, index 5 is not below d, and n = 1 is less than d. Offsets
  // from the end start at 1, which leaves 0 free to mean the size byte.
  struct Case {
    const char* name;
    size_t offsetFromEnd;  // 0: the SEI size byte
    uint8_t value;
  } cases[] = {
      {"d = 0", 7, 0x40},         {"d = 13", 7, 0xED},   {"e not d rounded up", 7, 0x62},
      {"index beyond d", 6, 0x05}, {"n = 0", 2, 0x00},    {"n = 41", 2, 41},
      {"d above n", 2, 1},         {"wrong SEI size", 0, 0x01},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = nal;
    if (c.offsetFromEnd == 0) {
      bad[2] = c.value;
    } else {
      bad[end - c.offsetFromEnd] = c.value;
    }
    RtpBufferWrapper* w = fec_test::Receive(pool_.get(), good);
    const int32_t written = WriteWithEmulationPrevention(w->buffer->buffer + 12, 1488, bad.data(),
                                                         static_cast<uint32_t>(bad.size()));
    ASSERT_GT(written, 0);
    w->buffer->length = 12 + static_cast<uint32_t>(written);
    fec_test::ExpectParityRefused(receiver_.get(), w, c.name);
  }
  // Truncated packets: never read beyond the length.
  fec_test::ExpectTruncatedParityInvalid(receiver_.get(), pool_.get(), good);
}

TEST_F(Sec3Link, ProcessRefusesInconsistentGroups) {
  Sec3Group g;
  SendGroup(FrameSpecs(rng_, 4, 1), 2, &g);
  RtpPacketList rebuilt;
  FecInfo info;
  // This run has to succeed first: it fills received_ and info, which the cases below then build
  // on.
  ASSERT_EQ(ReceiveGroup(g, {0}, &rebuilt, &info), 0);
  fec_test::ReleaseAll(&rebuilt);
  // A consistent group ends n + d - 1 after its first sequence number, here 5. The first three
  // cases keep that rule, as in 41 + 2 - 1 = 42, so the count alone must refuse them. The last two
  // break it: 9 instead of 5, and 2 instead of 3.
  fec_test::ExpectGroupsRefused(receiver_.get(), received_, info,
                                {
                                    {"41 sources", 41, 2, 42},
                                    {"13 parities", 4, 13, 16},
                                    {"no sources", 0, 2, 1},
                                    {"range not n + d", 4, 2, 9},
                                    {"range shorter than n", 4, 0, 2},
                                });
}

TEST_F(Sec3Link, EncodingAndRebuildingAllocateNothing) {
  std::vector<Sec3Group> groups(4);
  for (auto& g : groups) SendGroup(FrameSpecs(rng_, 24, 1), 12, &g);  // warm the pool
  RtpPacketList rebuilt;
  FecInfo info;
  std::vector<uint32_t> lost = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22};
  ASSERT_EQ(ReceiveGroup(groups[0], lost, &rebuilt, &info), 0);
  fec_test::ReleaseAll(&rebuilt);
  FecGroupList list;
  for (uint32_t i = 0; i < 24; ++i) list.Push(groups[1].sent[i]);
  // Room is made before counting starts, as the sink's vector takes in the 12 delivered packets
  // and its own growth would be counted.
  sink_.packets.reserve(64);
  {
    rtc_testing::AllocScope scope;
    sender_->Send(list, 12);
    EXPECT_EQ(scope.Count(), 0u) << "encoding a group";
  }
  EXPECT_EQ(sink_.packets.size(), 12u);
  sink_.Clear();
  {
    rtc_testing::AllocScope scope;
    // received_ and info still describe groups[0] with its 12 losses, so this is the same rebuild
    // as before, now counted.
    EXPECT_EQ(receiver_->Process(received_, rebuilt, &info), 0);
    // The rebuilt list keeps its entries inside itself.
    EXPECT_EQ(scope.Count(), 0u);
  }
  fec_test::ReleaseAll(&rebuilt);
}

}  // namespace
}  // namespace trox
