// AVX2 versions of the echo canceller's kernels: eight bins per step, each
// compiled for AVX2 through a target attribute (the library still runs on any
// x86-64; the dispatch decides). Every lane does the plain version's
// operations in the plain version's order, without fused multiply-adds, so
// the results agree bit for bit; the only rewrites are exact ones (a + b for
// b + a, a - (-b) for a + b). min and max take their operands in the order
// that gives std::min / std::max's answer for NaN as well. Tails shorter than
// eight bins run the plain loop bodies.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "support/simd/cpu_features.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/kernels/audio_vqe_voice_math_inl.h"

#if RTC_SIMD_X86
#include <immintrin.h>
#endif

#if RTC_SIMD_X86
namespace {

// Eight complex bins with the parts separated. Lane i holds bin i, which lines the values up with
// arrays that store one float per bin, such as p, psi or mu.
struct Split8 {
  __m256 re;
  __m256 im;
};

// Eight interleaved complex values into real and imaginary vectors, bins in
// order.
RTC_TARGET_AVX2 inline Split8 Deinterleave8(const float* p) {
  const __m256 a = _mm256_loadu_ps(p);
  const __m256 b = _mm256_loadu_ps(p + 8);
  // The shuffle works inside each 128-bit half, so it cannot put the bins in order by itself. The
  // permute that follows moves pairs of floats as if they were doubles; the casts change no bits.
  const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  // Lanes hold bins 0 1 4 5 | 2 3 6 7: swap the middle pairs.
  return {_mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(re), _MM_SHUFFLE(3, 1, 2, 0))),
          _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(im), _MM_SHUFFLE(3, 1, 2, 0)))};
}

// The inverse of Deinterleave8, writing 16 floats. Unpacking also stays inside the 128-bit halves,
// so the two permutes join the low halves (bins 0 to 3) and then the high halves (bins 4 to 7).
RTC_TARGET_AVX2 inline void Interleave8(__m256 re, __m256 im, float* p) {
  const __m256 lo = _mm256_unpacklo_ps(re, im);  // bins 0 1 | 4 5
  const __m256 hi = _mm256_unpackhi_ps(re, im);  // bins 2 3 | 6 7
  _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
  _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}

// w x on four interleaved bins: [wr xr, wi xr] -+ [wi xi, wr xi].
RTC_TARGET_AVX2 inline __m256 Product4(const float* w, const float* x) {
  const __m256 a = _mm256_loadu_ps(w);
  const __m256 b = _mm256_loadu_ps(x);
  // For w = 1 + 2i and x = 3 + 4i, t1 is [3, 6] and t2 is [8, 4]. addsub subtracts in even lanes
  // and adds in odd ones, which gives [-5, 10], the product -5 + 10i.
  const __m256 t1 = _mm256_mul_ps(a, _mm256_moveldup_ps(b));
  const __m256 t2 =
      _mm256_mul_ps(_mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1)), _mm256_movehdup_ps(b));
  return _mm256_addsub_ps(t1, t2);  // wr xr - wi xi, wi xr + wr xi
}

// Adds w x to y for each bin. The arrays hold interleaved complex values, 2 * bins floats each,
// and need no alignment. FilterSumAvx2 and UpdateFilterSumAvx2 also use this function for their
// last bins.
RTC_TARGET_AVX2 void ComplexMulAccAvx2(const float* w, const float* x, float* y, uint32_t bins) {
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    _mm256_storeu_ps(y + 2 * k,
                     _mm256_add_ps(_mm256_loadu_ps(y + 2 * k), Product4(w + 2 * k, x + 2 * k)));
  }
  for (; k < bins; ++k) {
    const float wr = w[2 * k], wi = w[2 * k + 1];
    const float xr = x[2 * k], xi = x[2 * k + 1];
    // The brackets matter: the product is completed first and then added to y, as in the vector
    // loop. Adding the two terms to y one by one would round differently.
    y[2 * k] = y[2 * k] + (wr * xr - wi * xi);
    y[2 * k + 1] = y[2 * k + 1] + (wr * xi + wi * xr);
  }
}

// Eight bins of y stay in registers while every partition's product is
// added in partition order: the sums of successive complexMulAcc calls.
RTC_TARGET_AVX2 void FilterSumAvx2(const float* weights, uint32_t stride, const float* const* x,
                                   uint32_t parts, float* y, uint32_t bins) {
  if (parts == 0) {
    return;  // nothing to add; the weights may be null, so no pointer is formed from them
  }
  uint32_t k = 0;
  // Sixteen bins (four sums) per pass where they fit: with two, each
  // partition's additions wait on the previous partition's.
  for (; k + 16 <= bins; k += 16) {
    // y is loaded once and stored after the last partition. Every bin still sees ((y + first
    // product) + second product) and so on, so keeping the sums in registers does not change the
    // rounding.
    __m256 s0 = _mm256_loadu_ps(y + 2 * k);
    __m256 s1 = _mm256_loadu_ps(y + 2 * k + 8);
    __m256 s2 = _mm256_loadu_ps(y + 2 * k + 16);
    __m256 s3 = _mm256_loadu_ps(y + 2 * k + 24);
    // The partitions' weights lie in one array, stride floats apart, while the spectra come
    // through one pointer per partition. Both are offset by 2 * k floats to reach bin k.
    const float* w = weights + 2 * k;
    for (uint32_t p = 0; p < parts; ++p, w += stride) {
      const float* xp = x[p] + 2 * k;
      s0 = _mm256_add_ps(s0, Product4(w, xp));
      s1 = _mm256_add_ps(s1, Product4(w + 8, xp + 8));
      s2 = _mm256_add_ps(s2, Product4(w + 16, xp + 16));
      s3 = _mm256_add_ps(s3, Product4(w + 24, xp + 24));
    }
    _mm256_storeu_ps(y + 2 * k, s0);
    _mm256_storeu_ps(y + 2 * k + 8, s1);
    _mm256_storeu_ps(y + 2 * k + 16, s2);
    _mm256_storeu_ps(y + 2 * k + 24, s3);
  }
  // Runs at most once, because fewer than 16 bins are left here. With 257 bins the loop above
  // covers 256 and a single bin goes on to the tail.
  for (; k + 8 <= bins; k += 8) {
    __m256 lo = _mm256_loadu_ps(y + 2 * k);
    __m256 hi = _mm256_loadu_ps(y + 2 * k + 8);
    const float* w = weights + 2 * k;
    for (uint32_t p = 0; p < parts; ++p, w += stride) {
      lo = _mm256_add_ps(lo, Product4(w, x[p] + 2 * k));
      hi = _mm256_add_ps(hi, Product4(w + 8, x[p] + 2 * k + 8));
    }
    _mm256_storeu_ps(y + 2 * k, lo);
    _mm256_storeu_ps(y + 2 * k + 8, hi);
  }
  // Up to seven bins remain. Going partition by partition keeps the order of the additions, and
  // ComplexMulAccAvx2 still takes four of the bins as a vector when it can.
  if (k < bins) {
    for (uint32_t p = 0; p < parts; ++p) {
      // The cast to size_t makes the multiplication by stride 64 bits wide, so the offset cannot
      // wrap at 32 bits.
      ComplexMulAccAvx2(weights + static_cast<size_t>(p) * stride + 2 * k, x[p] + 2 * k, y + 2 * k,
                        bins - k);
    }
  }
}

