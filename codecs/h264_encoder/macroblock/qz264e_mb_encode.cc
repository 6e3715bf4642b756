// Macroblock coding: the dispatch after analysis, the inter luma residual
// with its decimation, the chroma residual of intra and inter macroblocks,
// the late conversion of an empty P macroblock into P skip, and the QP hold.
#include <cstring>
#include <initializer_list>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb_common.h"

namespace qz264e {

// floor(230.4 * 2^((q - 12) / 3)), held at 2^27 - 1 from QP 70 on.
const int32_t QZ264_Tab_CHROMA_LAMBDA[82] = {
    14, 18, 22, 28, 36, 45, 57, 72,
    91, 115, 145, 182, 230, 290, 365, 460,
    580, 731, 921, 1161, 1462, 1843, 2322, 2925,
    3686, 4644, 5851, 7372, 9289, 11703, 14745, 18578,
    23407, 29491, 37156, 46814, 58982, 74313, 93628, 117964,
    148626, 187257, 235929, 297252, 374514, 471859, 594505, 749029,
    943718, 1189010, 1498059, 1887436, 2378021, 2996119, 3774873, 4756042,
    5992238, 7549747, 9512085, 11984476, 15099494, 19024170, 23968953, 30198988,
    38048341, 47937906, 60397977, 76096683, 95875813, 120795955, 134217727, 134217727,
    134217727, 134217727, 134217727, 134217727, 134217727, 134217727, 134217727, 134217727,
    134217727, 134217727,
};

namespace {

// Compared with the luma QP, not the chroma QP.
constexpr int32_t kChromaEarlyQp = 18;
// Above this step size OptimizeChromaDc leaves the levels as quantised.
constexpr int32_t kDcOptimizeLimit = 2048;

// Quadrant, block and 8x8 scores below which residual is dropped.
constexpr int32_t kQuadrantDropScore = 3;
// The comparisons differ: a quadrant goes at a score of 3 or less, a macroblock at 5 or less and a
// chroma plane at 6 or less.
constexpr int32_t kMbDropScore = 6;
constexpr int32_t kChromaDropScore = 7;

// Chroma plane p (0 Cb, 1 Cr): its source and reconstruction, its first AC
// level array, its DC level array and its DC count position.
struct ChromaPlane {
  const uint8_t* fenc;
  // Holds the prediction on entry and receives the reconstruction in place.
  uint8_t* fdec;
  // Four blocks of 16 entries each, of which the first 15 carry levels.
  int16_t* ac;
  int16_t* dcLevels;
  int32_t dcBlock;
};

// Both planes share their buffers at different offsets, so the coders can run one loop over p. For
// Cr the AC levels start 64 entries after those of Cb.
ChromaPlane Plane(QZ264ENCODER* enc, int32_t p) {
  uint8_t* fenc = enc->stMbBuf.aFenc;
  uint8_t* fdec = enc->stMbBuf.aFdec;
  return ChromaPlane{fenc + (p == 0 ? FENC_U : FENC_V), fdec + (p == 0 ? FDEC_U : FDEC_V),
                     enc->aLevels + LEVEL_CHROMA_AC + 64 * p, enc->aLevels + (p == 0 ? LEVEL_CB_DC : LEVEL_CR_DC),
                     p == 0 ? BLOCK_CB_DC : BLOCK_CR_DC};
}

// The decoder's chroma DC values of levels `dc` (2x2 transform order), in
// block order, scaled as coefficient 0 of each 4x4 block.
void InverseChromaDc(QZ264ENCODER* enc, const int16_t dc[4], int32_t cat, int32_t cqp, int16_t out[4]) {
  // The transform and scaling run in place on the copy, leaving the caller's levels as they were.
  for (int32_t i = 0; i < 4; ++i) out[i] = dc[i];
  enc->stKernel.dct.dct2x2dc(out);
  enc->stKernel.quant.dequant_2x2_dc(out, enc->stQuant.pDequant4[cat], cqp);
}

// Lowers DC levels whose reconstruction would not change; false when none
// remains.
bool OptimizeChromaDc(QZ264ENCODER* enc, int16_t dc[4], int32_t cat, int32_t cqp) {
  // The table has one row for each QP remainder and doubles every 6 steps: chroma QP 20 takes row
  // 2 shifted left by 3.
  const int32_t d = enc->stQuant.pDequant4[cat][cqp % 6][0] << (cqp / 6);
  if (d > kDcOptimizeLimit) return true;
  return enc->stKernel.optimize_chroma_2x2_dc(dc, d) != 0;
}

// DC-only chroma of one plane (the early termination of inter macroblocks).
bool ChromaDcOnly(QZ264ENCODER* enc, int32_t p, int32_t cat, int32_t cqp) {
  // Both early returns come before the count, the levels and the samples are touched, so a plane
  // without DC keeps its prediction and the cleared state QZ264E_EncodeChroma gave it.
  const KernelFxnTable& k = enc->stKernel;
  const ChromaPlane pl = Plane(enc, p);
  int16_t dc[4];
  k.dct.sub8x8_dct_dc(dc, pl.fenc, pl.fdec);
  if (k.quant.quant_2x2_dc(dc, DcMf(enc, cat, cqp), DcBias(enc, cat, cqp)) == 0) return false;
  if (!OptimizeChromaDc(enc, dc, cat, cqp)) return false;
  // A flag that DC is present, not the number of levels.
  enc->stCache.aNonZeroCount[SCAN[pl.dcBlock]] = 1;
  k.zigzag.zigzag_scan_2x2dc_frame(pl.dcLevels, dc);
  int16_t rec[4];
  InverseChromaDc(enc, dc, cat, cqp, rec);
  k.dct.add8x8_idct_dc(pl.fdec, rec);
  return true;
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

// Needs the chroma prediction in the reconstruction buffer. Inter macroblocks may end early with
// DC alone or lose weak AC levels; intra ones take the full path with nothing dropped.
void QZ264E_EncodeChroma(QZ264ENCODER* enc, int32_t inter) {
  const KernelFxnTable& k = enc->stKernel;
  QZ264E_MbState& mb = enc->stMb;
  MbCodingCache& c = enc->stCache;
  const bool decimate = inter != 0;
  const int32_t cqp = mb.iChromaQp;
  mb.iCbpChroma = 0;
  // ChromaDcBits later reads these levels whether or not DC was coded, so values from the previous
  // macroblock must not survive.
  std::memset(enc->aLevels + LEVEL_CB_DC, 0, 16 * sizeof(int16_t));
  std::memset(enc->aLevels + LEVEL_CR_DC, 0, 16 * sizeof(int16_t));
  for (int32_t j = 0; j < 8; ++j) c.aNonZeroCount[SCAN[16 + j]] = 0;
  c.aNonZeroCount[SCAN[BLOCK_CB_DC]] = 0;
  c.aNonZeroCount[SCAN[BLOCK_CR_DC]] = 0;

  if (decimate && mb.iQp >= kChromaEarlyQp) {
    // At QP 18 the table gives 921, so t = (921 + 32) >> 6 = 14: the short path needs a combined
    // measure below 56, and a plane is coded only when its own error exceeds 14.
    const int32_t t = (QZ264_Tab_CHROMA_LAMBDA[mb.iQp] + 32) >> 6;
    int32_t ssd[2];
    const int32_t var = k.var2_8x8(enc->stMbBuf.aFenc + FENC_U, enc->stMbBuf.aFdec + FDEC_U, ssd);
    if (var < 4 * t) {
      for (int32_t p = 0; p < 2; ++p) {
        // Quantiser categories alternate intra and inter for each plane, so the added 1 selects
        // the inter row.
        const int32_t cat = QUANT_INTRA_CB + 2 * p + 1;
        if (ssd[p] > t && ChromaDcOnly(enc, p, cat, cqp)) mb.iCbpChroma = 1;
      }
      // The pattern is final here, 0 or 1, because this path never codes AC.
      return;
    }
  }

  bool anyDc = false;
  for (int32_t p = 0; p < 2; ++p) {
    const int32_t cat = QUANT_INTRA_CB + 2 * p + (decimate ? 1 : 0);
    const ChromaPlane pl = Plane(enc, p);
    // The luma 4x4 coder uses the same coefficient buffer, so luma must be reconstructed before
    // chroma starts.
    int16_t(*dct)[16] = enc->stMbBuf.aDct4;
    int16_t dc[4];
    k.dct.sub8x8_dct(dct, pl.fenc, pl.fdec);
    for (int32_t i = 0; i < 4; ++i) {
      // DC is taken out first: it has its own transform and quantiser, and with zero in its place
      // the flags below speak of AC only.
      dc[i] = dct[i][0];
      dct[i][0] = 0;
    }
    const int32_t flags = k.quant.quant_4x4x4(dct, enc->stQuant.pMf4[cat][cqp], enc->stQuant.pBias4[cat][cqp]);
    int32_t score = 0;
    for (int32_t i = 0; i < 4; ++i) {
      int16_t* levels = pl.ac + 16 * i;
      if ((flags >> i) & 1) {
        k.zigzag.zigzag_scan_4x4ac_frame(levels, dct[i]);
        // The AC scan yields 15 levels, so the last entry of the 16 is cleared by hand.
        levels[15] = 0;
        // Overwrites the quantised values, so the scan into the level array has to come first.
        k.quant.dequant_4x4(dct[i], enc->stQuant.pDequant4[cat], cqp);
        // The score form of 15 levels reads entries 1 to 15 of its
        // argument: the AC levels sit one place lower.
        if (decimate) score += k.quant.decimate_score15(levels - 1);
        c.aNonZeroCount[SCAN[16 + 4 * p + i]] = static_cast<uint8_t>(QZ264E_GetNonZeroCount(levels, 15));
      } else {
        std::memset(levels, 0, 16 * sizeof(int16_t));
      }
    }
    k.dct.dct2x2dc(dc);
    const bool nzDc = k.quant.quant_2x2_dc(dc, DcMf(enc, cat, cqp), DcBias(enc, cat, cqp)) != 0;
    anyDc = anyDc || nzDc;
    c.aNonZeroCount[SCAN[pl.dcBlock]] = nzDc ? 1 : 0;
    // Isolated small AC levels cost more than they improve. Only AC is dropped; DC can still be
    // coded through the DC-only reconstruction.
    if (decimate && score < kChromaDropScore) {
      for (int32_t i = 0; i < 4; ++i) c.aNonZeroCount[SCAN[16 + 4 * p + i]] = 0;
      // The scans above may already have stored levels, which must agree with the zero counts.
      k.mc.memzero_aligned(pl.ac, 64 * sizeof(int16_t));
      if (nzDc) {
        if (!OptimizeChromaDc(enc, dc, cat, cqp)) {
          c.aNonZeroCount[SCAN[pl.dcBlock]] = 0;
        } else {
          k.zigzag.zigzag_scan_2x2dc_frame(pl.dcLevels, dc);
          int16_t rec[4];
          InverseChromaDc(enc, dc, cat, cqp, rec);
          k.dct.add8x8_idct_dc(pl.fdec, rec);
        }
      }
      continue;
    }
    // For the moment 1 means that AC exists in either plane; the end of the method turns it into
    // the coded value.
    if (flags != 0) mb.iCbpChroma = 1;
    if (nzDc) {
      k.zigzag.zigzag_scan_2x2dc_frame(pl.dcLevels, dc);
      int16_t rec[4];
      InverseChromaDc(enc, dc, cat, cqp, rec);
      // The DC values are already scaled, so they go back only after dequant_4x4 has run;
      // otherwise they would be scaled twice. Without DC, entry 0 keeps the zero set earlier.
      for (int32_t i = 0; i < 4; ++i) dct[i][0] = rec[i];
    }
    k.dct.add8x8_idct(pl.fdec, dct);
  }
  // The standard's values are 0 for nothing, 1 for DC only and 2 for AC. One pattern serves both
  // planes, so AC in Cb alone gives 2.
  if (mb.iCbpChroma != 0) {
    mb.iCbpChroma = 2;
  } else if (anyDc) {
    mb.iCbpChroma = 1;
  }
}

// Works in two passes because the macroblock decision needs the scores of all four quadrants: the
// first quantises, scans and scores, the second reconstructs what is kept. Until then the buffer
// holds the pure prediction, so dropping residual needs no undoing.
void QZ264E_EncodePBLumaDct4x4(QZ264ENCODER* enc) {
  const KernelFxnTable& k = enc->stKernel;
  QZ264E_MbState& mb = enc->stMb;
  MbCodingCache& c = enc->stCache;
  const int32_t qp = mb.iQp;
  int16_t(*dct)[16] = enc->stMbBuf.aDct4;
  uint8_t* fdecY = enc->stMbBuf.aFdec + FDEC_Y;
  k.dct.sub16x16_dct(dct, enc->stMbBuf.aFenc + FENC_Y, fdecY);
  mb.iCbpLuma = 0;
  int32_t mbScore = 0;
  int32_t flags[4];
  bool dropped[4];
  for (int32_t q = 0; q < 4; ++q) {
    flags[q] = k.quant.quant_4x4x4(dct + 4 * q, enc->stQuant.pMf4[QUANT_INTER_Y][qp],
                                   enc->stQuant.pBias4[QUANT_INTER_Y][qp]);
    int32_t score = 0;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t b = 4 * q + i;
      int16_t* levels = enc->aLevels + LEVEL_LUMA_4x4 + 16 * b;
      if ((flags[q] >> i) & 1) {
        k.zigzag.zigzag_scan_4x4_frame(levels, dct[b]);
        score += k.quant.decimate_score16(levels);
        c.aNonZeroCount[SCAN[b]] = static_cast<uint8_t>(QZ264E_GetNonZeroCount(levels, 16));
      } else {
        std::memset(levels, 0, 16 * sizeof(int16_t));
        c.aNonZeroCount[SCAN[b]] = 0;
      }
    }
    dropped[q] = score <= kQuadrantDropScore;
    // Dropped quadrants count too. Scores 3, 3, 0, 0 reach 6 and pass the macroblock test, yet
    // both quadrants go and iCbpLuma stays 0.
    mbScore += score;
  }
  // Applies even if one quadrant would be kept: scores 5, 0, 0, 0 total 5, so all is dropped. The
  // zero counts and zero pattern say so, while the level arrays keep their contents.
  if (mbScore < kMbDropScore) {
    for (int32_t b = 0; b < 16; ++b) c.aNonZeroCount[SCAN[b]] = 0;
    return;
  }
  for (int32_t q = 0; q < 4; ++q) {
    if (dropped[q]) {
      for (int32_t i = 0; i < 4; ++i) c.aNonZeroCount[SCAN[4 * q + i]] = 0;
      continue;
    }
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t b = 4 * q + i;
      // A block without levels is already right, since its prediction is its reconstruction.
      if (!((flags[q] >> i) & 1)) continue;
      k.quant.dequant_4x4(dct[b], enc->stQuant.pDequant4[QUANT_INTER_Y], qp);
      k.dct.add4x4_idct(fdecY + BlockOffset4x4(b), dct[b]);
    }
    mb.iCbpLuma |= 1 << q;
  }
}

// Follows the same two passes as the 4x4 form, with each 8x8 block in the role of a quadrant.
void QZ264E_EncodePBLumaDct8x8(QZ264ENCODER* enc) {
  const KernelFxnTable& k = enc->stKernel;
  QZ264E_MbState& mb = enc->stMb;
  MbCodingCache& c = enc->stCache;
  const int32_t qp = mb.iQp;
  int16_t(*dct)[64] = enc->stMbBuf.aDct8;
  uint8_t* fdecY = enc->stMbBuf.aFdec + FDEC_Y;
  k.dct.sub16x16_dct8(dct, enc->stMbBuf.aFenc + FENC_Y, fdecY);
  bool kept[4];
  int32_t mbScore = 0;
  for (int32_t b = 0; b < 4; ++b) {
    int16_t* levels = enc->aLevels + LEVEL_LUMA_8x8 + 64 * b;
    kept[b] = false;
    if (k.quant.quant_8x8(dct[b], enc->stQuant.pMf8[1][qp], enc->stQuant.pBias8[1][qp]) != 0) {
      k.zigzag.zigzag_scan_8x8_frame(levels, dct[b]);
      const int32_t score = k.quant.decimate_score64(levels);
      kept[b] = score > kQuadrantDropScore;
      mbScore += score;
    } else {
      k.mc.memzero_aligned(levels, 64 * sizeof(int16_t));
    }
  }
  mb.iCbpLuma = 0;
  if (mbScore < kMbDropScore) {
    for (int32_t i = 0; i < 16; ++i) c.aNonZeroCount[SCAN[i]] = 0;
    return;
  }
  for (int32_t b = 0; b < 4; ++b) {
    const uint8_t v = kept[b] ? 1 : 0;
    if (kept[b]) {
      k.quant.dequant_8x8(dct[b], enc->stQuant.pDequant8[1], qp);
      k.dct.add8x8_idct8(fdecY + BlockOffset8x8(b), dct[b]);
      mb.iCbpLuma |= 1 << b;
    }
    // The 8x8 block's state goes to its four 4x4 positions as 1 or 0, not as a number of levels,
    // because neighbours and the loop filter look at 4x4 blocks.
    for (int32_t i = 0; i < 4; ++i) c.aNonZeroCount[SCAN[4 * b + i]] = v;
  }
}

// Runs after analysis has set the type. On return the reconstruction buffer, counts, pattern and
// QP are in the state QZ264E_MBSaveInfo records, and the type may have become P_SKIP.
void QZ264E_EncodeMB(QZ264ENCODER* enc) {
  QZ264E_MbState& mb = enc->stMb;
  MbCodingCache& c = enc->stCache;
  const int32_t type = mb.iType;
  if (type <= I_PCM) {
    QZ264E_EncodeIntra(enc);
  } else if (type == P_SKIP) {
    QZ264E_InterResult& inter = enc->stAnalysis.stInter;
    // Limits for component k sit at entries 6 * k + 2 and 6 * k + 3, so the second component uses
    // entries 8 and 9.
    const int16_t* r = enc->stMbAna.aMvRange;
    for (int32_t k = 0; k < 2; ++k) {
      const int16_t lo = r[6 * k + 2];
      const int16_t hi = r[6 * k + 3];
      int16_t v = inter.aMvSkip[k];
      v = v < lo ? lo : (v > hi ? hi : v);
      inter.st16x16.aMv[k] = v;
    }
    // With iSkipMode 0 no prediction is formed here, so the reconstruction buffer must already
    // hold the skip prediction.
    if (enc->stRc.iSkipMode != 0) QZ264E_MbMcP(enc);
    // A skipped macroblock sends no QP change, and a decoder carries the previous QP on.
    mb.iQp = mb.iLastQp;
    mb.iCbpLuma = 0;
    mb.iCbpChroma = 0;
    mb.iCbp = 0;
    for (int32_t b = 0; b < 24; ++b) c.aNonZeroCount[SCAN[b]] = 0;
    return;
  } else {
    // The residual coders subtract whatever the buffer holds, so with bDct8x8 set the prediction
    // must be there before this call.
    if (!enc->stParam.bDct8x8) QZ264E_MbMcP(enc);
    if (mb.bTransform8x8) {
      QZ264E_EncodePBLumaDct8x8(enc);
    } else {
      QZ264E_EncodePBLumaDct4x4(enc);
    }
    QZ264E_EncodeChroma(enc, 1);
    mb.iCbp = mb.iCbpLuma | (mb.iCbpChroma << CBP_CHROMA_SHIFT);
    // Reads the levels QZ264E_EncodeChroma has just stored, so it cannot move above that call.
    if (enc->stNal.stPps.bEntropyCodingMode) mb.iCbp |= ChromaDcBits(enc);
    const QZ264E_InterResult& inter = enc->stAnalysis.stInter;
    // P skip sends neither vector nor reference: a decoder takes reference 0 and the predicted
    // skip vector. All these conditions must hold, or it would predict from other samples.
    if (mb.iCbpLuma == 0 && mb.iCbpChroma == 0 && mb.iPartition == D_16x16 && inter.st16x16.iRef == 0 &&
        inter.st16x16.aMv[0] == inter.aMvSkip[0] && inter.st16x16.aMv[1] == inter.aMvSkip[1]) {
      mb.iType = P_SKIP;
      // A skipped macroblock has no vector difference, so the cache must not keep the one from the
      // search.
      for (int32_t pos : {MV_POS_0, MV_POS_1, MV_POS_2, MV_POS_3}) c.aMvd[pos][0] = c.aMvd[pos][1] = 0;
    }
  }
  // Nothing coded and no Intra 16x16: no mb_qp_delta is written, so the
  // macroblock keeps the previous QP.
  if (mb.iType != I_16x16 && mb.iCbpLuma == 0 && mb.iCbpChroma == 0) mb.iQp = mb.iLastQp;
}
