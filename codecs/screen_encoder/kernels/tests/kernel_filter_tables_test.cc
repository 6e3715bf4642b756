// The filtering kernel tables (fractional-sample interpolation, deblocking,
// intra reference smoothing, sample adaptive offset) checked entry by entry,
// in both rows, against references written here from the H.265 equations:
// random inputs with odd strides, guard bytes around every output, each
// entry at the block shape its slot stands for and at odd sizes. The
// references use their own copies of the standard's filter coefficients,
// so a wrong tap in the kernels' tables is caught too.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace {

using namespace qze;

struct Shape {
  int w;
  int h;
};
// The block shapes by table index.
constexpr Shape kShapes[kBlockShapes] = {{4, 4},   {8, 8},   {16, 16}, {32, 32}, {64, 64}, {4, 8},
                                         {8, 4},   {8, 16},  {16, 8},  {16, 32}, {32, 16}, {32, 64},
                                         {64, 32}, {2, 2},   {2, 4},   {4, 2}};
// Sizes no table slot stands for, which the "any width" kernels must take.
constexpr Shape kOddSizes[] = {{1, 1}, {3, 5}, {7, 3}, {5, 9}, {13, 7}, {21, 11}};

constexpr uint8_t kGuard = 0xA5;
constexpr int kPad = 16;

struct Rng {
  uint32_t s = 0x2545F491u;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 11); }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

// A block of T with `kPad` elements around it on every side, and an odd
// stride. The padding holds guard values for outputs or readable
// neighbours for inputs.
template <typename T>
struct Guarded {
  int w, h, stride;
  std::vector<T> data;
  Guarded(int width, int height)
      : w(width), h(height), stride(width + 2 * kPad + 3),
        data(static_cast<size_t>(stride) * (height + 2 * kPad)) {
    std::memset(data.data(), kGuard, data.size() * sizeof(T));
  }
  T* at(int x, int y) { return data.data() + static_cast<ptrdiff_t>(y + kPad) * stride + x + kPad; }
  const T* at(int x, int y) const {
    return data.data() + static_cast<ptrdiff_t>(y + kPad) * stride + x + kPad;
  }
  void FillAll(Rng* rng) {
    for (auto& v : data) v = static_cast<T>(rng->Byte());
  }
  // True when nothing outside the w x h block differs from the guard.
  bool GuardsIntact() const {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(data.data());
    for (int y = 0; y < h + 2 * kPad; ++y) {
      for (int x = 0; x < stride; ++x) {
        if (y >= kPad && y < kPad + h && x >= kPad && x < kPad + w) continue;
        const size_t i = (static_cast<size_t>(y) * stride + x) * sizeof(T);
        for (size_t k = 0; k < sizeof(T); ++k) {
          if (b[i + k] != kGuard) return false;
        }
      }
    }
    return true;
  }
};

std::string Where(int row, int index, int w, int h) {
  return "row " + std::to_string(row) + " entry " + std::to_string(index) + " at " +
         std::to_string(w) + "x" + std::to_string(h);
}

int Clip3(int lo, int hi, int v) { return v < lo ? lo : (v > hi ? hi : v); }
int Clip1(int v) { return Clip3(0, 255, v); }
int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// ------------------------------------------------------------ interpolation

// The H.265 luma (quarter-sample) and chroma (eighth-sample) interpolation
// filter coefficients, fraction 0 being the full sample.
constexpr int kLumaTaps[4][8] = {{0, 0, 0, 64, 0, 0, 0, 0},
                                 {-1, 4, -10, 58, 17, -5, 1, 0},
                                 {-1, 4, -11, 40, 40, -11, 4, -1},
                                 {0, 1, -5, 17, 58, -10, 4, -1}};
constexpr int kChromaTaps[8][4] = {{0, 64, 0, 0},     {-2, 58, 10, -2}, {-4, 54, 16, -2},
                                   {-6, 46, 28, -4},  {-4, 36, 36, -4}, {-4, 28, 46, -6},
                                   {-2, 16, 54, -4},  {-2, 10, 58, -2}};

