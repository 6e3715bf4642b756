// Taking over an enclosing palette CU's map: which CU may serve as the
// source (geometry, completion, non-empty palette, stale sources of other
// nodes), and the window copied out of it, plain or transposed, with its
// indices renumbered in order of first appearance.
#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/h265encoder/scc_pal_reuse.h"

namespace scc_pal_reuse_test {
namespace {

using qze::CtuEncodeContext;
using qze::CuContext;
using qze::PaletteCuData;

// A palette CU record of the given depth at picture position (x, y).
struct PalCu {
  std::unique_ptr<CuContext> cu{new (std::nothrow) CuContext()};
  std::unique_ptr<PaletteCuData> pal{new (std::nothrow) PaletteCuData()};
  PalCu(int32_t depth, int32_t x, int32_t y) {
    cu->depth = static_cast<uint8_t>(depth);
    // Depth counts halvings of a 64x64 CTU: depth 1 is 32x32, depth 2 is 16x16 and depth 3 is 8x8.
    cu->width = 64 >> depth;
    cu->height = cu->width;
    cu->pelX = x;
    cu->pelY = y;
    // The CU record only points at the palette data; both are owned here, so a PalCu has to
    // outlive every use of its CU.
    cu->pal = pal.get();
  }
};

struct Ctu {
  std::unique_ptr<CtuEncodeContext> ctx{new (std::nothrow) CtuEncodeContext()};
};

// A completed source palette of `size` colours at (x, y).
void MakeSource(Ctu* ctu, PalCu* src, int32_t size, bool done) {
  src->pal->size = size;
  src->pal->palDone = done ? 1 : 0;
  // No size is passed: the CU record itself tells a 16x16 source from a 32x32 one. Palette size
  // and completion are set first, so the source is in its final state when it is recorded.
  qze::RecordLastPalCu(ctu->ctx.get(), src->cu.get());
}

TEST(SccPaletteReuse, SourceFollowsDepthGeometryAndCompletion) {
  struct Case {
    const char* name;
    // The flag for completion is separate from the one for presence, because an unfinished 16x16
    // and a missing one lead to different results.
    bool have16, done16;  // last 16x16 palette CU at (s16x, s16y)
    int32_t s16x, s16y;
    bool have32, done32;  // last 32x32 palette CU at (32, 32)
    int32_t size32;
    int32_t depth, x, y;  // the CU tried
    int32_t want;
  };
  // Containment is half-open and tested on both sides. A 16x16 at (32, 32) covers 32 to 47, so an
  // 8x8 at x = 48 is just outside; one at (40, 40) before a source at (48, 48) has negative
  // offsets and must fail as well. The 32x32 serves an 8x8 only through a recorded but unfinished
  // 16x16 around it: with no 16x16 recorded the result is none, even though the 32x32 is complete
  // and contains the block.
  const Case cases[] = {
      {"8x8 inside a completed 16x16", true, true, 48, 32, true, true, 5, 3, 56, 40, qze::kPalReuseFrom16x16},
      {"8x8 at the 16x16's corner", true, true, 48, 32, true, true, 5, 3, 48, 32, qze::kPalReuseFrom16x16},
      {"8x8 right of the 16x16", true, true, 32, 32, true, true, 5, 3, 48, 32, qze::kPalReuseNone},
      {"8x8 below the 16x16", true, true, 32, 32, true, true, 5, 3, 40, 48, qze::kPalReuseNone},
      {"8x8 up-left of a stale 16x16", true, true, 48, 48, true, true, 5, 3, 40, 40, qze::kPalReuseNone},
      {"8x8 under an unfinished 16x16 takes the 32x32", true, false, 48, 32, true, true, 5, 3, 56, 40,
       qze::kPalReuseFrom32x32},
      {"8x8 under an unfinished 16x16, 32x32 unfinished", true, false, 48, 32, true, false, 5, 3, 56, 40,
       qze::kPalReuseNone},
      {"8x8 with no 16x16 at all", false, false, 0, 0, true, true, 5, 3, 56, 40, qze::kPalReuseNone},
      {"16x16 inside a completed 32x32", false, false, 0, 0, true, true, 5, 2, 48, 48, qze::kPalReuseFrom32x32},
      {"16x16 outside the 32x32", false, false, 0, 0, true, true, 5, 2, 64, 32, qze::kPalReuseNone},
      {"16x16 left of the 32x32", false, false, 0, 0, true, true, 5, 2, 16, 32, qze::kPalReuseNone},
      {"16x16 inside an empty 32x32", false, false, 0, 0, true, true, 0, 2, 48, 48, qze::kPalReuseNone},
      {"16x16 under an unfinished 32x32", false, false, 0, 0, true, false, 5, 2, 32, 32, qze::kPalReuseNone},
      {"32x32 never reuses", false, false, 0, 0, true, true, 5, 1, 32, 32, qze::kPalReuseNone},
  };
  for (const Case& c : cases) {
    Ctu ctu;
    // Both sources are cleared before the case records its own, so a case without a 16x16 really
    // has none.
    qze::ResetPalReuseMemory(ctu.ctx.get());
    PalCu s32(1, 32, 32);
    PalCu s16(2, c.s16x, c.s16y);
    if (c.have32) MakeSource(&ctu, &s32, c.size32, c.done32);
    // The 16x16 has a non-empty palette in every case, so only its position and completion can
    // rule it out.
    if (c.have16) MakeSource(&ctu, &s16, 4, c.done16);
    PalCu cu(c.depth, c.x, c.y);
    EXPECT_EQ(qze::JudgeLastCuPltAvail(ctu.ctx.get(), cu.cu.get()), c.want) << c.name;
  }
}

TEST(SccPaletteReuse, ResetForgetsTheSources) {
  Ctu ctu;
  PalCu s32(1, 0, 0);
  MakeSource(&ctu, &s32, 3, true);
  PalCu cu(2, 16, 16);
  // Checked before the reset so that the final result can only come from the reset and not from a
  // source that was unusable all along.
  ASSERT_EQ(qze::JudgeLastCuPltAvail(ctu.ctx.get(), cu.cu.get()), qze::kPalReuseFrom32x32);
  qze::ResetPalReuseMemory(ctu.ctx.get());
  EXPECT_EQ(qze::JudgeLastCuPltAvail(ctu.ctx.get(), cu.cu.get()), qze::kPalReuseNone)
      << "a 32x32 of the previous node still served as a source after the reset";
}

// A 32x32 source whose raster map holds index (x / 4 + 3 * (y / 8)) % 9,
// with an escape on every 7th sample of the diagonal; colour of entry i is
// (10 i, 20 + i, 30 + i).
void FillSource(PalCu* src, bool transposed) {
  PaletteCuData* pal = src->pal.get();
  pal->size = 9;
  for (int32_t i = 0; i < 9; ++i) {
    // Each entry differs from the others in all three components, so one wrongly renumbered index
    // shows up as a colour mismatch.
    pal->entry[0][i] = static_cast<uint8_t>(10 * i);
    pal->entry[1][i] = static_cast<uint8_t>(20 + i);
    pal->entry[2][i] = static_cast<uint8_t>(30 + i);
  }
  pal->transpose = transposed ? 1 : 0;
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      int16_t v = static_cast<int16_t>((x / 4 + 3 * (y / 8)) % 9);
      // Escapes land at 0, 7, 14, 21 and 28 on the diagonal. An escape is not a palette index and
      // must pass through the renumbering untouched.
      if (x == y && x % 7 == 0) v = qze::kPaletteEscape;
      // The map is stored in scan order: a transposed palette lays out columns one after another,
      // so sample (x, y) is at x * 32 + y instead of y * 32 + x.
      pal->indexMap[transposed ? x * 32 + y : y * 32 + x] = v;
    }
  }
  pal->palDone = 1;
}

