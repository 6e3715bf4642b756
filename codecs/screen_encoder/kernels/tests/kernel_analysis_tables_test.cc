// The encoder-only kernel tables that the standard does not define (the
// analysis measures and the forward quantisers) checked entry by entry, in
// both rows, against straightforward loops written here from the kernels'
// contracts: random inputs, odd strides, guard elements around every output
// and the boundary cases each contract names.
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

// Xorshift generator with a fixed seed, so a failing input comes back on the next run. The seed
// must not be 0, because shifting and xoring 0 gives 0 for ever. Each test builds one generator
// outside its row loop, so the rows get different inputs, and each row is judged against the
// reference loops rather than against another row.
struct Rng {
  uint32_t s = 0x9E3779B9u;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // Takes bits 11 to 18 of the state.
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 11); }
  // Both ends are included: Range(0, 6) takes the state modulo 7 and gives 0 to 6. The span hi -
  // lo + 1 must fit an int and be above 0, or the modulo has no valid divisor.
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

constexpr int kGuardWords = 8;
// As an int16_t this pattern is negative: 0xA5A5 is 42405, which becomes -23131. The guard checks
// on signed buffers therefore cast the element back to uint16_t, since after promotion to int
// -23131 would not equal 42405.
constexpr uint16_t kGuard16 = 0xA5A5;

// Failure message suffix that tells which row of a kernel table was running.
std::string Row(int row) { return "row " + std::to_string(row); }

// A picture area with an odd stride around the block a kernel reads, so
// reads of the neighbours are inside the buffer.
struct Area {
  // Declared before data because members are initialised in declaration order and the size of data
  // is computed from stride. The sum w + 21 is odd for the even widths the tests pass, for example
  // 29 for w = 8.
  int stride;
  std::vector<uint8_t> data;
  Area(int w, int h, Rng* rng) : stride(w + 2 * 8 + 5), data(static_cast<size_t>(stride) * (h + 16)) {
    for (auto& v : data) v = rng->Byte();
  }
  // Coordinates are relative to the block and may be negative: x from -8 to w + 12 and y from -8
  // to h + 7 stay inside the buffer. The margin holds random samples, so a kernel that reads a
  // wrong neighbour tends to give a wrong result.
  uint8_t* at(int x, int y) { return data.data() + static_cast<ptrdiff_t>(y + 8) * stride + x + 8; }
};

// ---------------------------------------------------------------- gradients

