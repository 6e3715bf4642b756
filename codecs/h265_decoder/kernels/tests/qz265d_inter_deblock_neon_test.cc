// Checker of the decoder's NEON inter prediction, weighting and deblocking
// slots: each entry of the NEON table against its plain entry, bit for bit,
// over every fractional position, the block sizes the decoder passes and odd
// ones, extreme samples, weights at their limits and every deblocking
// decision. Sources are allocated to exactly the samples the plain kernel
// reads, so AddressSanitizer reports any read beyond them; outputs sit in
// larger buffers at odd addresses whose bytes outside the block must stay.
// On x86 the NEON entries run through SIMDe's emulation.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_kernel_table.h"
#include "support/testing/alloc_counter.h"

namespace qz265d_inter_deblock_neon_test {

// Runs identical inputs through a plain and a NEON kernel table and compares the whole output
// buffers, so a wrong sample and a stray write both fail. Prediction tests read from a Source and
// write to a pair of Output buffers; weighting tests take 16-bit intermediates instead of a
// Source. Deblocking filters in place, so those tests fill twin EdgePlanes with the same samples
// and filter one with each table. Seeds are fixed and advance from case to case, which makes each
// failure repeatable. Further checks confirm that the inputs reach the clips and the filter
// decisions, and that the NEON slots take no heap.
constexpr int32_t kScratchStride = 64;  // the decoder's 16-bit prediction blocks
constexpr uint8_t kGuard8 = 0xCD;
constexpr int16_t kGuard16 = 0x5A5A;

struct Tables {
  QZ265D_KernelTable plain{};
  QZ265D_KernelTable neon{};
  Tables() {
    QZ265D_FillKernelTablePlain(&plain);
    // The NEON table is filled with plain entries first, so a slot the NEON filler does not set
    // still holds the plain function. The ASSERT_NE checks in the tests catch that case, which
    // would otherwise compare a kernel with itself. Filling in the other order would overwrite the
    // NEON entries.
    QZ265D_FillKernelTablePlain(&neon);
    QZ265D_FillKernelTableNeon(&neon);
  }
};

enum class Fill { kRandom, kZero, kMax, kStripes, kSeparableExtreme, kSeparableExtremeInverse };
const Fill kFills[] = {Fill::kRandom, Fill::kZero, Fill::kMax, Fill::kStripes, Fill::kSeparableExtreme,
                       Fill::kSeparableExtremeInverse};

// The luma separable extreme: 255 where the half-sample taps are positive
// along both directions (or exactly one of them, for the inverse), else 0.
uint8_t FillValue(Fill fill, int32_t x, int32_t y, std::mt19937* random) {
  // Positive taps of the half position sit at offsets -2, 0, 1, 3 (mod 8).
  auto positive = [](int32_t v) {
    // Coordinates start below zero, and % keeps the sign in C++, so the second modulo brings -3 to
    // 5. The accepted positions are those the positive taps meet for the sample at 3: its support
    // is 0 to 7, and offsets -2, 0, 1 and 3 fall on 1, 3, 4 and 6.
    const int32_t m = ((v % 8) + 8) % 8;
    return m == 1 || m == 3 || m == 4 || m == 6;
  };
  switch (fill) {
    case Fill::kRandom:
      return static_cast<uint8_t>((*random)());
    case Fill::kZero:
      return 0;
    case Fill::kMax:
      return 255;
    case Fill::kStripes:
      // Pairs of columns alternate and swap on the next row: in row 0, columns 2 and 3 are 255, in
      // row 1, columns 0 and 1. Division truncates towards zero, so column -1 joins columns 0 and
      // 1.
      return ((x / 2 + y) & 1) != 0 ? 255 : 0;
    case Fill::kSeparableExtreme:
      // A two-dimensional tap is the product of a horizontal and a vertical one, so it is positive
      // when both signs agree. Setting just those samples to 255 gives the largest sum, and the
      // inverse pattern gives the smallest.
      return positive(x) == positive(y) ? 255 : 0;
    case Fill::kSeparableExtremeInverse:
      return positive(x) == positive(y) ? 0 : 255;
  }
  return 0;
}

// Reference samples covering exactly the filter support of a w x h block:
// `before` columns/rows before it, `after` after it. The allocation ends at
// the last sample the plain kernel reads; the row stride is one larger than
// the support (odd for the even supports), so rows start misaligned.
class Source {
 public:
  Source(int32_t w, int32_t h, int32_t before, int32_t after, Fill fill, uint32_t seed)
      : stride_(w + before + after + 1), before_(before) {
    const int32_t rows = h + before + after;
    // The last row goes without the spare stride byte, so the vector ends at the last supported
    // sample. An 8x8 luma block with 3 before and 4 after has stride 16 and 15 rows, hence 14 * 16
    // + 15 = 239 bytes.
    bytes_.resize(static_cast<size_t>(rows - 1) * stride_ + (w + before + after));
    std::mt19937 random(seed);
    for (size_t i = 0; i < bytes_.size(); ++i) {
      // Coordinates are relative to the block, so the patterns keep the same phase whatever the
      // support. The extreme patterns depend on this: the sample at (3, 3) must see the aligned
      // taps.
      const int32_t x = static_cast<int32_t>(i % stride_) - before;
      const int32_t y = static_cast<int32_t>(i / stride_) - before;
      bytes_[i] = FillValue(fill, x, y, &random);
    }
  }
  // Points at sample (0, 0) of the block, with `before` rows and columns in front of it. The
  // pointer is into this object's vector, so the Source must outlive its use.
  const uint8_t* Block() const { return bytes_.data() + static_cast<size_t>(before_) * stride_ + before_; }
  int32_t Stride() const { return stride_; }

