/*
 * Turns a block position and a packed vector into a predicted block. CompensationY and
 * CompensationC look up the reference planes, move to the CU's position and hand over to the
 * per-block predictors, which split the vector into a whole-sample offset and a fraction that
 * selects the kernel. The predictors do not check the vector, so callers keep it within
 * GetMvLimits first, by test or by ClampMv.
 */
#include "codecs/screen_encoder/h265encoder/motion_compensation.h"

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

// Limits are relative to the block, so they hold only for this position and size. At maxX the
// block's right edge lies exactly reach samples beyond the picture; the factor 4 converts samples
// to quarter samples.
MvLimits GetMvLimits(const CtuEncodeContext* ctu, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t reach = kMvReach;
  MvLimits l;
  l.minX = (-reach - x) * 4;
  l.maxX = (ctu->picWidth + reach - w - x) * 4;
  l.minY = (-reach - y) * 4;
  l.maxY = (ctu->picHeight + reach - h - y) * 4;
  return l;
}

int32_t ClampMv(const MvLimits& l, int32_t mv) {
  int32_t x = MvX(mv);
  int32_t y = MvY(mv);
  if (x >= l.maxX) x = l.maxX;
  if (x <= l.minX) x = l.minX;
  if (y >= l.maxY) y = l.maxY;
  if (y <= l.minY) y = l.minY;
  return PackMv(x, y);
}

bool GetRefPlanes(const CtuEncodeContext* ctu, int32_t refIdx, RefPlanes* out) {
  const FrameEncCtx* frame = ctu->frame;
  // The index is checked against both the frame's active count and the array size before the list
  // is read; on failure out is left untouched.
  if (refIdx < 0 || refIdx >= frame->refNum[0] || refIdx >= kMaxRefList) return false;
  const RecFrameBuffer* ref = frame->refList[0][refIdx];
  if (ref == nullptr) return false;
  out->y = ref->planes.origin[0];
  out->u = ref->planes.origin[1];
  out->v = ref->planes.origin[2];
  out->strideY = ref->planes.stride[0];
  // One chroma stride serves both planes, so Cr must be laid out with the stride of Cb.
  out->strideC = ref->planes.stride[1];
  return true;
}

void PredInterLuma(uint32_t row, const uint8_t* ref, int32_t refStride, uint8_t* dst,
                   int32_t dstStride, int32_t sizeIdx, int32_t w, int32_t h, int32_t mv) {
  const int32_t mx = MvX(mv);
  const int32_t my = MvY(mv);
  // The shift rounds down and the mask keeps a non-negative fraction, so negative vectors split
  // correctly: -3 gives whole sample -1 and fraction 1, that is -1 + 1/4 = -3/4.
  const uint8_t* src = ref + static_cast<int64_t>(my >> 2) * refStride + (mx >> 2);
  // The horizontal fraction is the major index: a purely horizontal half position is entry 8, a
  // purely vertical one entry 2.
  g_wrapLumaInterpPosXYKernel[row][4 * (mx & 3) + (my & 3)][sizeIdx](src, refStride, dst,
                                                                      dstStride, w, h);
}

void PredInterLumaWithChromaTaps(uint32_t row, const uint8_t* ref, int32_t refStride,
                                 uint8_t* dst, int32_t dstStride, int32_t sizeIdx, int32_t w,
                                 int32_t h, int32_t mv) {
  const int32_t mx = MvX(mv);
  const int32_t my = MvY(mv);
  // The chroma kernels count fractions in eighths, so a quarter-sample fraction of 3 becomes 6.
  // The whole-sample part is still that of luma.
  const int32_t fx = 2 * (mx & 3);
  const int32_t fy = 2 * (my & 3);
  const uint8_t* src = ref + static_cast<int64_t>(my >> 2) * refStride + (mx >> 2);
  if (fx == 0 && fy == 0) {
    g_wrapCopyPixelKernel[row][sizeIdx](src, refStride, dst, dstStride, w, h);
  } else if (fy == 0) {
    g_wrapChromaInterpPosX0Kernel[row][sizeIdx](src, refStride, dst, dstStride, fx, w, h);
  } else if (fx == 0) {
    g_wrapChromaInterpPos0YKernel[row][sizeIdx](src, refStride, dst, dstStride, fy, w, h);
  } else {
    g_wrapChromaInterpPosXYKernel[row][sizeIdx](src, refStride, dst, dstStride, fx, fy, w, h);
  }
}

void PredInterChroma(uint32_t row, const uint8_t* ref, int32_t refStride, uint8_t* dst,
                     int32_t dstStride, int32_t sizeIdx, int32_t w, int32_t h, int32_t mv) {
  const int32_t mx = MvX(mv);
  const int32_t my = MvY(mv);
  // Chroma has half the luma resolution, so the same number counts eighths of a chroma sample. A
  // component of 13 is 3 1/4 luma samples, or whole sample 1 and fraction 5 here (1 5/8).
  const int32_t fx = mx & 7;
  const int32_t fy = my & 7;
  const uint8_t* src = ref + static_cast<int64_t>(my >> 3) * refStride + (mx >> 3);
  if (fx == 0 && fy == 0) {
    g_wrapChromaInterpPos00Kernel[row][sizeIdx](src, refStride, dst, dstStride, w, h);
  } else if (fy == 0) {
    g_wrapChromaInterpPosX0Kernel[row][sizeIdx](src, refStride, dst, dstStride, fx, w, h);
  } else if (fx == 0) {
    g_wrapChromaInterpPos0YKernel[row][sizeIdx](src, refStride, dst, dstStride, fy, w, h);
  } else {
    g_wrapChromaInterpPosXYKernel[row][sizeIdx](src, refStride, dst, dstStride, fx, fy, w, h);
  }
}

bool CompensationY(const CtuEncodeContext* ctu, const CuContext* cu, const MvField& motion,
                   uint8_t* dstY) {
  RefPlanes ref;
  if (!GetRefPlanes(ctu, motion.refIdx[0], &ref)) return false;
  const uint8_t* at = ref.y + static_cast<int64_t>(cu->pelY) * ref.strideY + cu->pelX;
  PredInterLuma(QZE_GetKernelType(), at, ref.strideY, dstY, cu->width, cu->sizeIdx, cu->width,
                cu->height, motion.mv[0]);
  return true;
}

bool CompensationC(const CtuEncodeContext* ctu, const CuContext* cu, const MvField& motion,
                   uint8_t* dstU, uint8_t* dstV) {
  RefPlanes ref;
  if (!GetRefPlanes(ctu, motion.refIdx[0], &ref)) return false;
  const uint32_t row = QZE_GetKernelType();
  // Halves the luma position for 4:2:0. The offset serves both planes and is widened to 64 bits
  // before multiplying by the stride.
  const int64_t offset = static_cast<int64_t>(cu->pelY >> 1) * ref.strideC + (cu->pelX >> 1);
  PredInterChroma(row, ref.u + offset, ref.strideC, dstU, cu->cwidth, cu->chromaSizeIdx,
                  cu->cwidth, cu->cheight, motion.mv[0]);
  PredInterChroma(row, ref.v + offset, ref.strideC, dstV, cu->cwidth, cu->chromaSizeIdx,
                  cu->cwidth, cu->cheight, motion.mv[0]);
  return true;
}

}  // namespace qze
