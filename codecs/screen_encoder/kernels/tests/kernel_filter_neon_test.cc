// The NEON deblocking and SAO kernels against the plain kernels of the same
// slot, bit for bit. On a machine without NEON the run-time row stays plain,
// so the kernels are reached directly (row 1 of the tables and the exported
// functions) and run over the emulation.
//
// Each case runs the plain and the NEON kernel on two identical copies of a
// buffer whose samples around the area are random too, and requires the
// whole buffers (or statistics arrays with a guard element on each side)
// to be equal afterwards: a difference anywhere, inside the area or out, is
// a fault. Blocks start at odd addresses and the buffer ends exactly at the
// last sample the plain kernel reads, so a vector load past it trips
// AddressSanitizer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/kernels/neon/deblock_neon.h"
#include "codecs/screen_encoder/kernels/neon/sao_neon.h"
#include "codecs/screen_encoder/common/qze_common.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "codecs/screen_encoder/testing/filter_picture.h"
#include "support/testing/alloc_counter.h"

namespace kernel_filter_neon_test {
namespace {

using namespace qze;

struct Rng {
  uint32_t s = 0x9E3779B9u;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 9); }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

int Clip1(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// A plane of T holding a w x h area with `before` readable samples above
// and to the left of it, and a few more (so that rows and the area start at
// odd addresses). The buffer ends at the sample `afterX` columns right of
// and `afterY` rows below the area's last one: nothing after it exists.
template <typename T>
struct Plane {
  int w, h, left, top, stride;
  std::vector<T> mem;
  Plane(int width, int height, int before, int afterX, int afterY)
      : w(width), h(height), left(before + 3), top(before + 3),
        stride((before + width + afterX + 6) | 1) {
    mem.resize(static_cast<size_t>(top + h - 1 + afterY) * stride + left + w + afterX);
  }
  T* at(int x, int y) { return mem.data() + static_cast<ptrdiff_t>(y + top) * stride + left + x; }
};

// Every sample random, or flat stretches with small steps so that every
// edge category and the flat case occur, or the extremes 0 and 255 only.
template <typename T>
void Fill(Rng* rng, Plane<T>* p, int kind) {
  const int base = rng->Range(0, 255);
  for (T& v : p->mem) {
    switch (kind) {
      case 0: v = static_cast<T>(rng->Byte()); break;
      case 1: v = static_cast<T>(Clip1(base + rng->Range(-2, 2) * rng->Range(0, 3))); break;
      default: v = static_cast<T>(rng->Range(0, 1) * 255); break;
    }
  }
}

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// ----------------------------------------------------------------- deblocking

struct LumaKernels {
  const char* name;
  DeblockLumaFn plain;
  DeblockLumaFn neon;
  bool vertical;
};
const LumaKernels kLuma[] = {
    {"vertical edge", DeblockingFilterLumaVer8x8, DeblockingFilterLumaVer8x8NeonAArch64, true},
    {"horizontal edge", DeblockingFilterLumaHor8x8, DeblockingFilterLumaHor8x8NeonAArch64, false},
};

// The 8 lines around an edge (4 samples either side; q0 of line 0 at the
// area's origin), filled so that every branch of the filter is reached:
// plain noise, a step between two flat sides, or two ramps with noise.
struct LumaEdge {
  Plane<uint8_t> plane;
  explicit LumaEdge(bool vertical) : plane(vertical ? 4 : 8, vertical ? 8 : 4, 4, 0, 0) {}
  uint8_t* q0() { return plane.at(0, 0); }
};

void FillLumaEdge(Rng* rng, LumaEdge* e, bool vertical) {
  const int kind = rng->Range(0, 4);
  Fill(rng, &e->plane, kind == 4 ? 2 : 0);
  if (kind == 0 || kind == 4) return;
  const int baseP = rng->Range(0, 255), baseQ = Clip1(baseP + rng->Range(-40, 40));
  const int slope = kind == 3 ? rng->Range(-3, 3) : 0;
  const int noise = rng->Range(0, kind == 1 ? 0 : 3);
  for (int line = 0; line < 8; ++line) {
    for (int i = -4; i < 4; ++i) {
      uint8_t* s = vertical ? e->plane.at(i, line) : e->plane.at(line, i);
      *s = static_cast<uint8_t>(Clip1((i < 0 ? baseP : baseQ) + slope * i + rng->Range(-noise, noise)));
    }
  }
}

TEST(KernelFilterNeonTest, LumaDeblockingMatchesThePlainKernelOnEdgesFilteredOnBothSides) {
  Rng rng;
  for (const LumaKernels& k : kLuma) {
    int strong = 0, normal = 0, untouched = 0;
    for (int trial = 0; trial < 3000; ++trial) {
      LumaEdge a(k.vertical);
      FillLumaEdge(&rng, &a, k.vertical);
      LumaEdge b = a;
      const std::vector<uint8_t> before = a.plane.mem;
      // One beta for both segments (the callers pass it so); tc of each
      // segment from the table's range, sometimes beyond it.
      const uint32_t beta0 = static_cast<uint32_t>(trial % 50 == 0 ? rng.Range(0, 100000) : rng.Range(0, 64));
      const uint32_t beta[2] = {beta0, beta0};
      const int32_t tc[2] = {trial % 40 == 0 ? rng.Range(-3, 3000) : rng.Range(0, 24), rng.Range(0, 24)};
      const int32_t keep[2] = {0, 0};
      k.plain(a.q0(), a.plane.stride, beta, tc, keep, keep);
      k.neon(b.q0(), b.plane.stride, beta, tc, keep, keep);
      ASSERT_TRUE(a.plane.mem == b.plane.mem)
          << k.name << " differs from the plain kernel, trial " << trial << " beta " << beta0 << " tc "
          << tc[0] << "/" << tc[1];
      // Which branches ran: only the strong filter changes p2 or q2.
      bool p2Changed = false, anyChanged = false;
      for (int line = 0; line < 8; ++line) {
        for (int i = -3; i < 3; ++i) {
          uint8_t* s = k.vertical ? a.plane.at(i, line) : a.plane.at(line, i);
          const bool changed = *s != before[static_cast<size_t>(s - a.plane.mem.data())];
          anyChanged = anyChanged || changed;
          p2Changed = p2Changed || (changed && (i == -3 || i == 2));
        }
      }
      ++(p2Changed ? strong : (anyChanged ? normal : untouched));
    }
    EXPECT_GT(strong, 100) << k.name << ": the strong filter was barely exercised";
    EXPECT_GT(normal, 100) << k.name << ": the normal filter was barely exercised";
    EXPECT_GT(untouched, 100) << k.name << ": unfiltered edges were barely exercised";
  }
}

// The decisions at their limits, on both kernels of each direction: every
// line has p2, p1, p0 = 10, 12, 10 (second difference 4) and a flat Q side
// at 30, so d = 8 in both segments and the normal filter would move p0.
TEST(KernelFilterNeonTest, LumaDecisionsHoldAtTheirLimits) {
  struct Case {
    const char* name;
    uint32_t beta;
    int32_t tc;
    bool changes;
  };
  const Case cases[] = {
      {"d equal to beta is not filtered", 8, 4, false},
      {"d one below beta is filtered", 9, 4, true},
      {"beta 0 never filters", 0, 4, false},
      {"tc 0 changes nothing", 64, 0, false},
  };
  for (const LumaKernels& k : kLuma) {
    for (const Case& c : cases) {
      for (bool neon : {false, true}) {
        LumaEdge e(k.vertical);
        for (int line = 0; line < 8; ++line) {
          const int values[8] = {10, 10, 12, 10, 30, 30, 30, 30};  // p3 p2 p1 p0 q0 q1 q2 q3
          for (int i = -4; i < 4; ++i) {
            *(k.vertical ? e.plane.at(i, line) : e.plane.at(line, i)) = static_cast<uint8_t>(values[i + 4]);
          }
        }
        const std::vector<uint8_t> before = e.plane.mem;
        const uint32_t beta[2] = {c.beta, c.beta};
        const int32_t tc[2] = {c.tc, c.tc};
        const int32_t keep[2] = {0, 0};
        (neon ? k.neon : k.plain)(e.q0(), e.plane.stride, beta, tc, keep, keep);
        EXPECT_EQ(e.plane.mem != before, c.changes)
            << k.name << (neon ? " NEON" : " plain") << ": " << c.name;
      }
    }
  }
}

struct ChromaKernels {
  const char* name;
  DeblockChromaFn plain;
  DeblockChromaFn neon;
  bool vertical;
  bool readsEnables;
};
const ChromaKernels kChroma[] = {
    {"vertical edge", DeblockingFilterChromaVer4x4, DeblockingFilterChromaVer4x4NeonAArch64, true, false},
    {"horizontal edge", DeblockingFilterChromaHor4x4, DeblockingFilterChromaHor4x4NeonAArch64, false, true},
};

// The 4 lines around a chroma edge: p1 p0 | q0 q1.
Plane<uint8_t> ChromaEdge(bool vertical) { return Plane<uint8_t>(vertical ? 2 : 4, vertical ? 4 : 2, 2, 0, 0); }

TEST(KernelFilterNeonTest, ChromaDeblockingMatchesThePlainKernel) {
  Rng rng;
  for (const ChromaKernels& k : kChroma) {
    for (int trial = 0; trial < 2000; ++trial) {
      Plane<uint8_t> a = ChromaEdge(k.vertical);
      Fill(&rng, &a, trial % 3);
      Plane<uint8_t> b = a;
      const int32_t tc = trial % 50 == 0 ? rng.Range(-5, 100000) : rng.Range(-1, 24);
      // The vertical kernel filters both sides whatever the enables say.
      const uint8_t fP = k.readsEnables ? static_cast<uint8_t>(rng.Range(0, 1)) : 1;
      const uint8_t fQ = k.readsEnables ? static_cast<uint8_t>(rng.Range(0, 1)) : 1;
      k.plain(a.at(0, 0), a.stride, tc, fP, fQ);
      k.neon(b.at(0, 0), b.stride, tc, fP, fQ);
      ASSERT_TRUE(a.mem == b.mem) << k.name << " differs from the plain kernel, trial " << trial << " tc "
                                  << tc << " enables " << int{fP} << int{fQ};
    }
  }
}

TEST(KernelFilterNeonTest, ChromaDeblockingClipsTheDeltaAndHonoursTheEnables) {
  struct Case {
    const char* name;
    uint8_t filterP, filterQ;
    int wantP0, wantQ0;
  };
  // p1 p0 | q0 q1 = 0 0 | 255 255 with tc 4: the delta 96 clips to 4.
  const Case cases[] = {
      {"both sides", 1, 1, 4, 251},
      {"Q side only", 0, 1, 0, 251},
      {"P side only", 1, 0, 4, 255},
      {"neither side", 0, 0, 0, 255},
  };
  for (const ChromaKernels& k : kChroma) {
    for (const Case& c : cases) {
      if (!k.readsEnables && (c.filterP == 0 || c.filterQ == 0)) continue;
      for (bool neon : {false, true}) {
        Plane<uint8_t> e = ChromaEdge(k.vertical);
        for (int line = 0; line < 4; ++line) {
          for (int i = -2; i < 2; ++i) {
            *(k.vertical ? e.at(i, line) : e.at(line, i)) = static_cast<uint8_t>(i < 0 ? 0 : 255);
          }
        }
        (neon ? k.neon : k.plain)(e.at(0, 0), e.stride, 4, c.filterP, c.filterQ);
        for (int line = 0; line < 4; ++line) {
          const uint8_t p0 = *(k.vertical ? e.at(-1, line) : e.at(line, -1));
          const uint8_t q0 = *(k.vertical ? e.at(0, line) : e.at(line, 0));
          EXPECT_EQ(p0, c.wantP0) << k.name << (neon ? " NEON" : " plain") << ", " << c.name << ", line " << line;
          EXPECT_EQ(q0, c.wantQ0) << k.name << (neon ? " NEON" : " plain") << ", " << c.name << ", line " << line;
        }
      }
    }
  }
}

// ------------------------------------------------------ sample adaptive offset

// Widths around the 16-sample step (a short first step of every length,
// whole steps, both), heights including 1 and odd ones.
const int kWidths[] = {1, 2, 3, 4, 7, 8, 15, 16, 17, 20, 31, 32, 33, 47, 48, 63, 64};
const int kHeights[] = {1, 2, 5, 16, 33, 64};

const char* const kEdgeNames[4] = {"0 degrees", "90 degrees", "135 degrees", "45 degrees"};

// A plane for an edge class: one readable sample around the area, the
// buffer ending right after the last neighbour the class reads in the
// bottom-right direction.
constexpr int kAfterX[4] = {1, 0, 1, 0};
constexpr int kAfterY[4] = {0, 1, 1, 1};
Plane<uint8_t> EdgePlane(int w, int h, int dir) { return Plane<uint8_t>(w, h, 1, kAfterX[dir], kAfterY[dir]); }

// `to` takes the samples of `from` over the area and its one-sample ring,
// as far as `to` holds them.
void CopyWithRing(Plane<uint8_t>* from, Plane<uint8_t>* to) {
  for (int y = -1; y <= to->h; ++y) {
    for (int x = -1; x <= to->w; ++x) {
      const size_t i = static_cast<size_t>(to->at(x, y) - to->mem.data());
      if (i < to->mem.size()) to->mem[i] = *from->at(x, y);
    }
  }
}

TEST(KernelFilterNeonTest, SaoOffsetsMatchThePlainKernels) {
  const SaoEdgeOffsetFn(*edge[4])[1] = {g_wrapSAOEdgeOffset0Kernel, g_wrapSAOEdgeOffset90Kernel,
                                         g_wrapSAOEdgeOffset135Kernel, g_wrapSAOEdgeOffset45Kernel};
  Rng rng;
  for (int w : kWidths) {
    for (int h : kHeights) {
      for (int kind = 0; kind < 3; ++kind) {
        // Offsets over the whole signed byte range, so every clip is hit.
        int8_t bands[32];
        for (int8_t& o : bands) o = static_cast<int8_t>(rng.Range(0, 3) == 0 ? 0 : rng.Range(-128, 127));
        Plane<uint8_t> a(w, h, 0, 0, 0);
        Fill(&rng, &a, kind);
        Plane<uint8_t> b = a;
        g_wrapSAOBandOffsetKernel[0][0](a.at(0, 0), a.stride, bands, w, h);
        g_wrapSAOBandOffsetKernel[1][0](b.at(0, 0), b.stride, bands, w, h);
        ASSERT_TRUE(a.mem == b.mem) << "band offset differs at " << Size(w, h) << " fill " << kind;

        int8_t table[5];
        for (int8_t& o : table) o = static_cast<int8_t>(rng.Range(-128, 127));
        table[2] = 0;
        for (int dir = 0; dir < 4; ++dir) {
          Plane<uint8_t> src = EdgePlane(w, h, dir);
          Fill(&rng, &src, kind);
          Plane<uint8_t> dstA(w, h, 0, 0, 0);
          Fill(&rng, &dstA, 0);
          Plane<uint8_t> dstB = dstA;
          const std::vector<uint8_t> srcBefore = src.mem;
          edge[dir][0][0](src.at(0, 0), src.stride, dstA.at(0, 0), dstA.stride, table, w, h);
          edge[dir][1][0](src.at(0, 0), src.stride, dstB.at(0, 0), dstB.stride, table, w, h);
          ASSERT_TRUE(dstA.mem == dstB.mem)
              << "edge offset " << kEdgeNames[dir] << " differs at " << Size(w, h) << " fill " << kind;
          ASSERT_TRUE(src.mem == srcBefore) << "edge offset " << kEdgeNames[dir] << " changed its source";
        }
      }
    }
  }
}

TEST(KernelFilterNeonTest, SaoOffsetsSaturateAndLeaveFlatAreasAlone) {
  // 250 in band 31 with +7 reaches 255; 3 in band 0 with -7 reaches 0.
  int8_t bands[32] = {};
  bands[31] = 7;
  bands[0] = -7;
  Plane<uint8_t> rec(20, 2, 0, 0, 0);
  for (int x = 0; x < 20; ++x) {
    *rec.at(x, 0) = 250;
    *rec.at(x, 1) = 3;
  }
  SAOBandOffsetNeon(rec.at(0, 0), rec.stride, bands, 20, 2);
  for (int x = 0; x < 20; ++x) {
    EXPECT_EQ(*rec.at(x, 0), 255) << "250 + 7 saturates, column " << x;
    EXPECT_EQ(*rec.at(x, 1), 0) << "3 - 7 saturates, column " << x;
  }
  // A flat source takes the middle entry (0) everywhere, whatever the rest.
  const int8_t table[5] = {100, 100, 0, -100, -100};
  const SaoEdgeOffsetFn fns[4] = {SAOEdgeOffset0Neon, SAOEdgeOffset90Neon, SAOEdgeOffset135Neon,
                                  SAOEdgeOffset45Neon};
  for (int dir = 0; dir < 4; ++dir) {
    Plane<uint8_t> src = EdgePlane(20, 3, dir);
    for (uint8_t& v : src.mem) v = 77;
    Plane<uint8_t> dst(20, 3, 0, 0, 0);
    fns[dir](src.at(0, 0), src.stride, dst.at(0, 0), dst.stride, table, 20, 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 20; ++x) {
        ASSERT_EQ(*dst.at(x, y), 77) << "flat area changed, " << kEdgeNames[dir] << " at " << x << "," << y;
      }
    }
  }
}

// Statistics arrays with random prior contents and a guard element on
// either side; both kernels must add the same amounts to the same entries.
struct Stats {
  int32_t sums[35];
  uint16_t counts[35];
  explicit Stats(Rng* rng) {
    for (int i = 0; i < 35; ++i) {
      sums[i] = rng->Range(-100000, 100000);
      counts[i] = static_cast<uint16_t>(rng->Range(0, 65535));
    }
  }
  bool operator==(const Stats& o) const {
    for (int i = 0; i < 35; ++i) {
      if (sums[i] != o.sums[i] || counts[i] != o.counts[i]) return false;
    }
    return true;
  }
};

// Fill kinds of Fill(), and one more: source 255 over a flat reconstruction
// of 0, every sample in one class with the largest difference.
constexpr int kLargestDifferences = 3;

void CheckStatistics(Rng* rng, int w, int h, int kind) {
  const StatSaoEdgeFn(*edge[4])[1] = {g_wrapStatSaoEdge0Kernel, g_wrapStatSaoEdge90Kernel,
                                       g_wrapStatSaoEdge135Kernel, g_wrapStatSaoEdge45Kernel};
  Plane<uint8_t> org(w, h, 0, 0, 0), rec(w, h, 1, 1, 1);
  if (kind == kLargestDifferences) {
    for (uint8_t& v : org.mem) v = 255;
    for (uint8_t& v : rec.mem) v = 0;
  } else {
    Fill(rng, &org, kind == 2 ? 2 : 0);
    Fill(rng, &rec, kind);
  }
  Plane<int16_t> diff(w, h, 0, 0, 0);
  for (size_t i = 0; i < diff.mem.size(); ++i) diff.mem[i] = static_cast<int16_t>(rng->Range(-255, 255));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) *diff.at(x, y) = static_cast<int16_t>(*org.at(x, y) - *rec.at(x, y));
  }
  const Stats start(rng);
  Stats a = start, b = start;
  g_wrapStatSaoBandKernel[0][0](diff.at(0, 0), diff.stride, rec.at(0, 0), rec.stride, a.sums + 1, a.counts + 1, w, h);
  g_wrapStatSaoBandKernel[1][0](diff.at(0, 0), diff.stride, rec.at(0, 0), rec.stride, b.sums + 1, b.counts + 1, w, h);
  ASSERT_TRUE(a == b) << "band statistics differ at " << Size(w, h) << " fill " << kind;
  for (int dir = 0; dir < 4; ++dir) {
    Plane<uint8_t> r = EdgePlane(w, h, dir);
    CopyWithRing(&rec, &r);
    Stats c = start, d = start;
    edge[dir][0][0](org.at(0, 0), org.stride, r.at(0, 0), r.stride, c.sums + 1, c.counts + 1, w, h);
    edge[dir][1][0](org.at(0, 0), org.stride, r.at(0, 0), r.stride, d.sums + 1, d.counts + 1, w, h);
    ASSERT_TRUE(c == d) << "edge statistics " << kEdgeNames[dir] << " differ at " << Size(w, h) << " fill "
                        << kind;
  }
}

