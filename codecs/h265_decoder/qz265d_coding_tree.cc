// Coding-tree syntax of one CTU: coding quadtree, coding unit, prediction
// unit, PCM samples, transform tree and unit, with the intra mode and QP
// derivations. What is parsed goes into the CTU record (CU, PU and TU
// records, levels and PCM samples in the coefficient buffer) and the
// per-picture maps; nothing is reconstructed here except palette CUs.
#include <cstddef>

#include "codecs/h265_decoder/qz265d_ctu_internal.h"
#include "support/securec/securec.h"

using qz265d::Clip3;
using qz265d::Geo;
using qz265d::Pps;
using qz265d::Slice;
using qz265d::Sps;
using qz265d::Work;

namespace {

constexpr int32_t kMaxCuQpDeltaAbs = 26;
constexpr int32_t kMvdMin = -32768;
constexpr int32_t kMvdMax = 32767;
constexpr int32_t kModePlanar = 0;
constexpr int32_t kModeDc = 1;
constexpr int32_t kModeVertical = 26;
constexpr int32_t kModeHorizontal = 10;
// Takes the place of an explicit chroma mode that would only repeat the luma mode, see
// DecodeIntraModes.
constexpr int32_t kModeDiagonal = 34;

// QpC as a function of qPi for 4:2:0 (qPi 30..43; below unchanged, above
// minus 6).
constexpr int8_t kChromaQpMid[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};

// The three ranges join without a jump: 29 stays 29, 35 gives 33, 43 gives 37 and 44 gives 38.
// Negative values, possible at higher bit depths, pass through unchanged.
int32_t ChromaQpMap(int32_t qPi) {
  if (qPi < 30) {
    return qPi;
  }
  if (qPi > 43) {
    return qPi - 6;
  }
  return kChromaQpMid[qPi - 30];
}

// Marks the context as failed and hands back the code, so a parser can end with one return
// statement. Callers pass the code up at once, because the bins after an error have no meaning.
uint32_t SyntaxError(QZ265D_DecCtx* ctx) {
  ctx->errorFlag = 1;
  return QZ265D_ERR_SLICE_DATA;
}

CabacDecoder* Cabac(QZ265D_DecCtx* ctx) { return ctx->cabac; }

// Each call also adapts the context. Leaving out, repeating or reordering a call therefore changes
// the bins that follow, not just this one.
uint32_t Bin(QZ265D_DecCtx* ctx, int32_t index) { return CabacDecodeBin(ctx->cabac, &ctx->cabac->ctxState[index]); }

// A neighbour of a block inside the CTU is available when it lies in the
// CTB (z-scan earlier for left and above) or the neighbouring CTB is.
bool LeftAvailable(const CtuRecord* ctu, int32_t x0) { return x0 > ctu->x || ctu->availableA != 0; }
bool AboveAvailable(const CtuRecord* ctu, int32_t y0) { return y0 > ctu->y || ctu->availableB != 0; }

void CountCu(QZ265D_DecCtx* ctx, const CodingUnitInfo* cu) {
  QZ265D_Picture* pic = ctx->dec->curPic;
  if (pic == nullptr) {
    return;
  }
  // Sizes 8 to 64 map to 0..3 behind the first counter of the mode. A 16x16 CU whose mode starts
  // at 10 raises counter 11; skip and palette CUs share the counters from 14.
  const int32_t sizeIndex = cu->log2CbSize - 3;
  if (sizeIndex < 0 || sizeIndex > 3) {
    return;
  }
  static constexpr int32_t kFirstCounter[4] = {1, 10, 14, 14};  // inter, intra, skip, palette
  pic->cuStatistics[kFirstCounter[cu->CuPredMode & 3] + sizeIndex] += 1;
}

// ------------------------------------------------------------------ QP

// QP map entry of the last minimum block, in z-scan order, before the
// quantization group at (xQg, yQg).
int32_t QpBeforeGroup(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t xQg, int32_t yQg) {
  const QZ265D_SPS* sps = Sps(ctx);
  const int32_t log2Unit = static_cast<int32_t>(sps->MinCbLog2SizeY);
  const int32_t unitsPerCtb = 1 << (ctu->log2CtbSize - log2Unit);
  const int32_t ux = (xQg - ctu->x) >> log2Unit;
  const int32_t uy = (yQg - ctu->y) >> log2Unit;
  // Interleaves the bits of ux (even places) and uy (odd places) into the z-scan index. For ux =
  // 2, uy = 1 this is 6; the predecessor 5 is taken apart again below into px = 3, py = 0.
  int32_t z = 0;
  for (int32_t b = 0; (1 << b) < unitsPerCtb; ++b) {
    z |= ((ux >> b) & 1) << (2 * b);
    z |= ((uy >> b) & 1) << (2 * b + 1);
  }
  int32_t mapX;
  int32_t mapY;
  if (z > 0) {
    const int32_t prev = z - 1;
    int32_t px = 0;
    int32_t py = 0;
    for (int32_t b = 0; (1 << b) < unitsPerCtb; ++b) {
      px |= ((prev >> (2 * b)) & 1) << b;
      py |= ((prev >> (2 * b + 1)) & 1) << b;
    }
    mapX = (ctu->x >> log2Unit) + px;
    mapY = (ctu->y >> log2Unit) + py;
  } else if (ctu->x > ctu->tileLeftX) {
    // First group of the CTB: the block decoded last is the bottom right one of the CTB to the
    // left.
    mapX = (ctu->x >> log2Unit) - 1;
    mapY = (ctu->y >> log2Unit) + unitsPerCtb - 1;
  } else {
    // First CTB of a row in the tile: the predecessor is the bottom right block of the tile's last
    // CTB one row up.
    mapX = (ctu->tileRightX >> log2Unit) - 1;
    mapY = (ctu->y >> log2Unit) - 1;
  }
  const QZ265D_PicGeometry* g = Geo(ctx);
  // A CTB may stick out over the right or bottom picture edge, and the first row has nothing above
  // it. Clipping keeps the map index valid in these cases.
  mapX = Clip3(0, g->PicWidthInMinCbsY - 1, mapX);
  mapY = Clip3(0, g->PicHeightInMinCbsY - 1, mapY);
  const size_t index = static_cast<size_t>(mapY) * static_cast<size_t>(g->PicWidthInMinCbsY) + static_cast<size_t>(mapX);
  // CloseCodingUnit stores the QP as an unsigned byte. The cast restores negative values, so 251
  // reads as -5.
  return static_cast<int8_t>(Work(ctx)->qpMap[index]);
}

}  // namespace

