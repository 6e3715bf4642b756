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
// Storing through these types uses unaligned moves, so callers may pass pointers at any float
// offset, such as the q and p + m offsets used below.
struct V8 {
  __m256 v;
};

RTC_TARGET_AVX2 inline V4 Add(V4 a, V4 b) { return {_mm_add_ps(a.v, b.v)}; }
RTC_TARGET_AVX2 inline V4 Sub(V4 a, V4 b) { return {_mm_sub_ps(a.v, b.v)}; }
RTC_TARGET_AVX2 inline V4 Mul(V4 a, V4 b) { return {_mm_mul_ps(a.v, b.v)}; }
RTC_TARGET_AVX2 inline V8 Add(V8 a, V8 b) { return {_mm256_add_ps(a.v, b.v)}; }
RTC_TARGET_AVX2 inline V8 Sub(V8 a, V8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
RTC_TARGET_AVX2 inline V8 Mul(V8 a, V8 b) { return {_mm256_mul_ps(a.v, b.v)}; }

// The destination is a parameter and not the return value, because C++ picks overloads by argument
// type: the type of v then sets how many floats are read, four for V4 and eight for V8. Templates
// over V can so call Load, Store and Splat without naming a width.
RTC_TARGET_AVX2 inline void Load(const float* p, V4* v) { v->v = _mm_loadu_ps(p); }
RTC_TARGET_AVX2 inline void Load(const float* p, V8* v) { v->v = _mm256_loadu_ps(p); }
RTC_TARGET_AVX2 inline void Store(float* p, V4 v) { _mm_storeu_ps(p, v.v); }
RTC_TARGET_AVX2 inline void Store(float* p, V8 v) { _mm256_storeu_ps(p, v.v); }
RTC_TARGET_AVX2 inline void Splat(float x, V4* v) { v->v = _mm_set1_ps(x); }
RTC_TARGET_AVX2 inline void Splat(float x, V8* v) { v->v = _mm256_set1_ps(x); }

// The four complex outputs of a butterfly, real and imaginary parts apart, with one butterfly per
// lane.
template <typename V>
struct Butterfly {
  V y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
};

// The plain pass's radix-4 butterfly, lane by lane.
template <typename V>
RTC_TARGET_AVX2 inline Butterfly<V> Radix4Butterfly(V ar, V ai, V br, V bi, V cr, V ci, V dr, V di,
                                                    V w1r, V w1i, V w2r, V w2i, V w3r, V w3i) {
  // With a, b, c, d the inputs a quarter of the data apart, the sums a + c, b + d and the
  // differences a - c, b - d are each used twice below, which saves half of the first-stage
  // additions.
  const V apcr = Add(ar, cr), apci = Add(ai, ci);
  const V amcr = Sub(ar, cr), amci = Sub(ai, ci);
  const V bpdr = Add(br, dr), bpdi = Add(bi, di);
  const V bmdr = Sub(br, dr), bmdi = Sub(bi, di);
  // t1 is (a - c) - i(b - d) and t3 is (a - c) + i(b - d). Multiplying by i or -i just swaps the
  // parts and flips one sign, so no multiplication is needed. For b = 1 and the other inputs 0,
  // the outputs before the twiddles are 1, -i, -1, i.
  const V t1r = Add(amcr, bmdi), t1i = Sub(amci, bmdr);
  const V t2r = Sub(apcr, bpdr), t2i = Sub(apci, bpdi);
  const V t3r = Sub(amcr, bmdi), t3i = Add(amci, bmdr);
  Butterfly<V> o;
  // Output 0 has twiddle factor 1, so it is stored without a product and the twiddle set holds
  // only w1, w2 and w3.
  o.y0r = Add(apcr, bpdr);
  o.y0i = Add(apci, bpdi);
  // The products are rounded before the subtraction. A fused multiply-add would round once instead
  // of twice and could change the last bit against the plain pass.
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
  // The inputs of butterfly p sit at p, p + m, p + 2m and p + 3m. Each lane has its own p and
  // therefore its own twiddles, so these are loaded as vectors, whereas the strided passes
  // broadcast one set.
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
  // Before this, a holds output 0 for four butterflies, b output 1 and so on; after it, a holds
  // all four outputs of the first butterfly, which is the order y needs.
  _MM_TRANSPOSE4_PS(a, b, c, d);
  _mm_storeu_ps(y, a);
  _mm_storeu_ps(y + 4, b);
  _mm_storeu_ps(y + 8, c);
  _mm_storeu_ps(y + 12, d);
}

// The same for eight consecutive p: the transpose within each 128-bit lane,
// then the lanes put in order.
RTC_TARGET_AVX2 inline void StoreTransposed8(float* y, __m256 a, __m256 b, __m256 c, __m256 d) {
  // The unpacks pair a with b and c with d: t0 is a0 b0 a1 b1 | a4 b4 a5 b5 and t1 is c0 d0 c1 d1
  // | c4 d4 c5 d5. The shuffles then join the pairs, so that r0 is a0 b0 c0 d0 | a4 b4 c4 d4.
  const __m256 t0 = _mm256_unpacklo_ps(a, b);
  const __m256 t1 = _mm256_unpacklo_ps(c, d);
  const __m256 t2 = _mm256_unpackhi_ps(a, b);
  const __m256 t3 = _mm256_unpackhi_ps(c, d);
  const __m256 r0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));  // p0 | p4
  const __m256 r1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));  // p1 | p5
  const __m256 r2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));  // p2 | p6
  const __m256 r3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));  // p3 | p7
  // 0x20 joins the low lanes of its operands and 0x31 the high ones. The four stores thus hold p0
  // p1, p2 p3, p4 p5 and p6 p7, 32 floats in rising order.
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
  // Input k of the butterfly is at s(p + km) + q. With m = 4, s = 4, p = 1 and q = 0 the four
  // offsets are 4, 20, 36 and 52.
  const uint32_t in[4] = {s * p + q, s * (p + m) + q, s * (p + 2 * m) + q, s * (p + 3 * m) + q};
  for (int k = 0; k < 4; ++k) {
    Load(xr + in[k], &v[2 * k]);
    Load(xi + in[k], &v[2 * k + 1]);
  }
  const Butterfly<V> o = Radix4Butterfly(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], w[0], w[1],
                                         w[2], w[3], w[4], w[5]);
  // Output k goes to s(4p + k) + q, so the four results of one p lie s apart: 16, 20, 24 and 28
  // for s = 4, p = 1, q = 0. This reordering in each pass leaves no separate bit-reversal step to
  // do.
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