// w + e conj(x): [er xr, ei xr] +- [ei xi, er xi], through addsub of the
// negated second term.
RTC_TARGET_AVX2 void ConjMulAccAvx2(const float* e, const float* x, float* w, uint32_t bins) {
  // -0.0f has just the sign bit set, so the xor flips signs exactly, for zeros and NaN as well.
  const __m256 sign = _mm256_set1_ps(-0.0f);
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    const __m256 a = _mm256_loadu_ps(e + 2 * k);
    const __m256 b = _mm256_loadu_ps(x + 2 * k);
    const __m256 t1 = _mm256_mul_ps(a, _mm256_moveldup_ps(b));
    const __m256 t2 =
        _mm256_mul_ps(_mm256_permute_ps(a, _MM_SHUFFLE(2, 3, 0, 1)), _mm256_movehdup_ps(b));
    // With e = 1 + 2i and x = 3 + 4i, t1 is [3, 6] and t2 is [8, 4]. Negating t2 turns addsub's
    // subtraction into an addition and the reverse: 3 + 8 = 11 and 6 - 4 = 2, so e conj(x) = 11 +
    // 2i.
    const __m256 p = _mm256_addsub_ps(t1, _mm256_xor_ps(t2, sign));  // er xr + ei xi, ei xr - er xi
    _mm256_storeu_ps(w + 2 * k, _mm256_add_ps(_mm256_loadu_ps(w + 2 * k), p));
  }
  for (; k < bins; ++k) {
    const float er = e[2 * k], ei = e[2 * k + 1];
    const float xr = x[2 * k], xi = x[2 * k + 1];
    w[2 * k] = w[2 * k] + (er * xr + ei * xi);
    w[2 * k + 1] = w[2 * k + 1] + (ei * xr - er * xi);
  }
}

