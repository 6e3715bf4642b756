// The vector row of the interpolation, block and residual tables against the
// plain row, slot by slot and bit for bit. Sources are heap blocks cut to
// exactly the samples the plain kernel reads (AddressSanitizer reports any
// read past them), outputs sit inside guard bytes, strides are odd and the
// pointers unaligned. Inputs are random, flat at the sample extremes, and
// built to drive the filter sums to the ends of their ranges; the named
// NEON kernels are also run at sizes the tables never pass (odd heights,
// widths that are not a multiple of 8).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/kernels/neon/block_neon.h"
#include "codecs/screen_encoder/kernels/neon/interp_neon.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/testing/alloc_counter.h"

namespace kernel_interp_neon_test {
namespace {

using namespace qze;

constexpr int kVector = 1;
constexpr int kPlain = 0;
constexpr int kX86 = 2;

struct Shape {
  int w;
  int h;
};
constexpr Shape kShapes[kBlockShapes] = {{4, 4},   {8, 8},   {16, 16}, {32, 32}, {64, 64}, {4, 8},
                                         {8, 4},   {8, 16},  {16, 8},  {16, 32}, {32, 16}, {32, 64},
                                         {64, 32}, {2, 2},   {2, 4},   {4, 2}};
// Sizes the interpolation tables never pass; the entry of the 8x8 shape
// (any width, any height) is run at them.
constexpr Shape kOtherSizes[] = {{8, 1}, {8, 2}, {16, 4}, {16, 12}, {24, 6}, {64, 48},
                                 {12, 16}, {9, 3}, {5, 7}, {40, 11}, {64, 64}};

struct Rng {
  uint32_t s = 0x6A09E667u;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

// How the source content is made.
enum class Fill { kRandom, kZero, kMax, kBinary, kPeak, kTrough };
constexpr Fill kFills[] = {Fill::kRandom, Fill::kZero, Fill::kMax, Fill::kBinary, Fill::kPeak, Fill::kTrough};
const char* Name(Fill f) {
  switch (f) {
    case Fill::kRandom: return "random";
    case Fill::kZero: return "all 0";
    case Fill::kMax: return "all 255";
    case Fill::kBinary: return "random 0/255";
    case Fill::kPeak: return "largest sums";
    case Fill::kTrough: return "smallest sums";
  }
  return "";
}

// Tap signs of the half-sample luma filter (- + - + + - + -) and of the
// chroma filters (- + + -), as offsets from the sample under the output.
int LumaSign(int offset) {
  static const int kSign[8] = {-1, 1, -1, 1, 1, -1, 1, -1};
  return kSign[((offset + 3) % 8 + 8) % 8];
}
int ChromaSign(int offset) {
  static const int kSign[4] = {-1, 1, 1, -1};
  return kSign[((offset + 1) % 4 + 4) % 4];
}

// A source of w x h with exactly `before`/`after` readable samples around
// it in each direction, in a heap block of just that size.
struct Source {
  int x0, y0, stride;
  std::vector<uint8_t> data;
  Source(int w, int h, int left, int right, int top, int bottom)
      : x0(left), y0(top), stride(left + w + right),
        data(static_cast<size_t>(stride) * (top + h + bottom)) {}
  const uint8_t* origin() const { return data.data() + static_cast<size_t>(y0) * stride + x0; }
  // Peak and trough put 255 where the tap sign (product of both
  // directions) is positive, and 0 elsewhere, or the reverse: every 8th
  // (luma) or 4th (chroma) output then sees the largest or smallest sum.
  void Make(Fill f, Rng* rng, bool chroma) {
    const int rows = static_cast<int>(data.size()) / stride;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < stride; ++x) {
        uint8_t v = 0;
        const int dx = x - x0, dy = y - y0;
        const int sign = chroma ? ChromaSign(dx) * ChromaSign(dy) : LumaSign(dx) * LumaSign(dy);
        switch (f) {
          case Fill::kRandom: v = static_cast<uint8_t>(rng->Next() >> 11); break;
          case Fill::kZero: v = 0; break;
          case Fill::kMax: v = 255; break;
          case Fill::kBinary: v = (rng->Next() & 1) != 0 ? 255 : 0; break;
          case Fill::kPeak: v = sign > 0 ? 255 : 0; break;
          case Fill::kTrough: v = sign > 0 ? 0 : 255; break;
        }
        data[static_cast<size_t>(y) * stride + x] = v;
      }
    }
  }
};

// Samples the plain kernels read before and after a block along one
// direction at a luma quarter-sample or chroma eighth-sample fraction.
struct Reach {
  int before, after;
};
Reach LumaReach(int frac) {
  static const Reach kReach[4] = {{0, 0}, {3, 3}, {3, 4}, {2, 4}};
  return kReach[frac];
}
Reach ChromaReach(int frac) { return frac == 0 ? Reach{0, 0} : Reach{1, 2}; }

constexpr uint8_t kGuard = 0xA5;
constexpr int kPad = 9;

// An output block inside guard bytes, at an odd stride and an odd address.
template <typename T>
struct Out {
  int w, h, stride;
  std::vector<T> data;
  Out(int width, int height)
      : w(width), h(height), stride(width + 2 * kPad + 1), data(static_cast<size_t>(stride) * (height + 2 * kPad)) {
    std::memset(data.data(), kGuard, data.size() * sizeof(T));
  }
  T* at(int x, int y) { return data.data() + static_cast<ptrdiff_t>(y + kPad) * stride + x + kPad; }
};

// Empty when the two outputs hold the same values everywhere (guards
// included), else where the first difference is.
template <typename T>
std::string Differ(const Out<T>& got, const Out<T>& want) {
  for (size_t i = 0; i < got.data.size(); ++i) {
    if (std::memcmp(&got.data[i], &want.data[i], sizeof(T)) != 0) {
      const int x = static_cast<int>(i % got.stride) - kPad, y = static_cast<int>(i / got.stride) - kPad;
      const bool inside = x >= 0 && y >= 0 && x < got.w && y < got.h;
      return std::string(inside ? "sample" : "guard") + " (" + std::to_string(x) + "," + std::to_string(y) +
             ") is " + std::to_string(got.data[i]) + ", the plain kernel gives " + std::to_string(want.data[i]);
    }
  }
  return "";
}

std::string At(int w, int h, Fill f) {
  return std::to_string(w) + "x" + std::to_string(h) + " over " + Name(f);
}

// --------------------------------------------------------------- luma

std::string CheckLuma(int pos, InterpFn vec, InterpFn plain, int w, int h, Fill f, Rng* rng) {
  const int fx = pos / 4, fy = pos % 4;
  const Reach rx = LumaReach(fx);
  // The two-pass filter runs its first pass over 3 rows above and 4 below.
  const Reach ry = fx != 0 && fy != 0 ? Reach{3, 4} : LumaReach(fy);
  Source src(w, h, rx.before, rx.after, ry.before, ry.after);
  src.Make(f, rng, false);
  Out<uint8_t> got(w, h), want(w, h);
  vec(src.origin(), src.stride, got.at(0, 0), got.stride, w, h);
  plain(src.origin(), src.stride, want.at(0, 0), want.stride, w, h);
  return Differ(got, want);
}

// Every slot of a vector row of the luma table against the plain row.
void CheckLumaRow(int row) {
  Rng rng;
  for (int pos = 0; pos < 16; ++pos) {
    for (int shape = 0; shape < kBlockShapes; ++shape) {
      const InterpFn vec = g_wrapLumaInterpPosXYKernel[row][pos][shape];
      const InterpFn plain = g_wrapLumaInterpPosXYKernel[kPlain][pos][shape];
      for (Fill f : kFills) {
        EXPECT_EQ(CheckLuma(pos, vec, plain, kShapes[shape].w, kShapes[shape].h, f, &rng), "")
            << "row " << row << " luma position " << pos / 4 << pos % 4 << " entry " << shape << " at "
            << At(kShapes[shape].w, kShapes[shape].h, f);
      }
    }
    for (const Shape& s : kOtherSizes) {
      for (Fill f : {Fill::kRandom, Fill::kPeak}) {
        EXPECT_EQ(CheckLuma(pos, g_wrapLumaInterpPosXYKernel[row][pos][1],
                            g_wrapLumaInterpPosXYKernel[kPlain][pos][1], s.w, s.h, f, &rng),
                  "")
            << "row " << row << " luma position " << pos / 4 << pos % 4 << " at " << At(s.w, s.h, f);
      }
    }
  }
}

TEST(KernelInterpNeonTest, LumaPositionsMatchThePlainKernelsBitForBit) { CheckLumaRow(kVector); }

// The x86-64 row (SSE2 kernels on x86-64, the plain ones elsewhere).
TEST(KernelInterpNeonTest, LumaPositionsOfTheX86RowMatchThePlainKernelsBitForBit) {
  CheckLumaRow(kX86);
}

// The half-sample position in both directions over the largest-sum
// pattern: the second pass's sum shifted by 6 exceeds 16 bits, and the
// sample still clips to 255 as the plain kernel gives it.
TEST(KernelInterpNeonTest, LumaCentreClipsWhereTheSecondPassExceeds16Bits) {
  Rng rng;
  Source src(16, 8, 3, 4, 3, 4);
  src.Make(Fill::kPeak, &rng, false);
  // The vertical sum of horizontal sums under output (0, 0).
  int64_t sum = 0;
  for (int k = 0; k < 8; ++k) {
    int64_t row = 0;
    for (int j = 0; j < 8; ++j) row += g_lumaFilter[2][j] * src.origin()[(k - 3) * src.stride + j - 3];
    sum += g_lumaFilter[2][k] * row;
  }
  ASSERT_GT(sum >> 6, 32767) << "the pattern must push the second pass past 16 bits";
  Out<uint8_t> got(16, 8);
  LumaInterpPos22NeonAArch64(src.origin(), src.stride, got.at(0, 0), got.stride, 16, 8);
  EXPECT_EQ(*got.at(0, 0), 255) << "the saturated sum must clip to 255";
  EXPECT_EQ(*got.at(8, 0), 255) << "the saturated sum must clip to 255 (second strip)";
}

TEST(KernelInterpNeonTest, LumaFlatAreasStayFlatAtEveryPosition) {
  for (int value : {0, 1, 128, 254, 255}) {
    Source src(8, 4, 3, 4, 3, 4);
    std::memset(src.data.data(), value, src.data.size());
    for (int pos = 0; pos < 16; ++pos) {
      Out<uint8_t> got(8, 4);
      g_wrapLumaInterpPosXYKernel[kVector][pos][6](src.origin(), src.stride, got.at(0, 0), got.stride, 8, 4);
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
          ASSERT_EQ(*got.at(x, y), value) << "position " << pos / 4 << pos % 4 << " over a flat " << value;
        }
      }
    }
  }
}

