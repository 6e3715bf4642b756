// AVX2 versions of the FFT passes, compiled for AVX2 through target
// attributes (the dispatch decides whether they run). The radix-4 passes
// work on eight butterflies at once where the stride allows it (eight
// consecutive q of one butterfly index, or for stride 1 eight consecutive p
// transposed on store) and on four otherwise. The operations per value are
// those of the plain passes in the same order, so the results agree bit for
// bit.
#include <cstdint>

#include "support/simd/cpu_features.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace {

// Four- and eight-lane vectors wrapped, so that the butterfly can be one
// template over both (the intrinsic types' attributes do not survive as
// template arguments).
struct V4 {
  __m128 v;
};
struct V8 {
  __m256 v;
};

RTC_TARGET_AVX2 inline V4 Add(V4 a, V4 b) { return {_mm_add_ps(a.v, b.v)}; }
RTC_TARGET_AVX2 inline V4 Sub(V4 a, V4 b) { return {_mm_sub_ps(a.v, b.v)}; }
RTC_TARGET_AVX2 inline V4 Mul(V4 a, V4 b) { return {_mm_mul_ps(a.v, b.v)}; }
RTC_TARGET_AVX2 inline V8 Add(V8 a, V8 b) { return {_mm256_add_ps(a.v, b.v)}; }
RTC_TARGET_AVX2 inline V8 Sub(V8 a, V8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
RTC_TARGET_AVX2 inline V8 Mul(V8 a, V8 b) { return {_mm256_mul_ps(a.v, b.v)}; }

RTC_TARGET_AVX2 inline void Load(const float* p, V4* v) { v->v = _mm_loadu_ps(p); }
RTC_TARGET_AVX2 inline void Load(const float* p, V8* v) { v->v = _mm256_loadu_ps(p); }
RTC_TARGET_AVX2 inline void Store(float* p, V4 v) { _mm_storeu_ps(p, v.v); }
RTC_TARGET_AVX2 inline void Store(float* p, V8 v) { _mm256_storeu_ps(p, v.v); }
RTC_TARGET_AVX2 inline void Splat(float x, V4* v) { v->v = _mm_set1_ps(x); }
RTC_TARGET_AVX2 inline void Splat(float x, V8* v) { v->v = _mm256_set1_ps(x); }

template <typename V>
struct Butterfly {
  V y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
};

// The plain pass's radix-4 butterfly, lane by lane.
template <typename V>
RTC_TARGET_AVX2 inline Butterfly<V> Radix4Butterfly(V ar, V ai, V br, V bi, V cr, V ci, V dr, V di,
                                                    V w1r, V w1i, V w2r, V w2i, V w3r, V w3i) {
  const V apcr = Add(ar, cr), apci = Add(ai, ci);
  const V amcr = Sub(ar, cr), amci = Sub(ai, ci);
  const V bpdr = Add(br, dr), bpdi = Add(bi, di);
  const V bmdr = Sub(br, dr), bmdi = Sub(bi, di);
  const V t1r = Add(amcr, bmdi), t1i = Sub(amci, bmdr);
  const V t2r = Sub(apcr, bpdr), t2i = Sub(apci, bpdi);
  const V t3r = Sub(amcr, bmdi), t3i = Add(amci, bmdr);
  Butterfly<V> o;
  o.y0r = Add(apcr, bpdr);
  o.y0i = Add(apci, bpdi);
  o.y1r = Sub(Mul(w1r, t1r), Mul(w1i, t1i));
  o.y1i = Add(Mul(w1r, t1i), Mul(w1i, t1r));
  o.y2r = Sub(Mul(w2r, t2r), Mul(w2i, t2i));
  o.y2i = Add(Mul(w2r, t2i), Mul(w2i, t2r));
  o.y3r = Sub(Mul(w3r, t3r), Mul(w3i, t3i));
  o.y3i = Add(Mul(w3r, t3i), Mul(w3i, t3r));
  return o;
}

// Butterflies p .. p + lanes - 1 of the stride-1 pass (inputs and twiddles
// consecutive in p).
template <typename V>
RTC_TARGET_AVX2 inline Butterfly<V> StrideOne(const float* xr, const float* xi,
                                              const AudioVqeVoiceTwiddles* tw, uint32_t m,
                                              uint32_t p) {
  V v[14];
  const float* src[14] = {xr + p,         xi + p,         xr + p + m,     xi + p + m,
                          xr + p + 2 * m, xi + p + 2 * m, xr + p + 3 * m, xi + p + 3 * m,
                          tw->w1r + p,    tw->w1i + p,    tw->w2r + p,    tw->w2i + p,
                          tw->w3r + p,    tw->w3i + p};
  for (int i = 0; i < 14; ++i) Load(src[i], &v[i]);
  return Radix4Butterfly(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11],
                         v[12], v[13]);
}

// y[4p + k] for four consecutive p: a 4 x 4 transpose.
RTC_TARGET_AVX2 inline void StoreTransposed4(float* y, __m128 a, __m128 b, __m128 c, __m128 d) {
  _MM_TRANSPOSE4_PS(a, b, c, d);
  _mm_storeu_ps(y, a);
  _mm_storeu_ps(y + 4, b);
  _mm_storeu_ps(y + 8, c);
  _mm_storeu_ps(y + 12, d);
}

