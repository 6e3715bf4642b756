// A straightforward reference reconstruction of H.265 pictures for tests,
// written from the standard's text and deliberately unlike the decoder: it
// works on whole pictures with per-4x4 records of what was coded, predicts
// intra blocks from sample availability in decoding order, transforms by
// plain matrix products, interpolates inter blocks with clamped reference
// coordinates (no padded margins), and runs deblocking (all vertical edges
// of the picture, then all horizontal ones) and SAO over the finished
// picture. 8-bit 4:2:0 only. The CTU writer (h265_ctu_writer.h) fills it
// while it writes the syntax. Header-only; no decoder code is used.
#ifndef CODECS_H265_DECODER_TESTING_H265_REFERENCE_H
#define CODECS_H265_DECODER_TESTING_H265_REFERENCE_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace h265w {

// Arguments run low, high, value, which is easy to swap. When v lies below lo the result is lo
// even if lo > hi, so callers must pass an ordered range.
inline int Clip3(int lo, int hi, int v) { return v < lo ? lo : (v > hi ? hi : v); }
inline uint8_t Clip1(int v) { return static_cast<uint8_t>(Clip3(0, 255, v)); }

// ------------------------------------------------------------ constants
inline int DctEntry(int k, int n) {
  // Quarter wave of the 32-point cosine, indexed by angle step 0 to 32 out of a 128-step period.
  // Entry 0 does not follow the curve, but rows 1 to 31 cannot reach it: (2n+1)*k with an odd
  // factor and k < 32 is not a multiple of 128.
  static const int kCos[33] = {64, 90, 90, 90, 89, 88, 87, 85, 83, 82, 80, 78, 75, 73, 70, 67, 64,
                               61, 57, 54, 50, 46, 43, 38, 36, 31, 25, 22, 18, 13, 9,  4,  0};
  if (k == 0) {
    return 64;
  }
  // Folds the angle into the stored quarter wave by cosine symmetry. For k = 16, n = 1 the angle
  // is 48, which lies in the second quarter, so the result is -kCos[16] = -64.
  const int j = ((2 * n + 1) * k) % 128;
  if (j <= 32) return kCos[j];
  if (j <= 64) return -kCos[64 - j];
  if (j <= 96) return -kCos[j - 64];
  return kCos[128 - j];
}
inline int DstEntry(int k, int n) {
  // Rows are the frequency k and columns the sample n, the same orientation as DctEntry, so
  // AddResidual can swap one for the other.
  static const int kDst[4][4] = {{29, 55, 74, 84}, {74, 74, 0, -74}, {84, -29, -74, 55}, {55, -84, 74, -29}};
  return kDst[k][n];
}
inline int LevelScale(int i) {
  static const int kScale[6] = {40, 45, 51, 57, 64, 72};
  return kScale[i];
}
inline int IntraAngle(int mode) {
  // Displacement in 1/32 sample per row or column. Modes 0 and 1 are not angular and have
  // placeholder zeros; modes 10 and 26 are the true zeros, pure horizontal and pure vertical.
  static const int kAngle[35] = {0,   0,   32,  26,  21,  17,  13,  9,   5,   2,  0,  -2, -5, -9, -13, -17, -21, -26,
                                 -32, -26, -21, -17, -13, -9,  -5,  -2,  0,   2,  5,  9,  13, 17, 21,  26,  32};
  return kAngle[mode];
}
inline int InvAngle(int mode) {
  // Nonzero for modes 11 to 25, exactly those whose IntraAngle is negative. Angular reads it just
  // in that case, to project the other border onto negative reference positions.
  static const int kInv[35] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,     -4096,
                               -1638, -910, -630, -482, -390, -315, -256, -315, -390, -482, -630, -910,
                               -1638, -4096, 0,    0,    0,    0,    0,    0,    0,    0,    0};
  return kInv[mode];
}
inline int LumaTap(int frac, int i) {
  // Each row sums to 64, so a filter pass scales samples by 64, the same gain as the << 6 used for
  // whole-sample positions. The centre tap is index 3, which is why callers read from position i -
  // 3.
  static const int kTaps[4][8] = {{0, 0, 0, 64, 0, 0, 0, 0},
                                  {-1, 4, -10, 58, 17, -5, 1, 0},
                                  {-1, 4, -11, 40, 40, -11, 4, -1},
                                  {0, 1, -5, 17, 58, -10, 4, -1}};
  return kTaps[frac][i];
}
inline int ChromaTap(int frac, int i) {
  // Rows are eighths of a chroma sample and again sum to 64. The sample at the whole position is
  // tap 1, so callers read from i - 1.
  static const int kTaps[8][4] = {{0, 64, 0, 0},    {-2, 58, 10, -2}, {-4, 54, 16, -2}, {-6, 46, 28, -4},
                                  {-4, 36, 36, -4}, {-4, 28, 46, -6}, {-2, 16, 54, -4}, {-2, 10, 58, -2}};
  return kTaps[frac][i];
}
inline int ChromaQpFromQpi(int qPi) {
  static const int kMid[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};
  // Identity below 30, a table from 30 to 43, then a constant 6 less. The pieces join without a
  // jump: 43 gives 37 and 44 gives 38. Negative input passes through unchanged.
  return qPi < 30 ? qPi : (qPi > 43 ? qPi - 6 : kMid[qPi - 30]);
}
inline int BetaPrime(int q) {
  static const int kBeta[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  6,  7,
                                8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 24, 26, 28, 30, 32,
                                34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64};
  // The clamp lets callers add slice offsets without a range check of their own. Results are 0
  // below 16, which turns luma deblocking off, because its activity test then fails for any
  // samples.
  return kBeta[Clip3(0, 51, q)];
}
inline int TcPrime(int q) {
  static const int kTc[54] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  1, 1, 1,
                              2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, 20, 22, 24};
  // The range goes to 53, two beyond the QP maximum of 51, since bS 2 adds 2 to the index.
  return kTc[Clip3(0, 53, q)];
}

