// The vector row of the intra tables against the plain row, sample for
// sample: reference smoothing, planar, DC, vertical and horizontal
// prediction and the fast angle estimate, on random and extreme references
// (the boundary terms clip at both ends), every size, flag, mode and
// smoothing case, with odd strides, misaligned destinations and guard bytes
// around every output. Reference arrays are heap blocks of exactly the size
// a kernel may touch, so that AddressSanitizer reports any access outside.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/testing/alloc_counter.h"

namespace kernel_intra_neon_test {
namespace {

using namespace qze;

constexpr uint8_t kGuard = 0x5A;
constexpr int kPad = 16;
constexpr int kPlain = 0;
constexpr int kVector = 1;

struct Rng {
  uint32_t s = 0x2545F491u;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 9); }
};

// How the reference samples of a case are drawn.
enum class Refs { kRandom, kZero, kFull, kAlternating, kCornerLow, kCornerHigh, kNearFlat };

const char* Name(Refs r) {
  switch (r) {
    case Refs::kRandom: return "random";
    case Refs::kZero: return "all 0";
    case Refs::kFull: return "all 255";
    case Refs::kAlternating: return "alternating 0/255";
    case Refs::kCornerLow: return "corner 0, neighbours 255";
    case Refs::kCornerHigh: return "corner 255, neighbours 0";
    case Refs::kNearFlat: return "near flat";
  }
  return "?";
}

constexpr Refs kAllRefs[] = {Refs::kRandom,    Refs::kZero,       Refs::kFull,    Refs::kAlternating,
                             Refs::kCornerLow, Refs::kCornerHigh, Refs::kNearFlat};

// A pair of reference arrays: `room` bytes, the corner, 2N samples, and
// nothing more.
struct RefArrays {
  std::vector<uint8_t> topBuf, leftBuf;
  int room;
  RefArrays(int n, int roomBytes) : topBuf(roomBytes + 1 + 2 * n), leftBuf(roomBytes + 1 + 2 * n), room(roomBytes) {}
  uint8_t* top() { return topBuf.data() + room + 1; }
  uint8_t* left() { return leftBuf.data() + room + 1; }
};

void Draw(Refs kind, int n, Rng* rng, RefArrays* a) {
  uint8_t* t = a->top();
  uint8_t* l = a->left();
  for (int k = 0; k < 2 * n; ++k) {
    uint8_t tv = 0, lv = 0;
    switch (kind) {
      case Refs::kRandom: tv = rng->Byte(); lv = rng->Byte(); break;
      case Refs::kZero: break;
      case Refs::kFull: tv = lv = 255; break;
      case Refs::kAlternating: tv = (k & 1) ? 255 : 0; lv = (k & 1) ? 0 : 255; break;
      case Refs::kCornerLow: tv = lv = 255; break;
      case Refs::kCornerHigh: break;
      case Refs::kNearFlat: tv = static_cast<uint8_t>(128 + (rng->Next() % 3)); lv = static_cast<uint8_t>(127 + (rng->Next() % 3)); break;
    }
    t[k] = tv;
    l[k] = lv;
  }
  uint8_t corner = rng->Byte();
  if (kind == Refs::kCornerLow || kind == Refs::kZero) corner = 0;
  if (kind == Refs::kCornerHigh || kind == Refs::kFull) corner = 255;
  t[-1] = corner;
  l[-1] = corner;
}

// A destination block with guard bytes on every side, `skew` bytes off an
// aligned start.
struct Dst {
  int n, stride, skew;
  std::vector<uint8_t> data;
  Dst(int size, int rowStride, int offset)
      : n(size), stride(rowStride), skew(offset), data(static_cast<size_t>(rowStride) * (size + 2 * kPad) + 64, kGuard) {}
  uint8_t* origin() { return data.data() + kPad * stride + kPad + skew; }
};

struct Geometry {
  int extraStride;
  int skew;
};
constexpr Geometry kGeometries[] = {{0, 0}, {3, 1}, {35, 3}};

enum class Kind { kPlanar, kDc, kVer, kHor };
const char* Name(Kind k) {
  switch (k) {
    case Kind::kPlanar: return "planar";
    case Kind::kDc: return "DC";
    case Kind::kVer: return "vertical";
    case Kind::kHor: return "horizontal";
  }
  return "?";
}

