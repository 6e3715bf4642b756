// Intra sample predictors: Intra_4x4, Intra_8x8 with its reference-sample
// filtering, Intra_16x16 and the 4:2:0 chroma predictors. Each kernel writes
// its block in place and reads its neighbours from the same picture; the
// caller has checked the mode against the neighbour availability.
#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/kernels/kernel_table.h"

namespace qz264d {
namespace {

inline void Fill(uint8_t* dst, int32_t stride, int32_t size, uint32_t value) {
  for (int32_t y = 0; y < size; ++y) {
    std::memset(dst + y * stride, static_cast<int>(value), static_cast<size_t>(size));
  }
}

inline int32_t Clip1(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// ---- 4x4 ------------------------------------------------------------------
// Neighbours of a 4x4 block: t[0..7] above (t[4..7] above-right), l[0..3]
// left, c the corner.
struct Edge4 {
  int32_t t[8];
  int32_t l[4];
  int32_t c;
};

// Loads the row above, the left column and the corner whatever the mode needs, so that memory must
// be readable even where the samples go unused.
Edge4 LoadEdge4(const uint8_t* dst, int32_t stride, bool top_right) {
  Edge4 e;
  const uint8_t* top = dst - stride;
  for (int32_t i = 0; i < 4; ++i) {
    e.t[i] = top[i];
    e.l[i] = dst[i * stride - 1];
  }
  for (int32_t i = 4; i < 8; ++i) {
    // Without usable above-right samples the last sample above is repeated: t[3] = 90 makes
    // t[4..7] all 90.
    e.t[i] = top_right ? top[i] : top[3];
  }
  e.c = top[-1];
  return e;
}

// p[x, -1] for x = -1..7 and p[-1, y] for y = -1..3.
inline int32_t Top(const Edge4& e, int32_t x) { return x < 0 ? e.c : e.t[x]; }
// Index -1 yields the corner here as it does in Top, so the diagonal modes can walk from one edge
// round to the other without a special case.
inline int32_t Left(const Edge4& e, int32_t y) { return y < 0 ? e.c : e.l[y]; }

inline void Put4(uint8_t* dst, int32_t stride, const int32_t pred[4][4]) {
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      dst[y * stride + x] = static_cast<uint8_t>(pred[y][x]);
    }
  }
}

// ---- 8x8 ------------------------------------------------------------------
// Filtered references of an 8x8 block: t[0..15], l[0..7], c.
struct Edge8 {
  int32_t t[16];
  int32_t l[8];
  int32_t c;
};

// Collects the unfiltered neighbours first and then smooths them with weights 1, 2, 1. Raw samples
// 10, 20, 30 turn the middle one into (10 + 40 + 30 + 2) >> 2 = 20. The separate raw arrays
// matter: filtering in place would feed smoothed values into the next sample. Above, left and
// corner are read in each call.
Edge8 LoadEdge8(const uint8_t* dst, int32_t stride, int32_t has_topleft, int32_t has_topright) {
  const uint8_t* top = dst - stride;
  int32_t raw_t[16];
  int32_t raw_l[8];
  for (int32_t i = 0; i < 8; ++i) {
    raw_t[i] = top[i];
    raw_l[i] = dst[i * stride - 1];
  }
  for (int32_t i = 8; i < 16; ++i) {
    // The above-right half is filled in from top[7] when it is missing, before filtering, so the
    // filter below needs no case for it.
    raw_t[i] = has_topright ? top[i] : top[7];
  }
  const int32_t corner = top[-1];
  Edge8 e;
  // When the corner is unavailable its place is taken by the first sample itself, which then
  // counts three times.
  e.t[0] = has_topleft ? (corner + 2 * raw_t[0] + raw_t[1] + 2) >> 2
                       : (3 * raw_t[0] + raw_t[1] + 2) >> 2;
  for (int32_t x = 1; x < 15; ++x) {
    e.t[x] = (raw_t[x - 1] + 2 * raw_t[x] + raw_t[x + 1] + 2) >> 2;
  }
  // The last sample has no right-hand neighbour and stands in for it, so the weights still add up
  // to 4.
  e.t[15] = (raw_t[14] + 3 * raw_t[15] + 2) >> 2;
  e.l[0] = has_topleft ? (corner + 2 * raw_l[0] + raw_l[1] + 2) >> 2
                       : (3 * raw_l[0] + raw_l[1] + 2) >> 2;
  for (int32_t y = 1; y < 7; ++y) {
    e.l[y] = (raw_l[y - 1] + 2 * raw_l[y] + raw_l[y + 1] + 2) >> 2;
  }
  // The lower end of the left column gets the same treatment as the right end of the row above.
  e.l[7] = (raw_l[6] + 3 * raw_l[7] + 2) >> 2;
  // Only the modes that need the above, left and above-left samples read
  // the corner, so its full form is the one in use.
  e.c = (raw_t[0] + 2 * corner + raw_l[0] + 2) >> 2;
  return e;
}

// Overloads for the 8x8 edge, so that the shared templates pick the matching one by the type of e.
inline int32_t Top(const Edge8& e, int32_t x) { return x < 0 ? e.c : e.t[x]; }
inline int32_t Left(const Edge8& e, int32_t y) { return y < 0 ? e.c : e.l[y]; }

// The diagonal modes share one formula per mode for both block sizes.
template <typename Edge, int N>
void DownLeft(uint8_t* dst, int32_t stride, const Edge& e) {
  // The prediction depends on x + y only, so it is constant along each falling-left diagonal. The
  // last sample would need t[2 * N], one past the array, so t[2 * N - 1] is weighted 3 instead.
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t x = 0; x < N; ++x) {
      int32_t v;
      if (x == N - 1 && y == N - 1) {
        v = (e.t[2 * N - 2] + 3 * e.t[2 * N - 1] + 2) >> 2;
      } else {
        v = (e.t[x + y] + 2 * e.t[x + y + 1] + e.t[x + y + 2] + 2) >> 2;
      }
      dst[y * stride + x] = static_cast<uint8_t>(v);
    }
  }
}