// ------------------------------------------------------------- chroma

template <typename T, typename Call>
std::string CheckChroma(int fx, int fy, int w, int h, Fill f, Rng* rng, Call call) {
  const Reach rx = ChromaReach(fx), ry = fx != 0 && fy != 0 ? Reach{1, 2} : ChromaReach(fy);
  Source src(w, h, rx.before, rx.after, ry.before, ry.after);
  src.Make(f, rng, true);
  Out<T> got(w, h), want(w, h);
  call(kVector, src.origin(), src.stride, got.at(0, 0), got.stride, w, h);
  call(kPlain, src.origin(), src.stride, want.at(0, 0), want.stride, w, h);
  return Differ(got, want);
}

// Runs every chroma table at (fx, fy) on one shape entry and size.
void CheckChromaEntry(int shape, int w, int h, Fill f, Rng* rng) {
  const std::string at = "entry " + std::to_string(shape) + " at " + At(w, h, f);
  for (int fx = 0; fx < 8; ++fx) {
    for (int fy = 0; fy < 8; ++fy) {
      std::string e8, e16;
      if (fx == 0 && fy == 0) {
        e8 = CheckChroma<uint8_t>(0, 0, w, h, f, rng, [&](int row, const uint8_t* s, int ss, uint8_t* d, int ds, int bw, int bh) {
          g_wrapChromaInterpPos00Kernel[row][shape](s, ss, d, ds, bw, bh);
        });
        e16 = CheckChroma<int16_t>(0, 0, w, h, f, rng, [&](int row, const uint8_t* s, int ss, int16_t* d, int ds, int bw, int bh) {
          g_wrapChromaInterpPos00S16Kernel[row][shape](s, ss, d, ds, bw, bh);
        });
      } else if (fy == 0) {
        e8 = CheckChroma<uint8_t>(fx, 0, w, h, f, rng, [&](int row, const uint8_t* s, int ss, uint8_t* d, int ds, int bw, int bh) {
          g_wrapChromaInterpPosX0Kernel[row][shape](s, ss, d, ds, fx, bw, bh);
        });
        e16 = CheckChroma<int16_t>(fx, 0, w, h, f, rng, [&](int row, const uint8_t* s, int ss, int16_t* d, int ds, int bw, int bh) {
          g_wrapChromaInterpPosX0S16Kernel[row][shape](s, ss, d, ds, fx, bw, bh);
        });
      } else if (fx == 0) {
        e8 = CheckChroma<uint8_t>(0, fy, w, h, f, rng, [&](int row, const uint8_t* s, int ss, uint8_t* d, int ds, int bw, int bh) {
          g_wrapChromaInterpPos0YKernel[row][shape](s, ss, d, ds, fy, bw, bh);
        });
        e16 = CheckChroma<int16_t>(0, fy, w, h, f, rng, [&](int row, const uint8_t* s, int ss, int16_t* d, int ds, int bw, int bh) {
          g_wrapChromaInterpPos0YS16Kernel[row][shape](s, ss, d, ds, fy, bw, bh);
        });
      } else {
        e8 = CheckChroma<uint8_t>(fx, fy, w, h, f, rng, [&](int row, const uint8_t* s, int ss, uint8_t* d, int ds, int bw, int bh) {
          g_wrapChromaInterpPosXYKernel[row][shape](s, ss, d, ds, fx, fy, bw, bh);
        });
        e16 = CheckChroma<int16_t>(fx, fy, w, h, f, rng, [&](int row, const uint8_t* s, int ss, int16_t* d, int ds, int bw, int bh) {
          g_wrapChromaInterpPosXYS16Kernel[row][shape](s, ss, d, ds, fx, fy, bw, bh);
        });
      }
      EXPECT_EQ(e8, "") << "chroma 8-bit fraction " << fx << fy << " " << at;
      EXPECT_EQ(e16, "") << "chroma 16-bit fraction " << fx << fy << " " << at;
    }
  }
}

