/*
 * Turns the samples around a block into an intra prediction, with one kernel for each mode and
 * block size. The 16x16, 4x4 and chroma kernels read the row above and the column to the left of p
 * from the frame buffer and write the block next to them. The 8x8 luma kernels read an edge array
 * instead, so QZ264E_predict_8x8_filter_c has to build the parts a mode uses before that mode
 * runs. Directional modes choose two-tap or three-tap averages by sample position, while plane
 * modes extend a gradient. InitPredictFxn stores the kernels in the function table.
 */
#include "codecs/h264_encoder/kernels/qz264e_predict.h"

#include <cstring>

namespace qz264e {

namespace {

// Needed by the plane modes only: they extrapolate and can leave 0..255, while the averages in the
// other modes stay within the range of their inputs.
inline uint8_t Clip255(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Fills a w x h block of fdec with one value, a whole row per store.
inline void FillBlock(uint8_t* p, int32_t w, int32_t h, uint8_t v) {
  // Only w bytes per row are touched, so the neighbours and adjoining blocks in the same buffer
  // survive.
  for (int32_t y = 0; y < h; ++y) std::memset(p + y * FDEC_STRIDE, v, static_cast<size_t>(w));
}

// Sums n samples of the row above, starting at column from; the offset lets chroma DC sum each
// half of the edge separately.
inline int32_t SumTop(const uint8_t* p, int32_t from, int32_t n) {
  int32_t s = 0;
  for (int32_t x = from; x < from + n; ++x) s += p[x - FDEC_STRIDE];
  return s;
}

// Counterpart of SumTop for the column just left of the block, starting at row from.
inline int32_t SumLeft(const uint8_t* p, int32_t from, int32_t n) {
  int32_t s = 0;
  for (int32_t y = from; y < from + n; ++y) s += p[y * FDEC_STRIDE - 1];
  return s;
}

// Neighbour of a 4x4 block in the standard's notation p[x, y]: the top row
// (y = -1, x = -1..7) or the left column (x = -1, y = 0..3).
inline int32_t N4(const uint8_t* p, int32_t x, int32_t y) {
  // y is tested first, so (-1, -1) resolves to the corner through the top row. For y >= 0 the x
  // argument is ignored.
  return y < 0 ? p[x - FDEC_STRIDE] : p[y * FDEC_STRIDE - 1];
}

// Halves round up: Avg2(1, 2) is 4 >> 1 = 2.
inline int32_t Avg2(int32_t a, int32_t b) { return (a + b + 1) >> 1; }
// The middle argument has double weight, so the argument order matters: Avg3(0, 1, 0) is 4 >> 2 =
// 1, while Avg3(1, 0, 0) is 3 >> 2 = 0.
inline int32_t Avg3(int32_t a, int32_t b, int32_t c) { return (a + 2 * b + c + 2) >> 2; }

// Filtered 8x8 neighbours: T(x) for x = -1..15, L(y) for y = -1..7 (both
// -1 address the corner).
inline int32_t T8(const uint8_t* e, int32_t x) { return e[PRED8x8_EDGE_TOP + x]; }
// The left column is stored bottom up, from e[7] for y = 7 to e[14] for y = 0. This makes left
// column, corner and top row one continuous run.
inline int32_t L8(const uint8_t* e, int32_t y) { return e[14 - y]; }

}  // namespace

// ------------------------------------------------------------------ 16x16

void PredI16x16V(uint8_t* p) {
  // The source row lies above the block, so it is never overwritten while being copied.
  for (int32_t y = 0; y < 16; ++y) std::memcpy(p + y * FDEC_STRIDE, p - FDEC_STRIDE, 16);
}

void PredI16x16H(uint8_t* p) {
  // Each row repeats its own left neighbour, which sits at column -1, outside the 16 bytes
  // written.
  for (int32_t y = 0; y < 16; ++y) std::memset(p + y * FDEC_STRIDE, p[y * FDEC_STRIDE - 1], 16);
}

void PredI16x16DC(uint8_t* p) {
  // Mean of 32 samples, with 16 as the rounding half. A top row of 100 and a left column of 50
  // give (1600 + 800 + 16) >> 5 = 75.
  FillBlock(p, 16, 16, static_cast<uint8_t>((SumTop(p, 0, 16) + SumLeft(p, 0, 16) + 16) >> 5));
}

void PredI16x16DCLeft(uint8_t* p) {
  // Reads the left column only, so the row above may be unavailable; 16 samples need a shift of 4.
  FillBlock(p, 16, 16, static_cast<uint8_t>((SumLeft(p, 0, 16) + 8) >> 4));
}

void PredI16x16DCTop(uint8_t* p) {
  // Reads the row above only, so the left column may be unavailable.
  FillBlock(p, 16, 16, static_cast<uint8_t>((SumTop(p, 0, 16) + 8) >> 4));
}

// Reads no neighbour at all and uses the middle of the 8-bit range.
void PredI16x16DC128(uint8_t* p) { FillBlock(p, 16, 16, 128); }

// Fits a plane to the edges. h and v add up differences of samples mirrored around the middle of
// the top row and left column, weighted by distance. The row above, the left column and the corner
// must all be valid.
void PredI16x16P(uint8_t* p) {
  const uint8_t* top = p - FDEC_STRIDE;
  int32_t h = 0;
  int32_t v = 0;
  for (int32_t i = 0; i < 8; ++i) {
    // i == 7 reaches the corner p[-1, -1] on both sides.
    h += (i + 1) * (top[8 + i] - top[6 - i]);
    v += (i + 1) * (p[(8 + i) * FDEC_STRIDE - 1] - p[(6 - i) * FDEC_STRIDE - 1]);
  }
  // a is 16 times the sum of the two far edge ends, which makes it 32 times the plane's base
  // level. With flat edges of value k, b and c are 0 and every sample is (32k + 16) >> 5 = k.
  const int32_t a = 16 * (p[15 * FDEC_STRIDE - 1] + top[15]);
  // b and c are slopes in 1/32 of a sample step. A top edge rising by 1 per column gives h = 408
  // and b = (2040 + 32) >> 6 = 32, exactly one level per column.
  const int32_t b = (5 * h + 32) >> 6;
  const int32_t c = (5 * v + 32) >> 6;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      p[y * FDEC_STRIDE + x] = Clip255((a + b * (x - 7) + c * (y - 7) + 16) >> 5);
    }
  }
}

