// Reference sample processes written straight from the standard's
// equations, one sample at a time, for checking the decoder's kernels and
// for the expected pictures of the stream tests: intra prediction, the
// inverse transforms and scaling, and luma and chroma interpolation with
// the picture edge replicated without bound.
//
// Header only, slow on purpose: clarity over speed.
#ifndef CODECS_H264_DECODER_TESTING_H264_REFERENCE_H
#define CODECS_H264_DECODER_TESTING_H264_REFERENCE_H

#include <algorithm>
#include <cstdint>
#include <vector>

namespace h264_ref {

// Limits a value to the 8-bit sample range.
inline int Clip1(int v) { return std::min(255, std::max(0, v)); }
inline int Clip3(int lo, int hi, int v) { return std::min(hi, std::max(lo, v)); }

// Neighbour samples of an intra block: top[i] = p[i, -1] (i >= 0),
// left[i] = p[-1, i], corner = p[-1, -1].
struct Neighbours {
  // Sized for the largest user. Intra4x4 reads up to top[7] and left[3], IntraChroma eight of
  // each, Intra8x8 sixteen above and eight at the left, and Intra16x16 all sixteen of both.
  int top[16];
  int left[16];
  int corner;
};

// Intra_4x4 (8.3.1.2): pred[y][x]. Above-right samples must already be
// substituted when they are not available.
inline void Intra4x4(int mode, const Neighbours& n, int left_avail, int top_avail, int pred[4][4]) {
  // Lets the cases below use the standard's p[x, y] coordinates. The corner test comes first
  // because both of the other branches would index an array with -1.
  auto P = [&](int x, int y) {
    if (x == -1 && y == -1) return n.corner;
    if (y == -1) return n.top[x];
    return n.left[y];
  };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      int v = 0;
      switch (mode) {
        case 0: v = P(x, -1); break;
        case 1: v = P(-1, y); break;
        case 2: {
          int s = 0;
          // An unavailable side adds zero, so the sum covers eight, four or no samples and the
          // divisor below follows that count.
          for (int i = 0; i < 4; ++i) s += (top_avail ? P(i, -1) : 0) + (left_avail ? P(-1, i) : 0);
          if (top_avail && left_avail) v = (s + 4) >> 3;
          else if (top_avail || left_avail) v = (s + 2) >> 2;
          else v = 128;
          break;
        }
        // The last sample would need p[8, -1], beyond the eight samples above and above right, so
        // p[7, -1] is counted three times.
        case 3:
          v = (x == 3 && y == 3) ? (P(6, -1) + 3 * P(7, -1) + 2) >> 2
                                 : (P(x + y, -1) + 2 * P(x + y + 1, -1) + P(x + y + 2, -1) + 2) >> 2;
          break;
        // The 45-degree line through the block starts in the top row when x > y, in the left
        // column when x < y, and at the corner on the diagonal.
        case 4:
          if (x > y) v = (P(x - y - 2, -1) + 2 * P(x - y - 1, -1) + P(x - y, -1) + 2) >> 2;
          else if (x < y) v = (P(-1, y - x - 2) + 2 * P(-1, y - x - 1) + P(-1, y - x) + 2) >> 2;
          else v = (P(0, -1) + 2 * P(-1, -1) + P(-1, 0) + 2) >> 2;
          break;
        // z picks the filter: even values average two top samples and odd ones weight three. At x
        // = 2, y = 1, z is 3 and the samples are top[0], top[1] and top[2]. Values below -1 occur
        // only at x = 0 in a block this small, so the left-column formula needs y alone.
        case 5: {
          const int z = 2 * x - y;
          if (z >= 0 && z % 2 == 0) v = (P(x - (y >> 1) - 1, -1) + P(x - (y >> 1), -1) + 1) >> 1;
          else if (z >= 0) v = (P(x - (y >> 1) - 2, -1) + 2 * P(x - (y >> 1) - 1, -1) + P(x - (y >> 1), -1) + 2) >> 2;
          else if (z == -1) v = (P(-1, 0) + 2 * P(-1, -1) + P(0, -1) + 2) >> 2;
          else v = (P(-1, y - 1) + 2 * P(-1, y - 2) + P(-1, y - 3) + 2) >> 2;
          break;
        }
        // Mode 5 with the axes exchanged: z counts along the left column, -1 is again the sample
        // centred on the corner, and lower values, found only at y = 0, read the top row.
        case 6: {
          const int z = 2 * y - x;
          if (z >= 0 && z % 2 == 0) v = (P(-1, y - (x >> 1) - 1) + P(-1, y - (x >> 1)) + 1) >> 1;
          else if (z >= 0) v = (P(-1, y - (x >> 1) - 2) + 2 * P(-1, y - (x >> 1) - 1) + P(-1, y - (x >> 1)) + 2) >> 2;
          else if (z == -1) v = (P(-1, 0) + 2 * P(-1, -1) + P(0, -1) + 2) >> 2;
          else v = (P(x - 1, -1) + 2 * P(x - 2, -1) + P(x - 3, -1) + 2) >> 2;
          break;
        }
        // Even rows take two-sample averages, odd rows three-sample ones, and the start moves
        // right by one every two rows. The furthest sample read is top[6].
        case 7:
          if (y == 0 || y == 2) v = (P(x + (y >> 1), -1) + P(x + (y >> 1) + 1, -1) + 1) >> 1;
          else v = (P(x + (y >> 1), -1) + 2 * P(x + (y >> 1) + 1, -1) + P(x + (y >> 1) + 2, -1) + 2) >> 2;
          break;
        // z grows towards the bottom of the left column. At z = 5 the third sample would be
        // left[4], so left[3] is counted three times, and beyond that every position is left[3]
        // itself.
        default: {
          const int z = x + 2 * y;
          if (z == 0 || z == 2 || z == 4) v = (P(-1, y + (x >> 1)) + P(-1, y + (x >> 1) + 1) + 1) >> 1;
          else if (z == 1 || z == 3) v = (P(-1, y + (x >> 1)) + 2 * P(-1, y + (x >> 1) + 1) + P(-1, y + (x >> 1) + 2) + 2) >> 2;
          else if (z == 5) v = (P(-1, 2) + 3 * P(-1, 3) + 2) >> 2;
          else v = P(-1, 3);
          break;
        }
      }
      pred[y][x] = v;
    }
  }
}