template <typename Edge, int N>
void DownRight(uint8_t* dst, int32_t stride, const Edge& e) {
  // Here x - y selects the sample: positive values draw on the row above, negative ones on the
  // left column, and the main diagonal is centred on the corner. For x = 3, y = 1 the result is
  // (t[0] + 2 * t[1] + t[2] + 2) >> 2.
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t x = 0; x < N; ++x) {
      int32_t v;
      if (x > y) {
        v = (Top(e, x - y - 2) + 2 * Top(e, x - y - 1) + Top(e, x - y) + 2) >> 2;
      } else if (x < y) {
        v = (Left(e, y - x - 2) + 2 * Left(e, y - x - 1) + Left(e, y - x) + 2) >> 2;
      } else {
        v = (Top(e, 0) + 2 * e.c + Left(e, 0) + 2) >> 2;
      }
      dst[y * stride + x] = static_cast<uint8_t>(v);
    }
  }
}

template <typename Edge, int N>
void VerticalRight(uint8_t* dst, int32_t stride, const Edge& e) {
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t x = 0; x < N; ++x) {
      // Picks the formula. Even z from 0 up averages two samples above, odd z filters three, -1 is
      // centred on the corner, and lower values use the left column. With x = 2, y = 1, z is 3 and
      // the taps are t[0], t[1] and t[2].
      const int32_t z = 2 * x - y;
      int32_t v;
      if (z >= 0 && (z & 1) == 0) {
        v = (Top(e, x - (y >> 1) - 1) + Top(e, x - (y >> 1)) + 1) >> 1;
      } else if (z >= 0) {
        v = (Top(e, x - (y >> 1) - 2) + 2 * Top(e, x - (y >> 1) - 1) + Top(e, x - (y >> 1)) + 2) >>
            2;
      } else if (z == -1) {
        v = (Left(e, 0) + 2 * e.c + Top(e, 0) + 2) >> 2;
      } else {
        // z is -2 or less here, so the smallest index is -1, the corner. For x = 0, y = 3 the taps
        // are l[2], l[1] and l[0].
        v = (Left(e, y - 2 * x - 1) + 2 * Left(e, y - 2 * x - 2) + Left(e, y - 2 * x - 3) + 2) >> 2;
      }
      dst[y * stride + x] = static_cast<uint8_t>(v);
    }
  }
}

