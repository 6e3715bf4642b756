// Reconstruction of coding units into the current picture: the residual of
// one transform block (dequantisation, inverse transform, transform skip or
// bypass, added to the prediction in place), intra and PCM CUs transform
// block by transform block, and inter CUs (prediction of every prediction
// unit, then the residual of every transform unit).
#include <cstddef>

#include "codecs/h265_decoder/qz265d_ctu_internal.h"
#include "codecs/h265_decoder/kernels/qz265d_kernel_util.h"

using qz265d::Geo;
using qz265d::Pps;
using qz265d::Sps;

namespace {


// Picks the scaling factors for a block size, matrix and QP remainder. The callers in this
// document pass matrixId 0 to 2 for intra and 3 to 5 for inter blocks, in the order luma, Cb, Cr.
// At 32x32 just the luma ids 0 and 3 arise, because 4:2:0 chroma stops at 16x16, so they map to
// entries 0 and 1.
const uint16_t* DequantFactors(const QZ265D_PPS* pps, int32_t log2Size, int32_t matrixId, int32_t rem) {
  const QZ265D_DequantTables* t = pps->dequant;
  switch (log2Size) {
    case 2:
      return t->table4x4[matrixId][rem];
    case 3:
      return t->table8x8[matrixId][rem];
    case 4:
      return t->table16x16[matrixId][rem];
    default:
      return t->table32x32[matrixId == 3 ? 1 : 0][rem];
  }
}

// Records a block that has luma coefficients, one map entry per 4x4 luma unit: a 16x16 block at
// (32, 8) sets 4 by 4 entries from column 8, row 2. IsCodedAt reads these marks when boundary
// strengths are derived, so a CTU has to be reconstructed before MarkCtuDeblockEdges runs on it.
void MarkCodedBlocks(QZ265D_DecCtx* ctx, int32_t x0, int32_t y0, int32_t n) {
  const int32_t units = n >> 2 > 0 ? n >> 2 : 1;
  qz265d::FillMap(ctx->dec->work.codedBlockMap, Geo(ctx)->widthIn4x4, x0 >> 2, y0 >> 2, units, units, 1);
}

uint8_t* LumaAt(QZ265D_Picture* pic, const QZ265D_PicGeometry* g, int32_t x, int32_t y) {
  return pic->planes.origin[kQz265dPlaneY] + static_cast<ptrdiff_t>(y) * g->lumaStride + x;
}

// Takes a luma position and halves it for 4:2:0, so luma (24, 8) becomes chroma (12, 4).
uint8_t* ChromaAt(QZ265D_Picture* pic, const QZ265D_PicGeometry* g, int32_t c, int32_t lumaX, int32_t lumaY) {
  return pic->planes.origin[c] + static_cast<ptrdiff_t>(lumaY / 2) * g->chromaStride + lumaX / 2;
}

// Predicts and reconstructs the Cb and then the Cr block of a chroma TU.
void ReconstructChromaIntraTu(QZ265D_DecCtx* ctx, CtuRecord* ctu, const CodingUnitInfo* cu,
                              const TransformUnitInfo* tu, int32_t chromaOffset, int32_t log2SizeC,
                              int32_t edgeFilterFlag, IntraNeighbourAvail* availCb, IntraNeighbourAvail* availCr) {
  QZ265D_Picture* pic = ReconPicture(ctx->dec);
  const QZ265D_PicGeometry* g = Geo(ctx);
  IntraNeighbourAvail* avail[2] = {availCb, availCr};
  const uint8_t cbf[2] = {tu->cbf_cb, tu->cbf_cr};
  const uint8_t qp[2] = {cu->QpPrimeCb, cu->QpPrimeCr};
  // Within a plane the prediction has to be written first, since ReconstructResidualBlock adds
  // onto what dst already holds. With cbf 0 the prediction stands as the final samples.
  for (int32_t c = 0; c < 2; ++c) {
    uint8_t* dst = ChromaAt(pic, g, kQz265dPlaneU + c, tu->x0, tu->y0);
    IntraPredictBlock(ctx, ctu, tu->x0, tu->y0, log2SizeC, c + 1, cu->IntraPredModeC, edgeFilterFlag, avail[c],
                      g->chromaStride, dst);
    if (cbf[c] != 0) {
      ResidualBlockInfo info;
      info.bypass = cu->cu_transquant_bypass_flag;
      info.transformSkip = tu->transform_skip_flag[c + 1];
      info.predMode = kModeIntra;
      // Components are numbered 0 for luma, 2 for Cb and 3 for Cr, while matrixId and the coeffEnd
      // index use 1 and 2. An intra 4x4 chroma block therefore fails the component 0 test that
      // selects the DST.
      info.component = c + 2;
      info.qP = qp[c];
      info.log2Size = log2SizeC;
      info.matrixId = c + 1;
      info.count = tu->coeffEnd[c + 1];
      // The CTU's coefficient buffer holds luma first, then a Cb and a Cr section of equal length;
      // chromaOffset counts from the start of either section.
      int16_t* coeffs = ctu->coeff + kQz265dCtuLumaCoeffs + c * kQz265dCtuChromaCoeffs + chromaOffset;
      ReconstructResidualBlock(ctx, &info, g->chromaStride, coeffs, dst);
    }
  }
}

void ReconstructPcmCu(QZ265D_DecCtx* ctx, CtuRecord* ctu, const CodingUnitInfo* cu, int32_t lumaOffset) {
  QZ265D_Picture* pic = ReconPicture(ctx->dec);
  const QZ265D_PicGeometry* g = Geo(ctx);
  const QZ265D_KernelTable* k = &ctx->dec->kernels;
  const int32_t log2 = cu->log2CbSize;
  // Other sizes leave the picture untouched. The bound also keeps the kernel indices below within
  // 0 to 3.
  if (log2 < 3 || log2 > 5) {
    return;
  }
  // The kernel index is log2 of the block side minus 2. Chroma is half as wide and so uses the
  // next lower entry: a 16x16 CU takes index 2 for luma and 1 for its 8x8 chroma blocks.
  k->PcmCopy[log2 - 2](g->lumaStride, ctu->coeff + lumaOffset, LumaAt(pic, g, cu->x0, cu->y0));
  for (int32_t c = 0; c < 2; ++c) {
    const int16_t* src = ctu->coeff + kQz265dCtuLumaCoeffs + c * kQz265dCtuChromaCoeffs + lumaOffset / 4;
    k->PcmCopy[log2 - 3](g->chromaStride, src, ChromaAt(pic, g, kQz265dPlaneU + c, cu->x0, cu->y0));
  }
}

}  // namespace