// Intra_16x16 (8.3.3).
inline void Intra16x16(int mode, const Neighbours& n, int left_avail, int top_avail, int pred[16][16]) {
  // The plane gradients are computed for every mode, so both neighbour arrays and the corner must
  // hold values even when the mode does not use them.
  int h = 0, v = 0;
  for (int i = 0; i < 8; ++i) {
    // Differences are taken symmetrically around top[7]. At i = 7 the left partner is p[-1, -1],
    // which is held in corner and not in the array.
    h += (i + 1) * (n.top[8 + i] - (6 - i >= 0 ? n.top[6 - i] : n.corner));
    v += (i + 1) * (n.left[8 + i] - (6 - i >= 0 ? n.left[6 - i] : n.corner));
  }
  const int a = 16 * (n.left[15] + n.top[15]);
  // Scales the gradient to 1/32 sample per step. A top row rising by 1 per sample, corner
  // included, gives h = 2 * 204 = 408 and b = (2040 + 32) >> 6 = 32, which is a slope of exactly
  // 1.
  const int b = (5 * h + 32) >> 6;
  const int c = (5 * v + 32) >> 6;
  int sum_t = 0, sum_l = 0;
  for (int i = 0; i < 16; ++i) {
    sum_t += n.top[i];
    sum_l += n.left[i];
  }
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      int p;
      if (mode == 0) p = n.top[x];
      else if (mode == 1) p = n.left[y];
      else if (mode == 2) {
        if (left_avail && top_avail) p = (sum_t + sum_l + 16) >> 5;
        else if (left_avail) p = (sum_l + 8) >> 4;
        else if (top_avail) p = (sum_t + 8) >> 4;
        else p = 128;
      } else {
        // a is 32 times the mean of the two end samples and belongs to position (7, 7). The result
        // is clipped because a steep plane can leave the sample range towards the corners.
        p = Clip1((a + b * (x - 7) + c * (y - 7) + 16) >> 5);
      }
      pred[y][x] = p;
    }
  }
}