TEST(KernelFilterNeonTest, SaoStatisticsMatchThePlainKernels) {
  Rng rng;
  for (int w : kWidths) {
    for (int h : kHeights) {
      for (int kind = 0; kind < 3; ++kind) CheckStatistics(&rng, w, h, kind);
    }
  }
  // Rows long enough that the 16-bit lane totals must be widened within a
  // row, with the largest per-lane growth.
  for (int w : {2048, 2049, 4100}) {
    CheckStatistics(&rng, w, 2, 2);
    CheckStatistics(&rng, w, 2, kLargestDifferences);
  }
}

TEST(KernelFilterNeonTest, SaoStatisticsCountEverySampleOfAShortFirstStep) {
  // Width 20 runs as 4 samples and then 16: every row counts exactly 20
  // samples, a local minimum in category 1 and a maximum in category 4.
  Plane<uint8_t> org(20, 3, 0, 0, 0), rec(20, 3, 1, 1, 1);
  for (uint8_t& v : rec.mem) v = 100;
  for (uint8_t& v : org.mem) v = 101;
  *rec.at(5, 1) = 90;   // minimum in every direction
  *rec.at(17, 1) = 110;  // maximum in every direction
  const StatSaoEdgeFn fns[4] = {StatSaoEdge0Neon, StatSaoEdge90Neon, StatSaoEdge135Neon, StatSaoEdge45Neon};
  for (int dir = 0; dir < 4; ++dir) {
    int32_t sums[5] = {};
    uint16_t counts[5] = {};
    fns[dir](org.at(0, 0), org.stride, rec.at(0, 0), rec.stride, sums, counts, 20, 3);
    const int total = counts[0] + counts[1] + counts[2] + counts[3] + counts[4];
    EXPECT_EQ(total, 60) << kEdgeNames[dir] << ": samples counted";
    EXPECT_EQ(counts[1], 1) << kEdgeNames[dir] << ": local minima";
    EXPECT_EQ(sums[1], 101 - 90) << kEdgeNames[dir] << ": difference of the minimum";
    EXPECT_EQ(counts[4], 1) << kEdgeNames[dir] << ": local maxima";
    EXPECT_EQ(sums[4], 101 - 110) << kEdgeNames[dir] << ": difference of the maximum";
  }
  int32_t sums[33] = {};
  uint16_t counts[33] = {};
  Plane<int16_t> diff(20, 1, 0, 0, 0);
  Plane<uint8_t> ends(20, 1, 0, 0, 0);
  for (int x = 0; x < 20; ++x) {
    *ends.at(x, 0) = static_cast<uint8_t>(x < 10 ? 0 : 255);
    *diff.at(x, 0) = static_cast<int16_t>(x < 10 ? 1 : -1);
  }
  StatSaoBandNeon(diff.at(0, 0), diff.stride, ends.at(0, 0), ends.stride, sums, counts, 20, 1);
  EXPECT_EQ(counts[1], 10) << "value 0 belongs to band entry 1";
  EXPECT_EQ(sums[1], 10);
  EXPECT_EQ(counts[32], 10) << "value 255 belongs to band entry 32";
  EXPECT_EQ(sums[32], -10);
  EXPECT_EQ(counts[0], 0) << "band entry 0 is never touched";
}