TEST(KernelAnalysisTablesTest, CtuGradientPlanesAreCentralDifferencesInsideThePicture) {
  Rng rng;
  // (columns, rows) of the picture left from the CTU origin: whole CTUs and
  // the right and bottom picture edges, down to the sizes with no output.
  const int remain[][2] = {{64, 64}, {100, 200}, {3, 64}, {2, 64}, {64, 3}, {17, 9}, {1, 1}, {63, 40}};
  for (int row = 0; row < kKernelRows; ++row) {
    for (const auto& r : remain) {
      // The source is one 64x64 block addressed with a stride of 64 from its own origin. The
      // picture position in args does not offset into it; in the reference only the distance to
      // the picture edges matters.
      std::vector<uint8_t> org(64 * 64);
      for (auto& v : org) v = rng.Byte();
      // Each plane with guard words on both sides, pre-filled with garbage
      // the kernel must clear.
      std::vector<int16_t> planes[3];
      for (auto& p : planes) p.assign(64 * 64 + 2 * kGuardWords, static_cast<int16_t>(kGuard16));
      SobelGradientArgs args{};
      args.orgY = org.data();
      args.pelX = 128;
      args.pelY = 64;
      // The size is set from the origin so that r[0] columns and r[1] rows remain; with r = {17,
      // 9} the picture is 145 x 73 and the block at (128, 64) keeps 17 x 9 samples.
      args.picWidth = 128 + r[0];
      args.picHeight = 64 + r[1];
      args.gradientX = planes[0].data() + kGuardWords;
      args.gradientY = planes[1].data() + kGuardWords;
      args.gradientP = planes[2].data() + kGuardWords;
      g_wrapCalcCtuSobelGradient[row][0](&args);
      // First row and column past the output area. The outermost samples lack a neighbour on one
      // side and stay 0. With 17 x 9 samples left, cols is 16 and rows is 8, so x runs from 1 to
      // 15 and y from 1 to 7. With 100 x 200 left, both are capped at 63 and the last output index
      // is 62. With 2 columns left, cols is 1 and the planes are all zero.
      const int rows = std::min(63, r[1] - 1);
      const int cols = std::min(63, r[0] - 1);
      for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
          int gh = 0, gv = 0;
          if (rows >= 2 && cols >= 2 && y >= 1 && y < rows && x >= 1 && x < cols) {
            gh = std::abs(org[y * 64 + x - 1] - org[y * 64 + x + 1]);
            gv = std::abs(org[(y - 1) * 64 + x] - org[(y + 1) * 64 + x]);
          }
          // The third plane is the plain sum of the other two, so it reaches 510 and would not fit
          // a byte.
          const int want[3] = {gh, gv, gh + gv};
          for (int p = 0; p < 3; ++p) {
            // ASSERT leaves the test at the first mismatch; a wrong kernel could otherwise report
            // up to 12288 failures for one block.
            ASSERT_EQ(planes[p][kGuardWords + y * 64 + x], want[p])
                << "plane " << p << " at (" << x << "," << y << ") with " << r[0] << "x" << r[1]
                << " samples left, " << Row(row);
          }
        }
      }
      for (auto& p : planes) {
        for (int i = 0; i < kGuardWords; ++i) {
          ASSERT_EQ(static_cast<uint16_t>(p[i]), kGuard16) << "wrote before a plane, " << Row(row);
          ASSERT_EQ(static_cast<uint16_t>(p[p.size() - 1 - i]), kGuard16) << "wrote after a plane, " << Row(row);
        }
      }
    }
  }
}