// Chroma intra prediction of one 8x8 plane (8.3.4, 4:2:0).
inline void IntraChroma(int mode, const Neighbours& n, int left_avail, int top_avail, int pred[8][8]) {
  // Each 4x4 quarter gets its own DC. This runs for all modes, and the others overwrite the whole
  // block afterwards.
  for (int by = 0; by < 2; ++by) {
    for (int bx = 0; bx < 2; ++bx) {
      int st = 0, sl = 0;
      for (int i = 0; i < 4; ++i) {
        st += n.top[4 * bx + i];
        sl += n.left[4 * by + i];
      }
      int dc = 128;
      // The quarters on the diagonal use both sides when they can. The top right one prefers the
      // samples above it and the bottom left one those beside it, and each turns to its other side
      // only when the preferred one is unavailable.
      if ((bx == 0 && by == 0) || (bx == 1 && by == 1)) {
        if (left_avail && top_avail) dc = (st + sl + 4) >> 3;
        else if (left_avail) dc = (sl + 2) >> 2;
        else if (top_avail) dc = (st + 2) >> 2;
      } else if (bx == 1) {
        if (top_avail) dc = (st + 2) >> 2;
        else if (left_avail) dc = (sl + 2) >> 2;
      } else {
        if (left_avail) dc = (sl + 2) >> 2;
        else if (top_avail) dc = (st + 2) >> 2;
      }
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          pred[4 * by + y][4 * bx + x] = dc;
        }
      }
    }
  }
  if (mode == 0) return;
  int h = 0, v = 0;
  for (int i = 0; i < 4; ++i) {
    h += (i + 1) * (n.top[4 + i] - (2 - i >= 0 ? n.top[2 - i] : n.corner));
    v += (i + 1) * (n.left[4 + i] - (2 - i >= 0 ? n.left[2 - i] : n.corner));
  }
  const int a = 16 * (n.left[7] + n.top[7]);
  // 34 does for eight samples what 5 does for sixteen. A row rising by 1 per sample gives h = 60
  // and b = (2040 + 32) >> 6 = 32, again a slope of 1.
  const int b = (34 * h + 32) >> 6;
  const int c = (34 * v + 32) >> 6;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The numbering differs from Intra16x16: here 1 is horizontal, 2 is vertical and DC is 0.
      if (mode == 1) pred[y][x] = n.left[y];
      else if (mode == 2) pred[y][x] = n.top[x];
      else pred[y][x] = Clip1((a + b * (x - 3) + c * (y - 3) + 16) >> 5);
    }
  }
}