// One pass over n * s complex values, out of place: x and y must not overlap, since the outputs of
// an early p land on inputs that later butterflies still have to read. The twiddle arrays are read
// at indices 0 to m - 1.
RTC_TARGET_AVX2 void Radix4Avx2(const float* xr, const float* xi, float* yr, float* yi,
                                const AudioVqeVoiceTwiddles* tw, uint32_t n, uint32_t s) {
  const uint32_t m = n / 4;
  // At stride 1 there is a single q per butterfly, so the lanes have to run over p, and the
  // outputs need the transpose to become interleaved by k.
  if (s == 1) {
    uint32_t p = 0;
    for (; p + 8 <= m; p += 8) {
      const Butterfly<V8> o = StrideOne<V8>(xr, xi, tw, m, p);
      StoreTransposed8(yr + 4 * p, o.y0r.v, o.y1r.v, o.y2r.v, o.y3r.v);
      StoreTransposed8(yi + 4 * p, o.y0i.v, o.y1i.v, o.y2i.v, o.y3i.v);
    }
    // Steps of four with no scalar tail: m must be a multiple of 4 here, or the last step would
    // read and write past its range. For m = 4 the loop above is skipped and this one runs once.
    for (; p < m; p += 4) {
      const Butterfly<V4> o = StrideOne<V4>(xr, xi, tw, m, p);
      StoreTransposed4(yr + 4 * p, o.y0r.v, o.y1r.v, o.y2r.v, o.y3r.v);
      StoreTransposed4(yi + 4 * p, o.y0i.v, o.y1i.v, o.y2i.v, o.y3i.v);
    }
    return;
  }
  for (uint32_t p = 0; p < m; ++p) {
    // The twiddles depend on p alone, so one set is broadcast and serves each q of this butterfly
    // index.
    const float tws[6] = {tw->w1r[p], tw->w1i[p], tw->w2r[p], tw->w2i[p], tw->w3r[p], tw->w3i[p]};
    uint32_t q = 0;
    // At s = 4 no eight-lane step fits, so the wide broadcasts are skipped too.
    if (s >= 8) {
      V8 w[6];
      for (int i = 0; i < 6; ++i) Splat(tws[i], &w[i]);
      for (; q + 8 <= s; q += 8) StridedButterflies(xr, xi, yr, yi, w, m, s, p, q);
    }
    V4 w[6];
    for (int i = 0; i < 6; ++i) Splat(tws[i], &w[i]);
    // As above there is no scalar tail, so s must be a multiple of 4. For s = 16 the wide loop has
    // covered q = 0 and 8 and nothing is left; for s = 4 this runs once.
    for (; q < s; q += 4) StridedButterflies(xr, xi, yr, yi, w, m, s, p, q);
  }
}