 private:
  int32_t stride_;
  int32_t before_;
  std::vector<uint8_t> bytes_;
};

// An output buffer, one element off its natural alignment, with guard
// elements all round the block.
template <typename T>
class Output {
 public:
  Output(int32_t w, int32_t h, int32_t stride, T guard) : stride_(stride), w_(w), h_(h), guard_(guard) {
    // Two guard rows go above the block and two below, and the extra element makes room for the
    // offset of one. The block area starts as guard values too, so a sample the kernel fails to
    // write shows up against the plain result whenever that differs from the guard.
    elems_.assign(static_cast<size_t>(h + 4) * stride + 1, guard);
  }
  // Skips the misaligning element, two guard rows and two guard columns. A stride of w + 5
  // therefore leaves three guards to the right of each row; with w equal to the stride the rows
  // touch, and the guards are those before and after the block.
  T* Block() { return elems_.data() + 1 + 2 * static_cast<size_t>(stride_) + 2; }
  int32_t Stride() const { return stride_; }
  const std::vector<T>& Elems() const { return elems_; }
  // True when no element outside the block changed.
  bool GuardsIntact() const {
    const size_t first = 1 + 2 * static_cast<size_t>(stride_) + 2;
    for (size_t i = 0; i < elems_.size(); ++i) {
      // The test i >= first has to come first: the subtraction is unsigned and would wrap for
      // elements ahead of the block. Past it, the quotient is the row and the remainder the column
      // relative to the block.
      const bool inside = i >= first && (i - first) / stride_ < static_cast<size_t>(h_) &&
                          (i - first) % stride_ < static_cast<size_t>(w_);
      if (!inside && elems_[i] != guard_) {
        return false;
      }
    }
    return true;
  }

 private:
  int32_t stride_;
  int32_t w_;
  int32_t h_;
  T guard_;
  std::vector<T> elems_;
};

std::string Where(const char* what, int32_t index, int32_t w, int32_t h, Fill fill) {
  return std::string(what) + " entry " + std::to_string(index) + " " + std::to_string(w) + "x" + std::to_string(h) +
         " fill " + std::to_string(static_cast<int>(fill));
}

// First-list intermediates as the decoder makes them, plus the 16-bit
// extremes.
std::vector<int16_t> FirstList(int32_t w, int32_t h, uint32_t seed) {
  // Only the first w columns of each row are replaced below; the others keep the guard value,
  // which is valid data to a kernel that reads too far but alters its result only if it is used.
  std::vector<int16_t> first(static_cast<size_t>(kScratchStride) * h, kGuard16);
  std::mt19937 random(seed);
  const int16_t extremes[] = {-32768, 32767, -8192, 0, 16383};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t r = random();
      // About one value in eight is an extreme and the rest lie in -8000..21999. The low three
      // bits choose between the two and the bits above them pick the extreme: r = 8 gives
      // extremes[1], which is 32767.
      first[static_cast<size_t>(y) * kScratchStride + x] =
          (r & 7) == 0 ? extremes[(r >> 3) % 5] : static_cast<int16_t>(static_cast<int32_t>(r % 30000) - 8000);
    }
  }
  return first;
}

// Every H.265 luma prediction block size, and odd sizes the plain kernels
// also take.
const int32_t kLumaSizes[][2] = {{4, 8},   {8, 4},   {8, 8},   {16, 16}, {12, 16}, {16, 12}, {4, 16}, {16, 4},
                                 {24, 32}, {32, 24}, {8, 32},  {32, 8},  {32, 32}, {48, 64}, {64, 48}, {16, 64},
                                 {64, 16}, {64, 64}, {1, 1},   {3, 5},   {7, 2},   {13, 9},  {20, 4},  {63, 1}};