void Predict(Kind kind, int row, int sizeIdx, int flag, const uint8_t* top, const uint8_t* left, uint32_t stride,
             uint8_t* dst) {
  switch (kind) {
    case Kind::kPlanar: g_wrapPlanarPredKernel[row][sizeIdx](top, left, stride, dst); break;
    case Kind::kDc: g_wrapDCPredKernel[row][sizeIdx](flag, top, left, stride, dst); break;
    case Kind::kVer: g_wrapVerPredKernel[row][sizeIdx](flag, top, left, stride, dst); break;
    case Kind::kHor: g_wrapHorPredKernel[row][sizeIdx](flag, top, left, stride, dst); break;
  }
}

TEST(KernelIntraNeonTest, PredictorsMatchThePlainRowOnEveryReferenceKind) {
  Rng rng;
  const int flags[] = {0, 1, -7};  // luma, chroma, any other non-zero word
  for (Kind kind : {Kind::kPlanar, Kind::kDc, Kind::kVer, Kind::kHor}) {
    for (int s = 0; s < kIntraSizes; ++s) {
      const int n = 4 << s;
      for (Refs refs : kAllRefs) {
        for (int flag : flags) {
          for (const Geometry& g : kGeometries) {
            RefArrays a(n, 0);
            Draw(refs, n, &rng, &a);
            const std::vector<uint8_t> topBefore = a.topBuf, leftBefore = a.leftBuf;
            const int stride = n + 2 * kPad + g.extraStride;
            Dst plain(n, stride, g.skew), vec(n, stride, g.skew);
            Predict(kind, kPlain, s, flag, a.top(), a.left(), static_cast<uint32_t>(stride), plain.origin());
            Predict(kind, kVector, s, flag, a.top(), a.left(), static_cast<uint32_t>(stride), vec.origin());
            const std::string where = std::string(Name(kind)) + " " + std::to_string(n) + "x" + std::to_string(n) +
                                      ", " + Name(refs) + ", flag " + std::to_string(flag) + ", stride " +
                                      std::to_string(stride) + ", skew " + std::to_string(g.skew);
            ASSERT_EQ(plain.data, vec.data) << "vector prediction (or what it left around the block) differs: " << where;
            bool inside = false;
            for (size_t i = 0; i < vec.data.size() && !inside; ++i) inside = vec.data[i] != kGuard;
            ASSERT_TRUE(inside) << "nothing written: " << where;
            ASSERT_TRUE(a.topBuf == topBefore && a.leftBuf == leftBefore) << "prediction changed its references: " << where;
          }
        }
      }
    }
  }
}

// The boundary terms of a luma vertical or horizontal prediction leave the
// sample range and must clip at both ends.
TEST(KernelIntraNeonTest, BoundaryFiltersClipLikeThePlainRow) {
  struct Case {
    const char* name;
    uint8_t corner, top0, left0, edge;  // edge: the other array's samples
  };
  const Case cases[] = {
      {"above 255", 0, 250, 250, 255},
      {"below 0", 255, 3, 3, 0},
      {"exact half step", 1, 100, 100, 0},  // (0 - 1) >> 1 floors to -1
  };
  for (const Case& c : cases) {
    for (int s = 0; s < kIntraSizes - 1; ++s) {
      const int n = 4 << s;
      RefArrays a(n, 0);
      std::memset(a.topBuf.data(), c.edge, a.topBuf.size());
      std::memset(a.leftBuf.data(), c.edge, a.leftBuf.size());
      a.top()[-1] = a.left()[-1] = c.corner;
      a.top()[0] = c.top0;
      a.left()[0] = c.left0;
      for (Kind kind : {Kind::kVer, Kind::kHor}) {
        Dst plain(n, n, 0), vec(n, n, 0);
        Predict(kind, kPlain, s, 0, a.top(), a.left(), static_cast<uint32_t>(n), plain.origin());
        Predict(kind, kVector, s, 0, a.top(), a.left(), static_cast<uint32_t>(n), vec.origin());
        EXPECT_EQ(plain.data, vec.data) << Name(kind) << " " << n << "x" << n << ": " << c.name;
      }
    }
  }
  // The worked case: top[0] 250, left[y] 255, corner 0 gives 255.
  RefArrays a(8, 0);
  std::memset(a.leftBuf.data(), 255, a.leftBuf.size());
  std::memset(a.topBuf.data(), 250, a.topBuf.size());
  a.top()[-1] = a.left()[-1] = 0;
  Dst vec(8, 8, 0);
  Predict(Kind::kVer, kVector, 1, 0, a.top(), a.left(), 8, vec.origin());
  EXPECT_EQ(vec.origin()[3 * 8], 255) << "vertical boundary term above 255 is not clipped";
}

