// The intra residual core. The reconstruction built here is the one a
// decoder builds from the coded levels (same dequantisation, same inverse
// transform), because later blocks predict from it: any difference would
// drift through the rest of the picture.
#include "codecs/screen_encoder/h265encoder/rdo.h"

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/entropy.h"
#include "codecs/screen_encoder/h265encoder/frame.h"
#include "codecs/screen_encoder/h265encoder/slice.h"
#include "codecs/screen_encoder/h265encoder/table.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

namespace {

constexpr int32_t kTransformBitDepth = 8;
// Rounding offsets of the quantiser in 1/512 of a step: about a third of a
// step in intra pictures, a sixth elsewhere.
constexpr int32_t kIntraQuantOffset = 171;
constexpr int32_t kInterQuantOffset = 85;

inline int32_t Log2Of(int32_t n) { return 31 - __builtin_clz(static_cast<uint32_t>(n)); }

int32_t ComponentQp(const CuContext* cu, int32_t comp) {
  if (comp == 0) return cu->qp;
  const PpsRecord& pps = cu->ctu->enc->pps;
  int32_t q = cu->qp + (comp == 1 ? pps.pps_cb_qp_offset : pps.pps_cr_qp_offset);
  q = q < 0 ? 0 : (q > 57 ? 57 : q);
  return ChromaQpFromLuma(q);
}

inline int16_t Clip16(int64_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Codes one block: residual, transform and quantisation, reconstruction
// into rec (prediction plus residual, or the prediction itself when no
// level survived). Answers the number of non-zero levels.
uint32_t CodeBlock(CuContext* cu, const uint8_t* org, int32_t orgStride, const uint8_t* pred,
                   int32_t predStride, uint8_t* rec, int32_t recStride, int16_t* resi,
                   int16_t* levels, int32_t comp, int32_t n, bool intraOffset) {
  const uint32_t k = QZE_GetKernelType();
  const int32_t s = Log2Of(n) - 2;
  g_wrapSubPixelKernel[k][s](org, orgStride, pred, predStride, resi, n, n, n);
  const uint32_t nonZero = TransformAndQuantizeTu(cu, resi, levels, true, intraOffset, comp, n);
  if (nonZero != 0) {
    g_wrapAddPixelKernel[k][s](pred, predStride, resi, n, rec, recStride, n, n);
  } else {
    g_wrapCopyPixelKernel[k][GetBlockSize(n, n)](pred, predStride, rec, recStride, n, n);
  }
  return nonZero;
}

uint64_t BlockSse(const uint8_t* org, int32_t orgStride, const uint8_t* rec, int32_t recStride,
                  int32_t n) {
  return g_wrapCalResiSquareSumKernel[QZE_GetKernelType()][Log2Of(n) - 2](org, orgStride, rec,
                                                                         recStride, n, n);
}

}  // namespace

uint32_t TransformAndQuantizeTu(const CuContext* cu, int16_t* resi, int16_t* levels,
                                bool intraBlock, bool intraOffset, int32_t comp, int32_t size) {
  const uint32_t k = QZE_GetKernelType();
  const int32_t s = g_convertToBit[size];
  const bool dst = size == 4 && comp == 0 && intraBlock;
  if (dst) {
    g_wrapTrDst4x4Kernel[k][0](resi, size, resi, size, kTransformBitDepth);
  } else {
    g_wrapTrDctKernel[k][s](resi, size, resi, size, kTransformBitDepth);
  }
  const int32_t qp = ComponentQp(cu, comp);
  const int32_t per = g_qpPer[qp];
  const int32_t rem = g_qpRem[qp];
  const int32_t shift = per - s + 19;
  const int32_t offset = (intraOffset ? kIntraQuantOffset : kInterQuantOffset) << (per - s + 10);
  uint32_t nonZero = 0;
  g_wrapQuantizeKernel[k][s](resi, size, levels, g_quantScales[rem], offset, shift, &nonZero, size);
  if (nonZero == 0) return 0;
  const int32_t scale = static_cast<int32_t>(g_invQuantScales[rem]) << per;
  if (!dst && nonZero == 1 && levels[0] != 0) {
    // A lone DC level: every residual sample is the same, so the inverse
    // transform reduces to one value (both stages' rounding folded in).
    const int16_t dc = Clip16(((int64_t{1} << s) + static_cast<int64_t>(scale) * levels[0]) >> (s + 1));
    resi[0] = dc;
    const int16_t value = static_cast<int16_t>((4 * static_cast<int32_t>(dc) + 260) >> 9);
    g_wrapInitBlockKernel[k][s](resi, size, value, size, size);
    return nonZero;
  }
  g_wrapInvQuantizeKernel[k][s](levels, size, resi, scale, s + 1, size);
  if (dst) {
    g_wrapInvTrDst4x4Kernel[k][0](resi, size, resi, size, kTransformBitDepth);
  } else {
    g_wrapInvTrDctKernel[k][s](resi, size, resi, size, kTransformBitDepth);
  }
  return nonZero;
}

void IntraRdo(CuContext* cu, int32_t pu, bool chroma) {
  CtuEncodeContext* ctu = cu->ctu;
  const bool intraOffset = IsIntraFrame(ctu->frameType);
  const uint8_t split = cu->tuSplit;
  if (!chroma) {
    const int32_t n = cu->partMode == kPartNxN ? cu->width / 2 : cu->width;
    const int32_t bx = (pu & 1) * n;
    const int32_t by = (pu >> 1) * n;
    const uint8_t* pred = ctu->intraPredCache[cu->lumaMode[pu]];
    uint8_t* rec = cu->rec + by * cu->width + bx;
    const uint8_t* org = ctu->orgY + cu->puX[pu] + cu->puY[pu] * kCtuSize;
    const uint32_t kernel = QZE_GetKernelType();
    if (cu->roughDist == 0) {
      g_wrapCopyPixelKernel[kernel][GetBlockSize(n, n)](pred, n, rec, cu->width, n, n);
      cu->cbfY[pu] = 0;
      cu->lumaSse = 0;
      if (pu == 0) cu->distortion = 0;
      return;
    }
    const uint32_t nonZero = CodeBlock(cu, org, kCtuSize, pred, n, rec, cu->width, ctu->resiY,
                                       CuCoeffMutable(cu, 0, pu), 0, n, intraOffset);
    cu->cbfY[pu] = static_cast<uint8_t>((nonZero != 0 ? 1 : 0) << split);
    const uint64_t sse = BlockSse(org, kCtuSize, rec, cu->width, n);
    cu->lumaSse = sse;
    cu->distortion = pu == 0 ? sse : cu->distortion + sse;
    return;
  }
  const int32_t n = cu->cwidth;
  const int32_t cx = cu->puX[0] >> ctu->enc->chromaShiftX;
  const int32_t cy = cu->puY[0] >> ctu->enc->chromaShiftY;
  const int32_t lumaArea = cu->width * cu->height;
  const uint32_t weight = ctu->slice->chromaDistWeightQ16;
  for (int32_t comp = 1; comp <= 2; ++comp) {
    uint8_t* cbf = comp == 1 ? cu->cbfU : cu->cbfV;
    const uint32_t sad = comp == 1 ? cu->sadCb : cu->sadCr;
    const uint8_t* pred = cu->pred + lumaArea + (comp - 1) * n * n;
    uint8_t* rec = cu->rec + lumaArea + (comp - 1) * n * n;
    const uint8_t* org = (comp == 1 ? ctu->orgU : ctu->orgV) + cy * (kCtuSize / 2) + cx;
    int16_t* resi = comp == 1 ? ctu->resiU : ctu->resiV;
    if (sad == 0) {
      // The prediction is exact: it is the reconstruction, and adds nothing
      // to the distortion.
      g_wrapCopyPixelKernel[QZE_GetKernelType()][cu->chromaSizeIdx](pred, n, rec, n, n, n);
      for (int32_t i = 0; i < 4; ++i) cbf[i] = 0;
      continue;
    }
    const uint32_t nonZero = CodeBlock(cu, org, kCtuSize / 2, pred, n, rec, n, resi,
                                       CuCoeffMutable(cu, comp, 0), comp, n, intraOffset);
    const uint8_t flag = nonZero == 0 ? 0 : (split != 0 ? 3 : 1);
    for (int32_t i = 0; i < 4; ++i) cbf[i] = flag;
    const uint64_t sse = BlockSse(org, kCtuSize / 2, rec, n, n);
    cu->distortion += (weight * sse + 0x8000) >> 16;
  }
}

}  // namespace qze
