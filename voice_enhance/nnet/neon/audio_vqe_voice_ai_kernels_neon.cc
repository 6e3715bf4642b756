// NEON versions of the model-stage kernels: four columns (or bins) per step,
// with the lane order and the operations of the plain versions, so that the
// results agree bit for bit.
#include <cmath>
#include <cstdint>

#include "support/simd/neon.h"
#include "voice_enhance/kernels/audio_vqe_voice_math_inl.h"
#include "voice_enhance/kernels/neon/audio_vqe_voice_neon_inl.h"
#include "voice_enhance/nnet/audio_vqe_voice_ai_kernels.h"

namespace {

// These three have to equal the constants of the plain kernels, or the two tables stop agreeing
// bit for bit.
constexpr float kNeonTinyScale = 2.2e-16f;
constexpr float kNeonEmptyScale = 0.1f;
constexpr float kNeonEps = 2.2e-16f;

// Adds the lanes in the pairs the plain loops use, (0 + 1) + (2 + 3); another grouping could round
// differently.
float LaneSum(float32x4_t v) {
  return (vgetq_lane_f32(v, 0) + vgetq_lane_f32(v, 1)) +
         (vgetq_lane_f32(v, 2) + vgetq_lane_f32(v, 3));
}

// One row; four rows share nothing but their input, so the outer loop just
// walks the rows.
float DotNeon(const float* row, const float* x, uint32_t cols) {
  float32x4_t acc = vdupq_n_f32(0.0f);
  uint32_t c = 0;
  for (; c + 4 <= cols; c += 4) {
    // Multiply and add stay separate steps. A fused multiply-add rounds once instead of twice and
    // could differ from the plain loop in the last bit.
    acc = vaddq_f32(acc, vmulq_f32(vld1q_f32(row + c), vld1q_f32(x + c)));
  }
  float s = LaneSum(acc);
  for (; c < cols; ++c) s = s + row[c] * x[c];
  return s;
}

void MatVecF32Neon(const float* w, uint32_t rows, uint32_t cols, const float* x, float* y) {
  uint32_t r = 0;
  for (; r + 4 <= rows; r += 4) {
    const float* base = w + static_cast<uint64_t>(r) * cols;
    y[r] = DotNeon(base, x, cols);
    y[r + 1] = DotNeon(base + cols, x, cols);
    // The row offsets are widened to 64 bits before multiplying, as in the plain version, so they
    // cannot wrap for large matrices.
    y[r + 2] = DotNeon(base + 2 * static_cast<uint64_t>(cols), x, cols);
    y[r + 3] = DotNeon(base + 3 * static_cast<uint64_t>(cols), x, cols);
  }
  for (; r < rows; ++r) y[r] = DotNeon(w + static_cast<uint64_t>(r) * cols, x, cols);
}

void MatVecS8Neon(const int8_t* w, uint32_t rows, uint32_t cols, const int8_t* x, int32_t* y) {
  for (uint32_t r = 0; r < rows; ++r) {
    const int8_t* row = w + static_cast<uint64_t>(r) * cols;
    int32x4_t acc = vdupq_n_s32(0);
    uint32_t c = 0;
    // Eight columns per step are allowed here, unlike in the float kernel, because integer sums
    // are exact in any order as long as they fit 32 bits.
    for (; c + 8 <= cols; c += 8) {
      // Products of two 8-bit values fit 16 bits; pairs are widened to 32.
      acc = vpadalq_s16(acc, vmull_s8(vld1_s8(row + c), vld1_s8(x + c)));
    }
    int32_t s = vgetq_lane_s32(acc, 0) + vgetq_lane_s32(acc, 1) + vgetq_lane_s32(acc, 2) +
                vgetq_lane_s32(acc, 3);
    for (; c < cols; ++c) s += static_cast<int32_t>(row[c]) * x[c];
    y[r] = s;
  }
}

float QuantizeS8Neon(const float* x, uint32_t count, int8_t* out) {
  // Starting both extremes at 0 keeps zero inside the range: for values that are all positive the
  // low end stays 0 and q is the largest value / 127.
  float32x4_t hi4 = vdupq_n_f32(0.0f);
  float32x4_t lo4 = vdupq_n_f32(0.0f);
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const float32x4_t v = vld1q_f32(x + i);
    // The "nm" forms answer the number when one operand is NaN, as fmax and fmin do; the ordinary
    // vector maximum would carry the NaN on into q.
    hi4 = vmaxnmq_f32(hi4, v);
    lo4 = vminnmq_f32(lo4, v);
  }
  float hi = std::fmax(std::fmax(vgetq_lane_f32(hi4, 0), vgetq_lane_f32(hi4, 1)),
                       std::fmax(vgetq_lane_f32(hi4, 2), vgetq_lane_f32(hi4, 3)));
  float lo = std::fmin(std::fmin(vgetq_lane_f32(lo4, 0), vgetq_lane_f32(lo4, 1)),
                       std::fmin(vgetq_lane_f32(lo4, 2), vgetq_lane_f32(lo4, 3)));
  for (uint32_t t = i; t < count; ++t) {
    hi = std::fmax(hi, x[t]);
    lo = std::fmin(lo, x[t]);
  }
  float q = (hi - lo) / 127.0f;
  if (!(q >= kNeonTinyScale)) q = kNeonEmptyScale;
  // Values are multiplied by the reciprocal rather than divided by q, since a division could round
  // differently from the plain version.
  const float inv = 1.0f / q;
  const float32x4_t vinv = vdupq_n_f32(inv);
  const float32x4_t half = vdupq_n_f32(0.5f);
  const float32x4_t top = vdupq_n_f32(127.0f);
  for (i = 0; i + 4 <= count; i += 4) {
    float32x4_t v = vmulq_f32(vld1q_f32(x + i), vinv);
    // A NaN differs from itself, so its lane is replaced by 0. This also covers an infinite input:
    // q becomes infinite, its reciprocal 0, and infinity times 0 is NaN, which ends as 0.
    const uint32x4_t real = vceqq_f32(v, v);
    v = vbslq_f32(real, v, vdupq_n_f32(0.0f));
    // Rounds the magnitude and puts the sign back afterwards: -2.5 becomes 2.5 + 0.5 = 3, then -3.
    // The cap at 127 acts before the sign, so -300 ends at -127 and -128 never appears.
    const float32x4_t r = vminq_f32(vrndmq_f32(vaddq_f32(vabsq_f32(v), half)), top);
    const float32x4_t s = vbslq_f32(vcltq_f32(v, vdupq_n_f32(0.0f)), vnegq_f32(r), r);
    // The conversion drops fractions, but the lanes are whole numbers within -127 to 127 by now,
    // so neither it nor the narrowing below loses anything.
    const int32x4_t n = vcvtq_s32_f32(s);
    out[i] = static_cast<int8_t>(vgetq_lane_s32(n, 0));
    out[i + 1] = static_cast<int8_t>(vgetq_lane_s32(n, 1));
    out[i + 2] = static_cast<int8_t>(vgetq_lane_s32(n, 2));
    out[i + 3] = static_cast<int8_t>(vgetq_lane_s32(n, 3));
  }
  // The last one to three values go through the scalar steps. They must stay in line with both the
  // vector loop and the plain rounding, or a value's result would depend on its position.
  for (; i < count; ++i) {
    const float v = x[i] * inv;
    if (std::isnan(v)) {
      out[i] = 0;
      continue;
    }
    const float r = std::fmin(std::floor(std::fabs(v) + 0.5f), 127.0f);
    out[i] = static_cast<int8_t>(v < 0.0f ? -r : r);
  }
  return q;
}