// The 14-bit prediction sample of 8-bit video at fraction (fx, fy): full
// samples shifted up by 6; one direction unshifted (shift1 is 0 at 8 bits);
// both directions as the vertical filter of the horizontal results >> 6.
// taps(f, k) is the coefficient of tap k; `first` the offset of tap 0.
template <typename Taps>
int RefPredSample(const uint8_t* p, int stride, int fx, int fy, int ntaps, int first, Taps taps) {
  if (fx == 0 && fy == 0) return p[0] << 6;
  if (fy == 0) {
    int s = 0;
    for (int k = 0; k < ntaps; ++k) s += taps(fx, k) * p[k + first];
    return s;
  }
  if (fx == 0) {
    int s = 0;
    for (int k = 0; k < ntaps; ++k) s += taps(fy, k) * p[(k + first) * stride];
    return s;
  }
  int s = 0;
  for (int k = 0; k < ntaps; ++k) {
    int h = 0;
    for (int j = 0; j < ntaps; ++j) h += taps(fx, j) * p[(k + first) * stride + j + first];
    s += taps(fy, k) * h;
  }
  return s >> 6;
}

int RefLuma(const uint8_t* p, int stride, int fx, int fy) {
  return RefPredSample(p, stride, fx, fy, 8, -3, [](int f, int k) { return kLumaTaps[f][k]; });
}
int RefChroma(const uint8_t* p, int stride, int fx, int fy) {
  return RefPredSample(p, stride, fx, fy, 4, -1, [](int f, int k) { return kChromaTaps[f][k]; });
}
// Default weighted prediction of one list at 8 bits, and the 16-bit
// intermediate the bi-prediction kernels take (the 14-bit sample - 8192).
uint8_t To8(int pred) { return static_cast<uint8_t>(Clip1((pred + 32) >> 6)); }
int16_t To16(int pred) { return static_cast<int16_t>(pred - 8192); }

// Runs `call` on a fresh source and guarded outputs of w x h, compares
// every sample with ref(sample pointer, stride). Returns a failure text.
template <typename Out, typename Call, typename Ref>
std::string CheckInterp(Rng* rng, int w, int h, Call call, Ref ref) {
  Guarded<uint8_t> src(w, h);
  src.FillAll(rng);
  Guarded<Out> dst(w, h);
  call(src.at(0, 0), src.stride, dst.at(0, 0), dst.stride, w, h);
  if (!dst.GuardsIntact()) return "wrote outside its block";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int want = ref(src.at(x, y), src.stride);
      const int got = *dst.at(x, y);
      if (want != got) {
        return "sample (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
               std::to_string(got) + ", the standard gives " + std::to_string(want);
      }
    }
  }
  return "";
}

TEST(KernelFilterTablesTest, LumaInterpolationMatchesTheStandardAtEveryPosition) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int pos = 0; pos < 16; ++pos) {
      const int fx = pos / 4;
      const int fy = pos % 4;
      for (int shape = 0; shape < kBlockShapes; ++shape) {
        const InterpFn fn = g_wrapLumaInterpPosXYKernel[row][pos][shape];
        std::vector<Shape> sizes{kShapes[shape]};
        if (shape == 0) sizes.insert(sizes.end(), std::begin(kOddSizes), std::end(kOddSizes));
        for (const Shape& s : sizes) {
          const std::string err = CheckInterp<uint8_t>(
              &rng, s.w, s.h,
              [&](const uint8_t* a, int as, uint8_t* d, int ds, int w, int h) {
                fn(a, as, d, ds, w, h);
              },
              [&](const uint8_t* p, int st) { return To8(RefLuma(p, st, fx, fy)); });
          EXPECT_EQ(err, "") << "luma position " << fx << fy << " " << Where(row, shape, s.w, s.h);
        }
      }
    }
  }
}

