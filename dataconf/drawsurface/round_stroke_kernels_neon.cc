#include <cmath>
#include <cstring>

#include "dataconf/drawsurface/round_stroke_kernels.h"
#include "support/simd/neon.h"

namespace drawsurface {
namespace {

// Correctly rounded square roots, as the plain loop's std::sqrt. The
// emulation of this SIMDe release has no vector square root: there it is
// taken lane by lane.
float32x4_t SquareRoot(float32x4_t v) {
#if RTC_NEON_NATIVE && defined(__aarch64__)
  return vsqrtq_f32(v);
#else
  float lanes[4];
  vst1q_f32(lanes, v);
  for (float& lane : lanes) lane = std::sqrt(lane);
  return vld1q_f32(lanes);
#endif
}

}  // namespace

// Four pixels a step; the last one to three go through the plain loop,
// which does the same operations.
void round_stroke_cover_neon(const RoundStrokeRow& row, uint8_t* cover, int32_t count) {
  const float32x4_t ex = vdupq_n_f32(row.ex);
  const float32x4_t ey = vdupq_n_f32(row.ey);
  const float32x4_t dy = vdupq_n_f32(row.dy);
  const float32x4_t dx0 = vdupq_n_f32(row.dx0);
  const float32x4_t along_dy = vdupq_n_f32(row.dy * row.ey);
  const float32x4_t inverse = vdupq_n_f32(row.inverse_length2);
  const float32x4_t outer = vdupq_n_f32(row.outer);
  const float32x4_t zero = vdupq_n_f32(0.0f);
  const float32x4_t one = vdupq_n_f32(1.0f);
  const float32x4_t full = vdupq_n_f32(255.0f);
  const float32x4_t half = vdupq_n_f32(0.5f);
  const int32_t first_lanes[4] = {0, 1, 2, 3};
  int32x4_t index = vld1q_s32(first_lanes);
  const int32x4_t step = vdupq_n_s32(4);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4, index = vaddq_s32(index, step)) {
    const float32x4_t dx = vaddq_f32(dx0, vcvtq_f32_s32(index));
    const float32x4_t along = vmulq_f32(vaddq_f32(vmulq_f32(dx, ex), along_dy), inverse);
    const float32x4_t t = vminq_f32(one, vmaxq_f32(zero, along));
    const float32x4_t ox = vsubq_f32(dx, vmulq_f32(t, ex));
    const float32x4_t oy = vsubq_f32(dy, vmulq_f32(t, ey));
    const float32x4_t distance = SquareRoot(vaddq_f32(vmulq_f32(ox, ox), vmulq_f32(oy, oy)));
    const float32x4_t level = vminq_f32(
        full, vmaxq_f32(zero, vaddq_f32(vmulq_f32(vsubq_f32(outer, distance), full), half)));
    const uint16x4_t narrow = vmovn_u32(vreinterpretq_u32_s32(vcvtq_s32_f32(level)));
    const uint8x8_t levels = vmovn_u16(vcombine_u16(narrow, narrow));
    uint32_t word = 0;
    std::memcpy(&word, cover + i, 4);
    const uint8x8_t old = vreinterpret_u8_u32(vdup_n_u32(word));
    word = vget_lane_u32(vreinterpret_u32_u8(vmax_u8(old, levels)), 0);
    std::memcpy(cover + i, &word, 4);
  }
  round_stroke_cover_plain_from(row, cover, i, count);
}

}  // namespace drawsurface