// ------------------------------------------------------- picture record
struct RefPicture {
  int width = 0;
  int height = 0;
  int poc = 0;
  bool longTerm = false;
  std::vector<uint8_t> plane[3];
  // Motion kept for temporal prediction, per 16x16 block (top-left unit).
  struct Col {
    // A fresh entry counts as intra, so blocks StoreColMotion has not filled offer no motion.
    bool intra = true;
    int16_t mv[2][2] = {};
    uint8_t predFlag[2] = {};
    int refPoc[2] = {};
    uint8_t refLongTerm[2] = {};
  };
  std::vector<Col> col;
  int W(int c) const { return c == 0 ? width : width / 2; }
  int H(int c) const { return c == 0 ? height : height / 2; }
  // Clamping repeats the border samples outward without end, which stands in for padded margins in
  // motion compensation. Ref below does no clamping, so its callers must stay inside the plane.
  uint8_t At(int c, int x, int y) const {
    x = Clip3(0, W(c) - 1, x);
    y = Clip3(0, H(c) - 1, y);
    return plane[c][static_cast<size_t>(y) * W(c) + x];
  }
  uint8_t& Ref(int c, int x, int y) { return plane[c][static_cast<size_t>(y) * W(c) + x]; }
  void Allocate(int w, int h) {
    width = w;
    height = h;
    plane[0].assign(static_cast<size_t>(w) * h, 0);
    plane[1].assign(static_cast<size_t>(w / 2) * (h / 2), 0);
    plane[2].assign(static_cast<size_t>(w / 2) * (h / 2), 0);
    // Rounded up, so a partial 16x16 block at the right or bottom edge still has an entry.
    // StoreColMotion uses the same rounding for its row stride; the two must stay equal.
    col.assign(static_cast<size_t>((w + 15) / 16) * ((h + 15) / 16), Col{});
  }
};

// Motion of a prediction unit as the reference keeps it.
struct RefMotion {
  int16_t mv[2][2] = {};
  uint8_t predFlag[2] = {};
  int8_t refIdx[2] = {-1, -1};
  // The reference index and vector of an unused list are ignored, so two motions that differ just
  // in leftover values there compare equal.
  bool operator==(const RefMotion& o) const {
    if (predFlag[0] != o.predFlag[0] || predFlag[1] != o.predFlag[1]) return false;
    for (int l = 0; l < 2; ++l) {
      if (predFlag[l] != 0 && (refIdx[l] != o.refIdx[l] || mv[l][0] != o.mv[l][0] || mv[l][1] != o.mv[l][1])) {
        return false;
      }
    }
    return true;
  }
};

// What the picture holds per 4x4 luma unit.
struct RefUnit {
  bool decoded = false;
  // Deblocking gives bS 2 next to such a unit, and with constrainedIntraPred these are the units
  // whose samples intra prediction may use.
  bool intra = false;      // intra, PCM or palette
  uint8_t intraMode = 255; // luma mode; 1 for PCM and palette; 255 not intra
  // Counts toward bS 1 just on transform edges; a prediction edge inside one coded transform block
  // is judged by motion instead.
  bool coded = false;      // in a luma transform block with cbf 1
  int qp = 0;              // QpY of the CU
  bool pcm = false;
  bool bypass = false;
  bool palette = false;
  bool tuEdgeLeft = false;
  bool tuEdgeTop = false;
  bool puEdgeLeft = false;
  bool puEdgeTop = false;
  bool skip = false;
  int depth = 0;
  RefMotion motion;
};

// Per-CTU SAO parameters as written.
struct RefSao {
  int type[3] = {};  // 0 off, 1 band, 2 edge
  // Added to samples as stored, so sign and scaling must already be applied. For bands, entry k
  // belongs to band bandPosition + k; for edges, to category k + 1.
  int offset[3][4] = {};
  int bandPosition[3] = {};
  int eoClass[3] = {};
};

// Parameters of the picture's tools that the reconstruction needs.
struct RefTools {
  bool strongIntraSmoothing = true;
  bool constrainedIntraPred = false;
  bool pcmLoopFilterDisabled = false;
  bool deblocking = true;
  int betaOffset = 0;  // slice_beta_offset_div2 * 2
  // Added directly to the table index, so like betaOffset it must hold the already doubled value.
  int tcOffset = 0;
  int cbQpOffset = 0;  // pps_cb_qp_offset
  int crQpOffset = 0;
  bool sao = false;
  bool scalingList = false;
  bool implicitRdpcm = false;
  bool intraBoundaryFilteringDisabled = false;
  bool filterAcrossTiles = true;  // loop_filter_across_tiles_enabled_flag
};

// Call StartPicture first, then predict and add residuals block by block in decoding order while
// the caller marks units, and take Output at the end. Prediction reads unfiltered samples from
// recon; the filters work on copies, so recon stays valid for further blocks.
class Reference {
 public:
  RefPicture recon;   // before in-loop filtering
  std::vector<RefUnit> units;
  std::vector<RefSao> sao;
  RefTools tools;
  int log2Ctb = 4;
  // Not owned. The pictures must outlive every use here, and the lists must keep their contents
  // until deblocking and StoreColMotion have run, since both look up refIdx again. Pictures are
  // compared by address, so one picture in both lists must be the same object.
  std::vector<const RefPicture*> refList[2];
  // The slice (address of its first CTB) of every CTB, and the slice of the
  // CTB being written: samples and blocks of another slice are unavailable.
  std::vector<int> ctbSlice;
  int currentSlice = 0;
  // The tile of every CTB: samples of another tile are unavailable too, and
  // the in-loop filters stop at tile edges unless they cross tiles.
  std::vector<int> ctbTile;