// Adds p |x|^2 to mu. x is complex and takes two floats per bin, while p and mu take one, hence
// the different offsets.
RTC_TARGET_AVX2 void PowerMulAccAvx2(const float* p, const float* x, float* mu, uint32_t bins) {
  uint32_t k = 0;
  for (; k + 8 <= bins; k += 8) {
    const Split8 v = Deinterleave8(x + 2 * k);
    const __m256 pow = _mm256_add_ps(_mm256_mul_ps(v.re, v.re), _mm256_mul_ps(v.im, v.im));
    _mm256_storeu_ps(
        mu + k, _mm256_add_ps(_mm256_loadu_ps(mu + k), _mm256_mul_ps(_mm256_loadu_ps(p + k), pow)));
  }
  // |x|^2 is summed before p multiplies it, the same grouping as in the vector loop.
  for (; k < bins; ++k) mu[k] += p[k] * (x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
}

// One Kalman update of a filter partition. The gain t = p mu scales e conj(x) into a correction of
// the weights w. The corrected weights may then add their output to y, and p, fprod and psi are
// brought up to date from the same t and correction. Bins do not depend on each other, so the
// split into vectors and tail does not affect the result.
RTC_TARGET_AVX2 void KalmanStepAvx2(const AudioVqeVoiceKalmanStep* step, uint32_t bins) {
  // A local copy: stores through its pointers cannot alias it, so the
  // compiler keeps the fields in registers.
  const AudioVqeVoiceKalmanStep copy = *step;
  const AudioVqeVoiceKalmanStep* s = &copy;
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 pMax = _mm256_set1_ps(s->pMax);
  const __m256 smooth = _mm256_set1_ps(s->psiSmoothing);
  const __m256 pMin0 = _mm256_set1_ps(s->pMin[0]);
  const __m256 pMin1 = _mm256_set1_ps(s->pMin[1]);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  uint32_t b = 0;
  for (; b + 8 <= bins; b += 8) {
    const Split8 x = Deinterleave8(s->x + 2 * b);
    const Split8 e = Deinterleave8(s->e + 2 * b);
    // p and psi are read before anything is stored, since the new p needs the old values of both.
    const __m256 p = _mm256_loadu_ps(s->p + b);
    const __m256 psi = _mm256_loadu_ps(s->psi + b);
    const __m256 x2 = _mm256_add_ps(_mm256_mul_ps(x.re, x.re), _mm256_mul_ps(x.im, x.im));
    // t is the gain without e and x. The weight correction, the new p and fprod all reuse it, so
    // it has to come from the old p.
    const __m256 t = _mm256_mul_ps(p, _mm256_loadu_ps(s->mu + b));
    const __m256 dr =
        _mm256_mul_ps(t, _mm256_add_ps(_mm256_mul_ps(e.re, x.re), _mm256_mul_ps(e.im, x.im)));
    const __m256 di =
        _mm256_mul_ps(t, _mm256_sub_ps(_mm256_mul_ps(e.im, x.re), _mm256_mul_ps(e.re, x.im)));
    const Split8 w = Deinterleave8(s->w + 2 * b);
    const __m256 wr = _mm256_add_ps(w.re, dr);
    const __m256 wi = _mm256_add_ps(w.im, di);
    // The new weights stay in wr and wi after the store, and the output below is formed from them,
    // not from the weights before the update.
    Interleave8(wr, wi, s->w + 2 * b);
    // A null y asks for the update alone, without adding the partition's output.
    if (s->y != nullptr) {
      const Split8 y = Deinterleave8(s->y + 2 * b);
      const __m256 pr = _mm256_sub_ps(_mm256_mul_ps(wr, x.re), _mm256_mul_ps(wi, x.im));
      const __m256 pi = _mm256_add_ps(_mm256_mul_ps(wr, x.im), _mm256_mul_ps(wi, x.re));
      Interleave8(_mm256_add_ps(y.re, pr), _mm256_add_ps(y.im, pi), s->y + 2 * b);
    }
    // Bins below the crossover take pMin[0].
    const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(b)), lane);
    // The lanes are compared as signed integers, so the crossover has to fit in an int. With a
    // crossover of 10 and b = 8, lanes 0 and 1 (bins 8 and 9) take pMin[0] and the other six
    // pMin[1].
    const __m256 low = _mm256_castsi256_ps(
        _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(s->crossover)), index));
    const __m256 pMin = _mm256_blendv_ps(pMin1, pMin0, low);
    // Evaluated as (p + psi) - ((t p) x2), the grouping that the scalar expression in the tail
    // also has.
    const __m256 grown =
        _mm256_sub_ps(_mm256_add_ps(p, psi), _mm256_mul_ps(_mm256_mul_ps(t, p), x2));
    // The lower limit is applied first, so pMax wins if the two ever conflict. With the computed
    // value as second operand, a NaN passes through both instructions, just as it passes through
    // std::max and std::min in the tail.
    _mm256_storeu_ps(s->p + b, _mm256_min_ps(pMax, _mm256_max_ps(pMin, grown)));
    // fprod is a running product that carries on from its stored value: t = 0.25 and x2 = 2
    // multiply it by 0.5.
    _mm256_storeu_ps(s->fprod + b, _mm256_mul_ps(_mm256_loadu_ps(s->fprod + b),
                                                 _mm256_sub_ps(one, _mm256_mul_ps(t, x2))));
    const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dr, dr), _mm256_mul_ps(di, di));
    // psi moves towards the squared size of the correction by the fraction psiSmoothing. With 0.1,
    // a psi of 1 and a square of 3 give 1.2. It is stored last, after its old value has served the
    // new p.
    _mm256_storeu_ps(s->psi + b, _mm256_add_ps(psi, _mm256_mul_ps(smooth, _mm256_sub_ps(d2, psi))));
  }
  if (b < bins) {
    // The tail shifts a copy of the record to bin b, so its loop can count from 0. Complex arrays
    // advance by two floats per bin and real ones by one.
    AudioVqeVoiceKalmanStep rest = copy;
    rest.w += 2 * b;
    rest.p += b;
    rest.psi += b;
    rest.fprod += b;
    rest.x += 2 * b;
    rest.e += 2 * b;
    rest.mu += b;
    if (rest.y != nullptr) rest.y += 2 * b;
    // The crossover is counted from the new start: 10 becomes 2 when b is 8. The test prevents an
    // unsigned wrap when the crossover was already passed, which would put the remaining bins in
    // the lower band.
    rest.crossover = s->crossover > b ? s->crossover - b : 0;
    for (uint32_t i = 0; i < bins - b; ++i) {
      const int band = i < rest.crossover ? 0 : 1;
      const float xr = rest.x[2 * i], xi = rest.x[2 * i + 1];
      const float er = rest.e[2 * i], ei = rest.e[2 * i + 1];
      const float x2 = xr * xr + xi * xi;
      const float t = rest.p[i] * rest.mu[i];
      const float dr = t * (er * xr + ei * xi);
      const float di = t * (ei * xr - er * xi);
      rest.w[2 * i] += dr;
      rest.w[2 * i + 1] += di;
      if (rest.y != nullptr) {
        // Read back after the correction, so that y gets the output of the updated weights.
        const float wr = rest.w[2 * i], wi = rest.w[2 * i + 1];
        rest.y[2 * i] = rest.y[2 * i] + (wr * xr - wi * xi);
        rest.y[2 * i + 1] = rest.y[2 * i + 1] + (wr * xi + wi * xr);
      }
      // This line must come before the change to psi[i] below, because it needs the old psi.
      rest.p[i] = std::min(std::max(rest.p[i] + rest.psi[i] - t * rest.p[i] * x2, rest.pMin[band]),
                           rest.pMax);
      rest.fprod[i] *= 1.0f - t * x2;
      rest.psi[i] += rest.psiSmoothing * (dr * dr + di * di - rest.psi[i]);
    }
  }
}