// The kernels add each row's gradient to a 16-bit entry the caller already filled, and return the
// sum of the updated entries, not of the new gradients alone. An entry of 100 with a row gradient
// of 30 becomes 130 and adds 130 to the total.
TEST(KernelAnalysisTablesTest, CuGradientSumsAddRowAndColumnDifferencesToTheirEntries) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int trial = 0; trial < 200; ++trial) {
      Area area(8, 8, &rng);
      const uint8_t* b = area.at(0, 0);
      const int st = area.stride;
      // Horizontal: start column 0 (reads the column left of the block), 1,
      // or past the block (only the total of what the entries hold).
      for (int first : {0, 1, 8}) {
        // Eight entries with one spare on either side. The spares hold random values rather than a
        // fixed guard, so they are saved before the call and compared after it.
        uint16_t acc[8 + 2];
        uint16_t want[8];
        for (int i = 0; i < 10; ++i) acc[i] = static_cast<uint16_t>(rng.Range(0, 500));
        uint32_t total = 0;
        for (int r = 0; r < 8; ++r) {
          uint32_t g = 0;
          // For start column 0 the first difference uses b[r * st - 1], which lies in the left
          // margin of Area. For start column 8 the loop does not run, so g is 0 and the entries
          // must come back unchanged.
          for (int x = first; x < 8; ++x) g += static_cast<uint32_t>(std::abs(b[r * st + x] - b[r * st + x - 1]));
          // The expected entry has to be worked out before the kernel runs, because the kernel
          // updates acc in place. The largest value is 500 + 8 * 255 = 2540, so nothing wraps
          // here.
          want[r] = static_cast<uint16_t>(acc[1 + r] + g);
          total += want[r];
        }
        const uint16_t before0 = acc[0], before9 = acc[9];
        const uint32_t got = g_wrapCalGradInHorDirForCu8x8[row][0](b, st, first, acc + 1);
        EXPECT_EQ(got, total) << "horizontal 8x8 total, start column " << first << ", " << Row(row);
        for (int r = 0; r < 8; ++r) {
          ASSERT_EQ(acc[1 + r], want[r]) << "horizontal entry " << r << ", start " << first << ", " << Row(row);
        }
        ASSERT_TRUE(acc[0] == before0 && acc[9] == before9) << "horizontal 8x8 wrote outside its entries";
      }
      // Vertical: 8 rows reading the row above, or 7 rows.
      for (int edge : {0, 1}) {
        uint16_t acc[8 + 2];
        uint16_t want[8];
        for (int i = 0; i < 10; ++i) acc[i] = static_cast<uint16_t>(rng.Range(0, 500));
        const uint16_t saved[10] = {acc[0], acc[1], acc[2], acc[3], acc[4], acc[5], acc[6], acc[7], acc[8], acc[9]};
        // The edge flag shortens the count but does not move the start: in both cases row 0 is
        // compared with the row above b, so that row must be readable. With flag 1 the last row
        // handled is row 6.
        const int rows = edge == 0 ? 8 : 7;
        uint32_t total = 0;
        for (int i = 0; i < rows; ++i) {
          uint32_t g = 0;
          for (int x = 0; x < 8; ++x) g += static_cast<uint32_t>(std::abs(b[i * st + x] - b[(i - 1) * st + x]));
          want[i] = static_cast<uint16_t>(acc[1 + i] + g);
          total += want[i];
        }
        const uint32_t got = g_wrapCalGradInVerDirForCu8x8[row][0](b, st, edge, acc + 1);
        EXPECT_EQ(got, total) << "vertical 8x8 total, edge flag " << edge << ", " << Row(row);
        for (int i = 0; i < rows; ++i) {
          ASSERT_EQ(acc[1 + i], want[i]) << "vertical entry " << i << ", edge flag " << edge << ", " << Row(row);
        }
        // With flag 1 this covers acc[8], the entry of the row left out, as well as the spare
        // acc[9]; with flag 0 only the spare remains.
        for (int i = rows + 1; i < 10; ++i) ASSERT_EQ(acc[i], saved[i]) << "vertical 8x8 wrote past its rows";
        ASSERT_EQ(acc[0], saved[0]) << "vertical 8x8 wrote before its entries";
      }
      // One row of 8: differences against its first sample.
      uint32_t g = 0;
      // Each sample is compared with b[0], not with its left neighbour: 10, 20, 30 contributes 10
      // + 20, where neighbour differences would give 10 + 10.
      for (int x = 1; x < 8; ++x) g += static_cast<uint32_t>(std::abs(b[x] - b[0]));
      EXPECT_EQ(g_wrapCalGradInHorDirForCu1x8[row][0](b, 0), g) << "1x8 gradient, " << Row(row);
    }
  }
}

TEST(KernelAnalysisTablesTest, FastAngleIsTheTruncatedQuarterDifference) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int trial = 0; trial < 300; ++trial) {
      Area area(4, 4, &rng);
      const uint8_t* b = area.at(0, 0);
      // Sum of the 2x2 quadrant whose top left sample is (x0, y0), at most 1020.
      auto q = [&](int x0, int y0) {
        return b[y0 * area.stride + x0] + b[y0 * area.stride + x0 + 1] + b[(y0 + 1) * area.stride + x0] +
               b[(y0 + 1) * area.stride + x0 + 1];
      };
      const int tl = q(0, 0), tr = q(2, 0), bl = q(0, 2), br = q(2, 2);
      // Start values no correct result can take: each half of the block sums to at most 2040, so
      // the outputs lie within -255 to 255, and an output the kernel failed to write is noticed.
      int hor = -12345, ver = -12345;
      g_wrapCalcFastAng4x4[row][0](b, area.stride, &hor, &ver);
      // Division truncating towards zero, as C's / does.
      EXPECT_EQ(hor, (tl + bl - tr - br) / 8) << "horizontal difference, " << Row(row);
      EXPECT_EQ(ver, (tl + tr - bl - br) / 8) << "vertical difference, " << Row(row);
    }
  }
}