// Combines 2s values without twiddles: sums go to the first s places, differences to the next s.
// Here too s must be a multiple of 4, since the last loop has no scalar tail. Each step loads both
// halves before it stores.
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

// ---- Real-spectrum passes and (de)interleaving --------------------------
// Eight bins at a time; the mirrored bins half - k are loaded and stored
// in reverse lane order. Tails run the plain loop bodies.

RTC_TARGET_AVX2 inline __m256 Reverse8(__m256 v) {
  // _mm256_set_epi32 lists the highest lane first, so lane 0 takes index 7 and lane 7 index 0. The
  // permute crosses the 128-bit halves, which a plain in-lane shuffle could not do.
  return _mm256_permutevar8x32_ps(v, _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Eight interleaved pairs into their first and second members.
RTC_TARGET_AVX2 inline void Split8(const float* p, __m256* a, __m256* b) {
  const __m256 lo = _mm256_loadu_ps(p);
  const __m256 hi = _mm256_loadu_ps(p + 8);
  // Read from the right, lanes 0 to 3 take the even positions 0, 2, 4, 6 and lanes 4 to 7 the odd
  // ones.
  const __m256i order = _mm256_set_epi32(7, 5, 3, 1, 6, 4, 2, 0);
  const __m256 l = _mm256_permutevar8x32_ps(lo, order);  // a0 a1 a2 a3 b0 b1 b2 b3
  const __m256 h = _mm256_permutevar8x32_ps(hi, order);  // a4 .. a7 b4 .. b7
  *a = _mm256_permute2f128_ps(l, h, 0x20);
  *b = _mm256_permute2f128_ps(l, h, 0x31);
}

// The inverse of Split8. The unpacks work within 128-bit halves and leave pairs 4 and 5 ahead of 2
// and 3, so the permutes below put the halves back in order.
RTC_TARGET_AVX2 inline void Join8(__m256 a, __m256 b, float* p) {
  const __m256 lo = _mm256_unpacklo_ps(a, b);  // pairs 0 1 | 4 5
  const __m256 hi = _mm256_unpackhi_ps(a, b);  // pairs 2 3 | 6 7
  _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
  _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}

// Flips the sign bit, as the scalar unary minus does. Subtracting from zero would turn +0 into +0
// and not -0, and so differ from the tail loops.
RTC_TARGET_AVX2 inline __m256 Negate(__m256 v) { return _mm256_xor_ps(v, _mm256_set1_ps(-0.0f)); }

// An imSign of -1 conjugates the values while they are split, and 1 keeps them. A count of 10
// takes one vector step and two scalar ones; a count of 0 writes nothing.
RTC_TARGET_AVX2 void DeinterleaveAvx2(const float* in, float* re, float* im, uint32_t count,
                                      float imSign) {
  const __m256 sign = _mm256_set1_ps(imSign);
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256 r, m;
    Split8(in + 2 * i, &r, &m);
    _mm256_storeu_ps(re + i, r);
    _mm256_storeu_ps(im + i, _mm256_mul_ps(m, sign));
  }
  for (; i < count; ++i) {
    re[i] = in[2 * i];
    im[i] = in[2 * i + 1] * imSign;
  }
}

RTC_TARGET_AVX2 void InterleaveAvx2(const float* re, const float* im, float* out, uint32_t count,
                                    float imSign) {
  const __m256 sign = _mm256_set1_ps(imSign);
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    Join8(_mm256_loadu_ps(re + i), _mm256_mul_ps(_mm256_loadu_ps(im + i), sign), out + 2 * i);
  }
  for (; i < count; ++i) {
    out[2 * i] = re[i];
    out[2 * i + 1] = im[i] * imSign;
  }
}