// Reference smoothing: every mode, both smoothing flags, and references that
// sit on either side of the bi-linear threshold (|corner + end - 2 mid| of
// 7 smooths bi-linearly, 8 does not).
TEST(KernelIntraNeonTest, ReferenceSmoothingMatchesThePlainRowForEveryModeAndCase) {
  Rng rng;
  enum class Shape { kRandom, kLinear, kBend7, kBend8Left, kExtremes };
  const Shape shapes[] = {Shape::kRandom, Shape::kLinear, Shape::kBend7, Shape::kBend8Left, Shape::kExtremes};
  for (int s = 0; s < kRefFilterSizes; ++s) {
    const int n = 8 << s;
    for (Shape shape : shapes) {
      for (uint32_t strong = 0; strong < 2; ++strong) {
        for (uint32_t mode = 0; mode < 35; ++mode) {
          RefArrays p(n, 0);
          for (int k = -1; k < 2 * n; ++k) {
            uint8_t tv = rng.Byte(), lv = rng.Byte();
            if (shape == Shape::kLinear || shape == Shape::kBend7 || shape == Shape::kBend8Left) {
              // Both arrays exactly linear from the shared corner 40.
              tv = static_cast<uint8_t>(40 + (k + 1));
              lv = static_cast<uint8_t>(40 + 2 * (k + 1));
            }
            if (shape == Shape::kExtremes) tv = lv = (k % 3 == 0) ? 255 : 0;
            p.top()[k] = tv;
            p.left()[k] = lv;
          }
          p.left()[-1] = p.top()[-1];
          if (shape == Shape::kBend7) p.top()[n - 1] = static_cast<uint8_t>(p.top()[n - 1] + 3);  // bend 6
          if (shape == Shape::kBend7) p.left()[2 * n - 1] = static_cast<uint8_t>(p.left()[2 * n - 1] + 7);
          if (shape == Shape::kBend8Left) p.left()[2 * n - 1] = static_cast<uint8_t>(p.left()[2 * n - 1] + 8);
          RefArrays v = p;
          const int idx = s;
          g_wrapIntraPredModeKernel[kPlain][idx](strong, mode, p.left(), p.top());
          g_wrapIntraPredModeKernel[kVector][idx](strong, mode, v.left(), v.top());
          ASSERT_TRUE(p.topBuf == v.topBuf && p.leftBuf == v.leftBuf)
              << "smoothed references differ: " << n << "x" << n << " mode " << mode << " strong " << strong
              << " shape " << static_cast<int>(shape);
        }
      }
    }
  }
}

