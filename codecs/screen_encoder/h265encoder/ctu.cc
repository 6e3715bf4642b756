/*
 * Encodes a slice's 64x64 CTUs, either as one row context's range per call or by several threads
 * sharing the rows as a wavefront. A row context owns one reusable CTU context, which is
 * positioned, given its QP and source samples, then decided, reconstructed, filtered where needed
 * and entropy coded. Results land in per-picture maps that the CTU context points into. Threads
 * share the slice's progress arrays under wppColMutex, and a row advances only while the row above
 * stays ahead. A row context must be initialised before its first CTU, because QP prediction,
 * CABAC contexts and the palette predictor carry over between CTUs.
 */
#include "codecs/screen_encoder/h265encoder/ctu.h"

#include <cmath>
#include <cstring>
#include <new>

#include "codecs/screen_encoder/h265encoder/cabac.h"
#include "codecs/screen_encoder/h265encoder/cu_search.h"
#include "codecs/screen_encoder/h265encoder/ctu_type_flags.h"
#include "codecs/screen_encoder/h265encoder/deblocking.h"
#include "codecs/screen_encoder/h265encoder/ebac_rdo.h"
#include "codecs/screen_encoder/h265encoder/entropy.h"
#include "codecs/screen_encoder/h265encoder/frame.h"
#include "codecs/screen_encoder/h265encoder/lambda.h"
#include "codecs/screen_encoder/h265encoder/row_qp.h"
#include "codecs/screen_encoder/h265encoder/sao_filter.h"
#include "codecs/screen_encoder/h265encoder/scc_ibc.h"
#include "codecs/screen_encoder/h265encoder/inter_decision.h"
#include "codecs/screen_encoder/h265encoder/scc_ibc_inter.h"
#include "codecs/screen_encoder/h265encoder/table.h"
#include "codecs/screen_encoder/preanalysis_ratecontrol/parc.h"
#include "codecs/screen_encoder/qze_codes.h"