TEST(KernelInterpNeonTest, ChromaFractionsMatchThePlainKernelsBitForBit) {
  Rng rng;
  for (int shape = 0; shape < kBlockShapes; ++shape) {
    for (Fill f : kFills) CheckChromaEntry(shape, kShapes[shape].w, kShapes[shape].h, f, &rng);
  }
  for (const Shape& s : kOtherSizes) CheckChromaEntry(1, s.w, s.h, Fill::kRandom, &rng);
}

// Sums just below zero clip to 0; a flat area at any fraction gives the
// sample (8 bits) or the sample's intermediate (s << 6) - 8192 (16 bits).
TEST(KernelInterpNeonTest, ChromaClipsNegativeSumsAndKeepsFlatAreas) {
  // Fraction 1 (-2 58 10 -2) over 0 0 0 16: the sum -32 rounds to 0;
  // over 0 0 0 17: -34 gives 0 as well.
  for (int far : {16, 17, 255}) {
    Source src(8, 1, 1, 2, 0, 0);
    std::memset(src.data.data(), 0, src.data.size());
    src.data[static_cast<size_t>(src.x0) + 2] = static_cast<uint8_t>(far);  // tap 3 of output 0
    Out<uint8_t> got(8, 1);
    ChromaInterpPosX0NeonAArch64(src.origin(), src.stride, got.at(0, 0), got.stride, 1, 8, 1);
    EXPECT_EQ(*got.at(0, 0), 0) << "a negative sum from an outer tap of " << far << " must clip to 0";
  }
  for (int value : {0, 77, 255}) {
    Source src(8, 2, 1, 2, 1, 2);
    std::memset(src.data.data(), value, src.data.size());
    for (int f = 1; f < 8; ++f) {
      Out<uint8_t> g8(8, 2);
      Out<int16_t> g16(8, 2);
      ChromaInterpPosXYNeonAArch64(src.origin(), src.stride, g8.at(0, 0), g8.stride, f, 8 - f, 8, 2);
      ChromaInterpPosXYS16NeonAArch64(src.origin(), src.stride, g16.at(0, 0), g16.stride, f, f, 8, 2);
      EXPECT_EQ(*g8.at(7, 1), value) << "flat " << value << " at fraction " << f << (8 - f);
      EXPECT_EQ(*g16.at(7, 1), (value << 6) - 8192) << "flat " << value << " intermediate at fraction " << f << f;
    }
  }
}