// Turns the coefficients of one block into a residual and adds it to the prediction already in
// dst. Dequantisation works in place on coeffs, so a block must pass through here just once.
void ReconstructResidualBlock(QZ265D_DecCtx* ctx, const ResidualBlockInfo* info, int32_t stride, int16_t* coeffs,
                              uint8_t* dst) {
  const QZ265D_PPS* pps = Pps(ctx);
  const QZ265D_KernelTable* k = &ctx->dec->kernels;
  const int32_t log2 = info->log2Size;
  const int32_t n = 1 << log2;
  if (log2 < 2 || log2 > 5) {
    return;
  }
  // With bypass the coefficients are the residual itself. The loop reads the full n by n block
  // whatever info->count says, so positions without a coded coefficient must hold zero.
  if (pps->transquant_bypass_enabled_flag != 0 && info->bypass != 0) {
    for (int32_t y = 0; y < n; ++y) {
      uint8_t* row = dst + static_cast<ptrdiff_t>(y) * stride;
      for (int32_t x = 0; x < n; ++x) {
        row[x] = Clip8(row[x] + coeffs[y * n + x]);
      }
    }
    return;
  }
  // A negative QP is raised to 0, which keeps rem in 0 to 5 as a table index. For qP 37, per is 6
  // and rem is 1: the factor for remainder 1, doubled six times.
  const int32_t qP = info->qP < 0 ? 0 : info->qP;
  const int32_t per = qP / 6;
  const int32_t rem = qP - 6 * per;
  const int32_t count = info->count < 0 ? 0 : (info->count > n * n ? n * n : info->count);
  if (Sps(ctx)->scaling_list_enabled_flag != 0) {
    k->DequantScalingList[log2 - 2](count, DequantFactors(pps, log2, info->matrixId, rem), per, coeffs);
  } else {
    k->DequantFlat[log2 - 2](count, kQz265dLevelScale[rem] << per, coeffs);
  }
  // Tested after dequantisation, because a skipped transform still needs scaled coefficients; only
  // the inverse transform is left out.
  if (pps->transform_skip_enabled_flag != 0 && info->transformSkip != 0) {
    k->TransformSkipRecon(stride, coeffs, dst, n, n);
    return;
  }
  int32_t entry;
  if (log2 == 2) {
    // The 4x4 DST belongs to intra luma. Inter blocks and chroma of the same size use the DCT.
    entry = info->predMode == kModeIntra && info->component == 0 ? kQz265dItransDst4 : kQz265dItransDct4;
  } else {
    entry = log2 == 3 ? kQz265dItransDct8 : (log2 == 4 ? kQz265dItransDct16 : kQz265dItransDct32);
  }
  k->ItransRecon[entry](stride, coeffs, dst);
}