// Predicts the luma QP from the left, above and previously decoded groups, adds the delta and
// leaves the result in the decoder's qpY. DecodeCuQpDelta calls it with a coded delta,
// CloseCodingUnit with 0 when the group has had none so far.
void DeriveQpY(QZ265D_DecCtx* ctx, int32_t xCb, int32_t yCb, int32_t log2CbSize, int32_t cuQpDeltaVal,
               int32_t deltaCoded) {
  CabacDecoder* c = Cabac(ctx);
  const CtuRecord* ctu = ctx->ctu;
  const QZ265D_SPS* sps = Sps(ctx);
  const int32_t log2Qg = static_cast<int32_t>(sps->CtbLog2SizeY) - static_cast<int32_t>(Pps(ctx)->diff_cu_qp_delta_depth);
  // Rounds down to the corner of the quantization group: with 64x64 CTBs and depth 2 the groups
  // are 16 wide, so xCb = 40 gives xQg = 32.
  const int32_t xQg = xCb - (xCb & ((1 << log2Qg) - 1));
  const int32_t yQg = yCb - (yCb & ((1 << log2Qg) - 1));
  int32_t qpPrev;
  // SliceQpY remains the predictor until a delta has been coded; a CU without one leaves the flag
  // set.
  if (c->firstQgInSlice != 0) {
    qpPrev = Slice(ctx)->SliceQpY;
    if (deltaCoded != 0) {
      c->firstQgInSlice = 0;
    }
  } else if (log2CbSize >= log2Qg) {
    // A CU at least as large as a group starts a new group, so the QP derived last belongs to the
    // group before it. A smaller CU may share its group with earlier CUs, whose QP must not be
    // used, hence the map lookup in the other branch.
    qpPrev = c->qpY;
  } else {
    qpPrev = QpBeforeGroup(ctx, ctu, xQg, yQg);
  }
  const int32_t ctbMask = (1 << ctu->log2CtbSize) - 1;
  int32_t qpA = qpPrev;
  // A left group counts only within the same CTB; at the CTB edge the previous QP takes its place.
  // The same goes for the group above.
  if ((xCb & ctbMask) != 0 && (xQg & ctbMask) != 0) {
    qpA = static_cast<int8_t>(Work(ctx)->qpMap[qz265d::MinCbIndex(ctx, xQg - 1, yQg)]);
  }
  int32_t qpB = qpPrev;
  if ((yCb & ctbMask) != 0 && (yQg & ctbMask) != 0) {
    qpB = static_cast<int8_t>(Work(ctx)->qpMap[qz265d::MinCbIndex(ctx, xQg, yQg - 1)]);
  }
  const int32_t qpPred = (qpA + qpB + 1) >> 1;
  if (cuQpDeltaVal != 0) {
    const int32_t offset = sps->QpBdOffsetY;
    // Wraps into -offset..51. With offset 0, 50 + 5 gives 107 % 52 = 3. The added 52 + 2 * offset
    // keeps the dividend positive for deltas down to -26, as % of a negative number would give a
    // negative remainder.
    c->qpY = ((qpPred + cuQpDeltaVal + 52 + 2 * offset) % (52 + offset)) - offset;
  } else {
    c->qpY = qpPred;
  }
}

// Reads the decoder's qpY, so it has to run after the last DeriveQpY for this CU.
void DeriveChromaQp(QZ265D_DecCtx* ctx, CodingUnitInfo* cu) {
  const QZ265D_SPS* sps = Sps(ctx);
  const QZ265D_PPS* pps = Pps(ctx);
  const QZ265D_SliceHeader* sh = Slice(ctx);
  const int32_t qpY = Cabac(ctx)->qpY;
  const int32_t offsetC = sps->QpBdOffsetC;
  cu->QpPrimeY = static_cast<uint8_t>(qpY + sps->QpBdOffsetY);
  // The lower bound -offsetC makes the stored value at least 0 once offsetC is added back, and the
  // upper bound 57 maps to 51. With qpY 40 and no offsets the chroma QP is 36.
  const int32_t qPiCb = Clip3(-offsetC, 57, qpY + pps->pps_cb_qp_offset + sh->slice_cb_qp_offset);
  const int32_t qPiCr = Clip3(-offsetC, 57, qpY + pps->pps_cr_qp_offset + sh->slice_cr_qp_offset);
  cu->QpPrimeCb = static_cast<uint8_t>(ChromaQpMap(qPiCb) + offsetC);
  cu->QpPrimeCr = static_cast<uint8_t>(ChromaQpMap(qPiCr) + offsetC);
}

