// NEON versions of the FFT passes. The first radix-4 pass (stride 1) works
// on four butterflies of consecutive p and transposes on store; the later
// passes work on four consecutive q of one butterfly index. The operation
// order per value is that of the plain passes, so results are bit-exact.
#include <cstdint>

#include "support/simd/neon.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

namespace {

// Reverses the four lanes: 0 1 2 3 becomes 1 0 3 2 by swapping within the halves, then 3 2 1 0 by
// exchanging the halves.
inline float32x4_t Reverse(float32x4_t v) {
  const float32x4_t r = vrev64q_f32(v);
  return vcombine_f32(vget_high_f32(r), vget_low_f32(r));
}

// Outputs of four butterflies run side by side, one per lane, with real and imaginary parts in
// separate vectors.
struct Butterfly {
  float32x4_t y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i;
};

// Computes four 4-point transforms at once and multiplies outputs 1 to 3 by their twiddles; output
// 0 needs none. With unit twiddles and just b = 1, the outputs are 1, -i, -1 and i, the forward
// direction.
inline Butterfly Radix4Butterfly(float32x4_t ar, float32x4_t ai, float32x4_t br,
                                 float32x4_t bi, float32x4_t cr, float32x4_t ci,
                                 float32x4_t dr, float32x4_t di, float32x4_t w1r,
                                 float32x4_t w1i, float32x4_t w2r, float32x4_t w2i,
                                 float32x4_t w3r, float32x4_t w3i) {
  const float32x4_t apcr = vaddq_f32(ar, cr), apci = vaddq_f32(ai, ci);
  const float32x4_t amcr = vsubq_f32(ar, cr), amci = vsubq_f32(ai, ci);
  const float32x4_t bpdr = vaddq_f32(br, dr), bpdi = vaddq_f32(bi, di);
  const float32x4_t bmdr = vsubq_f32(br, dr), bmdi = vsubq_f32(bi, di);
  // Multiplying b - d by -i swaps its parts and negates one, so no real multiplication is needed.
  // t3 uses +i and has the opposite signs.
  const float32x4_t t1r = vaddq_f32(amcr, bmdi), t1i = vsubq_f32(amci, bmdr);
  const float32x4_t t2r = vsubq_f32(apcr, bpdr), t2i = vsubq_f32(apci, bpdi);
  const float32x4_t t3r = vsubq_f32(amcr, bmdi), t3i = vaddq_f32(amci, bmdr);
  Butterfly o;
  o.y0r = vaddq_f32(apcr, bpdr);
  o.y0i = vaddq_f32(apci, bpdi);
  o.y1r = vsubq_f32(vmulq_f32(w1r, t1r), vmulq_f32(w1i, t1i));
  o.y1i = vaddq_f32(vmulq_f32(w1r, t1i), vmulq_f32(w1i, t1r));
  o.y2r = vsubq_f32(vmulq_f32(w2r, t2r), vmulq_f32(w2i, t2i));
  o.y2i = vaddq_f32(vmulq_f32(w2r, t2i), vmulq_f32(w2i, t2r));
  o.y3r = vsubq_f32(vmulq_f32(w3r, t3r), vmulq_f32(w3i, t3i));
  o.y3i = vaddq_f32(vmulq_f32(w3r, t3i), vmulq_f32(w3i, t3r));
  return o;
}

// Runs one out-of-place pass over s interleaved transforms of length n, n * s values in total.
// Inputs of a butterfly lie a quarter of the data apart while outputs land s apart, which sorts
// the data without a bit-reversal step. The x and y arrays must be separate, since outputs would
// overwrite inputs not yet read.
void Radix4Neon(const float* xr, const float* xi, float* yr, float* yi,
                const AudioVqeVoiceTwiddles* tw, uint32_t n, uint32_t s) {
  const uint32_t m = n / 4;
  if (s == 1) {
    // There is no scalar tail, so m must be a multiple of 4 here. The lanes are different p, so
    // each has its own twiddle.
    for (uint32_t p = 0; p < m; p += 4) {
      const Butterfly o = Radix4Butterfly(
          vld1q_f32(xr + p), vld1q_f32(xi + p), vld1q_f32(xr + p + m),
          vld1q_f32(xi + p + m), vld1q_f32(xr + p + 2 * m), vld1q_f32(xi + p + 2 * m),
          vld1q_f32(xr + p + 3 * m), vld1q_f32(xi + p + 3 * m), vld1q_f32(tw->w1r + p),
          vld1q_f32(tw->w1i + p), vld1q_f32(tw->w2r + p), vld1q_f32(tw->w2i + p),
          vld1q_f32(tw->w3r + p), vld1q_f32(tw->w3i + p));
      float32x4x4_t re = {{o.y0r, o.y1r, o.y2r, o.y3r}};
      float32x4x4_t im = {{o.y0i, o.y1i, o.y2i, o.y3i}};
      // The four-way interleaving store puts outputs 0 to 3 of butterfly p at 4p to 4p + 3, the
      // layout the next pass reads with s = 4.
      vst4q_f32(yr + 4 * p, re);
      vst4q_f32(yi + 4 * p, im);
    }
    return;
  }
  for (uint32_t p = 0; p < m; ++p) {
    // In later passes the s values of q share the twiddle of p, so it is copied to the four lanes.
    const float32x4_t w1r = vdupq_n_f32(tw->w1r[p]), w1i = vdupq_n_f32(tw->w1i[p]);
    const float32x4_t w2r = vdupq_n_f32(tw->w2r[p]), w2i = vdupq_n_f32(tw->w2i[p]);
    const float32x4_t w3r = vdupq_n_f32(tw->w3r[p]), w3i = vdupq_n_f32(tw->w3i[p]);
    const uint32_t i0 = s * p;
    const uint32_t i1 = s * (p + m);
    const uint32_t i2 = s * (p + 2 * m);
    const uint32_t i3 = s * (p + 3 * m);
    // For n = 64, s = 4 and p = 1 the inputs start at 4, 68, 132 and 196, and the outputs at 16,
    // 20, 24 and 28.
    const uint32_t o0 = s * 4 * p;
    // s must be a multiple of 4, which holds once a radix-4 pass has run.
    for (uint32_t q = 0; q < s; q += 4) {
      const Butterfly o = Radix4Butterfly(
          vld1q_f32(xr + i0 + q), vld1q_f32(xi + i0 + q), vld1q_f32(xr + i1 + q),
          vld1q_f32(xi + i1 + q), vld1q_f32(xr + i2 + q), vld1q_f32(xi + i2 + q),
          vld1q_f32(xr + i3 + q), vld1q_f32(xi + i3 + q), w1r, w1i, w2r, w2i, w3r, w3i);
      vst1q_f32(yr + o0 + q, o.y0r);
      vst1q_f32(yi + o0 + q, o.y0i);
      vst1q_f32(yr + o0 + s + q, o.y1r);
      vst1q_f32(yi + o0 + s + q, o.y1i);
      vst1q_f32(yr + o0 + 2 * s + q, o.y2r);
      vst1q_f32(yi + o0 + 2 * s + q, o.y2i);
      vst1q_f32(yr + o0 + 3 * s + q, o.y3r);
      vst1q_f32(yi + o0 + 3 * s + q, o.y3i);
    }
  }
}

// Transforms s pairs lying s apart, without twiddles: sums go to the first half and differences to
// the second. s must be a multiple of 4.
void Radix2Neon(const float* xr, const float* xi, float* yr, float* yi,
                uint32_t s) {
  for (uint32_t q = 0; q < s; q += 4) {
    const float32x4_t ar = vld1q_f32(xr + q), ai = vld1q_f32(xi + q);
    const float32x4_t br = vld1q_f32(xr + q + s), bi = vld1q_f32(xi + q + s);
    vst1q_f32(yr + q, vaddq_f32(ar, br));
    vst1q_f32(yi + q, vaddq_f32(ai, bi));
    vst1q_f32(yr + q + s, vsubq_f32(ar, br));
    vst1q_f32(yi + q + s, vsubq_f32(ai, bi));
  }
}

// count is in complex values and must be a multiple of 4, as there is no tail: a count of 6 would
// touch 8. An imSign of -1 conjugates the data; doing so before and after the forward passes
// yields the unscaled inverse.
void DeinterleaveNeon(const float* in, float* re, float* im, uint32_t count,
                      float imSign) {
  for (uint32_t i = 0; i < count; i += 4) {
    const float32x4x2_t v = vld2q_f32(in + 2 * i);
    vst1q_f32(re + i, v.val[0]);
    vst1q_f32(im + i, vmulq_n_f32(v.val[1], imSign));
  }
}

void InterleaveNeon(const float* re, const float* im, float* out,
                    uint32_t count, float imSign) {
  for (uint32_t i = 0; i < count; i += 4) {
    float32x4x2_t v;
    v.val[0] = vld1q_f32(re + i);
    v.val[1] = vmulq_n_f32(vld1q_f32(im + i), imSign);
    vst2q_f32(out + 2 * i, v);
  }
}

// Recovers the n/2 + 1 bins of a real signal of length n from the n/2-point transform of its
// samples packed as even + i * odd. out needs n + 2 floats.
void RealSplitNeon(const float* zr, const float* zi, const float* table,
                   float* out, uint32_t n) {
  const uint32_t half = n / 2;
  const uint32_t quarter = n / 4;
  const float z0r = zr[0], z0i = zi[0];
  // Bins 0 and n/2 are purely real and both come from z[0], so they are handled apart from the
  // paired bins.
  out[0] = z0r + z0i;
  out[1] = 0.0f;
  out[2 * half] = z0r - z0i;
  out[2 * half + 1] = 0.0f;
  const float32x4_t halfv = vdupq_n_f32(0.5f);
  // Works on bins k and n/2 - k together. For n = 32 the first step writes 1..4 and 12..15, the
  // second 5..8 and 8..11. Bin n/4 pairs with itself and is written twice; the groups meet this
  // way when n is a multiple of 16.
  for (uint32_t k = 1; k <= quarter; k += 4) {
    const uint32_t jlow = half - k - 3;  // lane l holds index half - k - l
    const float32x4_t akr = vld1q_f32(zr + k), aki = vld1q_f32(zi + k);
    const float32x4_t ajr = Reverse(vld1q_f32(zr + jlow));
    const float32x4_t aji = Reverse(vld1q_f32(zi + jlow));
    const float32x4_t er = vmulq_f32(halfv, vaddq_f32(akr, ajr));
    const float32x4_t ei = vmulq_f32(halfv, vsubq_f32(aki, aji));
    const float32x4_t orr = vmulq_f32(halfv, vsubq_f32(akr, ajr));
    const float32x4_t oi = vmulq_f32(halfv, vaddq_f32(aki, aji));
    // The table starts at bin 1, hence the k - 1.
    const float32x4x2_t w = vld2q_f32(table + 2 * (k - 1));
    const float32x4_t tr = vsubq_f32(vmulq_f32(w.val[0], orr), vmulq_f32(w.val[1], oi));
    const float32x4_t ti = vaddq_f32(vmulq_f32(w.val[0], oi), vmulq_f32(w.val[1], orr));
    float32x4x2_t xk;
    // Bin k is E - i T, with E the even part and T the twiddled odd part. Its partner below is the
    // conjugate of E + i T, reversed back into ascending order.
    xk.val[0] = vaddq_f32(er, ti);
    xk.val[1] = vsubq_f32(ei, tr);
    vst2q_f32(out + 2 * k, xk);
    float32x4x2_t xj;
    xj.val[0] = Reverse(vsubq_f32(er, ti));
    xj.val[1] = Reverse(vnegq_f32(vaddq_f32(ei, tr)));
    vst2q_f32(out + 2 * jlow, xj);
  }
}

// Undoes RealSplitNeon but stores the conjugate of the packed spectrum, ready for the forward
// passes to act as an inverse. It also omits the factor 0.5, so values come out doubled: z[0] = 3
// + i splits into 4 and 2, which merge to 6 and -2.
void RealMergeNeon(const float* in, const float* table, float* zr, float* zi,
                   uint32_t n) {
  const uint32_t half = n / 2;
  const uint32_t quarter = n / 4;
  // The imaginary parts of bins 0 and n/2 are ignored.
  const float x0 = in[0], xm = in[2 * half];
  zr[0] = x0 + xm;
  zi[0] = -(x0 - xm);
  for (uint32_t k = 1; k <= quarter; k += 4) {
    const uint32_t jlow = half - k - 3;
    const float32x4x2_t p = vld2q_f32(in + 2 * k);
    const float32x4x2_t qv = vld2q_f32(in + 2 * jlow);
    const float32x4_t qr = Reverse(qv.val[0]);
    const float32x4_t qi = Reverse(qv.val[1]);
    const float32x4_t sr = vaddq_f32(p.val[0], qr), si = vsubq_f32(p.val[1], qi);
    const float32x4_t dr = vsubq_f32(p.val[0], qr), di = vaddq_f32(p.val[1], qi);
    const float32x4x2_t w = vld2q_f32(table + 2 * (k - 1));
    // Multiplies by the conjugate of the twiddle, reversing the rotation applied in the split.
    const float32x4_t ur = vaddq_f32(vmulq_f32(w.val[0], dr), vmulq_f32(w.val[1], di));
    const float32x4_t ui = vsubq_f32(vmulq_f32(w.val[0], di), vmulq_f32(w.val[1], dr));
    vst1q_f32(zr + k, vsubq_f32(sr, ui));
    vst1q_f32(zi + k, vnegq_f32(vaddq_f32(si, ur)));
    // Both input groups were loaded before these stores, and bin n/4 again takes its final value
    // from this descending group.
    vst1q_f32(zr + jlow, Reverse(vaddq_f32(sr, ui)));
    vst1q_f32(zi + jlow, Reverse(vsubq_f32(si, ur)));
  }
}

}  // namespace

void AudioVqeVoiceFillFftKernelsNeon(AudioVqeVoiceFftKernelTable* t) {
  t->radix4 = Radix4Neon;
  t->radix2 = Radix2Neon;
  t->deinterleave = DeinterleaveNeon;
  t->interleave = InterleaveNeon;
  t->realSplit = RealSplitNeon;
  t->realMerge = RealMergeNeon;
}