// ------------------------------------------------------ block statistics

TEST(KernelAnalysisTablesTest, BlockStatisticsMatchTheirDefinitions) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int trial = 0; trial < 200; ++trial) {
      // 4x4 sums of 16-bit values with a row stride of 64.
      std::vector<int16_t> block(64 * 4);
      for (auto& v : block) v = static_cast<int16_t>(rng.Range(-4096, 4096));
      // sum2 starts at -1 so that a kernel adding to its output instead of overwriting it would
      // end one short.
      int32_t sum = 0, sum2 = -1;
      uint32_t sumSq = 0, wantSq = 0;
      int32_t wantSum = 0;
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          const int v = block[y * 64 + x];
          wantSum += v;
          // With values up to 4096 in magnitude the sum of squares is at most 16 * 4096 * 4096 =
          // 268435456, well inside 32 bits.
          wantSq += static_cast<uint32_t>(v * v);
        }
      }
      g_wrapCalcSumAndSS4x4[row][0](block.data(), &sum, &sumSq);
      g_wrapCalcSum4x4[row][0](block.data(), &sum2);
      EXPECT_EQ(sum, wantSum) << "4x4 sum, " << Row(row);
      EXPECT_EQ(sumSq, wantSq) << "4x4 sum of squares, " << Row(row);
      EXPECT_EQ(sum2, wantSum) << "4x4 sum alone, " << Row(row);

      // Mean absolute deviation of a 16x16 block; every few trials a
      // two-valued or flat block.
      Area area(16, 16, &rng);
      // The checkerboard has 128 samples of 255 and 128 of 0. The total 32640 gives the mean
      // (32640 + 128) >> 8 = 128, the deviations 128 * 127 + 128 * 128 again add up to 32640, and
      // the result is 128. The flat block gives 0.
      if (trial % 4 == 1) {
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x) *area.at(x, y) = static_cast<uint8_t>(((x + y) & 1) ? 255 : 0);
      } else if (trial % 4 == 2) {
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x) *area.at(x, y) = 77;
      }
      int total = 0;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) total += *area.at(x, y);
      // Both divisions by the 256 samples round to nearest. The deviations are taken from this
      // rounded integer mean, so a kernel that kept the fraction of the mean could give another
      // result.
      const int mean = (total + 128) >> 8;
      int dev = 0;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) dev += std::abs(*area.at(x, y) - mean);
      EXPECT_EQ(g_wrapPREProcGetCuMadi[row][0](area.at(0, 0), area.stride), static_cast<uint32_t>((dev + 128) >> 8))
          << "MADI, " << Row(row);

      // Skin test: Cb and Cr blocks sharing one stride, with the number of
      // qualifying positions steered around the threshold of 32.
      Area cb(8, 8, &rng), cr(8, 8, &rng);
      // The kernel takes a single stride for both blocks, so cr.at() must step by the same stride
      // as cb.at() or the samples would be written where the kernel does not look.
      cr.stride = cb.stride;
      cr.data.resize(cb.data.size());
      // Multiples of 3 alternate between 31 and 32, just below and exactly at the threshold: trial
      // 0 gives 31, trial 3 gives 32.
      const int target = trial % 3 == 0 ? 31 + trial % 2 : rng.Range(0, 64);
      uint32_t wantCount = 0;
      for (int i = 0; i < 64; ++i) {
        const bool skin = i < target;
        // Past the target each position fails exactly one of the two range tests: Cb at odd i, Cr
        // at even i. A kernel that ignored either plane would count too many.
        const int u = skin ? rng.Range(100, 127) : (i % 2 ? rng.Range(128, 255) : rng.Range(100, 127));
        const int v = skin ? rng.Range(135, 160) : (i % 2 ? rng.Range(135, 160) : rng.Range(161, 255));
        *cb.at(i % 8, i / 8) = static_cast<uint8_t>(u);
        *cr.at(i % 8, i / 8) = static_cast<uint8_t>(v);
        wantCount += (u >= 100 && u <= 127 && v >= 135 && v <= 160) ? 1u : 0u;
      }
      // Starts at all ones, so a kernel that added to the count instead of storing it would come
      // out one too low.
      uint32_t count = 0xFFFFFFFFu;
      const uint32_t skin = g_wrapPREProcSkinDetection[row][0](cb.at(0, 0), cb.stride, cr.at(0, 0), &count);
      EXPECT_EQ(count, wantCount) << "skin count, " << Row(row);
      EXPECT_EQ(skin, wantCount >= 32 ? 1u : 0u) << "skin verdict at " << wantCount << ", " << Row(row);

      // Non-zero count of N x N coefficients, for every size slot.
      for (int idx = 0; idx < kSquareSizes; ++idx) {
        const int n = 4 << idx;
        // The padding behind the block is non-zero, so a kernel that counted beyond n * n
        // coefficients would return too much.
        std::vector<int16_t> coef(static_cast<size_t>(n) * n + kGuardWords, 7);
        uint32_t nz = 0;
        for (int i = 0; i < n * n; ++i) {
          // About a quarter of the positions draw from -3 to 3, and that draw may be 0 too, so the
          // expected count looks at the stored value and not at the choice made here.
          coef[i] = rng.Range(0, 3) == 0 ? static_cast<int16_t>(rng.Range(-3, 3)) : 0;
          nz += coef[i] != 0 ? 1u : 0u;
        }
        EXPECT_EQ(g_wrapStatNonZeroKernel[row][idx](coef.data(), n), nz)
            << "non-zero count " << n << "x" << n << ", " << Row(row);
      }
    }
  }
}