TEST(InterNeon, LumaEntriesMatchPlainAtEveryFractionAndSize) {
  const Tables t;
  uint32_t seed = 1;
  for (int32_t index = 0; index < 16; ++index) {
    // Equal pointers would make the comparisons below pass without running any NEON code.
    ASSERT_NE(t.neon.inter.LumaInterPredFxn[index], t.plain.inter.LumaInterPredFxn[index]) << index;
    ASSERT_NE(t.neon.inter.LumaInterPredW16Fxn[index], t.plain.inter.LumaInterPredW16Fxn[index]) << index;
    for (const auto& size : kLumaSizes) {
      const int32_t w = size[0];
      const int32_t h = size[1];
      for (Fill fill : kFills) {
        // Small blocks run with random samples only, except 1x1, which the last condition lets
        // through with all fills. A 16x4 block, for instance, is tested once per entry and a 16x16
        // block six times.
        if (fill != Fill::kRandom && (w < 8 || h < 8) && w * h > 1) {
          continue;  // the patterns matter on full filter supports
        }
        // Three samples before and four after are the reach of the eight-tap luma filter. Every
        // entry gets this full border, including those with no fraction in one direction.
        const Source src(w, h, 3, 4, fill, seed++);
        const std::string at = Where("luma", index, w, h, fill);
        Output<uint8_t> want8(w, h, w + 5, kGuard8), got8(w, h, w + 5, kGuard8);
        t.plain.inter.LumaInterPredFxn[index](want8.Block(), want8.Stride(), src.Block(), src.Stride(), w, h);
        t.neon.inter.LumaInterPredFxn[index](got8.Block(), got8.Stride(), src.Block(), src.Stride(), w, h);
        // Checked ahead of the buffer comparison, which would also notice a changed guard, so that
        // the message tells a stray write from a wrong sample.
        ASSERT_TRUE(got8.GuardsIntact()) << at << ": 8-bit output written outside the block";
        ASSERT_EQ(got8.Elems(), want8.Elems()) << at << ": 8-bit output differs";
        Output<int16_t> want16(w, h, kScratchStride, kGuard16), got16(w, h, kScratchStride, kGuard16);
        t.plain.inter.LumaInterPredW16Fxn[index](want16.Block(), want16.Stride(), src.Block(), src.Stride(), w, h);
        t.neon.inter.LumaInterPredW16Fxn[index](got16.Block(), got16.Stride(), src.Block(), src.Stride(), w, h);
        ASSERT_TRUE(got16.GuardsIntact()) << at << ": 16-bit output written outside the block";
        ASSERT_EQ(got16.Elems(), want16.Elems()) << at << ": 16-bit output differs";
      }
    }
  }
}

TEST(InterNeon, SeparableExtremesReachTheClipAndTheSixteenBitEdges) {
  // The extreme neighbourhood must drive the half/half entries to their
  // limits, or the comparison above proves little about overflow.
  const Tables t;
  const Source high(8, 8, 3, 4, Fill::kSeparableExtreme, 1);
  const Source low(8, 8, 3, 4, Fill::kSeparableExtremeInverse, 1);
  Output<int16_t> outHigh(8, 8, kScratchStride, kGuard16), outLow(8, 8, kScratchStride, kGuard16);
  // Entry 10 is the half/half position. With H.265's half-sample taps the positive products sum to
  // 88 * 88 + 24 * 24 = 8320 per direction pair, so sample (3, 3) reaches 8320 * 255 >> 6 = 33150,
  // beyond 16 bits, and 24958 once 8192 is subtracted.
  t.neon.inter.LumaInterPredW16Fxn[10](outHigh.Block(), kScratchStride, high.Block(), high.Stride(), 8, 8);
  t.neon.inter.LumaInterPredW16Fxn[10](outLow.Block(), kScratchStride, low.Block(), low.Stride(), 8, 8);
  // Both starting values lie outside the 16-bit range, so the first sample replaces them.
  int32_t maxSeen = -65536, minSeen = 65536;
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      maxSeen = std::max<int32_t>(maxSeen, outHigh.Block()[y * kScratchStride + x]);
      minSeen = std::min<int32_t>(minSeen, outLow.Block()[y * kScratchStride + x]);
    }
  }
  EXPECT_GT(maxSeen, 32767 - 8192) << "the extreme pattern does not exceed 16 bits before the offset";
  // The inverse pattern leaves only negative products, 2 * 88 * 24 = 4224 of them by weight. That
  // gives -4224 * 255 >> 6 = -16830, and -25022 after the offset, well under this bound.
  EXPECT_LT(minSeen, -8192 - 4000) << "the inverse pattern does not reach far below the offset";
}

TEST(InterNeon, LumaBiEntriesMatchPlainForBothFirstListKinds) {
  const Tables t;
  const int32_t sizes[][2] = {{4, 8}, {8, 4}, {12, 16}, {16, 16}, {24, 32}, {64, 64}, {48, 64}, {3, 5}, {13, 2}};
  uint32_t seed = 100;
  for (int32_t index = 0; index < 16; ++index) {
    ASSERT_NE(t.neon.inter.LumaBiPredFxn[index], t.plain.inter.LumaBiPredFxn[index]) << index;
    for (const auto& size : sizes) {
      const int32_t w = size[0];
      const int32_t h = size[1];
      for (Fill fill : {Fill::kRandom, Fill::kMax, Fill::kSeparableExtreme}) {
        const Source src(w, h, 3, 4, fill, seed++);
        // Made once per source so that both values of is2D see the same data. The next seed is
        // used, which keeps these values from following the source's random sequence.
        const std::vector<int16_t> first = FirstList(w, h, seed++);
        for (int32_t is2D = 0; is2D < 2; ++is2D) {
          const std::string at = Where("luma bi", index, w, h, fill) + " is2D " + std::to_string(is2D);
          Output<uint8_t> want(w, h, w + 3, kGuard8), got(w, h, w + 3, kGuard8);
          // No stride is passed for the first list, so the kernels must assume one; FirstList lays
          // its rows out kScratchStride apart to agree with them.
          t.plain.inter.LumaBiPredFxn[index](want.Block(), want.Stride(), src.Block(), src.Stride(), first.data(), w,
                                             h, is2D);
          t.neon.inter.LumaBiPredFxn[index](got.Block(), got.Stride(), src.Block(), src.Stride(), first.data(), w, h,
                                            is2D);
          ASSERT_TRUE(got.GuardsIntact()) << at << ": written outside the block";
          ASSERT_EQ(got.Elems(), want.Elems()) << at << ": output differs";
        }
      }
    }
  }
}