// The vector row must actually hold the NEON kernels where they are exact
// for every caller, and the plain ones where they are not.
TEST(KernelFilterNeonTest, VectorRowHoldsTheNeonKernelsWhereTheyAreExact) {
  EXPECT_EQ(g_wrapDeblockingFilterChromaKernel[1][1], &DeblockingFilterChromaHor4x4NeonAArch64);
  EXPECT_EQ(g_wrapDeblockingFilterChromaKernel[1][0], &DeblockingFilterChromaVer4x4)
      << "the NEON vertical chroma kernel ignores the per-side enables";
  EXPECT_EQ(g_wrapDeblockingFilterLumaKernel[1][0], &DeblockingFilterLumaVer8x8)
      << "the NEON luma kernels ignore the keep-a-side flags";
  EXPECT_EQ(g_wrapDeblockingFilterLumaKernel[1][1], &DeblockingFilterLumaHor8x8);
  EXPECT_EQ(g_wrapSAOBandOffsetKernel[1][0], &SAOBandOffsetNeon);
  EXPECT_EQ(g_wrapSAOEdgeOffset0Kernel[1][0], &SAOEdgeOffset0Neon);
  EXPECT_EQ(g_wrapSAOEdgeOffset90Kernel[1][0], &SAOEdgeOffset90Neon);
  EXPECT_EQ(g_wrapSAOEdgeOffset135Kernel[1][0], &SAOEdgeOffset135Neon);
  EXPECT_EQ(g_wrapSAOEdgeOffset45Kernel[1][0], &SAOEdgeOffset45Neon);
  EXPECT_EQ(g_wrapStatSaoBandKernel[1][0], &StatSaoBandNeon);
  EXPECT_EQ(g_wrapStatSaoEdge0Kernel[1][0], &StatSaoEdge0Neon);
  EXPECT_EQ(g_wrapStatSaoEdge90Kernel[1][0], &StatSaoEdge90Neon);
  EXPECT_EQ(g_wrapStatSaoEdge135Kernel[1][0], &StatSaoEdge135Neon);
  EXPECT_EQ(g_wrapStatSaoEdge45Kernel[1][0], &StatSaoEdge45Neon);
}