TEST(SccPaletteReuse, WindowKeepsColoursScanAndEscapesOfTheSource) {
  struct Case {
    const char* name;
    bool transposed;
    int32_t depth, dx, dy;
  };
  const Case cases[] = {
      {"8x8 at the corner", false, 3, 0, 0},          {"8x8 at (24, 8)", false, 3, 24, 8},
      {"8x8 at (8, 24), transposed", true, 3, 8, 24}, {"16x16 at (16, 0)", false, 2, 16, 0},
      {"16x16 at (0, 16), transposed", true, 2, 0, 16}, {"16x16 at (16, 16), transposed", true, 2, 16, 16},
  };
  for (const Case& c : cases) {
    Ctu ctu;
    qze::ResetPalReuseMemory(ctu.ctx.get());
    // A source away from the origin makes the copy subtract the source position; at (0, 0) a
    // missing subtraction would go unnoticed.
    PalCu src(1, 64, 128);
    FillSource(&src, c.transposed);
    qze::RecordLastPalCu(ctu.ctx.get(), src.cu.get());
    if (c.depth == 3) {
      // The 8x8 reaches the 32x32 through an unfinished 16x16.
      PalCu s16(2, 64 + (c.dx & ~15), 128 + (c.dy & ~15));
      // Its completion flag is never set, which is what lets the 32x32 be considered. Clearing the
      // low four bits gives the 16x16 around the window: dx = 24 becomes 16.
      qze::RecordLastPalCu(ctu.ctx.get(), s16.cu.get());
    }
    PalCu cu(c.depth, 64 + c.dx, 128 + c.dy);
    ASSERT_EQ(qze::MapPalIndexPerPixelFromLastCuOrCu32(ctu.ctx.get(), cu.cu.get(), qze::kPalReuseFrom32x32), 0)
        << c.name;
    const PaletteCuData* got = cu.pal.get();
    const PaletteCuData* from = src.pal.get();
    EXPECT_EQ(got->transpose, from->transpose) << c.name << ": the scan direction was not inherited";
    EXPECT_EQ(got->mapReused, 1) << c.name;
    const int32_t n = cu.cu->width;
    // Holds the next index that has not appeared yet. An index may repeat an earlier one or equal
    // this value, but not skip ahead: 0 0 1 0 2 passes, 0 2 fails at the 2. The walk follows
    // storage order, so a transposed map is numbered column by column.
    int32_t seen = 0;
    for (int32_t m = 0; m < n * n; ++m) {
      const int16_t v = got->indexMap[m];
      if (v == qze::kPaletteEscape) continue;
      ASSERT_LE(v, seen) << c.name << ": index " << v << " at " << m << " before index " << seen << " appeared";
      if (v == seen) ++seen;
    }
    // Together with the order check this makes the palette exactly as large as the set of colours
    // used. The 8x8 at (8, 24) sees only source indices 2 and 3, so it must end with two entries
    // numbered 0 and 1.
    EXPECT_EQ(got->size, seen) << c.name << ": the palette holds colours the window never uses";
    for (int32_t y = 0; y < n; ++y) {
      for (int32_t x = 0; x < n; ++x) {
        const int32_t sx = c.dx + x;
        const int32_t sy = c.dy + y;
        // Each map is addressed with its own width, 32 for the source and n for the window, but
        // with the same scan direction.
        const int16_t want = from->indexMap[c.transposed ? sx * 32 + sy : sy * 32 + sx];
        const int16_t have = got->indexMap[c.transposed ? x * n + y : y * n + x];
        if (want == qze::kPaletteEscape || have == qze::kPaletteEscape) {
          EXPECT_EQ(have, want) << c.name << ": escape moved at sample (" << x << ", " << y << ")";
          continue;
        }
        for (int32_t k = 0; k < 3; ++k) {
          // Colours are compared rather than indices, because renumbering changes the indices on
          // purpose: source index 2 may well be index 0 here.
          EXPECT_EQ(got->entry[k][have], from->entry[k][want])
              << c.name << ": sample (" << x << ", " << y << ") changed colour in component " << k;
        }
      }
    }
  }
}