// ------------------------------------------------------------- blocks

// Runs a block kernel of both rows on the same inputs and compares the
// outputs, guards included. Inputs are exact heap blocks (stride = width)
// so a read past the last row is reported.
struct BlockCase {
  int w, h;
  std::string at;
};

std::vector<BlockCase> BlockCases(int shape) {
  const Shape s = kShapes[shape];
  std::vector<BlockCase> cases{{s.w, s.h, "entry " + std::to_string(shape)}};
  for (int h : {1, 2, 3, 6, 12}) cases.push_back({s.w, h, "entry " + std::to_string(shape) + " height " + std::to_string(h)});
  return cases;
}

template <typename T>
std::vector<T> Exact(Rng* rng, int w, int h, int lo, int hi, int extremeEvery) {
  std::vector<T> v(static_cast<size_t>(w) * h);
  for (auto& x : v) x = static_cast<T>(extremeEvery > 0 && rng->Range(0, extremeEvery) == 0 ? (rng->Next() & 1 ? lo : hi) : rng->Range(lo, hi));
  return v;
}

TEST(KernelInterpNeonTest, BlockKernelsMatchThePlainKernelsBitForBit) {
  Rng rng;
  for (int shape = 0; shape < kBlockShapes; ++shape) {
    for (const BlockCase& c : BlockCases(shape)) {
      const int w = c.w, h = c.h;
      for (int extremes : {0, 2}) {
        const auto a = Exact<uint8_t>(&rng, w, h, 0, 255, extremes);
        const auto b = Exact<uint8_t>(&rng, w, h, 0, 255, extremes);
        const auto a16 = Exact<int16_t>(&rng, w, h, -32768, 32767, extremes);
        const auto b16 = Exact<int16_t>(&rng, w, h, -32768, 32767, extremes);
        const std::string at = c.at + (extremes ? " with extremes" : "");
        {
          Out<uint8_t> got(w, h), want(w, h);
          for (int row : {kVector, kPlain}) {
            Out<uint8_t>& o = row == kVector ? got : want;
            g_wrapCopyPixelKernel[row][shape](a.data(), w, o.at(0, 0), o.stride, w, h);
          }
          EXPECT_EQ(Differ(got, want), "") << "8-bit copy, " << at;
        }
        {
          Out<int16_t> got(w, h), want(w, h);
          for (int row : {kVector, kPlain}) {
            Out<int16_t>& o = row == kVector ? got : want;
            g_wrapCopyPixelS16Kernel[row][shape](a16.data(), w, o.at(0, 0), o.stride, w, h);
          }
          EXPECT_EQ(Differ(got, want), "") << "16-bit copy, " << at;
        }
        {
          Out<uint8_t> got(w, h), want(w, h);
          for (int row : {kVector, kPlain}) {
            Out<uint8_t>& o = row == kVector ? got : want;
            g_wrapCalPixelAverageKernel[row][shape](a.data(), w, b.data(), w, o.at(0, 0), o.stride, w, h);
          }
          EXPECT_EQ(Differ(got, want), "") << "8-bit average, " << at;
        }
        {
          Out<uint8_t> got(w, h), want(w, h);
          for (int row : {kVector, kPlain}) {
            Out<uint8_t>& o = row == kVector ? got : want;
            g_wrapCalPixelAverageS16Kernel[row][shape](a16.data(), w, b16.data(), w, o.at(0, 0), o.stride, w, h);
          }
          EXPECT_EQ(Differ(got, want), "") << "16-bit average, " << at;
        }
        {
          Out<uint8_t> got(w, h), want(w, h);
          for (int row : {kVector, kPlain}) {
            Out<uint8_t>& o = row == kVector ? got : want;
            g_wrapCalcBiPredResdualKernel[row][shape](a.data(), w, b.data(), w, o.at(0, 0), o.stride, w, h);
          }
          EXPECT_EQ(Differ(got, want), "") << "bi-prediction target, " << at;
        }
      }
    }
  }
}