// One call does two independent sorts: colours travel with their counts, while the value list is
// ordered by itself. Lengths start at 0, where nothing may be touched.
TEST(KernelAnalysisTablesTest, HistogramSortIsStableAndDescending) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int trial = 0; trial < 300; ++trial) {
      const int n = rng.Range(0, 40);
      // The guard 0xEE is 238, above every count (at most 6) and every value (at most 9). A
      // descending sort that took in the element behind the array would pull the guard to the
      // front.
      std::vector<uint8_t> values(n + 2, 0xEE), colours(n + 2, 0xEE), counts(n + 2, 0xEE);
      std::vector<std::pair<uint8_t, uint8_t>> pairs;  // (count, colour)
      std::vector<uint8_t> keys;
      for (int i = 0; i < n; ++i) {
        counts[1 + i] = static_cast<uint8_t>(rng.Range(0, 6));  // many ties
        colours[1 + i] = rng.Byte();
        values[1 + i] = static_cast<uint8_t>(rng.Range(0, 9));
        pairs.emplace_back(counts[1 + i], colours[1 + i]);
        keys.push_back(values[1 + i]);
      }
      // The strict > treats equal counts as equivalent, so stable_sort keeps their colours in the
      // original order. Counts 2, 5, 2 with colours a, b, c must give b, a, c; a result of b, c, a
      // fails on the colours although the counts match.
      std::stable_sort(pairs.begin(), pairs.end(), [](auto a, auto b) { return a.first > b.first; });
      std::stable_sort(keys.begin(), keys.end(), [](uint8_t a, uint8_t b) { return a > b; });
      g_wrapBubbleSortToNewHistColorAndHistCountQ4[row][0](values.data() + 1, colours.data() + 1,
                                                           counts.data() + 1, n);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(counts[1 + i], pairs[i].first) << "count " << i << " of " << n << ", " << Row(row);
        ASSERT_EQ(colours[1 + i], pairs[i].second) << "colour " << i << " did not move with its count";
        ASSERT_EQ(values[1 + i], keys[i]) << "value list entry " << i << ", " << Row(row);
      }
      for (auto* v : {&values, &colours, &counts}) {
        ASSERT_TRUE((*v)[0] == 0xEE && (*v)[n + 1] == 0xEE) << "sort wrote outside its arrays";
      }
    }
  }
}

