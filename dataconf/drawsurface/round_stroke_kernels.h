// The inner loop of the round-pen stroker (round_stroke.h): the coverage
// one segment of a polyline gives a run of pixels on one row, merged into
// the row's coverage by maximum. One table of entries, filled with the
// plain loop and then with the vector loop of the processor (the x86-64
// baseline's SSE2, AVX2, or NEON), chosen once at first use.
//
// Both entries do the same single-precision operations in the same order
// (no fused multiply-adds: their sources are compiled with contraction
// off), so they give the same bytes; a checker holds them to it.
#ifndef DATACONF_DRAWSURFACE_ROUND_STROKE_KERNELS_H
#define DATACONF_DRAWSURFACE_ROUND_STROKE_KERNELS_H

#include <cstdint>

namespace drawsurface {

// One segment seen from one row. Pixel i of the run has its centre
// (dx0 + i, dy) from the segment's start; the segment runs (ex, ey) from
// there, `inverse_length2` is 1 / (ex^2 + ey^2) (0 for a single point),
// and the pen reaches `outer` from the segment (half its width plus half a
// pixel).
struct RoundStrokeRow {
  float dx0 = 0;
  float dy = 0;
  float ex = 0;
  float ey = 0;
  float inverse_length2 = 0;
  float outer = 0;
};

// Pixel i of `count` gets max(cover[i], level), level being
// (outer - distance) * 255 + 0.5 limited to [0, 255] and truncated, with
// the distance to the nearest point of the segment.
using RoundStrokeCoverFn = void (*)(const RoundStrokeRow& row, uint8_t* cover, int32_t count);

struct RoundStrokeKernels {
  RoundStrokeCoverFn cover = nullptr;
};

void round_stroke_cover_plain(const RoundStrokeRow& row, uint8_t* cover, int32_t count);
// The plain loop over pixels [first, count) of the run: the vector entry's
// remainder.
void round_stroke_cover_plain_from(const RoundStrokeRow& row, uint8_t* cover, int32_t first,
                                   int32_t count);
void round_stroke_cover_neon(const RoundStrokeRow& row, uint8_t* cover, int32_t count);
#if defined(__x86_64__) || defined(__i386__)
void round_stroke_cover_sse2(const RoundStrokeRow& row, uint8_t* cover, int32_t count);
void round_stroke_cover_avx2(const RoundStrokeRow& row, uint8_t* cover, int32_t count);
#endif

// The table for this processor.
const RoundStrokeKernels& round_stroke_kernels();

}  // namespace drawsurface

#endif  // DATACONF_DRAWSURFACE_ROUND_STROKE_KERNELS_H
