// Motion compensation of P macroblocks: the luma of a partition from the
// reference's full and half-sample planes (every quarter sample the
// rounded mean of its two nearest full or half samples, as the standard
// interpolates), the variant that first fills the half samples it reads,
// and the chroma of the macroblock from the interleaved reference chroma.
#include <cstdint>

#include "codecs/h264_encoder/analysis/qz264e_me.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb.h"

namespace qz264e {

namespace {

// Planes averaged at each quarter position, by 4 * (y & 3) + (x & 3).
constexpr uint8_t kFirstPlane[16] = {0, 1, 1, 1, 0, 1, 1, 1, 2, 3, 3, 3, 0, 1, 1, 1};
constexpr uint8_t kSecondPlane[16] = {0, 0, 0, 0, 2, 2, 3, 2, 2, 2, 3, 2, 2, 2, 3, 2};

// What the half-sample fill computes for a source: nothing, horizontal
// half samples (17 x 16), vertical ones (16 x 16) or centre ones (17 x 17).
enum Fill : uint8_t { FILL_NONE, FILL_H, FILL_V, FILL_C };
constexpr Fill kFirstFill[16] = {FILL_NONE, FILL_H, FILL_H, FILL_H, FILL_NONE, FILL_H, FILL_H, FILL_H,
                                 FILL_V,    FILL_C, FILL_C, FILL_C, FILL_NONE, FILL_H, FILL_H, FILL_H};
constexpr Fill kSecondFill[16] = {FILL_NONE, FILL_NONE, FILL_NONE, FILL_NONE, FILL_V, FILL_V, FILL_C, FILL_V,
                                  FILL_V,    FILL_V,    FILL_C,    FILL_V,    FILL_V, FILL_V, FILL_C, FILL_V};

struct Sources {
  int32_t q;
  int64_t first;   // offsets from the planes' partition position
  int64_t second;
  bool averaged;  // quarter positions average two sources
};

Sources Locate(const QZ264E_MotionBlock* b) {
  const int32_t x = b->aMv[0];
  const int32_t y = b->aMv[1];
  Sources s;
  s.q = 4 * (y & 3) + (x & 3);
  const int64_t offset = static_cast<int64_t>(y >> 2) * b->iStride + (x >> 2);
  s.first = offset + ((y & 3) == 3 ? b->iStride : 0);
  s.averaged = ((x | y) & 1) != 0;
  s.second = offset + ((x & 3) == 3 ? 1 : 0);
  return s;
}

void FillAt(QZ264ENCODER* enc, const QZ264E_MotionBlock* b, Fill fill, int64_t o) {
  const PixelMcFxn& mc = enc->stKernel.mc;
  const uint8_t* src = b->apRef[0] + o;
  const int32_t s = b->iStride;
  switch (fill) {
    case FILL_H: mc.mc_hv20(src, s, b->apRef[1] + o, s, b->iWidth + 1, b->iHeight); break;
    case FILL_V: mc.mc_hv02(src, s, b->apRef[2] + o, s, b->iWidth, b->iHeight); break;
    case FILL_C: mc.mc_hv22(src, s, b->apRef[3] + o, s, b->iWidth + 1, b->iHeight + 1); break;
    default: break;
  }
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void QZ264E_McLuma(const QZ264E_MotionBlock* b, uint8_t* dst) {
  const Sources s = Locate(b);
  const uint8_t* first = b->apRef[kFirstPlane[s.q]] + s.first;
  if (!s.averaged) {
    b->pfCopy(dst, FDEC_STRIDE, first, b->iStride, b->iHeight);
    return;
  }
  b->pfAvg(dst, FDEC_STRIDE, first, b->iStride, b->apRef[kSecondPlane[s.q]] + s.second, b->iStride, 32);
}

void QZ264E_McLuma_FQMC(QZ264ENCODER* enc, const QZ264E_MotionBlock* b, uint8_t* dst) {
  if (!b->bHalfPelFull && ((b->aMv[0] | b->aMv[1]) & 3) != 0) {
    const Sources s = Locate(b);
    FillAt(enc, b, kFirstFill[s.q], s.first);
    if (s.averaged) FillAt(enc, b, kSecondFill[s.q], s.second);
  }
  QZ264E_McLuma(b, dst);
}

void QZ264E_SetRefPlanes(QZ264ENCODER* enc, QZ264E_MotionBlock* b, QZ264E_DecFrame* f) {
  const QZ264E_MbState& mb = enc->stMb;
  const int64_t stride = enc->stGeom.iRecStride;
  const int64_t luma = (16 * static_cast<int64_t>(mb.iMbY) + LUMA_BORDER) * stride + 16 * mb.iMbX + LUMA_BORDER;
  const int64_t chroma =
      (8 * static_cast<int64_t>(mb.iMbY) + CHROMA_BORDER_ROWS) * stride + 16 * mb.iMbX + LUMA_BORDER;
  for (int32_t p = 0; p < 4; ++p) b->apRef[p] = f->apLuma[p] + luma + b->iLumaOffset;
  b->pRefChroma = f->pChroma + chroma + b->iChromaOffset;
  b->bHalfPelFull = f->bHalfPelFull;
}

void QZ264E_MbMcP(QZ264ENCODER* enc) {
  const QZ264E_MotionBlock* b = &enc->astMotionBlock[MOTION_BLOCK_16x16];
  QZ264E_McLuma(b, b->pRec);
  if (b->aMv[0] != 0 || b->aMv[1] != 0) {
    b->pfMcChroma(b->pRecCb, b->pRecCr, FDEC_STRIDE, b->pRefChroma, b->iChromaStride, b->aMv[0], b->aMv[1], 8, 8);
  } else {
    enc->stKernel.mc.load_deinterleave_chroma_fdec(b->pRecCb, b->pRefChroma, b->iChromaStride, 8);
  }
}