// bins should be a multiple of 4, as there is no scalar tail: with 10 bins the last two are
// neither read nor smoothed. The spectra hold two floats per bin, hence the offsets of 2 * k,
// while the powers hold one.
void CrossCoherenceNeon(const float* x, const float* y, const float* pxx, const float* pyy,
                        float* cross, uint32_t bins, float alpha, float threshold,
                        AudioVqeVoiceCoherenceSums* out) {
  const float32x4_t va = vdupq_n_f32(alpha);
  const float32x4_t vt = vdupq_n_f32(threshold);
  const float32x4_t veps = vdupq_n_f32(kNeonEps);
  const float32x4_t zero = vdupq_n_f32(0.0f);
  float32x4_t msc = zero;
  float32x4_t pow = zero;
  uint32x4_t count = vdupq_n_u32(0);
  for (uint32_t k = 0; k + 4 <= bins; k += 4) {
    // The load splits interleaved pairs, real parts into val[0] and imaginary parts into val[1],
    // so one register holds the same part of four bins.
    const float32x4x2_t xv = vld2q_f32(x + 2 * k);
    const float32x4x2_t yv = vld2q_f32(y + 2 * k);
    float32x4x2_t s = vld2q_f32(cross + 2 * k);
    const float32x4_t dr =
        vaddq_f32(vmulq_f32(xv.val[0], yv.val[0]), vmulq_f32(xv.val[1], yv.val[1]));
    const float32x4_t di =
        vsubq_f32(vmulq_f32(xv.val[1], yv.val[0]), vmulq_f32(xv.val[0], yv.val[1]));
    s.val[0] = vaddq_f32(dr, vmulq_f32(va, vsubq_f32(s.val[0], dr)));
    s.val[1] = vaddq_f32(di, vmulq_f32(va, vsubq_f32(s.val[1], di)));
    // The smoothed spectrum is written back for each bin, above the threshold or not, because the
    // next pass smooths from it.
    vst2q_f32(cross + 2 * k, s);
    const float32x4_t py = vld1q_f32(pyy + k);
    // The lower bound keeps the reciprocal finite where either power is zero.
    const float32x4_t den = vmaxnmq_f32(vmulq_f32(vld1q_f32(pxx + k), py), veps);
    const float32x4_t num =
        vaddq_f32(vmulq_f32(s.val[0], s.val[0]), vmulq_f32(s.val[1], s.val[1]));
    const float32x4_t c = vmulq_f32(num, vqe_neon::Recip(den));
    const uint32x4_t hit = vcgtq_f32(c, vt);
    // Lanes that miss the threshold add 0 instead of being skipped, which keeps bin 4i + lane in
    // its own lane. A NaN coherence also counts as a miss.
    msc = vaddq_f32(msc, vbslq_f32(hit, c, zero));
    pow = vaddq_f32(pow, vbslq_f32(hit, py, zero));
    count = vsubq_u32(count, hit);  // a set lane is all ones, that is -1
  }
  out->count = vgetq_lane_u32(count, 0) + vgetq_lane_u32(count, 1) + vgetq_lane_u32(count, 2) +
               vgetq_lane_u32(count, 3);
  out->mscSum = LaneSum(msc);
  out->powSum = LaneSum(pow);
}

}  // namespace

// Replaces all four entries, so the order matters to the caller: the plain fill has to run first,
// or it would undo this one.
void AudioVqeVoiceFillAiKernelsNeon(AudioVqeVoiceAiKernelTable* t) {
  t->matVecF32 = MatVecF32Neon;
  t->matVecS8 = MatVecS8Neon;
  t->quantizeS8 = QuantizeS8Neon;
  t->crossCoherence = CrossCoherenceNeon;
}
