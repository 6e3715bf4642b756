// Intra block copy pieces on their own: the rule that keeps a block vector
// inside what a decoder and every wavefront row thread has reconstructed,
// the two-entry candidate list and its early stop, the vector bit estimate,
// the block hashes and the bucket rings they are kept in.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/h265encoder/scc_ibc.h"
#include "codecs/screen_encoder/h265encoder/table.h"

namespace qze {
namespace {

// The scan tables are filled once, as the encoder does at creation.
int32_t ZOf(int32_t xInCtu, int32_t yInCtu) {
  // A function-local static runs InitTable() on the first call and never again, and before the
  // table is read below. Any test can therefore run alone or in any order and still find the
  // tables filled.
  static const bool ready = [] {
    InitTable();
    return true;
  }();
  (void)ready;
  // Positions are in samples inside a 64x64 CTU and the table has one entry per 4x4 unit, 16 to a
  // row. The PU at (24, 16) used further down reads raster entry 4 * 16 + 6 = 70.
  return g_rasterToZscan[(yInCtu >> 2) * 16 + (xInCtu >> 2)];
}

// An odd vector widens the referenced area by two samples at both ends of that axis. From x = 64,
// vector -11 covers columns 53 to 60, or up to 62 when widened, and stays left of the PU; -9
// covers 55 to 62 and widens to 64, which is the PU itself. Vector -15 from x = 16 starts in
// column 1 and would need column -1, while the even -14 needs no margin.
TEST(SccIbcValidity, VectorsReachOnlyReconstructedSamples) {
  struct Case {
    const char* name;
    // Position and size of the PU in luma samples, then the vector in whole samples; the
    // quarter-sample form appears only once a vector is packed.
    int32_t x, y, w, h, bx, by;
    bool valid;
  };
  // A 320x256 picture: 5 x 4 CTUs.
  const Case cases[] = {
      {"the CTU to the left", 64, 64, 8, 8, -16, 0, true},
      {"overlapping the PU itself", 64, 64, 8, 8, -4, 0, false},
      {"a CTU to the right in the same row", 64, 72, 8, 8, 64, -8, false},
      {"the row above, one CTU to the right", 64, 64, 8, 8, 64, -64, true},
      {"the row above, two CTUs to the right", 64, 64, 8, 8, 128, -64, false},
      {"two rows above, two CTUs to the right", 64, 128, 8, 8, 128, -128, true},
      {"two rows above, three CTUs to the right", 64, 128, 8, 8, 192, -128, false},
      {"an odd vector two samples clear of the PU", 64, 64, 8, 8, -11, 0, true},
      {"an odd vector one sample clear of the PU", 64, 64, 8, 8, -9, 0, false},
      {"an odd vector starting in column 1", 16, 0, 8, 8, -15, 0, false},
      {"an even vector starting in column 2", 16, 0, 8, 8, -14, 0, true},
      {"an odd vertical vector starting in row 1", 0, 16, 8, 8, 0, -15, false},
      {"left of the picture", 8, 64, 8, 8, -16, 0, false},
      {"below-left of the PU, in the CTU to the left", 64, 64, 8, 8, -16, 8, true},
      {"below-left of the PU, in its own CTU", 72, 64, 8, 8, -8, 8, false},
      {"earlier in z-order in the same CTU", 0, 8, 8, 8, 8, -8, true},
      {"later in z-order in the same CTU", 0, 8, 8, 8, 16, -8, false},
      {"past the picture's right edge", 256, 64, 8, 8, 60, -64, false},
  };
  for (const Case& c : cases) {
    // The z-scan index is relative to the CTU, hence the mask: x = 72 becomes 8. It decides the
    // cases within one CTU, where a position above or to the left is not enough to be coded
    // already.
    const int32_t cuZ = ZOf(c.x & 63, c.y & 63);
    EXPECT_EQ(IsIBCMvValid(320, 256, c.x, c.y, c.w, c.h, c.bx, c.by, cuZ), c.valid) << c.name;
  }
}

TEST(SccIbcValidity, WavefrontRuleNeverReachesACtuARowThreadMayStillCode) {
  // Row r starts CTU c only after row r-1 finished CTU c+1, so row r-k has
  // finished CTU c+k. Every vector the rule accepts must end in such a CTU.
  const int32_t pw = 640;
  const int32_t ph = 384;
  // Row 0 is left out because it has no row above it to wait for.
  for (int32_t cy = 1; cy < ph / 64; ++cy) {
    for (int32_t cx = 0; cx < pw / 64; ++cx) {
      const int32_t x = cx * 64 + 24;
      const int32_t y = cy * 64 + 16;
      // The steps of 5 and 7 are odd, so successive vectors alternate between even and odd
      // components and both forms of the margin are exercised. An even step would visit even
      // vectors only, since -x and -y are even.
      for (int32_t by = -y; by <= 0; by += 5) {
        // The bounds keep the 8x8 reference inside the picture horizontally, from column 0 to the
        // last column, so the sweep spends its vectors on the wavefront rule.
        for (int32_t bx = -x; bx + x + 8 <= pw; bx += 7) {
          // Rejected vectors are skipped: this sweep shows that nothing too far is accepted, while
          // the table in the previous test shows that reachable blocks are not refused.
          if (!IsIBCMvValid(pw, ph, x, y, 8, 8, bx, by, ZOf(24, 16))) continue;
          // The CTU that counts is the one holding the last sample read: 7 for the far edge of an
          // 8-sample block, plus 2 for an odd component. With x = 88 and bx = 31 the block ends in
          // column 126, in CTU 1, but the margin reaches column 128, in CTU 2. Without it the
          // check would miss that CTU.
          const int32_t refRow = (y + by + 7 + ((by & 1) ? 2 : 0)) / 64;
          const int32_t refCol = (x + bx + 7 + ((bx & 1) ? 2 : 0)) / 64;
          const int32_t rowsAbove = cy - refRow;
          ASSERT_GE(rowsAbove, 0);
          if (rowsAbove == 0) {
            ASSERT_LE(refCol, cx) << "vector (" << bx << ", " << by << ") from CTU " << cx << "," << cy;
          } else {
            // Each row up allows one more CTU to the right: from CTU column 3, one row up may end
            // in column 4 and two rows up in column 5.
            ASSERT_LE(refCol, cx + rowsAbove)
                << "vector (" << bx << ", " << by << ") from CTU " << cx << "," << cy
                << " ends in a CTU the row thread above may still be coding";
          }
        }
      }
    }
  }
}

TEST(SccIbcBits, ComponentBitsFollowTheVectorDifferenceBinarisation) {
  struct Case {
    // Signed difference between vector and predictor in whole samples; the pairs with opposite
    // signs or equal suffix length show that only the magnitude matters.
    int32_t v;
    uint32_t bits;
  };
  // greater-than-0 flag; for non-zero: greater-than-1 flag and sign; above
  // 1: first-order Exp-Golomb of |v| - 2.
  const Case cases[] = {{0, 1}, {1, 3}, {-1, 3}, {2, 5}, {3, 5}, {4, 7}, {5, 7}, {6, 7}, {-13, 9}, {14, 9}, {30, 11}};
  // Worked through for -13: three bits for the two flags and the sign, then |v| - 2 = 11, which
  // falls in the 6-bit group of first-order Exp-Golomb (6 to 13), giving 9. The pairs 5/6 and
  // 13/14 sit where a wrong offset or order would shift the length.
  for (const Case& c : cases) EXPECT_EQ(IbcComponentBits(c.v), c.bits) << "difference " << c.v;
}

struct CtuFixture {
  std::unique_ptr<CtuEncodeContext> ctu{new (std::nothrow) CtuEncodeContext()};
  CuContext cu{};
  CtuFixture(uint8_t partMode, uint8_t depth) {
    cu.partMode = partMode;
    cu.depth = depth;
    // The list has to be initialised before the first candidate is offered, because a candidate is
    // judged against the costs already stored; a leftover low cost would shut out the 900 offered
    // first.
    InitIBCCandParams(ctu.get());
  }
};

TEST(SccIbcCandidates, ListKeepsTwoCheapestAndStopsAtTheThreshold) {
  CtuFixture f(kPart2Nx2N, 3);  // 8x8: stop at a cost of 200
  CtuEncodeContext* ctu = f.ctu.get();
  // The arguments after the CU are cost, vector x and y, and predictor index. The return value is
  // 1 when the search can stop and 0 when it should go on.
  EXPECT_EQ(CheckSadBestCand(ctu, &f.cu, 900, -8, 0, 0), 0);
  EXPECT_EQ(CheckSadBestCand(ctu, &f.cu, 500, -16, 0, 1), 0);
  EXPECT_EQ(ctu->ibc.candCost[0], 500u);
  EXPECT_EQ(ctu->ibc.candCost[1], 900u);
  // The predictor index has to move together with its cost and vector. The 500 candidate came with
  // index 1 and pushed the 900 one down, so entry 0 must now carry 1.
  EXPECT_EQ(ctu->ibc.candMvpIdx[0], 1);
  // The same vector at the same cost is not stored twice.
  EXPECT_EQ(CheckSadBestCand(ctu, &f.cu, 500, -16, 0, 0), 0);
  EXPECT_EQ(ctu->ibc.candCost[1], 900u) << "a duplicate of the best displaced the second entry";
  // Dearer than the second: ignored.
  EXPECT_EQ(CheckSadBestCand(ctu, &f.cu, 950, -24, 0, 0), 0);
  EXPECT_EQ(ctu->ibc.candCost[1], 900u);
  EXPECT_EQ(CheckSadBestCand(ctu, &f.cu, 201, 0, -8, 0), 0) << "201 is above the 8x8 threshold";
  EXPECT_EQ(CheckSadBestCand(ctu, &f.cu, 200, 0, -16, 0), 1) << "200 must stop the search";
  // The candidate that stops the search is stored before the stop is reported. The 201 entry first
  // pushed 500 down, then 200 pushed 201 down, which leaves (0, -16) ahead of (0, -8).
  EXPECT_EQ(ctu->ibc.cand[0].mv[0], PackBv(0, -16));
  EXPECT_EQ(ctu->ibc.cand[1].mv[0], PackBv(0, -8));
}

TEST(SccIbcCandidates, VectorsArePackedInQuarterSamples) {
  EXPECT_EQ(MvX(PackBv(-3, 5)), -12);
  EXPECT_EQ(MvY(PackBv(-3, 5)), 20);
  // Both components share one packed value, so a negative one must survive unpacking without
  // disturbing the other: 100 and -200 come back as 400 and -800.
  EXPECT_EQ(MvX(PackBv(100, -200)), 400);
  EXPECT_EQ(MvY(PackBv(100, -200)), -800);
}

TEST(SccIbcHash, BudgetGrowsWithActivity) {
  struct Case {
    int32_t activity;
    int32_t partMode;
    int32_t budget;
  };
  // The values sit on the boundaries: 39 still gets 20 while 40 gets 30, and exactly 0 gets 10
  // although -1 gets 20. The partition mode is an input too, as 500 in a half partition expects
  // 180 but 80 in a whole block expects 200, so activity alone does not give the budget.
  const Case cases[] = {{0, kPart2Nx2N, 10},   {-1, kPart2Nx2N, 20}, {39, kPart2Nx2N, 20},
                        {40, kPart2Nx2N, 30},  {60, kPart2NxN, 40},  {80, kPart2Nx2N, 200},
                        {500, kPartNx2N, 180}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetMaxIterNum(c.activity, c.partMode), c.budget) << "activity " << c.activity;
  }
}

TEST(SccIbcHash, BucketIsARingOfTheMostRecentPositions) {
  IbcContext ibc{};
  // All buckets share one flat array, bucket h starting at h * bucketCapacity. The context holds
  // only raw pointers into these vectors, so they must neither be resized nor go away while it is
  // in use.
  std::vector<IbcHashEntry> entries(4 * 200);
  std::vector<IbcHashPos> pos(4);
  ibc.bucketCount[0] = 4;
  ibc.bucketCapacity = 200;
  ibc.buckets[0] = entries.data();
  ibc.pos[0] = pos.data();
  for (int32_t i = 0; i < 199; ++i) UpdateHashTable(&ibc, IBC_SIZE_2NX2N, i, 0, 2);
  EXPECT_EQ(pos[2].full, 0) << "not full before the 200th insertion";
  UpdateHashTable(&ibc, IBC_SIZE_2NX2N, 199, 0, 2);
  // The field holds the number of usable entries, not a flag: it stays 0 until the last slot is
  // written, then becomes the capacity, and the write position wraps to 0 in the same insertion.
  EXPECT_EQ(pos[2].full, 200);
  EXPECT_EQ(pos[2].next, 0);
  UpdateHashTable(&ibc, IBC_SIZE_2NX2N, 1000, 8, 2);
  EXPECT_EQ(entries[2 * 200].x, 1000) << "the 201st insertion overwrites slot 0";
  EXPECT_EQ(pos[2].next, 1);
  // Four buckets accept hashes 0 to 3. Hash -1 would address memory before the first bucket and 4
  // memory past the last, so both have to be turned away before an address is formed.
  UpdateHashTable(&ibc, IBC_SIZE_2NX2N, 5, 5, -1);
  UpdateHashTable(&ibc, IBC_SIZE_2NX2N, 5, 5, 4);
  EXPECT_EQ(pos[0].next + pos[1].next + pos[3].next, 0) << "no hash and out-of-range hashes insert nothing";
}

TEST(SccIbcHash, HalfBlocksAreStoredAtTheHalfsOwnPosition) {
  IbcContext ibc{};
  std::vector<IbcHashEntry> entries(2 * 16);
  std::vector<IbcHashPos> pos(2 * 2);
  for (int32_t kind = 1; kind <= 2; ++kind) {
    ibc.bucketCount[kind] = 2;
    // The two half-block kinds take 16 entries each, two buckets of eight. Bucket 1 of kind 1
    // therefore starts at entry 8 and bucket 1 of kind 2 at entry 16 + 8, which the checks below
    // rely on.
    ibc.buckets[kind] = entries.data() + (kind - 1) * 16;
    ibc.pos[kind] = pos.data() + (kind - 1) * 2;
  }
  ibc.bucketCapacity = 8;
  // The caller passes the position of the 8x8 block and the insertion adds the offset of the half:
  // (40, 16) becomes (40, 20) for 8x4 and (44, 16) for 4x8.
  UpdateHashTable(&ibc, IBC_SIZE_8X4, 40, 16, 1);
  UpdateHashTable(&ibc, IBC_SIZE_4X8, 40, 16, 1);
  EXPECT_EQ(entries[8].x, 40);
  EXPECT_EQ(entries[8].y, 20) << "the 8x4 half is the bottom half";
  EXPECT_EQ(entries[16 + 8].x, 44) << "the 4x8 half is the right half";
  EXPECT_EQ(entries[16 + 8].y, 16);
}

// A CTU context whose frame's source picture is the given luma plane.
struct SourceFixture {
  std::unique_ptr<CtuEncodeContext> ctu{new (std::nothrow) CtuEncodeContext()};
  std::unique_ptr<FrameEncCtx> frame{new (std::nothrow) FrameEncCtx()};
  EncFrameBuffer buffer{};
  std::vector<uint8_t> luma;
  // The context reaches the samples through frame, buffer and luma, all by raw pointer into this
  // object. Resizing luma or moving the fixture would leave those pointers behind.
  SourceFixture(int32_t w, int32_t h) : luma(static_cast<size_t>(w) * h, 128) {
    buffer.origin[0] = luma.data();
    buffer.stride[0] = w;
    frame->encFrame = &buffer;
    ctu->frame = frame.get();
  }
};

TEST(SccIbcHash, FlatBlocksHaveNoHashAndEqualBlocksEqualHashes) {
  SourceFixture f(64, 32);
  IBCHashTableIndex(f.ctu.get(), 8, 8, 8, 8);
  for (int32_t kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(f.ctu->ibc.curHash[kind], kIbcNoHash) << "a uniform block is not indexed, kind " << kind;
  }
  // The same checkerboard at two places.
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const uint8_t v = ((x ^ y) & 1) != 0 ? 230 : 20;
      f.luma[(8 + y) * 64 + 8 + x] = v;
      f.luma[(16 + y) * 64 + 40 + x] = v;
    }
  }
  IBCHashTableIndex(f.ctu.get(), 8, 8, 8, 8);
  // Copied out because the next call overwrites curHash.
  const int32_t a[3] = {f.ctu->ibc.curHash[0], f.ctu->ibc.curHash[1], f.ctu->ibc.curHash[2]};
  EXPECT_GE(a[0], 0);
  EXPECT_LT(a[0], 65536);
  EXPECT_GE(a[1], 0);
  EXPECT_LT(a[1], 1024) << "half-block hashes index 1024 buckets";
  EXPECT_GE(a[2], 0);
  EXPECT_LT(a[2], 1024);
  IBCHashTableIndex(f.ctu.get(), 40, 16, 8, 8);
  for (int32_t kind = 0; kind < 3; ++kind) EXPECT_EQ(f.ctu->ibc.curHash[kind], a[kind]) << "kind " << kind;
  IBCHashTableIndex8x4(f.ctu.get(), 8, 8);
  // Both kernels must give the same key for the same samples, or a half block filed under one
  // would not be found with the other.
  EXPECT_EQ(f.ctu->ibc.curHash[IBC_SIZE_8X4], a[1]) << "the half-block kernel agrees with the full one";
  IBCHashTableIndex4x8(f.ctu.get(), 8, 8);
  EXPECT_EQ(f.ctu->ibc.curHash[IBC_SIZE_4X8], a[2]);
}

}  // namespace
}  // namespace qze