TEST(KernelAnalysisTablesTest, DownSamplingAndFixedPointConversionsMatchTheirDefinitions) {
  Rng rng;
  const int sizes[][2] = {{1, 1}, {3, 5}, {8, 8}, {17, 9}, {32, 18}};
  for (int row = 0; row < kKernelRows; ++row) {
    for (const auto& s : sizes) {
      const int ow = s[0], oh = s[1];
      Area src(2 * ow, 2 * oh, &rng);
      // Two tables are held to the same arithmetic but take their arguments in different orders:
      // the first has each pointer followed by its stride and the size as two ints, the second has
      // both pointers first, then both strides and a two-element size array.
      for (int table = 0; table < 2; ++table) {
        const int dstStride = ow + 7;
        std::vector<uint8_t> dst(static_cast<size_t>(dstStride) * (oh + 2), 0xA5);
        // The output starts one row in, which leaves a guard row above and below it, and each row
        // has 7 guard bytes to its right.
        uint8_t* out = dst.data() + dstStride;
        if (table == 0) {
          g_wrapDownSampling4to1Kernel[row][0](src.at(0, 0), src.stride, out, dstStride, ow, oh);
        } else {
          const uint32_t outSize[2] = {static_cast<uint32_t>(ow), static_cast<uint32_t>(oh)};
          g_wrapFrameInitLowresCoreNew[row][0](src.at(0, 0), out, src.stride, dstStride, outSize);
        }
        for (int i = 0; i < static_cast<int>(dst.size()); ++i) {
          // Turns the buffer index into output coordinates, with -1 for the guard row above;
          // everything outside ow x oh must still hold 0xA5.
          const int y = i / dstStride - 1, x = i % dstStride;
          int want = 0xA5;
          if (y >= 0 && y < oh && x < ow) {
            // Vertical pairs are averaged first, then the two results, and each step rounds up.
            // With 1 and 1 above 0 and 2, a is 1, b is 2 and the output is 2. Averaging
            // horizontally first, or rounding once over all four, would give 1, so neither is a
            // valid replacement.
            const int a = (*src.at(2 * x, 2 * y) + *src.at(2 * x, 2 * y + 1) + 1) >> 1;
            const int b = (*src.at(2 * x + 1, 2 * y) + *src.at(2 * x + 1, 2 * y + 1) + 1) >> 1;
            want = (a + b + 1) >> 1;
          }
          ASSERT_EQ(dst[i], want) << (table == 0 ? "down-sampling" : "low-resolution frame") << " at (" << x
                                  << "," << y << ") of " << ow << "x" << oh << ", " << Row(row);
        }
      }
    }
    // Q8 fixed point to double and back.
    const int count = 37;
    std::vector<uint16_t> q(count + 2, kGuard16);
    std::vector<double> d(count + 2, -1.0);
    for (int i = 1; i <= count; ++i) q[i] = static_cast<uint16_t>(rng.Next());
    g_wrapU16ToF64Kernel[row][0](q.data() + 1, d.data() + 1, count);
    // Exact comparison is valid here: a 16-bit integer divided by 256 is represented in a double
    // without rounding.
    for (int i = 1; i <= count; ++i) ASSERT_EQ(d[i], q[i] / 256.0) << "U16 to double element " << i;
    ASSERT_TRUE(d[0] == -1.0 && d[count + 1] == -1.0) << "U16 to double wrote outside its array";
    // The extra 0.001 keeps d * 256 away from whole numbers, so a tiny floating-point error cannot
    // change the truncated result. The largest input, 255.001, gives 65280 and fits 16 bits.
    for (int i = 1; i <= count; ++i) d[i] = rng.Range(0, 255 * 100) / 100.0 + 0.001;
    std::vector<uint16_t> back(count + 2, kGuard16);
    g_wrapF64ToU16Kernel[row][0](d.data() + 1, back.data() + 1, count);
    for (int i = 1; i <= count; ++i) {
      // The fraction is dropped, not rounded: 0.011 * 256 is 2.816 and becomes 2.
      ASSERT_EQ(back[i], static_cast<uint16_t>(static_cast<int>(d[i] * 256.0))) << "double to U16 element " << i;
    }
    ASSERT_TRUE(back[0] == kGuard16 && back[count + 1] == kGuard16) << "double to U16 wrote outside its array";
  }
}