// ------------------------------------------------------------------ 4x4

void PredI4x4V(uint8_t* p) {
  for (int32_t y = 0; y < 4; ++y) std::memcpy(p + y * FDEC_STRIDE, p - FDEC_STRIDE, 4);
}

void PredI4x4H(uint8_t* p) {
  // Row y depends only on the left sample of that row.
  for (int32_t y = 0; y < 4; ++y) std::memset(p + y * FDEC_STRIDE, p[y * FDEC_STRIDE - 1], 4);
}

void PredI4x4DC(uint8_t* p) {
  // Eight samples, hence the rounding term 4 and the shift of 3; both edges must be valid.
  FillBlock(p, 4, 4, static_cast<uint8_t>((SumTop(p, 0, 4) + SumLeft(p, 0, 4) + 4) >> 3));
}

void PredI4x4DCLeft(uint8_t* p) {
  // Left column only: four samples, rounding term 2.
  FillBlock(p, 4, 4, static_cast<uint8_t>((SumLeft(p, 0, 4) + 2) >> 2));
}

void PredI4x4DCTop(uint8_t* p) {
  // Top row only, for blocks without a usable left column.
  FillBlock(p, 4, 4, static_cast<uint8_t>((SumTop(p, 0, 4) + 2) >> 2));
}

void PredI4x4DC128(uint8_t* p) { FillBlock(p, 4, 4, 128); }

// The value depends only on x + y, so it is constant along down-left diagonals. At (3, 3) the
// third tap would be sample 8, past the end of the row, so sample 7 is used again and gets weight
// 3.
void PredI4x4DDL(uint8_t* p) {
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const int32_t v = (x == 3 && y == 3)
                            ? (N4(p, 6, -1) + 3 * N4(p, 7, -1) + 2) >> 2
                            : Avg3(N4(p, x + y, -1), N4(p, x + y + 1, -1), N4(p, x + y + 2, -1));
      p[y * FDEC_STRIDE + x] = static_cast<uint8_t>(v);
    }
  }
}