TEST(KernelInterpNeonTest, SquareKernelsMatchThePlainKernelsBitForBit) {
  Rng rng;
  for (int idx = 0; idx < kSquareSizes; ++idx) {
    const int n = 4 << idx;
    for (int h : {n, 1, 3, n / 2}) {
      const std::string at = std::to_string(n) + "x" + std::to_string(n) + " kernel over " + std::to_string(h) + " rows";
      const auto pred = Exact<uint8_t>(&rng, n, h, 0, 255, 2);
      const auto src = Exact<uint8_t>(&rng, n, h, 0, 255, 2);
      // Residuals at the ends of 16 bits as well as near the sample range.
      auto resi = Exact<int16_t>(&rng, n, h, -300, 300, 0);
      for (size_t i = 0; i < resi.size(); i += 5) resi[i] = static_cast<int16_t>(i % 2 ? 32767 : -32768);
      Out<uint8_t> rec(n, h), recPlain(n, h);
      g_wrapAddPixelKernel[kVector][idx](pred.data(), n, resi.data(), n, rec.at(0, 0), rec.stride, n, h);
      g_wrapAddPixelKernel[kPlain][idx](pred.data(), n, resi.data(), n, recPlain.at(0, 0), recPlain.stride, n, h);
      EXPECT_EQ(Differ(rec, recPlain), "") << "reconstruction, " << at;
      Out<int16_t> res(n, h), resPlain(n, h);
      g_wrapSubPixelKernel[kVector][idx](src.data(), n, pred.data(), n, res.at(0, 0), res.stride, n, h);
      g_wrapSubPixelKernel[kPlain][idx](src.data(), n, pred.data(), n, resPlain.at(0, 0), resPlain.stride, n, h);
      EXPECT_EQ(Differ(res, resPlain), "") << "residual, " << at;
    }
    for (int16_t value : {int16_t{0}, int16_t{-1}, int16_t{-32768}, int16_t{12345}}) {
      Out<int16_t> got(n, n), want(n, n);
      g_wrapInitBlockKernel[kVector][idx](got.at(0, 0), got.stride, value, n, n);
      g_wrapInitBlockKernel[kPlain][idx](want.at(0, 0), want.stride, value, n, n);
      EXPECT_EQ(Differ(got, want), "") << "fill of " << n << "x" << n << " with " << value;
    }
  }
}