TEST(KernelFilterTablesTest, ChromaInterpolationMatchesTheStandardAtEveryFraction) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int shape = 0; shape < kBlockShapes; ++shape) {
      std::vector<Shape> sizes{kShapes[shape]};
      if (shape == 0) sizes.insert(sizes.end(), std::begin(kOddSizes), std::end(kOddSizes));
      for (const Shape& s : sizes) {
        const std::string at = Where(row, shape, s.w, s.h);
        auto ref8 = [](int fx, int fy) {
          return [=](const uint8_t* p, int st) { return To8(RefChroma(p, st, fx, fy)); };
        };
        auto ref16 = [](int fx, int fy) {
          return [=](const uint8_t* p, int st) { return To16(RefChroma(p, st, fx, fy)); };
        };
        EXPECT_EQ(CheckInterp<uint8_t>(&rng, s.w, s.h, g_wrapChromaInterpPos00Kernel[row][shape],
                                       ref8(0, 0)),
                  "")
            << "chroma 00 " << at;
        EXPECT_EQ(CheckInterp<int16_t>(&rng, s.w, s.h,
                                       g_wrapChromaInterpPos00S16Kernel[row][shape], ref16(0, 0)),
                  "")
            << "chroma 00 S16 " << at;
        for (int f = 1; f < 8; ++f) {
          auto x0 = [&](const uint8_t* a, int as, uint8_t* d, int ds, int w, int h) {
            g_wrapChromaInterpPosX0Kernel[row][shape](a, as, d, ds, f, w, h);
          };
          auto y0 = [&](const uint8_t* a, int as, uint8_t* d, int ds, int w, int h) {
            g_wrapChromaInterpPos0YKernel[row][shape](a, as, d, ds, f, w, h);
          };
          auto x016 = [&](const uint8_t* a, int as, int16_t* d, int ds, int w, int h) {
            g_wrapChromaInterpPosX0S16Kernel[row][shape](a, as, d, ds, f, w, h);
          };
          auto y016 = [&](const uint8_t* a, int as, int16_t* d, int ds, int w, int h) {
            g_wrapChromaInterpPos0YS16Kernel[row][shape](a, as, d, ds, f, w, h);
          };
          EXPECT_EQ(CheckInterp<uint8_t>(&rng, s.w, s.h, x0, ref8(f, 0)), "")
              << "chroma X0 frac " << f << " " << at;
          EXPECT_EQ(CheckInterp<uint8_t>(&rng, s.w, s.h, y0, ref8(0, f)), "")
              << "chroma 0Y frac " << f << " " << at;
          EXPECT_EQ(CheckInterp<int16_t>(&rng, s.w, s.h, x016, ref16(f, 0)), "")
              << "chroma X0 S16 frac " << f << " " << at;
          EXPECT_EQ(CheckInterp<int16_t>(&rng, s.w, s.h, y016, ref16(0, f)), "")
              << "chroma 0Y S16 frac " << f << " " << at;
          // Both fractions: every vertical fraction with this horizontal one.
          for (int g = 1; g < 8; ++g) {
            auto xy = [&](const uint8_t* a, int as, uint8_t* d, int ds, int w, int h) {
              g_wrapChromaInterpPosXYKernel[row][shape](a, as, d, ds, f, g, w, h);
            };
            auto xy16 = [&](const uint8_t* a, int as, int16_t* d, int ds, int w, int h) {
              g_wrapChromaInterpPosXYS16Kernel[row][shape](a, as, d, ds, f, g, w, h);
            };
            EXPECT_EQ(CheckInterp<uint8_t>(&rng, s.w, s.h, xy, ref8(f, g)), "")
                << "chroma XY frac " << f << g << " " << at;
            EXPECT_EQ(CheckInterp<int16_t>(&rng, s.w, s.h, xy16, ref16(f, g)), "")
                << "chroma XY S16 frac " << f << g << " " << at;
          }
        }
      }
    }
  }
}

// -------------------------------------------------------------- deblocking

// A copy of the 8 lines x 8 samples around one luma edge, in the standard's
// p_{i,k} / q_{i,k} naming, filtered exactly as the H.265 luma edge
// filtering process does for one 4-line segment at a time.
struct LumaEdgeRef {
  int p[8][4];  // p[line][i]: i-th sample away from the edge on side P
  int q[8][4];
  enum Branch { kNone, kNormal, kStrong };
  Branch branch[2] = {kNone, kNone};