// The value depends only on x - y. Above the diagonal the taps come from the top row, below it
// from the left column, and on it they straddle the corner. At (1, 0) they are the corner, top 0
// and top 1.
void PredI4x4DDR(uint8_t* p) {
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      int32_t v;
      if (x > y) {
        v = Avg3(N4(p, x - y - 2, -1), N4(p, x - y - 1, -1), N4(p, x - y, -1));
      } else if (x < y) {
        v = Avg3(N4(p, -1, y - x - 2), N4(p, -1, y - x - 1), N4(p, -1, y - x));
      } else {
        v = Avg3(N4(p, 0, -1), N4(p, -1, -1), N4(p, -1, 0));
      }
      p[y * FDEC_STRIDE + x] = static_cast<uint8_t>(v);
    }
  }
}

// The pattern moves right by one column every two rows: (0, 0) and (1, 2) both have z = 0 and xo =
// 0 and average the corner with top 0. Even z takes two taps, odd z three.
void PredI4x4VR(uint8_t* p) {
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const int32_t z = 2 * x - y;
      const int32_t xo = x - (y >> 1);
      int32_t v;
      if (z >= 0 && (z & 1) == 0) {
        v = Avg2(N4(p, xo - 1, -1), N4(p, xo, -1));
      } else if (z > 0) {
        v = Avg3(N4(p, xo - 2, -1), N4(p, xo - 1, -1), N4(p, xo, -1));
      } else if (z == -1) {
        // z == -1 is where the direction bends round the corner, so the taps come from both edges.
        v = Avg3(N4(p, -1, 0), N4(p, -1, -1), N4(p, 0, -1));
      } else {
        // Reached only for x = 0 with y = 2 or 3. For y = 2 the last tap has y - 3 = -1, which N4
        // maps to the corner.
        v = Avg3(N4(p, -1, y - 1), N4(p, -1, y - 2), N4(p, -1, y - 3));
      }
      p[y * FDEC_STRIDE + x] = static_cast<uint8_t>(v);
    }
  }
}

// PredI4x4VR with the roles of x and y, and of top row and left column, exchanged: the pattern
// moves down by one row every two columns.
void PredI4x4HD(uint8_t* p) {
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const int32_t z = 2 * y - x;
      const int32_t yo = y - (x >> 1);
      int32_t v;
      if (z >= 0 && (z & 1) == 0) {
        v = Avg2(N4(p, -1, yo - 1), N4(p, -1, yo));
      } else if (z > 0) {
        v = Avg3(N4(p, -1, yo - 2), N4(p, -1, yo - 1), N4(p, -1, yo));
      } else if (z == -1) {
        v = Avg3(N4(p, -1, 0), N4(p, -1, -1), N4(p, 0, -1));
      } else {
        // Reached only for y = 0 with x = 2 or 3; for x = 2 the last tap is the corner.
        v = Avg3(N4(p, x - 1, -1), N4(p, x - 2, -1), N4(p, x - 3, -1));
      }
      p[y * FDEC_STRIDE + x] = static_cast<uint8_t>(v);
    }
  }
}

// Even rows take two taps and odd rows three, and each pair of rows starts one sample further
// right. The furthest tap is top sample 6, at (3, 3), so top-right samples must be filled in.
void PredI4x4VL(uint8_t* p) {
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const int32_t xo = x + (y >> 1);
      const int32_t v = (y & 1) == 0
                            ? Avg2(N4(p, xo, -1), N4(p, xo + 1, -1))
                            : Avg3(N4(p, xo, -1), N4(p, xo + 1, -1), N4(p, xo + 2, -1));
      p[y * FDEC_STRIDE + x] = static_cast<uint8_t>(v);
    }
  }
}

// Uses only the left column, which ends at sample 3. Up to z = 4 the taps fit; at z == 5 the
// missing sample 4 is replaced by sample 3, and beyond that sample 3 is repeated unfiltered.
void PredI4x4HU(uint8_t* p) {
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const int32_t z = x + 2 * y;
      const int32_t yo = y + (x >> 1);
      int32_t v;
      if (z < 5 && (z & 1) == 0) {
        v = Avg2(N4(p, -1, yo), N4(p, -1, yo + 1));
      } else if (z < 5) {
        v = Avg3(N4(p, -1, yo), N4(p, -1, yo + 1), N4(p, -1, yo + 2));
      } else if (z == 5) {
        v = (N4(p, -1, 2) + 3 * N4(p, -1, 3) + 2) >> 2;
      } else {
        v = N4(p, -1, 3);
      }
      p[y * FDEC_STRIDE + x] = static_cast<uint8_t>(v);
    }
  }
}