// --------------------------------------------------------- quantisation

// Magnitude (|c| * scale + offset) >> shift, saturated to 32767, with the
// sign of c; counted when non-zero.
int16_t RefLevel(int c, int64_t scaled, int offset, int shift) {
  int64_t mag = (scaled + offset) >> shift;
  if (mag > 32767) mag = 32767;
  return static_cast<int16_t>(c < 0 ? -mag : mag);
}

TEST(KernelAnalysisTablesTest, ForwardQuantisersMatchTheScalarDefinition) {
  static const int kScale[6] = {26214, 23302, 20560, 18396, 16384, 14564};
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int idx = 0; idx < kIntraSizes; ++idx) {
      const int n = 4 << idx;
      const int log2n = 2 + idx;
      for (int trial = 0; trial < 40; ++trial) {
        // The parameters the transform-and-quantise step passes: any QP,
        // intra or inter rounding.
        const int qp = rng.Range(0, 51);
        // QP acts through qp / 6 in the shift and qp % 6 in the scale, so 6 more QP keeps the
        // scale and halves the level. For qp 30 and n = 8 the shift is 21 + 5 - 3 = 23.
        const int shift = 21 + qp / 6 - log2n;
        // The offset is 171/512 or 85/512 of one level step, whatever the shift. With shift 23,
        // scale 26214 and 85 << 14 = 1392640, a coefficient of 300 gives 9256840 >> 23 = 1 and one
        // of 100 gives 0.
        const int offset = (trial & 1 ? 171 : 85) << (shift - 9);
        const int scale = kScale[qp % 6];
        // The coefficients have three spare elements per row while levels, remainders and scales
        // are packed n to a row, so mixing up the two strides shows.
        const int coefStride = n + 3;
        std::vector<int16_t> coef(static_cast<size_t>(coefStride) * n);
        const int range = trial % 5 == 0 ? 32767 : rng.Range(1, 2000);
        for (auto& c : coef) c = static_cast<int16_t>(rng.Range(-range, range));
        // The random range stops at -32767, so this value is set by hand. Its magnitude 32768 does
        // not fit a signed 16-bit element, which a kernel taking absolute values in 16 bits has to
        // allow for.
        if (trial % 5 == 0) coef[0] = -32768;
        std::vector<int16_t> level(static_cast<size_t>(n) * n + 2 * kGuardWords, static_cast<int16_t>(kGuard16));
        std::vector<int32_t> remainder(static_cast<size_t>(n) * n + 2 * kGuardWords, 0x5A5A5A5A);
        std::vector<int16_t> scales(static_cast<size_t>(n) * n);
        // Between half and all of the flat scale, so at most 26214, which fits the signed 16-bit
        // element.
        for (auto& s : scales) s = static_cast<int16_t>(scale * rng.Range(8, 16) / 16);

        // Flat scale; the counter is added to.
        uint32_t nz = 5;
        uint32_t wantNz = 5;
        g_wrapQuantizeKernel[row][idx](coef.data(), coefStride, level.data() + kGuardWords, scale, offset,
                                       shift, &nz, n);
        for (int y = 0; y < n; ++y) {
          for (int x = 0; x < n; ++x) {
            const int c = coef[y * coefStride + x];
            const int16_t want = RefLevel(c, static_cast<int64_t>(std::abs(c)) * scale, offset, shift);
            wantNz += want != 0 ? 1u : 0u;
            ASSERT_EQ(level[kGuardWords + y * n + x], want)
                << "level (" << x << "," << y << ") of " << c << " at qp " << qp << ", " << Row(row) << " size " << n;
          }
        }
        EXPECT_EQ(nz, wantNz) << "non-zero counter, qp " << qp << ", " << Row(row) << " size " << n;

        // Per-position scales with remainders.
        std::fill(level.begin(), level.end(), static_cast<int16_t>(kGuard16));
        nz = 0;
        wantNz = 0;
        g_wrapQuantizeScalingKernel[row][idx](coef.data(), coefStride, level.data() + kGuardWords,
                                              remainder.data() + kGuardWords, scales.data(), offset, shift,
                                              &nz, n);
        for (int y = 0; y < n; ++y) {
          for (int x = 0; x < n; ++x) {
            const int c = coef[y * coefStride + x];
            const int64_t tmp = static_cast<int64_t>(std::abs(c)) * scales[y * n + x];
            const int16_t want = RefLevel(c, tmp, offset, shift);
            const int64_t unsat = (tmp + offset) >> shift;
            // What the level leaves over, in 1/256 of a level step, from the unsaturated level and
            // without the sign of c. It is negative when the offset rounded the level up: with |c|
            // = 30, scale 16384, offset 87040 and shift 19, the product 491520 gives level 1, and
            // (491520 - 524288) >> 11 is -16.
            const int32_t wantRem = static_cast<int32_t>((tmp - (unsat << shift)) >> (shift - 8));
            wantNz += want != 0 ? 1u : 0u;
            ASSERT_EQ(level[kGuardWords + y * n + x], want) << "scaled level (" << x << "," << y << "), " << Row(row);
            ASSERT_EQ(remainder[kGuardWords + y * n + x], wantRem) << "remainder (" << x << "," << y << "), " << Row(row);
          }
        }
        EXPECT_EQ(nz, wantNz) << "scaled non-zero counter, " << Row(row) << " size " << n;
        for (int i = 0; i < kGuardWords; ++i) {
          ASSERT_TRUE(static_cast<uint16_t>(level[i]) == kGuard16 &&
                      static_cast<uint16_t>(level[level.size() - 1 - i]) == kGuard16)
              << "quantiser wrote outside the level block, size " << n;
          ASSERT_TRUE(remainder[i] == 0x5A5A5A5A && remainder[remainder.size() - 1 - i] == 0x5A5A5A5A)
              << "quantiser wrote outside the remainder block, size " << n;
        }
      }
    }
  }
}