  void Filter(int seg, int beta, int tc, bool noP, bool noQ) {
    const int k0 = seg * 4;
    const int k3 = k0 + 3;
    auto dpOf = [&](int k) { return std::abs(p[k][2] - 2 * p[k][1] + p[k][0]); };
    auto dqOf = [&](int k) { return std::abs(q[k][2] - 2 * q[k][1] + q[k][0]); };
    const int dp0 = dpOf(k0), dp3 = dpOf(k3), dq0 = dqOf(k0), dq3 = dqOf(k3);
    const int dpq0 = dp0 + dq0, dpq3 = dp3 + dq3;
    const int dp = dp0 + dp3, dq = dq0 + dq3;
    const int d = dpq0 + dpq3;
    if (d >= beta) return;
    auto dSam = [&](int k, int dpq) {
      return dpq < (beta >> 2) && std::abs(p[k][3] - p[k][0]) + std::abs(q[k][0] - q[k][3]) < (beta >> 3) &&
             std::abs(p[k][0] - q[k][0]) < ((5 * tc + 1) >> 1);
    };
    const int dE = dSam(k0, 2 * dpq0) && dSam(k3, 2 * dpq3) ? 2 : 1;
    const bool dEp = dp < ((beta + (beta >> 1)) >> 3);
    const bool dEq = dq < ((beta + (beta >> 1)) >> 3);
    branch[seg] = dE == 2 ? kStrong : kNormal;
    for (int k = k0; k <= k3; ++k) {
      const int p0 = p[k][0], p1 = p[k][1], p2 = p[k][2], p3 = p[k][3];
      const int q0 = q[k][0], q1 = q[k][1], q2 = q[k][2], q3 = q[k][3];
      int np[3] = {p0, p1, p2};
      int nq[3] = {q0, q1, q2};
      if (dE == 2) {
        np[0] = Clip3(p0 - 2 * tc, p0 + 2 * tc, (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
        np[1] = Clip3(p1 - 2 * tc, p1 + 2 * tc, (p2 + p1 + p0 + q0 + 2) >> 2);
        np[2] = Clip3(p2 - 2 * tc, p2 + 2 * tc, (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
        nq[0] = Clip3(q0 - 2 * tc, q0 + 2 * tc, (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
        nq[1] = Clip3(q1 - 2 * tc, q1 + 2 * tc, (p0 + q0 + q1 + q2 + 2) >> 2);
        nq[2] = Clip3(q2 - 2 * tc, q2 + 2 * tc, (p0 + q0 + q1 + 3 * q2 + 2 * q3 + 4) >> 3);
      } else {
        int delta = (9 * (q0 - p0) - 3 * (q1 - p1) + 8) >> 4;
        if (std::abs(delta) >= tc * 10) continue;
        delta = Clip3(-tc, tc, delta);
        np[0] = Clip1(p0 + delta);
        nq[0] = Clip1(q0 - delta);
        if (dEp) np[1] = Clip1(p1 + Clip3(-(tc >> 1), tc >> 1, (((p2 + p0 + 1) >> 1) - p1 + delta) >> 1));
        if (dEq) nq[1] = Clip1(q1 + Clip3(-(tc >> 1), tc >> 1, (((q2 + q0 + 1) >> 1) - q1 - delta) >> 1));
      }
      // A side whose samples must stay (nDp / nDq set to 0) keeps them.
      if (!noP) {
        for (int i = 0; i < 3; ++i) p[k][i] = np[i];
      }
      if (!noQ) {
        for (int i = 0; i < 3; ++i) q[k][i] = nq[i];
      }
    }
  }
};

// Fills the 8 lines around an edge with content that reaches every branch:
// smooth ramps with small noise and a step at the edge, or plain noise.
void FillEdgeArea(Rng* rng, Guarded<uint8_t>* g, bool vertical) {
  g->FillAll(rng);
  const int kind = rng->Range(0, 3);
  const int baseP = rng->Range(0, 255), baseQ = Clip1(baseP + rng->Range(-40, 40));
  const int slope = rng->Range(-3, 3), noise = rng->Range(0, 3);
  for (int line = 0; line < 8; ++line) {
    for (int i = -4; i < 4; ++i) {
      uint8_t* s = vertical ? g->at(i, line) : g->at(line, i);
      if (kind == 0) continue;  // noise
      const int base = i < 0 ? baseP : baseQ;
      const int v = base + (kind == 1 ? 0 : slope * i) + rng->Range(-noise, noise);
      *s = static_cast<uint8_t>(Clip1(v));
    }
  }
}

TEST(KernelFilterTablesTest, LumaDeblockingMatchesTheStandardDecisionsAndFilters) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int dir = 0; dir < 2; ++dir) {
      const bool vertical = dir == 0;  // entry 0 filters a vertical edge
      int branches[3] = {0, 0, 0};
      for (int trial = 0; trial < 400; ++trial) {
        // The 8 lines of the edge with 4 samples on either side; the rest is
        // guard. The kernel may read and write only those.
        Guarded<uint8_t> area(vertical ? 4 : 8, vertical ? 8 : 4);
        FillEdgeArea(&rng, &area, vertical);
        const Guarded<uint8_t> before = area;
        LumaEdgeRef ref;
        for (int line = 0; line < 8; ++line) {
          for (int i = 0; i < 4; ++i) {
            ref.p[line][i] = vertical ? *area.at(-1 - i, line) : *area.at(line, -1 - i);
            ref.q[line][i] = vertical ? *area.at(i, line) : *area.at(line, i);
          }
        }
        uint32_t beta[2];
        int32_t tc[2], noP[2], noQ[2];
        for (int seg = 0; seg < 2; ++seg) {
          beta[seg] = static_cast<uint32_t>(rng.Range(0, 64));
          tc[seg] = rng.Range(0, 24);
          noP[seg] = rng.Range(0, 5) == 0 ? 1 : 0;
          noQ[seg] = rng.Range(0, 5) == 0 ? 1 : 0;
          ref.Filter(seg, static_cast<int>(beta[seg]), tc[seg], noP[seg] != 0, noQ[seg] != 0);
          ++branches[ref.branch[seg]];
        }
        g_wrapDeblockingFilterLumaKernel[row][dir](area.at(0, 0), area.stride, beta, tc, noP, noQ);
        bool same = true;
        for (int line = 0; line < 8; ++line) {
          for (int i = 0; i < 4; ++i) {
            const int gotP = vertical ? *area.at(-1 - i, line) : *area.at(line, -1 - i);
            const int gotQ = vertical ? *area.at(i, line) : *area.at(line, i);
            same = same && gotP == ref.p[line][i] && gotQ == ref.q[line][i];
          }
        }
        ASSERT_TRUE(same) << "luma edge differs from the standard, " << Where(row, dir, 8, 8)
                          << " trial " << trial << " beta " << beta[0] << "/" << beta[1] << " tc "
                          << tc[0] << "/" << tc[1];
        // Outside the 8 x 8 window nothing may change.
        for (size_t k = 0; k < area.data.size(); ++k) {
          const int y = static_cast<int>(k) / area.stride - kPad;
          const int x = static_cast<int>(k) % area.stride - kPad;
          const int across = vertical ? x : y;
          const int along = vertical ? y : x;
          if (across >= -4 && across < 4 && along >= 0 && along < 8) continue;
          ASSERT_EQ(area.data[k], before.data[k]) << "luma edge wrote outside its window, "
                                                  << Where(row, dir, 8, 8);
        }
      }
      EXPECT_GT(branches[LumaEdgeRef::kStrong], 10) << "strong filter barely exercised";
      EXPECT_GT(branches[LumaEdgeRef::kNormal], 10) << "normal filter barely exercised";
      EXPECT_GT(branches[LumaEdgeRef::kNone], 10) << "unfiltered segments barely exercised";
    }
  }
}

TEST(KernelFilterTablesTest, ChromaDeblockingMatchesTheStandardFilter) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int dir = 0; dir < 2; ++dir) {
      const bool vertical = dir == 0;
      for (int trial = 0; trial < 300; ++trial) {
        Guarded<uint8_t> area(vertical ? 2 : 4, vertical ? 4 : 2);
        area.FillAll(&rng);
        const Guarded<uint8_t> before = area;
        const int tc = rng.Range(-1, 24);
        const uint8_t fP = static_cast<uint8_t>(rng.Range(0, 3) != 0);
        const uint8_t fQ = static_cast<uint8_t>(rng.Range(0, 3) != 0);
        g_wrapDeblockingFilterChromaKernel[row][dir](area.at(0, 0), area.stride, tc, fP, fQ);
        for (int line = 0; line < 4; ++line) {
          auto s = [&](const Guarded<uint8_t>& g, int i) -> int {
            return vertical ? *g.at(i, line) : *g.at(line, i);
          };
          const int p0 = s(before, -1), p1 = s(before, -2), q0 = s(before, 0), q1 = s(before, 1);
          int wantP = p0, wantQ = q0;
          if (tc > 0) {
            const int delta = Clip3(-tc, tc, (((q0 - p0) * 4 + p1 - q1 + 4) >> 3));
            if (fP) wantP = Clip1(p0 + delta);
            if (fQ) wantQ = Clip1(q0 - delta);
          }
          ASSERT_EQ(s(area, -1), wantP) << "chroma p0 of line " << line << ", " << Where(row, dir, 4, 4);
          ASSERT_EQ(s(area, 0), wantQ) << "chroma q0 of line " << line << ", " << Where(row, dir, 4, 4);
        }
        for (size_t k = 0; k < area.data.size(); ++k) {
          const int y = static_cast<int>(k) / area.stride - kPad;
          const int x = static_cast<int>(k) % area.stride - kPad;
          const int across = vertical ? x : y;
          const int along = vertical ? y : x;
          if ((across == -1 || across == 0) && along >= 0 && along < 4) continue;
          ASSERT_EQ(area.data[k], before.data[k]) << "chroma edge changed a sample it must not, "
                                                  << Where(row, dir, 4, 4);
        }
      }
    }
  }
}