// LevelScale4x4 (8.5.9): weight x normAdjust4x4; weight 16 is flat.
inline int LevelScale4x4(int m, int i, int j, int weight = 16) {
  static const int v[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
  // The factor depends on the position: column 0 for both indices even, column 1 for both odd,
  // column 2 for mixed ones.
  const int k = (i % 2 == 0 && j % 2 == 0) ? 0 : ((i % 2 == 1 && j % 2 == 1) ? 1 : 2);
  return weight * v[m][k];
}

// Scaling of one 4x4 AC coefficient c[i][j] (8.5.12.1).
inline int Scale4x4(int c, int qp, int i, int j, int weight = 16) {
  const int ls = LevelScale4x4(qp % 6, i, j, weight);
  // The scale doubles every 6 steps of qp. Multiplying by a power of two avoids a left shift of a
  // negative coefficient.
  if (qp >= 24) return c * ls * (1 << (qp / 6 - 4));
  // Below 24 the shift goes right, with rounding. For qp = 10 at (0, 0), ls is 16 * 16 = 256, so c
  // = 3 gives (768 + 4) >> 3 = 96.
  return (c * ls + (1 << (3 - qp / 6))) >> (4 - qp / 6);
}

// 4x4 inverse transform of d[i][j] (row i, column j) to residuals r.
inline void Transform4x4(const int d[4][4], int r[4][4]) {
  // Rows first, then columns. The halvings drop a bit, so the other order could give different
  // residuals. A lone d[0][0] = 64 reaches every position as 64 and ends as (64 + 32) >> 6 = 1.
  int f[4][4], h[4][4];
  for (int i = 0; i < 4; ++i) {
    const int e0 = d[i][0] + d[i][2], e1 = d[i][0] - d[i][2];
    const int e2 = (d[i][1] >> 1) - d[i][3], e3 = d[i][1] + (d[i][3] >> 1);
    f[i][0] = e0 + e3; f[i][1] = e1 + e2; f[i][2] = e1 - e2; f[i][3] = e0 - e3;
  }
  for (int j = 0; j < 4; ++j) {
    const int g0 = f[0][j] + f[2][j], g1 = f[0][j] - f[2][j];
    const int g2 = (f[1][j] >> 1) - f[3][j], g3 = f[1][j] + (f[3][j] >> 1);
    h[0][j] = g0 + g3; h[1][j] = g1 + g2; h[2][j] = g1 - g2; h[3][j] = g0 - g3;
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = (h[i][j] + 32) >> 6;
}

// Intra_16x16 DC: c[i][j] levels -> dcY[i][j] (8.5.10, flat weights).
inline void LumaDc(const int c[4][4], int qp, int dc[4][4], int weight = 16) {
  // The matrix is its own transpose, so the two products below form a * c * a with the one table.
  static const int a[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
  int t[4][4] = {}, f[4][4] = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) t[i][j] += a[i][k] * c[k][j];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) f[i][j] += t[i][k] * a[k][j];
  // All sixteen values use the factor of position (0, 0), because each becomes the DC coefficient
  // of one 4x4 block. The shift is two bits longer than in Scale4x4, which moves the switch point
  // from qp 24 to 36. For f = 4 at qp 28 the result is (1024 + 2) >> 2 = 256.
  const int ls = LevelScale4x4(qp % 6, 0, 0, weight);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      dc[i][j] = qp >= 36 ? f[i][j] * ls * (1 << (qp / 6 - 6))
                          : (f[i][j] * ls + (1 << (5 - qp / 6))) >> (6 - qp / 6);
}

// Chroma DC of one plane: c[2][2] -> dcC[2][2] (8.5.11, flat weights).
inline void ChromaDc(const int c[2][2], int qpc, int dc[2][2], int weight = 16) {
  // The 2x2 transform written out: the sum, the horizontal difference, the vertical difference and
  // the diagonal one.
  const int f[2][2] = {{c[0][0] + c[0][1] + c[1][0] + c[1][1], c[0][0] - c[0][1] + c[1][0] - c[1][1]},
                       {c[0][0] + c[0][1] - c[1][0] - c[1][1], c[0][0] - c[0][1] - c[1][0] + c[1][1]}};
  const int ls = LevelScale4x4(qpc % 6, 0, 0, weight);
  // Scaled up first and then shifted down without a rounding term, unlike LumaDc. With f = 1 and
  // qpc = 4, ls is 256 and the result is 256 >> 5 = 8.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) dc[i][j] = (f[i][j] * ls * (1 << (qpc / 6))) >> 5;
}

// Intra_8x8 (8.3.2.2): raw neighbours top[0..15] (p[x, -1]), left[0..7],
// corner; the availability of each group; the reference filtering of
// 8.3.2.2.1 is applied here.
inline void Intra8x8(int mode, const Neighbours& raw, bool left_avail, bool top_avail, bool topleft_avail,
                     bool topright_avail, int pred[8][8]) {
  int t[16];
  // Without the above-right block, top[7] is repeated in its place, and raw.top[8] onwards is not
  // read.
  for (int x = 0; x < 16; ++x) t[x] = x < 8 || topright_avail ? raw.top[x] : raw.top[7];
  // A side that is not available is never read by a mode the stream may
  // use; zero rather than indeterminate where it is not filled.
  int ft[16] = {}, fl[8] = {}, fc = 0;
  if (top_avail) {
    // Smooths the row with weights 1, 2, 1. An end without an outer neighbour counts its own
    // sample three times, so the weights still add up to 4.
    ft[0] = topleft_avail ? (raw.corner + 2 * t[0] + t[1] + 2) >> 2 : (3 * t[0] + t[1] + 2) >> 2;
    for (int x = 1; x < 15; ++x) ft[x] = (t[x - 1] + 2 * t[x] + t[x + 1] + 2) >> 2;
    ft[15] = (t[14] + 3 * t[15] + 2) >> 2;
  }
  if (left_avail) {
    const int* l = raw.left;
    fl[0] = topleft_avail ? (raw.corner + 2 * l[0] + l[1] + 2) >> 2 : (3 * l[0] + l[1] + 2) >> 2;
    for (int y = 1; y < 7; ++y) fl[y] = (l[y - 1] + 2 * l[y] + l[y + 1] + 2) >> 2;
    fl[7] = (l[6] + 3 * l[7] + 2) >> 2;
  }
  // The corner is filtered with whichever of its two neighbours exist. When neither does, fc stays
  // 0.
  if (topleft_avail) {
    if (top_avail && left_avail) fc = (t[0] + 2 * raw.corner + raw.left[0] + 2) >> 2;
    else if (top_avail) fc = (3 * raw.corner + t[0] + 2) >> 2;
    else if (left_avail) fc = (3 * raw.corner + raw.left[0] + 2) >> 2;
  }
  // From here on every mode, DC included, sees the filtered samples and not the raw ones.
  auto P = [&](int x, int y) {
    if (x == -1 && y == -1) return fc;
    if (y == -1) return ft[x];
    return fl[y];
  };
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      int v = 0;
      switch (mode) {
        case 0: v = P(x, -1); break;
        case 1: v = P(-1, y); break;
        case 2: {
          int st = 0, sl = 0;
          for (int i = 0; i < 8; ++i) {
            if (top_avail) st += P(i, -1);
            if (left_avail) sl += P(-1, i);
          }
          if (top_avail && left_avail) v = (st + sl + 8) >> 4;
          else if (left_avail) v = (sl + 4) >> 3;
          else if (top_avail) v = (st + 4) >> 3;
          else v = 128;
          break;
        }
        // The same end rule as in the 4x4 block: p[16, -1] does not exist, so p[15, -1] is counted
        // three times.
        case 3:
          v = (x == 7 && y == 7) ? (P(14, -1) + 3 * P(15, -1) + 2) >> 2
                                 : (P(x + y, -1) + 2 * P(x + y + 1, -1) + P(x + y + 2, -1) + 2) >> 2;
          break;
        case 4:
          if (x > y) v = (P(x - y - 2, -1) + 2 * P(x - y - 1, -1) + P(x - y, -1) + 2) >> 2;
          else if (x < y) v = (P(-1, y - x - 2) + 2 * P(-1, y - x - 1) + P(-1, y - x) + 2) >> 2;
          else v = (P(0, -1) + 2 * P(-1, -1) + P(-1, 0) + 2) >> 2;
          break;
        // In an 8x8 block z falls below -1 in several columns, so the left-column formula
        // subtracts 2 * x. At x = 1, y = 5, z is -3 and the samples are left[2], left[1] and
        // left[0].
        case 5: {
          const int z = 2 * x - y;
          if (z >= 0 && z % 2 == 0) v = (P(x - (y >> 1) - 1, -1) + P(x - (y >> 1), -1) + 1) >> 1;
          else if (z >= 0) v = (P(x - (y >> 1) - 2, -1) + 2 * P(x - (y >> 1) - 1, -1) + P(x - (y >> 1), -1) + 2) >> 2;
          else if (z == -1) v = (P(-1, 0) + 2 * P(-1, -1) + P(0, -1) + 2) >> 2;
          else v = (P(-1, y - 2 * x - 1) + 2 * P(-1, y - 2 * x - 2) + P(-1, y - 2 * x - 3) + 2) >> 2;
          break;
        }
        // Here the top-row formula subtracts 2 * y for the same reason as in mode 5.
        case 6: {
          const int z = 2 * y - x;
          if (z >= 0 && z % 2 == 0) v = (P(-1, y - (x >> 1) - 1) + P(-1, y - (x >> 1)) + 1) >> 1;
          else if (z >= 0) v = (P(-1, y - (x >> 1) - 2) + 2 * P(-1, y - (x >> 1) - 1) + P(-1, y - (x >> 1)) + 2) >> 2;
          else if (z == -1) v = (P(-1, 0) + 2 * P(-1, -1) + P(0, -1) + 2) >> 2;
          else v = (P(x - 2 * y - 1, -1) + 2 * P(x - 2 * y - 2, -1) + P(x - 2 * y - 3, -1) + 2) >> 2;
          break;
        }
        case 7:
          if (y % 2 == 0) v = (P(x + (y >> 1), -1) + P(x + (y >> 1) + 1, -1) + 1) >> 1;
          else v = (P(x + (y >> 1), -1) + 2 * P(x + (y >> 1) + 1, -1) + P(x + (y >> 1) + 2, -1) + 2) >> 2;
          break;
        // The left column ends at z = 13, where left[7] is counted three times. Larger values
        // repeat left[7].
        default: {
          const int z = x + 2 * y;
          if (z < 13 && z % 2 == 0) v = (P(-1, y + (x >> 1)) + P(-1, y + (x >> 1) + 1) + 1) >> 1;
          else if (z < 13) v = (P(-1, y + (x >> 1)) + 2 * P(-1, y + (x >> 1) + 1) + P(-1, y + (x >> 1) + 2) + 2) >> 2;
          else if (z == 13) v = (P(-1, 6) + 3 * P(-1, 7) + 2) >> 2;
          else v = P(-1, 7);
          break;
        }
      }
      pred[y][x] = v;
    }
  }
}