template <typename Edge, int N>
void HorizontalDown(uint8_t* dst, int32_t stride, const Edge& e) {
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t x = 0; x < N; ++x) {
      // VerticalRight with x and y, and the two edges, exchanged. A change to one of the two
      // formulas has to be mirrored in the other.
      const int32_t z = 2 * y - x;
      int32_t v;
      if (z >= 0 && (z & 1) == 0) {
        v = (Left(e, y - (x >> 1) - 1) + Left(e, y - (x >> 1)) + 1) >> 1;
      } else if (z >= 0) {
        v = (Left(e, y - (x >> 1) - 2) + 2 * Left(e, y - (x >> 1) - 1) + Left(e, y - (x >> 1)) +
             2) >>
            2;
      } else if (z == -1) {
        v = (Left(e, 0) + 2 * e.c + Top(e, 0) + 2) >> 2;
      } else {
        // Reached only for z of -2 or less, right of the corner case. For x = 3, y = 0 the taps
        // are t[2], t[1] and t[0].
        v = (Top(e, x - 2 * y - 1) + 2 * Top(e, x - 2 * y - 2) + Top(e, x - 2 * y - 3) + 2) >> 2;
      }
      dst[y * stride + x] = static_cast<uint8_t>(v);
    }
  }
}

template <typename Edge, int N>
void VerticalLeft(uint8_t* dst, int32_t stride, const Edge& e) {
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t x = 0; x < N; ++x) {
      // Each pair of rows moves one sample to the right: even rows average two samples, odd rows
      // filter three. The highest index used is 6 for 4x4 and 12 for 8x8, so the above-right part
      // of the edge must be filled.
      const int32_t i = x + (y >> 1);
      int32_t v;
      if ((y & 1) == 0) {
        v = (e.t[i] + e.t[i + 1] + 1) >> 1;
      } else {
        v = (e.t[i] + 2 * e.t[i + 1] + e.t[i + 2] + 2) >> 2;
      }
      dst[y * stride + x] = static_cast<uint8_t>(v);
    }
  }
}

template <typename Edge, int N>
void HorizontalUp(uint8_t* dst, int32_t stride, const Edge& e) {
  // Position z = last is where the three-tap filter would run off the lower end of the left
  // column.
  const int32_t last = 2 * N - 3;  // 5 for 4x4, 13 for 8x8
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t x = 0; x < N; ++x) {
      const int32_t z = x + 2 * y;
      const int32_t i = y + (x >> 1);
      int32_t v;
      // The tests on last keep i + 2 within the column. In a 4x4 block z = 3 still uses l[1] to
      // l[3], z = 5 uses l[2] and a tripled l[3], and anything beyond simply repeats l[3].
      if (z < last && (z & 1) == 0) {
        v = (e.l[i] + e.l[i + 1] + 1) >> 1;
      } else if (z < last) {
        v = (e.l[i] + 2 * e.l[i + 1] + e.l[i + 2] + 2) >> 2;
      } else if (z == last) {
        v = (e.l[N - 2] + 3 * e.l[N - 1] + 2) >> 2;
      } else {
        v = e.l[N - 1];
      }
      dst[y * stride + x] = static_cast<uint8_t>(v);
    }
  }
}

// ---- chroma ---------------------------------------------------------------
inline int32_t SumTop4(const uint8_t* p, int32_t stride) {
  // Sums the four samples directly above p, which need not be a block's own top edge:
  // ChromaDcPlane passes positions on the macroblock's first row.
  const uint8_t* t = p - stride;
  return t[0] + t[1] + t[2] + t[3];
}

inline int32_t SumLeft4(const uint8_t* p, int32_t stride) {
  return p[-1] + p[stride - 1] + p[2 * stride - 1] + p[3 * stride - 1];
}

