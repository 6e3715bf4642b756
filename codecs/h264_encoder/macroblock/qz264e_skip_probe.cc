// The P-skip probe: predicts the macroblock at its skip vector and checks,
// test by test, whether its residual would quantise away: the luma as one
// transformed macroblock against the decimation score of an inter
// macroblock, then each chroma plane by its energy, its DC and, when the
// energy is large, its AC decimation score. It stops at the first test that
// fails.
#include <cstdint>

#include "codecs/h264_encoder/analysis/qz264e_me.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb_common.h"

namespace qz264e {

namespace {

constexpr int32_t kLumaSkipScore = 6;    // a luma score that refuses skip
constexpr int32_t kChromaSkipScore = 7;  // a chroma plane's AC score that refuses skip

// The luma test: false as soon as the summed decimation score reaches 6.
bool LumaQuantisesAway(QZ264ENCODER* enc) {
  const KernelFxnTable& k = enc->stKernel;
  const int32_t qp = enc->stMb.iQp;
  int16_t(*dct)[16] = enc->stMbBuf.aDct4;
  k.dct.sub16x16_dct(dct, enc->stMbBuf.aFenc + FENC_Y, enc->stMbBuf.aFdec + FDEC_Y);
  int32_t score = 0;
  alignas(16) int16_t levels[16];
  for (int32_t q = 0; q < 4; ++q) {
    const int32_t flags = k.quant.quant_4x4x4(dct + 4 * q, enc->stQuant.pMf4[QUANT_INTER_Y][qp],
                                              enc->stQuant.pBias4[QUANT_INTER_Y][qp]);
    for (int32_t i = 0; i < 4; ++i) {
      if (((flags >> i) & 1) == 0) continue;
      k.zigzag.zigzag_scan_4x4_frame(levels, dct[4 * q + i]);
      score += k.quant.decimate_score16(levels);
      if (score >= kLumaSkipScore) return false;
    }
  }
  return true;
}

// The test of one chroma plane p (0 Cb, 1 Cr) against threshold t.
bool ChromaQuantisesAway(QZ264ENCODER* enc, int32_t p, int32_t t) {
  const KernelFxnTable& k = enc->stKernel;
  const uint8_t* fenc = enc->stMbBuf.aFenc + (p == 0 ? FENC_U : FENC_V);
  const uint8_t* fdec = enc->stMbBuf.aFdec + (p == 0 ? FDEC_U : FDEC_V);
  const int32_t ssd = k.pixel.ssd[PIXEL_8x8](fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
  if (ssd < t) return true;
  const int32_t cat = p == 0 ? QUANT_INTER_CB : QUANT_INTER_CR;
  const int32_t cqp = enc->stMb.iChromaQp;
  int16_t dc[4];
  k.dct.sub8x8_dct_dc(dc, fenc, fdec);
  if (k.quant.quant_2x2_dc(dc, DcMf(enc, cat, cqp), DcBias(enc, cat, cqp)) != 0) return false;
  if (ssd < 4 * t) return true;
  int16_t(*dct)[16] = enc->stMbBuf.aDct4;
  k.dct.sub8x8_dct(dct, fenc, fdec);
  for (int32_t i = 0; i < 4; ++i) dct[i][0] = 0;
  const int32_t flags = k.quant.quant_4x4x4(dct, enc->stQuant.pMf4[cat][cqp], enc->stQuant.pBias4[cat][cqp]);
  int32_t score = 0;
  alignas(16) int16_t levels[16];
  for (int32_t i = 0; i < 4; ++i) {
    if (((flags >> i) & 1) == 0) continue;
    k.zigzag.zigzag_scan_4x4_frame(levels, dct[i]);
    levels[0] = 0;
    score += k.quant.decimate_score15(levels);
    if (score >= kChromaSkipScore) return false;
  }
  return true;
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

bool QZ264E_SkipMvUsable(const QZ264ENCODER* enc) {
  const int16_t* r = enc->stMbAna.aMvRange;
  const int16_t* mv = enc->stAnalysis.stInter.aMvSkip;
  for (int32_t k = 0; k < 2; ++k) {
    if (mv[k] < r[MVR_Y * k + MVR_CLIP_MIN] || mv[k] > r[MVR_Y * k + MVR_CLIP_MAX]) return false;
  }
  return true;
}

int32_t QZ264E_ProbeSkipMbP(QZ264ENCODER* enc) {
  // A skip vector outside the limits would have to be clipped, and the
  // decoder predicts from the vector as it stands: such a macroblock is not
  // skipped (the standard's P skip has no vector of its own to correct it).
  if (!QZ264E_SkipMvUsable(enc)) return 0;
  QZ264E_MotionBlock* b = &enc->astMotionBlock[MOTION_BLOCK_16x16];
  QZ264E_DecFrame* ref = QZ264E_RefFrame(enc);
  if (ref == nullptr) return 0;
  const int16_t saved[2] = {b->aMv[0], b->aMv[1]};
  const int16_t* skip = enc->stAnalysis.stInter.aMvSkip;
  b->aMv[0] = skip[0];
  b->aMv[1] = skip[1];
  QZ264E_SetRefPlanes(enc, b, ref);
  QZ264E_McLuma_FQMC(enc, b, b->pRec);
  if (enc->stParam.stCtrl.iSkipMode == 1) return 1;
  int32_t result = 0;
  if (LumaQuantisesAway(enc)) {
    if (b->aMv[0] != 0 || b->aMv[1] != 0) {
      b->pfMcChroma(b->pRecCb, b->pRecCr, FDEC_STRIDE, b->pRefChroma, b->iChromaStride, b->aMv[0], b->aMv[1], 8, 8);
    } else {
      enc->stKernel.mc.load_deinterleave_chroma_fdec(b->pRecCb, b->pRefChroma, b->iChromaStride, 8);
    }
    const int32_t cqp = enc->stMb.iChromaQp;
    const int32_t t = (QZ264_Tab_CHROMA_LAMBDA[cqp] + 32) >> 6;
    result = ChromaQuantisesAway(enc, 0, t) && ChromaQuantisesAway(enc, 1, t) ? 1 : 0;
  }
  b->aMv[0] = saved[0];
  b->aMv[1] = saved[1];
  return result;
}