// Turns the half-length complex spectrum z (n / 2 values) into bins 0 to n / 2 of a real signal's
// spectrum, so out needs n + 2 floats. The table holds interleaved twiddles for bins 1 to n / 4,
// with bin k at pair k - 1.
RTC_TARGET_AVX2 void RealSplitAvx2(const float* zr, const float* zi, const float* table,
                                   float* out, uint32_t n) {
  const uint32_t half = n / 2;
  const uint32_t quarter = n / 4;
  // Bin 0 is handled apart because its mirror, index half, lies outside z. Bins 0 and half are
  // both purely real: z[0] = 3 + 1i gives 4 and 2.
  const float z0r = zr[0], z0i = zi[0];
  out[0] = z0r + z0i;
  out[1] = 0.0f;
  out[2 * half] = z0r - z0i;
  out[2 * half + 1] = 0.0f;
  const __m256 h = _mm256_set1_ps(0.5f);
  uint32_t k = 1;
  // The bound keeps k + 7 within quarter, so forward and mirrored bins meet at quarter at most.
  // For n = 32 the single step covers k = 1 to 8 with mirrors 15 down to 8, and the scalar loop
  // has nothing left; for n = 16 the scalar loop does it all.
  for (; k + 7 <= quarter; k += 8) {
    const uint32_t jlow = half - k - 7;  // lane l holds index half - k - l
    const __m256 akr = _mm256_loadu_ps(zr + k), aki = _mm256_loadu_ps(zi + k);
    const __m256 ajr = Reverse8(_mm256_loadu_ps(zr + jlow));
    const __m256 aji = Reverse8(_mm256_loadu_ps(zi + jlow));
    // With A = z[k] and J = z[half - k], e is (A + conj J) / 2 and o is (A - conj J) / 2. The sign
    // changes on the imaginary parts come from that conjugate.
    const __m256 er = _mm256_mul_ps(h, _mm256_add_ps(akr, ajr));
    const __m256 ei = _mm256_mul_ps(h, _mm256_sub_ps(aki, aji));
    const __m256 orr = _mm256_mul_ps(h, _mm256_sub_ps(akr, ajr));
    const __m256 oi = _mm256_mul_ps(h, _mm256_add_ps(aki, aji));
    __m256 wr, wi;
    Split8(table + 2 * (k - 1), &wr, &wi);
    // t = w * o. Bin k is then e - i t and bin half - k is conj(e + i t), so one product serves
    // both bins.
    const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(wr, orr), _mm256_mul_ps(wi, oi));
    const __m256 ti = _mm256_add_ps(_mm256_mul_ps(wr, oi), _mm256_mul_ps(wi, orr));
    Join8(_mm256_add_ps(er, ti), _mm256_sub_ps(ei, tr), out + 2 * k);
    // After the forward store: at k = quarter both land on one bin, and the
    // mirrored value is the one that stays.
    Join8(Reverse8(_mm256_sub_ps(er, ti)), Reverse8(Negate(_mm256_add_ps(ei, tr))),
          out + 2 * jlow);
  }
  // At k = quarter, j equals k, and the stores to j come last, as in the vector step.
  for (; k <= quarter; ++k) {
    const uint32_t j = half - k;
    const float er = 0.5f * (zr[k] + zr[j]);
    const float ei = 0.5f * (zi[k] - zi[j]);
    const float orr = 0.5f * (zr[k] - zr[j]);
    const float oi = 0.5f * (zi[k] + zi[j]);
    const float wr = table[2 * (k - 1)];
    const float wi = table[2 * (k - 1) + 1];
    const float tr = wr * orr - wi * oi;
    const float ti = wr * oi + wi * orr;
    out[2 * k] = er + ti;
    out[2 * k + 1] = ei - tr;
    out[2 * j] = er - ti;
    out[2 * j + 1] = -(ei + tr);
  }
}