// Known answers at the ends of the sample range.
TEST(KernelInterpNeonTest, AveragesTargetsAndReconstructionSaturateAtTheSampleRange) {
  struct Case {
    const char* what;
    int a, b, want;
  };
  const Case pp[] = {{"average of 255 and 0", 255, 0, 128}, {"average of 1 and 2", 1, 2, 2}, {"average of 255 and 255", 255, 255, 255}};
  const Case ss[] = {{"intermediates of 255 and 255", 8128, 8128, 255},
                     {"intermediates of 0 and 0", -8192, -8192, 0},
                     {"intermediates of 255 and 0", 8128, -8192, 128},
                     {"16-bit extremes high", 32767, 32767, 255},
                     {"16-bit extremes low", -32768, -32768, 0}};
  const Case bi[] = {{"target of 200 over 100", 200, 100, 255}, {"target of 10 over 100", 10, 100, 0}, {"target of 100 over 60", 100, 60, 140}};
  const Case add[] = {{"250 plus 10", 250, 10, 255}, {"3 minus 10", 3, -10, 0}, {"0 plus 32767", 0, 32767, 255}, {"255 minus 32768", 255, -32768, 0}};
  for (const Case& c : pp) {
    const uint8_t a[8] = {uint8_t(c.a), uint8_t(c.a), uint8_t(c.a), uint8_t(c.a), uint8_t(c.a), uint8_t(c.a), uint8_t(c.a), uint8_t(c.a)};
    const uint8_t b[8] = {uint8_t(c.b), uint8_t(c.b), uint8_t(c.b), uint8_t(c.b), uint8_t(c.b), uint8_t(c.b), uint8_t(c.b), uint8_t(c.b)};
    uint8_t d[8] = {};
    PixelAvgppBlock8xMNeonAArch64(a, 8, b, 8, d, 8, 8, 1);
    EXPECT_EQ(d[7], c.want) << c.what;
  }
  for (const Case& c : ss) {
    std::vector<int16_t> a(16, static_cast<int16_t>(c.a)), b(16, static_cast<int16_t>(c.b));
    uint8_t d[16] = {};
    PixelAvgssBlock16xMNeonAArch64(a.data(), 16, b.data(), 16, d, 16, 16, 1);
    EXPECT_EQ(d[15], c.want) << c.what;
  }
  for (const Case& c : bi) {
    const uint8_t s[2] = {uint8_t(c.a), uint8_t(c.a)}, p[2] = {uint8_t(c.b), uint8_t(c.b)};
    uint8_t d[2] = {};
    CalcBiPredResdual2xNNeon(s, 2, p, 2, d, 2, 2, 1);
    EXPECT_EQ(d[1], c.want) << c.what;
  }
  for (const Case& c : add) {
    const uint8_t p[4] = {uint8_t(c.a), uint8_t(c.a), uint8_t(c.a), uint8_t(c.a)};
    const int16_t r[4] = {int16_t(c.b), int16_t(c.b), int16_t(c.b), int16_t(c.b)};
    uint8_t d[4] = {};
    AddPixel4x4Neon(p, 4, r, 4, d, 4, 4, 1);
    EXPECT_EQ(d[3], c.want) << c.what;
  }
}

