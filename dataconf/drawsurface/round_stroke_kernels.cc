/*
 * Computes how strongly one stroke segment covers each pixel of a row and picks the implementation
 * that callers run. The table is filled on the first call of its accessor and then shared, so the
 * processor is queried once. The ranged plain loop also finishes the vector entries' rows, so a
 * change to its arithmetic must be made in those entries too.
 */
#include "dataconf/drawsurface/round_stroke_kernels.h"

#include <algorithm>
#include <cmath>

#include "support/simd/cpu_features.h"

namespace drawsurface {
namespace {

RoundStrokeKernels ChooseKernels() {
  RoundStrokeKernels kernels;
  kernels.cover = &round_stroke_cover_plain;
  const uint32_t features = rtc_simd::SimdFeatures();
#if RTC_SIMD_X86
  // Later checks overwrite earlier choices, so AVX2 wins over SSE2.
  if (rtc_simd::SimdHas(features, rtc_simd::kSimdSse2)) kernels.cover = &round_stroke_cover_sse2;
  if (rtc_simd::SimdHas(features, rtc_simd::kSimdAvx2)) kernels.cover = &round_stroke_cover_avx2;
#endif
  if (rtc_simd::SimdHas(features, rtc_simd::kSimdNeon)) kernels.cover = &round_stroke_cover_neon;
  return kernels;
}

}  // namespace

void round_stroke_cover_plain(const RoundStrokeRow& row, uint8_t* cover, int32_t count) {
  round_stroke_cover_plain_from(row, cover, 0, count);
}

void round_stroke_cover_plain_from(const RoundStrokeRow& row, uint8_t* cover, int32_t first,
                                   int32_t count) {
  const float along_dy = row.dy * row.ey;
  for (int32_t i = first; i < count; ++i) {
    const float dx = row.dx0 + static_cast<float>(i);
    const float t = std::min(1.0f, std::max(0.0f, (dx * row.ex + along_dy) * row.inverse_length2));
    const float ox = dx - t * row.ex;
    const float oy = row.dy - t * row.ey;
    const float distance = std::sqrt(ox * ox + oy * oy);
    // With outer 2.5 and distance 2.0 this gives 127.5 + 0.5, stored as 128.
    const float level = std::min(255.0f, std::max(0.0f, (row.outer - distance) * 255.0f + 0.5f));
    cover[i] = std::max(cover[i], static_cast<uint8_t>(static_cast<int32_t>(level)));
  }
}

const RoundStrokeKernels& round_stroke_kernels() {
  static const RoundStrokeKernels kernels = ChooseKernels();
  return kernels;
}

}  // namespace drawsurface
