/*
 * Runs the RERS scheme end to end: a sender turns groups of source packets into parity packets, a
 * chosen set of packets is dropped, and a receiver has to rebuild the missing sources byte for
 * byte. The parity of a group also covers earlier groups within a sliding window, so sender and
 * receiver carry state from group to group and must see the groups in the same order. A key
 * frame's first group resets that state on both sides. Other tests fix the wire layout of the
 * parity unit, the refusal of malformed input and the absence of allocations while encoding.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/recovery/fec/fec_rers.h"
#include "transport/recovery/fec/rers_packet.h"
#include "transport/recovery/fec/tests/fec_test_util.h"

namespace trox {
namespace {

using fec_test::SourceSpec;

// Fixes the wire format, so a failure here means that older peers could no longer read the parity.
// From the low end the word holds 12 bits of group number, 4 bits of reinit and then one byte each
// for d, k, prevDataNum, prevFecNum and groupIndex; 0xABC with reinit 3 therefore becomes 0x3ABC.
TEST(RersPacket, GroupWordBitsAndSizeBytes) {
  RersGroupWord w;
  w.groupNumber = 0xABC;
  w.reinit = 3;
  w.d = 7;
  w.k = 5;
  w.prevDataNum = 20;
  w.prevFecNum = 4;
  w.groupIndex = 1;
  EXPECT_EQ(w.Pack(), 0x0001041405073ABCull);
  std::vector<uint8_t> data(289, 0x77);  // L + 11 = 300
  RersParityFields f;
  f.parityData = data.data();
  f.L = 289;
  f.word = w;
  f.lengthParity = 0x1234;
  f.n = 20;
  uint8_t nal[400];
  const uint32_t len = BuildRersNal(1, f, nal, sizeof(nal));
  // The SEI size is 289 + 8 (word) + 2 (length parity) + 1 (n) = 300. It is coded as 0xFF plus
  // 0x2D, that is 255 + 45, and so takes two bytes. The closing 0x80 lies outside that size but is
  // part of the last 12 bytes.
  ASSERT_EQ(len, 1u + 1 + 2 + 289 + 12);
  const uint8_t head[] = {0x06, 175, 0xFF, 0x2D};
  EXPECT_EQ(0, std::memcmp(nal, head, 4));
  const uint8_t tail[] = {0xBC, 0x3A, 0x07, 0x05, 0x14, 0x04, 0x01, 0x00, 0x12, 0x34, 20, 0x80};
  EXPECT_EQ(0, std::memcmp(nal + len - 12, tail, 12)) << "word LSB first, length parity, n, 0x80";
  // Parsing its own output must return the same fields, which ties the reader to the layout
  // checked above.
  RersParityFields back;
  ASSERT_TRUE(ParseRersNal(1, nal, len, &back));
  EXPECT_EQ(back.word.Pack(), w.Pack());
  EXPECT_EQ(back.L, 289u);
  EXPECT_EQ(back.lengthParity, 0x1234);
  // The H.265 form has a two-byte unit header where H.264 has one, hence exactly one byte more;
  // the payload type also differs, 176 against 175.
  const uint32_t len265 = BuildRersNal(2, f, nal, sizeof(nal));
  EXPECT_EQ(len265, len + 1);
  const uint8_t head265[] = {0x4E, 0x00, 176};
  EXPECT_EQ(0, std::memcmp(nal, head265, 3));
}

// Opens up the encoder's inherited state so that a test can fix the parity count itself, without a
// plan or a loss report.
class RersSender : public FecEncRers {
 public:
  explicit RersSender(TroxCodecType codec) : FecEncRers(0, TroxPacketId()) { SetCodecType(codec); }
  // The parity count must be in place before InputFrame, which encodes the group at once with
  // whatever value it finds.
  void Send(FecGroupList& group, uint32_t parity, GroupInfo info) {
    groupParity_ = parity;
    InputFrame(group, info);
  }
  // Sets the number of the last group sent; the next group gets the following one. This reaches
  // the wrap without sending thousands of groups.
  void SetGroupNumber(uint32_t v) { groupNumber_ = v; }
};

// Positions 0..n-1 of sent are the sources and n..n+d-1 the parity packets, and the loss lists use
// the same positions. The destructor releases one reference per packet, so a group must not be
// copied: both copies would release the same packets.
struct RersGroup {
  std::vector<RtpBufferWrapper*> sent;
  uint32_t n = 0;
  uint32_t d = 0;
  FecInfo info;  // as the jitter buffer would describe the group
  ~RersGroup() { fec_test::ReleaseAll(&sent); }
};

class RersLinkTest : public ::testing::Test {
 protected:
  // Also called by hand to start over with a new sender and receiver, which drops the window and
  // the group counter on both sides. Sequence numbers are not reset and simply run on.
  void SetUp() override {
    sender_.reset(new RersSender(TROX_CODEC_H264));
    sender_->SetBufferPool(pool_.get());
    sender_->RegisterPacketDeliverCallback(&sink_);
    receiver_.reset(new FecDecRers(0));
    receiver_->SetBufferPool(pool_.get());
    receiver_->SetCodecType(TROX_CODEC_H264);
  }
  void TearDown() override { fec_test::ReleaseAll(&received_); }

  // One frame's group: n packets of timestamp ts, the last with the marker.
  void SendGroup(uint32_t n, uint32_t parity, bool key, uint32_t index, uint32_t ts,
                 uint32_t maxPayload, RersGroup* g) {
    // Sends one group and records it the way the receiving side would see it. Payload sizes are
    // random from 1 to maxPayload, so sources of unequal length are padded to a common size and
    // the true length has to be recovered along with the data.
    FecGroupList list;
    for (uint32_t i = 0; i < n; ++i) {
      SourceSpec spec;
      spec.payloadLength = 1 + rng_() % maxPayload;
      spec.timestamp = ts;
      spec.marker = i == n - 1;
      spec.keyFrame = key;
      spec.frameType = key ? 6 : 7;
      spec.headerLength = 24;  // with an extension block
      RtpBufferWrapper* w = fec_test::MakeSource(pool_.get(), seq_++, spec, rng_);
      g->sent.push_back(w);
      list.Push(w);
    }
    g->n = n;
    sink_.Clear();
    GroupInfo info;
    info.kind = key ? 1 : 3;
    info.index = index;
    sender_->Send(list, parity, info);
    // Taken from what the sender really emitted, not from the requested parity, so a test can
    // compare the two.
    g->d = static_cast<uint32_t>(sink_.packets.size());
    for (RtpBufferWrapper* w : sink_.packets) {
      // The parity packets take the sequence numbers right after the sources, which keeps the
      // group one contiguous range of n + d numbers.
      fec_test::StampParityHeader(w->buffer, *g->sent[0]->buffer, seq_++);
      // The group needs a reference of its own for each parity packet, as ~RersGroup releases one
      // for every entry of sent.
      w->AddRef();
      g->sent.push_back(w);
    }
    sink_.Clear();
    g->info = FecInfo();
    g->info.firstSeq = g->sent[0]->buffer->sequenceNumber;
    // The cast keeps the range correct across the 16-bit wrap: a first number of 65534 with n = 4
    // and d = 2 ends at 65539 - 65536 = 3.
    g->info.lastSeq = static_cast<uint16_t>(g->info.firstSeq + n + g->d - 1);
    g->info.dataNum = n;
    g->info.fecNum = g->d;
    // Only the first group of a key frame resets the window; a reset in its second group would cut
    // it off from the first.
    g->info.reinit = key && index == 0 ? kRersReinitWindow : 0;
    g->info.groupIndex = static_cast<uint8_t>(index);
    g->info.valid = 1;
  }

  // Receives everything but `lost` (positions in the group) and runs Process.
  int32_t ReceiveGroup(RersGroup& g, const std::vector<uint32_t>& lost, RtpPacketList* rebuilt) {
    // Packets pass through UpdateFecInfo in group order before Process runs. received_ lives on
    // between calls, so parity of a later group can still draw on packets of earlier ones.
    for (uint32_t i = 0; i < g.sent.size(); ++i) {
      if (std::find(lost.begin(), lost.end(), i) != lost.end()) continue;
      RtpBufferWrapper* w = fec_test::Receive(pool_.get(), *g.sent[i]->buffer);
      FecInfo pi;
      EXPECT_EQ(receiver_->UpdateFecInfo(w->buffer->buffer, &w->buffer->length, *w->buffer, &pi), 0);
      EXPECT_EQ(pi.isFec, i >= g.n ? 1u : 0u);
      // A parity packet alone must describe its whole group, range included, since the first or
      // the last packet of the group may be among the lost ones.
      if (pi.isFec) {
        EXPECT_EQ(pi.firstSeq, g.info.firstSeq);
        EXPECT_EQ(pi.lastSeq, g.info.lastSeq);
        EXPECT_EQ(pi.reinit, g.info.reinit);
        EXPECT_EQ(pi.groupIndex, g.info.groupIndex);
      }
      received_.push_back(w);
    }
    // The jitter buffer keeps a few frames; the decoder picks its group.
    while (received_.size() > 200) {
      received_.front()->Release();
      received_.pop_front();
    }
    return receiver_->Process(received_, *rebuilt, &g.info);
  }

  // The sources at `lost` positions of `g` are in `rebuilt`, bit-exact.
  ::testing::AssertionResult Rebuilt(const RtpPacketList& rebuilt, const RersGroup& g,
                                     const std::vector<uint32_t>& lost) {
    for (uint32_t pos : lost) {
      // Only sources are rebuilt; a lost parity position is accepted in the list but nothing is
      // expected for it.
      if (pos >= g.n) continue;
      const RtpPacket& want = *g.sent[pos]->buffer;
      const RtpPacket* got = nullptr;
      for (RtpBufferWrapper* w : rebuilt) {
        // Matches on the sequence number in the rebuilt RTP header itself, bytes 2 and 3, and not
        // on a struct field, so a wrongly restored header counts as not rebuilt.
        if (ReadBigEndian16(w->buffer->buffer + 2) == want.sequenceNumber && w->buffer->length) got = w->buffer;
      }
      if (got == nullptr) return ::testing::AssertionFailure() << "position " << pos << " not rebuilt";
      // The comparison spans the header too. Marker and timestamp are printed on a mismatch
      // because they are restored by another path than the payload.
      if (got->length != want.length || std::memcmp(got->buffer, want.buffer, want.length) != 0) {
        return ::testing::AssertionFailure()
               << "position " << pos << " differs: length " << got->length << " want " << want.length
               << ", marker " << (got->buffer[1] >> 7) << " want " << (want.buffer[1] >> 7) << ", ts "
               << ReadBigEndian32(got->buffer + 4) << " want " << want.timestamp;
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Declared first and therefore destroyed last: the sender and receiver hold a pointer to this
  // pool and may still return packets when they are destroyed.
  fec_test::TestPool pool_;
  fec_test::ParitySink sink_;
  std::unique_ptr<RersSender> sender_;
  std::unique_ptr<FecDecRers> receiver_;
  RtpPacketList received_;
  std::mt19937 rng_{17};
  // Starts 536 numbers below the wrap, so the longer streams pass through 65535 to 0 in the middle
  // of a test.
  uint16_t seq_ = 65000;
};

// The parity length is the largest payload in the window plus 5 bytes: 900 + 5 = 905, then 1200 +
// 5 = 1205. The third group needs only 505 for itself, but its parity also covers the second group
// and has to stay at 1205. prevDataNum carries the size of the group before, 0 for the first.
TEST_F(RersLinkTest, ParityDataSpansTheLargestOfThreeGroups) {
  const uint32_t sizes[3] = {10, 12, 8};
  const uint32_t maxima[3] = {900, 1200, 500};
  for (int i = 0; i < 3; ++i) {
    FecGroupList list;
    RersGroup g;
    for (uint32_t j = 0; j < sizes[i]; ++j) {
      SourceSpec spec;
      spec.payloadLength = j == 0 ? maxima[i] : 100;
      RtpBufferWrapper* w = fec_test::MakeSource(pool_.get(), seq_++, spec, rng_);
      g.sent.push_back(w);
      list.Push(w);
    }
    sink_.Clear();
    sender_->Send(list, 2, GroupInfo());
    ASSERT_EQ(sink_.packets.size(), 2u);
    const RtpPacket& p = *sink_.packets[0]->buffer;
    RersParityFields f;
    ASSERT_TRUE(ParseRersNal(1, p.buffer + 12, p.length - 12, &f));
    const uint32_t want[3] = {905, 1205, 1205};
    EXPECT_EQ(f.L, want[i]) << "group " << i;
    EXPECT_EQ(f.word.groupNumber, static_cast<uint32_t>(i + 1));
    EXPECT_EQ(f.word.prevDataNum, i == 0 ? 0u : sizes[i - 1]);
    EXPECT_EQ(f.n, sizes[i]);
    EXPECT_EQ(p.isFec, 1u);
    EXPECT_EQ(p.sequenceNumber, g.sent[0]->buffer->sequenceNumber) << "fields of the first source";
    sink_.Clear();
  }
}

// The window starts at 5 and drops to 3 when the first key frame group is sent. All three groups
// are sent before any is received, so the receiver can learn of the change only from the packets.
TEST_F(RersLinkTest, KeyFrameFirstGroupReinitialisesBothSides) {
  RersGroup a, b, c;
  EXPECT_EQ(sender_->codec().dataCodec()->window(), 5u);
  SendGroup(4, 2, true, 0, 1000, 200, &a);
  EXPECT_EQ(sender_->codec().dataCodec()->window(), 3u);
  EXPECT_EQ(a.info.reinit, 3u);
  SendGroup(4, 2, true, 1, 1000, 200, &b);
  EXPECT_EQ(b.info.reinit, 0u) << "a key frame's second group does not re-initialise";
  SendGroup(4, 2, false, 0, 1900, 200, &c);
  RtpPacketList rebuilt;
  EXPECT_EQ(ReceiveGroup(a, {1}, &rebuilt), 0);
  EXPECT_EQ(receiver_->codec().dataCodec()->window(), 3u);
  EXPECT_TRUE(Rebuilt(rebuilt, a, {1}));
  fec_test::ReleaseAll(&rebuilt);
  EXPECT_EQ(ReceiveGroup(b, {0, 3}, &rebuilt), 0);
  EXPECT_TRUE(Rebuilt(rebuilt, b, {0, 3}));
  fec_test::ReleaseAll(&rebuilt);
  // Position 3 is the last source of the group, the one with the marker, and its timestamp differs
  // from the earlier frames. Guessing either value from neighbours would fail here.
  EXPECT_EQ(ReceiveGroup(c, {3}, &rebuilt), 0);
  EXPECT_TRUE(Rebuilt(rebuilt, c, {3})) << "marker and timestamp come from the trailer";
  fec_test::ReleaseAll(&rebuilt);
}

// Over a stream of frames: any d or fewer erasures among the newest group's
// n + d packets are rebuilt bit-exact; d + 1 lost sources are not, and the
// decoder reports no output.
TEST_F(RersLinkTest, ErasuresUpToParityCountAreRebuiltBitExact) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    // Each seed begins with fresh codecs; the matching TearDown at the end of the loop releases
    // the packets received so far.
    SetUp();
    std::mt19937 rng(seed);
    uint32_t ts = 3000;
    for (int frame = 0; frame < 14; ++frame) {
      // Frame 9 is a second key frame in mid-stream, so the reset is also tried on codecs that
      // already have a history.
      const bool key = frame == 0 || frame == 9;
      const uint32_t n = 1 + rng() % 24;
      const uint32_t d = 1 + rng() % n;
      RersGroup g;
      SendGroup(n, d, key, 0, ts, 1400, &g);
      ts += 3000 + rng() % 100;
      ASSERT_EQ(g.d, d);
      std::vector<uint32_t> all;
      for (uint32_t i = 0; i < n + d; ++i) all.push_back(i);
      std::shuffle(all.begin(), all.end(), rng);
      // Cutting the shuffled positions to 0..d entries gives a random loss that may hit sources
      // and parity alike. With d lost in all, the surviving parity packets are exactly as many as
      // the lost sources.
      all.resize(rng() % (d + 1));
      RtpPacketList rebuilt;
      EXPECT_EQ(ReceiveGroup(g, all, &rebuilt), 0) << "seed " << seed << " frame " << frame;
      EXPECT_TRUE(Rebuilt(rebuilt, g, all)) << "seed " << seed << " frame " << frame << " n " << n
                                            << " d " << d << " lost " << all.size();
      fec_test::ReleaseAll(&rebuilt);
    }
    // One more lost source than parity packets: nothing of the group.
    RersGroup g;
    SendGroup(10, 3, false, 0, ts, 500, &g);
    RtpPacketList rebuilt;
    // Four unknown sources face three parity equations. That is no error for the decoder, so the
    // result stays 0 with an empty output list.
    EXPECT_EQ(ReceiveGroup(g, {0, 1, 2, 3}, &rebuilt), 0);
    EXPECT_FALSE(Rebuilt(rebuilt, g, {0}));
    EXPECT_TRUE(rebuilt.empty()) << "no group completed";
    fec_test::ReleaseAll(&rebuilt);
    TearDown();
  }
}

// Two groups each lose more than their own parity; the next group's parity
// covers both and completes them.
TEST_F(RersLinkTest, LaterGroupCompletesEarlierGroups) {
  // Group a leaves 3 unknowns for its 2 parities, and after b there are 6 unknowns for 4. The 6
  // parities of c cover a and b as well, so 10 equations are available and both groups complete at
  // once. This works only because a and b are still inside the window of three.
  RersGroup k, a, b, c;
  SendGroup(4, 1, true, 0, 1000, 300, &k);
  SendGroup(6, 2, false, 0, 1900, 300, &a);
  SendGroup(6, 2, false, 0, 2800, 300, &b);
  SendGroup(6, 6, false, 0, 3700, 300, &c);
  RtpPacketList rebuilt;
  EXPECT_EQ(ReceiveGroup(k, {}, &rebuilt), 0);
  fec_test::ReleaseAll(&rebuilt);
  EXPECT_EQ(ReceiveGroup(a, {0, 2, 5}, &rebuilt), 0);
  EXPECT_TRUE(rebuilt.empty());
  EXPECT_EQ(receiver_->CheckRecoverable(24 - 3, 2), 0) << "b as it will arrive cannot complete";
  EXPECT_EQ(ReceiveGroup(b, {1, 3, 4}, &rebuilt), 0);
  EXPECT_TRUE(rebuilt.empty());
  EXPECT_EQ(receiver_->CheckRecoverable(24, 6), 1) << "c with all parity completes the window";
  EXPECT_EQ(ReceiveGroup(c, {}, &rebuilt), 0);
  EXPECT_TRUE(Rebuilt(rebuilt, a, {0, 2, 5}));
  EXPECT_TRUE(Rebuilt(rebuilt, b, {1, 3, 4}));
  fec_test::ReleaseAll(&rebuilt);
}

TEST_F(RersLinkTest, ThreeDecodesWithoutOutputAreFatal) {
  RersGroup k;
  SendGroup(4, 1, true, 0, 1000, 300, &k);
  RtpPacketList rebuilt;
  // Three sources and the parity lost: the two later parities that cover
  // them give two equations for three unknowns.
  EXPECT_EQ(ReceiveGroup(k, {0, 1, 2, 4}, &rebuilt), 0);
  // The groups are held by pointer because a growing vector would otherwise copy them and release
  // their packets twice.
  std::vector<std::unique_ptr<RersGroup>> groups;
  int32_t result = 0;
  for (int i = 0; i < 2; ++i) {
    groups.emplace_back(new RersGroup);
    SendGroup(4, 1, false, 0, 1900 + 900 * i, 300, groups.back().get());
    result = ReceiveGroup(*groups.back(), {}, &rebuilt);
  }
  // Nothing was lost in the last two groups, so the fatal result comes from the old gap in k
  // alone. Only the third call's value is kept in result.
  EXPECT_EQ(result, kFecDecFatal);
  fec_test::ReleaseAll(&rebuilt);
}

// 4095 is not used as a group number: 4093 is followed by 4094 and then 0. The receiver refuses
// 4095 in the test of crafted packets.
TEST_F(RersLinkTest, GroupNumbersWrapFrom4094To0) {
  sender_->SetGroupNumber(4093);
  RersGroup a, b;
  SendGroup(2, 1, false, 0, 1000, 100, &a);
  SendGroup(2, 1, false, 0, 1900, 100, &b);
  FecInfo ia, ib;
  RtpBufferWrapper* pa = fec_test::Receive(pool_.get(), *a.sent[2]->buffer);
  RtpBufferWrapper* pb = fec_test::Receive(pool_.get(), *b.sent[2]->buffer);
  receiver_->UpdateFecInfo(pa->buffer->buffer, &pa->buffer->length, *pa->buffer, &ia);
  receiver_->UpdateFecInfo(pb->buffer->buffer, &pb->buffer->length, *pb->buffer, &ib);
  EXPECT_EQ(ia.groupTag, 4094u);
  EXPECT_EQ(ib.groupTag, 0u);
  pa->Release();
  pb->Release();
}

// The two groups isolate one limit each. The first is a single source that is too long; the second
// has 25 sources of only 10 bytes, so the count alone stops it.
TEST_F(RersLinkTest, OversizedSourcesAndGroupsGoWithoutParity) {
  FecGroupList list;
  RersGroup g;
  SourceSpec spec;
  spec.payloadLength = 1484;  // 12 + 1484 = 1496 bytes: no room for the trailer
  RtpBufferWrapper* w = fec_test::MakeSource(pool_.get(), seq_++, spec, rng_);
  g.sent.push_back(w);
  list.Push(w);
  sender_->Send(list, 1, GroupInfo());
  EXPECT_TRUE(sink_.packets.empty());
  FecGroupList big;
  spec.payloadLength = 10;
  for (int i = 0; i < 25; ++i) {
    RtpBufferWrapper* s = fec_test::MakeSource(pool_.get(), seq_++, spec, rng_);
    g.sent.push_back(s);
    big.Push(s);
  }
  sender_->Send(big, 4, GroupInfo());
  EXPECT_TRUE(sink_.packets.empty()) << "25 sources exceed the 24 slots";
}

TEST_F(RersLinkTest, CraftedParityPacketsAreRefused) {
  RersGroup g;
  SendGroup(4, 2, true, 0, 1000, 100, &g);
  const RtpPacket& good = *g.sent[4]->buffer;
  // The RTP header is 24 bytes here because parity takes over the header of the first source,
  // which has an extension block. The unit starts at this offset: header byte, payload type, then
  // the size byte at h + 2.
  const uint32_t h = 24;
  const uint32_t end = good.length;
  // Offsets count back from the end of the packet, where the last 12 bytes have a fixed layout:
  // the word at 12 to 5, the length parity at 4 and 3, n at 2 and the closing byte at 1. So 10 is
  // d and 9 is k. The index 2 is refused because d is 2 and valid indices are 0 and 1.
  struct Case {
    const char* name;
    uint32_t fromEnd;  // 0: the SEI size byte
    uint8_t value;
  } cases[] = {
      {"d = 0", 10, 0},  {"d = 25", 10, 25}, {"index beyond d", 9, 2},
      {"n = 0", 2, 0},   {"n = 25", 2, 25},  {"group number 4095", 12, 0xFF},
      {"SEI size", 0, 3},
  };
  for (const Case& c : cases) {
    RtpBufferWrapper* w = fec_test::Receive(pool_.get(), good);
    if (c.fromEnd == 0) {
      w->buffer->buffer[h + 2] = c.value;
    } else {
      w->buffer->buffer[end - c.fromEnd] = c.value;
      // The group number takes 12 bits, so its upper four sit in the low half of the second byte.
      // The OR sets them and leaves the reinit value in the high half unchanged.
      if (c.fromEnd == 12) w->buffer->buffer[end - 11] |= 0x0F;
    }
    fec_test::ExpectParityRefused(receiver_.get(), w, c.name);
  }
  fec_test::ExpectTruncatedParityInvalid(receiver_.get(), pool_.get(), good);
}

TEST_F(RersLinkTest, ProcessRefusesInconsistentGroups) {
  RersGroup g;
  SendGroup(4, 2, true, 0, 1000, 100, &g);
  // The columns are sources, parities and the distance from the first to the last sequence number.
  // In the first three rows that distance agrees with n + d - 1, as in 25 + 2 - 1 = 26, so only
  // the counts are wrong; in the last row the counts are fine but the distance is 9 instead of 5.
  fec_test::ExpectGroupsRefused(receiver_.get(), received_, g.info,
                                {
                                    {"25 sources", 25, 2, 26},
                                    {"25 parities", 4, 25, 28},
                                    {"no sources", 0, 2, 1},
                                    {"range not n + d", 4, 2, 9},
                                });
}

TEST_F(RersLinkTest, EncodingAllocatesNothing) {
  std::vector<std::unique_ptr<RersGroup>> warm;
  // Three groups of the largest size, 24 sources with 24 parities, fill the window and bring the
  // work buffers to their full extent before anything is measured.
  for (int i = 0; i < 3; ++i) {
    warm.emplace_back(new RersGroup);
    SendGroup(24, 24, i == 0, 0, 1000 + 900 * i, 1200, warm.back().get());
  }
  FecGroupList list;
  // Reuses sources that already exist and fills the list before the scope opens, so neither packet
  // creation nor list growth can enter the count.
  for (uint32_t i = 0; i < 24; ++i) list.Push(warm[1]->sent[i]);
  sink_.packets.reserve(64);
  rtc_testing::AllocScope scope;
  sender_->Send(list, 24, GroupInfo());
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_EQ(sink_.packets.size(), 24u);
}

}  // namespace
}  // namespace trox
