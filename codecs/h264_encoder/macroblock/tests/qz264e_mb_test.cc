// The macroblock layer: neighbour availability and the intra masks that
// follow from it, the decimation rules of inter luma and chroma (checked
// against scores computed independently with the kernels), the DC-only
// Intra 16x16 path and the QP hold.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/kernels/qz264e_quant.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_fixture.h"

namespace qz264e_test {
namespace {

using namespace qz264e;

constexpr uint8_t L = MB_LEFT, T = MB_TOP, TR = MB_TOPRIGHT, TL = MB_TOPLEFT;

class Qz264eMbContext : public PreparedEncoder {};

// A neighbour counts only if its raster address is not before the slice's first macroblock. With
// the slice starting at 25, macroblock (5, 2) has address 45: left 44, top 25 and top-right 26
// belong to the slice, top-left 24 does not.
TEST_F(Qz264eMbContext, NeighboursAreThoseInThePictureAndTheSlice) {
  Prepare(320, 240);  // 20 macroblocks per row
  struct Case {
    const char* name;
    int32_t first, x, y;
    int32_t want;
  };
  const Case cases[] = {
      {"first of a slice mid-row", 25, 5, 1, 0},
      {"its right neighbour", 25, 6, 1, L},
      {"below the slice start", 25, 5, 2, L | T | TR},
      {"row start below the slice start", 25, 0, 2, 0},
      {"second row start of a picture", 0, 0, 1, T | TR},
      {"last column", 0, 19, 3, L | T | TL},
      {"inside", 0, 7, 4, L | T | TR | TL},
      {"top row", 0, 7, 0, L},
  };
  for (const Case& c : cases) {
    enc_->stNal.stSlice.iFirstMb = c.first;
    enc_->stNal.stSlice.iQp = 26;
    // The address passed must agree with the coordinates and the 20 macroblocks per row that
    // Prepare set up; another picture width needs another factor here.
    QZ264E_MBUpdateInfo(enc_, c.x, c.y, c.y * 20 + c.x, 26, 26);
    EXPECT_EQ(enc_->stMb.iNeighbour, c.want) << c.name;
  }
}

TEST_F(Qz264eMbContext, IntraMasksFollowTheMacroblockNeighbours) {
  Prepare(320, 240);
  struct Case {
    int32_t x, y;
    uint8_t m8[3];   // 8x8 blocks 0, 1, 2
    uint8_t m4[7];   // 4x4 blocks 0, 1, 2, 4, 5, 8, 10
  };
  const uint8_t all = L | T | TR | TL;
  const Case cases[] = {
      // Top-left corner: nothing outside the macroblock.
      {0, 0, {0, L, T | TR}, {0, L, T | TR, L, L, T | TR, T | TR}},
      // Inside the picture.
      {5, 5, {all, all, all}, {all, all, all, all, all, all, all}},
      // Last column: block 0's top-right lies above, block 5's above-right.
      {19, 5, {L | T | TL | TR, L | T | TL, all}, {L | T | TL | TR, all, all, all, L | T | TL, all, all}},
      // Left column: no left, no top-left.
      {0, 5, {T | TR, all, T | TR}, {T | TR, all, T | TR, all, all, T | TR, T | TR}},
  };
  // These blocks touch the top or left edge of the macroblock, so their masks change with its
  // neighbours. The list gives the block index for each entry of m4 and must stay in the same
  // order.
  const int32_t four[7] = {0, 1, 2, 4, 5, 8, 10};
  for (const Case& c : cases) {
    enc_->stNal.stSlice.iFirstMb = 0;
    QZ264E_MBUpdateInfo(enc_, c.x, c.y, c.y * 20 + c.x, 26, 26);
    for (int32_t b = 0; b < 3; ++b) {
      EXPECT_EQ(enc_->stMb.aIntraMask8x8[b], c.m8[b]) << "(" << c.x << "," << c.y << ") 8x8 block " << b;
    }
    for (int32_t i = 0; i < 7; ++i) {
      EXPECT_EQ(enc_->stMb.aIntraMask4x4[four[i]], c.m4[i]) << "(" << c.x << "," << c.y << ") 4x4 block " << four[i];
    }
  }
}

// The macroblock is first set up with all its neighbours, then the slice is made to start at it (4
// * 20 + 7 = 87). The reset must therefore undo state that was really filled in, not state that
// was empty from the start.
TEST_F(Qz264eMbContext, ASliceCutMakesEveryNeighbourUnavailable) {
  Prepare(320, 240);
  enc_->stNal.stSlice.iFirstMb = 0;
  QZ264E_MBUpdateInfo(enc_, 7, 4, 87, 26, 26);
  enc_->stNal.stSlice.iFirstMb = 87;
  QZ264E_InvalidLeftMbInfo(enc_, 30);
  const MbCodingCache& c = enc_->stCache;
  EXPECT_EQ(enc_->stMb.iNeighbour, 0);
  EXPECT_EQ(enc_->stMb.iQp, 30);
  EXPECT_EQ(enc_->stMb.iLastQp, 30);
  EXPECT_EQ(enc_->stMb.iLastType, MB_TYPE_NONE);
  EXPECT_EQ(c.iLeftType, MB_TYPE_NONE);
  EXPECT_EQ(c.iTopType, MB_TYPE_NONE);
  for (int32_t k = 0; k < 4; ++k) {
    // The mode cache is addressed in rows of 6 and the count cache in rows of 8, hence the
    // different steps to the left and top entries.
    EXPECT_EQ(c.aIntraMode[LUMA_SCAN[0] - 1 + 6 * k], -1) << "left mode " << k;
    EXPECT_EQ(c.aIntraMode[LUMA_SCAN[0] - 6 + k], -1) << "top mode " << k;
    EXPECT_EQ(c.aNonZeroCount[SCAN[0] - 1 + 8 * k], NNZ_UNAVAILABLE) << "left count " << k;
    EXPECT_EQ(c.aNonZeroCount[SCAN[0] - 8 + k], NNZ_UNAVAILABLE) << "top count " << k;
  }
  EXPECT_EQ(enc_->stMb.aIntraMask8x8[0], 0);
  // Block 2 keeps its top and top-right because blocks 0 and 1 lie inside the macroblock; a slice
  // cut removes only what comes from outside.
  EXPECT_EQ(enc_->stMb.aIntraMask4x4[2], T | TR);
}

// ------------------------------------------------------------ decimation

class Qz264eDecimation : public PreparedEncoder {
 protected:
  void SetUp() override { Prepare(64, 64); }
  void SetQp(int32_t qp) {
    enc_->stMb.iQp = qp;
    // The chroma QP is looked up at an offset of 4 and the index is held at 51: a luma QP of 50
    // would give 54 and reads entry 51.
    enc_->stMb.iChromaQp = CHROMA_QP_TABLE[qp + 4 > 51 ? 51 : qp + 4];
  }
  const KernelFxnTable& K() const { return enc_->stKernel; }
};

// The expected levels, counts and score of one chroma plane before any decimation rule is applied;
// the test itself decides whether the AC is kept.
struct PlaneExpect {
  int16_t ac[4][16];
  int32_t count[4];
  int32_t score;
  bool acFlags;
  bool dc;
};

// The chroma plane as the standard's steps quantise it, scored.
PlaneExpect ExpectPlane(const QZ264ENCODER* enc, const uint8_t* fenc, const uint8_t* pred, int32_t cat, int32_t cqp) {
  const KernelFxnTable& k = enc->stKernel;
  PlaneExpect e{};
  int16_t dct[4][16];
  int16_t dc[4];
  k.dct.sub8x8_dct(dct, fenc, pred);
  for (int32_t i = 0; i < 4; ++i) {
    // The DCs are taken out before quantisation so that acFlags reports AC alone, as in the
    // encoder's own split.
    dc[i] = dct[i][0];
    dct[i][0] = 0;
  }
  const int32_t flags = k.quant.quant_4x4x4(dct, enc->stQuant.pMf4[cat][cqp], enc->stQuant.pBias4[cat][cqp]);
  e.acFlags = flags != 0;
  for (int32_t i = 0; i < 4; ++i) {
    int16_t full[16];
    k.zigzag.zigzag_scan_4x4_frame(full, dct[i]);  // entry 0 is the removed DC
    // The AC levels are stored from entry 0, so the scan is shifted down by one and the sixteenth
    // entry cleared. The score below is taken from the unshifted scan.
    std::memcpy(e.ac[i], full + 1, 15 * sizeof(int16_t));
    e.ac[i][15] = 0;
    e.count[i] = QZ264E_GetNonZeroCount(e.ac[i], 15);
    e.score += DecimateScore15(full);
  }
  k.dct.dct2x2dc(dc);
  // The chroma DC is quantised with half the multiplier and twice the bias of the 4x4 table's
  // first entry. The mask keeps the doubled bias within 16 bits: 0x7FFF becomes 0xFFFE.
  e.dc = k.quant.quant_2x2_dc(dc, enc->stQuant.pMf4[cat][cqp][0] >> 1, (enc->stQuant.pBias4[cat][cqp][0] & 0x7FFF) << 1) != 0;
  return e;
}

TEST_F(Qz264eDecimation, ChromaAcIsDroppedBelowScore7OnlyInInterMacroblocks) {
  Rng rng(7);
  int32_t kept = 0;
  // Planes whose AC quantised to nothing by itself also count here, intra ones included, not just
  // those the score rejected.
  int32_t dropped = 0;
  for (int32_t trial = 0; trial < 400; ++trial) {
    const bool inter = trial % 2 == 0;
    SetQp(rng.Uniform(0, 17));  // below the early termination
    const int32_t spread = rng.Uniform(1, 8);
    const int32_t base = rng.Uniform(20, 230);
    for (int32_t p = 0; p < 2; ++p) {
      // Source and prediction are drawn around the same base, which keeps the residual small
      // enough for scores to fall on both sides of 7.
      FillNear(rng, Fenc(p == 0 ? FENC_U : FENC_V), FENC_STRIDE, 8, 8, base, spread);
      FillNear(rng, Fdec(p == 0 ? FDEC_U : FDEC_V), FDEC_STRIDE, 8, 8, base, spread);
    }
    // The encoder reconstructs over the prediction, so a copy is taken first. It keeps the stride
    // of the original because the transform kernels expect that layout.
    uint8_t pred[2][8 * FDEC_STRIDE];
    for (int32_t p = 0; p < 2; ++p) std::memcpy(pred[p], Fdec(p == 0 ? FDEC_U : FDEC_V), sizeof(pred[p]));
    QZ264E_EncodeChroma(enc_, inter ? 1 : 0);
    bool anyKept = false;
    bool anyDc = false;
    for (int32_t p = 0; p < 2; ++p) {
      // The arithmetic relies on the order of the table categories: for each plane intra comes
      // first and inter follows, so inter Cr is three after QUANT_INTRA_CB.
      const int32_t cat = QUANT_INTRA_CB + 2 * p + (inter ? 1 : 0);
      const PlaneExpect e = ExpectPlane(enc_, Fenc(p == 0 ? FENC_U : FENC_V), pred[p], cat, enc_->stMb.iChromaQp);
      // The score matters for inter macroblocks alone; an intra plane keeps its AC however small
      // it is.
      const bool keep = !inter || e.score >= 7;
      anyKept = anyKept || (keep && e.acFlags);
      anyDc = anyDc || e.dc;
      (keep && e.acFlags ? kept : dropped) += 1;
      for (int32_t i = 0; i < 4; ++i) {
        const int16_t* got = enc_->aLevels + LEVEL_CHROMA_AC + 64 * p + 16 * i;
        const int32_t count = enc_->stCache.aNonZeroCount[SCAN[16 + 4 * p + i]];
        for (int32_t j = 0; j < 15; ++j) {
          ASSERT_EQ(got[j], keep ? e.ac[i][j] : 0)
              << "trial " << trial << " plane " << p << " block " << i << " level " << j << " score " << e.score;
        }
        ASSERT_EQ(count, keep ? e.count[i] : 0) << "trial " << trial << " plane " << p << " block " << i;
      }
    }
    // The pattern is shared by both planes: one plane with AC raises it to 2 even when the other
    // has lost its levels, and 1 means that DC alone is coded.
    const int32_t want = anyKept ? 2 : (anyDc ? 1 : 0);
    ASSERT_EQ(enc_->stMb.iCbpChroma, want) << "trial " << trial;
  }
  EXPECT_GT(kept, 20) << "too few planes kept their AC to test the rule";
  EXPECT_GT(dropped, 20) << "too few planes lost their AC to test the rule";
}

TEST_F(Qz264eDecimation, QuietInterChromaIsCodedDcOnlyFromQp18) {
  Rng rng(11);
  for (int32_t trial = 0; trial < 50; ++trial) {
    SetQp(rng.Uniform(18, 40));
    // With offsets of 20 for Cb and 40 for Cr the source stays at or below 240, so clamping does
    // not alter the intended difference.
    const int32_t base = rng.Uniform(40, 200);
    for (int32_t p = 0; p < 2; ++p) {
      // A uniform offset: no variance, only a DC.
      FillBlock(Fenc(p == 0 ? FENC_U : FENC_V), FENC_STRIDE, 8, 8, Clamp255(base + 20 * (p + 1)));
      FillBlock(Fdec(p == 0 ? FDEC_U : FDEC_V), FDEC_STRIDE, 8, 8, Clamp255(base));
    }
    QZ264E_EncodeChroma(enc_, 1);
    // The bound is an upper one because the DC may itself quantise to zero; what the test fixes is
    // that no AC is signalled or left in the 2 * 4 * 16 level entries.
    EXPECT_LE(enc_->stMb.iCbpChroma, 1) << "trial " << trial;
    for (int32_t j = 0; j < 128; ++j) ASSERT_EQ(enc_->aLevels[LEVEL_CHROMA_AC + j], 0) << "trial " << trial;
  }
}

// Levels, counts and scores of all sixteen luma blocks before decimation, with the scores summed
// per 8x8 quadrant and over the macroblock, as the two thresholds need them.
struct LumaExpect {
  int16_t levels[16][16];
  int32_t count[16];
  int32_t quadrantScore[4];
  int32_t total;
};

LumaExpect ExpectLuma(const QZ264ENCODER* enc, const uint8_t* fenc, const uint8_t* pred, int32_t qp) {
  const KernelFxnTable& k = enc->stKernel;
  LumaExpect e{};
  int16_t dct[16][16];
  k.dct.sub16x16_dct(dct, fenc, pred);
  for (int32_t q = 0; q < 4; ++q) {
    // The returned flags are not needed: a block that quantised to zero yields zero levels and a
    // zero count.
    k.quant.quant_4x4x4(dct + 4 * q, enc->stQuant.pMf4[QUANT_INTER_Y][qp], enc->stQuant.pBias4[QUANT_INTER_Y][qp]);
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t b = 4 * q + i;
      k.zigzag.zigzag_scan_4x4_frame(e.levels[b], dct[b]);
      e.count[b] = QZ264E_GetNonZeroCount(e.levels[b], 16);
      e.quadrantScore[q] += DecimateScore16(e.levels[b]);
    }
    e.total += e.quadrantScore[q];
  }
  return e;
}

// Two thresholds act together. Quadrant scores of 4, 1, 0, 0 total 5 and drop everything; 4, 2, 0,
// 0 total 6 and keep quadrant 0 alone; 3, 3, 0, 0 reach 6 but keep nothing, as no quadrant is
// above 3.
TEST_F(Qz264eDecimation, InterLumaKeepsQuadrantsAbove3WhenTheMacroblockReaches6) {
  Rng rng(3);
  int32_t partial = 0;
  for (int32_t trial = 0; trial < 300; ++trial) {
    SetQp(rng.Uniform(10, 36));
    const int32_t base = rng.Uniform(30, 220);
    FillNear(rng, Fenc(FENC_Y), FENC_STRIDE, 16, 16, base, rng.Uniform(1, 10));
    FillNear(rng, Fdec(FDEC_Y), FDEC_STRIDE, 16, 16, base, rng.Uniform(1, 10));
    uint8_t pred[16 * FDEC_STRIDE];
    std::memcpy(pred, Fdec(FDEC_Y), sizeof(pred));
    // The expectation is computed from the saved prediction and before encoding, which replaces
    // the prediction in aFdec with the reconstruction.
    const LumaExpect e = ExpectLuma(enc_, Fenc(FENC_Y), pred, enc_->stMb.iQp);
    QZ264E_EncodePBLumaDct4x4(enc_);
    int32_t wantCbp = 0;
    for (int32_t q = 0; q < 4; ++q) {
      if (e.total >= 6 && e.quadrantScore[q] > 3) wantCbp |= 1 << q;
    }
    ASSERT_EQ(enc_->stMb.iCbpLuma, wantCbp) << "trial " << trial << " scores " << e.quadrantScore[0] << " "
                                            << e.quadrantScore[1] << " " << e.quadrantScore[2] << " "
                                            << e.quadrantScore[3];
    // Only a mixed result shows that quadrants are judged one by one, so these trials are counted
    // and required below.
    if (wantCbp != 0 && wantCbp != 15) ++partial;
    for (int32_t b = 0; b < 16; ++b) {
      const bool keep = (wantCbp >> (b / 4)) & 1;
      ASSERT_EQ(enc_->stCache.aNonZeroCount[SCAN[b]], keep ? e.count[b] : 0) << "trial " << trial << " block " << b;
      // For a dropped quadrant the level array is not compared; its zero counts, its cleared
      // pattern bit and its untouched prediction are what is checked.
      if (keep) {
        ASSERT_EQ(std::memcmp(enc_->aLevels + 16 * b, e.levels[b], sizeof(e.levels[b])), 0) << "trial " << trial;
      }
    }
    // Dropped quadrants keep the prediction.
    for (int32_t q = 0; q < 4; ++q) {
      if ((wantCbp >> q) & 1) continue;
      for (int32_t y = 0; y < 8; ++y) {
        // Quadrant 3 starts at row 8, column 8; bit 1 of q selects the lower half and bit 0 the
        // right half.
        const int32_t off = (8 * (q >> 1) + y) * FDEC_STRIDE + 8 * (q & 1);
        ASSERT_EQ(std::memcmp(Fdec(FDEC_Y) + off, pred + off, 8), 0) << "trial " << trial << " quadrant " << q;
      }
    }
  }
  EXPECT_GT(partial, 10) << "too few macroblocks kept only some quadrants";
}

TEST_F(Qz264eDecimation, Inter8x8BlocksAreKeptAboveScore3) {
  Rng rng(5);
  for (int32_t trial = 0; trial < 200; ++trial) {
    SetQp(rng.Uniform(10, 36));
    const int32_t base = rng.Uniform(30, 220);
    FillNear(rng, Fenc(FENC_Y), FENC_STRIDE, 16, 16, base, rng.Uniform(1, 8));
    FillNear(rng, Fdec(FDEC_Y), FDEC_STRIDE, 16, 16, base, rng.Uniform(1, 8));
    int16_t dct[4][64];
    // The transform goes to a local buffer and runs before the encoder, while aFdec still holds
    // the prediction.
    K().dct.sub16x16_dct8(dct, Fenc(FENC_Y), Fdec(FDEC_Y));
    int32_t score[4] = {};
    int32_t total = 0;
    for (int32_t b = 0; b < 4; ++b) {
      // A block that quantises to nothing is skipped and keeps its initial score of 0, so it adds
      // nothing to the total.
      if (K().quant.quant_8x8(dct[b], enc_->stQuant.pMf8[1][enc_->stMb.iQp], enc_->stQuant.pBias8[1][enc_->stMb.iQp])) {
        int16_t levels[64];
        K().zigzag.zigzag_scan_8x8_frame(levels, dct[b]);
        score[b] = DecimateScore64(levels);
      }
      total += score[b];
    }
    QZ264E_EncodePBLumaDct8x8(enc_);
    int32_t want = 0;
    for (int32_t b = 0; b < 4; ++b) {
      if (total >= 6 && score[b] > 3) want |= 1 << b;
    }
    ASSERT_EQ(enc_->stMb.iCbpLuma, want) << "trial " << trial;
    for (int32_t k = 0; k < 16; ++k) {
      // Each 8x8 block passes a flag of 0 or 1 to its four 4x4 entries: with only bit 2 wanted,
      // blocks 8 to 11 read 1 and the rest 0.
      ASSERT_EQ(enc_->stCache.aNonZeroCount[SCAN[k]], (want >> (k / 4)) & 1) << "trial " << trial << " block " << k;
    }
  }
}

// ------------------------------------------------------------ intra

class Qz264eIntraCoding : public PreparedEncoder {
 protected:
  void SetUp() override { Prepare(64, 64, 100, 1, 0); }
  // Macroblock 0 has no neighbours, so the tests pick modes that predict a constant 128. The slice
  // QP has to be set before the update, which takes the previous QP from it.
  void SetUpMacroblock(int32_t type, int32_t lumaMode, int32_t qp, int32_t lastQp) {
    enc_->stNal.stSlice.iFirstMb = 0;
    enc_->stNal.stSlice.iQp = lastQp;
    QZ264E_MBUpdateInfo(enc_, 0, 0, 0, qp, qp);  // first of its slice: previous QP is the slice QP
    enc_->stMb.iType = type;
    enc_->stMb.iChromaPredMode = I_PRED_CHROMA_DC_128;
    // All sixteen entries are filled because the coder reads different ones by type: block 0 for
    // Intra 16x16 and block 15 for the last 4x4 block.
    for (int32_t k = 0; k < 16; ++k) enc_->stCache.aIntraMode[LUMA_SCAN[k]] = static_cast<int8_t>(lumaMode);
  }
};

// The prediction is 128 and the source 150, so each residual sample is 22 and each 4x4 block
// transforms to a DC of 16 * 22 = 352 with no AC. Chroma equals its prediction and adds nothing.
TEST_F(Qz264eIntraCoding, Intra16x16WithOnlyADcIsReconstructedByTheDcAdd) {
  SetUpMacroblock(I_16x16, I_PRED_16x16_DC_128, 20, 30);
  FillBlock(Fenc(FENC_Y), FENC_STRIDE, 16, 16, 150);
  FillBlock(Fenc(FENC_U), FENC_STRIDE, 16, 8, 128);
  QZ264E_EncodeMB(enc_);
  EXPECT_EQ(enc_->stMb.iCbpLuma, 0) << "a flat residual has no AC";
  EXPECT_NE(enc_->stCache.aNonZeroCount[SCAN[BLOCK_LUMA_DC]], 0) << "its DC is coded";
  // This bit is added to the pattern only under CABAC, so the check depends on the fixture having
  // that entropy mode on.
  EXPECT_NE(enc_->stMb.iCbp & CBP_LUMA_DC, 0);
  EXPECT_EQ(enc_->stMb.iQp, 20) << "an Intra 16x16 macroblock keeps its QP";
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      ASSERT_NEAR(Fdec(FDEC_Y)[y * FDEC_STRIDE + x], 150, 1) << "(" << x << "," << y << ")";
    }
  }
}