// ------------------------------------------------------------------ chroma

void PredChromaDC(uint8_t* p) {
  // Each 4x4 quadrant gets its own DC. The two on the main diagonal average both edges, the
  // top-right one uses only the top half above it, and the bottom-left one only the left half
  // beside it.
  const int32_t t0 = SumTop(p, 0, 4);
  const int32_t t1 = SumTop(p, 4, 4);
  const int32_t l0 = SumLeft(p, 0, 4);
  const int32_t l1 = SumLeft(p, 4, 4);
  FillBlock(p, 4, 4, static_cast<uint8_t>((t0 + l0 + 4) >> 3));
  FillBlock(p + 4, 4, 4, static_cast<uint8_t>((t1 + 2) >> 2));
  FillBlock(p + 4 * FDEC_STRIDE, 4, 4, static_cast<uint8_t>((l1 + 2) >> 2));
  FillBlock(p + 4 * FDEC_STRIDE + 4, 4, 4, static_cast<uint8_t>((t1 + l1 + 4) >> 3));
}

// Without a top row, both quadrants in a row of quadrants share the mean of the left half beside
// them, so each fill is 8 wide and 4 high.
void PredChromaDCLeft(uint8_t* p) {
  const uint8_t v0 = static_cast<uint8_t>((SumLeft(p, 0, 4) + 2) >> 2);
  const uint8_t v1 = static_cast<uint8_t>((SumLeft(p, 4, 4) + 2) >> 2);
  FillBlock(p, 8, 4, v0);
  FillBlock(p + 4 * FDEC_STRIDE, 8, 4, v1);
}

// Without a left column, the quadrants above one another share the mean of the top half over them,
// so each fill is 4 wide and 8 high.
void PredChromaDCTop(uint8_t* p) {
  const uint8_t v0 = static_cast<uint8_t>((SumTop(p, 0, 4) + 2) >> 2);
  const uint8_t v1 = static_cast<uint8_t>((SumTop(p, 4, 4) + 2) >> 2);
  FillBlock(p, 4, 8, v0);
  FillBlock(p + 4, 4, 8, v1);
}

void PredChromaDC128(uint8_t* p) { FillBlock(p, 8, 8, 128); }

void PredChromaH(uint8_t* p) {
  for (int32_t y = 0; y < 8; ++y) std::memset(p + y * FDEC_STRIDE, p[y * FDEC_STRIDE - 1], 8);
}

void PredChromaV(uint8_t* p) {
  for (int32_t y = 0; y < 8; ++y) std::memcpy(p + y * FDEC_STRIDE, p - FDEC_STRIDE, 8);
}

// The 8x8 form of PredI16x16P: four mirrored pairs per edge, with i == 3 reaching the corner.
void PredChromaP(uint8_t* p) {
  const uint8_t* top = p - FDEC_STRIDE;
  int32_t h = 0;
  int32_t v = 0;
  for (int32_t i = 0; i < 4; ++i) {
    h += (i + 1) * (top[4 + i] - top[2 - i]);
    v += (i + 1) * (p[(4 + i) * FDEC_STRIDE - 1] - p[(2 - i) * FDEC_STRIDE - 1]);
  }
  const int32_t a = 16 * (p[7 * FDEC_STRIDE - 1] + top[7]);
  // The factor 34 replaces 5 because the edge is shorter. A rise of 1 per column gives h = 60 and
  // again b = (2040 + 32) >> 6 = 32.
  const int32_t b = (34 * h + 32) >> 6;
  const int32_t c = (34 * v + 32) >> 6;
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      p[y * FDEC_STRIDE + x] = Clip255((a + b * (x - 3) + c * (y - 3) + 16) >> 5);
    }
  }
}

// ------------------------------------------------------------------ 8x8 luma

void QZ264E_predict_8x8_v_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  // The source is the filtered edge, not the row above p, so p may point into a buffer that has no
  // neighbours around it.
  for (int32_t y = 0; y < 8; ++y) std::memcpy(p + y * FDEC_STRIDE, edge + PRED8x8_EDGE_TOP, 8);
}

void QZ264E_predict_8x8_h_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  for (int32_t y = 0; y < 8; ++y) std::memset(p + y * FDEC_STRIDE, L8(edge, y), 8);
}