// Chroma blocks of 4:2:0 prediction units (2 to 32 wide, AMP's 2, 6 and 12
// included) and a few odd ones.
const int32_t kChromaSizes[][2] = {{2, 4},  {4, 2},   {2, 8},   {6, 8},   {8, 6},   {12, 16}, {16, 12}, {4, 4},
                                   {8, 8},  {16, 16}, {24, 32}, {32, 24}, {32, 32}, {8, 32},  {32, 8},  {16, 4},
                                   {1, 1},  {3, 7},   {5, 3},   {9, 1},   {64, 64}};

// Runs every chroma slot (uni, 16-bit, bi) of one kind at one fraction pair.
void CheckChroma(const Tables& t, int32_t kind, int32_t xf, int32_t yf, int32_t w, int32_t h, Fill fill,
                 uint32_t seed) {
  // One sample before and two after are the reach of the four-tap chroma filter. The same source
  // then serves the uni, 16-bit and bi slots, so a failure in just one of them points to its
  // output stage.
  const Source src(w, h, 1, 2, fill, seed);
  const std::string at = "chroma kind " + std::to_string(kind) + " frac " + std::to_string(xf) + "," +
                         std::to_string(yf) + " " + std::to_string(w) + "x" + std::to_string(h) + " fill " +
                         std::to_string(static_cast<int>(fill));
  Output<uint8_t> want8(w, h, w + 7, kGuard8), got8(w, h, w + 7, kGuard8);
  t.plain.inter.ChromaInterPredFxn[kind](want8.Block(), want8.Stride(), src.Block(), src.Stride(), w, h, xf, yf);
  t.neon.inter.ChromaInterPredFxn[kind](got8.Block(), got8.Stride(), src.Block(), src.Stride(), w, h, xf, yf);
  ASSERT_TRUE(got8.GuardsIntact()) << at << ": uni output written outside the block";
  ASSERT_EQ(got8.Elems(), want8.Elems()) << at << ": uni output differs";
  Output<int16_t> want16(w, h, kScratchStride, kGuard16), got16(w, h, kScratchStride, kGuard16);
  t.plain.inter.ChromaInterPredW16Fxn[kind](want16.Block(), kScratchStride, src.Block(), src.Stride(), w, h, xf, yf);
  t.neon.inter.ChromaInterPredW16Fxn[kind](got16.Block(), kScratchStride, src.Block(), src.Stride(), w, h, xf, yf);
  ASSERT_TRUE(got16.GuardsIntact()) << at << ": 16-bit output written outside the block";
  ASSERT_EQ(got16.Elems(), want16.Elems()) << at << ": 16-bit output differs";
  // The shifted seed keeps the first list from being drawn from the same random sequence as the
  // source samples.
  const std::vector<int16_t> first = FirstList(w, h, seed + 7);
  Output<uint8_t> wantBi(w, h, w + 7, kGuard8), gotBi(w, h, w + 7, kGuard8);
  t.plain.inter.ChromaBiPredFxn[kind](wantBi.Block(), wantBi.Stride(), src.Block(), src.Stride(), first.data(), w, h,
                                      xf, yf);
  t.neon.inter.ChromaBiPredFxn[kind](gotBi.Block(), gotBi.Stride(), src.Block(), src.Stride(), first.data(), w, h, xf,
                                     yf);
  ASSERT_TRUE(gotBi.GuardsIntact()) << at << ": bi output written outside the block";
  ASSERT_EQ(gotBi.Elems(), wantBi.Elems()) << at << ": bi output differs";
}

TEST(InterNeon, ChromaEntriesMatchPlainAtEveryFractionPair) {
  const Tables t;
  uint32_t seed = 500;
  for (int32_t kind = 0; kind < 4; ++kind) {
    ASSERT_NE(t.neon.inter.ChromaInterPredFxn[kind], t.plain.inter.ChromaInterPredFxn[kind]) << kind;
    ASSERT_NE(t.neon.inter.ChromaInterPredW16Fxn[kind], t.plain.inter.ChromaInterPredW16Fxn[kind]) << kind;
    ASSERT_NE(t.neon.inter.ChromaBiPredFxn[kind], t.plain.inter.ChromaBiPredFxn[kind]) << kind;
    for (int32_t xf = 0; xf < 8; ++xf) {
      for (int32_t yf = 0; yf < 8; ++yf) {
        for (Fill fill : {Fill::kRandom, Fill::kStripes, Fill::kMax}) {
          // A width of 12 is no power of two, so a kernel working in groups of eight has a
          // remainder to handle. The size stays fixed here because all 64 fraction pairs are
          // tried; the next test varies it.
          CheckChroma(t, kind, xf, yf, 12, 6, fill, seed++);
          // A failed ASSERT inside CheckChroma returns only from that helper. Without this check
          // the loops would go on and repeat the failure for the remaining cases.
          if (HasFatalFailure()) {
            return;
          }
        }
      }
    }
  }
}