// ------------------------------------------------- intra reference smoothing

// The H.265 filtering of neighbouring samples for an nT x nT luma block and
// mode, on a corner and two 2nT arrays. DC is the one mode the standard
// never filters; the kernel's contract filters it like any mode at its
// distance (its caller never asks for DC), so the reference follows that.
void RefSmooth(int nT, bool strongFlag, int mode, int* corner, int* left, int* top) {
  const int thres = nT == 8 ? 7 : (nT == 16 ? 1 : 0);
  const int minDist = std::min(std::abs(mode - 26), std::abs(mode - 10));
  if (minDist <= thres) return;
  const int last = 2 * nT - 1;
  const int c = *corner;
  if (strongFlag && nT == 32 && std::abs(c + top[last] - 2 * top[nT - 1]) < (1 << 3) &&
      std::abs(c + left[last] - 2 * left[nT - 1]) < (1 << 3)) {
    for (int i = 0; i < last; ++i) {
      left[i] = ((63 - i) * c + (i + 1) * left[63] + 32) >> 6;
      top[i] = ((63 - i) * c + (i + 1) * top[63] + 32) >> 6;
    }
    return;
  }
  std::vector<int> l(left, left + 2 * nT), t(top, top + 2 * nT);
  *corner = (l[0] + 2 * c + t[0] + 2) >> 2;
  for (int i = 0; i < last; ++i) {
    left[i] = ((i == 0 ? c : l[i - 1]) + 2 * l[i] + l[i + 1] + 2) >> 2;
    top[i] = ((i == 0 ? c : t[i - 1]) + 2 * t[i] + t[i + 1] + 2) >> 2;
  }
}