void QZ264E_predict_8x8_dc_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  // Starts at 8, the rounding half for a mean of 16 samples.
  int32_t s = 8;
  for (int32_t i = 0; i < 8; ++i) s += T8(edge, i) + L8(edge, i);
  FillBlock(p, 8, 8, static_cast<uint8_t>(s >> 4));
}

void QZ264E_predict_8x8_dc_left_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  // Starts at 4, the rounding half for eight samples; only the left part of edge has to be built.
  int32_t s = 4;
  for (int32_t i = 0; i < 8; ++i) s += L8(edge, i);
  FillBlock(p, 8, 8, static_cast<uint8_t>(s >> 3));
}

void QZ264E_predict_8x8_dc_top_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  // Needs only the top part of edge.
  int32_t s = 4;
  for (int32_t i = 0; i < 8; ++i) s += T8(edge, i);
  FillBlock(p, 8, 8, static_cast<uint8_t>(s >> 3));
}

// The unused edge parameter keeps the signature equal to that of the other 8x8 kernels.
void QZ264E_predict_8x8_dc_128_c(uint8_t* p, const uint8_t* /*edge*/) { FillBlock(p, 8, 8, 128); }

// Reads T8 from 0 to 15, so the top-right part of edge must be built too. At (7, 7) sample 15
// stands in for the missing sample 16.
void QZ264E_predict_8x8_ddl_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t v = (x == 7 && y == 7)
                            ? (T8(edge, 14) + 3 * T8(edge, 15) + 2) >> 2
                            : Avg3(T8(edge, x + y), T8(edge, x + y + 1), T8(edge, x + y + 2));
      p[y * FDEC_STRIDE + x] = static_cast<uint8_t>(v);
    }
  }
}

// Same geometry as PredI4x4DDR; index -1 in either accessor gives the corner, so the taps next to
// the diagonal need no special case.
void QZ264E_predict_8x8_ddr_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      int32_t v;
      if (x > y) {
        v = Avg3(T8(edge, x - y - 2), T8(edge, x - y - 1), T8(edge, x - y));
      } else if (x < y) {
        v = Avg3(L8(edge, y - x - 2), L8(edge, y - x - 1), L8(edge, y - x));
      } else {
        v = Avg3(T8(edge, 0), T8(edge, -1), L8(edge, 0));
      }
      p[y * FDEC_STRIDE + x] = static_cast<uint8_t>(v);
    }
  }
}

void QZ264E_predict_8x8_vr_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t z = 2 * x - y;
      const int32_t xo = x - (y >> 1);
      int32_t v;
      if (z >= 0 && (z & 1) == 0) {
        v = Avg2(T8(edge, xo - 1), T8(edge, xo));
      } else if (z > 0) {
        v = Avg3(T8(edge, xo - 2), T8(edge, xo - 1), T8(edge, xo));
      } else if (z == -1) {
        v = Avg3(L8(edge, 0), L8(edge, -1), T8(edge, 0));
      } else {
        // With eight rows this branch is also reached for x > 0, so the distance down the left
        // column is y - 2x. At (1, 4) yo is 2 and the taps are left 1, left 0 and the corner.
        const int32_t yo = y - 2 * x;
        v = Avg3(L8(edge, yo - 1), L8(edge, yo - 2), L8(edge, yo - 3));
      }
      p[y * FDEC_STRIDE + x] = static_cast<uint8_t>(v);
    }
  }
}

void QZ264E_predict_8x8_hd_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t z = 2 * y - x;
      const int32_t yo = y - (x >> 1);
      int32_t v;
      if (z >= 0 && (z & 1) == 0) {
        v = Avg2(L8(edge, yo - 1), L8(edge, yo));
      } else if (z > 0) {
        v = Avg3(L8(edge, yo - 2), L8(edge, yo - 1), L8(edge, yo));
      } else if (z == -1) {
        v = Avg3(L8(edge, 0), L8(edge, -1), T8(edge, 0));
      } else {
        // Mirror of the case in the vertical-right kernel: the distance along the top row is x -
        // 2y.
        const int32_t xo = x - 2 * y;
        v = Avg3(T8(edge, xo - 1), T8(edge, xo - 2), T8(edge, xo - 3));
      }
      p[y * FDEC_STRIDE + x] = static_cast<uint8_t>(v);
    }
  }
}

