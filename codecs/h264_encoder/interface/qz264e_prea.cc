// The stand-alone pre-analyser: an encoder context of which only the memory
// manager, the kernel table, the motion-vector cost tables and the
// half-size analysis are set up, with two half-size frames (the picture and
// its predecessor) exchanged before every picture and a padded copy of the
// luma plane for sizes that are not multiples of 16.
#include <cstdint>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/interface/qz264e_internal.h"
#include "codecs/h264_encoder/ratecontrol/qz264e_lowres.h"
#include "support/securec/securec.h"

namespace qz264e {

namespace {

// Estimates the intra and motion cost of pictures without encoding them, on a reduced encoder
// context. Creation checks the limits, allocates all buffers for the largest size and fills the
// analysis context. Each analysis call then picks or builds an aligned luma plane, swaps the two
// half-size frames, scales the new picture into the current one and computes its cost against the
// previous one. The result depends on that history, so pictures must be passed in order, and calls
// on one handle share its frames and copy buffer.
constexpr int32_t kPreaMaxMacroblocks = 32400;
constexpr int32_t kAlign = 16;
constexpr int32_t kQuality = 2;

// LogFxn must be non-null on entry, since every refusal is logged through it; IQZ264PreA_Create
// tests it first.
QZ264_ErrorCode CheckPreAInitParam(const QZ264PreA_InitParam* p) {
  const uint64_t u = p->pUserData;
  if (p->MallocFxn == nullptr) {
    p->LogFxn(u, QZ264E_LOG_ERROR, "CheckPreAInitParam : MallocFxn is null!\n");
    return QZ264E_ERR_NO_MALLOC_FXN;
  }
  if (p->FreeFxn == nullptr) {
    p->LogFxn(u, QZ264E_LOG_ERROR, "CheckPreAInitParam : FreeFxn is null!\n");
    return QZ264E_ERR_NO_FREE_FXN;
  }
  if (p->iMaxWidth < 64 || (p->iMaxWidth & 1) != 0) {
    p->LogFxn(u, QZ264E_LOG_ERROR, "CheckPreAInitParam : Invalid iMaxWidth : %d, it must be divided by 2!\n",
              p->iMaxWidth);
    return QZ264E_ERR_MAX_WIDTH;
  }
  if (p->iMaxHeight < 64 || (p->iMaxHeight & 1) != 0) {
    p->LogFxn(u, QZ264E_LOG_ERROR, "CheckPreAInitParam : Invalid iMaxHeight : %d, it must be divided by 2!\n",
              p->iMaxHeight);
    return QZ264E_ERR_MAX_HEIGHT;
  }
  const int64_t mbs = ((static_cast<int64_t>(p->iMaxWidth) + 15) / 16) * ((static_cast<int64_t>(p->iMaxHeight) + 15) / 16);
  // 3840 x 2160 gives 240 x 135 = 32400 macroblocks and just passes. The count is formed in 64
  // bits because neither dimension has an upper bound of its own.
  if (mbs > kPreaMaxMacroblocks) {
    p->LogFxn(u, QZ264E_LOG_ERROR, "CheckPreAInitParam : Invalid resolution %d x %d!\n", p->iMaxWidth, p->iMaxHeight);
    return QZ264E_ERR_MAX_HEIGHT;
  }
  return QZ264E_OK;
}

// Allocates one half-size frame from the memory manager. Failure is not reported here; the creator
// tests stMM.bSuccess once after all allocations.
void AllocLowresFrame(QZ264ENCODER* prea, QZ264E_LowresFrame* f) {
  const int64_t w = prea->iMaxWidthAligned;
  const int64_t h = prea->iMaxHeightAligned;
  // The mask rounds down to a multiple of 16 after the margin was added. For 1280 x 720 the stride
  // is 719 rounded to 704 and the row count 503 rounded to 496.
  const int64_t stride = (w / 2 + kAlign + 63) & -kAlign;
  const int64_t rows = (h / 2 + kAlign + 127) & -kAlign;
  f->pPlane = static_cast<uint8_t*>(QZ264E_MmMalloc(&prea->stMM, static_cast<uint32_t>(stride * rows), kAlign));
  // The vectors and, after them, the full-size row and column sums.
  const int64_t mbs = w * h / 256;
  // One block holds three int32_t arrays. 1280 x 720 needs 3600 vectors, 720 row sums and 1280
  // column sums, so 5600 * 4 = 22400 bytes.
  f->pMv = static_cast<int32_t*>(QZ264E_MmMalloc(&prea->stMM, static_cast<uint32_t>((mbs + w + h) * 4), kAlign));
  // These two point into the pMv block and are not allocations of their own, so they must not be
  // freed separately. A failed allocation leaves them null as well.
  f->pRowSum = f->pMv != nullptr ? f->pMv + mbs : nullptr;
  f->pColSum = f->pRowSum != nullptr ? f->pRowSum + h : nullptr;
}

void QZ264PreA_InitPreProc(QZ264ENCODER* prea) {
  QZ264E_LowresCtx& ctx = prea->stLowres;
  AllocLowresFrame(prea, &ctx.stCur);
  AllocLowresFrame(prea, &ctx.stRef);
  const int64_t w = prea->iMaxWidthAligned;
  const int64_t h = prea->iMaxHeightAligned;
  // The luma copy gets a margin beyond the aligned size: 1280 x 720 reserves 1344 x 784 bytes, of
  // which LumaSource fills 1280 x 720.
  const int64_t bytes = ((w + kAlign + 63) & -kAlign) * ((h + kAlign + 63) & -kAlign);
  prea->stPic.apCopy[0] = static_cast<uint8_t*>(QZ264E_MmMalloc(&prea->stMM, static_cast<uint32_t>(bytes), kAlign));
}

void QZ264PreA_SetPreProc(QZ264ENCODER* prea) {
  QZ264E_SetLowresCtx(&prea->stLowres, &prea->stKernel, &prea->stQuant, prea->iMaxWidthAligned / 2,
                      prea->iMaxHeightAligned / 2);
  // A count of zero marks that there is no predecessor yet, which makes the first picture be
  // costed like an IDR picture.
  prea->stLowres.llCalls = 0;
}

// The luma plane the analysis reads: the caller's, or the padded copy.
// Returns the plane (null when the single-block copy failed) and its stride.
const uint8_t* LumaSource(QZ264ENCODER* prea, const QZ264PreA_InArgs* in, int32_t* stride) {
  // The size is the one given at creation, so each picture must have exactly those dimensions,
  // with its luma rows packed at the unaligned width.
  const int32_t w = prea->iMaxWidth;
  const int32_t h = prea->iMaxHeight;
  const int32_t wa = prea->iMaxWidthAligned;
  uint8_t* copy = prea->stPic.apCopy[0];
  *stride = wa;
  if ((w & 15) == 0 && (h & 15) == 0) {
    // Luma must be 16-byte aligned and both chroma planes 8-byte aligned for the caller's buffer
    // to be used directly. A misaligned chroma plane alone already leads to the luma copy.
    const bool aligned = (reinterpret_cast<uintptr_t>(in->pucY) & 15) == 0 &&
                         (reinterpret_cast<uintptr_t>(in->pucU) & 7) == 0 &&
                         (reinterpret_cast<uintptr_t>(in->pucV) & 7) == 0;
    if (aligned) return in->pucY;
    // Width and aligned width are equal here, so the rows are contiguous on both sides and one
    // copy is enough.
    const size_t bytes = static_cast<size_t>(w) * h;
    if (memcpy_s(copy, bytes, in->pucY, bytes) != EOK) return nullptr;
    return copy;
  }
  QZ264E_LOG(prea, QZ264E_LOG_DEBUG, "Debug log : copy frame\n");
  const int32_t p = wa - w;
  const int32_t ha = prea->iMaxHeightAligned;
  const size_t cap = static_cast<size_t>(wa) * ha;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = copy + static_cast<size_t>(y) * wa;
    // The capacity shrinks by one aligned row per step, so it always describes the space left in
    // the aligned picture.
    if (memcpy_s(d, cap - static_cast<size_t>(y) * wa, in->pucY + static_cast<size_t>(y) * w,
                 static_cast<size_t>(w)) != EOK) {
      return copy;  // the analysis goes on with what was copied
    }
    // Repeats the last pixel of the row into the padding. A width of 1366 is aligned to 1376, so
    // 10 columns repeat pixel 1365.
    for (int32_t i = 0; i < p; ++i) d[w + i] = d[w - 1];
  }
  // Taken after the loop above, so the row already has its right padding and can be repeated
  // whole. A height of 1080 gets 8 more rows to reach 1088.
  const uint8_t* last = copy + static_cast<size_t>(h - 1) * wa;
  for (int32_t y = h; y < ha; ++y) {
    if (memcpy_s(copy + static_cast<size_t>(y) * wa, cap - static_cast<size_t>(y) * wa, last,
                 static_cast<size_t>(wa)) != EOK) {
      break;
    }
  }
  return copy;
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

// Builds the context and writes the handle only on success; on an error the caller's variable is
// unchanged.
QZ264_ErrorCode IQZ264PreA_Create(IQZ264PreA_HANDLE* phPreA, const QZ264PreA_InitParam* pstInitParam) {
  if (phPreA == nullptr || pstInitParam == nullptr) return QZ264E_ERR_ARG;
  if (pstInitParam->LogFxn == nullptr) return QZ264E_ERR_NO_LOG_FXN;
  const QZ264_ErrorCode check = CheckPreAInitParam(pstInitParam);
  if (check != QZ264E_OK) return check;
  const uint64_t user = pstInitParam->pUserData;
  QZ264ENCODER* prea = AllocObject(pstInitParam->MallocFxn, pstInitParam->FreeFxn, user);
  if (prea == nullptr) {
    pstInitParam->LogFxn(user, QZ264E_LOG_ERROR, "IQZ264E_Create : QZ264ENCODER handle malloc failed!\n");
    return QZ264E_ERR_MEMORY;
  }
  QZ264PreA_InitArch(prea, pstInitParam);
  prea->pUserData = user;
  prea->LogFxn = pstInitParam->LogFxn;
  prea->MallocFxn = pstInitParam->MallocFxn;
  prea->FreeFxn = pstInitParam->FreeFxn;
  prea->iMaxWidth = pstInitParam->iMaxWidth;
  prea->iMaxHeight = pstInitParam->iMaxHeight;
  prea->iMaxWidthAligned = (pstInitParam->iMaxWidth + 15) & -16;
  prea->iMaxHeightAligned = (pstInitParam->iMaxHeight + 15) & -16;
  prea->stParam.stCtrl.iQuality = kQuality;
  prea->uiCpuFlag = 0;
  prea->iAlign = kAlign;
  QZ264E_LOG(prea, QZ264E_LOG_INFO, "CPU             : 0x%x\n", prea->uiCpuFlag);
  QZ264E_LOG(prea, QZ264E_LOG_INFO, "Alignment       : %d\n", prea->iAlign);
  QZ264E_LOG(prea, QZ264E_LOG_INFO, "MaxWid(aligned) : %d\n", prea->iMaxWidthAligned);
  QZ264E_LOG(prea, QZ264E_LOG_INFO, "MaxHei(aligned) : %d\n", prea->iMaxHeightAligned);
  // The manager must be ready before the buffers are requested from it. The single bSuccess test
  // below then covers the allocations made up to that point, and the analysis context is filled
  // only once they have succeeded.
  QZ264E_InitMM(prea);
  QZ264PreA_InitPreProc(prea);
  QZ264E_InitQuantizer(prea);
  if (prea->stMM.bSuccess == 0) {
    QZ264E_LOG(prea, QZ264E_LOG_ERROR, "IQZ264E_Create : encoder buffers malloc failed!\n");
    // The buffers go first, because the manager that tracks them lives inside the object freed
    // next.
    QZ264E_DestroyMM(prea);
    FreeObject(prea->FreeFxn, user, prea);
    return QZ264E_ERR_MEMORY;
  }
  QZ264PreA_SetPreProc(prea);
  prea->uiState = STATE_CREATED;
  *phPreA = prea;
  return QZ264E_OK;
}

// Analyses one picture and writes two doubles to pdOut, the intra ratio and the motion value. On
// an error pdOut is not written.
QZ264_ErrorCode IQZ264_PreAnalyse(IQZ264PreA_HANDLE hPreA, const QZ264PreA_InArgs* pstInArgs, double* pdOut) {
  QZ264ENCODER* prea = hPreA;
  if (prea == nullptr) return QZ264E_ERR_HANDLE_NULL;
  if (pstInArgs == nullptr || pdOut == nullptr) {
    QZ264E_LOG(prea, QZ264E_LOG_ERROR, "IQZ264_PreAnalyse : input/output args is NULL!\n");
    return QZ264E_ERR_ARG;
  }
  if (prea->uiState != STATE_CREATED) return QZ264E_ERR_HANDLE_STATE;
  if (pstInArgs->isIdr >= 2) {
    QZ264E_LOG(prea, QZ264E_LOG_ERROR, "IQZ264_PreAnalyse : input args isIdr =%d is error!\n", pstInArgs->isIdr);
    return QZ264E_ERR_ARG;
  }
  if (pstInArgs->pucY == nullptr || pstInArgs->pucU == nullptr || pstInArgs->pucV == nullptr) {
    QZ264E_LOG(prea, QZ264E_LOG_ERROR, "IQZ264_PreAnalyse : input YUV Addresses is NULL!\n");
    return QZ264E_ERR_NULL_PLANE;
  }
  int32_t stride = 0;
  const uint8_t* luma = LumaSource(prea, pstInArgs, &stride);
  // Tested before the frames are swapped, so a failed copy leaves the history as it was.
  if (luma == nullptr) return QZ264E_ERR_MEMORY;
  QZ264E_LowresCtx& ctx = prea->stLowres;
  // Swaps the frame descriptors, not the pixels: the last picture becomes the reference, and the
  // buffers of the one before it are overwritten next.
  const QZ264E_LowresFrame t = ctx.stCur;
  ctx.stCur = ctx.stRef;
  ctx.stRef = t;
  GetLowreFrame(&prea->stKernel, luma, stride, &ctx);
  // The flag is 1 for the first picture and for an IDR picture. The counter is raised only
  // afterwards, since this test needs the number of earlier pictures.
  H264PreA_FrameCost(&ctx, &prea->stKernel, ctx.llCalls == 0 || pstInArgs->isIdr == 1 ? 1 : 0);
  ++ctx.llCalls;
  pdOut[0] = ctx.dIntraRatio;
  pdOut[1] = ctx.dMotion;
  return QZ264E_OK;
}

QZ264_ErrorCode IQZ264PreA_Delete(IQZ264PreA_HANDLE hPreA) {
  QZ264ENCODER* prea = hPreA;
  if (prea == nullptr) return QZ264E_ERR_HANDLE_NULL;
  if (!IsLive(prea->uiState)) return QZ264E_ERR_HANDLE_STATE;
  prea->uiState = STATE_DELETED;
  // The user value and the free callback are copied out because they are stored in the object that
  // is about to be freed.
  const uint64_t user = prea->pUserData;
  QZ264E_FreeFxn freeFxn = prea->FreeFxn;
  QZ264E_DestroyMM(prea);
  FreeObject(freeFxn, user, prea);
  return QZ264E_OK;
}