// Turns the error spectrum into a normalised, bounded step for the filter update. Each bin's error
// power feeds a fast and a slow average. The slow one reduces the step when the error suddenly
// grows, and the fast one joins pxx in the normalisation. The result then has its magnitude capped
// before it goes to out.
RTC_TARGET_AVX2 void NlmsStepAvx2(const AudioVqeVoiceNlmsStep* step, uint32_t bins) {
  const AudioVqeVoiceNlmsStep copy = *step;  // see KalmanStepAvx2
  const AudioVqeVoiceNlmsStep* s = &copy;
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 eps = _mm256_set1_ps(s->eps);
  const __m256 parts = _mm256_set1_ps(s->parts);
  const __m256 fastDecay = _mm256_set1_ps(s->fastDecay);
  const __m256 slowDecay = _mm256_set1_ps(s->slowDecay);
  const __m256 stepSize = _mm256_set1_ps(s->step);
  const __m256 bound = _mm256_set1_ps(s->bound);
  uint32_t b = 0;
  for (; b + 8 <= bins; b += 8) {
    const Split8 v = Deinterleave8(s->e + 2 * b);
    // From here on e is the power of the error; the complex error stays in v.
    const __m256 e = _mm256_add_ps(_mm256_mul_ps(v.re, v.re), _mm256_mul_ps(v.im, v.im));
    // Written as e + decay (old - e): a decay of 0 follows e at once and 1 holds the old average.
    // A decay of 0.9 takes an average of 10 to 9 when e is 0.
    const __m256 fast = _mm256_add_ps(
        e, _mm256_mul_ps(fastDecay, _mm256_sub_ps(_mm256_loadu_ps(s->fastPower + b), e)));
    const __m256 slow = _mm256_add_ps(
        e, _mm256_mul_ps(slowDecay, _mm256_sub_ps(_mm256_loadu_ps(s->slowPower + b), e)));
    _mm256_storeu_ps(s->fastPower + b, fast);
    _mm256_storeu_ps(s->slowPower + b, slow);
    // A jump in the error shrinks the step: a slow average of 1 and a power of 4 give sqrt(1 / 4)
    // = 0.5. Errors below the average do not enlarge it, as the root stops at 1. With one as
    // second operand a NaN quotient becomes 1, which is also what std::min(1.0f, ...) returns.
    const __m256 root =
        _mm256_min_ps(_mm256_sqrt_ps(_mm256_div_ps(slow, _mm256_max_ps(eps, e))), one);
    // fast is the value just updated, so a sudden error enters the denominator in the same call.
    const __m256 den = _mm256_add_ps(_mm256_mul_ps(parts, _mm256_loadu_ps(s->pxx + b)), fast);
    // eps keeps the division finite when both the reference and the error are silent.
    const __m256 g = _mm256_div_ps(root, _mm256_max_ps(eps, den));
    const __m256 r = _mm256_mul_ps(g, v.re);
    const __m256 i = _mm256_mul_ps(g, v.im);
    const __m256 mag = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(r, r), _mm256_mul_ps(i, i)));
    // Scales g e down to a magnitude of bound if it is larger: with bound 1 and magnitude 2 the
    // factor is 0.5. Smaller values keep their size, and stepSize then applies to both cases.
    const __m256 lim =
        _mm256_mul_ps(stepSize, _mm256_min_ps(_mm256_div_ps(bound, _mm256_max_ps(eps, mag)), one));
    Interleave8(_mm256_mul_ps(lim, r), _mm256_mul_ps(lim, i), s->out + 2 * b);
  }
  for (; b < bins; ++b) {
    const float er = s->e[2 * b], ei = s->e[2 * b + 1];
    const float e = er * er + ei * ei;
    // The averages are stored first and read back below, so root and g use the updated values, as
    // the vector loop does.
    s->fastPower[b] = e + s->fastDecay * (s->fastPower[b] - e);
    s->slowPower[b] = e + s->slowDecay * (s->slowPower[b] - e);
    const float root = std::min(1.0f, std::sqrt(s->slowPower[b] / std::max(e, s->eps)));
    const float g = root / std::max(s->parts * s->pxx[b] + s->fastPower[b], s->eps);
    const float r = g * er, i = g * ei;
    const float mag = std::sqrt(r * r + i * i);
    const float lim = s->step * std::min(1.0f, s->bound / std::max(mag, s->eps));
    s->out[2 * b] = lim * r;
    s->out[2 * b + 1] = lim * i;
  }
}

// |e|^2 of four interleaved bins, in both lanes of each bin.
RTC_TARGET_AVX2 inline __m256 PairPower4(__m256 e) {
  const __m256 sq = _mm256_mul_ps(e, e);
  // The odd lane adds im^2 + re^2 and the even lane re^2 + im^2. Swapping the operands of one
  // addition does not change its rounding, so both lanes of a bin are equal and a comparison gives
  // one answer for the whole bin.
  return _mm256_add_ps(sq, _mm256_permute_ps(sq, _MM_SHUFFLE(2, 3, 0, 1)));
}

// Takes, bin by bin, the error with the lower power and multiplies it by invScale. A tie goes to
// eb, and a nonzero nlmsOnly takes ea everywhere.
RTC_TARGET_AVX2 void ChooseErrorAvx2(const float* ea, const float* eb, int32_t nlmsOnly,
                                     float invScale, float* out, uint32_t bins) {
  const __m256 scale = _mm256_set1_ps(invScale);
  // An integer -1 has all bits set, so or-ing it into the comparison selects ea in every lane; 0
  // leaves the decision to the powers.
  const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(nlmsOnly != 0 ? -1 : 0));
  uint32_t b = 0;
  for (; b + 4 <= bins; b += 4) {
    const __m256 a = _mm256_loadu_ps(ea + 2 * b);
    const __m256 c = _mm256_loadu_ps(eb + 2 * b);
    // The ordered comparison is false when a power is NaN, as pb > pa is in the tail, so such bins
    // take eb.
    const __m256 takeA = _mm256_or_ps(all, _mm256_cmp_ps(PairPower4(c), PairPower4(a), _CMP_GT_OQ));
    _mm256_storeu_ps(out + 2 * b, _mm256_mul_ps(_mm256_blendv_ps(c, a, takeA), scale));
  }
  for (; b < bins; ++b) {
    const float pa = ea[2 * b] * ea[2 * b] + ea[2 * b + 1] * ea[2 * b + 1];
    const float pb = eb[2 * b] * eb[2 * b] + eb[2 * b + 1] * eb[2 * b + 1];
    const float* e = (nlmsOnly != 0 || pb > pa) ? ea : eb;
    out[2 * b] = e[2 * b] * invScale;
    out[2 * b + 1] = e[2 * b + 1] * invScale;
  }
}