TEST(KernelFilterTablesTest, ReferenceSmoothingMatchesTheStandardForEveryModeAndSize) {
  Rng rng;
  int strongSeen = 0;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int idx = 0; idx < kRefFilterSizes; ++idx) {
      const int nT = 8 << idx;
      for (int mode = 0; mode <= 34; ++mode) {
        for (int trial = 0; trial < 6; ++trial) {
          const bool strong = (trial & 1) != 0;
          // Guarded arrays: kPad guard bytes, the corner, 2nT samples, guards.
          std::vector<uint8_t> left(2 * nT + 1 + 2 * kPad, kGuard), top(left);
          uint8_t* l = left.data() + kPad + 1;
          uint8_t* t = top.data() + kPad + 1;
          int corner, rl[64], rt[64];
          if (trial >= 2) {
            // Near-linear references so the bi-linear filter comes into play.
            const int a = rng.Range(40, 200), sl = rng.Range(-2, 2), st = rng.Range(-2, 2);
            corner = a;
            for (int i = 0; i < 2 * nT; ++i) {
              rl[i] = Clip1(a + sl * (i + 1) + (trial == 5 ? rng.Range(-4, 4) : 0));
              rt[i] = Clip1(a + st * (i + 1));
            }
          } else {
            corner = rng.Byte();
            for (int i = 0; i < 2 * nT; ++i) {
              rl[i] = rng.Byte();
              rt[i] = rng.Byte();
            }
          }
          l[-1] = t[-1] = static_cast<uint8_t>(corner);
          for (int i = 0; i < 2 * nT; ++i) {
            l[i] = static_cast<uint8_t>(rl[i]);
            t[i] = static_cast<uint8_t>(rt[i]);
          }
          const int c0 = corner;
          RefSmooth(nT, strong, mode, &corner, rl, rt);
          if (strong && nT == 32 && corner == c0 && rl[0] != l[0]) ++strongSeen;
          g_wrapIntraPredModeKernel[row][idx](strong ? 1u : 0u, static_cast<uint32_t>(mode), l, t);
          const std::string at = Where(row, idx, nT, nT) + " mode " + std::to_string(mode);
          ASSERT_EQ(l[-1], corner) << "left corner copy, " << at;
          ASSERT_EQ(t[-1], corner) << "top corner copy, " << at;
          for (int i = 0; i < 2 * nT; ++i) {
            ASSERT_EQ(l[i], rl[i]) << "left sample " << i << ", " << at;
            ASSERT_EQ(t[i], rt[i]) << "top sample " << i << ", " << at;
          }
          for (int i = 0; i < kPad; ++i) {
            ASSERT_TRUE(left[i] == kGuard && top[i] == kGuard &&
                        left[left.size() - 1 - i] == kGuard && top[top.size() - 1 - i] == kGuard)
                << "wrote outside the reference arrays, " << at;
          }
        }
      }
    }
  }
  EXPECT_GT(strongSeen, 0) << "the bi-linear 32x32 smoothing was never exercised";
}