namespace {

// ---------------------------------------------------------- intra modes

int32_t DeriveIntraLumaMode(QZ265D_DecCtx* ctx, int32_t x, int32_t y, int32_t size, int32_t mpmIdx, int32_t remMode,
                            bool prevFlag) {
  // Builds three candidate modes from the left and above neighbours, then either picks one by
  // mpmIdx or counts remMode through the modes that are not candidates.
  const CtuRecord* ctu = ctx->ctu;
  int32_t candA = kModeDc;
  if (x > ctu->x || (x > 0 && ctu->availableA != 0)) {
    const int32_t v = qz265d::IntraModeAt(ctx, x - 1, y);
    candA = v == kQz265dNotIntra ? kModeDc : v;
  }
  int32_t candB = kModeDc;
  // Unlike the left side, a neighbour in the CTB above is not consulted; DC stands in for it.
  if (y > ctu->y) {
    const int32_t v = qz265d::IntraModeAt(ctx, x, y - 1);
    candB = v == kQz265dNotIntra ? kModeDc : v;
  }
  int32_t cand[3];
  if (candA != candB) {
    cand[0] = candA;
    cand[1] = candB;
    // The third candidate is the first of planar, DC and vertical that is not already in the list.
    if (candA != kModePlanar && candB != kModePlanar) {
      cand[2] = kModePlanar;
    } else if (candA != kModeDc && candB != kModeDc) {
      cand[2] = kModeDc;
    } else {
      cand[2] = kModeVertical;
    }
  } else if (candA > kModeDc) {
    cand[0] = candA;
    // Both neighbours share an angular mode: add the two directions next to it, wrapping within
    // the angular modes. Mode 10 gives 9 and 11, mode 2 gives 33 and 3.
    cand[1] = 2 + ((candA + 29) % 32);
    cand[2] = 2 + ((candA - 2 + 1) % 32);
  } else {
    cand[0] = kModePlanar;
    cand[1] = kModeDc;
    cand[2] = kModeVertical;
  }
  int32_t mode;
  if (prevFlag) {
    mode = cand[mpmIdx];
  } else {
    // The step over the candidates below is only right when they are in ascending order.
    for (int32_t i = 0; i < 2; ++i) {
      for (int32_t j = i + 1; j < 3; ++j) {
        if (cand[i] > cand[j]) {
          const int32_t t = cand[i];
          cand[i] = cand[j];
          cand[j] = t;
        }
      }
    }
    // Each candidate at or below the running mode pushes it up by one. With candidates 0, 1, 26
    // and remMode 24 the mode goes 25, 26, 27.
    mode = remMode;
    for (int32_t i = 0; i < 3; ++i) {
      if (mode >= cand[i]) {
        ++mode;
      }
    }
  }
  const int32_t units = size >= 4 ? size >> 2 : 1;
  // Written right away because the next partition of an NxN CU reads this entry as its left or
  // above neighbour.
  qz265d::FillMap(Work(ctx)->intraModeMap, Geo(ctx)->widthIn4x4, x >> 2, y >> 2, units, units,
                  static_cast<uint8_t>(mode));
  return mode;
}

uint32_t DecodeIntraModes(QZ265D_DecCtx* ctx, CodingUnitInfo* cu) {
  const int32_t nCbS = 1 << cu->log2CbSize;
  const int32_t parts = cu->IntraSplitFlag != 0 ? 4 : 1;
  const int32_t pbOffset = cu->IntraSplitFlag != 0 ? nCbS / 2 : nCbS;
  // The flags of all partitions come first in the bitstream, before any index or remaining mode,
  // so they are collected in a loop of their own.
  uint32_t prev[4];
  for (int32_t j = 0; j < parts; ++j) {
    prev[j] = Bin(ctx, kCtxPrevIntraLumaPred);
  }
  CabacDecoder* c = Cabac(ctx);
  for (int32_t j = 0; j < parts; ++j) {
    int32_t mpm = 0;
    int32_t rem = 0;
    if (prev[j] != 0) {
      mpm = static_cast<int32_t>(CabacDecodeTruncUnaryBypass(c, 2));
    } else {
      rem = static_cast<int32_t>(CabacDecodeBypass5(c));
    }
    const int32_t x = cu->x0 + (j & 1) * pbOffset;
    const int32_t y = cu->y0 + (j >> 1) * pbOffset;
    cu->IntraPredModeY[j] = DeriveIntraLumaMode(ctx, x, y, pbOffset, mpm, rem, prev[j] != 0);
  }
  // An unsplit CU repeats its mode, so all four entries hold a valid mode.
  for (int32_t j = parts; j < 4; ++j) {
    cu->IntraPredModeY[j] = cu->IntraPredModeY[0];
  }
  // 4 means the chroma mode follows the luma mode and takes a single bin; the explicit choices
  // 0..3 take two more bypass bins.
  int32_t chroma = 4;
  if (Bin(ctx, kCtxIntraChromaPredMode) != 0) {
    chroma = static_cast<int32_t>(CabacDecodeBypass2(c));
  }
  if (chroma > 4) {
    QZ265D_LOG(ctx->dec, kQz265dLogError,
               "IQZ265D_Decode : the value of intra_pred_mode_c is %d, it should be in the range of 0~4!\n", chroma);
    return SyntaxError(ctx);
  }
  if (chroma == 4) {
    cu->IntraPredModeC = cu->IntraPredModeY[0];
  } else {
    static constexpr int32_t kChromaModes[4] = {kModePlanar, kModeVertical, kModeHorizontal, kModeDc};
    const int32_t mode = kChromaModes[chroma];
    // An explicit mode equal to the luma mode would duplicate choice 4, so mode 34 is used: chroma
    // 1 with luma mode 26 gives 34.
    cu->IntraPredModeC = mode == cu->IntraPredModeY[0] ? kModeDiagonal : mode;
  }
  return QZ265D_OK;
}

// ----------------------------------------------------------------- PCM

uint32_t DecodePcmSample(QZ265D_DecCtx* ctx, CodingUnitInfo* cu, int32_t zOffset) {
  // Reads the raw samples that follow pcm_flag. That flag was a terminating bin, so the byte
  // position of the arithmetic decoder is defined here.
  CabacDecoder* c = Cabac(ctx);
  const QZ265D_SPS* sps = Sps(ctx);
  const int32_t n = 1 << cu->log2CbSize;
  const int32_t depthY = static_cast<int32_t>(sps->PcmBitDepthY);
  const int32_t depthC = static_cast<int32_t>(sps->PcmBitDepthC);
  // 4:2:0 layout: the two chroma blocks together hold half as many samples as luma. An 8x8 CU at 8
  // bits needs 512 + 256 bits, or 96 bytes; from 8x8 up the bit count divides evenly by 8.
  const int64_t bits = static_cast<int64_t>(n) * n * depthY + static_cast<int64_t>(n) * n / 2 * depthC;
  const int64_t bytes = bits / 8;
  const uint8_t* p = CabacBytePosition(c);
  // p can lie before start when the substream was too short to fill the register: an empty one
  // gives start - 1.
  if (p < c->start || c->end - p < bytes) {
    QZ265D_LOG(ctx->dec, kQz265dLogError, "IQZ265D_Decode : the pcm is enable but it is empty!\n");
    return SyntaxError(ctx);
  }
  int16_t* coeff = ctx->ctu->coeff;
  // The buffer holds the luma plane, then Cb, then Cr. Chroma offsets are a quarter of the luma
  // offset.
  int16_t* dst[3] = {coeff + zOffset, coeff + kQz265dCtuLumaCoeffs + zOffset / 4,
                     coeff + kQz265dCtuLumaCoeffs + kQz265dCtuChromaCoeffs + zOffset / 4};
  const int32_t count[3] = {n * n, n * n / 4, n * n / 4};
  const int32_t depth[3] = {depthY, depthC, depthC};
  const int32_t bitDepth[3] = {static_cast<int32_t>(sps->BitDepthY), static_cast<int32_t>(sps->BitDepthC),
                               static_cast<int32_t>(sps->BitDepthC)};
  // Samples are packed most significant bit first, luma then Cb then Cr.
  int64_t bitPos = 0;
  // bitPos runs on across the three components, so there is no alignment between them.
  for (int32_t comp = 0; comp < 3; ++comp) {
    for (int32_t i = 0; i < count[comp]; ++i) {
      uint32_t v = 0;
      for (int32_t b = 0; b < depth[comp]; ++b, ++bitPos) {
        v = (v << 1) | ((p[bitPos >> 3] >> (7 - (bitPos & 7))) & 1u);
      }
      // Scales the sample to the full bit depth: a 5-bit sample in 8-bit video is shifted left by
      // 3.
      dst[comp][i] = static_cast<int16_t>(v << (bitDepth[comp] - depth[comp]));
    }
  }
  // Arithmetic decoding resumes at the first byte behind the samples, with the contexts as they
  // were before.
  CabacStart(c, p + bytes, c->end);
  return QZ265D_OK;
}

// ------------------------------------------------------ prediction unit

uint32_t DecodeMergeIdx(QZ265D_DecCtx* ctx) {
  const uint32_t maxCand = Slice(ctx)->MaxNumMergeCand;
  // With one candidate nothing is coded. The early return also keeps the unsigned maxCand - 2
  // below from wrapping.
  if (maxCand <= 1) {
    return 0;
  }
  uint32_t idx = 0;
  if (Bin(ctx, kCtxMergeIdx) != 0) {
    // Only the first bin has a context. With five candidates up to three bypass bins follow, so
    // the index ends at 4.
    idx = 1 + CabacDecodeTruncUnaryBypass(Cabac(ctx), maxCand - 2);
  }
  return idx;
}

// Truncated unary with contexts for the first two bins and bypass for the rest. numActive must be
// at least 1, since numActive - 1 is unsigned; the callers come here only with more than one
// active reference.
uint32_t DecodeRefIdx(QZ265D_DecCtx* ctx, uint32_t numActive) {
  const uint32_t cMax = numActive - 1;
  uint32_t idx = 0;
  while (idx < cMax) {
    const uint32_t bin = idx < 2 ? Bin(ctx, kCtxRefIdx + static_cast<int32_t>(idx)) : CabacDecodeBypass(Cabac(ctx));
    if (bin == 0) {
      break;
    }
    ++idx;
  }
  return idx;
}

uint32_t DecodeMvd(QZ265D_DecCtx* ctx, int16_t* mvd) {
  CabacDecoder* c = Cabac(ctx);
  // Elements of a braced list are evaluated left to right, so the horizontal flag is read before
  // the vertical one, as the bitstream has them.
  const uint32_t greater0[2] = {Bin(ctx, kCtxAbsMvdGreater0), Bin(ctx, kCtxAbsMvdGreater0)};
  uint32_t greater1[2] = {0, 0};
  for (int32_t i = 0; i < 2; ++i) {
    if (greater0[i] != 0) {
      greater1[i] = Bin(ctx, kCtxAbsMvdGreater1);
    }
  }
  // All flags precede the magnitudes. Here each component is finished, sign included, before the
  // next one begins.
  for (int32_t i = 0; i < 2; ++i) {
    int32_t value = 0;
    if (greater0[i] != 0) {
      if (greater1[i] != 0) {
        value = CabacDecodeExpGolomb1Signed(c);
      } else {
        value = CabacDecodeBypass(c) != 0 ? -1 : 1;
      }
    }
    // Catches the clamped results of CabacDecodeExpGolomb1Signed as well, so the narrowing to
    // int16_t below loses nothing.
    if (value < kMvdMin || value > kMvdMax) {
      QZ265D_LOG(ctx->dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of stMvd is %d,it should be in the range of -32768~32767!\n", value);
      return SyntaxError(ctx);
    }
    mvd[i] = static_cast<int16_t>(value);
  }
  return QZ265D_OK;
}

// Reads one prediction unit: either a merge index, or direction, reference indices, vector
// differences and predictor flags. Fields of an unused list are not written, so a reader has to go
// by merge_flag and inter_pred_idc first.
uint32_t DecodePredictionUnit(QZ265D_DecCtx* ctx, int32_t nPbW, int32_t nPbH, PredictionUnitInfo* pu,
                              bool mergeOnly) {
  const QZ265D_SliceHeader* sh = Slice(ctx);
  pu->merge_idx = 0;
  pu->inter_pred_idc = kPredL0;
  if (mergeOnly) {
    pu->merge_flag = 1;
    pu->merge_idx = static_cast<int32_t>(DecodeMergeIdx(ctx));
    return QZ265D_OK;
  }
  pu->merge_flag = static_cast<int32_t>(Bin(ctx, kCtxMergeFlag));
  if (pu->merge_flag != 0) {
    pu->merge_idx = static_cast<int32_t>(DecodeMergeIdx(ctx));
    return QZ265D_OK;
  }
  if (sh->slice_type == kQz265dSliceB) {
    int32_t idc;
    // 8x4 and 4x8 blocks (sum 12) can't be bi-predicted, so their first bin is not coded and the
    // && must skip it. The context follows the quadtree depth stored by DecodeCodingQuadtree.
    if (nPbW + nPbH != 12 && Bin(ctx, kCtxInterPredIdc + Cabac(ctx)->ctDepth) != 0) {
      idc = kPredBi;
    } else {
      // The fifth context of the element decides between list 0 and list 1.
      idc = static_cast<int32_t>(Bin(ctx, kCtxInterPredIdc + 4));
    }
    if (idc > kPredBi || (idc == kPredBi && nPbW + nPbH == 12)) {
      QZ265D_LOG(ctx->dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of inter_pred_idc is %d, it should be less than 3 and not be equal to 2 "
                 "when iPuWidth + iPuHeight = 12!\n",
                 idc);
      return SyntaxError(ctx);
    }
    pu->inter_pred_idc = idc;
  }
  // In P slices inter_pred_idc keeps its preset kPredL0, so only list 0 is read.
  if (pu->inter_pred_idc != kPredL1) {
    pu->ref_idx_l0 = sh->num_ref_idx_l0_active > 1 ? static_cast<int32_t>(DecodeRefIdx(ctx, sh->num_ref_idx_l0_active)) : 0;
    const uint32_t r = DecodeMvd(ctx, pu->MvdL0);
    if (r != QZ265D_OK) {
      return r;
    }
    pu->mvp_l0_flag = static_cast<int32_t>(Bin(ctx, kCtxMvpFlag));
  }
  if (pu->inter_pred_idc != kPredL0) {
    pu->ref_idx_l1 = sh->num_ref_idx_l1_active > 1 ? static_cast<int32_t>(DecodeRefIdx(ctx, sh->num_ref_idx_l1_active)) : 0;
    // With this flag a bi-predicted block has no list 1 difference in the bitstream. It is set to
    // zero, but the predictor flag is still read.
    if (sh->mvd_l1_zero_flag != 0 && pu->inter_pred_idc == kPredBi) {
      pu->MvdL1[0] = 0;
      pu->MvdL1[1] = 0;
    } else {
      const uint32_t r = DecodeMvd(ctx, pu->MvdL1);
      if (r != QZ265D_OK) {
        return r;
      }
    }
    pu->mvp_l1_flag = static_cast<int32_t>(Bin(ctx, kCtxMvpFlag));
  }
  return QZ265D_OK;
}

// The partitions of an inter CU, in order (width, height as fractions of
// nCbS in quarters, and offsets).
struct Partition {
  int8_t count;
  int8_t w[4];
  int8_t h[4];
};
// Indexed by PartMode, so the rows must stay in the order of its values. A 32x32 CU with 2NxnU has
// quarter 8 and gives blocks of 32x8 and 32x24.
constexpr Partition kPartitions[8] = {
    {1, {4, 0, 0, 0}, {4, 0, 0, 0}},  // 2Nx2N
    {2, {4, 4, 0, 0}, {2, 2, 0, 0}},  // 2NxN
    {2, {2, 2, 0, 0}, {4, 4, 0, 0}},  // Nx2N
    {4, {2, 2, 2, 2}, {2, 2, 2, 2}},  // NxN
    {2, {4, 4, 0, 0}, {1, 3, 0, 0}},  // 2NxnU
    {2, {4, 4, 0, 0}, {3, 1, 0, 0}},  // 2NxnD
    {2, {1, 3, 0, 0}, {4, 4, 0, 0}},  // nLx2N
    {2, {3, 1, 0, 0}, {4, 4, 0, 0}},  // nRx2N
};

uint32_t DecodeInterPartitions(QZ265D_DecCtx* ctx, CodingUnitInfo* cu) {
  const int32_t quarter = (1 << cu->log2CbSize) / 4;
  const Partition& p = kPartitions[cu->PartMode & 7];
  for (int32_t i = 0; i < p.count; ++i) {
    const uint32_t r = DecodePredictionUnit(ctx, p.w[i] * quarter, p.h[i] * quarter, &cu->pu[i], false);
    if (r != QZ265D_OK) {
      return r;
    }
  }
  return QZ265D_OK;
}

// Which bins exist depends on prediction mode, on whether the CU has the minimum size, and on AMP.
// The preset 2Nx2N stands whenever the first bin is 1 or nothing is coded.
uint32_t DecodePartMode(QZ265D_DecCtx* ctx, CodingUnitInfo* cu) {
  const QZ265D_SPS* sps = Sps(ctx);
  const bool intra = cu->CuPredMode == kModeIntra;
  const bool minSize = cu->log2CbSize == static_cast<int32_t>(sps->MinCbLog2SizeY);
  cu->PartMode = kPart2Nx2N;
  if (!intra && !minSize) {
    // Above the minimum size: 2Nx2N, or a horizontal or vertical class.
    if (Bin(ctx, kCtxPartMode) != 0) {
      return QZ265D_OK;
    }
    const bool horizontal = Bin(ctx, kCtxPartMode + 1) != 0;
    // Without AMP the || skips the bin, which is then absent from the bitstream. With AMP, 1 means
    // two equal halves and 0 leads to a bypass bin that tells which side gets the narrow part.
    if (sps->amp_enabled_flag == 0 || Bin(ctx, kCtxPartMode + 3) != 0) {
      cu->PartMode = horizontal ? kPart2NxN : kPartNx2N;
      return QZ265D_OK;
    }
    const uint32_t second = CabacDecodeBypass(Cabac(ctx));
    if (horizontal) {
      cu->PartMode = second != 0 ? kPart2NxnD : kPart2NxnU;
    } else {
      cu->PartMode = second != 0 ? kPartnRx2N : kPartnLx2N;
    }
    return QZ265D_OK;
  }
  if (!minSize) {
    return QZ265D_OK;  // intra above the minimum size: 2Nx2N, not coded
  }
  if (Bin(ctx, kCtxPartMode) != 0) {
    return QZ265D_OK;
  }
  if (intra) {
    cu->PartMode = kPartNxN;
    return QZ265D_OK;
  }
  if (Bin(ctx, kCtxPartMode + 1) != 0) {
    cu->PartMode = kPart2NxN;
    return QZ265D_OK;
  }
  // An 8x8 inter CU can't be split into four, so two zero bins already mean Nx2N and no third bin
  // follows.
  if (cu->log2CbSize == 3) {
    cu->PartMode = kPartNx2N;
    return QZ265D_OK;
  }
  cu->PartMode = Bin(ctx, kCtxPartMode + 2) != 0 ? kPartNx2N : kPartNxN;
  return QZ265D_OK;
}

// -------------------------------------------------------- transform tree

struct TreeOffsets {
  // Running positions in the CTU's coefficient planes, shared by the whole transform tree of a CU.
  // They move on by the block area even when a block has no coefficients.
  int32_t luma;
  int32_t chroma;
};

// Near-horizontal modes take the vertical scan (2), near-vertical modes the horizontal scan (1),
// all others the diagonal scan (0).
int32_t ScanIdxForMode(int32_t mode) {
  if (mode >= 6 && mode <= 14) {
    return 2;
  }
  if (mode >= 22 && mode <= 30) {
    return 1;
  }
  return 0;
}

// Reads up to five context-coded ones, then an Exp-Golomb suffix: five ones and suffix 3 give 8. A
// sign bin follows only for a non-zero value.
uint32_t DecodeCuQpDelta(QZ265D_DecCtx* ctx, CodingUnitInfo* cu) {
  CabacDecoder* c = Cabac(ctx);
  uint32_t value = 0;
  while (value < 5 && Bin(ctx, value == 0 ? kCtxCuQpDeltaAbs : kCtxCuQpDeltaAbs + 1) != 0) {
    ++value;
  }
  if (value == 5) {
    const uint32_t suffix = CabacDecodeExpGolomb0(c);
    // A broken code yields 0xFFFFFFFF, and adding 5 would wrap it to 4 and pass the check below. A
    // suffix that is too large by itself is therefore kept as it is.
    value = suffix > kMaxCuQpDeltaAbs ? suffix : value + suffix;
  }
  if (value > kMaxCuQpDeltaAbs) {
    QZ265D_LOG(ctx->dec, kQz265dLogError,
               "IQZ265D_Decode : the value of cu_qp_delta is %d, it should be in the range of 0~26!\n",
               static_cast<int32_t>(value));
    return SyntaxError(ctx);
  }
  int32_t delta = static_cast<int32_t>(value);
  if (delta != 0 && CabacDecodeBypass(c) != 0) {
    delta = -delta;
  }
  c->cuQpDeltaVal = delta;
  // Keeps later units of the same group from reading a second delta, until DecodeCodingQuadtree
  // opens the next group.
  c->isCuQpDeltaCoded = 1;
  DeriveQpY(ctx, cu->x0, cu->y0, cu->log2CbSize, delta, 1);
  return QZ265D_OK;
}

uint32_t DecodeTransformUnit(QZ265D_DecCtx* ctx, CodingUnitInfo* cu, TransformUnitInfo* tu, int32_t blkIdx,
                             TreeOffsets* off) {
  const QZ265D_PPS* pps = Pps(ctx);
  CabacDecoder* c = Cabac(ctx);
  CtuRecord* ctu = ctx->ctu;
  const int32_t log2 = tu->log2TrafoSize;
  const int32_t n = 1 << log2;
  // The delta comes with the first unit of the group that has coefficients. 4x4 units carry the
  // chroma flags of their parent, so chroma alone can trigger it even in the first of the four.
  if ((tu->cbf_luma | tu->cbf_cb | tu->cbf_cr) != 0 && pps->cu_qp_delta_enabled_flag != 0 &&
      c->isCuQpDeltaCoded == 0) {
    const uint32_t r = DecodeCuQpDelta(ctx, cu);
    if (r != QZ265D_OK) {
      return r;
    }
  }
  const bool intra = cu->CuPredMode == kModeIntra;
  // Only small intra blocks choose the scan by prediction mode; larger ones and inter blocks use
  // the diagonal scan.
  const int32_t scanLuma = intra && log2 <= 3 ? ScanIdxForMode(c->curIntraPredModeY) : 0;
  const int32_t scanChroma = intra && log2 <= 3 ? ScanIdxForMode(cu->IntraPredModeC) : 0;
  int16_t* lumaCoeff = ctu->coeff + off->luma;
  int16_t* cbCoeff = ctu->coeff + kQz265dCtuLumaCoeffs + off->chroma;
  int16_t* crCoeff = cbCoeff + kQz265dCtuChromaCoeffs;
  if (tu->cbf_luma != 0) {
    const uint32_t r = DecodeResidualCoding(ctx, tu, log2, cu->cu_transquant_bypass_flag, 0, lumaCoeff, scanLuma);
    if (r != QZ265D_OK) {
      return r;
    }
  }
  // Advancing also without coefficients keeps a block's position dependent on decoding order and
  // sizes alone, not on its flags.
  off->luma += n * n;
  if (log2 > 2) {
    if (tu->cbf_cb != 0) {
      const uint32_t r = DecodeResidualCoding(ctx, tu, log2 - 1, cu->cu_transquant_bypass_flag, 1, cbCoeff, scanChroma);
      if (r != QZ265D_OK) {
        return r;
      }
    }
    if (tu->cbf_cr != 0) {
      const uint32_t r = DecodeResidualCoding(ctx, tu, log2 - 1, cu->cu_transquant_bypass_flag, 2, crCoeff, scanChroma);
      if (r != QZ265D_OK) {
        return r;
      }
    }
    off->chroma += (n / 2) * (n / 2);
  } else if (blkIdx == 3) {
    // The 4x4 chroma blocks of four 4x4 luma blocks, kept with the first.
    TransformUnitInfo* first = tu - 3;
    // The three units before this one are its siblings: a 4x4 node can't split further and appends
    // exactly one record, so tu - 3 is blkIdx 0. The chroma offset has stood still since then.
    if (first->cbf_cb != 0) {
      const uint32_t r = DecodeResidualCoding(ctx, first, 2, cu->cu_transquant_bypass_flag, 1, cbCoeff, scanChroma);
      if (r != QZ265D_OK) {
        return r;
      }
    }
    if (first->cbf_cr != 0) {
      const uint32_t r = DecodeResidualCoding(ctx, first, 2, cu->cu_transquant_bypass_flag, 2, crCoeff, scanChroma);
      if (r != QZ265D_OK) {
        return r;
      }
    }
    off->chroma += 16;
  }
  return QZ265D_OK;
}

// Walks the residual quadtree depth first and appends one unit record per leaf. Chroma flags
// travel downwards as parameters, while the coefficient offsets are shared through off.
uint32_t DecodeTransformTree(QZ265D_DecCtx* ctx, CodingUnitInfo* cu, int32_t x0, int32_t y0, int32_t log2,
                             int32_t trafoDepth, int32_t blkIdx, uint32_t parentCbfCb, uint32_t parentCbfCr,
                             TreeOffsets* off) {
  const QZ265D_SPS* sps = Sps(ctx);
  CabacDecoder* c = Cabac(ctx);
  CtuRecord* ctu = ctx->ctu;
  // Deeper levels set nothing and so inherit the mode of the partition they lie in.
  if (trafoDepth == 0) {
    c->curIntraPredModeY = cu->IntraPredModeY[0];
  } else if (trafoDepth == 1 && cu->IntraSplitFlag != 0) {
    c->curIntraPredModeY = cu->IntraPredModeY[blkIdx];
  }
  // With an inter depth limit of 0, a partitioned inter CU is still split once, without a flag in
  // the bitstream.
  const bool interSplit = sps->max_transform_hierarchy_depth_inter == 0 && cu->CuPredMode == kModeInter &&
                          cu->PartMode != kPart2Nx2N && trafoDepth == 0;
  const int32_t maxTb = static_cast<int32_t>(sps->MaxTbLog2SizeY);
  const int32_t minTb = static_cast<int32_t>(sps->Log2MinTrafoSize);
  uint32_t split;
  // The flag is coded only where both answers are possible. Otherwise a split is inferred for
  // blocks above the largest transform, for NxN intra at depth 0 and for interSplit. The contexts
  // run from 0 for 32x32 to 2 for 8x8.
  if (log2 <= maxTb && log2 > minTb && trafoDepth < cu->MaxTrafoDepth && !(cu->IntraSplitFlag != 0 && trafoDepth == 0)) {
    split = Bin(ctx, kCtxSplitTransform + 5 - log2);
  } else {
    split = (log2 > maxTb || (cu->IntraSplitFlag != 0 && trafoDepth == 0) || interSplit) ? 1 : 0;
  }
  uint32_t cbfCb = 0;
  uint32_t cbfCr = 0;
  // A chroma flag is coded only under a parent that had it set. A 4x4 luma block has no chroma
  // block of its own and takes over the parent's flags.
  if (log2 > 2) {
    if (trafoDepth == 0 || parentCbfCb != 0) {
      cbfCb = Bin(ctx, kCtxCbfChroma + trafoDepth);
    }
    if (trafoDepth == 0 || parentCbfCr != 0) {
      cbfCr = Bin(ctx, kCtxCbfChroma + trafoDepth);
    }
  } else {
    cbfCb = parentCbfCb;
    cbfCr = parentCbfCr;
  }
  if (split != 0) {
    if (log2 <= 2) {
      return SyntaxError(ctx);  // inferred splits never reach below 4x4
    }
    const int32_t half = 1 << (log2 - 1);
    // The order of the quadrants fixes the order of bins, unit records and coefficients alike.
    for (int32_t i = 0; i < 4; ++i) {
      const uint32_t r = DecodeTransformTree(ctx, cu, x0 + (i & 1) * half, y0 + (i >> 1) * half, log2 - 1,
                                             trafoDepth + 1, i, cbfCb, cbfCr, off);
      if (r != QZ265D_OK) {
        return r;
      }
    }
    return QZ265D_OK;
  }
  // An unsplit inter CU without chroma coefficients must have luma ones, as its rqt_root_cbf was
  // 1. The flag is then not coded and stays 1.
  uint32_t cbfLuma = 1;
  if (cu->CuPredMode == kModeIntra || trafoDepth != 0 || cbfCb != 0 || cbfCr != 0) {
    cbfLuma = Bin(ctx, kCtxCbfLuma + (trafoDepth == 0 ? 1 : 0));
  }
  // Checked before the record is touched, so broken data can't write behind the array.
  if (ctu->numTu >= kQz265dMaxTuPerCtu) {
    return SyntaxError(ctx);
  }
  TransformUnitInfo* tu = &ctu->tu[ctu->numTu];
  tu->x0 = x0;
  tu->y0 = y0;
  tu->log2TrafoSize = static_cast<uint8_t>(log2);
  tu->cbf_luma = static_cast<uint8_t>(cbfLuma);
  tu->cbf_cb = static_cast<uint8_t>(cbfCb);
  tu->cbf_cr = static_cast<uint8_t>(cbfCr);
  // Cleared for components without coefficients too, for which DecodeResidualCoding is not called.
  for (int32_t i = 0; i < 3; ++i) {
    tu->coeffEnd[i] = 0;
    tu->transform_skip_flag[i] = 0;
  }
  ++ctu->numTu;
  ++cu->numTu;
  return DecodeTransformUnit(ctx, cu, tu, blkIdx, off);
}

// -------------------------------------------------------- coding unit

void CloseCodingUnit(QZ265D_DecCtx* ctx, CodingUnitInfo* cu, int32_t cqtDepth) {
  // Last step for each CU, whatever its mode: settles the QPs and writes the maps from which later
  // CUs take contexts and predictions. It has to run before the next CU is parsed.
  CabacDecoder* c = Cabac(ctx);
  // No delta has come for this group so far, so the QP is the plain prediction. Once one has been
  // coded, qpY already holds the right value.
  if (Pps(ctx)->cu_qp_delta_enabled_flag != 0 && c->isCuQpDeltaCoded == 0) {
    DeriveQpY(ctx, cu->x0, cu->y0, cu->log2CbSize, 0, 0);
  }
  DeriveChromaQp(ctx, cu);
  const QZ265D_SPS* sps = Sps(ctx);
  const QZ265D_PicGeometry* g = Geo(ctx);
  QZ265D_WorkBuffers* w = Work(ctx);
  const int32_t log2Unit = static_cast<int32_t>(sps->MinCbLog2SizeY);
  const int32_t units = 1 << (cu->log2CbSize - log2Unit);
  const int32_t ux = cu->x0 >> log2Unit;
  const int32_t uy = cu->y0 >> log2Unit;
  qz265d::FillMap(w->depthMap, g->PicWidthInMinCbsY, ux, uy, units, units, static_cast<uint8_t>(cqtDepth));
  qz265d::FillMap(w->skipMap, g->PicWidthInMinCbsY, ux, uy, units, units, cu->cu_skip_flag);
  qz265d::FillMap(w->qpMap, g->PicWidthInMinCbsY, ux, uy, units, units, static_cast<uint8_t>(c->qpY));
  const int32_t units8 = 1 << (cu->log2CbSize - 3);
  // Bit 1 stands for transquant bypass, bit 0 for PCM.
  const uint8_t lossless = static_cast<uint8_t>((cu->cu_transquant_bypass_flag << 1) | cu->pcm_flag);
  // Zeros are not written here, so the map has to be clear beforehand. The same holds for the
  // palette map.
  if (lossless != 0) {
    qz265d::FillMap(w->losslessMap, g->widthIn8x8, cu->x0 >> 3, cu->y0 >> 3, units8, units8, lossless);
  }
  if (cu->CuPredMode == kModePalette) {
    qz265d::FillMap(w->paletteMap, g->widthIn8x8, cu->x0 >> 3, cu->y0 >> 3, units8, units8, 1);
  }
  // These CUs have no intra mode of their own; later neighbours are to see DC.
  if (cu->CuPredMode == kModePalette || cu->pcm_flag != 0) {
    const int32_t units4 = 1 << (cu->log2CbSize - 2);
    qz265d::FillMap(w->intraModeMap, g->widthIn4x4, cu->x0 >> 2, cu->y0 >> 2, units4, units4, kModeDc);
  }
  CountCu(ctx, cu);
}

// Parses one CU into its record. Skip, palette and PCM CUs end early, each through
// CloseCodingUnit; the others go on to the transform tree. On an error the CU is not closed and
// the maps keep their old entries.
uint32_t DecodeCodingUnit(QZ265D_DecCtx* ctx, CodingUnitInfo* cu, int32_t cqtDepth, int32_t zOffset) {
  const QZ265D_SPS* sps = Sps(ctx);
  const QZ265D_PPS* pps = Pps(ctx);
  const QZ265D_SliceHeader* sh = Slice(ctx);
  const CtuRecord* ctu = ctx->ctu;
  const int32_t nCbS = 1 << cu->log2CbSize;
  // The early exits leave many fields unread, so each gets its default first. For intra CUs
  // rqt_root_cbf is not coded and stays 1.
  cu->rqt_root_cbf = 1;
  cu->CuPredMode = kModeIntra;
  cu->PartMode = kPart2Nx2N;
  cu->IntraSplitFlag = 0;
  cu->pcm_flag = 0;
  cu->numTu = 0;
  cu->palette_mode_flag = 0;
  cu->cu_skip_flag = 0;
  cu->cu_transquant_bypass_flag = 0;
  cu->pstPaletteInfo = nullptr;
  for (int32_t i = 0; i < 4; ++i) {
    cu->IntraPredModeY[i] = kModeDc;
    cu->pu[i].merge_flag = 0;
    cu->pu[i].merge_idx = 0;
    cu->pu[i].inter_pred_idc = kPredL0;
  }
  cu->IntraPredModeC = kModeDc;
  if (pps->transquant_bypass_enabled_flag != 0) {
    cu->cu_transquant_bypass_flag = static_cast<uint8_t>(Bin(ctx, kCtxCuTransquantBypass));
  }
  if (sh->slice_type != kQz265dSliceI) {
    const QZ265D_WorkBuffers* w = Work(ctx);
    // The context index is the number of skipped neighbours, 0 to 2. Availability is tested first,
    // so that the map is not read for a neighbour that is missing.
    const int32_t condL = LeftAvailable(ctu, cu->x0) && w->skipMap[qz265d::MinCbIndex(ctx, cu->x0 - 1, cu->y0)] != 0;
    const int32_t condA = AboveAvailable(ctu, cu->y0) && w->skipMap[qz265d::MinCbIndex(ctx, cu->x0, cu->y0 - 1)] != 0;
    cu->cu_skip_flag = static_cast<uint8_t>(Bin(ctx, kCtxCuSkipFlag + condL + condA));
    if (cu->cu_skip_flag != 0) {
      cu->CuPredMode = kModeSkip;
      // A skipped CU consists of a merge index only, with no residual.
      const uint32_t r = DecodePredictionUnit(ctx, nCbS, nCbS, &cu->pu[0], true);
      if (r != QZ265D_OK) {
        return r;
      }
      CloseCodingUnit(ctx, cu, cqtDepth);
      return QZ265D_OK;
    }
    cu->CuPredMode = Bin(ctx, kCtxPredModeFlag) != 0 ? kModeIntra : kModeInter;
  }
  if (sps->palette_mode_enabled_flag != 0 && cu->CuPredMode == kModeIntra &&
      cu->log2CbSize <= static_cast<int32_t>(sps->MaxTbLog2SizeY)) {
    cu->palette_mode_flag = static_cast<int32_t>(Bin(ctx, kCtxPaletteModeFlag));
    if (cu->palette_mode_flag != 0) {
      cu->CuPredMode = kModePalette;
      const uint32_t r = DecodePaletteCu(ctx, cu);
      if (r != QZ265D_OK) {
        return r;
      }
      CloseCodingUnit(ctx, cu, cqtDepth);
      return QZ265D_OK;
    }
  }
  uint32_t r = DecodePartMode(ctx, cu);
  if (r != QZ265D_OK) {
    return r;
  }
  cu->IntraSplitFlag = cu->CuPredMode == kModeIntra && cu->PartMode == kPartNxN ? 1 : 0;
  if (cu->CuPredMode != kModeIntra) {
    r = DecodeInterPartitions(ctx, cu);
    if (r != QZ265D_OK) {
      return r;
    }
  } else {
    const int32_t minPcm = static_cast<int32_t>(sps->Log2MinIpcmCbSizeY);
    const int32_t maxPcm = minPcm + static_cast<int32_t>(sps->log2_diff_max_min_pcm_luma_coding_block_size);
    if (cu->PartMode == kPart2Nx2N && sps->pcm_enabled_flag != 0 && cu->log2CbSize >= minPcm &&
        cu->log2CbSize <= maxPcm) {
      // Coded as a terminating bin, so that on 1 the arithmetic decoder stops at a definite byte
      // where the samples begin.
      cu->pcm_flag = static_cast<uint8_t>(CabacDecodeTerminate(Cabac(ctx)));
    }
    if (cu->pcm_flag != 0) {
      r = DecodePcmSample(ctx, cu, zOffset);
      if (r != QZ265D_OK) {
        return r;
      }
      CloseCodingUnit(ctx, cu, cqtDepth);
      return QZ265D_OK;
    }
    r = DecodeIntraModes(ctx, cu);
    if (r != QZ265D_OK) {
      return r;
    }
  }
  // A 2Nx2N merge CU without residual would have been coded as skip, so the flag is absent there
  // and 1 is implied.
  if (cu->CuPredMode != kModeIntra && !(cu->PartMode == kPart2Nx2N && cu->pu[0].merge_flag != 0)) {
    cu->rqt_root_cbf = static_cast<uint8_t>(Bin(ctx, kCtxRqtRootCbf));
  }
  if (cu->rqt_root_cbf != 0) {
    // An NxN intra CU spends its first level on the forced split, so it is granted one level more.
    cu->MaxTrafoDepth = static_cast<uint8_t>(cu->CuPredMode == kModeIntra
                                                 ? sps->max_transform_hierarchy_depth_intra + cu->IntraSplitFlag
                                                 : sps->max_transform_hierarchy_depth_inter);
    TreeOffsets off = {zOffset, zOffset / 4};
    r = DecodeTransformTree(ctx, cu, cu->x0, cu->y0, cu->log2CbSize, 0, 0, 0, 0, &off);
    if (r != QZ265D_OK) {
      return r;
    }
  }
  CloseCodingUnit(ctx, cu, cqtDepth);
  return QZ265D_OK;
}

}  // namespace

// Descends to the coding units in z-scan order. zOffset is the luma coefficient position of the
// next CU; each finished leaf raises it by its area, and quadrants outside the picture take no
// room.
uint32_t DecodeCodingQuadtree(QZ265D_DecCtx* ctx, int32_t x0, int32_t y0, int32_t log2CbSize, int32_t cqtDepth,
                              int32_t* zOffset) {
  CabacDecoder* c = Cabac(ctx);
  CtuRecord* ctu = ctx->ctu;
  const QZ265D_SPS* sps = Sps(ctx);
  const QZ265D_PPS* pps = Pps(ctx);
  const QZ265D_PicGeometry* g = Geo(ctx);
  const int32_t minCb = static_cast<int32_t>(sps->MinCbLog2SizeY);
  const int32_t size = 1 << log2CbSize;
  // Set on entry to each node, so a leaf finds its own depth here even after deeper siblings.
  // DecodePredictionUnit uses it as a context offset.
  c->ctDepth = cqtDepth;
  uint32_t split;
  // The flag is coded only when the block lies fully inside the picture and can still be split. A
  // block over the edge is split without a flag until its parts fit or the minimum size is
  // reached.
  if (x0 + size <= g->PicWidthInSamplesY && y0 + size <= g->PicHeightInSamplesY && log2CbSize > minCb) {
    const QZ265D_WorkBuffers* w = Work(ctx);
    // The context counts the neighbours that were split deeper than the current level.
    const int32_t condL =
        LeftAvailable(ctu, x0) && w->depthMap[qz265d::MinCbIndex(ctx, x0 - 1, y0)] > cqtDepth ? 1 : 0;
    const int32_t condA =
        AboveAvailable(ctu, y0) && w->depthMap[qz265d::MinCbIndex(ctx, x0, y0 - 1)] > cqtDepth ? 1 : 0;
    split = Bin(ctx, kCtxSplitCuFlag + condL + condA);
  } else {
    split = log2CbSize > minCb ? 1 : 0;
  }
  const int32_t log2Qg = static_cast<int32_t>(sps->CtbLog2SizeY) - static_cast<int32_t>(pps->diff_cu_qp_delta_depth);
  // A node at least as large as a group starts a new one and may bring a new delta. Smaller nodes
  // leave the state alone, so CUs of one group share a delta.
  if (pps->cu_qp_delta_enabled_flag != 0 && log2CbSize >= log2Qg) {
    c->isCuQpDeltaCoded = 0;
    c->cuQpDeltaVal = 0;
  }
  if (split != 0) {
    const int32_t half = size >> 1;
    const int32_t x1 = x0 + half;
    const int32_t y1 = y0 + half;
    // Quadrants starting outside the picture are not coded. At height 1080 a 64x64 block at y =
    // 1024 has a lower half at 1056, but a 16x16 block at 1072 has none, since 1080 is already
    // outside.
    const bool right = x1 < g->PicWidthInSamplesY;
    const bool below = y1 < g->PicHeightInSamplesY;
    uint32_t r = DecodeCodingQuadtree(ctx, x0, y0, log2CbSize - 1, cqtDepth + 1, zOffset);
    if (r == QZ265D_OK && right) {
      r = DecodeCodingQuadtree(ctx, x1, y0, log2CbSize - 1, cqtDepth + 1, zOffset);
    }
    if (r == QZ265D_OK && below) {
      r = DecodeCodingQuadtree(ctx, x0, y1, log2CbSize - 1, cqtDepth + 1, zOffset);
    }
    if (r == QZ265D_OK && right && below) {
      r = DecodeCodingQuadtree(ctx, x1, y1, log2CbSize - 1, cqtDepth + 1, zOffset);
    }
    return r;
  }
  if (ctu->numCu >= kQz265dMaxCuPerCtu) {
    return SyntaxError(ctx);
  }
  CodingUnitInfo* cu = &ctu->cu[ctu->numCu];
  cu->x0 = x0;
  cu->y0 = y0;
  cu->log2CbSize = static_cast<uint8_t>(log2CbSize);
  const uint32_t r = DecodeCodingUnit(ctx, cu, cqtDepth, *zOffset);
  if (r != QZ265D_OK) {
    return r;
  }
  *zOffset += size * size;
  // Counted only after success, so a CU that failed halfway is not included in numCu.
  ++ctu->numCu;
  return QZ265D_OK;
}