// LevelScale8x8 with flat weights (8.5.9): 16 x normAdjust8x8.
inline int Scale8x8(int c, int qp, int i, int j) {
  static const int v[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                              {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
  int k;
  // Six position classes, tested in order. The last takes what remains: one index odd and the
  // other 2 or 6, such as (1, 2).
  if (i % 4 == 0 && j % 4 == 0) k = 0;
  else if (i % 2 == 1 && j % 2 == 1) k = 1;
  else if (i % 4 == 2 && j % 4 == 2) k = 2;
  else if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0)) k = 3;
  else if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0)) k = 4;
  else k = 5;
  const int ls = 16 * v[qp % 6][k];
  if (qp >= 36) return c * ls * (1 << (qp / 6 - 6));
  // For qp = 30 at (0, 0), ls is 16 * 20 = 320 and the shift is 1, so c = 1 gives (320 + 1) >> 1 =
  // 160.
  return (c * ls + (1 << (5 - qp / 6))) >> (6 - qp / 6);
}

// 8x8 inverse transform (8.5.13) of d[i][j] to residuals r.
inline void Transform8x8(const int d[8][8], int r[8][8]) {
  // One-dimensional pass. Inputs 0, 2, 4 and 6 form the even part in f0, f2, f4 and f6, and the
  // odd inputs form the rest. Outputs k and 7 - k are the sum and the difference of the same pair.
  auto one = [](const int* in, int* out) {
    const int e0 = in[0] + in[4], e1 = -in[3] + in[5] - in[7] - (in[7] >> 1);
    const int e2 = in[0] - in[4], e3 = in[1] + in[7] - in[3] - (in[3] >> 1);
    const int e4 = (in[2] >> 1) - in[6], e5 = -in[1] + in[7] + in[5] + (in[5] >> 1);
    const int e6 = in[2] + (in[6] >> 1), e7 = in[3] + in[5] + in[1] + (in[1] >> 1);
    const int f0 = e0 + e6, f1 = e1 + (e7 >> 2), f2 = e2 + e4, f3 = e3 + (e5 >> 2);
    const int f4 = e2 - e4, f5 = (e3 >> 2) - e5, f6 = e0 - e6, f7 = e7 - (e1 >> 2);
    out[0] = f0 + f7; out[1] = f2 + f5; out[2] = f4 + f3; out[3] = f6 + f1;
    out[4] = f6 - f1; out[5] = f4 - f3; out[6] = f2 - f5; out[7] = f0 - f7;
  };
  int g[8][8];
  for (int i = 0; i < 8; ++i) one(d[i], g[i]);
  for (int j = 0; j < 8; ++j) {
    int col[8], out[8];
    for (int i = 0; i < 8; ++i) col[i] = g[i][j];
    one(col, out);
    // The rounding is left to the end of both passes, so the column pass works on full
    // intermediate values.
    for (int i = 0; i < 8; ++i) r[i][j] = (out[i] + 32) >> 6;
  }
}