// Four interleaved bins of mic conj(x) smoothed into the cross spectrum:
// [dr xr, di xr] +- [di xi, dr xi] through addsub of the negated second term.
RTC_TARGET_AVX2 inline __m256 SmoothCross4(const float* mic, const float* x, float* cs, __m256 a,
                                           __m256 b) {
  const __m256 d = _mm256_loadu_ps(mic);
  const __m256 v = _mm256_loadu_ps(x);
  const __m256 t1 = _mm256_mul_ps(d, _mm256_moveldup_ps(v));
  const __m256 t2 =
      _mm256_mul_ps(_mm256_permute_ps(d, _MM_SHUFFLE(2, 3, 0, 1)), _mm256_movehdup_ps(v));
  const __m256 p = _mm256_addsub_ps(t1, _mm256_xor_ps(t2, _mm256_set1_ps(-0.0f)));
  // a weights the stored cross spectrum and b the new product. Both products are rounded before
  // the sum, as in the scalar tail.
  const __m256 c = _mm256_add_ps(_mm256_mul_ps(a, _mm256_loadu_ps(cs)), _mm256_mul_ps(b, p));
  _mm256_storeu_ps(cs, c);
  // The squares of the updated values go back to the caller, which needs re^2 + im^2 next and is
  // spared a reload.
  return _mm256_mul_ps(c, c);
}

// Smooths mic conj(x) into the stored cross spectrum and divides its squared magnitude by the
// product of the two powers. The result goes to coherence, and passMask gets one bit per bin, set
// where the coherence is above the threshold. The powers are read as they stand, so the caller has
// to have them ready before the call.
RTC_TARGET_AVX2 void CrossCoherenceAvx2(const AudioVqeVoiceCoherenceStep* s, uint32_t bins) {
  // Fields in locals: the stores through the output pointers could alias
  // the step record, which would make the compiler reload it every bin.
  const float* mic = s->mic;
  const float* x = s->x;
  const float* pxx = s->pxx;
  const float* micPower = s->micPower;
  float* cs = s->cross;
  float* coherence = s->coherence;
  uint32_t* passMask = s->passMask;
  const float a = s->smoothing;
  const float epsilon = s->eps;
  const float limit = s->threshold;
  const __m256 va = _mm256_set1_ps(a);
  const __m256 vb = _mm256_set1_ps(1.0f - a);
  const __m256 eps = _mm256_set1_ps(epsilon);
  const __m256 threshold = _mm256_set1_ps(limit);
  uint32_t word = 0;
  uint32_t j = 0;
  for (; j + 8 <= bins; j += 8) {
    // The two calls update bins j to j + 3 and j + 4 to j + 7 of cross in place.
    const __m256 sq0 = SmoothCross4(mic + 2 * j, x + 2 * j, cs + 2 * j, va, vb);
    const __m256 sq1 = SmoothCross4(mic + 2 * j + 8, x + 2 * j + 8, cs + 2 * j + 8, va, vb);
    // re^2 + im^2 of each bin; hadd leaves bins 0 1 4 5 | 2 3 6 7.
    const __m256 pairs = _mm256_hadd_ps(sq0, sq1);
    const __m256 num =
        _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(pairs), _MM_SHUFFLE(3, 1, 2, 0)));
    // The floor avoids a division by zero in silent bins. eps is the first operand so that a NaN
    // product is kept, as std::max(product, epsilon) keeps it.
    const __m256 den =
        _mm256_max_ps(eps, _mm256_mul_ps(_mm256_loadu_ps(pxx + j), _mm256_loadu_ps(micPower + j)));
    const __m256 c = _mm256_div_ps(num, den);
    _mm256_storeu_ps(coherence + j, c);
    // movemask yields one bit per lane, lowest bin first, and the shift puts them at their place
    // in the word: for j = 40 they become bits 8 to 15 of word 1.
    word |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(c, threshold, _CMP_GT_OQ)))
            << (j % 32);
    // Offset 24 is the last group of eight in a 32-bit word, so the word is complete and can be
    // written out.
    if (j % 32 == 24) {
      passMask[j / 32] = word;
      word = 0;
    }
  }
  // The tail goes on filling the same word, which may already hold bits from the vector loop.
  for (; j < bins; ++j) {
    const float dr = mic[2 * j], di = mic[2 * j + 1];
    const float xr = x[2 * j], xi = x[2 * j + 1];
    cs[2 * j] = a * cs[2 * j] + (1.0f - a) * (dr * xr + di * xi);
    cs[2 * j + 1] = a * cs[2 * j + 1] + (1.0f - a) * (di * xr - dr * xi);
    const float num = cs[2 * j] * cs[2 * j] + cs[2 * j + 1] * cs[2 * j + 1];
    coherence[j] = num / std::max(pxx[j] * micPower[j], epsilon);
    if (coherence[j] > limit) word |= 1u << (j % 32);
    if (j % 32 == 31) {
      passMask[j / 32] = word;
      word = 0;
    }
  }
  // Writes the last, partly filled word with its unused high bits at 0: 257 bins put one bit into
  // passMask[8]. When bins is a multiple of 32, the words are already written and this index would
  // lie one past them.
  if (bins % 32 != 0) passMask[bins / 32] = word;
}

// s = keep s + take |a|^2, with s holding one float per bin and a two. The weights are passed
// separately and need not add up to 1. With both at 0.5, s = 5 and a = 3 + 4i give 2.5 + 12.5 =
// 15.
RTC_TARGET_AVX2 void SmoothPowerAvx2(float* s, const float* a, float keep, float take,
                                     uint32_t bins) {
  const __m256 vk = _mm256_set1_ps(keep);
  const __m256 vt = _mm256_set1_ps(take);
  uint32_t k = 0;
  for (; k + 8 <= bins; k += 8) {
    const Split8 v = Deinterleave8(a + 2 * k);
    const __m256 pw = _mm256_add_ps(_mm256_mul_ps(v.re, v.re), _mm256_mul_ps(v.im, v.im));
    _mm256_storeu_ps(s + k, _mm256_add_ps(_mm256_mul_ps(vk, _mm256_loadu_ps(s + k)),
                                          _mm256_mul_ps(vt, pw)));
  }
  for (; k < bins; ++k) {
    s[k] = keep * s[k] + take * (a[2 * k] * a[2 * k] + a[2 * k + 1] * a[2 * k + 1]);
  }
}