  void StartPicture(int width, int height, int ctbLog2, int poc) {
    // Must come first: UnitsW and UnitsH are derived from recon's size. The reference lists and
    // tools are left as they were, so the caller sets those separately.
    recon.Allocate(width, height);
    recon.poc = poc;
    units.assign(static_cast<size_t>(UnitsW()) * UnitsH(), RefUnit{});
    log2Ctb = ctbLog2;
    // Rounds up in both directions. With 16-sample CTBs a 40x24 picture gives 3 * 2 = 6 entries,
    // the last column and row being partial.
    const int ctbs = ((width + (1 << ctbLog2) - 1) >> ctbLog2) * ((height + (1 << ctbLog2) - 1) >> ctbLog2);
    sao.assign(static_cast<size_t>(ctbs), RefSao{});
    ctbSlice.assign(static_cast<size_t>(ctbs), 0);
    currentSlice = 0;
    ctbTile.assign(static_cast<size_t>(ctbs), 0);
    currentTile = 0;
  }
  // Neither position is range checked, so callers test the picture edge first.
  bool SameTile(int xa, int ya, int xb, int yb) const {
    return ctbTile[static_cast<size_t>(CtbAddr(xa, ya))] == ctbTile[static_cast<size_t>(CtbAddr(xb, yb))];
  }
  int CtbAddr(int x, int y) const {
    const int widthCtbs = (recon.width + (1 << log2Ctb) - 1) >> log2Ctb;
    return (y >> log2Ctb) * widthCtbs + (x >> log2Ctb);
  }
  int UnitsW() const { return recon.width / 4; }
  int UnitsH() const { return recon.height / 4; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < recon.width && y < recon.height; }
  // Takes luma sample coordinates, not unit indices, and any sample of the 4x4 unit will do.
  // Chroma callers must scale their coordinates up before calling.
  RefUnit& Unit(int x, int y) { return units[static_cast<size_t>(y >> 2) * UnitsW() + (x >> 2)]; }
  const RefUnit& Unit(int x, int y) const { return units[static_cast<size_t>(y >> 2) * UnitsW() + (x >> 2)]; }
  bool Available(int x, int y) const {
    // Inside has to be tested first, as the lookups after it would index out of range for
    // positions left of, above or beyond the picture. The CTB tables and the current slice and
    // tile must be set before a CTB's blocks are predicted.
    return Inside(x, y) && Unit(x, y).decoded && ctbSlice[static_cast<size_t>(CtbAddr(x, y))] == currentSlice &&
           ctbTile[static_cast<size_t>(CtbAddr(x, y))] == currentTile;
  }
  int currentTile = 0;
  template <typename F>
  void ForUnits(int x, int y, int w, int h, F f) {
    // Steps from x and y in units of 4, so a start that is not a multiple of 4 could miss the last
    // unit touched. The area must lie inside the picture.
    for (int j = y; j < y + h; j += 4) {
      for (int i = x; i < x + w; i += 4) {
        f(Unit(i, j));
      }
    }
  }

