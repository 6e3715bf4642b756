/*
 * Installs the x86 kernels by overwriting function pointers in a kernel table, with KernelFillX86
 * choosing how far to go from the feature bits. Later sets replace slots of earlier ones, so the
 * order of the calls decides which kernel stays. A slot that no set assigns keeps its previous
 * pointer. Builds without x86 SIMD get empty functions of the same names, so callers need no
 * conditionals.
 */
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"

#include "support/simd/cpu_features.h"

namespace qz264e {

#if RTC_SIMD_X86

void InitX86Sse2(KernelFxnTable* t) {
  t->quant.quant_4x4 = QuantX86Sse2_4x4;
  t->quant.quant_8x8 = QuantX86Sse2_8x8;
  t->quant.quant_4x4x4 = QuantX86Sse2_4x4x4;
  t->quant.decimate_score15 = DecimateX86Sse2_15;
  t->quant.decimate_score16 = DecimateX86Sse2_16;
  t->quant.decimate_score64 = DecimateX86Sse2_64;
  t->plane_profiles = PlaneProfilesX86Sse2;
  t->profile_error = ProfileErrorX86Sse2;
  t->dct.sub4x4_dct = SubDctX86Sse2_4x4;
  t->dct.sub8x8_dct = SubDctX86Sse2_8x8;
  t->dct.sub16x16_dct = SubDctX86Sse2_16x16;
  t->mc.mc_hv20 = McX86Sse2_Hv20;
  t->mc.mc_hv02 = McX86Sse2_Hv02;
  t->mc.mc_hv22 = McX86Sse2_Hv22;
  t->mc.mc_chroma = McX86Sse2_Chroma;
  PixelFillX86Sse2(&t->pixel);
  AvgFillX86Sse2(&t->mc);
  t->deblock.deblock_v_luma = DeblockX86Sse2_VLuma;
  t->deblock.deblock_v_chroma = DeblockX86Sse2_VChroma;
  t->mc.store_interleave_chroma = StoreInterleaveX86Sse2;
  t->mc.load_deinterleave_chroma_fenc = LoadDeinterleaveFencX86Sse2;
  t->mc.load_deinterleave_chroma_fdec = LoadDeinterleaveFdecX86Sse2;
}

void InitX86Ssse3(KernelFxnTable* /*t*/) {}

// Has to run after InitX86Sse2, which would otherwise put its own kernels back in these slots.
// Slots not named here, such as quant_4x4, stay with the SSE2 kernel.
void InitX86Avx2(KernelFxnTable* t) {
  t->quant.quant_8x8 = QuantX86Avx2_8x8;
  t->quant.quant_4x4x4 = QuantX86Avx2_4x4x4;
  t->mc.mc_hv22 = McX86Avx2_Hv22;
  t->profile_error = ProfileErrorX86Avx2;
}

// The first missing set ends the fill: features with SSE2 and AVX2 but no SSSE3 stop at the SSE2
// kernels.
void KernelFillX86(KernelFxnTable* t, uint32_t features) {
  if (!rtc_simd::SimdHas(features, rtc_simd::kSimdSse2)) return;
  InitX86Sse2(t);
  if (!rtc_simd::SimdHas(features, rtc_simd::kSimdSsse3)) return;
  InitX86Ssse3(t);
  if (!rtc_simd::SimdHas(features, rtc_simd::kSimdAvx2)) return;
  InitX86Avx2(t);
}

#else

void InitX86Sse2(KernelFxnTable* /*t*/) {}
void InitX86Ssse3(KernelFxnTable* /*t*/) {}
void InitX86Avx2(KernelFxnTable* /*t*/) {}
void KernelFillX86(KernelFxnTable* /*t*/, uint32_t /*features*/) {}

#endif

}  // namespace qz264e
