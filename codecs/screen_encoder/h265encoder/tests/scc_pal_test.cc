// Palette pieces on their own: the bypass binarisations of the palette
// syntax (truncated binary indices, order-3 Exp-Golomb escapes), escape
// quantisation, and the runs along the traverse scan.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/cabac.h"
#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/h265encoder/scc_pal.h"

namespace qze {
namespace {

// A CTU context bound to an estimation engine: bypass bins add exactly one
// bit each.
struct Estimator {
  std::unique_ptr<CtuEncodeContext> ctu{new (std::nothrow) CtuEncodeContext()};
  CabacEngine engine{};
  uint8_t ctx[kNumCtxModels] = {};
  Estimator() {
    ctu->binding.engine = &engine;
    ctu->binding.ctxModels = ctx;
    ctu->binding.bitstream = nullptr;
  }
  uint64_t Bins() const { return engine.fracBits / 32768; }
  void Reset() { engine.fracBits = 0; }
};

TEST(SccPaletteBinarisation, IndicesUseTruncatedBinaryCodes) {
  struct Case {
    uint32_t value, symbols;
    uint64_t bins;
  };
  const Case cases[] = {
      {0, 1, 0},  // one symbol: nothing to send
      {0, 2, 1},  {1, 2, 1}, {0, 5, 2}, {2, 5, 2}, {3, 5, 3}, {4, 5, 3},
      {0, 64, 6}, {63, 64, 6}, {0, 63, 5}, {62, 63, 6},
  };
  Estimator e;
  for (const Case& c : cases) {
    e.Reset();
    WriteTruncBinCode(e.ctu.get(), c.value, c.symbols);
    EXPECT_EQ(e.Bins(), c.bins) << "value " << c.value << " of " << c.symbols;
  }
}

TEST(SccPaletteBinarisation, EscapesUseThirdOrderExpGolomb) {
  struct Case {
    uint32_t level;
    uint64_t bins;
  };
  const Case cases[] = {{0, 4}, {7, 4}, {8, 6}, {23, 6}, {24, 8}, {55, 8}, {56, 10}, {119, 10}, {120, 12}, {247, 12}, {255, 14}};
  Estimator e;
  for (const Case& c : cases) {
    e.Reset();
    WriteEpExGolomb(&e.ctu->binding, c.level, 3);
    EXPECT_EQ(e.Bins(), c.bins) << "escape level " << c.level;
  }
}

TEST(SccPaletteEscapes, ReconstructionStaysWithinHalfAStep) {
  for (int32_t qp : {4, 12, 22, 32, 37, 45}) {
    // The quantiser step at qp, in samples.
    const double step = 0.625 * std::pow(2.0, qp / 6.0);
    for (int32_t x = 0; x < 256; ++x) {
      const uint8_t level = QuantizeEscape(x, qp);
      const int32_t r = ReconstructEscape(level, qp);
      EXPECT_LE(std::abs(r - x), step / 2 + 1) << "sample " << x << " at QP " << qp;
    }
  }
  // At the finest QPs a bright sample's level would pass 8 bits: it is kept
  // to 255, as a decoder keeps only the low byte, and the reconstruction
  // follows the kept level.
  EXPECT_EQ(QuantizeEscape(255, 0), 255);
  EXPECT_EQ(ReconstructEscape(255, 0), (255 * 40 + 32) >> 6);
}

TEST(SccPaletteRuns, RunsFollowTheTraverseScan) {
  // 8x8 map: the top half index 0, the bottom half index 1, except one
  // escape in row 5.
  const int32_t n = 8;
  std::vector<int16_t> map(64, 0);
  for (int32_t m = 32; m < 64; ++m) map[m] = 1;
  map[5 * 8 + 3] = kPaletteEscape;
  std::vector<uint8_t> copy(64, 0xFF);
  std::vector<uint16_t> length(64, 0xFFFF);
  BuildPaletteRuns(map.data(), n, copy.data(), length.data());
  // Scan position 0: an index run over the top four rows.
  EXPECT_EQ(copy[0], 0);
  EXPECT_EQ(length[0], 31);
  // Row 4 (scan 32..39) starts a run of index 1 through row 4 and row 5 up
  // to the escape: row 5 runs right to left, so the escape at column 3 is
  // scan position 40 + 4.
  EXPECT_EQ(copy[32], 0);
  EXPECT_EQ(length[32], 11) << "the index-1 run ends before the escape";
  EXPECT_EQ(copy[44], 0) << "an escape under a non-escape starts an index run";
  EXPECT_EQ(length[44], 0);
  // After the escape the rest of the map is index 1: one index run to the
  // end beats the copy-above run, which the escape above cuts short in
  // row 6.
  EXPECT_EQ(copy[45], 0);
  EXPECT_EQ(length[45], 63 - 45);
}

}  // namespace
}  // namespace qze