// The furthest tap is T8(12), at (7, 7), so this mode also depends on the top-right part of edge.
void QZ264E_predict_8x8_vl_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t xo = x + (y >> 1);
      const int32_t v = (y & 1) == 0
                            ? Avg2(T8(edge, xo), T8(edge, xo + 1))
                            : Avg3(T8(edge, xo), T8(edge, xo + 1), T8(edge, xo + 2));
      p[y * FDEC_STRIDE + x] = static_cast<uint8_t>(v);
    }
  }
}

void QZ264E_predict_8x8_hu_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t z = x + 2 * y;
      const int32_t yo = y + (x >> 1);
      int32_t v;
      // The limit is 13 because the left column ends at sample 7: z == 13 is the first position
      // that would need sample 8. The 4x4 kernel has its limit at 5 for the same reason.
      if (z < 13 && (z & 1) == 0) {
        v = Avg2(L8(edge, yo), L8(edge, yo + 1));
      } else if (z < 13) {
        v = Avg3(L8(edge, yo), L8(edge, yo + 1), L8(edge, yo + 2));
      } else if (z == 13) {
        v = (L8(edge, 6) + 3 * L8(edge, 7) + 2) >> 2;
      } else {
        v = L8(edge, 7);
      }
      p[y * FDEC_STRIDE + x] = static_cast<uint8_t>(v);
    }
  }
}

void QZ264E_predict_8x8_filter_c(uint8_t* p, uint8_t edge[PRED8x8_EDGE_SIZE],
                                 int32_t neighbours, int32_t filters) {
  const bool haveTopLeft = (neighbours & MB_TOPLEFT) != 0;
  const bool haveTopRight = (neighbours & MB_TOPRIGHT) != 0;
  // Loaded whatever neighbours says, so the byte at the corner must be readable even when it does
  // not count as available.
  const int32_t lt = p[-FDEC_STRIDE - 1];
  auto l = [p](int32_t y) { return static_cast<int32_t>(p[y * FDEC_STRIDE - 1]); };
  auto t = [p](int32_t x) { return static_cast<int32_t>(p[x - FDEC_STRIDE]); };

  if (filters & PRED_EDGE_LEFT) {
    // The corner is built with the left part only. Modes that read it, the down-right,
    // vertical-right and horizontal-down ones, therefore need PRED_EDGE_LEFT as well as
    // PRED_EDGE_TOP.
    edge[15] = static_cast<uint8_t>((t(0) + 2 * lt + l(0) + 2) >> 2);
    // Without a top-left sample, l(0) takes its place, giving (3 * l(0) + l(1) + 2) >> 2.
    edge[14] = static_cast<uint8_t>(Avg3(haveTopLeft ? lt : l(0), l(0), l(1)));
    for (int32_t y = 1; y <= 6; ++y) edge[14 - y] = static_cast<uint8_t>(Avg3(l(y - 1), l(y), l(y + 1)));
    // No sample below row 7 is used, so the last one counts three times.
    edge[7] = static_cast<uint8_t>((l(6) + 3 * l(7) + 2) >> 2);
  }
  if (filters & PRED_EDGE_TOP) {
    edge[16] = static_cast<uint8_t>(Avg3(haveTopLeft ? lt : t(0), t(0), t(1)));
    for (int32_t x = 1; x <= 6; ++x) edge[16 + x] = static_cast<uint8_t>(Avg3(t(x - 1), t(x), t(x + 1)));
    // The last top sample is smoothed towards the top-right block when that exists, otherwise
    // towards itself.
    edge[23] = static_cast<uint8_t>(Avg3(t(6), t(7), haveTopRight ? t(8) : t(7)));
    if (filters & PRED_EDGE_TOPRIGHT) {
      if (haveTopRight) {
        // Fills edge[24] to edge[30]; the first step still uses t(7), so the filter runs across
        // the block boundary without a seam.
        for (int32_t k = 0; k <= 6; ++k) {
          edge[24 + k] = static_cast<uint8_t>(Avg3(t(7 + k), t(8 + k), t(9 + k)));
        }
        edge[31] = static_cast<uint8_t>((t(14) + 3 * t(15) + 2) >> 2);
        // One entry beyond T8(15); the 8x8 predictors here stop at edge[31].
        edge[32] = edge[31];
      } else {
        // Filtering a run of equal samples would return t(7) unchanged, so the nine entries
        // edge[24] to edge[32] are set directly.
        std::memset(edge + 24, t(7), 9);
      }
    }
  }
}