// The same smoothing for the complex product a conj(b), so s is interleaved here and takes two
// floats per bin. If a and b are the same spectrum, the new part is its power, with no imaginary
// part.
RTC_TARGET_AVX2 void SmoothCrossAvx2(float* s, const float* a, const float* b, float keep,
                                     float take, uint32_t bins) {
  const __m256 vk = _mm256_set1_ps(keep);
  const __m256 vt = _mm256_set1_ps(take);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    // [ar br, ai br] -+ [ai bi, ar bi] through addsub of the negated second
    // term: ar br + ai bi, ai br - ar bi.
    const __m256 va = _mm256_loadu_ps(a + 2 * k);
    const __m256 vb = _mm256_loadu_ps(b + 2 * k);
    const __m256 t1 = _mm256_mul_ps(va, _mm256_moveldup_ps(vb));
    const __m256 t2 =
        _mm256_mul_ps(_mm256_permute_ps(va, _MM_SHUFFLE(2, 3, 0, 1)), _mm256_movehdup_ps(vb));
    const __m256 prod = _mm256_addsub_ps(t1, _mm256_xor_ps(t2, sign));
    _mm256_storeu_ps(s + 2 * k, _mm256_add_ps(_mm256_mul_ps(vk, _mm256_loadu_ps(s + 2 * k)),
                                              _mm256_mul_ps(vt, prod)));
  }
  for (; k < bins; ++k) {
    const float ar = a[2 * k], ai = a[2 * k + 1];
    const float br = b[2 * k], bi = b[2 * k + 1];
    s[2 * k] = keep * s[2 * k] + take * (ar * br + ai * bi);
    s[2 * k + 1] = keep * s[2 * k + 1] + take * (ai * br - ar * bi);
  }
}

// The ratio that CrossCoherenceAvx2 also forms, but from a cross spectrum that is already
// smoothed, and without a mask. For cross = 3 + 4i and powers 5 and 10 it is 25 / 50 = 0.5.
RTC_TARGET_AVX2 void CoherenceAvx2(const float* cross, const float* pa, const float* pb,
                                   float eps, float* c, uint32_t bins) {
  const __m256 ve = _mm256_set1_ps(eps);
  uint32_t k = 0;
  for (; k + 8 <= bins; k += 8) {
    const __m256 v0 = _mm256_loadu_ps(cross + 2 * k);
    const __m256 v1 = _mm256_loadu_ps(cross + 2 * k + 8);
    // re^2 + im^2 of each bin; hadd leaves bins 0 1 4 5 | 2 3 6 7.
    const __m256 pairs = _mm256_hadd_ps(_mm256_mul_ps(v0, v0), _mm256_mul_ps(v1, v1));
    const __m256 num =
        _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(pairs), _MM_SHUFFLE(3, 1, 2, 0)));
    const __m256 den =
        _mm256_max_ps(ve, _mm256_mul_ps(_mm256_loadu_ps(pa + k), _mm256_loadu_ps(pb + k)));
    _mm256_storeu_ps(c + k, _mm256_div_ps(num, den));
  }
  for (; k < bins; ++k) {
    const float num = cross[2 * k] * cross[2 * k] + cross[2 * k + 1] * cross[2 * k + 1];
    c[k] = num / std::max(pa[k] * pb[k], eps);
  }
}

// c1 m + c0.
RTC_TARGET_AVX2 inline __m256 Linear8(float c1, float c0, __m256 m) {
  // A separate multiplication and addition, because a fused one would round once instead of twice
  // and break the match with the scalar form.
  return _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(c1), m), _mm256_set1_ps(c0));
}

// The shared logarithm's expression tree on eight lanes (see LogForm).
RTC_TARGET_AVX2 inline __m256 LnL1x8(__m256 x) {
  const vqe_kernel::LogCoefficients& k = vqe_kernel::kLnL1;
  const __m256i b = _mm256_castps_si256(x);
  // Splits x into 2^e and a mantissa m in [1, 2): for x = 12, the exponent field 130 gives e = 3,
  // and m is 1.5. The mask drops the sign bit, so a negative input gives the logarithm of its
  // magnitude. 0 has e = -127 and m = 1, which makes its result finite.
  const __m256i e = _mm256_sub_epi32(
      _mm256_and_si256(_mm256_srli_epi32(b, 23), _mm256_set1_epi32(0xFF)), _mm256_set1_epi32(127));
  const __m256 m = _mm256_castsi256_ps(_mm256_or_si256(
      _mm256_and_si256(b, _mm256_set1_epi32(0x007FFFFF)), _mm256_set1_epi32(0x3F800000)));
  const __m256 m2 = _mm256_mul_ps(m, m);
  const __m256 m4 = _mm256_mul_ps(m2, m2);
  // The polynomial is evaluated in pairs. lo holds the powers 0 to 3; in hi the d pair stands for
  // powers 4 and 5 and the c pair for 6 and 7 once m4 multiplies it. The sums must keep this
  // shape, since another grouping would round differently.
  const __m256 lo = _mm256_add_ps(Linear8(k.a1, k.a0, m), _mm256_mul_ps(Linear8(k.b1, k.b0, m), m2));
  const __m256 hi = _mm256_add_ps(_mm256_mul_ps(Linear8(k.c1, k.c0, m), m2), Linear8(k.d1, k.d0, m));
  const __m256 p = _mm256_add_ps(lo, _mm256_mul_ps(hi, m4));
  return _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(k.log2), _mm256_cvtepi32_ps(e)), p);
}

// Writes ln(p + add) as the real part of a complex bin and 0 as the imaginary part, so out needs 2
// * bins floats for bins inputs.
RTC_TARGET_AVX2 void LnPowerAvx2(const float* p, float add, float* out, uint32_t bins) {
  const __m256 va = _mm256_set1_ps(add);
  const __m256 zero = _mm256_setzero_ps();
  uint32_t k = 0;
  for (; k + 8 <= bins; k += 8) {
    Interleave8(LnL1x8(_mm256_add_ps(_mm256_loadu_ps(p + k), va)), zero, out + 2 * k);
  }
  for (; k < bins; ++k) {
    out[2 * k] = vqe_kernel::LogForm(p[k] + add, vqe_kernel::kLnL1);
    out[2 * k + 1] = 0.0f;
  }
}

