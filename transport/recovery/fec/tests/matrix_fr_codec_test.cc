/*
 * Exercises the erasure codec from its Cauchy matrix up to the encoder and decoder front ends,
 * with random data and chosen losses. Most stream tests go through RersLink, which holds one
 * encoder and one decoder set up alike: MakeGroup builds the sources, Send fills in the parity,
 * and Receive drops the chosen positions, decodes, pops finished frames and ages the decoder by
 * one. Both ends keep history between groups, so groups must be sent and received in the same
 * order. The other tests call the codec or a front end directly to check parameter limits,
 * refusals, late symbols and the window.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/recovery/fec/matrix_fr_codec.h"
#include "transport/recovery/fec/oxe_rers_codec.h"

namespace trox {
namespace {

// Row i stands for the point i and column j for 120 + j, and the entry is the inverse of their
// XOR. Entry (1, 0) is 1 / (1 ^ 120) = 1 / 121 = 119, and (0, 1) has the same value because 0 ^
// 121 is also 121.
TEST(CauchyMatrix, EntriesAreInversesOfDisjointPoints) {
  EXPECT_EQ(CauchyEntry(0, 0), 219) << "1 / 120";
  EXPECT_EQ(CauchyEntry(1, 0), 119) << "1 / 121";
  const uint8_t firstRow[] = {219, 119, 6, 187, 132, 205};
  for (uint32_t j = 0; j < 6; ++j) EXPECT_EQ(CauchyEntry(0, j), firstRow[j]) << "Q[0][" << j << "]";
  for (uint32_t i = 0; i < kCauchySize; ++i) {
    for (uint32_t j = 0; j < kCauchySize; ++j) {
      // A product of 1 proves that the entry is the inverse and also that i ^ (120 + j) is not
      // zero, which holds as long as row and column points stay disjoint.
      ASSERT_EQ(GfMul(CauchyEntry(i, j), static_cast<uint8_t>(i ^ (120 + j))), 1);
    }
  }
}

// A negative number or a null type leaves the key out of the map, which is how the cases below
// express a missing parameter; 0 is written as a real value.
std::map<std::string, std::string> Parms(const char* type, int degree, int k, int r, int w,
                                         int b) {
  std::map<std::string, std::string> m;
  if (type != nullptr) m["CodecType"] = type;
  if (degree >= 0) m["GaloisFieldExtensionDegree"] = std::to_string(degree);
  if (k >= 0) m["InfoPacketsPerFrame"] = std::to_string(k);
  if (r >= 0) m["ParityPacketsPerFrame"] = std::to_string(r);
  if (w >= 0) m["WindowSize"] = std::to_string(w);
  if (b >= 0) m["BackwardSteps"] = std::to_string(b);
  return m;
}

TEST(TCodec, ParameterMapIsValidated) {
  // The table limit is 120 rows and columns. The valid case just fits with 24 * 5 = 120, while 25
  // * 5 = 125 parity rows and 41 * 3 = 123 source columns do not.
  struct Case {
    const char* name;
    std::map<std::string, std::string> parms;
    int result;
  } cases[] = {
      {"valid", Parms("matrix_fr", 8, 24, 24, 5, 4), 0},
      {"missing backward steps reads 0", Parms("matrix_fr", 8, 24, 24, 5, -1), 0},
      {"no codec type", Parms(nullptr, 8, 24, 24, 5, 4), -1},
      {"other codec type", Parms("rs", 8, 24, 24, 5, 4), -1},
      {"missing degree", Parms("matrix_fr", -1, 24, 24, 5, 4), -1},
      {"zero sources", Parms("matrix_fr", 8, 0, 24, 5, 4), -1},
      {"zero parities", Parms("matrix_fr", 8, 24, 0, 5, 4), -1},
      {"zero window", Parms("matrix_fr", 8, 24, 24, 0, 4), -1},
      {"r * W beyond the table", Parms("matrix_fr", 8, 24, 25, 5, 4), -1},
      {"k * W beyond the table", Parms("matrix_fr", 8, 41, 4, 3, 4), -1},
      {"backward steps beyond the table", Parms("matrix_fr", 8, 24, 24, 5, 99999999), -1},
  };
  for (const Case& c : cases) {
    TCodec codec(c.parms);
    EXPECT_EQ(codec.result(), c.result) << c.name;
    // The codec pointer is non-null exactly when the result is 0, so callers may test either one.
    EXPECT_EQ(codec.codec() != nullptr, c.result == 0) << c.name;
  }
}

TEST(MatrixFRCodec, GeneratorIsTopLeftOfCauchyAndWindowShrinks) {
  TCodec t(Parms("matrix_fr", 8, 24, 24, 5, 4));
  MatrixFRCodec* codec = t.codec();
  ASSERT_NE(codec, nullptr);
  for (uint32_t row = 0; row < 120; ++row) {
    for (uint32_t col = 0; col < 120; ++col) {
      ASSERT_EQ(codec->generator(row, col), CauchyEntry(row, col));
    }
  }
  EXPECT_EQ(codec->window(), 5u);
  codec->nextFrame();
  codec->nextFrame();
  EXPECT_EQ(codec->frameCounter(), 2u);
  // Shrinking the window also sets the frame counter back to 0, so the count that follows starts
  // afresh.
  codec->resetFrameCounter(3);
  EXPECT_EQ(codec->window(), 3u);
  EXPECT_EQ(codec->frameCounter(), 0u);
  // With window 3 the four steps take the counter through 1, 2, 0, 1.
  for (int i = 0; i < 4; ++i) codec->nextFrame();
  EXPECT_EQ(codec->frameCounter(), 1u) << "the counter runs modulo the new window";
  // The codec was set up with window 5, so 9 is refused, and a refused request keeps the window of
  // 3 already in force.
  codec->resetFrameCounter(9);
  EXPECT_EQ(codec->window(), 3u) << "a window beyond the generator's rows is refused";
  codec->resetFrameCounter(0);
  EXPECT_EQ(codec->window(), 3u) << "window 0 keeps the window";
}

// A sender and a receiver of RERS groups through the two front ends, with the
// codec geometry given by its four set-up bytes.
class RersLink {
 public:
  RersLink(uint32_t w, uint32_t lastAge, uint32_t r, uint32_t k, uint32_t symbolMax = 1500)
      : k_(k), symbolMax_(symbolMax) {
    RersBaseParams p;
    p.windowSize = static_cast<uint8_t>(w);
    p.lastAge = static_cast<uint8_t>(lastAge);
    p.parityPerFrame = static_cast<uint8_t>(r);
    p.infoPerFrame = static_cast<uint8_t>(k);
    // EXPECT rather than ASSERT, because the fatal form returns from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(enc_.rers_encoder_init(p), 0);
    EXPECT_EQ(dec_.rers_decoder_init(p), 0);
    // Room for 9 frames of 25 slots of 1500 bytes. The largest lastAge used with this class is 8,
    // so ages 0 to 8 need nine entries.
    blockData_.resize(9u * 25u * 1500u);
    block_.data = blockData_.data();
    block_.frames = 9;
    block_.slots = 25;
    block_.stride = 1500;
    // The block points at members of this object, so a RersLink must not be copied or moved: the
    // copy's block would still refer to the old sn_ array.
    block_.sn = sn_;
    // Parity rows and the symbol arrays get their full size here, so that Send and Receive only
    // reuse them. There are r rows, so a group may not ask for more than r parities.
    parityStore_.assign(r, std::vector<uint8_t>(1500));
    symbols_.assign(k + r, nullptr);
    lengths_.assign(k + r, -1);
  }

  // MakeGroup sets the number of parities but leaves them empty; Send fills them. symbolLen is the
  // length of the longest source.
  struct Group {
    std::vector<std::vector<uint8_t>> sources;
    std::vector<std::vector<uint8_t>> parity;
    uint32_t symbolLen = 0;
  };

  Group MakeGroup(std::mt19937& rng, uint32_t n, uint32_t d) {
    Group g;
    for (uint32_t i = 0; i < n; ++i) {
      // Each source gets its own length from 1 to symbolMax_, so a group normally mixes lengths
      // and the codec has to cope with shorter symbols.
      const uint32_t len = 1 + rng() % symbolMax_;
      std::vector<uint8_t> s(len);
      for (auto& v : s) v = static_cast<uint8_t>(rng());
      g.symbolLen = std::max(g.symbolLen, len);
      g.sources.push_back(std::move(s));
    }
    g.parity.resize(d);
    for (auto& q : g.parity) q.reserve(1500);  // so Send never allocates
    return g;
  }

  int Send(Group* g) {
    const uint32_t n = static_cast<uint32_t>(g->sources.size());
    const uint32_t d = static_cast<uint32_t>(g->parity.size());
    // The fixed arrays keep Send off the heap and limit a group to 48 sources and 48 parities.
    RersBlockCxt src[48];
    for (uint32_t i = 0; i < n; ++i) src[i] = {g->sources[i].data(), static_cast<uint32_t>(g->sources[i].size())};
    uint8_t* out[48];
    for (uint32_t q = 0; q < d; ++q) out[q] = parityStore_[q].data();
    RersEcParams p;
    p.sourceNum = static_cast<uint8_t>(n);
    p.parityNum = static_cast<uint8_t>(d);
    p.symbolLen = static_cast<uint16_t>(g->symbolLen);
    const int result = enc_.rers_encode_data(p, src, out, 1500);
    if (result == 0) {
      // The part of each parity row handed on is the longest symbol length of this group and the
      // two sent before it: with 120 now and 300 and 80 before, 300 bytes are kept. The history
      // moves on only after a successful encode, so a refused group leaves no trace in it.
      parityLen_ = std::max(g->symbolLen, std::max(hist_[0], hist_[1]));
      hist_[1] = hist_[0];
      hist_[0] = g->symbolLen;
      for (uint32_t q = 0; q < d; ++q) {
        g->parity[q].assign(parityStore_[q].begin(), parityStore_[q].begin() + parityLen_);
      }
    }
    return result;
  }

  // Hands the group to the decoder with the positions in `lost` (0..n-1
  // sources, n.. parities) missing, then pops and ticks. Returns frames output.
  int Receive(const Group& g, const std::vector<uint32_t>& lost, bool* canRecover) {
    const uint32_t n = static_cast<uint32_t>(g.sources.size());
    const uint32_t d = static_cast<uint32_t>(g.parity.size());
    // A null pointer with length -1 marks a symbol that did not arrive. The arrays are reset each
    // time, so nothing from the previous group passes for received.
    std::fill(symbols_.begin(), symbols_.end(), nullptr);
    std::fill(lengths_.begin(), lengths_.end(), -1);
    uint32_t len = 0;
    for (uint32_t i = 0; i < n + d; ++i) {
      if (std::find(lost.begin(), lost.end(), i) != lost.end()) continue;
      const std::vector<uint8_t>& s = i < n ? g.sources[i] : g.parity[i - n];
      // Parities start at slot k_, not directly after the n sources. With k 24 and n 4, position 4
      // in the lost list is the first parity and goes to slot 24.
      const uint32_t slot = i < n ? i : k_ + (i - n);
      symbols_[slot] = s.data();
      lengths_[slot] = static_cast<int32_t>(s.size());
      len = std::max<uint32_t>(len, static_cast<uint32_t>(s.size()));
    }
    RersEcParams p;
    p.sourceNum = static_cast<uint8_t>(n);
    p.parityNum = static_cast<uint8_t>(d);
    p.symbolLen = static_cast<uint16_t>(len);
    // Gives the first and last sequence number and the source count. A first group of 4 + 2
    // symbols starting at 100 spans 100 to 105 and the next starts at 106; lost symbols use up
    // their numbers too.
    RersRedSN sn{seq_, seq_ + n + d - 1, n};
    seq_ += n + d;
    lastDecode_ = dec_.rers_decode_data(p, symbols_.data(), lengths_.data(), sn);
    // The pop comes before the tick, so the group just received is at age 0 in the block and the
    // one before it at age 1. The decode result is only stored; the count returned is that of the
    // pop.
    const int count = dec_.rers_popDatatoBlock_data(block_, canRecover);
    dec_.tickRedVector();
    return count;
  }

  // Whether block entry [age] holds the group's sources, zero-padded.
  ::testing::AssertionResult BlockHolds(uint32_t age, const Group& g) const {
    // Each source is compared over its own length, not over the longest length of the group.
    for (uint32_t i = 0; i < g.sources.size(); ++i) {
      const uint8_t* got = block_.Slot(age, i);
      const std::vector<uint8_t>& want = g.sources[i];
      if (std::memcmp(got, want.data(), want.size()) != 0) {
        return ::testing::AssertionFailure() << "source " << i << " differs at age " << age;
      }
    }
    return ::testing::AssertionSuccess();
  }

  OxeRersEncoder& enc() { return enc_; }
  OxeRersDecoder& dec() { return dec_; }
  int lastDecode() const { return lastDecode_; }
  uint32_t parityLen() const { return parityLen_; }

 private:
  uint32_t k_;
  uint32_t symbolMax_;
  OxeRersEncoder enc_;
  OxeRersDecoder dec_;
  std::vector<uint8_t> blockData_;
  RersRedSN sn_[9];
  RersOutBlock block_;
  std::vector<std::vector<uint8_t>> parityStore_;
  std::vector<const uint8_t*> symbols_;
  std::vector<int32_t> lengths_;
  uint32_t hist_[2] = {0, 0};
  uint32_t parityLen_ = 0;
  uint32_t seq_ = 100;
  int lastDecode_ = 0;
};

// Shuffles the candidate positions and keeps the first count of them, so positions are distinct.
// onlyBelow = n limits the loss to sources; with fewer candidates than count, all of them are
// lost.
std::vector<uint32_t> PickLost(std::mt19937& rng, uint32_t total, uint32_t count,
                               uint32_t onlyBelow) {
  std::vector<uint32_t> all;
  for (uint32_t i = 0; i < onlyBelow && i < total; ++i) all.push_back(i);
  std::shuffle(all.begin(), all.end(), rng);
  all.resize(std::min<size_t>(count, all.size()));
  return all;
}

// Any d or fewer erasures among the n + d symbols of the newest group are
// rebuilt bit-exact, over a stream of groups, for several geometries.
TEST(RersFrontEnds, AnyErasuresUpToParityCountAreRebuilt) {
  // In these set-ups lastAge is W + B - 1, B being the backward steps: 5 and 8 give 4 steps, 2 and
  // 3 give 2, 1 and 1 give 1.
  struct Geometry {
    uint32_t w, lastAge, r, k;
  } geometries[] = {{5, 8, 24, 24}, {3, 6, 24, 24}, {5, 8, 4, 6}, {2, 3, 3, 10}, {1, 1, 2, 2}};
  for (const Geometry& geo : geometries) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      std::mt19937 rng(seed * 977 + geo.k);
      RersLink link(geo.w, geo.lastAge, geo.r, geo.k, 300);
      for (int group = 0; group < 12; ++group) {
        const uint32_t n = 1 + rng() % geo.k;
        // At most min(n, r) parities and at least one. Since lose never exceeds d, at least n of
        // the n + d symbols arrive, which is enough to rebuild the group by itself.
        const uint32_t d = 1 + rng() % std::min(n, geo.r);
        RersLink::Group g = link.MakeGroup(rng, n, d);
        ASSERT_EQ(link.Send(&g), 0);
        const uint32_t lose = rng() % (d + 1);
        bool canRecover = true;
        const int out = link.Receive(g, PickLost(rng, n + d, lose, n + d), &canRecover);
        // Exactly one frame comes out each time, because every group completes on arrival and none
        // is left waiting from before.
        ASSERT_EQ(out, 1) << "W " << geo.w << " k " << geo.k << " group " << group << " n " << n
                          << " d " << d << " lost " << lose;
        ASSERT_TRUE(link.BlockHolds(0, g)) << "group " << group;
        EXPECT_TRUE(canRecover);
      }
    }
  }
}

TEST(RersFrontEnds, OneMoreSourceErasureThanParityIsNotRebuilt) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    RersLink link(3, 6, 24, 24, 200);
    const uint32_t n = 4 + rng() % 20;
    // Keeping d below n means there are always d + 1 sources to lose. This is the first group, so
    // no older or newer parity can supply the missing equation.
    const uint32_t d = 1 + rng() % (n - 1);
    RersLink::Group g = link.MakeGroup(rng, n, d);
    ASSERT_EQ(link.Send(&g), 0);
    bool canRecover = true;
    EXPECT_EQ(link.Receive(g, PickLost(rng, n + d, d + 1, n), &canRecover), 0)
        << "n " << n << " d " << d;
    // A group that could not be rebuilt must leave the decoder's window at its set-up value.
    EXPECT_EQ(link.dec().dataCodec()->window(), 3u);
  }
}

// Two groups in a row each lose more than their own parity can rebuild; the
// parity of the next group covers both and completes them.
TEST(RersFrontEnds, LaterParityCompletesEarlierGroups) {
  std::mt19937 rng(42);
  RersLink link(3, 6, 4, 4, 100);
  RersLink::Group g0 = link.MakeGroup(rng, 4, 2);
  RersLink::Group g1 = link.MakeGroup(rng, 4, 2);
  RersLink::Group g2 = link.MakeGroup(rng, 4, 4);
  // All three groups are encoded before any is decoded. Each Group keeps its own copy of the
  // parity, so the next Send does not overwrite it.
  ASSERT_EQ(link.Send(&g0), 0);
  ASSERT_EQ(link.Send(&g1), 0);
  ASSERT_EQ(link.Send(&g2), 0);
  bool canRecover = true;
  EXPECT_EQ(link.Receive(g0, {0, 1, 2}, &canRecover), 0);
  // Asked before g1 arrives, with the one source and two parities that will get through: g0 and g1
  // together miss six sources and their parities give only four equations.
  EXPECT_FALSE(link.dec().rers_canComplete(4 - 3, 2)) << "g1 as planned cannot complete";
  EXPECT_EQ(link.Receive(g1, {1, 2, 3}, &canRecover), 0);
  // g2 would bring all four sources and four parities, so the window has 2 + 2 + 4 = 8 equations
  // for the same six unknowns.
  EXPECT_TRUE(link.dec().rers_canComplete(4, 4)) << "g2 with all parity completes the window";
  EXPECT_EQ(link.Receive(g2, {}, &canRecover), 3) << "all three groups come out";
  EXPECT_TRUE(link.BlockHolds(2, g0));
  EXPECT_TRUE(link.BlockHolds(1, g1));
  EXPECT_TRUE(link.BlockHolds(0, g2));
  EXPECT_TRUE(canRecover);
}

TEST(RersFrontEnds, WaitingGroupBlocksTheRingUntilItCannotRecover) {
  std::mt19937 rng(9);
  RersLink link(3, 6, 2, 4, 50);
  bool canRecover = true;
  RersLink::Group first = link.MakeGroup(rng, 4, 1);
  ASSERT_EQ(link.Send(&first), 0);
  // Three sources and the only parity lost: the two later groups whose parity
  // covers it give two equations for three unknowns.
  EXPECT_EQ(link.Receive(first, {0, 1, 2, 4}, &canRecover), 0);
  int groups = 1;
  // The limit of 20 only ends the loop if the flag never drops. The first group counts as one, so
  // the sixth later group brings it to age 3 + 4 - 1 = 6 and the count to 7.
  while (canRecover && groups < 20) {
    RersLink::Group g = link.MakeGroup(rng, 4, 1);
    ASSERT_EQ(link.Send(&g), 0);
    // Later groups arrive whole but are held back behind the lost one, so frames leave in order.
    EXPECT_EQ(link.Receive(g, {}, &canRecover), 0) << "nothing leaves before the lost group";
    ++groups;
  }
  EXPECT_FALSE(canRecover);
  EXPECT_EQ(groups, 7) << "the flag drops when the waiting group reaches age W + B - 1";
}

TEST(RersFrontEnds, EncoderRefusesBadRequests) {
  OxeRersEncoder enc;
  // The low byte 0x05 is the window and the next, 0x08, the last age, which gives 8 - 5 + 1 = 4
  // backward steps.
  ASSERT_EQ(enc.rers_encoder_init(RersBaseParams::FromWord(0x18180805u)), 0);
  EXPECT_EQ(enc.dataCodec()->window(), 5u);
  EXPECT_EQ(enc.dataCodec()->backwardSteps(), 4u);
  uint8_t data[1500] = {};
  uint8_t parityBuf[1500];
  RersBlockCxt src[24];
  // All sources share one buffer and all parities another, since only the result code is checked.
  // Both arrays have 24 entries, so the cases with 25 or 129 sources rely on the counts being
  // refused before the arrays are read.
  for (auto& s : src) s = {data, 100};
  uint8_t* out[24];
  for (auto& o : out) o = parityBuf;
  // The result tells the kinds of refusal apart: -2 for more than 256 symbols in total, -3 for
  // null arrays, -1 for the other bad values. 129 + 128 = 257 breaks the total although each count
  // fits its byte.
  struct Case {
    const char* name;
    uint32_t n, d, len;
    bool nullArrays;
    uint32_t capacity;
    int result;
  } cases[] = {
      {"zero sources", 0, 1, 100, false, 1500, -1},
      {"zero parities", 1, 0, 100, false, 1500, -1},
      {"zero length", 1, 1, 0, false, 1500, -1},
      {"257 symbols", 129, 128, 100, false, 1500, -2},
      {"null arrays", 2, 2, 100, true, 1500, -3},
      {"more sources than slots", 25, 1, 100, false, 1500, -1},
      {"source longer than the symbol", 2, 1, 99, false, 1500, -1},
      {"parity row does not fit", 2, 1, 100, false, 99, -1},
      {"symbol beyond the ring", 2, 1, 1501, false, 1500, -1},
      {"valid", 2, 2, 100, false, 1500, 0},
  };
  for (const Case& c : cases) {
    RersEcParams p;
    p.sourceNum = static_cast<uint8_t>(c.n);
    p.parityNum = static_cast<uint8_t>(c.d);
    p.symbolLen = static_cast<uint16_t>(c.len);
    EXPECT_EQ(enc.rers_encode_data(p, c.nullArrays ? nullptr : src, c.nullArrays ? nullptr : out,
                                   c.capacity),
              c.result)
        << c.name;
  }
}

TEST(RersFrontEnds, DecoderRefusesCountsAndLengthsBeyondItsSlots) {
  OxeRersDecoder dec;
  ASSERT_EQ(dec.rers_decoder_init(RersBaseParams::FromWord(0x18180805u)), 0);
  // Longer than the oversized length tried below, so even a read of 1501 bytes would stay inside
  // the buffer.
  uint8_t data[1600] = {};
  std::vector<const uint8_t*> symbols(48, data);
  std::vector<int32_t> lengths(48, 10);
  RersRedSN sn;
  RersEcParams p;
  p.sourceNum = 129;
  p.parityNum = 128;
  p.symbolLen = 10;
  EXPECT_EQ(dec.rers_decode_data(p, symbols.data(), lengths.data(), sn), -2) << "257 symbols";
  p.sourceNum = 25;
  p.parityNum = 1;
  EXPECT_EQ(dec.rers_decode_data(p, symbols.data(), lengths.data(), sn), -2) << "25 sources";
  p.sourceNum = 4;
  p.parityNum = 25;
  EXPECT_EQ(dec.rers_decode_data(p, symbols.data(), lengths.data(), sn), -2) << "25 parities";
  p.parityNum = 2;
  EXPECT_EQ(dec.rers_decode_data(p, nullptr, lengths.data(), sn), -3);
  // With 4 sources and 2 parities the slots in use are 0 to 3, 24 and 25. Slot 30 is outside them,
  // so the refusal shows that unused slots are checked as well.
  lengths[30] = 1501;
  EXPECT_EQ(dec.rers_decode_data(p, symbols.data(), lengths.data(), sn), -2) << "oversized symbol";
  lengths[30] = 5;
  // A null pointer is accepted as a missing symbol only with a negative length; here the length is
  // 5, so the two contradict each other.
  symbols[30] = nullptr;
  EXPECT_EQ(dec.rers_decode_data(p, symbols.data(), lengths.data(), sn), -3) << "null symbol";
  symbols[30] = data;
  // Five bytes are fine for a data symbol but one more than a length symbol can hold, so the same
  // arrays are refused by the length decoder.
  lengths.assign(48, 5);
  EXPECT_EQ(dec.rers_decode_len(p, symbols.data(), lengths.data(), sn), -2)
      << "length symbols hold 4 bytes";
}

TEST(MatrixFRCodec, LateSymbolsCompleteAWaitingFrame) {
  TCodec t(Parms("matrix_fr", 8, 4, 2, 3, 2));
  MatrixFRCodec* enc = t.codec();
  TCodec t2(Parms("matrix_fr", 8, 4, 2, 3, 2));
  MatrixFRCodec* dec = t2.codec();
  ASSERT_NE(enc, nullptr);
  ASSERT_NE(dec, nullptr);
  TCircleVoidBuffer3D encRing;
  TCircleVoidBuffer3D decRing;
  // Six slots are the 4 sources and 2 parities; five frames hold ages 0 to 4, where 4 is W + B - 1
  // for window 3 and 2 backward steps.
  ASSERT_EQ(encRing.init(5, 6, 64), 0);
  ASSERT_EQ(decRing.init(5, 6, 64), 0);
  std::mt19937 rng(1);
  for (uint32_t j = 0; j < 4; ++j) {
    for (uint32_t b = 0; b < 64; ++b) encRing.slot(0, j)[b] = static_cast<uint8_t>(rng());
  }
  enc->encodeFrame(&encRing, 64, 2);
  // Receive sources 0 and 3 and both parities; 1 and 2 are missing.
  for (uint32_t slot : {0u, 3u, 4u, 5u}) std::memcpy(decRing.slot(0, slot), encRing.slot(0, slot), 64);
  // The symbols were copied straight into the ring, so its missing flags and count have to be set
  // by hand. The count covers sources only: it stays 2 when parity slot 5 is flagged as well.
  decRing.missing(0, 1) = decRing.missing(0, 2) = 1;
  decRing.missingCount(0) = 2;
  // Drop one parity as if it was lost too: one equation for two variables.
  decRing.missing(0, 5) = 1;
  // One equation cannot settle two unknowns, so decode reports 1 and must leave the count as it
  // was.
  EXPECT_EQ(dec->decode(&decRing, 64), 1);
  EXPECT_EQ(decRing.missingCount(0), 2u);
  // Source 2 arrives late: the frame still misses source 1 only.
  dec->inputSymbol(&decRing, encRing.slot(0, 2), 0, 2, 64);
  EXPECT_EQ(decRing.missingCount(0), 1u);
  // The next frame arrives whole; its parity covers the waiting frame.
  encRing.advance();
  // Ring and codec have to step together on each side; after this the first frame is at age 1 and
  // age 0 is free for the new one.
  enc->nextFrame();
  decRing.advance();
  dec->nextFrame();
  for (uint32_t j = 0; j < 4; ++j) {
    for (uint32_t b = 0; b < 64; ++b) encRing.slot(0, j)[b] = static_cast<uint8_t>(rng());
  }
  enc->encodeFrame(&encRing, 64, 2);
  for (uint32_t slot = 0; slot < 6; ++slot) std::memcpy(decRing.slot(0, slot), encRing.slot(0, slot), 64);
  // Source 1 of the older frame is now the only unknown, so decode reports 0 and fills it in at
  // age 1.
  EXPECT_EQ(dec->decode(&decRing, 64), 0);
  EXPECT_EQ(decRing.missingCount(1), 0u);
  EXPECT_EQ(0, std::memcmp(decRing.slot(1, 1), encRing.slot(1, 1), 64));
}

// After set-up, a stream of encodes and decodes allocates nothing.
TEST(RersFrontEnds, EncodeAndDecodeAllocateNothing) {
  std::mt19937 rng(3);
  RersLink link(3, 6, 24, 24, 1200);
  std::vector<RersLink::Group> groups;
  for (int i = 0; i < 6; ++i) groups.push_back(link.MakeGroup(rng, 24, 24));
  std::vector<uint32_t> lost;
  for (uint32_t i = 0; i < 24; ++i) lost.push_back(i);
  bool canRecover = true;
  // The groups, the loss list and the parity reserve are all made before the scope opens, so
  // whatever it counts comes from Send and Receive.
  rtc_testing::AllocScope scope;
  for (auto& g : groups) {
    ASSERT_EQ(link.Send(&g), 0);
    // Losing all 24 sources uses every one of the 24 parities, so the decoder does its largest
    // solve for one group while allocations are counted.
    EXPECT_EQ(link.Receive(g, lost, &canRecover), 1) << "all 24 sources rebuilt from 24 parities";
  }
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace trox
