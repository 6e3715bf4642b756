// Deblocking filter kernels: the normal filters (bS 1 to 3) over two cores,
// and the strong filters (bS 4). pix points at q0 of the first line of the
// edge; p samples lie before it.
#include <cstdint>
#include <cstdlib>

#include "codecs/h264_decoder/kernels/kernel_table.h"

namespace qz264d {
namespace {

// Smooths the samples on both sides of a block edge in place, one line at a time. Two cores handle
// the normal filters: xstride steps across the edge, ystride along it, and the wrappers only
// decide which of them is 1. The strong filters loop over the lines themselves and pass each to a
// line helper. In the normal filters horz means stepping across the edge by 1 (a vertical edge),
// while in the strong filters horz means stepping across by stride (a horizontal edge).
inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }
inline uint8_t LoopClip1(int32_t v) { return static_cast<uint8_t>(Clip3(0, 255, v)); }

// Strong luma filter of one line; xs steps across the edge.
inline void StrongLumaLine(uint8_t* pix, int32_t xs, int32_t alpha, int32_t beta) {
  // All eight samples are read before the first write, because each output is computed from
  // unfiltered neighbours. Four samples on each side must therefore be readable.
  const int32_t p0 = pix[-xs], p1 = pix[-2 * xs], p2 = pix[-3 * xs], p3 = pix[-4 * xs];
  const int32_t q0 = pix[0], q1 = pix[xs], q2 = pix[2 * xs], q3 = pix[3 * xs];
  // The comparisons are strict, so an alpha or beta of 0 leaves every line unchanged.
  if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta) {
    return;
  }
  // With alpha 40 the gap must be below 12 for the long filters to be considered.
  const bool small_gap = std::abs(p0 - q0) < ((alpha >> 2) + 2);
  // Each side decides on its own. With 60 on the whole p side, 68 on the whole q side, alpha 40
  // and beta 4, p2, p1, p0 become 61, 62, 63 and q0, q1, q2 become 65, 66, 67. The weights add up
  // to the divisor, so the results need no clipping.
  if (small_gap && std::abs(p2 - p0) < beta) {
    pix[-xs] = static_cast<uint8_t>((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
    pix[-2 * xs] = static_cast<uint8_t>((p2 + p1 + p0 + q0 + 2) >> 2);
    pix[-3 * xs] = static_cast<uint8_t>((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
  } else {
    pix[-xs] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
  }
  if (small_gap && std::abs(q2 - q0) < beta) {
    pix[0] = static_cast<uint8_t>((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
    pix[xs] = static_cast<uint8_t>((p0 + q0 + q1 + q2 + 2) >> 2);
    pix[2 * xs] = static_cast<uint8_t>((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
  } else {
    pix[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
  }
}

// Uses the same gates as luma, but reads two samples per side and changes only p0 and q0.
inline void StrongChromaLine(uint8_t* pix, int32_t xs, int32_t alpha, int32_t beta) {
  const int32_t p0 = pix[-xs], p1 = pix[-2 * xs];
  const int32_t q0 = pix[0], q1 = pix[xs];
  if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta) {
    return;
  }
  pix[-xs] = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
  pix[0] = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
}

}  // namespace

void qzdec_loop_filter_luma_c(uint8_t* pix, int32_t xstride, int32_t ystride, int32_t alpha,
                              int32_t beta, const int8_t* tc0) {
  for (int32_t seg = 0; seg < 4; ++seg) {
    const int32_t tc_base = tc0[seg];
    // A negative limit turns the segment off, and pix must still advance four lines to stay level
    // with seg. Zero is not skipped, because the side checks below can raise tc to 1 or 2.
    if (tc_base < 0) {
      pix += 4 * ystride;
      continue;
    }
    for (int32_t line = 0; line < 4; ++line, pix += ystride) {
      const int32_t p0 = pix[-xstride], p1 = pix[-2 * xstride], p2 = pix[-3 * xstride];
      const int32_t q0 = pix[0], q1 = pix[xstride], q2 = pix[2 * xstride];
      if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta) {
        // The loop header still advances pix after this continue.
        continue;
      }
      int32_t tc = tc_base;
      if (std::abs(p2 - p0) < beta) {
        // p1 moves toward its target by at most tc_base. It cannot pass the target, so it stays
        // within 0..255 without a clip. The local p1 keeps the old value for delta.
        pix[-2 * xstride] =
            static_cast<uint8_t>(p1 + Clip3(-tc_base, tc_base, ((p2 + ((p0 + q0 + 1) >> 1)) >> 1) - p1));
        ++tc;
      }
      if (std::abs(q2 - q0) < beta) {
        pix[xstride] =
            static_cast<uint8_t>(q1 + Clip3(-tc_base, tc_base, ((q2 + ((p0 + q0 + 1) >> 1)) >> 1) - q1));
        ++tc;
      }
      // With p1 = p0 = 60 and q0 = q1 = 68, the sum is 32 - 8 + 4 = 28 and delta is 3. If tc_base
      // is 1 and both sides are flat, tc is 3, giving 63 and 65.
      const int32_t delta = Clip3(-tc, tc, (((q0 - p0) * 4) + (p1 - q1) + 4) >> 3);
      // The p1 - q1 term can push a sample out of range, so both results are clipped.
      pix[-xstride] = LoopClip1(p0 + delta);
      pix[0] = LoopClip1(q0 - delta);
    }
  }
}

void qzdec_loop_filter_chroma_c(uint8_t* pix, int32_t xstride, int32_t ystride, int32_t alpha,
                                int32_t beta, const int8_t* tc) {
  for (int32_t seg = 0; seg < 4; ++seg) {
    const int32_t t = tc[seg];
    // Nothing raises the chroma limit, so zero would give a zero delta and is skipped together
    // with negatives. A segment is two lines here.
    if (t <= 0) {
      pix += 2 * ystride;
      continue;
    }
    for (int32_t line = 0; line < 2; ++line, pix += ystride) {
      const int32_t p0 = pix[-xstride], p1 = pix[-2 * xstride];
      const int32_t q0 = pix[0], q1 = pix[xstride];
      if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta) {
        continue;
      }
      const int32_t delta = Clip3(-t, t, (((q0 - p0) * 4) + (p1 - q1) + 4) >> 3);
      pix[-xstride] = LoopClip1(p0 + delta);
      pix[0] = LoopClip1(q0 - delta);
    }
  }
}

void qzdec_horz_loop_filter_luma_c(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                   const int8_t* tc0) {
  qzdec_loop_filter_luma_c(pix, 1, stride, alpha, beta, tc0);
}

void qzdec_horz_loop_filter_chroma_c(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                     const int8_t* tc) {
  qzdec_loop_filter_chroma_c(pix, 1, stride, alpha, beta, tc);
}

void qzdec_vert_loop_filter_luma_c(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                   const int8_t* tc0) {
  qzdec_loop_filter_luma_c(pix, stride, 1, alpha, beta, tc0);
}

void qzdec_vert_loop_filter_chroma_c(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                     const int8_t* tc) {
  qzdec_loop_filter_chroma_c(pix, stride, 1, alpha, beta, tc);
}

void qzdec_horz_loop_filter_luma_strong_c(uint8_t* pix, int32_t stride, int32_t alpha,
                                          int32_t beta) {
  for (int32_t i = 0; i < 16; ++i) {
    StrongLumaLine(pix + i, stride, alpha, beta);
  }
}

void qzdec_horz_loop_filter_chroma_strong_c(uint8_t* pix, int32_t stride, int32_t alpha,
                                            int32_t beta) {
  // A null pix returns before any line address is formed.
  if (pix == nullptr) {
    return;
  }
  for (int32_t i = 0; i < 8; ++i) {
    StrongChromaLine(pix + i, stride, alpha, beta);
  }
}

void qzdec_vert_loop_filter_luma_strong_c(uint8_t* pix, int32_t stride, int32_t alpha,
                                          int32_t beta) {
  for (int32_t i = 0; i < 16; ++i) {
    StrongLumaLine(pix + i * stride, 1, alpha, beta);
  }
}

void qzdec_vert_loop_filter_chroma_strong_c(uint8_t* pix, int32_t stride, int32_t alpha,
                                            int32_t beta) {
  if (pix == nullptr) {
    return;
  }
  for (int32_t i = 0; i < 8; ++i) {
    StrongChromaLine(pix + i * stride, 1, alpha, beta);
  }
}

}  // namespace qz264d