// Eight windows at a time, each lane summing its own window in index order.
RTC_TARGET_AVX2 void WindowMeansAvx2(const float* c, uint32_t width, float* out, uint32_t count) {
  // out[j] is the mean of c[j] to c[j + width - 1], so c must hold count + width - 1 values: 8
  // means of width 3 read up to c[9]. The width must be at least 1, as 0 would divide 0 by 0.
  const float w = static_cast<float>(width);
  const __m256 vw = _mm256_set1_ps(w);
  uint32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    __m256 sum = _mm256_setzero_ps();
    // Each window is summed afresh from 0. A running sum that drops one value and adds the next
    // would be shorter work but would not round the same way.
    for (uint32_t i = 0; i < width; ++i) sum = _mm256_add_ps(sum, _mm256_loadu_ps(c + j + i));
    _mm256_storeu_ps(out + j, _mm256_div_ps(sum, vw));
  }
  for (; j < count; ++j) {
    float sum = 0.0f;
    for (uint32_t i = 0; i < width; ++i) sum += c[j + i];
    out[j] = sum / w;
  }
}

// Scales down bins of e that have more power than the same bin of d, keeping their phase. For e =
// 3 + 4i and a power of 4 in d, the gain is sqrt(4 / 25) = 0.4, which gives 1.2 + 1.6i with power
// 4.
RTC_TARGET_AVX2 void LimitToMicAvx2(float* e, const float* d, float eps, uint32_t bins) {
  const __m256 ve = _mm256_set1_ps(eps);
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    const __m256 ev = _mm256_loadu_ps(e + 2 * k);
    const __m256 pe = PairPower4(ev);
    const __m256 pd = PairPower4(_mm256_loadu_ps(d + 2 * k));
    const __m256 over = _mm256_cmp_ps(pe, pd, _CMP_GT_OQ);
    // The gain is computed in every lane, also where the blend discards it, so eps is needed to
    // keep silent bins from dividing by zero.
    const __m256 g = _mm256_sqrt_ps(_mm256_div_ps(pd, _mm256_max_ps(ve, pe)));
    _mm256_storeu_ps(e + 2 * k, _mm256_blendv_ps(ev, _mm256_mul_ps(ev, g), over));
  }
  for (; k < bins; ++k) {
    const float pe = e[2 * k] * e[2 * k] + e[2 * k + 1] * e[2 * k + 1];
    const float pd = d[2 * k] * d[2 * k] + d[2 * k + 1] * d[2 * k + 1];
    // Equal powers leave the bin untouched, and so does a NaN, for which the comparison is false.
    if (pe > pd) {
      const float g = std::sqrt(pd / std::max(pe, eps));
      e[2 * k] *= g;
      e[2 * k + 1] *= g;
    }
  }
}

// Replaces x by 1 / max(x, eps) in place. Zero and negative values become 1 / eps, which is also
// the largest possible result for a positive eps.
RTC_TARGET_AVX2 void ReciprocalAvx2(float* x, float eps, uint32_t bins) {
  const __m256 ve = _mm256_set1_ps(eps);
  const __m256 one = _mm256_set1_ps(1.0f);
  uint32_t k = 0;
  for (; k + 8 <= bins; k += 8) {
    _mm256_storeu_ps(x + k, _mm256_div_ps(one, _mm256_max_ps(ve, _mm256_loadu_ps(x + k))));
  }
  for (; k < bins; ++k) x[k] = 1.0f / std::max(x[k], eps);
}

// Adds amp times the table entry to values below limit. The table has one entry per bin, shared by
// the real and the imaginary part, but each part is tested by itself.
RTC_TARGET_AVX2 void DitherBelowAvx2(float* x, const int16_t* table, float amp, float limit,
                                     uint32_t bins) {
  const __m256 va = _mm256_set1_ps(amp);
  const __m256 vl = _mm256_set1_ps(limit);
  uint32_t k = 0;
  for (; k + 8 <= bins; k += 8) {
    // Loads exactly eight 16-bit entries, so the read never goes past table[bins - 1].
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + k));
    const __m256 t = _mm256_mul_ps(va, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(raw)));
    // Each bin's value twice, for its real and imaginary parts.
    const __m256 lo = _mm256_unpacklo_ps(t, t);  // bins 0 0 1 1 | 4 4 5 5
    const __m256 hi = _mm256_unpackhi_ps(t, t);  // bins 2 2 3 3 | 6 6 7 7
    const __m256 t0 = _mm256_permute2f128_ps(lo, hi, 0x20);
    const __m256 t1 = _mm256_permute2f128_ps(lo, hi, 0x31);
    const __m256 v0 = _mm256_loadu_ps(x + 2 * k);
    const __m256 v1 = _mm256_loadu_ps(x + 2 * k + 8);
    // The comparison is on the signed value, not on the magnitude. With limit 1 and a dither of
    // 0.25, the bin (-3, 2) becomes (-2.75, 2). A NaN compares false and stays as it is.
    _mm256_storeu_ps(x + 2 * k, _mm256_blendv_ps(v0, _mm256_add_ps(v0, t0),
                                                 _mm256_cmp_ps(v0, vl, _CMP_LT_OQ)));
    _mm256_storeu_ps(x + 2 * k + 8, _mm256_blendv_ps(v1, _mm256_add_ps(v1, t1),
                                                     _mm256_cmp_ps(v1, vl, _CMP_LT_OQ)));
  }
  for (; k < bins; ++k) {
    const float t = amp * static_cast<float>(table[k]);
    for (int c = 0; c < 2; ++c) {
      const float v = x[2 * k + c];
      if (v < limit) x[2 * k + c] = v + t;
    }
  }
}