TEST(SccPaletteReuse, WindowOfEscapesOnlyIsRefused) {
  Ctu ctu;
  qze::ResetPalReuseMemory(ctu.ctx.get());
  PalCu src(1, 0, 0);
  FillSource(&src, false);
  for (int32_t y = 16; y < 32; ++y) {
    for (int32_t x = 16; x < 32; ++x) src.pal->indexMap[y * 32 + x] = qze::kPaletteEscape;
  }
  qze::RecordLastPalCu(ctu.ctx.get(), src.cu.get());
  PalCu cu(2, 16, 16);
  // The source is still accepted at this point, since its palette has nine colours and the
  // judgement does not look into the window. The refusal comes only from the copy below, so a
  // caller has to handle its result as well.
  ASSERT_EQ(qze::JudgeLastCuPltAvail(ctu.ctx.get(), cu.cu.get()), qze::kPalReuseFrom32x32);
  EXPECT_EQ(qze::MapPalIndexPerPixelFromLastCuOrCu32(ctu.ctx.get(), cu.cu.get(), qze::kPalReuseFrom32x32), -1)
      << "a window without a palette colour must fall back to deriving the CU's own palette";
  EXPECT_EQ(cu.pal->mapReused, 0);
}

TEST(SccPaletteEarlyExit, CheapPaletteCuEndsTheNodeBelowBothLimits) {
  struct Case {
    const char* name;
    uint8_t predMode;
    int32_t depth;
    uint16_t bits;
    uint64_t distortion;
    int32_t want;
  };
  // Both values must be strictly below their limits, which grow with the block: 50 bits and
  // distortion 200 for 16x16, 150 and 500 for 32x32. Meeting one is not enough, as 50 bits with
  // distortion 0 does not end the node.
  const Case cases[] = {
      {"16x16 just under both limits", qze::kPredPalette, 2, 49, 199, 1},
      {"16x16 at the bit limit", qze::kPredPalette, 2, 50, 0, 0},
      {"16x16 at the distortion limit", qze::kPredPalette, 2, 0, 200, 0},
      {"32x32 just under both limits", qze::kPredPalette, 1, 149, 499, 1},
      {"32x32 at the bit limit", qze::kPredPalette, 1, 150, 10, 0},
      {"8x8 just under both limits", qze::kPredPalette, 3, 9, 99, 1},
      {"8x8 at the distortion limit", qze::kPredPalette, 3, 9, 100, 0},
      {"an intra CU as cheap never ends it", qze::kPredIntra, 2, 1, 1, 0},
  };
  for (const Case& c : cases) {
    PalCu best(c.depth, 0, 0);
    best.cu->predMode = c.predMode;
    // Kept consistent with the prediction mode, so the intra case, cheap on both counts, is turned
    // down for not being a palette CU.
    best.cu->paletteUsed = c.predMode == qze::kPredPalette ? 1 : 0;
    best.cu->palSyntaxBits = c.bits;
    best.cu->distortion = c.distortion;
    EXPECT_EQ(qze::PalExitReached(best.cu.get(), c.depth), c.want) << c.name;
  }
  EXPECT_EQ(qze::PalExitReached(nullptr, 2), 0) << "a node without a best CU ended";
}

}  // namespace
}  // namespace scc_pal_reuse_test