// Rebuilds an intra CU one transform unit at a time, in coding order. Each unit needs its residual
// added before the next is predicted, since the next may take its reference samples from it.
// lumaOffset and tuIndexBase give where this CU's coefficients and transform units start within
// the CTU record.
void ReconstructIntraCu(QZ265D_DecCtx* ctx, CtuRecord* ctu, int32_t cuIndex, int32_t lumaOffset,
                        int32_t tuIndexBase) {
  const CodingUnitInfo* cu = &ctu->cu[cuIndex];
  if (cu->pcm_flag != 0) {
    ReconstructPcmCu(ctx, ctu, cu, lumaOffset);
    return;
  }
  // A CU without transform units, or whose units run past the CTU's count, is dropped before any
  // sample is written.
  if (cu->numTu == 0 || tuIndexBase + cu->numTu > ctu->numTu) {
    return;
  }
  const QZ265D_SPS* sps = Sps(ctx);
  QZ265D_Picture* pic = ReconPicture(ctx->dec);
  const QZ265D_PicGeometry* g = Geo(ctx);
  int32_t edgeFilterFlag = sps->intra_boundary_filtering_disabled_flag == 0 ? 1 : 0;
  // Implicit RDPCM on a bypassed CU also turns the boundary smoothing off, whatever the first flag
  // gave.
  if (sps->implicit_rdpcm_enabled_flag != 0 && cu->cu_transquant_bypass_flag != 0) {
    edgeFilterFlag = 0;
  }
  const int32_t half = (1 << cu->log2CbSize) / 2;
  int32_t lumaOff = lumaOffset;
  int32_t chromaOff = lumaOffset / 4;
  int32_t count4x4 = 0;
  IntraNeighbourAvail groupCb = {};
  IntraNeighbourAvail groupCr = {};
  for (int32_t t = 0; t < cu->numTu; ++t) {
    const TransformUnitInfo* tu = &ctu->tu[tuIndexBase + t];
    const int32_t log2 = tu->log2TrafoSize;
    const int32_t n = 1 << log2;
    int32_t part = 0;
    if (cu->PartMode == kPartNxN) {
      // Selects the luma mode of the quadrant holding the unit. In an 8x8 CU at (16, 8), half is
      // 4, so a unit at (20, 12) gives 1 + 2 = part 3.
      part = (tu->x0 >= cu->x0 + half ? 1 : 0) + 2 * (tu->y0 >= cu->y0 + half ? 1 : 0);
    }
    IntraNeighbourAvail availY;
    DeriveIntraNeighbourAvail(ctx, ctu, tu->x0, tu->y0, n, &availY);
    // Copied before the luma call receives a pointer to availY, so nothing it may write there
    // reaches the chroma planes.
    IntraNeighbourAvail availCb = availY;
    IntraNeighbourAvail availCr = availY;
    uint8_t* dst = LumaAt(pic, g, tu->x0, tu->y0);
    IntraPredictBlock(ctx, ctu, tu->x0, tu->y0, log2, 0, cu->IntraPredModeY[part], edgeFilterFlag, &availY,
                      g->lumaStride, dst);
    if (tu->cbf_luma != 0) {
      MarkCodedBlocks(ctx, tu->x0, tu->y0, n);
      ResidualBlockInfo info;
      info.bypass = cu->cu_transquant_bypass_flag;
      info.transformSkip = tu->transform_skip_flag[0];
      info.predMode = kModeIntra;
      info.component = 0;
      info.qP = cu->QpPrimeY;
      info.log2Size = log2;
      info.matrixId = 0;
      info.count = tu->coeffEnd[0];
      ReconstructResidualBlock(ctx, &info, g->lumaStride, ctu->coeff + lumaOff, dst);
    }
    // Advances even when cbf_luma is 0, since coefficient space is laid out by block area and not
    // by coded blocks.
    lumaOff += n * n;
    if (log2 >= 3) {
      ReconstructChromaIntraTu(ctx, ctu, cu, tu, chromaOff, log2 - 1, edgeFilterFlag, &availCb, &availCr);
      chromaOff += (n / 2) * (n / 2);
      continue;
    }
    // Four 4x4 luma blocks share one 4x4 block per chroma component, kept
    // with the first of them and predicted after the fourth.
    ++count4x4;
    if (count4x4 == 4) {
      const TransformUnitInfo* first = tu - 3;
      // The shared chroma block covers 8x8 luma samples, so availability is derived again for that
      // size from the first block's corner; the results for the single 4x4 blocks do not describe
      // it.
      DeriveIntraNeighbourAvail(ctx, ctu, first->x0, first->y0, 8, &groupCb);
      groupCr = groupCb;
      ReconstructChromaIntraTu(ctx, ctu, cu, first, chromaOff, 2, edgeFilterFlag, &groupCb, &groupCr);
      chromaOff += 16;
      count4x4 = 0;
    }
  }
}