// The vector row is called per block on the prediction and reconstruction
// paths: none of its kernels may touch the heap.
TEST(KernelInterpNeonTest, VectorKernelsDoNotAllocate) {
  Rng rng;
  Source src(64, 64, 3, 4, 3, 4);
  src.Make(Fill::kRandom, &rng, false);
  std::vector<uint8_t> dst(64 * 64);
  std::vector<int16_t> d16(64 * 64), r16(64 * 64, 3);
  rtc_testing::AllocScope scope;
  for (int pos = 0; pos < 16; ++pos) {
    g_wrapLumaInterpPosXYKernel[kVector][pos][4](src.origin(), src.stride, dst.data(), 64, 64, 64);
  }
  g_wrapChromaInterpPosXYKernel[kVector][4](src.origin(), src.stride, dst.data(), 64, 3, 5, 64, 64);
  g_wrapChromaInterpPosXYS16Kernel[kVector][4](src.origin(), src.stride, d16.data(), 64, 3, 5, 64, 64);
  g_wrapCopyPixelKernel[kVector][4](src.origin(), src.stride, dst.data(), 64, 64, 64);
  g_wrapCalPixelAverageS16Kernel[kVector][4](d16.data(), 64, r16.data(), 64, dst.data(), 64, 64, 64);
  g_wrapAddPixelKernel[kVector][4](dst.data(), 64, r16.data(), 64, dst.data(), 64, 64, 64);
  g_wrapSubPixelKernel[kVector][4](src.origin(), src.stride, dst.data(), 64, d16.data(), 64, 64, 64);
  EXPECT_EQ(scope.Count(), 0u) << "a vector kernel allocated";
}

}  // namespace
}  // namespace kernel_interp_neon_test