// avail: bit 0 left, bit 1 top. Every 4x4 block averages the samples
// above the macroblock over its columns and left of it over its rows.
void ChromaDcPlane(uint8_t* p, int32_t stride, int32_t avail) {
  const bool left = (avail & kAvailLeft) != 0;
  const bool top = (avail & kAvailTop) != 0;
  for (int32_t by = 0; by < 2; ++by) {
    for (int32_t bx = 0; bx < 2; ++bx) {
      // Both sums are taken before availability is consulted, so the memory on both sides must be
      // readable. They lie outside the macroblock, so the blocks filled earlier in this loop
      // cannot change them.
      const int32_t st = SumTop4(p + 4 * bx, stride);
      const int32_t sl = SumLeft4(p + 4 * by * stride, stride);
      // Mid-grey remains when neither side is available.
      int32_t v = 128;
      const bool corner_block = bx == by;  // blocks 0 and 3
      // The two blocks on the diagonal use both edges if they can. With st = 400 and sl = 480 the
      // value is (400 + 480 + 4) >> 3 = 110.
      if (corner_block) {
        if (left && top) {
          v = (st + sl + 4) >> 3;
        } else if (left) {
          v = (sl + 2) >> 2;
        } else if (top) {
          v = (st + 2) >> 2;
        }
      } else if (bx == 1) {  // top-right block prefers the samples above
        if (top) {
          v = (st + 2) >> 2;
        } else if (left) {
          v = (sl + 2) >> 2;
        }
      } else {  // bottom-left block prefers the samples to the left
        if (left) {
          v = (sl + 2) >> 2;
        } else if (top) {
          v = (st + 2) >> 2;
        }
      }
      Fill(p + 4 * by * stride + 4 * bx, stride, 4, static_cast<uint32_t>(v));
    }
  }
}

// Fits a sloping plane to the edges: h and v measure the slope along the row above and the left
// column, a sets the level, and b and c are the steps per column and row.
void ChromaPlanePlane(uint8_t* p, int32_t stride) {
  const uint8_t* top = p - stride;
  int32_t h = 0;
  int32_t v = 0;
  for (int32_t i = 0; i < 4; ++i) {
    // Differences are taken symmetrically about the middle and weighted by distance. At i = 3 the
    // second index is -1, so the corner is needed here and in the next line.
    h += (i + 1) * (top[4 + i] - top[2 - i]);
    v += (i + 1) * (p[(4 + i) * stride - 1] - p[(2 - i) * stride - 1]);
  }
  const int32_t a = 16 * (p[7 * stride - 1] + top[7]);
  const int32_t b = (34 * h + 32) >> 6;
  const int32_t c = (34 * v + 32) >> 6;
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      // Steep slopes leave the sample range, hence the clip. With all neighbours at 100 the slopes
      // are 0, a is 3200, and the result is (3200 + 16) >> 5 = 100.
      p[y * stride + x] = static_cast<uint8_t>(Clip1((a + b * (x - 3) + c * (y - 3) + 16) >> 5));
    }
  }
}

}  // namespace

// ---- 16x16 ------------------------------------------------------------------
void qzdec_pred16x16_vertical_8_c(uint8_t* dst, int32_t stride) {
  // Needs only the row above, which lies outside the block and so stays intact while the rows are
  // written.
  const uint8_t* top = dst - stride;
  for (int32_t y = 0; y < 16; ++y) {
    std::memcpy(dst + y * stride, top, 16);
  }
}

// Each row repeats the sample to its left, read before that row is written.
void qzdec_pred16x16_horizontal_8_c(uint8_t* dst, int32_t stride) {
  for (int32_t y = 0; y < 16; ++y) {
    std::memset(dst + y * stride, dst[y * stride - 1], 16);
  }
}

// Reads no neighbours, so it works for a macroblock with no available edge.
void qzdec_pred16x16_128_dc_8_c(uint8_t* dst, int32_t stride) { Fill(dst, stride, 16, 128); }

void qzdec_pred16x16_top_dc_8_c(uint8_t* dst, int32_t stride) {
  int32_t sum = 0;
  for (int32_t x = 0; x < 16; ++x) {
    sum += dst[x - stride];
  }
  // Sixteen samples are averaged, so half of 16 is added before the shift to round to nearest.
  Fill(dst, stride, 16, static_cast<uint32_t>((sum + 8) >> 4));
}

// Counterpart of the top version for a macroblock where only the left column can be used.
void qzdec_pred16x16_left_dc_8_c(uint8_t* dst, int32_t stride) {
  int32_t sum = 0;
  for (int32_t y = 0; y < 16; ++y) {
    sum += dst[y * stride - 1];
  }
  Fill(dst, stride, 16, static_cast<uint32_t>((sum + 8) >> 4));
}