TEST_F(Qz264eIntraCoding, AnEmptyIntra4x4MacroblockTakesThePreviousQp) {
  SetUpMacroblock(I_4x4, I_PRED_4x4_DC_128, 20, 30);
  FillBlock(Fenc(FENC_Y), FENC_STRIDE, 16, 16, 128);
  FillBlock(Fenc(FENC_U), FENC_STRIDE, 16, 8, 128);
  QZ264E_IntraSave& save = enc_->stMbBuf.stIntraSave;
  // Analysis does not run here, so the test fills in the kept 4x4 choice by hand: a reconstruction
  // of 128 with no counts and no pattern. Block 15 is then predicted as 128 against a source of
  // 128 and leaves no residual either.
  std::memset(save.aRec4x4, 128, sizeof(save.aRec4x4));
  std::memset(save.aNnz4x4, 0, sizeof(save.aNnz4x4));
  save.iCbp4x4 = 0;
  QZ264E_EncodeMB(enc_);
  EXPECT_EQ(enc_->stMb.iCbp, 0);
  // The Intra 16x16 case above keeps its own QP even with an empty luma pattern, because that type
  // carries a QP delta regardless of the pattern; an I_NxN macroblock with an empty pattern has
  // none.
  EXPECT_EQ(enc_->stMb.iQp, 30) << "no mb_qp_delta is written: the QP of the previous macroblock holds";
}

}  // namespace
}  // namespace qz264e_test