// A plane with unbounded edge replication for interpolation.
struct RefPlane {
  // Borrowed, not owned: the samples must outlive the RefPlane.
  const uint8_t* data;
  int stride, width, height;
  int At(int x, int y) const {
    // Clamping the coordinates repeats the border samples, so a vector may point any distance
    // outside. In a plane 16 wide, x = -5 reads column 0 and x = 20 reads column 15.
    return data[Clip3(0, height - 1, y) * stride + Clip3(0, width - 1, x)];
  }
};

// Luma sample at integer (xi, yi) plus quarter offsets (8.4.2.2.1).
inline int LumaSample(const RefPlane& p, int xi, int yi, int xf, int yf) {
  // The six weights add up to 32, so a flat area of 100 gives 3200 and (3200 + 16) >> 5 returns
  // 100.
  auto tap = [](int e, int f, int g, int h, int i, int j) { return e - 5 * f + 20 * g + 20 * h - 5 * i + j; };
  auto b1 = [&](int x, int y) { return tap(p.At(x - 2, y), p.At(x - 1, y), p.At(x, y), p.At(x + 1, y), p.At(x + 2, y), p.At(x + 3, y)); };
  auto h1 = [&](int x, int y) { return tap(p.At(x, y - 2), p.At(x, y - 1), p.At(x, y), p.At(x, y + 1), p.At(x, y + 2), p.At(x, y + 3)); };
  auto b = [&](int x, int y) { return Clip1((b1(x, y) + 16) >> 5); };
  auto h = [&](int x, int y) { return Clip1((h1(x, y) + 16) >> 5); };
  // The centre sample filters the unrounded row sums, since rounding or clipping them first would
  // change the result. Two passes have a gain of 32 * 32 = 1024, hence the shift by 10.
  auto j = [&](int x, int y) {
    const int j1 = tap(b1(x, y - 2), b1(x, y - 1), b1(x, y), b1(x, y + 1), b1(x, y + 2), b1(x, y + 3));
    return Clip1((j1 + 512) >> 10);
  };
  const int G = p.At(xi, yi);
  auto avg = [](int u, int v) { return (u + v + 1) >> 1; };
  // xf and yf are 0 to 3, so each of the sixteen positions has its own case. Quarter positions
  // average two nearby integer or half samples: xf = 3, yf = 1 gives case 7, the mean of b and of
  // h one column to the right. For a vector of -3 quarters, xi moves by -1 and xf is 1.
  switch (4 * yf + xf) {
    case 0: return G;
    case 1: return avg(G, b(xi, yi));
    case 2: return b(xi, yi);
    case 3: return avg(b(xi, yi), p.At(xi + 1, yi));
    case 4: return avg(G, h(xi, yi));
    case 5: return avg(b(xi, yi), h(xi, yi));
    case 6: return avg(b(xi, yi), j(xi, yi));
    case 7: return avg(b(xi, yi), h(xi + 1, yi));
    case 8: return h(xi, yi);
    case 9: return avg(h(xi, yi), j(xi, yi));
    case 10: return j(xi, yi);
    case 11: return avg(j(xi, yi), h(xi + 1, yi));
    case 12: return avg(h(xi, yi), p.At(xi, yi + 1));
    case 13: return avg(h(xi, yi), b(xi, yi + 1));
    case 14: return avg(j(xi, yi), b(xi, yi + 1));
    default: return avg(h(xi + 1, yi), b(xi, yi + 1));
  }
}

// Chroma sample at integer (xi, yi) plus eighth offsets (8.4.2.2.2).
inline int ChromaSample(const RefPlane& p, int xi, int yi, int xf, int yf) {
  // The four weights add up to 64 for offsets 0 to 7. With xf = 4, yf = 0 and samples 10 and 13,
  // the sum is 320 + 416 + 32 = 768, and 768 >> 6 = 12, so the half is rounded up.
  return ((8 - xf) * (8 - yf) * p.At(xi, yi) + xf * (8 - yf) * p.At(xi + 1, yi) +
          (8 - xf) * yf * p.At(xi, yi + 1) + xf * yf * p.At(xi + 1, yi + 1) + 32) >> 6;
}

}  // namespace h264_ref

#endif  // CODECS_H264_DECODER_TESTING_H264_REFERENCE_H
