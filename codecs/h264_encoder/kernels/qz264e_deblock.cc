/*
 * Smooths block edges by rewriting the samples next to them, one line across the edge at a time.
 * The exported kernels only choose two step sizes, one across the edge and one along it, so the
 * same line filters serve vertical and horizontal edges. Each line filter first asks Passes
 * whether the step looks like a coding artefact rather than picture detail, and returns without
 * writing if not. The normal filters limit their change by a threshold per quarter edge, while the
 * strong ones take none and replace samples with weighted means. No state is kept between calls;
 * InitDeblockFxn publishes the kernels through the function table.
 */
#include "codecs/h264_encoder/kernels/qz264e_deblock.h"

#include <cstdlib>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"

namespace qz264e {

namespace {

inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }
inline uint8_t DeblockClip255(int32_t v) { return static_cast<uint8_t>(Clip3(0, 255, v)); }

// One line across the edge: sample i on the far side is pix[i * step], on the
// near side pix[-(i + 1) * step].
inline bool Passes(const uint8_t* pix, int32_t step, int32_t alpha, int32_t beta) {
  // Both tests are strict, so an alpha or beta of 0 rejects every line, even a flat one.
  const int32_t p0 = pix[-step];
  const int32_t p1 = pix[-2 * step];
  const int32_t q0 = pix[0];
  const int32_t q1 = pix[step];
  return std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta;
}

// Moves p0 and q0 towards each other by a clipped delta, and p1 and q1 too where their side is
// smooth. With p samples 100, q samples 108, tc0 1 and both sides smooth, tc becomes 3, delta is
// 28 >> 3 = 3, and p1, p0, q0, q1 end as 101, 103, 105, 107.
inline void NormalLumaLine(uint8_t* pix, int32_t step, int32_t alpha, int32_t beta, int32_t tc0) {
  if (!Passes(pix, step, alpha, beta)) return;
  // All samples are loaded before the first write, because delta below needs the unfiltered p1 and
  // q1.
  const int32_t p2 = pix[-3 * step];
  const int32_t p1 = pix[-2 * step];
  const int32_t p0 = pix[-step];
  const int32_t q0 = pix[0];
  const int32_t q1 = pix[step];
  const int32_t q2 = pix[2 * step];
  int32_t tc = tc0;
  if (std::abs(p2 - p0) < beta) {
    // No clamp to 0..255 is needed: p1 moves at most as far as a mean of bytes, so it stays in
    // byte range. This relies on tc0 not being negative.
    pix[-2 * step] = static_cast<uint8_t>(p1 + Clip3(-tc0, tc0, ((p2 + ((p0 + q0 + 1) >> 1)) >> 1) - p1));
    ++tc;
  }
  if (std::abs(q2 - q0) < beta) {
    pix[step] = static_cast<uint8_t>(q1 + Clip3(-tc0, tc0, ((q2 + ((p0 + q0 + 1) >> 1)) >> 1) - q1));
    ++tc;
  }
  // tc is now tc0 plus one for each smooth side, so even a tc0 of 0 can still change p0 and q0.
  const int32_t delta = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
  pix[-step] = DeblockClip255(p0 + delta);
  pix[0] = DeblockClip255(q0 - delta);
}

// Changes only p0 and q0. tc is used as passed, with no increment for smooth sides, so the caller
// supplies the final limit.
inline void NormalChromaLine(uint8_t* pix, int32_t step, int32_t alpha, int32_t beta, int32_t tc) {
  if (!Passes(pix, step, alpha, beta)) return;
  const int32_t p1 = pix[-2 * step];
  const int32_t p0 = pix[-step];
  const int32_t q0 = pix[0];
  const int32_t q1 = pix[step];
  const int32_t delta = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
  pix[-step] = DeblockClip255(p0 + delta);
  pix[0] = DeblockClip255(q0 - delta);
}

// Reads four samples and rewrites up to three on each side, deciding for each side separately.
// With p samples 100, q samples 108 and both sides smooth, the result is 101, 102, 103 on the p
// side and 105, 106, 107 on the q side.
inline void StrongLumaLine(uint8_t* pix, int32_t step, int32_t alpha, int32_t beta) {
  if (!Passes(pix, step, alpha, beta)) return;
  const int32_t p3 = pix[-4 * step];
  const int32_t p2 = pix[-3 * step];
  const int32_t p1 = pix[-2 * step];
  const int32_t p0 = pix[-step];
  const int32_t q0 = pix[0];
  const int32_t q1 = pix[step];
  const int32_t q2 = pix[2 * step];
  const int32_t q3 = pix[3 * step];
  // The long filter needs a smaller gap than Passes allows: alpha 40 gives 12, so a gap of 11
  // qualifies and 12 falls back to the short filter.
  const bool small = std::abs(p0 - q0) < ((alpha >> 2) + 2);
  if (small && std::abs(p2 - p0) < beta) {
    // The weights of each formula add up to its divisor, 8 or 4, so results stay within a byte
    // without clamping.
    pix[-step] = static_cast<uint8_t>((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
    pix[-2 * step] = static_cast<uint8_t>((p2 + p1 + p0 + q0 + 2) >> 2);
    pix[-3 * step] = static_cast<uint8_t>((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
  } else {
    pix[-step] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
  }
  if (small && std::abs(q2 - q0) < beta) {
    pix[0] = static_cast<uint8_t>((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
    pix[step] = static_cast<uint8_t>((p0 + q0 + q1 + q2 + 2) >> 2);
    pix[2 * step] = static_cast<uint8_t>((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
  } else {
    pix[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
  }
}

inline void StrongChromaLine(uint8_t* pix, int32_t step, int32_t alpha, int32_t beta) {
  if (!Passes(pix, step, alpha, beta)) return;
  const int32_t p1 = pix[-2 * step];
  const int32_t p0 = pix[-step];
  const int32_t q0 = pix[0];
  const int32_t q1 = pix[step];
  pix[-step] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
  pix[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
}

// Luma: 16 lines in four segments. `across` steps over the edge, `along`
// from one line to the next.
void NormalLuma(uint8_t* pix, int32_t across, int32_t along, int32_t alpha, int32_t beta,
                const int8_t tc0[4]) {
  for (int32_t seg = 0; seg < 4; ++seg) {
    // Zero must not be skipped here, since NormalLumaLine may raise it; a negative value would
    // turn its clip range inside out.
    if (tc0[seg] < 0) continue;
    for (int32_t i = 0; i < 4; ++i) {
      NormalLumaLine(pix + (4 * seg + i) * along, across, alpha, beta, tc0[seg]);
    }
  }
}

// Chroma: 8 positions in four segments of two, each position a Cb and a Cr
// line; `along` steps one position.
void NormalChroma(uint8_t* pix, int32_t across, int32_t along, int32_t alongComponent,
                  int32_t alpha, int32_t beta, const int8_t tc[4]) {
  for (int32_t seg = 0; seg < 4; ++seg) {
    // A limit of 0 would clip delta to 0 and change nothing, so skipping it only saves work.
    if (tc[seg] <= 0) continue;
    for (int32_t i = 0; i < 2; ++i) {
      uint8_t* line = pix + (2 * seg + i) * along;
      NormalChromaLine(line, across, alpha, beta, tc[seg]);
      NormalChromaLine(line + alongComponent, across, alpha, beta, tc[seg]);
    }
  }
}

}  // namespace

void FilterNormalLumaH(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                       const int8_t tc0[4]) {
  NormalLuma(pix, 1, stride, alpha, beta, tc0);
}

void FilterNormalLumaV(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                       const int8_t tc0[4]) {
  NormalLuma(pix, stride, 1, alpha, beta, tc0);
}

void FilterNormalChromaH(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                         const int8_t tc[4]) {
  // Across a vertical edge the same component sits two bytes apart; the Cr
  // line of a row is one byte right of its Cb line.
  NormalChroma(pix, 2, stride, 1, alpha, beta, tc);
}

void FilterNormalChromaV(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                         const int8_t tc[4]) {
  // Across a horizontal edge the stride already leads to the same component, so positions are two
  // bytes apart and Cr follows its Cb.
  NormalChroma(pix, stride, 2, 1, alpha, beta, tc);
}

void FilterStrongLumaH(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta) {
  for (int32_t i = 0; i < 16; ++i) StrongLumaLine(pix + i * stride, 1, alpha, beta);
}

void FilterStrongLumaV(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta) {
  for (int32_t i = 0; i < 16; ++i) StrongLumaLine(pix + i, stride, alpha, beta);
}

void FilterStrongChromaH(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta) {
  for (int32_t i = 0; i < 8; ++i) {
    // Cb and Cr lines are tested and filtered independently, so one may change while the other
    // stays.
    StrongChromaLine(pix + i * stride, 2, alpha, beta);
    StrongChromaLine(pix + i * stride + 1, 2, alpha, beta);
  }
}

void FilterStrongChromaV(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta) {
  // Sixteen neighbouring bytes are the eight Cb/Cr pairs; stepping by stride never mixes
  // components, so they need no separate handling.
  for (int32_t i = 0; i < 16; ++i) StrongChromaLine(pix + i, stride, alpha, beta);
}

// Writes only the deblock group. KernelFillTable runs it before the NEON filler, which may then
// replace entries; the reverse order would put the plain kernels back.
void InitDeblockFxn(KernelFxnTable* t, uint32_t /*cpu*/) {
  DeblockFxn& d = t->deblock;
  d.deblock_h_luma = FilterNormalLumaH;
  d.deblock_v_luma = FilterNormalLumaV;
  d.deblock_h_chroma = FilterNormalChromaH;
  d.deblock_v_chroma = FilterNormalChromaV;
  d.deblock_h_luma_intra = FilterStrongLumaH;
  d.deblock_v_luma_intra = FilterStrongLumaV;
  d.deblock_h_chroma_intra = FilterStrongChromaH;
  d.deblock_v_chroma_intra = FilterStrongChromaV;
}

}  // namespace qz264e