void qzdec_pred16x16_dc_8_c(uint8_t* dst, int32_t stride) {
  int32_t sum = 0;
  for (int32_t i = 0; i < 16; ++i) {
    sum += dst[i - stride] + dst[i * stride - 1];
  }
  // Thirty-two samples from both edges, hence the shift by 5 and the rounding term of 16.
  Fill(dst, stride, 16, static_cast<uint32_t>((sum + 16) >> 5));
}

void qzdec_pred16x16_plane_8_c(uint8_t* dst, int32_t stride) {
  const uint8_t* top = dst - stride;
  int32_t h = 0;
  int32_t v = 0;
  for (int32_t i = 0; i < 8; ++i) {
    // At i = 7 the second index is -1, the corner, so this mode requires above, left and
    // above-left samples.
    h += (i + 1) * (top[8 + i] - top[6 - i]);
    v += (i + 1) * (dst[(8 + i) * stride - 1] - dst[(6 - i) * stride - 1]);
  }
  const int32_t a = 16 * (dst[15 * stride - 1] + top[15]);
  const int32_t b = (5 * h + 32) >> 6;
  const int32_t c = (5 * v + 32) >> 6;
  // Starting value for x = 0, y = 0 with the rounding term included. Adding b per column and c per
  // row then gives a + b * (x - 7) + c * (y - 7) + 16 without multiplying for each sample.
  int32_t row = a - 7 * b - 7 * c + 16;
  for (int32_t y = 0; y < 16; ++y) {
    int32_t acc = row;
    for (int32_t x = 0; x < 16; ++x) {
      // Only the stored value goes through crop_u8. The running sum stays as it is, because a
      // limited one would bend the plane for the rest of the row.
      dst[y * stride + x] = crop_u8(acc >> 5);
      acc += b;
    }
    row += c;
  }
}

// ---- 8x8 --------------------------------------------------------------------
void qzdec_pred8x8l_vertical_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                               int32_t stride) {
  // The filtered row is copied down, not the raw one, so the result differs from a plain copy of
  // the samples above.
  const Edge8 e = LoadEdge8(dst, stride, has_topleft, has_topright);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      dst[y * stride + x] = static_cast<uint8_t>(e.t[x]);
    }
  }
}

// Uses the filtered left column; has_topleft matters because it changes l[0].
void qzdec_pred8x8l_horizontal_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                 int32_t stride) {
  const Edge8 e = LoadEdge8(dst, stride, has_topleft, has_topright);
  for (int32_t y = 0; y < 8; ++y) {
    std::memset(dst + y * stride, e.l[y], 8);
  }
}

// The edge is loaded in full before the template writes anything. Mode down-left reaches up to
// t[15], so has_topright decides whether real or repeated samples are used.
void qzdec_pred8x8l_down_left_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                int32_t stride) {
  DownLeft<Edge8, 8>(dst, stride, LoadEdge8(dst, stride, has_topleft, has_topright));
}

// Centres on the corner, so the caller may choose it only when the above-left sample exists.
void qzdec_pred8x8l_down_right_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                 int32_t stride) {
  DownRight<Edge8, 8>(dst, stride, LoadEdge8(dst, stride, has_topleft, has_topright));
}

// Also draws on the corner and both edges; only t[0..7] are used from the row above.
void qzdec_pred8x8l_vertical_right_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                     int32_t stride) {
  VerticalRight<Edge8, 8>(dst, stride, LoadEdge8(dst, stride, has_topleft, has_topright));
}

// Same requirements as vertical-right, with the left column as the leading edge.
void qzdec_pred8x8l_horizontal_down_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                      int32_t stride) {
  HorizontalDown<Edge8, 8>(dst, stride, LoadEdge8(dst, stride, has_topleft, has_topright));
}

// Reads beyond t[7], so has_topright affects the result, while has_topleft acts only through the
// filtered t[0].
void qzdec_pred8x8l_vertical_left_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                    int32_t stride) {
  VerticalLeft<Edge8, 8>(dst, stride, LoadEdge8(dst, stride, has_topleft, has_topright));
}