  // ---------------------------------------------------------- intra
  // Predicts one block (plane coordinates of component c) into recon.
  void IntraPredict(int c, int xTb, int yTb, int n, int mode, bool edgeFilter) {
    // The borders are copied into local arrays before any sample is written, so the loop that
    // fills the block cannot disturb its own references.
    const int shift = c == 0 ? 0 : 1;
    std::vector<int> left(2 * n + 1);  // p[-1][-1 + i], i = 0..2n
    std::vector<int> top(2 * n + 1);   // p[-1 + i][-1]
    std::vector<bool> okLeft(2 * n + 1);
    std::vector<bool> okTop(2 * n + 1);
    auto usable = [&](int px, int py) {
      // Chroma positions are scaled to luma because availability is recorded per luma unit.
      // Multiplying keeps -1 negative (it becomes -2), so Inside still rejects it.
      const int lx = px * (1 << shift);
      const int ly = py * (1 << shift);
      if (!Available(lx, ly)) return false;
      return !tools.constrainedIntraPred || Unit(lx, ly).intra;
    };
    for (int i = 0; i <= 2 * n; ++i) {
      const int py = yTb - 1 + i;
      okLeft[i] = usable(xTb - 1, py);
      left[i] = okLeft[i] ? recon.Ref(c, xTb - 1, py) : 0;
      const int px = xTb - 1 + i;
      okTop[i] = usable(px, yTb - 1);
      top[i] = okTop[i] ? recon.Ref(c, px, yTb - 1) : 0;
    }
    // Substitution in the order p[-1][2n-1] up to p[-1][-1], then
    // p[0][-1] to p[2n-1][-1].
    std::vector<int> seq;
    std::vector<bool> ok;
    // Lays the border out as one run of 4n + 1 samples: bottom of the left column at index 0,
    // corner at 2n, end of the top row at 4n. The corner comes from the left array alone, so it is
    // not entered twice.
    for (int i = 2 * n; i >= 0; --i) {
      seq.push_back(left[i]);
      ok.push_back(okLeft[i]);
    }
    for (int i = 1; i <= 2 * n; ++i) {
      seq.push_back(top[i]);
      ok.push_back(okTop[i]);
    }
    bool any = false;
    for (bool b : ok) any = any || b;
    if (!any) {
      // With no usable neighbour at all, every reference becomes mid-grey for 8-bit samples.
      for (int& v : seq) v = 128;
    } else {
      // The first entry takes the nearest usable sample further along. After that each gap can
      // simply copy its predecessor, which is already filled, so the pass below must run in
      // ascending order.
      if (!ok[0]) {
        size_t k = 0;
        while (!ok[k]) ++k;
        seq[0] = seq[k];
      }
      for (size_t k = 1; k < seq.size(); ++k) {
        if (!ok[k]) seq[k] = seq[k - 1];
      }
    }
    // p(x, y) accessors for x = -1 or y = -1.
    std::vector<int> pl(2 * n + 1), pt(2 * n + 1);  // pl[i] = p[-1][i-1], pt[i] = p[i-1][-1]
    // Both arrays get the corner at index 0, so the smoothing below can run past it on either side
    // with the same indexing.
    for (int i = 0; i <= 2 * n; ++i) pl[i] = seq[2 * n - i];
    for (int i = 0; i <= 2 * n; ++i) pt[i] = i == 0 ? seq[2 * n] : seq[2 * n + i];
    // Filtering (luma).
    if (c == 0 && mode != 1 && n >= 8) {
      // Distance from pure vertical or horizontal; the larger the block, the smaller the distance
      // that triggers smoothing. At n = 8 the limit 7 leaves the diagonals 2, 18 and 34 plus
      // planar, whose mode number 0 gives distance 10. At n = 32 all but modes 10 and 26 are
      // smoothed, DC being excluded above.
      const int minDist = std::min(std::abs(mode - 26), std::abs(mode - 10));
      const int thres = n == 8 ? 7 : (n == 16 ? 1 : 0);
      if (minDist > thres) {
        std::vector<int> fl(pl), ft(pt);
        const int corner = pl[0];
        // Tests that both borders are nearly straight: the middle sample doubled must be within 8
        // of the sum of the ends. Then the border is replaced by a line between corner and end,
        // which avoids visible steps in smooth areas.
        const bool bilinear = tools.strongIntraSmoothing && n == 32 &&
                              std::abs(corner + pt[2 * n] - 2 * pt[n]) < 8 && std::abs(corner + pl[2 * n] - 2 * pl[n]) < 8;
        if (bilinear) {
          // Stops at index 63, so the corner and the far ends keep the values copied from pl and
          // pt.
          for (int i = 0; i < 63; ++i) {
            fl[i + 1] = ((63 - i) * corner + (i + 1) * pl[64] + 32) >> 6;
            ft[i + 1] = ((63 - i) * corner + (i + 1) * pt[64] + 32) >> 6;
          }
        } else {
          // The corner is smoothed across both borders and written to both arrays. Reads come from
          // pl and pt and writes go to the copies, so no filtered value feeds into the next; the
          // far ends stay unfiltered.
          fl[0] = ft[0] = (pl[1] + 2 * corner + pt[1] + 2) >> 2;
          for (int i = 1; i < 2 * n; ++i) {
            fl[i] = (pl[i + 1] + 2 * pl[i] + pl[i - 1] + 2) >> 2;
            ft[i] = (pt[i + 1] + 2 * pt[i] + pt[i - 1] + 2) >> 2;
          }
        }
        pl = fl;
        pt = ft;
      }
    }
    auto P = [&](int x, int y) { return x < 0 ? pl[y + 1] : pt[x + 1]; };  // one of x, y is -1
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        int v;
        const int log2n = n == 4 ? 2 : (n == 8 ? 3 : (n == 16 ? 4 : 5));
        if (mode == 0) {
          // The four weights add up to 2n, so adding n rounds and the shift by log2n + 1 divides
          // by 2n. P(n, -1) and P(-1, n) are the samples just past the top and left sides.
          v = ((n - 1 - x) * P(-1, y) + (x + 1) * P(n, -1) + (n - 1 - y) * P(x, -1) + (y + 1) * P(-1, n) + n) >>
              (log2n + 1);
        } else if (mode == 1) {
          int sum = n;
          for (int i = 0; i < n; ++i) sum += P(i, -1) + P(-1, i);
          const int dc = sum >> (log2n + 1);
          v = dc;
          // Blends the first row and column toward the border to soften the seam. This depends on
          // the tools flag, not on edgeFilter, which affects just the angular modes 10 and 26.
          if (c == 0 && n < 32 && !tools.intraBoundaryFilteringDisabled) {
            if (x == 0 && y == 0) {
              v = (P(-1, 0) + 2 * dc + P(0, -1) + 2) >> 2;
            } else if (y == 0) {
              v = (P(x, -1) + 3 * dc + 2) >> 2;
            } else if (x == 0) {
              v = (P(-1, y) + 3 * dc + 2) >> 2;
            }
          }
        } else {
          v = Angular(c, n, mode, x, y, P, edgeFilter);
        }
        recon.Ref(c, xTb + x, yTb + y) = Clip1(v);
      }
    }
  }

  template <typename F>
  int Angular(int c, int n, int mode, int x, int y, F P, bool edgeFilter) {
    const int angle = IntraAngle(mode);
    // Valid positions run from -n to 2n, which is indices 1 to 3n + 1 with this base.
    std::vector<int> refArr(3 * n + 2);
    const int base = n + 1;  // ref[k] at refArr[base + k]
    auto ref = [&](int k) -> int& { return refArr[base + k]; };
    if (mode >= 18) {
      for (int k = 0; k <= n; ++k) ref(k) = P(-1 + k, -1);
      if (angle < 0) {
        // When the lowest position is -1 the samples reach back no further than ref(0), so no
        // projection is needed. For mode 18 with n = 4, k runs from -4 to -1 and the inverse angle
        // -256 maps k = -4 to P(-1, 3) and k = -1 to P(-1, 0).
        if (((n * angle) >> 5) < -1) {
          for (int k = (n * angle) >> 5; k <= -1; ++k) ref(k) = P(-1, -1 + ((k * InvAngle(mode) + 128) >> 8));
        }
      } else {
        for (int k = n + 1; k <= 2 * n; ++k) ref(k) = P(-1 + k, -1);
      }
      const int idx = ((y + 1) * angle) >> 5;
      // The mask gives a non-negative fraction for negative angles too: -26 splits into idx -1 and
      // fact 6, as -32 + 6 = -26.
      const int fact = ((y + 1) * angle) & 31;
      // The whole-sample case is more than a shortcut. In mode 34 the last row has idx = n, and
      // the second tap would read position 2n + 1, past the end of the array.
      int v = fact != 0 ? ((32 - fact) * ref(x + idx + 1) + fact * ref(x + idx + 2) + 16) >> 5 : ref(x + idx + 1);
      // Pure vertical copies the top row; the first column is then adjusted by half the change
      // along the left border. For luma blocks under 32 this hides the seam.
      if (mode == 26 && c == 0 && n < 32 && x == 0 && edgeFilter) {
        v = Clip1(P(x, -1) + ((P(-1, y) - P(-1, -1)) >> 1));
      }
      return v;
    }
    // Modes 2 to 17 mirror the branch above with x and y exchanged: the left column is the main
    // reference and the top row is projected onto the negative positions.
    for (int k = 0; k <= n; ++k) ref(k) = P(-1, -1 + k);
    if (angle < 0) {
      if (((n * angle) >> 5) < -1) {
        for (int k = (n * angle) >> 5; k <= -1; ++k) ref(k) = P(-1 + ((k * InvAngle(mode) + 128) >> 8), -1);
      }
    } else {
      for (int k = n + 1; k <= 2 * n; ++k) ref(k) = P(-1, -1 + k);
    }
    const int idx = ((x + 1) * angle) >> 5;
    const int fact = ((x + 1) * angle) & 31;
    int v = fact != 0 ? ((32 - fact) * ref(y + idx + 1) + fact * ref(y + idx + 2) + 16) >> 5 : ref(y + idx + 1);
    if (mode == 10 && c == 0 && n < 32 && y == 0 && edgeFilter) {
      v = Clip1(P(-1, y) + ((P(x, -1) - P(-1, -1)) >> 1));
    }
    return v;
  }

  // ------------------------------------------------------- residual
  // Adds the residual of levels (raster, n x n) to recon at (x, y).
  void AddResidual(int c, int x0, int y0, int n, const std::vector<int>& levels, int qp, bool transformSkip,
                   bool bypass, bool dst, const std::vector<int>* scalingFactor) {
    // 64-bit values, since a level times scale and QP shift can exceed 32 bits.
    std::vector<int64_t> r(static_cast<size_t>(n) * n);
    if (bypass) {
      // Lossless blocks carry the residual itself: no scaling, no transform, and qp is not used.
      for (int i = 0; i < n * n; ++i) r[i] = levels[i];
    } else {
      const int log2n = n == 4 ? 2 : (n == 8 ? 3 : (n == 16 ? 4 : 5));
      const int bdShift = log2n + 3;
      std::vector<int64_t> d(static_cast<size_t>(n) * n);
      for (int i = 0; i < n * n; ++i) {
        // 16 is the neutral factor. With it, a level of 1 in a 4x4 block at QP 28 gives 1 * 16 *
        // 64 * 16 = 16384, and rounding with bdShift 5 yields 512.
        const int m = scalingFactor != nullptr ? (*scalingFactor)[i] : 16;
        const int64_t v = (static_cast<int64_t>(levels[i]) * m * LevelScale(qp % 6) * (int64_t{1} << (qp / 6)) +
                           (int64_t{1} << (bdShift - 1))) >>
                          bdShift;
        // The inner limits bring the value into int range before the cast; the outer ones then
        // apply the real 16-bit bounds. Casting first could wrap a large coefficient.
        d[i] = Clip3(-32768, 32767, static_cast<int>(std::max<int64_t>(-40000, std::min<int64_t>(40000, v))));
      }
      if (transformSkip) {
        // The shift up grows with block size to match the gain of the transform it replaces. The
        // 512 from a 4x4 block becomes (512 * 128 + 2048) >> 12 = 16.
        for (int i = 0; i < n * n; ++i) r[i] = ((d[i] * (int64_t{1} << (5 + log2n))) + 2048) >> 12;
      } else {
        // Smaller DCTs reuse rows of the 32-point matrix at a stride of 32 / n. For n = 4, k = 1
        // that is row 8, whose first four entries are 83, 36, -36, -83.
        auto T = [&](int k, int j) { return dst ? DstEntry(k, j) : DctEntry(k * (32 / n), j); };
        std::vector<int64_t> g(static_cast<size_t>(n) * n);
        // Columns first, then rows. The order matters because the intermediate result is rounded
        // and clipped to 16 bits. A lone DC of 512 becomes 256 here and (64 * 256 + 2048) >> 12 =
        // 4 in every sample after the second pass.
        for (int x = 0; x < n; ++x) {
          for (int y = 0; y < n; ++y) {
            int64_t e = 0;
            for (int k = 0; k < n; ++k) e += T(k, y) * d[k * n + x];
            g[y * n + x] = Clip3(-32768, 32767, static_cast<int>((e + 64) >> 7));
          }
        }
        for (int y = 0; y < n; ++y) {
          for (int x = 0; x < n; ++x) {
            int64_t e = 0;
            for (int k = 0; k < n; ++k) e += T(k, x) * g[y * n + k];
            r[y * n + x] = Clip3(-32768, 32767, static_cast<int>((e + 2048) >> 12));
          }
        }
      }
    }
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        uint8_t& s = recon.Ref(c, x0 + x, y0 + y);
        // Adds onto what is already in recon, so the prediction for this block must have been
        // written first and the residual added just once.
        s = Clip1(s + static_cast<int>(r[y * n + x]));
      }
    }
  }

  // --------------------------------------------------------- inter
  // Prediction samples (14-bit) of one list for a block of component c.
  std::vector<int> InterSamples(const RefPicture& ref, int c, int xPb, int yPb, int w, int h, const int16_t* mv) {
    // xPb and yPb are luma positions for every component, while w and h are in samples of
    // component c.
    std::vector<int> out(static_cast<size_t>(w) * h);
    if (c == 0) {
      // Shift and mask split negative vectors consistently: -5 quarter samples gives a whole part
      // of -2 and a fraction of 3, and -2 + 3/4 = -1.25.
      const int xFrac = mv[0] & 3, yFrac = mv[1] & 3;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int xi = xPb + (mv[0] >> 2) + x;
          const int yi = yPb + (mv[1] >> 2) + y;
          int v;
          if (xFrac == 0 && yFrac == 0) {
            v = ref.At(0, xi, yi) << 6;
          } else if (yFrac == 0) {
            v = 0;
            for (int i = 0; i < 8; ++i) v += LumaTap(xFrac, i) * ref.At(0, xi + i - 3, yi);
          } else if (xFrac == 0) {
            v = 0;
            for (int i = 0; i < 8; ++i) v += LumaTap(yFrac, i) * ref.At(0, xi, yi + i - 3);
          } else {
            v = 0;
            // Rows are filtered first at full precision, then the column pass is scaled back by
            // 64, so all four cases return samples at 64 times their value.
            for (int j = 0; j < 8; ++j) {
              int t = 0;
              for (int i = 0; i < 8; ++i) t += LumaTap(xFrac, i) * ref.At(0, xi + i - 3, yi + j - 3);
              v += LumaTap(yFrac, j) * t;
            }
            v >>= 6;
          }
          out[y * w + x] = v;
        }
      }
      return out;
    }
    // The same vector counts eighths of a chroma sample, as chroma has half the resolution. -5
    // becomes whole part -1 and fraction 3, that is -5/8.
    const int xFrac = mv[0] & 7, yFrac = mv[1] & 7;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int xi = xPb / 2 + (mv[0] >> 3) + x;
        const int yi = yPb / 2 + (mv[1] >> 3) + y;
        int v;
        if (xFrac == 0 && yFrac == 0) {
          v = ref.At(c, xi, yi) << 6;
        } else if (yFrac == 0) {
          v = 0;
          for (int i = 0; i < 4; ++i) v += ChromaTap(xFrac, i) * ref.At(c, xi + i - 1, yi);
        } else if (xFrac == 0) {
          v = 0;
          for (int i = 0; i < 4; ++i) v += ChromaTap(yFrac, i) * ref.At(c, xi, yi + i - 1);
        } else {
          v = 0;
          for (int j = 0; j < 4; ++j) {
            int t = 0;
            for (int i = 0; i < 4; ++i) t += ChromaTap(xFrac, i) * ref.At(c, xi + i - 1, yi + j - 1);
            v += ChromaTap(yFrac, j) * t;
          }
          v >>= 6;
        }
        out[y * w + x] = v;
      }
    }
    return out;
  }

  // Default weighted prediction of a prediction unit into recon.
  void InterPredict(int xPb, int yPb, int w, int h, const RefMotion& m) {
    for (int c = 0; c < 3; ++c) {
      const int cw = c == 0 ? w : w / 2, ch = c == 0 ? h : h / 2;
      const int cx = c == 0 ? xPb : xPb / 2, cy = c == 0 ? yPb : yPb / 2;
      std::vector<int> p[2];
      int count = 0;
      for (int l = 0; l < 2; ++l) {
        if (m.predFlag[l] != 0) {
          // Needs at least one list in use; with neither flag set, the single-list branch below
          // would read an empty vector.
          p[l] = InterSamples(*refList[l][static_cast<size_t>(m.refIdx[l])], c, xPb, yPb, cw, ch, m.mv[l]);
          ++count;
        }
      }
      for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
          int v;
          if (count == 2) {
            // Removes the factor 64 and averages in a single rounding step. Samples 100 and 103
            // give (6400 + 6592 + 64) >> 7 = 102. Rounding each list first could change the
            // result.
            v = (p[0][y * cw + x] + p[1][y * cw + x] + 64) >> 7;
          } else {
            v = (p[m.predFlag[0] != 0 ? 0 : 1][y * cw + x] + 32) >> 6;
          }
          recon.Ref(c, cx + x, cy + y) = Clip1(v);
        }
      }
    }
  }

  // ------------------------------------------------------ deblocking
  bool SameRefPic(int l0, int i0, int l1, int i1) const {
    return refList[l0][static_cast<size_t>(i0)] == refList[l1][static_cast<size_t>(i1)];
  }
  // Vectors are in quarter samples, so 4 means a difference of one whole luma sample in either
  // direction.
  static bool MvFar(const int16_t* a, const int16_t* b) { return std::abs(a[0] - b[0]) >= 4 || std::abs(a[1] - b[1]) >= 4; }

  int BoundaryStrength(int xq, int yq, int xp, int yp, bool transformEdge) const {
    const RefUnit& q = Unit(xq, yq);
    const RefUnit& p = Unit(xp, yp);
    if (q.intra || p.intra) return 2;
    if (transformEdge && (q.coded || p.coded)) return 1;
    const RefMotion& a = q.motion;
    const RefMotion& b = p.motion;
    const int na = a.predFlag[0] + a.predFlag[1];
    const int nb = b.predFlag[0] + b.predFlag[1];
    if (na != nb) return 1;
    // Pictures are compared, not lists or indices, so a block using list 0 and a neighbour using
    // list 1 can still match when both point to the same picture.
    if (na == 1) {
      const int la = a.predFlag[0] != 0 ? 0 : 1;
      const int lb = b.predFlag[0] != 0 ? 0 : 1;
      if (!SameRefPic(la, a.refIdx[la], lb, b.refIdx[lb])) return 1;
      return MvFar(a.mv[la], b.mv[lb]) ? 1 : 0;
    }
    const RefPicture* a0 = refList[0][static_cast<size_t>(a.refIdx[0])];
    const RefPicture* a1 = refList[1][static_cast<size_t>(a.refIdx[1])];
    const RefPicture* b0 = refList[0][static_cast<size_t>(b.refIdx[0])];
    const RefPicture* b1 = refList[1][static_cast<size_t>(b.refIdx[1])];
    if (!((a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0))) return 1;
    // With two different pictures there is one way to pair the vectors, picked by which reference
    // matches.
    if (a0 != a1) {
      if (a0 == b0) return (MvFar(a.mv[0], b.mv[0]) || MvFar(a.mv[1], b.mv[1])) ? 1 : 0;
      return (MvFar(a.mv[0], b.mv[1]) || MvFar(a.mv[1], b.mv[0])) ? 1 : 0;
    }
    // When both references are the same picture either pairing is valid, so the edge counts as
    // broken just when both pairings show a large difference.
    const bool straight = MvFar(a.mv[0], b.mv[0]) || MvFar(a.mv[1], b.mv[1]);
    const bool crossed = MvFar(a.mv[0], b.mv[1]) || MvFar(a.mv[1], b.mv[0]);
    return straight && crossed ? 1 : 0;
  }

  bool NoFilter(int x, int y) const {
    const RefUnit& u = Unit(x, y);
    // Units that must keep their reconstructed samples. An edge can still be filtered on the other
    // side, as P and Q are checked separately.
    return (u.pcm && tools.pcmLoopFilterDisabled) || u.bypass || u.palette;
  }

  // The deblocked picture (from recon).
  RefPicture Deblock() const {
    RefPicture pic = recon;
    if (!tools.deblocking) return pic;
    const int w = recon.width, h = recon.height;
    // bS per 4-sample segment of vertical (dir 0) and horizontal (dir 1)
    // edges on the 8x8 grid.
    std::vector<int> bs[2];
    // Strengths depend on the unit records and not on samples, so they can be settled for both
    // directions before any filtering.
    for (int dir = 0; dir < 2; ++dir) {
      bs[dir].assign(static_cast<size_t>(UnitsW()) * UnitsH(), 0);
      for (int y = 0; y < h; y += 4) {
        for (int x = 0; x < w; x += 4) {
          const int e = dir == 0 ? x : y;
          // The picture border has no P side, and this test also keeps the lookups at x - 1 and y
          // - 1 in range.
          if (e == 0 || (e & 7) != 0) continue;
          const RefUnit& u = Unit(x, y);
          const bool tuEdge = dir == 0 ? u.tuEdgeLeft : u.tuEdgeTop;
          const bool puEdge = dir == 0 ? u.puEdgeLeft : u.puEdgeTop;
          if (!tuEdge && !puEdge) continue;
          if (!tools.filterAcrossTiles && !(dir == 0 ? SameTile(x, y, x - 1, y) : SameTile(x, y, x, y - 1))) continue;
          bs[dir][static_cast<size_t>(y >> 2) * UnitsW() + (x >> 2)] =
              dir == 0 ? BoundaryStrength(x, y, x - 1, y, tuEdge) : BoundaryStrength(x, y, x, y - 1, tuEdge);
        }
      }
    }
    // Horizontal edges must see the output of the vertical pass, so dir 1 starts after dir 0 has
    // covered the whole picture. Within a direction order does not matter: an edge changes at most
    // three samples and reads four per side, and edges are eight apart.
    for (int dir = 0; dir < 2; ++dir) {
      // Luma.
      for (int y = 0; y < h; y += 4) {
        for (int x = 0; x < w; x += 4) {
          const int b = bs[dir][static_cast<size_t>(y >> 2) * UnitsW() + (x >> 2)];
          if (b == 0) continue;
          FilterLumaSegment(pic, dir, x, y, b);
        }
      }
      // Chroma: edges on the 8x8 chroma grid with bS 2.
      for (int c = 1; c < 3; ++c) {
        for (int y = 0; y < h; y += 8) {
          for (int x = 0; x < w; x += 8) {
            const int e = dir == 0 ? x : y;
            // 16 luma samples are 8 chroma samples. Steps of 8 along the edge suffice because
            // intra is chosen per coding unit, which is at least 8x8, so both 4-sample luma
            // segments share the bS 2 decision.
            if ((e & 15) != 0) continue;
            const int b = bs[dir][static_cast<size_t>(y >> 2) * UnitsW() + (x >> 2)];
            if (b != 2) continue;
            FilterChromaSegment(pic, c, dir, x, y);
          }
        }
      }
    }
    return pic;
  }

  void FilterLumaSegment(RefPicture& pic, int dir, int x, int y, int bS) const {
    const int xp = dir == 0 ? x - 1 : x, yp = dir == 0 ? y : y - 1;
    const int qpL = (Unit(x, y).qp + Unit(xp, yp).qp + 1) >> 1;
    const int beta = BetaPrime(qpL + tools.betaOffset);
    // bS 2 raises the index by 2. With QP 32, bS 2 and no offsets, beta is 26 and tc is
    // TcPrime(34) = 3.
    const int tc = TcPrime(qpL + 2 * (bS - 1) + tools.tcOffset);
    auto S = [&](int line, int k) -> uint8_t& {  // k < 0: P side (p0 = -1), k >= 0: Q side
      return dir == 0 ? pic.Ref(0, x + k, y + line) : pic.Ref(0, x + line, y + k);
    };
    auto p = [&](int line, int i) { return static_cast<int>(S(line, -1 - i)); };
    auto q = [&](int line, int i) { return static_cast<int>(S(line, i)); };
    const int dp0 = std::abs(p(0, 2) - 2 * p(0, 1) + p(0, 0)), dp3 = std::abs(p(3, 2) - 2 * p(3, 1) + p(3, 0));
    const int dq0 = std::abs(q(0, 2) - 2 * q(0, 1) + q(0, 0)), dq3 = std::abs(q(3, 2) - 2 * q(3, 1) + q(3, 0));
    const int d = dp0 + dq0 + dp3 + dq3;
    if (d >= beta) return;
    auto dSam = [&](int line, int dpq) {
      // For beta 26 and tc 3 the strong filter needs activity 2 * dpq below 6, a combined drift
      // below 3 across the two sides, and a step below 8.
      return 2 * dpq < (beta >> 2) && std::abs(p(line, 3) - p(line, 0)) + std::abs(q(line, 0) - q(line, 3)) < (beta >> 3) &&
             std::abs(p(line, 0) - q(line, 0)) < ((5 * tc + 1) >> 1);
    };
    const bool strong = dSam(0, dp0 + dq0) && dSam(3, dp3 + dq3);
    const bool dEp = dp0 + dp3 < ((beta + (beta >> 1)) >> 3);
    const bool dEq = dq0 + dq3 < ((beta + (beta >> 1)) >> 3);
    const bool nDp = NoFilter(xp, yp), nDq = NoFilter(x, y);
    for (int line = 0; line < 4; ++line) {
      // Copied up front because S writes into the picture; later formulas on this line need the
      // unfiltered values.
      const int p0 = p(line, 0), p1 = p(line, 1), p2 = p(line, 2), p3 = p(line, 3);
      const int q0 = q(line, 0), q1 = q(line, 1), q2 = q(line, 2), q3 = q(line, 3);
      if (strong) {
        if (!nDp) {
          // No Clip1 is needed: the average lies in 0 to 255, and limiting it moves it toward p0,
          // which is also in that range.
          S(line, -1) = static_cast<uint8_t>(Clip3(p0 - 2 * tc, p0 + 2 * tc, (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3));
          S(line, -2) = static_cast<uint8_t>(Clip3(p1 - 2 * tc, p1 + 2 * tc, (p2 + p1 + p0 + q0 + 2) >> 2));
          S(line, -3) = static_cast<uint8_t>(Clip3(p2 - 2 * tc, p2 + 2 * tc, (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3));
        }
        if (!nDq) {
          S(line, 0) = static_cast<uint8_t>(Clip3(q0 - 2 * tc, q0 + 2 * tc, (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3));
          S(line, 1) = static_cast<uint8_t>(Clip3(q1 - 2 * tc, q1 + 2 * tc, (p0 + q0 + q1 + q2 + 2) >> 2));
          S(line, 2) = static_cast<uint8_t>(Clip3(q2 - 2 * tc, q2 + 2 * tc, (p0 + q0 + q1 + 3 * q2 + 2 * q3 + 4) >> 3));
        }
        continue;
      }
      int delta = (9 * (q0 - p0) - 3 * (q1 - p1) + 8) >> 4;
      // A step this large is taken as real picture content and left alone. It also skips every
      // line when tc is 0. With p at 100, q at 108 and tc 3, delta is (72 - 24 + 8) >> 4 = 3,
      // giving 103 and 105.
      if (std::abs(delta) >= tc * 10) continue;
      delta = Clip3(-tc, tc, delta);
      if (!nDp) {
        S(line, -1) = Clip1(p0 + delta);
        // The second sample moves just when its side is smooth, by at most half of tc, and follows
        // delta so that the ramp continues.
        if (dEp) S(line, -2) = Clip1(p1 + Clip3(-(tc >> 1), tc >> 1, (((p2 + p0 + 1) >> 1) - p1 + delta) >> 1));
      }
      if (!nDq) {
        S(line, 0) = Clip1(q0 - delta);
        if (dEq) S(line, 1) = Clip1(q1 + Clip3(-(tc >> 1), tc >> 1, (((q2 + q0 + 1) >> 1) - q1 - delta) >> 1));
      }
    }
  }

  // One 4-line chroma segment whose luma segment starts at (x, y).
  void FilterChromaSegment(RefPicture& pic, int c, int dir, int x, int y) const {
    const int xp = dir == 0 ? x - 1 : x, yp = dir == 0 ? y : y - 1;
    // The component offset is added after averaging the two luma QPs and before the table. An
    // average of 34 with no offset maps to 33, and the index 33 + 2 gives tc 4.
    const int qpi = ((Unit(x, y).qp + Unit(xp, yp).qp + 1) >> 1) + (c == 1 ? tools.cbQpOffset : tools.crQpOffset);
    const int qpc = ChromaQpFromQpi(qpi);
    const int tc = TcPrime(qpc + 2 + tools.tcOffset);
    if (tc == 0) return;
    const bool nDp = NoFilter(xp, yp), nDq = NoFilter(x, y);
    for (int line = 0; line < 4; ++line) {
      const int cx = x / 2, cy = y / 2;
      auto S = [&](int k) -> uint8_t& { return dir == 0 ? pic.Ref(c, cx + k, cy + line) : pic.Ref(c, cx + line, cy + k); };
      const int p0 = S(-1), p1 = S(-2), q0 = S(0), q1 = S(1);
      // Multiplying by 4 avoids shifting a negative difference left. Just one sample on each side
      // changes.
      const int delta = Clip3(-tc, tc, ((((q0 - p0) * 4) + p1 - q1 + 4) >> 3));
      if (!nDp) S(-1) = Clip1(p0 + delta);
      if (!nDq) S(0) = Clip1(q0 - delta);
    }
  }

  // ------------------------------------------------------------ SAO
  RefPicture ApplySao(const RefPicture& deblocked) const {
    // Samples are read from deblocked and written to out, so an already offset neighbour cannot
    // influence the next edge decision.
    RefPicture out = deblocked;
    if (!tools.sao) return out;
    const int ctb = 1 << log2Ctb;
    const int wCtbs = (recon.width + ctb - 1) / ctb;
    static const int kNb[4][2][2] = {{{-1, 0}, {1, 0}}, {{0, -1}, {0, 1}}, {{-1, -1}, {1, 1}}, {{1, -1}, {-1, 1}}};
    for (int c = 0; c < 3; ++c) {
      const int shift = c == 0 ? 0 : 1;
      const int w = deblocked.W(c), h = deblocked.H(c);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int lx = x << shift, ly = y << shift;
          const RefSao& s = sao[static_cast<size_t>((ly >> log2Ctb) * wCtbs + (lx >> log2Ctb))];
          if (s.type[c] == 0) continue;
          const RefUnit& u = Unit(lx, ly);
          // Unlike NoFilter, this does not exclude palette units: they are spared by deblocking
          // but still receive SAO.
          if ((u.pcm && tools.pcmLoopFilterDisabled) || u.bypass) continue;
          const int v = deblocked.At(c, x, y);
          int offset = 0;
          if (s.type[c] == 1) {
            const int band = v >> 3;
            for (int k = 0; k < 4; ++k) {
              // Four consecutive bands of 8 values each, wrapping after 31. A position of 30
              // covers bands 30, 31, 0 and 1, so sample values 240 to 255 and 0 to 15.
              if (((s.bandPosition[c] + k) & 31) == band) offset = s.offset[c][k];
            }
          } else {
            bool skip = false;
            int edgeIdx = 2;
            for (int k = 0; k < 2; ++k) {
              const int nx = x + kNb[s.eoClass[c]][k][0], ny = y + kNb[s.eoClass[c]][k][1];
              // The range test comes first because SameTile needs positions inside the picture.
              // One missing neighbour leaves the sample unchanged.
              if (nx < 0 || ny < 0 || nx >= w || ny >= h ||
                  (!tools.filterAcrossTiles && !SameTile(lx, ly, nx << shift, ny << shift))) {
                skip = true;
                break;
              }
              const int a = deblocked.At(c, nx, ny);
              // Starts at 2 and moves with the sign against each neighbour: 0 is a local minimum,
              // 4 a local maximum, and 2 is flat or a steady slope.
              edgeIdx += v > a ? 1 : (v < a ? -1 : 0);
            }
            if (skip) continue;
            static const int kMap[5] = {1, 2, 0, 3, 4};
            const int cat = kMap[edgeIdx];
            // Categories 1, 2 take positive offsets, 3, 4 negative.
            offset = cat == 0 ? 0 : s.offset[c][cat - 1];
          }
          out.Ref(c, x, y) = Clip1(v + offset);
        }
      }
    }
    return out;
  }

  // The motion later pictures take from this one: per 16x16 block, that of
  // its top-left 4x4 unit, with reference POCs in place of indices.
  void StoreColMotion() {
    const int w16 = (recon.width + 15) / 16;
    for (int y = 0; y < recon.height; y += 16) {
      for (int x = 0; x < recon.width; x += 16) {
        RefPicture::Col& col = recon.col[static_cast<size_t>(y / 16) * w16 + x / 16];
        const RefUnit& u = Unit(x, y);
        col.intra = u.intra;
        for (int l = 0; l < 2; ++l) {
          // Cleared for intra units, so motion values left in such a unit are not passed on.
          col.predFlag[l] = u.intra ? 0 : u.motion.predFlag[l];
          if (col.predFlag[l] != 0) {
            col.mv[l][0] = u.motion.mv[l][0];
            col.mv[l][1] = u.motion.mv[l][1];
            const RefPicture* r = refList[l][static_cast<size_t>(u.motion.refIdx[l])];
            // Resolved now, because an index loses its meaning once refList is set up for another
            // picture. The long-term mark is likewise taken as it stands at this moment.
            col.refPoc[l] = r->poc;
            col.refLongTerm[l] = r->longTerm ? 1 : 0;
          }
        }
      }
    }
  }

  // Returns a new picture and leaves recon unfiltered. The copy includes recon.col, so
  // StoreColMotion must run first if the result is to serve as a source of temporal motion.
  RefPicture Output() const { return ApplySao(Deblock()); }
};

}  // namespace h265w

#endif  // CODECS_H265_DECODER_TESTING_H265_REFERENCE_H