namespace qze {

namespace {

// Records per pool: 4 per CU position.
constexpr int32_t kPoolPositions[7] = {1, 4, 16, 64, 64, 64, 64};

// Sizes the buffers for one luma block plus two chroma blocks of a quarter of its area, with 32
// spare elements. For size 64 that is 4096 + 2 * 1024 + 32 = 6176 bytes for rec and pred, and
// twice that for the 16-bit coefficients. On failure, buffers already obtained stay attached to
// the record.
bool AllocCuBuffers(Qz265EncoderObject* enc, CuContext* cu, int32_t size) {
  const int32_t a = size * size;
  const int32_t b = a / 4;
  cu->rec = static_cast<uint8_t*>(EncAlloc(enc, a + 2 * b + 32, "CuContext rec"));
  cu->pred = static_cast<uint8_t*>(EncAlloc(enc, a + 2 * b + 32, "CuContext pred"));
  cu->coeff = static_cast<int16_t*>(EncAlloc(enc, 2 * (a + 2 * b + 32), "CuContext tqData"));
  return cu->rec != nullptr && cu->pred != nullptr && cu->coeff != nullptr;
}

// Column and state change together under the mutex, and all waiters are woken because they may be
// waiting for different rows. The arrays are indexed by row within the slice: with firstCtuRow 5,
// picture row 7 writes entry 2.
void PublishColumn(CtuEncodeContext* ctu, int32_t state) {
  SliceEncCtx* slice = ctu->slice;
  const uint32_t y = static_cast<uint32_t>(ctu->ctuY) - slice->firstCtuRow;
  QZE_PthreadMutexLock(&slice->wppColMutex);
  slice->ctuXArray[y] = static_cast<uint32_t>(ctu->ctuX);
  slice->rowStates[y] = state;
  QZE_PthreadCondNoticeAll(&slice->wppColCv);
  QZE_PthreadMutexUnLock(&slice->wppColMutex);
}

// Chooses between SATD and the cheaper SAD for the whole picture. Quality set 4 rules SATD out
// before anything else. Otherwise it is on without a hierarchy, for intra pictures, for the
// selected layers of 2 and 3 layer hierarchies, and for pictures with more than 6 percent intra
// blocks. It reads no CTU-specific state, so binding once per row is enough.
bool SatdModeOn(const CtuEncodeContext* ctu) {
  const FrameEncCtx* frame = ctu->frame;
  const Qz265EncoderObject* enc = ctu->enc;
  if (enc->tools.effectiveQualitySet == 4) return false;
  bool a = enc->params.isHierarchical == 0;
  if (!a && enc->params.temporallayerNum == 3) a = frame->hierType == 5 && frame->prevHierType == 4;
  if (!a && enc->params.temporallayerNum == 2) a = frame->isRef != 0;
  if (!a) a = IsIntraFrame(frame->frameType);
  return a || frame->intra8x8Percent > 6;
}

// Binds the rough distortion function of every candidate record.
void BindDistortionKernels(CtuEncodeContext* ctu) {
  const uint32_t k = QZE_GetKernelType();
  const bool satd = SatdModeOn(ctu);
  for (int32_t pool = 0; pool < 7; ++pool) {
    for (int32_t i = 0; i < kPoolPositions[pool] * 4; ++i) {
      CuContext* cu = &ctu->cuPool[pool][i];
      const int32_t record = i & 3;
      bool useSatd = satd && record != kRecordIbc;
      // This replaces the choice above for the last three pools: 4 and 5 use SAD throughout, and
      // pool 6 uses SATD only for its intra record. In pools 0 to 3, only the IBC record is held
      // to SAD.
      if (pool >= 4) useSatd = satd && pool == 6 && record == kRecordIntra;
      const int32_t shape = cu->partMode == kPartNxN ? 0 : cu->sizeIdx;
      cu->distFunc = useSatd ? g_wrapCalSatdKernel[k][shape] : g_wrapCalSadKernel[k][shape];
    }
  }
}

// Points the CTU context at its place in the picture and clears its per-CTU state. It must run
// before the other setup steps, which read the address, position and picture size set here.
void InitCtuCommonData(CtuEncodeContext* ctu, uint32_t addr) {
  Qz265EncoderObject* enc = ctu->enc;
  FrameEncCtx* frame = ctu->frame;
  SliceEncCtx* slice = ctu->slice;
  ctu->ctuAddr = addr;
  ctu->widthInCtus = enc->ctuCols;
  ctu->heightInCtus = enc->ctuRows;
  ctu->ctuX = static_cast<int32_t>(addr) % enc->ctuCols;
  ctu->ctuY = static_cast<int32_t>(addr) / enc->ctuCols;
  ctu->pelX = ctu->ctuX * kCtuSize;
  ctu->pelY = ctu->ctuY * kCtuSize;
  ctu->picWidth = enc->alignedWidth;
  ctu->picHeight = enc->alignedHeight;
  // CTUs at the right and bottom edges may be cut: with an aligned height of 1080, the CTU row at
  // pelY 1024 has 1080 - 1024 = 56 valid rows.
  ctu->validWidth = std::min(kCtuSize, ctu->picWidth - ctu->pelX);
  ctu->validHeight = std::min(kCtuSize, ctu->picHeight - ctu->pelY);
  ctu->frameType = frame->frameType;
  ctu->sliceType = slice->sliceType;
  // Block vectors are searched in intra pictures, whose only reference is
  // the picture itself.
  ctu->ibcOn = (frame->sccCurPicRefOn != 0 && IsIntraFrame(frame->frameType)) ? 1 : 0;
  ctu->sccInterTools = SccInterToolsOfPicture(frame);
  InitCtuTypeFlags(ctu);
  if (ctu->ibcOn != 0 || (ctu->sccInterTools & kSccInterIbc) != 0) {
    std::memset(ctu->ibc.activity, 0xFF, sizeof(ctu->ibc.activity));
  }
  ctu->saoOn = ((slice->sliceSaoLuma != 0 || slice->sliceSaoChroma != 0) && frame->isRef != 0) ? 1 : 0;
  RecFrameBuffer* rec = frame->recFrame;
  // The picture maps are stored CTU after CTU, in z-scan order of 4x4 units within a CTU. A single
  // offset therefore gives this CTU a contiguous window, and whatever is written through these
  // pointers goes straight into the reconstructed frame's data.
  const uint32_t base = addr * kUnitsPerCtu;
  ctu->predModeMap = rec->predMode + base;
  ctu->depthMap = rec->depth + base;
  ctu->skipMap = rec->skip + base;
  ctu->tuSplitMap = rec->transformIdx + base;
  ctu->lumaDirMap = rec->lumaDir + base;
  ctu->cbfMap = rec->cbf + base;
  ctu->qpMap = rec->qp4x4 + base;
  ctu->mvMap = rec->motion + base;
  ctu->sao = rec->saoCtuParam + addr;
  std::memset(ctu->sao, 0, sizeof(*ctu->sao));
  ctu->sao->type[0] = ctu->sao->type[1] = ctu->sao->type[2] = -1;
  // The depth range starts fully open, from 0 (64x64) to 3 (8x8).
  std::memset(ctu->minDepth, 0, sizeof(ctu->minDepth));
  std::memset(ctu->maxDepth, 3, sizeof(ctu->maxDepth));
  std::memset(ctu->sccTypeMap, 0, sizeof(ctu->sccTypeMap));
  std::memset(ctu->sccNodeFlag, 1, sizeof(ctu->sccNodeFlag));
}

// Marks the 4x4 units whose top-left sample lies inside the picture, in z-scan order. With 56
// valid rows, the units at vertical offsets 56 and 60 get 0.
void InitCtuBoundaryFlag(CtuEncodeContext* ctu) {
  for (int32_t z = 0; z < kUnitsPerCtu; ++z) {
    const int32_t r = g_zscanToRaster[z];
    const int32_t x = ctu->pelX + g_rasterToPelX[r];
    const int32_t y = ctu->pelY + g_rasterToPelY[r];
    ctu->boundaryFlg[z] = (x < ctu->picWidth && y < ctu->picHeight) ? 1 : 0;
  }
}

// Copies whole blocks even when the CTU is cut by the picture edge, so the source planes must have
// readable samples beyond it. It also aims the reconstruction pointers at the picture before loop
// filtering, where CopyCtuReconstruction later reads.
void CopyCtuSource(CtuEncodeContext* ctu) {
  const uint32_t k = QZE_GetKernelType();
  const EncFrameBuffer* src = ctu->frame->encFrame;
  const Qz265EncoderObject* enc = ctu->enc;
  const int32_t cw = kCtuSize >> enc->chromaShiftX;
  const int32_t ch = kCtuSize >> enc->chromaShiftY;
  const int32_t cx = ctu->pelX >> enc->chromaShiftX;
  const int32_t cy = ctu->pelY >> enc->chromaShiftY;
  g_wrapCopyPixelKernel[k][4](src->origin[0] + ctu->pelY * src->stride[0] + ctu->pelX,
                              src->stride[0], ctu->orgY, 64, 64, 64);
  g_wrapCopyPixelKernel[k][3](src->origin[1] + cy * src->stride[1] + cx, src->stride[1], ctu->orgU,
                              32, cw, ch);
  g_wrapCopyPixelKernel[k][3](src->origin[2] + cy * src->stride[2] + cx, src->stride[2], ctu->orgV,
                              32, cw, ch);
  RecFrameBuffer* lf = ctu->frame->recBeforeLF;
  ctu->recStrideY = lf->planes.stride[0];
  ctu->recStrideC = lf->planes.stride[1];
  ctu->recY = lf->planes.origin[0] + ctu->pelY * ctu->recStrideY + ctu->pelX;
  ctu->recU = lf->planes.origin[1] + cy * ctu->recStrideC + cx;
  ctu->recV = lf->planes.origin[2] + cy * ctu->recStrideC + cx;
}

void SetCtuFlags(CtuEncodeContext* ctu) {
  uint8_t flags = 0;
  if (ctu->ctuX == 0) flags |= kCtuFirstCol;
  if (ctu->ctuY == 0) flags |= kCtuFirstRow;
  if (ctu->ctuX == ctu->widthInCtus - 1) flags |= kCtuLastCol;
  if (ctu->ctuY == ctu->heightInCtus - 1) flags |= kCtuLastRow;
  // An interior CTU touches no picture edge, and its right and lower neighbours are complete too.
  // At width 1900, the CTU at pelX 1792 is not in the last column, but 1792 + 128 = 1920 exceeds
  // 1900, so it does not count as interior.
  if (flags == 0 && ctu->pelX + 128 <= ctu->picWidth && ctu->pelY + 128 <= ctu->picHeight) {
    flags |= kCtuInterior;
  }
  ctu->ctuFlags = flags;
  ctu->leftAvail = ctu->ctuX > 0 ? 1 : 0;
  ctu->aboveAvail = ctu->ctuY > 0 ? 1 : 0;
  ctu->aboveLeftAvail = (ctu->ctuX > 0 && ctu->ctuY > 0) ? 1 : 0;
  ctu->aboveRightAvail = (ctu->ctuY > 0 && ctu->ctuX < ctu->widthInCtus - 1) ? 1 : 0;
  // The context is reused from CTU to CTU, so the coded CU list must be emptied here, or
  // UpdateCtuRefQp would walk CUs of the previous CTU.
  ctu->codedCuCount = 0;
  ctu->lastDqpZIdx = -1;
}

// Counts intra and inter 8x8 blocks by sampling the first of the four 4x4 units in each, skipping
// blocks outside the picture. Palette blocks count as intra. Rows of one picture may run in
// parallel, hence the atomic adds; relaxed order is enough because these are plain totals.
void GetCtuSata(CtuEncodeContext* ctu) {
  uint32_t intra = 0;
  uint32_t inter = 0;
  for (int32_t z = 0; z < kUnitsPerCtu; z += 4) {
    if (ctu->boundaryFlg[z] == 0) continue;
    const uint8_t m = ctu->predModeMap[z];
    if (m == kPredIntra || m == kPredPalette) ++intra;
    if (m == kPredInter) ++inter;
  }
  ctu->frame->intra8x8Count.fetch_add(intra, std::memory_order_relaxed);
  ctu->frame->inter8x8Count.fetch_add(inter, std::memory_order_relaxed);
}

// Adds the costs of the chosen 32x32 and 16x16 CUs to per-QP sums for the picture. It must follow
// UpdateCtuRefQp, which writes the final QPs used as index. A depth of 0 at the first unit means
// one 64x64 CU covers the CTU, so there is nothing to add.
void UpdateAdaptDepthThresh(CtuEncodeContext* ctu) {
  FrameEncCtx* frame = ctu->frame;
  AdaptDepthThresh* t = frame->adaptDepthThresh;
  if (t == nullptr || IsIntraFrame(frame->frameType) || ctu->depthMap[0] == 0) return;
  const bool locked = ctu->enc->params.wppThreadNum > 1;
  if (locked) QZE_PthreadMutexLock(&t->depth1Mutex);
  for (int32_t q = 0; q < 4; ++q) {
    const int32_t z = q * 64;
    // Quarter q starts at unit q * 64, since a 32x32 block spans 64 units in z-scan order. A
    // quarter counts only if it was coded at exactly this depth and a real cost was recorded for
    // it.
    if (ctu->depthMap[z] != 1 || ctu->depth1Cost[q] == kImpossibleCost) continue;
    const int32_t qp = std::min<int32_t>(ctu->qpMap[z], 51);
    t->depth1LayerSum[qp] += ctu->depth1Cost[q];
    ++t->depth1LayerNum[qp];
  }
  if (locked) QZE_PthreadMutexUnLock(&t->depth1Mutex);
  // The two depths have separate locks, taken one after the other and never nested, so a thread
  // adding at one depth does not block another adding at the other.
  if (locked) QZE_PthreadMutexLock(&t->depth2Mutex);
  for (int32_t b = 0; b < 16; ++b) {
    const int32_t z = b * 16;
    if (ctu->depthMap[z] != 2 || ctu->depth2Cost[b] == kImpossibleCost) continue;
    const int32_t qp = std::min<int32_t>(ctu->qpMap[z], 51);
    t->depth2LayerSum[qp] += ctu->depth2Cost[b];
    ++t->depth2LayerNum[qp];
  }
  if (locked) QZE_PthreadMutexUnLock(&t->depth2Mutex);
}

// Copies the CTU's reconstruction (luma 64x64 and the chroma blocks) from
// the picture before loop filtering into dst.
void CopyCtuReconstruction(CtuEncodeContext* ctu, uint8_t* const* dstOrigin, const int32_t* dstStride) {
  const uint32_t k = QZE_GetKernelType();
  const Qz265EncoderObject* enc = ctu->enc;
  const int32_t cx = ctu->pelX >> enc->chromaShiftX;
  const int32_t cy = ctu->pelY >> enc->chromaShiftY;
  const int32_t cw = kCtuSize >> enc->chromaShiftX;
  const int32_t ch = kCtuSize >> enc->chromaShiftY;
  g_wrapCopyPixelKernel[k][4](ctu->recY, ctu->recStrideY,
                              dstOrigin[0] + ctu->pelY * dstStride[0] + ctu->pelX, dstStride[0],
                              kCtuSize, kCtuSize);
  g_wrapCopyPixelKernel[k][3](ctu->recU, ctu->recStrideC, dstOrigin[1] + cy * dstStride[1] + cx,
                              dstStride[1], cw, ch);
  g_wrapCopyPixelKernel[k][3](ctu->recV, ctu->recStrideC, dstOrigin[2] + cy * dstStride[2] + cx,
                              dstStride[2], cw, ch);
}

}  // namespace

// Allocates a row's CTU context with its candidate records. The row is linked to the context
// first, so after a failed allocation the parts obtained so far remain reachable through row->ctu.
bool CreateCtuEncodeContext(Qz265EncoderObject* enc, FrameEncCtx* frame, SliceEncCtx* slice,
                            RowEncCtx* row) {
  void* block = EncAlloc(enc, sizeof(CtuEncodeContext), "CtuEncodeContext");
  if (block == nullptr) return false;
  CtuEncodeContext* ctu = new (block) CtuEncodeContext();
  row->ctu = ctu;
  ctu->row = row;
  ctu->slice = slice;
  ctu->frame = frame;
  ctu->enc = enc;
  for (int32_t pool = 0; pool < 7; ++pool) {
    const int32_t count = kPoolPositions[pool] * 4;
    ctu->cuPool[pool] = static_cast<CuContext*>(EncAlloc(enc, count * sizeof(CuContext), "CuContext"));
    if (ctu->cuPool[pool] == nullptr) return false;
    // Pools 0 to 3 hold CUs from 64x64 down to 8x8, and pools 4 to 6 are further sets at 8x8. Pool
    // 2, for instance, has 16 * 4 = 64 records with 16x16 buffers.
    const int32_t depth = pool < 4 ? pool : 3;
    for (int32_t i = 0; i < count; ++i) {
      CuContext* cu = &ctu->cuPool[pool][i];
      cu->ctu = ctu;
      if (!AllocCuBuffers(enc, cu, kCtuSize >> depth)) return false;
      // Palette CUs are 8x8 to 32x32 and never partitioned.
      if (pool >= 1 && pool <= 3 && i % 4 == kRecordPalette) {
        cu->pal = static_cast<PaletteCuData*>(EncAlloc(enc, sizeof(PaletteCuData), "PaletteCuData"));
        if (cu->pal == nullptr) return false;
      }
    }
  }
  // Split records get only their link back to the CTU here, with no sample or coefficient buffers
  // of their own.
  for (int32_t d = 0; d < 3; ++d) {
    ctu->splitPool[d] =
        static_cast<CuContext*>(EncAlloc(enc, kMaxCodedCus * sizeof(CuContext), "CuContext split"));
    if (ctu->splitPool[d] == nullptr) return false;
    for (int32_t i = 0; i < kMaxCodedCus; ++i) ctu->splitPool[d][i].ctu = ctu;
  }
  // The gradient work structure borrows the CTU's own buffers, so CopyCtuSource feeds it without
  // another copy. Together with the engine pointers into baseState below, this ties the context to
  // its address: a bytewise copy would still refer to the old one.
  ctu->sobel.orgY = ctu->orgY;
  ctu->sobel.gradientX = ctu->gradientX;
  ctu->sobel.gradientY = ctu->gradientY;
  ctu->sobel.gradientP = ctu->gradientP;
  ctu->baseEngine = &ctu->baseState;
  ctu->curEngine = &ctu->baseState;
  InitCuContextInfo(ctu);
  return true;
}

// Resets the estimation engines used for rate-distortion decisions, not the slice's real coder.
// All start from the same contexts for this QP and slice type with a zero bit count, so estimates
// do not inherit bits from earlier work.
void InitEbacSystem(CtuEncodeContext* ctu, int32_t sliceType, int32_t qp) {
  for (int32_t d = 0; d < 5; ++d) {
    for (int32_t s = 0; s < 6; ++s) {
      InitContexModel(qp, sliceType, ctu->engines[d][s].ctx, &ctu->engines[d][s].engine);
      ctu->engines[d][s].engine.fracBits = 0;
    }
  }
  InitContexModel(qp, sliceType, ctu->baseState.ctx, &ctu->baseState.engine);
  ctu->baseState.engine.fracBits = 0;
  ctu->baseEngine = &ctu->baseState;
  ctu->curEngine = &ctu->baseState;
}

// Prepares a row context for a new range of CTUs. Contexts are reused for different rows, so state
// left by the last one must go. The range is half open and clipped to the slice: asked for 20 to
// 30 in a slice ending at 27, the row codes 20 to 26.
void InitRowContext(RowEncCtx* row, uint32_t firstCtuAddr, uint32_t endCtuAddr) {
  SliceEncCtx* slice = row->slice;
  row->firstCtuAddr = firstCtuAddr;
  row->endCtuAddr = std::min(endCtuAddr, slice->endCtuAddr);
  row->sliceQp = slice->sliceQp;
  row->sliceType = slice->sliceType;
  row->wppOn = slice->enc->wppOn;
  row->frameParallelOn = 0;
  row->predPalSize = 0;
  row->rowState = 0;
  row->ctu->frame = slice->frame;
  row->ctu->slice = slice;
  InitEbacSystem(row->ctu, slice->sliceType, slice->sliceQp);
  // qPY_PREV starts at the slice QP for the slice and, with wavefronts,
  // for every CTU row.
  row->ctu->lastCodedQp = slice->sliceQp;
  // With wavefronts, which row this context coded before depends on thread timing. Clearing the
  // remembered block vectors keeps that from influencing the search.
  if (row->wppOn != 0) {
    IbcSearchState& ibc = row->ctu->ibc;
    ibc.bvCount = 0;
    ibc.bvSavedCount = 0;
    std::memset(ibc.lastMv, 0, sizeof(ibc.lastMv));
  }
}

void InitCtuQp(CtuEncodeContext* ctu) {
  SliceEncCtx* slice = ctu->slice;
  const FrameQpInfo& info = slice->qpInfo;
  int32_t qp = slice->sliceQp;
  if (info.isFixedQp == 0 && info.blockQpMap != nullptr) {
    // One QP per CTU: the rounded mean of its 16x16 blocks' QPs, around the
    // row's QP when the rows follow the picture's bit target.
    const int32_t base =
        slice->rowQpOn != 0
            ? GetRowSetQp(ctu, static_cast<uint32_t>(ctu->ctuY) - slice->firstCtuRow, ctu->ctuX == 0)
            : slice->sliceQp;
    int32_t sum = 0;
    for (int32_t b = 0; b < 16; ++b) {
      int32_t q = base + info.blockQpMap[ctu->ctuAddr * 16 + b];
      q = std::max<int32_t>(info.minCuQp, std::min<int32_t>(info.maxCuQp, q));
      // The lower limit is applied last, so it wins if the two limits conflict. These limits can
      // move a QP outside the CU range, which is why the mean is clamped once more after the loop.
      if (info.skinQpOn != 0 && info.isSkinCu != nullptr && info.isSkinCu[ctu->ctuAddr * 16 + b] != 0) {
        q = std::min<int32_t>(q, info.staticBlockQp);
        q = std::max<int32_t>(q, info.staticBlockQpOffset);
      }
      sum += q;
    }
    // Adding 8 rounds to nearest: eight blocks at 30 and eight at 33 give (504 + 8) / 16 = 32.
    qp = (sum + 8) / 16;
    qp = std::max<int32_t>(info.minCuQp, std::min<int32_t>(info.maxCuQp, qp));
  }
  std::memset(ctu->ctuQp, qp, sizeof(ctu->ctuQp));
  const int32_t ft = ctu->frameType;
  // A CTU at the slice QP takes the slice's lambdas as they are; another QP needs the lambdas
  // looked up to match, or distortion and rate would be weighed for the wrong quantiser.
  if (qp == slice->sliceQp) {
    ctu->lambdaInt = slice->lambdaInt;
    ctu->lambdaSqrt = slice->lambdaSqrt;
    ctu->lambdaFloat = slice->lambdaFloat;
    ctu->lambdaSqrt2 = slice->lambdaSqrt2;
  } else {
    ctu->lambdaInt = GetIntegerLambda(ft, static_cast<uint32_t>(qp));
    ctu->lambdaSqrt = GetSqrtLambda(ft, static_cast<uint32_t>(qp));
    ctu->lambdaFloat = GetFloatLambda(ft, static_cast<uint32_t>(qp));
    ctu->lambdaSqrt2 = GetSqrt2Lambda(ft, static_cast<uint32_t>(qp));
  }
  ctu->lambdaDiv = ctu->lambdaFloat;
}

// Settles the QP a decoder will derive for each coded CU, in coding order, and writes it to the QP
// map and the CU. It depends on lastCodedQp from the previous CTU of the row, so CTUs cannot be
// processed out of order or twice.
void UpdateCtuRefQp(CtuEncodeContext* ctu) {
  const Qz265EncoderObject* enc = ctu->enc;
  const int32_t sliceQp = ctu->slice->sliceQp;
  if (enc->pps.cu_qp_delta_enabled_flag == 0) {
    std::memset(ctu->qpMap, sliceQp, kUnitsPerCtu);
    for (int32_t i = 0; i < ctu->codedCuCount; ++i) {
      ctu->codedCuList[i]->qp = static_cast<uint8_t>(sliceQp);
      ctu->codedCuList[i]->qpDelta = 0;
    }
    return;
  }
  // A quantisation group is 64 >> diff_cu_qp_delta_depth samples wide. At depth 1 that is 32, and
  // the mask takes x = 40 to 32, so a CU there is not the first of its group.
  const int32_t qgLog2 = 6 - enc->pps.diff_cu_qp_delta_depth;
  const int32_t qgMask = ~((1 << qgLog2) - 1);
  for (int32_t i = 0; i < ctu->codedCuCount; ++i) {
    CuContext* cu = ctu->codedCuList[i];
    const int32_t x = cu->pelX - ctu->pelX;
    const int32_t y = cu->pelY - ctu->pelY;
    const int32_t qgX = x & qgMask;
    const int32_t qgY = y & qgMask;
    int32_t pred;
    if (qgX == x && qgY == y) {
      const int32_t prev = ctu->lastCodedQp;
      // As H.265 prescribes, a left or upper neighbour outside this CTU is replaced by the
      // previous QP in coding order. For a group at x = 32, y = 0 with left QP 30 and previous QP
      // 33, the prediction is (30 + 33 + 1) >> 1 = 32.
      const int32_t a = qgX > 0 ? ctu->qpMap[g_rasterToZscan[(qgY >> 2) * 16 + ((qgX - 1) >> 2)]] : prev;
      const int32_t b = qgY > 0 ? ctu->qpMap[g_rasterToZscan[((qgY - 1) >> 2) * 16 + (qgX >> 2)]] : prev;
      pred = (a + b + 1) >> 1;
    } else {
      // Later CUs of a group follow the last QP. InitCtuQp gives the whole CTU one target, so once
      // a CU has sent its difference, the following ones in the group get a difference of 0.
      pred = ctu->lastCodedQp;
    }
    // Escape samples of a palette CU were quantised at the CU's QP too.
    const bool escapes = cu->predMode == kPredPalette && cu->pal != nullptr && cu->pal->escapePresent != 0;
    const bool residual = ((cu->cbfY[0] | cu->cbfU[0] | cu->cbfV[0]) & 1) != 0 || escapes;
    int32_t qp;
    // A CU without residual sends no QP difference, so the decoder uses the prediction. Recording
    // the target QP instead would make later predictions and deblocking differ from the decoder's.
    if (residual && cu->skipFlag == 0) {
      qp = ctu->ctuQp[cu->zpos];
      cu->qpDelta = static_cast<int8_t>(qp - pred);
    } else {
      qp = pred;
      cu->qpDelta = 0;
    }
    cu->qp = static_cast<uint8_t>(qp);
    ctu->lastCodedQp = qp;
    // A CU covers a contiguous run in z-scan order, so one fill is enough: a 16x16 CU sets 16
    // entries.
    std::memset(ctu->qpMap + cu->zpos, qp, cu->unitCount);
  }
}

// Runs a prepared CTU through decisions, filtering and entropy coding. SetCtuFlags must have run,
// and the slice's coder must stand right after the previous CTU of this row.
int32_t EncodeCtu(CtuEncodeContext* ctu) {
  FrameEncCtx* frame = ctu->frame;
  Qz265EncoderObject* enc = ctu->enc;
  QZE_LogCallback log = enc->params.logCallback;
  ctu->curEngine = ctu->baseEngine;
  CopyFromRd(&ctu->engines[0][kStartEngine], ctu->baseEngine);
  CompressCtuForIframePframe(ctu);
  // The unfiltered picture stays intact and filtering works on a copy. With SAO on, the copy goes
  // to the buffer before SAO; otherwise it goes directly to the final picture.
  if (ctu->saoOn != 0) {
    CopyCtuReconstruction(ctu, frame->recBeforeSAO->origin, frame->recBeforeSAO->stride);
  } else {
    CopyCtuReconstruction(ctu, frame->recFrame->planes.origin, frame->recFrame->planes.stride);
  }
  GetCtuSata(ctu);
  // QPs must be final before deblocking, whose strength H.265 derives from the CUs' QPs, and
  // before entropy coding, which needs the differences.
  UpdateCtuRefQp(ctu);
  // Filtering is skipped when the picture is neither a reference nor handed out through the
  // callback, since the bitstream does not need its filtered samples.
  if (frame->isRef != 0 || enc->params.reconFrameCallback != nullptr) {
    if (enc->params.enableDeblock != 0 && DeblockingFilterCtu(ctu) != 0) {
      QZE_LOGE(log, "DeblockingFilterCtu failed!\n");
      return QZE_FAIL;
    }
    if (ctu->saoOn != 0 && SampleAdaptiveOffsetCtu(ctu) != 0) {
      QZE_LOGE(log, "SampleAdaptiveOffsetCtu failed!\n");
      return QZE_FAIL;
    }
  }
  // SAO parameters precede the CTU's coding tree in an H.265 bitstream, so coding has to wait
  // until SAO has chosen them.
  EntropyCodeCtu(ctu);
  CountSccInterCus(ctu);
  CountInterCus(ctu);
  if ((ctu->ibcOn != 0 || (ctu->sccInterTools & kSccInterIbc) != 0) && enc->tools.ibcHashOn != 0) {
    UpdateIBCHashTable(ctu);
  }
  CloseIBCHashTableCtu(ctu);
  // The next CTU's estimates continue from the state the real coder has reached. With wavefronts
  // each CTU row has its own coder; otherwise the whole slice uses entry 0.
  const int32_t row = enc->pps.entropy_coding_sync_enabled_flag != 0 ? ctu->ctuY : 0;
  CopyFromRd(ctu->baseEngine, &ctu->slice->encodeEngineArray[row]);
  return QZE_OK;
}

namespace {

// The setup of the CTU at addr that needs nothing of the row above: its
// position, QP, boundary, source samples and, in intra pictures, the
// gradients of the source.
void PrepareRowCtu(RowEncCtx* row, uint32_t addr) {
  CtuEncodeContext* ctu = row->ctu;
  const FrameEncCtx* frame = row->slice->frame;
  InitCtuCommonData(ctu, addr);
  InitCtuQp(ctu);
  InitCtuBoundaryFlag(ctu);
  CopyCtuSource(ctu);
  if (IsIntraFrame(frame->frameType)) {
    ctu->sobel.pelX = ctu->pelX;
    ctu->sobel.pelY = ctu->pelY;
    ctu->sobel.picWidth = ctu->picWidth;
    ctu->sobel.picHeight = ctu->picHeight;
    // The gradients are computed from the samples CopyCtuSource has just stored, and PreAnalyseCtu
    // runs after them.
    g_wrapCalcCtuSobelGradient[QZE_GetKernelType()][0](&ctu->sobel);
    PreAnalyseCtu(ctu);
  }
}

// The rest of the prepared CTU, once the row above is far enough: the
// wavefront hand-over at the row start, the decisions and coding, the
// hand-over to the next row and the published column. QZE_OK or QZE_FAIL.
int32_t CodeRowCtu(RowEncCtx* row, bool threaded) {
  SliceEncCtx* slice = row->slice;
  CtuEncodeContext* ctu = row->ctu;
  FrameEncCtx* frame = slice->frame;
  const bool wpp = slice->enc->pps.entropy_coding_sync_enabled_flag != 0;
  const uint32_t y = static_cast<uint32_t>(ctu->ctuY) - slice->firstCtuRow;
  // A wavefront row inherits the contexts and palette predictor saved after the second CTU of the
  // row above. One saved context set per slice is enough: this row reads it at column 0 and
  // overwrites it only after its own column 1, and the row below cannot start before that.
  if (wpp && ctu->ctuX == 0 && y > 0) {
    std::memcpy(slice->encodeEngineArray[ctu->ctuY].ctx, slice->wppEncTempEngine.ctx, kNumCtxModels);
    const uint32_t r = static_cast<uint32_t>(ctu->ctuY) - 1;
    row->predPalSize = frame->stLinePredPalSize[r];
    std::memcpy(row->predPalEntry, frame->stLinePredPal[r], kPalettePredBytes);
    // The next CTU's estimates start from the real contexts too.
    CopyFromRd(ctu->baseEngine, &slice->encodeEngineArray[ctu->ctuY]);
  }
  SetCtuFlags(ctu);
  if (EncodeCtu(ctu) != 0) {
    QZE_LOGE(slice->enc->params.logCallback, "EncodeCtu failed!\n");
    row->rowState = kRowFailed;
    if (threaded) PublishColumn(ctu, kRowFailed);
    return QZE_FAIL;
  }
  // A row's bits are final before it publishes its last column.
  if (slice->rowQpOn != 0 && ctu->ctuX + 1 == ctu->widthInCtus) RecordRowSpentBits(ctu, y);
  UpdateAdaptDepthThresh(ctu);
  if (wpp) {
    // The save must come before the column is published, because publishing column 1 lets the row
    // below start and read these values.
    if (ctu->ctuX == 1) {
      std::memcpy(slice->wppEncTempEngine.ctx, slice->encodeEngineArray[ctu->ctuY].ctx, kNumCtxModels);
      frame->stLinePredPalSize[ctu->ctuY] = row->predPalSize;
      std::memcpy(frame->stLinePredPal[ctu->ctuY], row->predPalEntry, kPalettePredBytes);
    }
    // Column 0 is never published on success: a waiting row needs at least column 1, as pictures
    // are two or more CTUs wide.
    if (threaded && ctu->ctuX > 0) PublishColumn(ctu, kRowDone);
  }
  return QZE_OK;
}

}  // namespace

// Codes all CTUs of a row context on the calling thread, without checking or publishing wavefront
// progress, so the row above must already be far enough. InitRowContext must have set the range.
// Once pushed back to the queue the context may be taken by another user, so its state is set
// before that and it is not touched afterwards.
int32_t EncodeRow(RowEncCtx* row) {
  SliceEncCtx* slice = row->slice;
  // The row context goes back to the slice's queue at the end, except in the
  // serial mode, where the slice keeps it for every row.
  const bool giveBack = row->serial == 0;
  BindDistortionKernels(row->ctu);
  for (uint32_t addr = row->firstCtuAddr; addr < row->endCtuAddr; ++addr) {
    PrepareRowCtu(row, addr);
    if (CodeRowCtu(row, false) != QZE_OK) {
      if (giveBack) QZE_QueuePush(slice->rowEncCtxQueue, row);
      return QZE_FAIL;
    }
  }
  row->rowState = kRowDone;
  if (giveBack) QZE_QueuePush(slice->rowEncCtxQueue, row);
  return QZE_OK;
}

namespace {

// Under wppColMutex: whether the CTU in column x of slice row y may start:
// the row above has finished the CTU above and to the right (pictures are
// at least two CTUs wide).
bool WavefrontReady(const SliceEncCtx* slice, uint32_t y, uint32_t x) {
  if (y == 0) return true;
  const uint32_t w = static_cast<uint32_t>(slice->enc->ctuCols);
  // The target is capped at the last column, which has no right neighbour. With 10 columns, column
  // 3 needs column 4 above finished, and column 9 needs column 9.
  const uint32_t target = x + 1 < w - 1 ? x + 1 : w - 1;
  return slice->ctuXArray[y - 1] >= target;
}

// Under wppColMutex: the row a row thread runs next, marked running: the
// highest row with a CTU ready, an earlier one always first (it holds up
// the rows below it); a new row when a row context is free, its first CTU
// is ready and, with row QP control, the row its QP follows has ended.
// Null when nothing is ready.
RowEncCtx* PickWavefrontRow(SliceEncCtx* slice, uint32_t* rowOut) {
  const uint32_t w = static_cast<uint32_t>(slice->enc->ctuCols);
  const uint32_t lanes = slice->enc->params.wppThreadNum;
  for (uint32_t y = slice->firstActiveRow; y < slice->nextRowToStart; ++y) {
    RowEncCtx* row = slice->rowContextOf[y];
    if (row == nullptr || slice->rowRunning[y] != 0 || slice->rowEnded[y] != 0) continue;
    if (!WavefrontReady(slice, y, (row->nextCtuAddr - row->firstCtuAddr) % w)) continue;
    slice->rowRunning[y] = 1;
    *rowOut = y;
    return row;
  }
  const uint32_t y = slice->nextRowToStart;
  if (y >= slice->rowCount || slice->freeRowCount == 0 || !WavefrontReady(slice, y, 0)) return nullptr;
  // With row QP control and 4 threads, row 6 may start only after row 2 has ended, even if a
  // thread is idle.
  if (slice->rowQpOn != 0 && y >= lanes && slice->rowEnded[y - lanes] == 0) return nullptr;
  // Free contexts form a stack. The row is set up fully before the mutex is released, so no other
  // thread sees it half initialised.
  RowEncCtx* row = slice->freeRowContexts[--slice->freeRowCount];
  const uint32_t first = slice->firstCtuAddr + y * w;
  InitRowContext(row, first, first + w);
  row->nextCtuAddr = row->firstCtuAddr;
  BindDistortionKernels(row->ctu);
  slice->rowContextOf[y] = row;
  slice->rowRunning[y] = 1;
  ++slice->nextRowToStart;
  *rowOut = y;
  return row;
}

// Codes the row's CTUs while the row above lets it. kRowDone when the row
// has ended, kRowFailed, or 0 when it waits for the row above.
int32_t RunRowWhileReady(SliceEncCtx* slice, RowEncCtx* row, uint32_t y) {
  const uint32_t w = static_cast<uint32_t>(slice->enc->ctuCols);
  while (row->nextCtuAddr < row->endCtuAddr) {
    if (y > 0) {
      QZE_PthreadMutexLock(&slice->wppColMutex);
      // Failure is tested before readiness because a failed row publishes its column too and could
      // otherwise look finished to the row below.
      const bool failed = slice->rowStates[y - 1] == kRowFailed;
      const bool ready = WavefrontReady(slice, y, (row->nextCtuAddr - row->firstCtuAddr) % w);
      QZE_PthreadMutexUnLock(&slice->wppColMutex);
      if (failed) {
        row->rowState = kRowFailed;
        return kRowFailed;
      }
      // Returning 0 leaves nextCtuAddr at the CTU still to be coded, so whichever thread picks the
      // row next resumes exactly there.
      if (!ready) return 0;
    }
    PrepareRowCtu(row, row->nextCtuAddr);
    if (CodeRowCtu(row, true) != QZE_OK) return kRowFailed;
    ++row->nextCtuAddr;
  }
  row->rowState = kRowDone;
  return kRowDone;
}

}  // namespace

// Worker loop that several threads may run on the same slice. The mutex is held while choosing
// rows and updating the books, and released while coding. It ends when no rows are left or one has
// failed; a thread busy with a row leaves after that row returns.
void RunWavefrontRows(void* arg) {
  SliceEncCtx* slice = static_cast<SliceEncCtx*>(arg);
  QZE_PthreadMutexLock(&slice->wppColMutex);
  while (slice->wavefrontFailed == 0 && slice->rowsLeft != 0) {
    uint32_t y = 0;
    RowEncCtx* row = PickWavefrontRow(slice, &y);
    if (row == nullptr) {
      QZE_PthreadCondWait(&slice->wppColCv, &slice->wppColMutex);
      continue;
    }
    QZE_PthreadMutexUnLock(&slice->wppColMutex);
    const int32_t result = RunRowWhileReady(slice, row, y);
    QZE_PthreadMutexLock(&slice->wppColMutex);
    // Clearing the flag and looking for work again happen under the same lock. A column published
    // just after this row gave up is therefore noticed before the thread goes to sleep.
    slice->rowRunning[y] = 0;
    if (result == kRowDone) {
      slice->rowEnded[y] = 1;
      --slice->rowsLeft;
      slice->freeRowContexts[slice->freeRowCount++] = row;
      // Rows can be recorded as ended out of order, so the search start moves past the whole
      // finished run: with rows 0, 1 and 3 ended it stops at 2.
      while (slice->firstActiveRow < slice->rowCount && slice->rowEnded[slice->firstActiveRow] != 0) {
        ++slice->firstActiveRow;
      }
    } else if (result == kRowFailed) {
      // Marking this row as failed also covers one that stopped because of the row above, so the
      // failure passes down to rows still running.
      slice->rowStates[y] = kRowFailed;
      slice->wavefrontFailed = 1;
    }
    // Waiters are woken after every outcome: a context may have become free, a row may have ended
    // or become available again, or it may be time to leave the loop.
    QZE_PthreadCondNoticeAll(&slice->wppColCv);
  }
  QZE_PthreadMutexUnLock(&slice->wppColMutex);
}

}  // namespace qze
