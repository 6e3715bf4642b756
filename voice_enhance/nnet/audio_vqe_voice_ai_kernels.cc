/*
 * Holds the plain loops behind the kernel table and builds the tables that callers pick from. The
 * NEON table starts as a filled plain table and then has entries replaced, so an entry without a
 * NEON version would keep its plain one. The float loops keep a fixed lane order because both
 * tables have to give the same bits. Each table is a function-local static, built on first use and
 * constant afterwards.
 */
#include "voice_enhance/nnet/audio_vqe_voice_ai_kernels.h"

#include <cmath>

#include "support/simd/neon.h"
#include "voice_enhance/kernels/audio_vqe_voice_math_inl.h"

namespace {

constexpr float kTinyScale = 2.2e-16f;
constexpr float kEmptyScale = 0.1f;
constexpr float kEps = 2.2e-16f;

void MatVecF32Plain(const float* w, uint32_t rows, uint32_t cols, const float* x, float* y) {
  for (uint32_t r = 0; r < rows; ++r) {
    // The row offset is formed in 64 bits so that a large matrix cannot wrap it.
    const float* row = w + static_cast<uint64_t>(r) * cols;
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    uint32_t c = 0;
    // Float addition depends on order, so the lanes cannot be merged freely. With 6 columns, 0 to
    // 3 go to the four lanes, and 4 and 5 are added after the lanes are combined.
    for (; c + 4 <= cols; c += 4) {
      a0 = a0 + row[c] * x[c];
      a1 = a1 + row[c + 1] * x[c + 1];
      a2 = a2 + row[c + 2] * x[c + 2];
      a3 = a3 + row[c + 3] * x[c + 3];
    }
    float s = (a0 + a1) + (a2 + a3);
    for (; c < cols; ++c) s = s + row[c] * x[c];
    y[r] = s;
  }
}

void MatVecS8Plain(const int8_t* w, uint32_t rows, uint32_t cols, const int8_t* x, int32_t* y) {
  for (uint32_t r = 0; r < rows; ++r) {
    const int8_t* row = w + static_cast<uint64_t>(r) * cols;
    int32_t s = 0;
    // A product is 16384 at most, so the 32-bit sum is sure to hold for up to 131071 columns.
    for (uint32_t c = 0; c < cols; ++c) s += static_cast<int32_t>(row[c]) * x[c];
    y[r] = s;
  }
}

// Half away from zero as floor(|v| + 0.5) with v's sign, held to the
// symmetric 8-bit range; the NEON version runs the same steps per lane.
int8_t RoundToS8(float v) {
  // Without this test fmin would drop the NaN and answer 127.
  if (std::isnan(v)) return 0;
  const float r = std::fmin(std::floor(std::fabs(v) + 0.5f), 127.0f);
  return static_cast<int8_t>(v < 0.0f ? -r : r);
}

float QuantizeS8Plain(const float* x, uint32_t count, int8_t* out) {
  float hi = 0.0f;
  float lo = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    hi = std::fmax(hi, x[i]);
    lo = std::fmin(lo, x[i]);
  }
  float q = (hi - lo) / 127.0f;
  // All-zero input gives q = 0, and the fallback keeps 1 / q finite. For values from -1 to 1.54, q
  // is 0.02, and the ends become -50 and 77.
  if (!(q >= kTinyScale)) q = kEmptyScale;
  const float inv = 1.0f / q;
  for (uint32_t i = 0; i < count; ++i) out[i] = RoundToS8(x[i] * inv);
  return q;
}

// Four bins per step without branches (a bin below the threshold adds 0), so
// the compiler can keep the lanes in vector registers.
void CrossCoherencePlain(const float* x, const float* y, const float* pxx, const float* pyy,
                         float* cross, uint32_t bins, float alpha, float threshold,
                         AudioVqeVoiceCoherenceSums* out) {
  float msc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float pow[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t hits[4] = {0, 0, 0, 0};
  // Bins after the last whole group of four are not processed: with 10 bins, the last two keep
  // their old cross spectrum.
  for (uint32_t k0 = 0; k0 + 4 <= bins; k0 += 4) {
    for (uint32_t l = 0; l < 4; ++l) {
      const uint32_t k = k0 + l;
      const float xr = x[2 * k], xi = x[2 * k + 1];
      const float yr = y[2 * k], yi = y[2 * k + 1];
      const float dr = xr * yr + xi * yi;
      const float di = xi * yr - xr * yi;
      const float sr = dr + alpha * (cross[2 * k] - dr);
      const float si = di + alpha * (cross[2 * k + 1] - di);
      cross[2 * k] = sr;
      cross[2 * k + 1] = si;
      const float den = std::fmax(pxx[k] * pyy[k], kEps);
      const float c = (sr * sr + si * si) * vqe_kernel::RecipElement(den);
      // A NaN coherence compares false, so its bin adds nothing to the sums.
      const bool hit = c > threshold;
      msc[l] = msc[l] + (hit ? c : 0.0f);
      pow[l] = pow[l] + (hit ? pyy[k] : 0.0f);
      hits[l] += hit ? 1u : 0u;
    }
  }
  out->count = hits[0] + hits[1] + hits[2] + hits[3];
  out->mscSum = (msc[0] + msc[1]) + (msc[2] + msc[3]);
  out->powSum = (pow[0] + pow[1]) + (pow[2] + pow[3]);
}

AudioVqeVoiceAiKernelTable BuildPlain() {
  AudioVqeVoiceAiKernelTable t{};
  AudioVqeVoiceFillAiKernelsPlain(&t);
  return t;
}

AudioVqeVoiceAiKernelTable BuildNeon() {
  AudioVqeVoiceAiKernelTable t = BuildPlain();
  AudioVqeVoiceFillAiKernelsNeon(&t);
  return t;
}

}  // namespace

void AudioVqeVoiceFillAiKernelsPlain(AudioVqeVoiceAiKernelTable* t) {
  t->matVecF32 = MatVecF32Plain;
  t->matVecS8 = MatVecS8Plain;
  t->quantizeS8 = QuantizeS8Plain;
  t->crossCoherence = CrossCoherencePlain;
}

const AudioVqeVoiceAiKernelTable& AudioVqeVoiceAiKernelsPlain() {
  static const AudioVqeVoiceAiKernelTable table = BuildPlain();
  return table;
}

const AudioVqeVoiceAiKernelTable& AudioVqeVoiceAiKernelsNeon() {
  static const AudioVqeVoiceAiKernelTable table = BuildNeon();
  return table;
}

// The reference is bound once to one of the two static tables, without a copy, and the choice then
// holds for the life of the process.
const AudioVqeVoiceAiKernelTable& AudioVqeVoiceAiKernels() {
  // Emulated NEON is exact but slower than the plain loops.
  static const AudioVqeVoiceAiKernelTable& table =
      RTC_NEON_NATIVE ? AudioVqeVoiceAiKernelsNeon() : AudioVqeVoiceAiKernelsPlain();
  return table;
}