// Fixed cases at the edges of rounding and saturation. An offset of (1 << 19) - 512 plus a product
// of 512 is exactly 1 << 19 and gives level 1; one less would give 0. In the saturating cases
// 32768 * 26214 >> 8 is 3355392, far above 32767.
TEST(KernelAnalysisTablesTest, QuantiserBoundaryCases) {
  for (int row = 0; row < kKernelRows; ++row) {
    struct Case {
      const char* name;
      int16_t c;
      int scale, offset, shift;
      int16_t level;
    } const cases[] = {
        {"-1 at the inter offset rounds to 0", -1, 16384, 85 << 10, 19, 0},
        {"product plus offset exactly 1 << shift", 1, 1 << 9, (1 << 19) - (1 << 9), 19, 1},
        {"negative at exactly 1 << shift", -1, 1 << 9, (1 << 19) - (1 << 9), 19, -1},
        {"large positive saturates to 32767", 32767, 26214, 0, 8, 32767},
        {"large negative saturates to -32767", -32768, 26214, 0, 8, -32767},
    };
    for (const Case& k : cases) {
      // The other 15 coefficients are 0, and each offset in the table is below 1 << shift, so they
      // quantise to 0 and the counter reflects the first position alone.
      int16_t coef[16] = {k.c};
      int16_t level[16];
      uint32_t nz = 0;
      g_wrapQuantizeKernel[row][0](coef, 4, level, k.scale, k.offset, k.shift, &nz, 4);
      EXPECT_EQ(level[0], k.level) << k.name << ", " << Row(row);
      EXPECT_EQ(nz, k.level != 0 ? 1u : 0u) << "counter: " << k.name << ", " << Row(row);
    }
  }
}

}  // namespace