// --------------------------------------------------- sample adaptive offset

// Neighbour offsets (a, b) of the four edge-offset classes, by the order of
// the kernel tables: 0, 90, 135 and 45 degrees.
struct EdgeDir {
  int ax, ay, bx, by;
};
constexpr EdgeDir kEdgeDirs[4] = {{-1, 0, 1, 0}, {0, -1, 0, 1}, {-1, -1, 1, 1}, {1, -1, -1, 1}};

// H.265 edgeIdx = 2 + sign(c - a) + sign(c - b), and the category it maps
// to (edgeIdx 0, 1, 2 become 1, 2, 0; 3 and 4 stay).
int EdgeIdx(const uint8_t* c, int stride, const EdgeDir& d) {
  return 2 + Sign(c[0] - c[d.ay * stride + d.ax]) + Sign(c[0] - c[d.by * stride + d.bx]);
}
int EdgeCategory(int edgeIdx) { return edgeIdx <= 2 ? (edgeIdx == 2 ? 0 : edgeIdx + 1) : edgeIdx; }

std::vector<Shape> SaoSizes() {
  std::vector<Shape> s = {{64, 64}, {32, 32}, {16, 16}, {63, 64}, {64, 63}};
  s.insert(s.end(), std::begin(kOddSizes), std::end(kOddSizes));
  return s;
}

// Reconstructions with flat stretches and small steps, so all edge
// categories and the flat case occur.
void FillRec(Rng* rng, Guarded<uint8_t>* g) {
  const int base = rng->Range(0, 255);
  for (auto& v : g->data) v = static_cast<uint8_t>(Clip1(base + rng->Range(-2, 2) * rng->Range(0, 3)));
  if (rng->Range(0, 2) == 0) g->FillAll(rng);
}

TEST(KernelFilterTablesTest, SaoOffsetsMatchTheStandardForBandAndEveryEdgeClass) {
  const SaoEdgeOffsetFn(*edgeTables[4])[1] = {g_wrapSAOEdgeOffset0Kernel, g_wrapSAOEdgeOffset90Kernel,
                                               g_wrapSAOEdgeOffset135Kernel, g_wrapSAOEdgeOffset45Kernel};
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (const Shape& s : SaoSizes()) {
      for (int trial = 0; trial < 3; ++trial) {
        // Band offset: four consecutive bands (from bandPosition, wrapping)
        // carry offsets, the rest 0; samples near both ends test the clip.
        int8_t bands[32] = {};
        const int bandPos = rng.Range(0, 31);
        for (int k = 0; k < 4; ++k) bands[(bandPos + k) & 31] = static_cast<int8_t>(rng.Range(-7, 7));
        Guarded<uint8_t> rec(s.w, s.h);
        FillRec(&rng, &rec);
        const Guarded<uint8_t> before = rec;
        g_wrapSAOBandOffsetKernel[row][0](rec.at(0, 0), rec.stride, bands, s.w, s.h);
        for (size_t k = 0; k < rec.data.size(); ++k) {
          const int y = static_cast<int>(k) / rec.stride - kPad;
          const int x = static_cast<int>(k) % rec.stride - kPad;
          const int v = before.data[k];
          const int want = x >= 0 && x < s.w && y >= 0 && y < s.h ? Clip1(v + bands[v >> 3]) : v;
          ASSERT_EQ(rec.data[k], want) << "band offset at (" << x << "," << y << "), "
                                       << Where(row, 0, s.w, s.h);
        }

        // Edge offset: offsets by edgeIdx, the flat entry 0 and, as the
        // standard requires, categories 1-2 non-negative and 3-4 non-positive.
        const int8_t edge[5] = {static_cast<int8_t>(rng.Range(0, 7)), static_cast<int8_t>(rng.Range(0, 7)), 0,
                                static_cast<int8_t>(-rng.Range(0, 7)), static_cast<int8_t>(-rng.Range(0, 7))};
        for (int dir = 0; dir < 4; ++dir) {
          Guarded<uint8_t> src(s.w, s.h);
          FillRec(&rng, &src);
          const Guarded<uint8_t> srcBefore = src;
          Guarded<uint8_t> dst(s.w, s.h);
          edgeTables[dir][row][0](src.at(0, 0), src.stride, dst.at(0, 0), dst.stride, edge, s.w, s.h);
          ASSERT_TRUE(dst.GuardsIntact()) << "edge offset " << dir << " wrote outside its block, "
                                          << Where(row, 0, s.w, s.h);
          ASSERT_TRUE(src.data == srcBefore.data) << "edge offset " << dir << " changed its source";
          for (int y = 0; y < s.h; ++y) {
            for (int x = 0; x < s.w; ++x) {
              const uint8_t* c = src.at(x, y);
              const int cat = EdgeCategory(EdgeIdx(c, src.stride, kEdgeDirs[dir]));
              // SaoOffsetVal by category: 0 for none, else the signalled one.
              const int offsetByCat[5] = {0, edge[0], edge[1], edge[3], edge[4]};
              ASSERT_EQ(*dst.at(x, y), Clip1(c[0] + offsetByCat[cat]))
                  << "edge offset class " << dir << " at (" << x << "," << y << "), "
                  << Where(row, 0, s.w, s.h);
            }
          }
        }
      }
    }
  }
}