TEST(KernelIntraNeonTest, FastAngleEstimateMatchesThePlainRow) {
  Rng rng;
  struct Case {
    const char* name;
    uint8_t tl, tr, bl, br;  // every sample of the quarter; 0 means random
  };
  const Case cases[] = {
      {"random", 0, 0, 0, 0},
      {"all 255 on the right", 1, 255, 1, 255},
      {"all 255 at the bottom", 1, 1, 255, 255},
      {"corners", 255, 1, 1, 255},
  };
  for (const Case& c : cases) {
    for (int rep = 0; rep < 32; ++rep) {
      for (int skew = 0; skew < 4; ++skew) {
        const int stride = 4 + skew * 5;
        std::vector<uint8_t> block(static_cast<size_t>(3 * stride + 4 + skew));
        uint8_t* b = block.data() + skew;
        for (int y = 0; y < 4; ++y) {
          for (int x = 0; x < 4; ++x) {
            const uint8_t q = y < 2 ? (x < 2 ? c.tl : c.tr) : (x < 2 ? c.bl : c.br);
            b[y * stride + x] = q == 0 ? rng.Byte() : q;
          }
        }
        int32_t hp = 99, vp = 99, hv = -99, vv = -99;
        g_wrapCalcFastAng4x4[kPlain][0](b, stride, &hp, &vp);
        g_wrapCalcFastAng4x4[kVector][0](b, stride, &hv, &vv);
        ASSERT_EQ(hp, hv) << "horizontal difference: " << c.name << " stride " << stride;
        ASSERT_EQ(vp, vv) << "vertical difference: " << c.name << " stride " << stride;
      }
    }
  }
  // TL + BL - TR - BR = -7 (and the vertical sum -1) give 0, not -1.
  const uint8_t block[16] = {0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1};
  int32_t hor = 5, ver = 5;
  g_wrapCalcFastAng4x4[kVector][0](block, 4, &hor, &ver);
  EXPECT_EQ(hor, 0) << "a horizontal sum of -7 must truncate towards zero";
  EXPECT_EQ(ver, 0) << "a vertical sum of -1 must truncate towards zero";
}

// The general angular kernels write the samples they project from the other
// array into the N bytes in front of the main array's corner. With exactly
// that room (and nothing more) in heap blocks, AddressSanitizer reports any
// write further out; the other array must come back untouched.
TEST(KernelIntraNeonTest, AngularKernelsStayInsideTheRoomInFrontOfTheCorner) {
  static_assert(kRefPad >= 32, "the encoder's reference arrays need 32 spare bytes in front of the corner");
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int s = 0; s < kIntraSizes; ++s) {
      const int n = 4 << s;
      for (int mode = 3; mode <= 33; ++mode) {
        if (mode == 10 || mode == 18 || mode == 26) continue;
        RefArrays a(n, n);
        Draw(Refs::kRandom, n, &rng, &a);
        const bool vertical = mode >= 18;
        const std::vector<uint8_t> sideBefore = vertical ? a.leftBuf : a.topBuf;
        const std::vector<uint8_t> mainBefore = vertical ? a.topBuf : a.leftBuf;
        Dst out(n, n + 5, 1);
        g_wrapAnglePredKernel[row][s](0, mode, a.top(), a.left(), static_cast<uint32_t>(n + 5), out.origin());
        const std::vector<uint8_t>& side = vertical ? a.leftBuf : a.topBuf;
        const std::vector<uint8_t>& main = vertical ? a.topBuf : a.leftBuf;
        EXPECT_EQ(side, sideBefore) << "mode " << mode << " " << n << "x" << n << " row " << row
                                    << " changed the other array";
        EXPECT_TRUE(std::equal(main.begin() + n, main.end(), mainBefore.begin() + n))
            << "mode " << mode << " " << n << "x" << n << " row " << row << " changed the corner or samples";
      }
    }
  }
}

// The intra decision runs these for every candidate mode of every block:
// the vector kernels work on the stack only.
TEST(KernelIntraNeonTest, VectorKernelsAllocateNothing) {
  uint8_t top[1 + 64], left[1 + 64];
  for (int i = 0; i < 65; ++i) top[i] = left[i] = static_cast<uint8_t>(i * 3);
  uint8_t dst[32 * 32];
  int32_t hor = 0, ver = 0;
  rtc_testing::AllocScope scope;
  for (int s = 0; s < kIntraSizes; ++s) {
    const uint32_t n = 4u << s;
    g_wrapPlanarPredKernel[kVector][s](top + 1, left + 1, n, dst);
    g_wrapDCPredKernel[kVector][s](0, top + 1, left + 1, n, dst);
    g_wrapVerPredKernel[kVector][s](0, top + 1, left + 1, n, dst);
    g_wrapHorPredKernel[kVector][s](0, top + 1, left + 1, n, dst);
  }
  for (int s = 0; s < kRefFilterSizes; ++s) g_wrapIntraPredModeKernel[kVector][s](1, 0, left + 1, top + 1);
  g_wrapCalcFastAng4x4[kVector][0](dst, 32, &hor, &ver);
  EXPECT_EQ(scope.Count(), 0u) << "a vector intra kernel allocated";
}

}  // namespace
}  // namespace kernel_intra_neon_test