// ------------------------------------------------------------ whole picture

// Selects the plain (0) or the vector (1) kernel row for the process and
// restores the row that was in use, whichever of the three it was: a restore
// that forced the vector row for any non-plain row left the detected x86 row
// replaced by the NEON row for every later test.
class KernelRow {
 public:
  explicit KernelRow(uint32_t row) : saved_(QZE_GetKernelType()) { Select(row); }
  ~KernelRow() {
    QZE_ForceVectorRowForTesting(saved_ == kKernelNeon);
    QZE_InitKernelType(saved_ == kKernelPlain ? 1u : 0u);
  }

 private:
  static void Select(uint32_t row) {
    QZE_ForceVectorRowForTesting(row != 0);
    QZE_InitKernelType(row == 0 ? 1u : 0u);
  }
  uint32_t saved_;
};

struct PictureCase {
  const char* name;
  int32_t width, height, cuSize, qp, frameType;
};
const PictureCase kPictures[] = {
    {"intra, 16x16 CUs", 320, 192, 16, 32, kFrameIdr},
    {"intra, partial CTUs, 8x8 CUs", 200, 136, 8, 27, kFrameIdr},
    {"P picture, partial CTUs", 264, 200, 8, 37, kFrameP},
};

qze_testing::FilterPicture::Options OptionsOf(const PictureCase& c) {
  qze_testing::FilterPicture::Options o;
  o.width = c.width;
  o.height = c.height;
  o.cuSize = c.cuSize;
  o.qp = c.qp;
  o.frameType = c.frameType;
  return o;
}