TEST(InterNeon, ChromaEntriesWriteExactlyTheBlockAtEverySize) {
  const Tables t;
  uint32_t seed = 900;
  // These cover no fraction, a fraction in one direction, in the other, and in both. Few pairs are
  // enough because this test is about block edges and each pair is multiplied by the whole size
  // list.
  const int32_t fractions[][2] = {{0, 0}, {1, 0}, {0, 7}, {3, 5}, {4, 4}, {7, 1}};
  for (int32_t kind = 0; kind < 4; ++kind) {
    for (const auto& frac : fractions) {
      for (const auto& size : kChromaSizes) {
        for (Fill fill : {Fill::kRandom, Fill::kStripes}) {
          CheckChroma(t, kind, frac[0], frac[1], size[0], size[1], fill, seed++);
          if (HasFatalFailure()) {
            return;
          }
        }
      }
    }
  }
}

// Intermediates over the whole 16-bit range, with the extremes sprinkled in.
std::vector<int16_t> Intermediates(int32_t h, uint32_t seed) {
  // All 64 columns are filled, also those beyond the block's width, so a kernel that used a
  // neighbour by mistake would pick up arbitrary values.
  std::vector<int16_t> v(static_cast<size_t>(kScratchStride) * h);
  std::mt19937 random(seed);
  const int16_t extremes[] = {-32768, 32767, -8192, 24575, 0, 16320};
  for (int16_t& e : v) {
    const uint32_t r = random();
    // One value in four is an extreme, chosen by the bits above the low two. Otherwise the cast
    // keeps the low 16 bits of r, which spreads the values over negative and positive numbers.
    e = (r & 3) == 0 ? extremes[(r >> 2) % 6] : static_cast<int16_t>(r);
  }
  return v;
}