// The same for eight consecutive p: the transpose within each 128-bit lane,
// then the lanes put in order.
RTC_TARGET_AVX2 inline void StoreTransposed8(float* y, __m256 a, __m256 b, __m256 c, __m256 d) {
  const __m256 t0 = _mm256_unpacklo_ps(a, b);
  const __m256 t1 = _mm256_unpacklo_ps(c, d);
  const __m256 t2 = _mm256_unpackhi_ps(a, b);
  const __m256 t3 = _mm256_unpackhi_ps(c, d);
  const __m256 r0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));  // p0 | p4
  const __m256 r1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));  // p1 | p5
  const __m256 r2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));  // p2 | p6
  const __m256 r3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));  // p3 | p7
  _mm256_storeu_ps(y, _mm256_permute2f128_ps(r0, r1, 0x20));
  _mm256_storeu_ps(y + 8, _mm256_permute2f128_ps(r2, r3, 0x20));
  _mm256_storeu_ps(y + 16, _mm256_permute2f128_ps(r0, r1, 0x31));
  _mm256_storeu_ps(y + 24, _mm256_permute2f128_ps(r2, r3, 0x31));
}

// Butterfly index p over q .. q + lanes - 1 of a pass with stride s.
template <typename V>
RTC_TARGET_AVX2 inline void StridedButterflies(const float* xr, const float* xi, float* yr,
                                               float* yi, const V* w, uint32_t m, uint32_t s,
                                               uint32_t p, uint32_t q) {
  V v[8];
  const uint32_t in[4] = {s * p + q, s * (p + m) + q, s * (p + 2 * m) + q, s * (p + 3 * m) + q};
  for (int k = 0; k < 4; ++k) {
    Load(xr + in[k], &v[2 * k]);
    Load(xi + in[k], &v[2 * k + 1]);
  }
  const Butterfly<V> o = Radix4Butterfly(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], w[0], w[1],
                                         w[2], w[3], w[4], w[5]);
  const uint32_t out = s * 4 * p + q;
  Store(yr + out, o.y0r);
  Store(yi + out, o.y0i);
  Store(yr + out + s, o.y1r);
  Store(yi + out + s, o.y1i);
  Store(yr + out + 2 * s, o.y2r);
  Store(yi + out + 2 * s, o.y2i);
  Store(yr + out + 3 * s, o.y3r);
  Store(yi + out + 3 * s, o.y3i);
}

RTC_TARGET_AVX2 void Radix4Avx2(const float* xr, const float* xi, float* yr, float* yi,
                                const AudioVqeVoiceTwiddles* tw, uint32_t n, uint32_t s) {
  const uint32_t m = n / 4;
  if (s == 1) {
    uint32_t p = 0;
    for (; p + 8 <= m; p += 8) {
      const Butterfly<V8> o = StrideOne<V8>(xr, xi, tw, m, p);
      StoreTransposed8(yr + 4 * p, o.y0r.v, o.y1r.v, o.y2r.v, o.y3r.v);
      StoreTransposed8(yi + 4 * p, o.y0i.v, o.y1i.v, o.y2i.v, o.y3i.v);
    }
    for (; p < m; p += 4) {
      const Butterfly<V4> o = StrideOne<V4>(xr, xi, tw, m, p);
      StoreTransposed4(yr + 4 * p, o.y0r.v, o.y1r.v, o.y2r.v, o.y3r.v);
      StoreTransposed4(yi + 4 * p, o.y0i.v, o.y1i.v, o.y2i.v, o.y3i.v);
    }
    return;
  }
  for (uint32_t p = 0; p < m; ++p) {
    const float tws[6] = {tw->w1r[p], tw->w1i[p], tw->w2r[p], tw->w2i[p], tw->w3r[p], tw->w3i[p]};
    uint32_t q = 0;
    if (s >= 8) {
      V8 w[6];
      for (int i = 0; i < 6; ++i) Splat(tws[i], &w[i]);
      for (; q + 8 <= s; q += 8) StridedButterflies(xr, xi, yr, yi, w, m, s, p, q);
    }
    V4 w[6];
    for (int i = 0; i < 6; ++i) Splat(tws[i], &w[i]);
    for (; q < s; q += 4) StridedButterflies(xr, xi, yr, yi, w, m, s, p, q);
  }
}

RTC_TARGET_AVX2 void Radix2Avx2(const float* xr, const float* xi, float* yr, float* yi,
                                uint32_t s) {
  uint32_t q = 0;
  for (; q + 8 <= s; q += 8) {
    const __m256 ar = _mm256_loadu_ps(xr + q), ai = _mm256_loadu_ps(xi + q);
    const __m256 br = _mm256_loadu_ps(xr + q + s), bi = _mm256_loadu_ps(xi + q + s);
    _mm256_storeu_ps(yr + q, _mm256_add_ps(ar, br));
    _mm256_storeu_ps(yi + q, _mm256_add_ps(ai, bi));
    _mm256_storeu_ps(yr + q + s, _mm256_sub_ps(ar, br));
    _mm256_storeu_ps(yi + q + s, _mm256_sub_ps(ai, bi));
  }
  for (; q < s; q += 4) {
    const __m128 ar = _mm_loadu_ps(xr + q), ai = _mm_loadu_ps(xi + q);
    const __m128 br = _mm_loadu_ps(xr + q + s), bi = _mm_loadu_ps(xi + q + s);
    _mm_storeu_ps(yr + q, _mm_add_ps(ar, br));
    _mm_storeu_ps(yi + q, _mm_add_ps(ai, bi));
    _mm_storeu_ps(yr + q + s, _mm_sub_ps(ar, br));
    _mm_storeu_ps(yi + q + s, _mm_sub_ps(ai, bi));
  }
}

}  // namespace

void AudioVqeVoiceFillFftKernelsAvx2(AudioVqeVoiceFftKernelTable* t) {
  t->radix4 = Radix4Avx2;
  t->radix2 = Radix2Avx2;
}

#else  // not x86-64

void AudioVqeVoiceFillFftKernelsAvx2(AudioVqeVoiceFftKernelTable*) {}

#endif