// Works from the left column alone; has_topright has no effect on it.
void qzdec_pred8x8l_horizontal_up_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                    int32_t stride) {
  HorizontalUp<Edge8, 8>(dst, stride, LoadEdge8(dst, stride, has_topleft, has_topright));
}

void qzdec_pred8x8l_128_dc_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                             int32_t stride) {
  (void)has_topleft;
  (void)has_topright;
  Fill(dst, stride, 8, 128);
}

// Averages the filtered left samples. LoadEdge8 still reads the row above, whose values are not
// used here.
void qzdec_pred8x8l_left_dc_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                              int32_t stride) {
  const Edge8 e = LoadEdge8(dst, stride, has_topleft, has_topright);
  int32_t sum = 0;
  for (int32_t y = 0; y < 8; ++y) {
    sum += e.l[y];
  }
  Fill(dst, stride, 8, static_cast<uint32_t>((sum + 4) >> 3));
}

// Averages t[0..7]. has_topright still counts, because filtering t[7] involves the sample to its
// right.
void qzdec_pred8x8l_top_dc_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                             int32_t stride) {
  const Edge8 e = LoadEdge8(dst, stride, has_topleft, has_topright);
  int32_t sum = 0;
  for (int32_t x = 0; x < 8; ++x) {
    sum += e.t[x];
  }
  Fill(dst, stride, 8, static_cast<uint32_t>((sum + 4) >> 3));
}

// Averages eight filtered samples from each edge, sixteen in all, which gives the rounding term 8
// and the shift by 4.
void qzdec_pred8x8l_dc_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright, int32_t stride) {
  const Edge8 e = LoadEdge8(dst, stride, has_topleft, has_topright);
  int32_t sum = 0;
  for (int32_t i = 0; i < 8; ++i) {
    sum += e.t[i] + e.l[i];
  }
  Fill(dst, stride, 8, static_cast<uint32_t>((sum + 8) >> 4));
}

// ---- 4x4 --------------------------------------------------------------------
void qzdec_pred_4x4_vertical(uint8_t* dst, int32_t stride, int32_t avail) {
  (void)avail;
  uint32_t row;
  // Going through memcpy avoids any alignment demand on dst, which may start at any byte.
  std::memcpy(&row, dst - stride, 4);
  for (int32_t y = 0; y < 4; ++y) {
    std::memcpy(dst + y * stride, &row, 4);
  }
}

void qzdec_pred_4x4_horizontal(uint8_t* dst, int32_t stride, int32_t avail) {
  (void)avail;
  for (int32_t y = 0; y < 4; ++y) {
    // The multiplication copies one byte into all four: 0x5A becomes 0x5A5A5A5A. As the bytes are
    // equal, byte order plays no part.
    const uint32_t row = dst[y * stride - 1] * 0x01010101u;
    std::memcpy(dst + y * stride, &row, 4);
  }
}

// Averages whichever edges avail names and falls back to 128 when there are none. A sum is
// computed only in the branch that uses it, so an absent edge is not read, unlike in
// ChromaDcPlane.
void qzdec_intra_4x4_pred_dc(uint8_t* dst, int32_t stride, int32_t avail) {
  const bool left = (avail & kAvailLeft) != 0;
  const bool top = (avail & kAvailTop) != 0;
  int32_t v = 128;
  if (left && top) {
    v = (SumTop4(dst, stride) + SumLeft4(dst, stride) + 4) >> 3;
  } else if (left) {
    v = (SumLeft4(dst, stride) + 2) >> 2;
  } else if (top) {
    v = (SumTop4(dst, stride) + 2) >> 2;
  }
  const uint32_t row = static_cast<uint32_t>(v) * 0x01010101u;
  for (int32_t y = 0; y < 4; ++y) {
    std::memcpy(dst + y * stride, &row, 4);
  }
}

// One of the two 4x4 modes that look at the above-right samples, so the availability bit is passed
// on to LoadEdge4.
void qzdec_pred_4x4_diagonal_down_left(uint8_t* dst, int32_t stride, int32_t avail) {
  DownLeft<Edge4, 4>(dst, stride, LoadEdge4(dst, stride, (avail & kAvailTopRight) != 0));
}