TEST(KernelFilterTablesTest, SaoStatisticsAddEachSampleToItsBandOrCategory) {
  const StatSaoEdgeFn(*edgeTables[4])[1] = {g_wrapStatSaoEdge0Kernel, g_wrapStatSaoEdge90Kernel,
                                             g_wrapStatSaoEdge135Kernel, g_wrapStatSaoEdge45Kernel};
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (const Shape& s : SaoSizes()) {
      Guarded<uint8_t> org(s.w, s.h), rec(s.w, s.h);
      org.FillAll(&rng);
      FillRec(&rng, &rec);
      Guarded<int16_t> diff(s.w, s.h);
      for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) *diff.at(x, y) = static_cast<int16_t>(*org.at(x, y) - *rec.at(x, y));
      }
      // The arrays start with values the kernels must add to, and carry a
      // guard element on either side.
      int32_t sums[35];
      uint16_t counts[35];
      int32_t wantSums[35];
      uint16_t wantCounts[35];
      for (int i = 0; i < 35; ++i) {
        wantSums[i] = sums[i] = rng.Range(-1000, 1000);
        wantCounts[i] = counts[i] = static_cast<uint16_t>(rng.Range(0, 1000));
      }
      for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
          const int band = (*rec.at(x, y) >> 3) + 1;
          wantSums[1 + band] += *diff.at(x, y);
          ++wantCounts[1 + band];
        }
      }
      g_wrapStatSaoBandKernel[row][0](diff.at(0, 0), diff.stride, rec.at(0, 0), rec.stride, sums + 1,
                                      counts + 1, s.w, s.h);
      for (int i = 0; i < 35; ++i) {
        ASSERT_EQ(sums[i], wantSums[i]) << "band sum element " << i - 1 << ", " << Where(row, 0, s.w, s.h);
        ASSERT_EQ(counts[i], wantCounts[i]) << "band count element " << i - 1 << ", "
                                            << Where(row, 0, s.w, s.h);
      }

      for (int dir = 0; dir < 4; ++dir) {
        int32_t es[7], ews[7];
        uint16_t ec[7], ewc[7];
        for (int i = 0; i < 7; ++i) {
          ews[i] = es[i] = rng.Range(-1000, 1000);
          ewc[i] = ec[i] = static_cast<uint16_t>(rng.Range(0, 1000));
        }
        for (int y = 0; y < s.h; ++y) {
          for (int x = 0; x < s.w; ++x) {
            const int cat = EdgeCategory(EdgeIdx(rec.at(x, y), rec.stride, kEdgeDirs[dir]));
            ews[1 + cat] += *org.at(x, y) - *rec.at(x, y);
            ++ewc[1 + cat];
          }
        }
        edgeTables[dir][row][0](org.at(0, 0), org.stride, rec.at(0, 0), rec.stride, es + 1, ec + 1,
                                s.w, s.h);
        for (int i = 0; i < 7; ++i) {
          ASSERT_EQ(es[i], ews[i]) << "edge class " << dir << " sum element " << i - 1 << ", "
                                   << Where(row, 0, s.w, s.h);
          ASSERT_EQ(ec[i], ewc[i]) << "edge class " << dir << " count element " << i - 1 << ", "
                                   << Where(row, 0, s.w, s.h);
        }
      }
    }
  }
}

}  // namespace