// Deblocking (palette edges included, which keep the plain kernels), the
// SAO decision and the SAO filtering of whole pictures give the same
// samples and the same parameters with either row, and the vector row
// allocates nothing once warm.
TEST(KernelFilterNeonTest, LoopFiltersOfAPictureAreTheSameWithEitherRow) {
  for (const PictureCase& c : kPictures) {
    qze_testing::FilterPicture plain(OptionsOf(c));
    qze_testing::FilterPicture neon(OptionsOf(c));
    {
      KernelRow row(0);
      plain.FilterPictureOnce();
    }
    size_t allocations;
    {
      KernelRow row(1);
      neon.FilterPictureOnce();
      rtc_testing::AllocScope scope;
      neon.FilterPictureOnce();
      allocations = scope.Count();
    }
    const qze_testing::Yuv420 a = plain.Output(), b = neon.Output();
    EXPECT_TRUE(a.y == b.y && a.u == b.u && a.v == b.v) << c.name << ": filtered samples differ";
    const std::vector<SaoCtuParam>& pa = plain.saoParams();
    const std::vector<SaoCtuParam>& pb = neon.saoParams();
    ASSERT_EQ(pa.size(), pb.size());
    EXPECT_EQ(std::memcmp(pa.data(), pb.data(), pa.size() * sizeof(SaoCtuParam)), 0)
        << c.name << ": SAO parameters differ";
    EXPECT_EQ(allocations, 0u) << c.name << ": the vector row allocated while filtering";
  }
}

}  // namespace
}  // namespace kernel_filter_neon_test