// Passing false is harmless: this mode goes no further than t[3], so the repeated samples in
// t[4..7] are never used.
void qzdec_pred_4x4_diagonal_down_right(uint8_t* dst, int32_t stride, int32_t avail) {
  (void)avail;
  DownRight<Edge4, 4>(dst, stride, LoadEdge4(dst, stride, false));
}

// Stays within t[0..3], the corner and the left column, so the above-right flag is not needed.
void qzdec_pred_4x4_diagonal_vertical_right(uint8_t* dst, int32_t stride, int32_t avail) {
  (void)avail;
  VerticalRight<Edge4, 4>(dst, stride, LoadEdge4(dst, stride, false));
}

// Reaches only t[2] in the row above; the rest comes from the corner and the left column.
void qzdec_pred_4x4_diagonal_horizontal_down(uint8_t* dst, int32_t stride, int32_t avail) {
  (void)avail;
  HorizontalDown<Edge4, 4>(dst, stride, LoadEdge4(dst, stride, false));
}

// Uses samples up to t[6], so it depends on avail in the same way as down-left.
void qzdec_pred_4x4_vertical_left(uint8_t* dst, int32_t stride, int32_t avail) {
  VerticalLeft<Edge4, 4>(dst, stride, LoadEdge4(dst, stride, (avail & kAvailTopRight) != 0));
}

// Takes its samples from l[0..3] only, although LoadEdge4 also reads the row above and the corner.
void qzdec_pred_4x4_horizontal_up(uint8_t* dst, int32_t stride, int32_t avail) {
  (void)avail;
  HorizontalUp<Edge4, 4>(dst, stride, LoadEdge4(dst, stride, false));
}

// ---- chroma -------------------------------------------------------------------
void qzdec_chroma_pred_dc_128(uint8_t* cb, uint8_t* cr, int32_t stride) {
  // Cb and Cr are separate 8x8 blocks that share one stride, here and in the other chroma
  // predictors.
  Fill(cb, stride, 8, 128);
  Fill(cr, stride, 8, 128);
}

// Both planes take the same mode, and each row is filled from the sample to the left in its own
// plane.
void qzdec_chroma_pred_horizontal(uint8_t* cb, uint8_t* cr, int32_t stride) {
  for (int32_t y = 0; y < 8; ++y) {
    std::memset(cb + y * stride, cb[y * stride - 1], 8);
    std::memset(cr + y * stride, cr[y * stride - 1], 8);
  }
}

// The source is the row above the macroblock for each y, not the row just written.
void qzdec_chroma_pred_vertical(uint8_t* cb, uint8_t* cr, int32_t stride) {
  for (int32_t y = 0; y < 8; ++y) {
    std::memcpy(cb + y * stride, cb - stride, 8);
    std::memcpy(cr + y * stride, cr - stride, 8);
  }
}

// Requires above, left and above-left samples in both planes, because ChromaPlanePlane reads the
// corner.
void qzdec_chroma_pred_plane(uint8_t* cb, uint8_t* cr, int32_t stride) {
  ChromaPlanePlane(cb, stride);
  ChromaPlanePlane(cr, stride);
}

// With only the top bit set, all four blocks use the samples above, so the lower two repeat the
// upper two.
void qzdec_chroma_pred_dc_top(uint8_t* cb, uint8_t* cr, int32_t stride) {
  ChromaDcPlane(cb, stride, kAvailTop);
  ChromaDcPlane(cr, stride, kAvailTop);
}

// With only the left bit set, the right-hand blocks repeat the left-hand ones.
void qzdec_chroma_pred_dc_left(uint8_t* cb, uint8_t* cr, int32_t stride) {
  ChromaDcPlane(cb, stride, kAvailLeft);
  ChromaDcPlane(cr, stride, kAvailLeft);
}

// With both edges the diagonal blocks average the two, the top-right block uses the row above and
// the bottom-left block the left column.
void qzdec_chroma_pred_dc_full(uint8_t* cb, uint8_t* cr, int32_t stride) {
  ChromaDcPlane(cb, stride, kAvailLeft | kAvailTop);
  ChromaDcPlane(cr, stride, kAvailLeft | kAvailTop);
}

}  // namespace qz264d