TEST(WeightedNeon, UniAndBiMatchPlainWithWeightsAndOffsetsAtTheirLimits) {
  const Tables t;
  ASSERT_NE(t.neon.WeightedPredLuma, t.plain.WeightedPredLuma);
  ASSERT_NE(t.neon.WeightedBiPredLuma, t.plain.WeightedBiPredLuma);
  ASSERT_NE(t.neon.WeightedPredChroma, t.plain.WeightedPredChroma);
  ASSERT_NE(t.neon.WeightedBiPredChroma, t.plain.WeightedBiPredChroma);
  const int32_t weights[] = {-128, -1, 0, 1, 64, 127, 255};
  const int32_t offsets[] = {-128, 0, 127};
  const int32_t sizes[][2] = {{64, 64}, {12, 16}, {6, 8}, {2, 4}, {3, 1}};
  uint32_t seed = 2000;
  // Denominator -6 is log2WD 0, the kernel's unshifted form.
  for (int32_t denominator = -6; denominator <= 7; denominator = denominator == -6 ? 0 : denominator + 1) {
    for (int32_t wi = 0; wi < 7; ++wi) {
      for (int32_t oi = 0; oi < 3; ++oi) {
        for (const auto& size : sizes) {
          const int32_t w = size[0];
          const int32_t h = size[1];
          const std::vector<int16_t> s0 = Intermediates(h, seed++);
          const std::vector<int16_t> s1 = Intermediates(h, seed++);
          const int32_t weight = weights[wi];
          // The second weight and offset are rotated through the same lists so that the two
          // predictions differ: weight -128 is paired with 1, and offset 127 with -128. Equal
          // pairs could hide swapped arguments.
          const int32_t weight1 = weights[(wi + 3) % 7];
          const int32_t offset = offsets[oi];
          const int32_t offset1 = offsets[(oi + 1) % 3];
          // Bit 0 is the flag of the first prediction and bit 1 that of the second, so four rounds
          // cover the combinations for the bi entry. The uni entry takes bit 0 alone and sees each
          // of its cases twice.
          for (int32_t is2D = 0; is2D < 4; ++is2D) {
            const std::string at = "denominator " + std::to_string(denominator) + " weight " +
                                   std::to_string(weight) + " offset " + std::to_string(offset) + " " +
                                   std::to_string(w) + "x" + std::to_string(h) + " is2D " + std::to_string(is2D);
            Output<uint8_t> want(w, h, w + 9, kGuard8), got(w, h, w + 9, kGuard8);
            t.plain.WeightedPredLuma(denominator, weight, offset, want.Block(), want.Stride(), s0.data(),
                                     kScratchStride, w, h, is2D & 1);
            t.neon.WeightedPredLuma(denominator, weight, offset, got.Block(), got.Stride(), s0.data(),
                                    kScratchStride, w, h, is2D & 1);
            ASSERT_TRUE(got.GuardsIntact()) << at << ": uni written outside the block";
            ASSERT_EQ(got.Elems(), want.Elems()) << at << ": uni output differs";
            // The unshifted form belongs to the uni entry, so the bi entry is run from denominator
            // 0 on.
            if (denominator < 0) {
              continue;
            }
            Output<uint8_t> wantBi(w, h, w + 9, kGuard8), gotBi(w, h, w + 9, kGuard8);
            t.plain.WeightedBiPredLuma(denominator, weight, weight1, offset, offset1, wantBi.Block(),
                                       wantBi.Stride(), s0.data(), s1.data(), kScratchStride, w, h, is2D & 1,
                                       is2D >> 1);
            t.neon.WeightedBiPredLuma(denominator, weight, weight1, offset, offset1, gotBi.Block(), gotBi.Stride(),
                                      s0.data(), s1.data(), kScratchStride, w, h, is2D & 1, is2D >> 1);
            ASSERT_TRUE(gotBi.GuardsIntact()) << at << ": bi written outside the block";
            ASSERT_EQ(gotBi.Elems(), wantBi.Elems()) << at << " weight1 " << weight1 << ": bi output differs";
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Deblocking. An edge unit is 8 lines of 8 samples across a vertical or
// horizontal edge (4 for chroma), with lines built to reach each decision:
// flat sides with a step (strong), gentle slopes (weak, with or without the
// second samples), noise (off).

enum class Line { kFlatStep, kSlope, kRamp, kNoise };

struct EdgeCase {
  Line shape;
  int32_t beta[2];
  int32_t tc[2];
  int32_t noP[2];
  int32_t noQ[2];
};

// Eight samples p3..q3 of one line.
void MakeLine(Line shape, std::mt19937* random, uint8_t* out) {
  const int32_t base = static_cast<int32_t>((*random)() % 256);
  // Gives -20 to 20, so the Q side may be brighter or darker than the P side. The shapes scale it
  // down as they need.
  const int32_t step = static_cast<int32_t>((*random)() % 41) - 20;
  for (int32_t i = 0; i < 8; ++i) {
    int32_t v = base;
    switch (shape) {
      case Line::kFlatStep:
        // Samples 0 to 3 are the P side and 4 to 7 the Q side. Noise of at most 1 keeps each side
        // nearly flat, which strong filtering requires.
        v = base + (i >= 4 ? step : 0) + static_cast<int32_t>((*random)() % 2);
        break;
      case Line::kSlope:
        // The integer division leaves a slope of -4 to 4 per sample. A step of 17 gives 3, which
        // puts sample 0 at base - 12 and sample 7 at base + 9 before the noise.
        v = base + (i - 4) * (step / 5) + static_cast<int32_t>((*random)() % 3);
        break;
      case Line::kRamp:
        v = base + (i >= 4 ? step / 2 : 0) + static_cast<int32_t>((*random)() % 7) - 3;
        break;
      case Line::kNoise:
        v = static_cast<int32_t>((*random)() % 256);
        break;
    }
    // Base plus step can leave the 8-bit range, and a bare cast would wrap it: base 250 with step
    // 20 would come out as 14 and turn a small step into a huge one.
    out[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
}

// A plane holding one edge unit: `across` samples each side of the edge on
// 8 lines; the allocation starts and ends exactly at the samples the plain
// kernel reads. The stride leaves guard bytes between the lines.
class EdgePlane {
 public:
  EdgePlane(bool vertical, int32_t side, int32_t stride) : vertical_(vertical), side_(side), stride_(stride) {
    // Counts up to the last sample of the last line, without the rest of its stride. A luma unit
    // with side 4 and stride 13 takes 7 * 13 + 8 = 99 bytes in either direction; a chroma unit
    // with side 2 and stride 11 takes 81 for a vertical edge and 41 for a horizontal one.
    const size_t size = vertical ? static_cast<size_t>(7) * stride + 2 * side
                                 : static_cast<size_t>(2 * side - 1) * stride + 8;
    bytes_.assign(size, kGuard8);
  }
  uint8_t* Q0() { return bytes_.data() + (vertical_ ? side_ : static_cast<size_t>(side_) * stride_); }
  int32_t Stride() const { return stride_; }
  // Sample i (0 = farthest on the P side) of line `line`.
  uint8_t& At(int32_t line, int32_t i) {
    // Swapping the two steps lets the tests fill and inspect both edge directions with the same
    // code. They are signed because i - side_ is negative on the P side: for a vertical edge with
    // side 4 and stride 13, At(2, 3) is Q0() + 26 - 1.
    const ptrdiff_t across = vertical_ ? 1 : stride_;
    const ptrdiff_t along = vertical_ ? stride_ : 1;
    return Q0()[line * along + (i - side_) * across];
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  bool vertical_;
  int32_t side_;
  int32_t stride_;
  std::vector<uint8_t> bytes_;
};

std::vector<EdgeCase> LumaCases() {
  std::vector<EdgeCase> cases;
  const int32_t betas[] = {0, 6, 18, 38, 64};
  const int32_t tcs[] = {0, 1, 4, 13, 24, 300, -3};
  const Line shapes[] = {Line::kFlatStep, Line::kSlope, Line::kRamp, Line::kNoise};
  int32_t n = 0;
  for (Line shape : shapes) {
    for (int32_t beta : betas) {
      for (int32_t tc : tcs) {
        // Protection and per-segment parameters vary with the case number.
        const int32_t tc1 = (n % 3 == 0) ? tcs[(n / 3) % 7] : tc;
        const int32_t beta1 = (n % 4 == 1) ? betas[(n / 4) % 5] : beta;
        // The moduli 5, 7 and 6 drift against each other, so protection falls on different shapes
        // and limits, alone or combined. Case 1 protects Q in the second half, case 2 protects P
        // in the first.
        cases.push_back({shape, {beta, beta1}, {tc, tc1}, {n % 5 == 2, n % 7 == 3}, {n % 6 == 4, n % 5 == 1}});
        ++n;
      }
    }
  }
  return cases;
}

// Which filter the plain kernel applied to a segment, seen from its output.
enum Applied { kOff, kWeakOnlyNearest, kWeakBoth, kStrong, kAppliedCount };

TEST(DeblockNeon, LumaEdgesMatchPlainOnEveryDecisionPath) {
  const Tables t;
  ASSERT_NE(t.neon.DeblockLumaVer, t.plain.DeblockLumaVer);
  ASSERT_NE(t.neon.DeblockLumaHor, t.plain.DeblockLumaHor);
  int32_t seen[kAppliedCount] = {};
  uint32_t seed = 3000;
  for (int32_t repeat = 0; repeat < 12; ++repeat) {
    for (const EdgeCase& c : LumaCases()) {
      for (int32_t vertical = 0; vertical < 2; ++vertical) {
        std::mt19937 random(seed++);
        // The third plane keeps the unfiltered samples. The kernels work in place, so without it
        // there would be nothing to tell which samples the filter changed.
        EdgePlane want(vertical != 0, 4, 13), got(vertical != 0, 4, 13), before(vertical != 0, 4, 13);
        for (int32_t line = 0; line < 8; ++line) {
          uint8_t samples[8];
          MakeLine(line % 4 == 2 && repeat % 3 == 0 ? Line::kNoise : c.shape, &random, samples);
          for (int32_t i = 0; i < 8; ++i) {
            want.At(line, i) = got.At(line, i) = before.At(line, i) = samples[i];
          }
        }
        const std::string at = std::string(vertical != 0 ? "vertical" : "horizontal") + " shape " +
                               std::to_string(static_cast<int>(c.shape)) + " beta " + std::to_string(c.beta[0]) +
                               "/" + std::to_string(c.beta[1]) + " tc " + std::to_string(c.tc[0]) + "/" +
                               std::to_string(c.tc[1]) + " noP " + std::to_string(c.noP[0]) +
                               std::to_string(c.noP[1]) + " noQ " + std::to_string(c.noQ[0]) +
                               std::to_string(c.noQ[1]);
        if (vertical != 0) {
          t.plain.DeblockLumaVer(want.Q0(), want.Stride(), c.beta, c.tc, c.noP, c.noQ);
          t.neon.DeblockLumaVer(got.Q0(), got.Stride(), c.beta, c.tc, c.noP, c.noQ);
        } else {
          t.plain.DeblockLumaHor(want.Q0(), want.Stride(), c.beta, c.tc, c.noP, c.noQ);
          t.neon.DeblockLumaHor(got.Q0(), got.Stride(), c.beta, c.tc, c.noP, c.noQ);
        }
        ASSERT_EQ(got.Bytes(), want.Bytes()) << at << ": filtered samples differ (or bytes outside the unit)";
        // Each half is classified from the plain output alone, by how far from the edge a sample
        // changed. Samples 3 and 4 touch the edge, 2 and 5 are the second ones and 1 and 6 the
        // third.
        for (int32_t k = 0; k < 2; ++k) {
          bool nearest = false, second = false, third = false;
          for (int32_t line = 4 * k; line < 4 * k + 4; ++line) {
            nearest = nearest || want.At(line, 3) != before.At(line, 3) || want.At(line, 4) != before.At(line, 4);
            second = second || want.At(line, 2) != before.At(line, 2) || want.At(line, 5) != before.At(line, 5);
            third = third || want.At(line, 1) != before.At(line, 1) || want.At(line, 6) != before.At(line, 6);
          }
          // The farthest change decides, because strong filtering also alters the nearer samples.
          // Only strong filtering touches the third ones.
          ++seen[third ? kStrong : (second ? kWeakBoth : (nearest ? kWeakOnlyNearest : kOff))];
        }
      }
    }
  }
  // These counts show that the inputs reached each kind of filtering; with every edge left alone,
  // the comparisons above would pass and prove nothing.
  EXPECT_GT(seen[kOff], 0) << "no segment left unfiltered";
  EXPECT_GT(seen[kWeakOnlyNearest], 0) << "no weak filtering of only the nearest samples";
  EXPECT_GT(seen[kWeakBoth], 0) << "no weak filtering of the second samples";
  EXPECT_GT(seen[kStrong], 0) << "no strong filtering";
}

TEST(DeblockNeon, ChromaEdgesMatchPlainForEveryTcAndProtection) {
  const Tables t;
  ASSERT_NE(t.neon.DeblockChromaVer, t.plain.DeblockChromaVer);
  ASSERT_NE(t.neon.DeblockChromaHor, t.plain.DeblockChromaHor);
  const int32_t tcs[] = {-2, 0, 1, 3, 10, 25, 200};
  uint32_t seed = 7000;
  int32_t changed = 0;
  for (int32_t tc0 : tcs) {
    for (int32_t tc1 : tcs) {
      for (int32_t protection = 0; protection < 16; ++protection) {
        for (int32_t vertical = 0; vertical < 2; ++vertical) {
          std::mt19937 random(seed++);
          EdgePlane want(vertical != 0, 2, 11), got(vertical != 0, 2, 11);
          const bool extreme = (protection & 3) == 3;
          for (int32_t line = 0; line < 8; ++line) {
            for (int32_t i = 0; i < 4; ++i) {
              const uint8_t v = extreme ? static_cast<uint8_t>(i < 2 ? 0 : 255)
                                        : static_cast<uint8_t>(random() % (line < 4 ? 256 : 24) + 100 * (i >= 2));
              want.At(line, i) = got.At(line, i) = v;
            }
          }
          const int32_t tc[2] = {tc0, tc1};
          // The four bits of protection are P and Q of the first half, then P and Q of the second.
          // Protection 6 sets noQ[0] and noP[1] and leaves the other two clear.
          const int32_t noP[2] = {protection & 1, (protection >> 2) & 1};
          const int32_t noQ[2] = {(protection >> 1) & 1, (protection >> 3) & 1};
          const std::vector<uint8_t> before = want.Bytes();
          if (vertical != 0) {
            t.plain.DeblockChromaVer(want.Q0(), want.Stride(), tc, noP, noQ);
            t.neon.DeblockChromaVer(got.Q0(), got.Stride(), tc, noP, noQ);
          } else {
            t.plain.DeblockChromaHor(want.Q0(), want.Stride(), tc, noP, noQ);
            t.neon.DeblockChromaHor(got.Q0(), got.Stride(), tc, noP, noQ);
          }
          ASSERT_EQ(got.Bytes(), want.Bytes())
              << (vertical != 0 ? "vertical" : "horizontal") << " tc " << tc0 << "/" << tc1 << " protection "
              << protection << ": filtered samples differ (or bytes outside the unit)";
          // Counts the edge units the plain kernel altered, out of 7 * 7 * 16 * 2 = 1568. Units
          // with nonpositive tc or full protection are expected to stay as they were.
          changed += want.Bytes() != before ? 1 : 0;
        }
      }
    }
  }
  EXPECT_GT(changed, 100) << "too few chroma edges were filtered to show anything";
}

// Prediction and deblocking run per block: the NEON slots take no heap,
// first call included.
TEST(InterDeblockNeon, SlotsAllocateNothing) {
  const Tables t;
  std::vector<uint8_t> plane(static_cast<size_t>(160) * 100, 90);
  std::vector<int16_t> s0(static_cast<size_t>(kScratchStride) * 64, 3000);
  std::vector<int16_t> s1(s0.size(), -200);
  uint8_t* block = plane.data() + 8 * 160 + 8;
  // The reference starts at row 20, column 80. With the luma border a 64x64 block reads rows 17 to
  // 87 and columns 77 to 147, which lies inside the 160x100 plane and clear of the destination,
  // whose columns end at 71.
  const uint8_t* ref = plane.data() + 20 * 160 + 80;
  const int32_t beta[2] = {38, 38};
  const int32_t tc[2] = {6, 6};
  const int32_t no[2] = {0, 0};
  // Opened after the tables and buffers exist, so that their own allocations are not counted.
  // Anything added below this line must not allocate either.
  rtc_testing::AllocScope scope;
  for (int32_t i = 0; i < 16; ++i) {
    t.neon.inter.LumaInterPredFxn[i](block, 160, ref, 160, 64, 64);
    // Writes the 64x64 samples that fill s0 exactly; the weighted calls further down then read
    // them as their first prediction.
    t.neon.inter.LumaInterPredW16Fxn[i](s0.data(), kScratchStride, ref, 160, 64, 64);
    t.neon.inter.LumaBiPredFxn[i](block, 160, ref, 160, s1.data(), 64, 64, 1);
  }
  for (int32_t kind = 0; kind < 4; ++kind) {
    t.neon.inter.ChromaInterPredFxn[kind](block, 160, ref, 160, 32, 32, 3, 5);
    t.neon.inter.ChromaInterPredW16Fxn[kind](s0.data(), kScratchStride, ref, 160, 32, 32, 3, 5);
    t.neon.inter.ChromaBiPredFxn[kind](block, 160, ref, 160, s1.data(), 32, 32, 3, 5);
  }
  t.neon.WeightedPredLuma(6, 70, 3, block, 160, s0.data(), kScratchStride, 64, 64, 1);
  t.neon.WeightedBiPredChroma(6, 70, 50, 3, -2, block, 160, s0.data(), s1.data(), kScratchStride, 32, 32, 0, 0);
  t.neon.DeblockLumaVer(block + 8, 160, beta, tc, no, no);
  t.neon.DeblockLumaHor(block + 8 * 160, 160, beta, tc, no, no);
  t.neon.DeblockChromaVer(block + 8, 160, tc, no, no);
  t.neon.DeblockChromaHor(block + 8 * 160, 160, tc, no, no);
  // Only the allocation count matters here. The output samples are not looked at, which is why
  // overlapping destinations among the calls do no harm.
  EXPECT_EQ(scope.Count(), 0u) << "a NEON prediction or deblocking slot allocated";
}

}  // namespace qz265d_inter_deblock_neon_test