// Installs the plain kernels whatever the cpu argument is. The slot index selects the mode, so a
// kernel stored under another constant would predict the wrong direction.
void InitPredictFxn(KernelFxnTable* t, uint32_t /*cpu*/) {
  PredictFxn& f = t->predict;
  f.predict_16x16[I_PRED_16x16_V] = PredI16x16V;
  f.predict_16x16[I_PRED_16x16_H] = PredI16x16H;
  f.predict_16x16[I_PRED_16x16_DC] = PredI16x16DC;
  f.predict_16x16[I_PRED_16x16_P] = PredI16x16P;
  f.predict_16x16[I_PRED_16x16_DC_LEFT] = PredI16x16DCLeft;
  f.predict_16x16[I_PRED_16x16_DC_TOP] = PredI16x16DCTop;
  f.predict_16x16[I_PRED_16x16_DC_128] = PredI16x16DC128;

  f.predict_4x4[I_PRED_4x4_V] = PredI4x4V;
  f.predict_4x4[I_PRED_4x4_H] = PredI4x4H;
  f.predict_4x4[I_PRED_4x4_DC] = PredI4x4DC;
  f.predict_4x4[I_PRED_4x4_DDL] = PredI4x4DDL;
  f.predict_4x4[I_PRED_4x4_DDR] = PredI4x4DDR;
  f.predict_4x4[I_PRED_4x4_VR] = PredI4x4VR;
  f.predict_4x4[I_PRED_4x4_HD] = PredI4x4HD;
  f.predict_4x4[I_PRED_4x4_VL] = PredI4x4VL;
  f.predict_4x4[I_PRED_4x4_HU] = PredI4x4HU;
  f.predict_4x4[I_PRED_4x4_DC_LEFT] = PredI4x4DCLeft;
  f.predict_4x4[I_PRED_4x4_DC_TOP] = PredI4x4DCTop;
  f.predict_4x4[I_PRED_4x4_DC_128] = PredI4x4DC128;

  f.predict_8x8c[I_PRED_CHROMA_DC] = PredChromaDC;
  f.predict_8x8c[I_PRED_CHROMA_H] = PredChromaH;
  f.predict_8x8c[I_PRED_CHROMA_V] = PredChromaV;
  f.predict_8x8c[I_PRED_CHROMA_P] = PredChromaP;
  f.predict_8x8c[I_PRED_CHROMA_DC_LEFT] = PredChromaDCLeft;
  f.predict_8x8c[I_PRED_CHROMA_DC_TOP] = PredChromaDCTop;
  f.predict_8x8c[I_PRED_CHROMA_DC_128] = PredChromaDC128;

  // The 8x8 luma modes share the mode constants of the 4x4 ones but take the extra edge argument.
  f.predict_8x8[I_PRED_4x4_V] = QZ264E_predict_8x8_v_c;
  f.predict_8x8[I_PRED_4x4_H] = QZ264E_predict_8x8_h_c;
  f.predict_8x8[I_PRED_4x4_DC] = QZ264E_predict_8x8_dc_c;
  f.predict_8x8[I_PRED_4x4_DDL] = QZ264E_predict_8x8_ddl_c;
  f.predict_8x8[I_PRED_4x4_DDR] = QZ264E_predict_8x8_ddr_c;
  f.predict_8x8[I_PRED_4x4_VR] = QZ264E_predict_8x8_vr_c;
  f.predict_8x8[I_PRED_4x4_HD] = QZ264E_predict_8x8_hd_c;
  f.predict_8x8[I_PRED_4x4_VL] = QZ264E_predict_8x8_vl_c;
  f.predict_8x8[I_PRED_4x4_HU] = QZ264E_predict_8x8_hu_c;
  f.predict_8x8[I_PRED_4x4_DC_LEFT] = QZ264E_predict_8x8_dc_left_c;
  f.predict_8x8[I_PRED_4x4_DC_TOP] = QZ264E_predict_8x8_dc_top_c;
  f.predict_8x8[I_PRED_4x4_DC_128] = QZ264E_predict_8x8_dc_128_c;
  f.predict_8x8_filter = QZ264E_predict_8x8_filter_c;
}

}  // namespace qz264e
