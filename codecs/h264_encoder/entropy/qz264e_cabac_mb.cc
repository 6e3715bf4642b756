/*
 * Codes one macroblock as CABAC bins in syntax order. QZ264E_CabacWriteMB writes the type, then
 * hands over to the PCM, intra or inter writer; the latter two share the QP delta and residual
 * routines. Many contexts come from the left and top macroblocks, so the neighbour records and the
 * cache must be filled before the call. Every regular bin adapts the states in the one CabacCoder
 * passed in, so a bin out of order or in another context makes a decoder misread the rest of the
 * slice.
 */
#include "codecs/h264_encoder/entropy/qz264e_cabac_mb.h"

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "support/securec/securec.h"

namespace qz264e {

// The category's own offset is already added in: chroma AC is 105 + 47 = 152. Luma 8x8 has a
// separate range starting at 402.
const uint16_t SIGNIFICANT_COEFF_FLAG_OFFSET_TABLE[6] = {105, 120, 134, 149, 152, 402};
const uint16_t LAST_COEFF_FLAG_OFFSET_TABLE[6] = {166, 181, 195, 210, 213, 417};
const uint16_t COEFF_ABS_LEVEL_M1_OFFSET_TABLE[6] = {227, 237, 247, 257, 266, 426};

// The standard's ctxIdxInc of significant_coeff_flag and
// last_significant_coeff_flag by position in a frame-coded 8x8 block.
const uint8_t SIGNIFICANT_COEFF_FLAG_OFFSET_8x8_TABLE[64] = {
    0,  1,  2,  3,  4,  5,  5,  4,  4,  3,  3,  4,  4,  4,  5,  5,
    4,  4,  4,  4,  3,  3,  6,  7,  7,  7,  8,  9,  10, 9,  8,  7,
    7,  6,  11, 12, 13, 11, 6,  7,  8,  9,  14, 10, 9,  8,  6,  11,
    12, 13, 11, 6,  9,  14, 10, 9,  11, 12, 13, 11, 14, 10, 12, 0};
const uint8_t LAST_COEFF_FLAG_OFFSET_8x8_TABLE[64] = {
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8};
const uint8_t IDENTITY_TABLE[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// States 0 to 3 count the levels of magnitude 1 so far, capped at three, while no larger one has
// appeared; states 4 to 7 stand for one, two, three, and four or more larger levels. The first
// magnitude bin uses context 0 once a larger level was seen.
const uint8_t COEFF_ABS_LEVEL1_CTX[8] = {1, 2, 3, 4, 0, 0, 0, 0};
// A chroma DC block has four levels, so at most three precede the last one and it stops at state
// 6, context 8. Context 9 would be 257 + 9 = 266, which already belongs to chroma AC.
const uint8_t COEFF_ABS_LEVELGT1_CTX[8] = {5, 5, 5, 5, 6, 7, 8, 9};
// Row 0 follows a level of magnitude 1, row 1 a larger one. Magnitudes 1, 1, 3, 1 lead from state
// 0 to 1, 2, 4 and 4.
const uint8_t COEFF_ABS_LEVEL_TRANSITION[2][8] = {{1, 2, 3, 3, 4, 5, 6, 7}, {4, 4, 4, 4, 5, 6, 7, 7}};

namespace {

// Context indices of the syntax elements the writer codes.
enum : int32_t {
  CTX_MB_TYPE_I = 3,
  CTX_MB_TYPE_P_PREFIX = 14,
  // Equal to CTX_MB_TYPE_P_PREFIX + 3: the last bin of a 16x8 or 8x16 type and the first bin of an
  // intra suffix share context 17.
  CTX_MB_TYPE_P_SUFFIX = 17,
  CTX_SUB_MB_TYPE_P = 21,
  CTX_MVD_X = 40,
  CTX_MVD_Y = 47,
  CTX_REF_IDX = 54,
  CTX_MB_QP_DELTA = 60,
  CTX_CHROMA_PRED_MODE = 64,
  CTX_PREV_INTRA_PRED_FLAG = 68,
  CTX_REM_INTRA_PRED_MODE = 69,
  CTX_CBP_LUMA = 73,
  CTX_CBP_CHROMA = 77,
  CTX_CODED_BLOCK_FLAG = 85,
  CTX_TRANSFORM_8x8 = 399,
};

inline void Bin(CabacCoder* cb, int32_t ctx, int32_t bin) { QZ264E_CabacEncodeDecision(cb, ctx, bin); }

inline int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

bool IsIntra(int32_t type) { return type == I_4x4 || type == I_8x8 || type == I_16x16 || type == I_PCM; }
bool IsINxN(int32_t type) { return type == I_4x4 || type == I_8x8; }

// Neighbour access: the per-macroblock information of the left (same row)
// and top (previous row) macroblocks, when available.
struct Neighbours {
  const QZ264E_MbInfo* left;
  const QZ264E_MbInfo* top;
  int32_t leftType;
  int32_t topType;
};

// A null pointer is the mark of an unavailable neighbour for the callers. The flag is tested
// before indexing because iMbX - 1 would be out of range in column 0.
Neighbours GetNeighbours(const QZ264ENCODER* enc) {
  Neighbours n{nullptr, nullptr, MB_TYPE_NONE, MB_TYPE_NONE};
  if (enc->stMb.iNeighbour & MB_LEFT) {
    n.left = &enc->pMbInfoCur[enc->stMb.iMbX - 1];
    n.leftType = enc->stCache.iLeftType;
  }
  if (enc->stMb.iNeighbour & MB_TOP) {
    n.top = &enc->pMbInfoPrev[enc->stMb.iMbX];
    n.topType = enc->stCache.iTopType;
  }
  return n;
}

// k-th order Exp-Golomb suffix in bypass bins.
void WriteExpGolombBypass(CabacCoder* cb, uint32_t value, int32_t k) {
  // Each 1 takes 2^k off the value and raises k; a 0 ends the prefix and k bits follow, highest
  // first. Value 5 with k = 0 shrinks to 4 and then 2 while k becomes 2, giving 1 1 0 and then 1
  // 0.
  while (value >= (1u << k)) {
    QZ264E_CabacEncodeBypass(cb, 1);
    value -= 1u << k;
    ++k;
  }
  QZ264E_CabacEncodeBypass(cb, 0);
  while (k-- > 0) QZ264E_CabacEncodeBypass(cb, static_cast<int32_t>((value >> k) & 1));
}

void WriteChromaPredMode(QZ264ENCODER* enc, CabacCoder* cb, const Neighbours& n) {
  const int32_t m = CHROMA_PRED_MODE_TABLE[enc->stMb.iChromaPredMode];
  const int32_t inc = (n.left != nullptr && n.left->iChromaPredMode != 0) +
                      (n.top != nullptr && n.top->iChromaPredMode != 0);
  // Modes 0 to 3 become 0, 10, 110 and 111. Neighbours affect the first bin only.
  Bin(cb, CTX_CHROMA_PRED_MODE + inc, m > 0);
  if (m > 0) Bin(cb, CTX_CHROMA_PRED_MODE + 3, m != 1);
  if (m > 1) Bin(cb, CTX_CHROMA_PRED_MODE + 3, m > 2);
}

// Chroma value of a neighbour's coded-block word; an I_PCM macroblock counts
// as having every chroma block coded.
int32_t NeighbourCbpChroma(const QZ264E_MbInfo* info, int32_t type) {
  if (info == nullptr) return 0;
  if (type == I_PCM) return 2;
  return (info->iCbp >> CBP_CHROMA_SHIFT) & 3;
}

void WriteCbpChroma(QZ264ENCODER* enc, CabacCoder* cb, const Neighbours& n) {
  const int32_t a = NeighbourCbpChroma(n.left, n.leftType);
  const int32_t b = NeighbourCbpChroma(n.top, n.topType);
  const int32_t chroma = enc->stMb.iCbpChroma;
  // The first bin asks whether a neighbour has any chroma coded, the second whether it reached 2.
  // With left 2, top 1 and chroma 2, the contexts are 77 + 1 + 2 = 80 and 81 + 1 = 82.
  Bin(cb, CTX_CBP_CHROMA + (a != 0) + 2 * (b != 0), chroma != 0);
  if (chroma != 0) Bin(cb, CTX_CBP_CHROMA + 4 + (a == 2) + 2 * (b == 2), chroma == 2);
}

void WriteQpDelta(QZ264ENCODER* enc, CabacCoder* cb) {
  const QZ264E_MbState& mb = enc->stMb;
  const int32_t dqp = mb.iQp - mb.iLastQp;
  // Deltas 1, -1, 2, -2 map to 1, 2, 3, 4. A delta of 26 gives 51, which the next step turns into
  // 103 - 51 = 52, the code of -26; 52 itself is in range and must stay.
  int32_t v = dqp > 0 ? 2 * dqp - 1 : -2 * dqp;
  // Bring the delta into -26..25 modulo 52.
  if (v >= 51 && v != 52) v = 103 - v;
  int32_t inc = 0;
  // The context looks at the previously coded macroblock, not at left or top. I_16x16 sends a
  // delta whatever its pattern; other types send one only with a pattern bit set, so without one
  // their delta must not count.
  if (mb.iLastType == I_16x16) {
    inc = mb.iLastDQp != 0;
  } else if (mb.iLastType != MB_TYPE_NONE && mb.iLastType != P_SKIP && mb.iLastType != B_SKIP &&
             mb.iLastType != I_PCM) {
    inc = (mb.iLastCbp & 0x3F) != 0 && mb.iLastDQp != 0;
  }
  int32_t ctx = CTX_MB_QP_DELTA + inc;
  for (int32_t i = 0; i < v; ++i) {
    Bin(cb, ctx, 1);
    ctx = i == 0 ? CTX_MB_QP_DELTA + 2 : CTX_MB_QP_DELTA + 3;
  }
  Bin(cb, ctx, 0);
}

// One partition's reference index, its neighbour partitions' indices and
// whether each neighbour lies in the neighbouring macroblock.
void WriteRefIdx(CabacCoder* cb, int32_t ref, const QZ264E_PartResult& part, bool leftOutside,
                 bool topOutside, const MbCodingCache& cache) {
  // A partition inside this macroblock is never skipped; only a neighbour
  // macroblock's skip flag applies.
  auto cond = [](const int8_t* r, bool outside, uint8_t skipped) {
    return r != nullptr && *r > 0 && !(outside && skipped != 0) ? 1 : 0;
  };
  const int32_t condA = cond(part.pRefLeft, leftOutside, cache.bLeftSkip);
  const int32_t condB = cond(part.pRefTop, topOutside, cache.bTopSkip);
  int32_t ctx = CTX_REF_IDX + condA + 2 * condB;
  // Reference 2 is sent as 1, 1, 0 in contexts 54 plus the increment, 58 and 59.
  for (int32_t i = 0; i < ref; ++i) {
    Bin(cb, ctx, 1);
    ctx = i == 0 ? CTX_REF_IDX + 4 : CTX_REF_IDX + 5;
  }
  Bin(cb, ctx, 0);
}

// coded_block_flag context increment from one neighbour: `inside` when the
// neighbouring block is in this macroblock (count is then its own count).
int32_t CodedBlockCond(bool inside, bool available, int32_t neighbourType, int32_t count, bool intra) {
  if (inside) return count != 0;
  // A missing neighbour counts as coded for an intra macroblock and as uncoded for an inter one.
  if (!available) return intra ? 1 : 0;
  if (neighbourType == I_PCM) return 1;
  return count != 0;
}

int32_t CodedBlockCtxInc(QZ264ENCODER* enc, int32_t cat, int32_t block) {
  const QZ264E_MbState& mb = enc->stMb;
  const MbCodingCache& c = enc->stCache;
  const Neighbours n = GetNeighbours(enc);
  const bool intra = IsIntra(mb.iType);
  if (cat == CAT_LUMA_DC || cat == CAT_CHROMA_DC) {
    // DC blocks compare whole macroblocks, so the neighbour's state is a bit of its coded-block
    // word, not an entry of the count grid.
    const int32_t bit = cat == CAT_LUMA_DC ? CBP_LUMA_DC : (block == BLOCK_CB_DC ? CBP_CB_DC : CBP_CR_DC);
    auto cond = [&](const QZ264E_MbInfo* info, int32_t type) {
      if (info == nullptr) return intra ? 1 : 0;
      if (type == I_PCM) return 1;
      if (cat == CAT_LUMA_DC && type != I_16x16) return 0;
      return (info->iCbp & bit) != 0 ? 1 : 0;
    };
    return cond(n.left, n.leftType) + 2 * cond(n.top, n.topType);
  }
  // 4x4 blocks: luma 0..15 in 8x8 order, chroma AC 16..23 (four per plane in
  // raster order). Their neighbours lie inside unless the block is on the
  // macroblock's left column or top row.
  bool leftOutside;
  bool topOutside;
  if (block < 16) {
    // Bits 0 and 2 of the number give the column, bits 1 and 3 the row: block 6 (0110) is at x =
    // 2, y = 1, with both neighbours inside.
    const int32_t x = ((block >> 2) & 1) * 2 + (block & 1);
    const int32_t y = ((block >> 3) & 1) * 2 + ((block >> 1) & 1);
    leftOutside = x == 0;
    topOutside = y == 0;
  } else {
    const int32_t j = (block - 16) & 3;
    leftOutside = (j & 1) == 0;
    topOutside = j < 2;
  }
  const int32_t pos = SCAN[block];
  // The grid is eight entries wide, so pos - 8 is the block above. The counts are read even for an
  // unavailable neighbour, but CodedBlockCond then ignores them.
  const int32_t condA = CodedBlockCond(!leftOutside, n.left != nullptr, n.leftType, c.aNonZeroCount[pos - 1], intra);
  const int32_t condB = CodedBlockCond(!topOutside, n.top != nullptr, n.topType, c.aNonZeroCount[pos - 8], intra);
  return condA + 2 * condB;
}

void WriteLumaResidual(QZ264ENCODER* enc, CabacCoder* cb) {
  const QZ264E_MbState& mb = enc->stMb;
  for (int32_t b = 0; b < 4; ++b) {
    // A clear bit sends nothing for the 8x8 block, not even a coded_block_flag.
    if (!((mb.iCbpLuma >> b) & 1)) continue;
    if (mb.bTransform8x8) {
      QZ264E_CabacWriteResidualBlock(enc, cb, CAT_LUMA_8x8, 4 * b, enc->aLevels + LEVEL_LUMA_8x8 + 64 * b, 64);
    } else {
      for (int32_t k = 4 * b; k < 4 * b + 4; ++k) {
        QZ264E_CabacWriteResidualBlock(enc, cb, CAT_LUMA_4x4, k, enc->aLevels + LEVEL_LUMA_4x4 + 16 * k, 16);
      }
    }
  }
}

void WriteIntraNxN(QZ264ENCODER* enc, CabacCoder* cb, const Neighbours& n) {
  QZ264E_MbState& mb = enc->stMb;
  // The flag precedes the modes because it decides whether 16 or 4 of them follow.
  if (enc->bTransform8x8Mode) Bin(cb, CTX_TRANSFORM_8x8 + mb.iTransform8x8CtxInc, mb.bTransform8x8 != 0);
  const int32_t step = mb.bTransform8x8 ? 4 : 1;
  for (int32_t k = 0; k < 16; k += step) {
    const int32_t pred = QZ264E_GetPredPredModeI4x4(&enc->stCache, k);
    const int32_t mode = I4x4_PRED_MODE_TABLE[enc->stCache.aIntraMode[LUMA_SCAN[k]]];
    if (mode == pred) {
      Bin(cb, CTX_PREV_INTRA_PRED_FLAG, 1);
    } else {
      Bin(cb, CTX_PREV_INTRA_PRED_FLAG, 0);
      // Since mode differs from pred, larger modes can move down by one, and nine modes fit in
      // three bins, lowest bit first. Mode 5 with pred 2 gives 4, sent as 0, 0, 1.
      const int32_t rem = mode > pred ? mode - 1 : mode;
      Bin(cb, CTX_REM_INTRA_PRED_MODE, rem & 1);
      Bin(cb, CTX_REM_INTRA_PRED_MODE, (rem >> 1) & 1);
      Bin(cb, CTX_REM_INTRA_PRED_MODE, (rem >> 2) & 1);
    }
  }
  WriteChromaPredMode(enc, cb, n);
  QZ264E_CabacWriteCbpLuma(enc, cb);
  WriteCbpChroma(enc, cb, n);
  if (mb.iCbpLuma == 0 && mb.iCbpChroma == 0) return;
  WriteQpDelta(enc, cb);
  WriteLumaResidual(enc, cb);
  QZ264E_CabacWriteChromaResidual(enc, cb);
}

void WriteIntra16x16(QZ264ENCODER* enc, CabacCoder* cb, const Neighbours& n) {
  const QZ264E_MbState& mb = enc->stMb;
  WriteChromaPredMode(enc, cb, n);
  // Delta and DC block are sent unconditionally, as the pattern is already part of mb_type; an
  // empty DC block costs one zero flag.
  WriteQpDelta(enc, cb);
  QZ264E_CabacWriteResidualBlock(enc, cb, CAT_LUMA_DC, BLOCK_LUMA_DC, enc->aLevels + LEVEL_LUMA_DC, 16);
  if (mb.iCbpLuma != 0) {
    // Luma is all or nothing for this type: a non-zero pattern sends all 16 AC blocks, each 15
    // levels from the start of its 16-entry slot.
    for (int32_t k = 0; k < 16; ++k) {
      QZ264E_CabacWriteResidualBlock(enc, cb, CAT_LUMA_AC, k, enc->aLevels + LEVEL_LUMA_4x4 + 16 * k, 15);
    }
  }
  QZ264E_CabacWriteChromaResidual(enc, cb);
}

// The samples follow the byte-aligned end of the arithmetic code; the coder
// then starts afresh after them.
void WritePcm(QZ264ENCODER* enc, CabacCoder* cb) {
  // The samples take 256 + 64 + 64 = 384 bytes, and copying needs more than 385 left. pCur is
  // byte-aligned here because the type writer has flushed the coder.
  if (cb->pCur + 385 >= cb->pEnd) return;
  struct Plane {
    const uint8_t* src;
    int32_t rows;
    int32_t width;
  };
  const Plane planes[3] = {{enc->pFenc[0], 16, 16}, {enc->pFenc[1], 8, 8}, {enc->pFenc[2], 8, 8}};
  for (const Plane& p : planes) {
    for (int32_t y = 0; y < p.rows; ++y) {
      if (memcpy_s(cb->pCur, static_cast<size_t>(cb->pEnd - cb->pCur), p.src + y * FENC_STRIDE,
                   static_cast<size_t>(p.width)) != EOK) {
        return;
      }
      cb->pCur += p.width;
    }
  }
  // A new arithmetic code starts behind the samples, with the standard's initial range of 510.
  // aState is left alone, so the adapted contexts carry on across the PCM macroblock.
  cb->pStart = cb->pCur;
  cb->iLow = 0;
  cb->iRange = 510;
  cb->iQueue = -9;
  cb->iOutstanding = 0;
}

void WriteInter(QZ264ENCODER* enc, CabacCoder* cb, const Neighbours& n) {
  QZ264E_MbState& mb = enc->stMb;
  const QZ264E_InterResult& a = enc->stAnalysis.stInter;
  // Partitions, their motion-vector grid positions and whether their left
  // and top neighbours lie outside this macroblock.
  struct Part {
    const QZ264E_PartResult* result;
    int32_t pos;
    bool leftOutside;
    bool topOutside;
  };
  Part parts[4];
  int32_t count;
  if (mb.iType == P_8x8) {
    for (int32_t b = 0; b < 4; ++b) Bin(cb, CTX_SUB_MB_TYPE_P, 1);  // P_L0_8x8
    const int32_t pos[4] = {MV_POS_0, MV_POS_1, MV_POS_2, MV_POS_3};
    for (int32_t b = 0; b < 4; ++b) parts[b] = {&a.st8x8[b], pos[b], (b & 1) == 0, b < 2};
    count = 4;
  } else if (mb.iPartition == D_16x8) {
    parts[0] = {&a.st16x8[0], MV_POS_0, true, true};
    parts[1] = {&a.st16x8[1], MV_POS_2, true, false};
    count = 2;
  } else if (mb.iPartition == D_8x16) {
    parts[0] = {&a.st8x16[0], MV_POS_0, true, true};
    parts[1] = {&a.st8x16[1], MV_POS_1, false, true};
    count = 2;
  } else {
    parts[0] = {&a.st16x16, MV_POS_0, true, true};
    count = 1;
  }
  // With one active reference the index is implied. Otherwise the indices of all partitions come
  // before the first vector difference, even though they are all equal.
  if (enc->iNumRefIdxL0Active >= 2) {
    for (int32_t i = 0; i < count; ++i) {
      WriteRefIdx(cb, enc->stCache.iRef, *parts[i].result, parts[i].leftOutside, parts[i].topOutside, enc->stCache);
    }
  }
  for (int32_t i = 0; i < count; ++i) QZ264E_CabacWriteMvd(enc, cb, parts[i].pos);
  QZ264E_CabacWriteCbpLuma(enc, cb);
  WriteCbpChroma(enc, cb, n);
  if (enc->bTransform8x8Mode && mb.bAllowTransform8x8 && mb.iCbpLuma != 0) {
    Bin(cb, CTX_TRANSFORM_8x8 + mb.iTransform8x8CtxInc, mb.bTransform8x8 != 0);
  }
  if (mb.iCbpLuma == 0 && mb.iCbpChroma == 0) return;
  WriteQpDelta(enc, cb);
  WriteLumaResidual(enc, cb);
  QZ264E_CabacWriteChromaResidual(enc, cb);
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void QZ264E_CabacWriteIntraMbType(QZ264ENCODER* enc, CabacCoder* cb, const int32_t ctx[6]) {
  const QZ264E_MbState& mb = enc->stMb;
  if (mb.iType == I_4x4 || mb.iType == I_8x8) {
    Bin(cb, ctx[0], 0);
    return;
  }
  Bin(cb, ctx[0], 1);
  if (mb.iType == I_PCM) {
    // The terminating bin tells I_PCM (1) from I_16x16 (0). After a 1 the code must be flushed,
    // because WritePcm appends raw bytes at pCur.
    QZ264E_CabacEncodeTerminal(cb, 1);
    QZ264E_CabacEncodeFlush(cb);
    return;
  }
  QZ264E_CabacEncodeTerminal(cb, 0);
  // The rest of an I_16x16 type: with luma coded, chroma 1 and mode 2 the bins are 1, then 1 0,
  // then 1 0.
  Bin(cb, ctx[1], mb.iCbpLuma != 0);
  if (mb.iCbpChroma == 0) {
    Bin(cb, ctx[2], 0);
  } else {
    Bin(cb, ctx[2], 1);
    Bin(cb, ctx[3], mb.iCbpChroma == 2);
  }
  const int32_t m = I16x16_PRED_MODE_TABLE[enc->stCache.aIntraMode[LUMA_SCAN[0]]];
  Bin(cb, ctx[4], m >> 1);
  Bin(cb, ctx[5], m & 1);
}

void QZ264E_CabacWriteCbpLuma(QZ264ENCODER* enc, CabacCoder* cb) {
  const int32_t cbp = enc->stMb.iCbpLuma;
  const Neighbours n = GetNeighbours(enc);
  // 1 when the neighbouring 8x8 block exists and has no coded coefficients;
  // an unavailable or I_PCM neighbour gives 0.
  auto outside = [](const QZ264E_MbInfo* info, int32_t type, int32_t b8) {
    if (info == nullptr || type == I_PCM) return 0;
    return ((info->iCbp >> b8) & 1) == 0 ? 1 : 0;
  };
  for (int32_t b = 0; b < 4; ++b) {
    // Across the macroblock edge, blocks 0 and 2 look left at 1 and 3, and blocks 0 and 1 look up
    // at 2 and 3. For cbp 5 (0101), block 3 finds block 2 coded and block 1 not, so its bin 0 uses
    // context 73 + 2 = 75.
    const int32_t condA = (b & 1) ? !((cbp >> (b - 1)) & 1) : outside(n.left, n.leftType, b + 1);
    const int32_t condB = (b & 2) ? !((cbp >> (b - 2)) & 1) : outside(n.top, n.topType, b + 2);
    Bin(cb, CTX_CBP_LUMA + condA + 2 * condB, (cbp >> b) & 1);
  }
}

void QZ264E_CabacWriteMvd(QZ264ENCODER* enc, CabacCoder* cb, int32_t pos) {
  const MbCodingCache& c = enc->stCache;
  for (int32_t comp = 0; comp < 2; ++comp) {
    const int32_t base = comp == 0 ? CTX_MVD_X : CTX_MVD_Y;
    // The grid is four entries wide, so pos - 4 is above. Differences of all partitions must be in
    // aMvd beforehand, since a later partition can take its context from an earlier one.
    const int32_t sum = Abs(c.aMvd[pos - 1][comp]) + Abs(c.aMvd[pos - 4][comp]);
    const int32_t inc = sum < 3 ? 0 : (sum <= 32 ? 1 : 2);
    const int32_t mvd = c.aMvd[pos][comp];
    const int32_t u = Abs(mvd);
    const int32_t prefix = u < 9 ? u : 9;
    int32_t ctx = base + inc;
    // Unary up to 9. At 9 the closing zero is left out and the excess follows as an Exp-Golomb
    // code: 20 leaves 11, sent as 1 0 and 0011.
    for (int32_t i = 0; i < prefix; ++i) {
      Bin(cb, ctx, 1);
      ctx = base + (i < 3 ? i + 3 : 6);
    }
    if (u < 9) {
      Bin(cb, ctx, 0);
    } else {
      WriteExpGolombBypass(cb, static_cast<uint32_t>(u - 9), 3);
    }
    if (mvd != 0) QZ264E_CabacEncodeBypass(cb, mvd < 0);
  }
}

void QZ264E_CabacWriteResidualBlock(QZ264ENCODER* enc, CabacCoder* cb, int32_t cat, int32_t block,
                                    const int16_t* levels, int32_t count) {
  // An 8x8 block has no flag because its pattern bit already says it is coded, so it must hold a
  // non-zero level. For the other categories the flag comes from the count grid, which must agree
  // with the levels.
  if (cat != CAT_LUMA_8x8) {
    const int32_t coded = enc->stCache.aNonZeroCount[SCAN[block]] != 0;
    Bin(cb, CTX_CODED_BLOCK_FLAG + 4 * cat + CodedBlockCtxInc(enc, cat, block), coded);
    if (!coded) return;
  }
  const int32_t last = coeff_last[cat](levels);
  const int32_t sigBase = SIGNIFICANT_COEFF_FLAG_OFFSET_TABLE[cat];
  const int32_t lastBase = LAST_COEFF_FLAG_OFFSET_TABLE[cat];
  const uint8_t* sigInc = cat == CAT_LUMA_8x8 ? SIGNIFICANT_COEFF_FLAG_OFFSET_8x8_TABLE : IDENTITY_TABLE;
  const uint8_t* lastInc = cat == CAT_LUMA_8x8 ? LAST_COEFF_FLAG_OFFSET_8x8_TABLE : IDENTITY_TABLE;
  // The final position gets no flags: if no last flag was 1 before it, its level must be non-zero.
  // Levels 3, 0, -1, 0 have last = 2 and give 1 0, then 0, then 1 1.
  const int32_t flagged = last + 1 < count - 1 ? last + 1 : count - 1;
  for (int32_t i = 0; i < flagged; ++i) {
    const int32_t significant = levels[i] != 0;
    Bin(cb, sigBase + sigInc[i], significant);
    if (significant) Bin(cb, lastBase + lastInc[i], i == last);
  }
  const int32_t base = COEFF_ABS_LEVEL_M1_OFFSET_TABLE[cat];
  int32_t state = 0;
  for (int32_t i = last; i >= 0; --i) {
    const int32_t level = levels[i];
    if (level == 0) continue;
    const int32_t u = Abs(level);
    Bin(cb, base + COEFF_ABS_LEVEL1_CTX[state], u > 1);
    if (u > 1) {
      const int32_t ctx = base + COEFF_ABS_LEVELGT1_CTX[state];
      // Magnitude minus 1 is unary up to 14 and the bin above was its first, so at most 13 ones
      // remain. Magnitude 3 adds 1 0; 15 adds thirteen ones, no zero, and an escape value of 0.
      const int32_t ones = (u < 15 ? u : 15) - 2;
      for (int32_t k = 0; k < ones; ++k) Bin(cb, ctx, 1);
      if (u < 15) {
        Bin(cb, ctx, 0);
      } else {
        WriteExpGolombBypass(cb, static_cast<uint32_t>(u - 15), 0);
      }
    }
    QZ264E_CabacEncodeBypass(cb, level < 0);
    state = COEFF_ABS_LEVEL_TRANSITION[u > 1][state];
  }
}

void QZ264E_CabacWriteChromaResidual(QZ264ENCODER* enc, CabacCoder* cb) {
  const int32_t chroma = enc->stMb.iCbpChroma;
  if (chroma == 0) return;
  // Both DC blocks are sent for pattern 1 and 2, even if one is empty; its flag then says so.
  QZ264E_CabacWriteResidualBlock(enc, cb, CAT_CHROMA_DC, BLOCK_CB_DC, enc->aLevels + LEVEL_CB_DC, 4);
  QZ264E_CabacWriteResidualBlock(enc, cb, CAT_CHROMA_DC, BLOCK_CR_DC, enc->aLevels + LEVEL_CR_DC, 4);
  if (chroma != 2) return;
  for (int32_t j = 0; j < 8; ++j) {
    QZ264E_CabacWriteResidualBlock(enc, cb, CAT_CHROMA_AC, 16 + j, enc->aLevels + LEVEL_CHROMA_AC + 16 * j, 15);
  }
}

void QZ264E_CabacWriteMB(QZ264ENCODER* enc, CabacCoder* cb) {
  const Neighbours n = GetNeighbours(enc);
  const int32_t type = enc->stMb.iType;
  if (enc->iSliceType == SLICE_TYPE_I) {
    // An I_NxN neighbour (with either transform) counts 0.
    const int32_t inc = (n.left != nullptr && !IsINxN(n.leftType)) + (n.top != nullptr && !IsINxN(n.topType));
    const int32_t ctx[6] = {CTX_MB_TYPE_I + inc, CTX_MB_TYPE_I + 3, CTX_MB_TYPE_I + 4,
                            CTX_MB_TYPE_I + 5,   CTX_MB_TYPE_I + 6, CTX_MB_TYPE_I + 7};
    QZ264E_CabacWriteIntraMbType(enc, cb, ctx);
  } else if (enc->iSliceType == SLICE_TYPE_P) {
    if (type == P_L0) {
      const int32_t part = enc->stMb.iPartition;
      Bin(cb, CTX_MB_TYPE_P_PREFIX, 0);
      // The strings are 000 for 16x16, 010 for 8x16, 011 for 16x8 and 001 for P_8x8 below. The
      // third bin uses context 16 after a 0 and 17 after a 1.
      Bin(cb, CTX_MB_TYPE_P_PREFIX + 1, part != D_16x16);
      if (part == D_16x16) {
        Bin(cb, CTX_MB_TYPE_P_PREFIX + 2, 0);
      } else {
        Bin(cb, CTX_MB_TYPE_P_PREFIX + 3, part == D_16x8);
      }
    } else if (type == P_8x8) {
      Bin(cb, CTX_MB_TYPE_P_PREFIX, 0);
      Bin(cb, CTX_MB_TYPE_P_PREFIX + 1, 0);
      Bin(cb, CTX_MB_TYPE_P_PREFIX + 2, 1);
    } else {
      Bin(cb, CTX_MB_TYPE_P_PREFIX, 1);
      const int32_t ctx[6] = {CTX_MB_TYPE_P_SUFFIX,     CTX_MB_TYPE_P_SUFFIX + 1, CTX_MB_TYPE_P_SUFFIX + 2,
                              CTX_MB_TYPE_P_SUFFIX + 2, CTX_MB_TYPE_P_SUFFIX + 3, CTX_MB_TYPE_P_SUFFIX + 3};
      QZ264E_CabacWriteIntraMbType(enc, cb, ctx);
    }
  }
  switch (type) {
    case I_PCM: WritePcm(enc, cb); break;
    case I_16x16: WriteIntra16x16(enc, cb, n); break;
    case I_4x4:
    case I_8x8: WriteIntraNxN(enc, cb, n); break;
    case P_L0:
    case P_8x8: WriteInter(enc, cb, n); break;
    default: break;
  }
}