// Predicts the whole CU first and adds residuals afterwards. A transform unit may span several
// prediction units, and a later prediction would overwrite a residual already added there.
void ReconstructInterCu(QZ265D_DecCtx* ctx, CtuRecord* ctu, int32_t cuIndex, int32_t lumaOffset,
                        int32_t tuIndexBase) {
  const CodingUnitInfo* cu = &ctu->cu[cuIndex];
  const int32_t s = 1 << cu->log2CbSize;
  const int32_t x = cu->x0;
  const int32_t y = cu->y0;
  // A skipped CU has no residual, so its single 2Nx2N prediction is final.
  if (cu->CuPredMode == kModeSkip) {
    PredictInterPu(ctx, ctu, cu, x, y, s, s, 0);
    return;
  }
  switch (cu->PartMode) {
    case kPart2Nx2N:
      PredictInterPu(ctx, ctu, cu, x, y, s, s, 0);
      break;
    case kPart2NxN:
      PredictInterPu(ctx, ctu, cu, x, y, s, s / 2, 0);
      PredictInterPu(ctx, ctu, cu, x, y + s / 2, s, s / 2, 1);
      break;
    case kPartNx2N:
      PredictInterPu(ctx, ctu, cu, x, y, s / 2, s, 0);
      PredictInterPu(ctx, ctu, cu, x + s / 2, y, s / 2, s, 1);
      break;
    case kPartNxN:
      PredictInterPu(ctx, ctu, cu, x, y, s / 2, s / 2, 0);
      PredictInterPu(ctx, ctu, cu, x + s / 2, y, s / 2, s / 2, 1);
      PredictInterPu(ctx, ctu, cu, x, y + s / 2, s / 2, s / 2, 2);
      PredictInterPu(ctx, ctu, cu, x + s / 2, y + s / 2, s / 2, s / 2, 3);
      break;
    case kPart2NxnU:
      // Asymmetric splits cut at a quarter of the side: for s = 32 the upper part is 8 rows high
      // and the lower one 24.
      PredictInterPu(ctx, ctu, cu, x, y, s, s / 4, 0);
      PredictInterPu(ctx, ctu, cu, x, y + s / 4, s, 3 * s / 4, 1);
      break;
    case kPart2NxnD:
      PredictInterPu(ctx, ctu, cu, x, y, s, 3 * s / 4, 0);
      PredictInterPu(ctx, ctu, cu, x, y + 3 * s / 4, s, s / 4, 1);
      break;
    case kPartnLx2N:
      PredictInterPu(ctx, ctu, cu, x, y, s / 4, s, 0);
      PredictInterPu(ctx, ctu, cu, x + s / 4, y, 3 * s / 4, s, 1);
      break;
    case kPartnRx2N:
      PredictInterPu(ctx, ctu, cu, x, y, 3 * s / 4, s, 0);
      PredictInterPu(ctx, ctu, cu, x + 3 * s / 4, y, s / 4, s, 1);
      break;
    default:
      break;
  }
  // The residual pass: every transform unit after the whole CU is predicted.
  if (tuIndexBase + cu->numTu > ctu->numTu) {
    // The prediction stays in the picture; only the residual is left out.
    return;
  }
  QZ265D_Picture* pic = ReconPicture(ctx->dec);
  const QZ265D_PicGeometry* g = Geo(ctx);
  int32_t lumaOff = lumaOffset;
  int32_t chromaOff = lumaOffset / 4;
  int32_t count4x4 = 0;
  for (int32_t t = 0; t < cu->numTu; ++t) {
    const TransformUnitInfo* tu = &ctu->tu[tuIndexBase + t];
    const int32_t log2 = tu->log2TrafoSize;
    const int32_t n = 1 << log2;
    ResidualBlockInfo info;
    info.bypass = cu->cu_transquant_bypass_flag;
    info.predMode = cu->CuPredMode;
    if (tu->cbf_luma != 0) {
      MarkCodedBlocks(ctx, tu->x0, tu->y0, n);
      info.transformSkip = tu->transform_skip_flag[0];
      info.component = 0;
      info.qP = cu->QpPrimeY;
      info.log2Size = log2;
      info.matrixId = 3;
      info.count = tu->coeffEnd[0];
      ReconstructResidualBlock(ctx, &info, g->lumaStride, ctu->coeff + lumaOff, LumaAt(pic, g, tu->x0, tu->y0));
    }
    lumaOff += n * n;
    const TransformUnitInfo* chromaTu = tu;
    int32_t log2C = log2 - 1;
    if (log2 == 2) {
      // The first three 4x4 luma blocks have no chroma step. After the fourth, chroma data comes
      // from the first (tu - 3), as in the intra path, and covers one 4x4 block per plane.
      if (++count4x4 < 4) {
        continue;
      }
      count4x4 = 0;
      chromaTu = tu - 3;
      log2C = 2;
    }
    const uint8_t cbf[2] = {chromaTu->cbf_cb, chromaTu->cbf_cr};
    const uint8_t qp[2] = {cu->QpPrimeCb, cu->QpPrimeCr};
    for (int32_t c = 0; c < 2; ++c) {
      if (cbf[c] == 0) {
        continue;
      }
      info.transformSkip = chromaTu->transform_skip_flag[c + 1];
      info.component = c + 2;
      info.qP = qp[c];
      info.log2Size = log2C;
      info.matrixId = 4 + c;
      info.count = chromaTu->coeffEnd[c + 1];
      int16_t* coeffs = ctu->coeff + kQz265dCtuLumaCoeffs + c * kQz265dCtuChromaCoeffs + chromaOff;
      ReconstructResidualBlock(ctx, &info, g->chromaStride, coeffs,
                               ChromaAt(pic, g, kQz265dPlaneU + c, chromaTu->x0, chromaTu->y0));
    }
    // Chroma advances by a quarter of the luma area in both cases: an 8x8 unit adds 64 luma and 16
    // chroma positions, and so do four 4x4 units together.
    chromaOff += (1 << log2C) * (1 << log2C);
  }
}