// Undoes RealSplitAvx2 up to two things: with unit-length twiddles the result is twice z, as no
// halving is done, and it is conjugated. A forward transform run on it therefore gives the
// conjugate of an unscaled inverse.
RTC_TARGET_AVX2 void RealMergeAvx2(const float* in, const float* table, float* zr, float* zi,
                                   uint32_t n) {
  const uint32_t half = n / 2;
  const uint32_t quarter = n / 4;
  // The imaginary parts of bins 0 and half are not read, which treats them as zero. The bins 4 and
  // 2 give 6 and -2 here, that is 3 + 1i doubled and conjugated.
  const float x0 = in[0], xm = in[2 * half];
  zr[0] = x0 + xm;
  zi[0] = -(x0 - xm);
  uint32_t k = 1;
  for (; k + 7 <= quarter; k += 8) {
    const uint32_t jlow = half - k - 7;
    __m256 pr, pi, qr, qi;
    Split8(in + 2 * k, &pr, &pi);
    Split8(in + 2 * jlow, &qr, &qi);
    qr = Reverse8(qr);
    qi = Reverse8(qi);
    // With P = in[k] and Q = in[half - k], s is P + conj Q and d is P - conj Q.
    const __m256 sr = _mm256_add_ps(pr, qr), si = _mm256_sub_ps(pi, qi);
    const __m256 dr = _mm256_sub_ps(pr, qr), di = _mm256_add_ps(pi, qi);
    __m256 wr, wi;
    Split8(table + 2 * (k - 1), &wr, &wi);
    // u = conj(w) * d, hence the signs are the opposite of those in the split, which multiplies by
    // w itself.
    const __m256 ur = _mm256_add_ps(_mm256_mul_ps(wr, dr), _mm256_mul_ps(wi, di));
    const __m256 ui = _mm256_sub_ps(_mm256_mul_ps(wr, di), _mm256_mul_ps(wi, dr));
    // Index k receives conj(s + i u) and its mirror s - i u, which is already in conjugated form
    // and needs no negation.
    _mm256_storeu_ps(zr + k, _mm256_sub_ps(sr, ui));
    _mm256_storeu_ps(zi + k, Negate(_mm256_add_ps(si, ur)));
    // Must follow the stores at k: when the step ends at quarter, both write that index, and the
    // real parts sr - ui and sr + ui can differ by rounding in the twiddle. The scalar loop keeps
    // the same order.
    _mm256_storeu_ps(zr + jlow, Reverse8(_mm256_add_ps(sr, ui)));
    _mm256_storeu_ps(zi + jlow, Reverse8(_mm256_sub_ps(si, ur)));
  }
  for (; k <= quarter; ++k) {
    const uint32_t j = half - k;
    const float pr = in[2 * k], pi = in[2 * k + 1];
    const float qr = in[2 * j], qi = in[2 * j + 1];
    const float sr = pr + qr, si = pi - qi;
    const float dr = pr - qr, di = pi + qi;
    const float wr = table[2 * (k - 1)];
    const float wi = table[2 * (k - 1) + 1];
    const float ur = wr * dr + wi * di;
    const float ui = wr * di - wi * dr;
    zr[k] = sr - ui;
    zi[k] = -(si + ur);
    zr[j] = sr + ui;
    zi[j] = si - ur;
  }
}

}  // namespace

// The passes have internal linkage and are reached from outside through these pointers. This
// function carries no AVX2 target itself, as it just stores addresses.
void AudioVqeVoiceFillFftKernelsAvx2(AudioVqeVoiceFftKernelTable* t) {
  t->radix4 = Radix4Avx2;
  t->radix2 = Radix2Avx2;
  t->deinterleave = DeinterleaveAvx2;
  t->interleave = InterleaveAvx2;
  t->realSplit = RealSplitAvx2;
  t->realMerge = RealMergeAvx2;
}

#else  // not x86-64

// Keeps the symbol defined on other targets so that callers link; the table is left as it was.
void AudioVqeVoiceFillFftKernelsAvx2(AudioVqeVoiceFftKernelTable*) {}

#endif