// Two estimates of the echo compete in each bin: what was removed from d to give e, and the filter
// output y. The one with more power goes to out, and a tie goes to y.
RTC_TARGET_AVX2 void LouderEchoAvx2(const float* d, const float* e, const float* y, float* out,
                                    uint32_t bins) {
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    const __m256 r = _mm256_sub_ps(_mm256_loadu_ps(d + 2 * k), _mm256_loadu_ps(e + 2 * k));
    const __m256 yv = _mm256_loadu_ps(y + 2 * k);
    // Both lanes of a bin hold the same power, so the blend takes a whole bin from one side and
    // never mixes real and imaginary parts of the two.
    const __m256 useDiff = _mm256_cmp_ps(PairPower4(r), PairPower4(yv), _CMP_GT_OQ);
    _mm256_storeu_ps(out + 2 * k, _mm256_blendv_ps(yv, r, useDiff));
  }
  for (; k < bins; ++k) {
    const float rr = d[2 * k] - e[2 * k], ri = d[2 * k + 1] - e[2 * k + 1];
    const bool useDiff = rr * rr + ri * ri > y[2 * k] * y[2 * k] + y[2 * k + 1] * y[2 * k + 1];
    out[2 * k] = useDiff ? rr : y[2 * k];
    out[2 * k + 1] = useDiff ? ri : y[2 * k + 1];
  }
}

// Four bins of the update and the product with the updated weights; the
// duplicated halves of x and the swapped e serve both.
RTC_TARGET_AVX2 inline __m256 UpdateProduct4(__m256 e, __m256 eSwap, const float* x, float* w) {
  const __m256 b = _mm256_loadu_ps(x);
  const __m256 xr = _mm256_moveldup_ps(b);
  const __m256 xi = _mm256_movehdup_ps(b);
  const __m256 t1 = _mm256_mul_ps(e, xr);
  // The sign flip turns the product with x into the product with conj(x), as in ConjMulAccAvx2.
  const __m256 t2 = _mm256_xor_ps(_mm256_mul_ps(eSwap, xi), _mm256_set1_ps(-0.0f));
  const __m256 nw = _mm256_add_ps(_mm256_loadu_ps(w), _mm256_addsub_ps(t1, t2));
  _mm256_storeu_ps(w, nw);
  // Uses nw from the register. With w = 0, e = 1 + 2i and x = 3 + 4i, the new weight is 11 + 2i
  // and the returned product 25 + 50i.
  const __m256 u1 = _mm256_mul_ps(nw, xr);
  const __m256 u2 = _mm256_mul_ps(_mm256_permute_ps(nw, _MM_SHUFFLE(2, 3, 0, 1)), xi);
  return _mm256_addsub_ps(u1, u2);  // wr xr - wi xi, wi xr + wr xi
}

// Does the work of conjMulAcc on each partition followed by filterSum, in one pass over the
// weights. For a given bin, a partition's weight is updated before its product is added to y, and
// partitions are added in index order, so the result equals that of the separate calls.
RTC_TARGET_AVX2 void UpdateFilterSumAvx2(const float* e, float* weights, uint32_t stride,
                                         const float* const* x, uint32_t parts, float* y,
                                         uint32_t bins) {
  uint32_t k = 0;
  for (; k + 8 <= bins; k += 8) {
    const __m256 e0 = _mm256_loadu_ps(e + 2 * k);
    const __m256 e1 = _mm256_loadu_ps(e + 2 * k + 8);
    // The error is the same for all partitions, so its swapped form is prepared once outside the
    // loop.
    const __m256 s0 = _mm256_permute_ps(e0, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256 s1 = _mm256_permute_ps(e1, _MM_SHUFFLE(2, 3, 0, 1));
    __m256 lo = _mm256_loadu_ps(y + 2 * k);
    __m256 hi = _mm256_loadu_ps(y + 2 * k + 8);
    float* w = weights + 2 * k;
    // w steps through the partitions by stride floats and is both read and written, unlike in
    // FilterSumAvx2.
    for (uint32_t p = 0; p < parts; ++p, w += stride) {
      lo = _mm256_add_ps(lo, UpdateProduct4(e0, s0, x[p] + 2 * k, w));
      hi = _mm256_add_ps(hi, UpdateProduct4(e1, s1, x[p] + 2 * k + 8, w + 8));
    }
    _mm256_storeu_ps(y + 2 * k, lo);
    _mm256_storeu_ps(y + 2 * k + 8, hi);
  }
  if (k < bins) {
    for (uint32_t p = 0; p < parts; ++p) {
      float* w = weights + static_cast<size_t>(p) * stride + 2 * k;
      // The update has to come first, because the next call reads the weights it has just written.
      ConjMulAccAvx2(e + 2 * k, x[p] + 2 * k, w, bins - k);
      ComplexMulAccAvx2(w, x[p] + 2 * k, y + 2 * k, bins - k);
    }
  }
}

}  // namespace

// Puts the AVX2 kernels into the table. It carries no AVX2 target itself and merely stores
// pointers, so it can run on any x86-64 processor; calling through those entries needs AVX2.
void AudioVqeVoiceFillAecKernelsAvx2(AudioVqeVoiceAecKernelTable* t) {
  t->complexMulAcc = ComplexMulAccAvx2;
  t->conjMulAcc = ConjMulAccAvx2;
  t->filterSum = FilterSumAvx2;
  t->powerMulAcc = PowerMulAccAvx2;
  t->kalmanStep = KalmanStepAvx2;
  t->nlmsStep = NlmsStepAvx2;
  t->chooseError = ChooseErrorAvx2;
  t->crossCoherence = CrossCoherenceAvx2;
  t->smoothPower = SmoothPowerAvx2;
  t->smoothCross = SmoothCrossAvx2;
  t->coherence = CoherenceAvx2;
  t->lnPower = LnPowerAvx2;
  t->windowMeans = WindowMeansAvx2;
  t->limitToMic = LimitToMicAvx2;
  t->reciprocal = ReciprocalAvx2;
  t->ditherBelow = DitherBelowAvx2;
  t->louderEcho = LouderEchoAvx2;
  t->updateFilterSum = UpdateFilterSumAvx2;
}

#else  // not x86-64

// On other processors the table is left as it was, so callers need no condition of their own to
// build and link.
void AudioVqeVoiceFillAecKernelsAvx2(AudioVqeVoiceAecKernelTable*) {}

#endif
