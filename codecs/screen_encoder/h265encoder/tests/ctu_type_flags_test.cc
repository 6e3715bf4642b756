// The static-neighbourhood flags of a P-picture CTU, read from the block
// classification's CTU types: which type the CTU has, whether its five
// neighbours (left, above, right, below, above-left) are all static, how a
// neighbour outside the picture counts, and that intra pictures and sets
// without the screen-content analysis set nothing.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/ctu_type_flags.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/h265encoder/preprocess.h"

namespace ctu_type_flags_test {
namespace {

using namespace qze;

// One-letter aliases let the type grids in the tests read as maps: each text row is a CTU row, so
// types[y][x] is column x of row y.
constexpr int32_t A = kCtuTypeActive;
constexpr int32_t S = kCtuTypeStatic;
constexpr int32_t P = kCtuTypePartial;

// A picture of 4 x 3 CTUs with the given CTU types (raster order).
class TypedPicture {
 public:
  static constexpr int32_t kCols = 4;
  static constexpr int32_t kRows = 3;
  // Taking the grid by reference to an array of exactly kRows x kCols makes a grid of another
  // shape fail to compile.
  explicit TypedPicture(const int32_t (&types)[kRows][kCols])
      : enc_(new Qz265EncoderObject()), frame_(new FrameEncCtx()), ctu_(new CtuEncodeContext()),
        pre_(new PreProcessState()), types_(kRows * kCols) {
    for (int32_t y = 0; y < kRows; ++y) {
      for (int32_t x = 0; x < kCols; ++x) types_[y * kCols + x] = types[y][x];
    }
    // pre_ only borrows the storage of types_, which therefore must not be resized after this
    // point.
    pre_->lcuTypeArray = types_.data();
    pre_->maxCtus = kRows * kCols;
    enc_->preState = pre_.get();
    // Both screen-content tools start on; a test that needs them off changes them through tools()
    // before calling At.
    enc_->tools.paletteOn = 1;
    enc_->tools.sccCurPicRefOn = 1;
    frame_->enc = enc_.get();
    ctu_->enc = enc_.get();
    ctu_->frame = frame_.get();
    ctu_->widthInCtus = kCols;
    ctu_->heightInCtus = kRows;
    SetFrameType(kFrameP);
  }
  // Members are destroyed in reverse order, types_ first, then pre_, and enc_ last. Clearing both
  // borrowed pointers here keeps pre_ and enc_ from holding dangling ones while they are
  // destroyed.
  ~TypedPicture() {
    pre_->lcuTypeArray = nullptr;
    enc_->preState = nullptr;
  }
  // The frame and the CTU context each hold a frame type; setting them together keeps the two in
  // agreement.
  void SetFrameType(int32_t type) {
    frame_->frameType = type;
    ctu_->frameType = type;
  }
  ToolSwitches& tools() { return enc_->tools; }
  // The flags of the CTU at column x, row y.
  const CtuEncodeContext& At(int32_t x, int32_t y) {
    ctu_->ctuX = x;
    ctu_->ctuY = y;
    // Raster address, e.g. column 3 of row 1 gives 1 * 4 + 3 = 7.
    ctu_->ctuAddr = static_cast<uint32_t>(y * kCols + x);
    // 0xAA is neither 0 nor 1, so a flag that InitCtuTypeFlags leaves unwritten fails the
    // comparisons.
    ctu_->ctuTypeIs1 = ctu_->ctuTypeIs2 = ctu_->ctuTypeIs3 = ctu_->allStaticNeighbourhood = 0xAA;
    InitCtuTypeFlags(ctu_.get());
    return *ctu_;
  }

 private:
  std::unique_ptr<Qz265EncoderObject> enc_;
  std::unique_ptr<FrameEncCtx> frame_;
  std::unique_ptr<CtuEncodeContext> ctu_;
  std::unique_ptr<PreProcessState> pre_;
  std::vector<int32_t> types_;
};

TEST(CtuTypeFlags, FlagsFollowTheCtuTypeAndItsFiveNeighbours) {
  const int32_t types[3][4] = {
      {S, S, P, S},
      {S, S, S, A},
      {S, S, S, S},
  };
  TypedPicture pic(types);
  struct Case {
    const char* name;
    int32_t x, y;
    uint8_t is1, is3, allStatic;
  };
  const Case cases[] = {
      {"an active CTU", 3, 1, 1, 0, 0},
      {"a partly changed CTU", 2, 0, 0, 0, 0},
      {"static, in the top-left corner (outside neighbours count as itself)", 0, 0, 0, 1, 1},
      {"static, with a partly changed right neighbour", 1, 0, 0, 1, 0},
      {"static, with a partly changed above neighbour", 2, 1, 0, 1, 0},
      {"static, with an active above-right CTU (not a neighbour here)", 2, 2, 0, 1, 1},
      {"static, with a partly changed above-right CTU (not a neighbour here)", 1, 1, 0, 1, 1},
      {"static, in the bottom-right corner with an active CTU above", 3, 2, 0, 1, 0},
      {"static, on the left edge", 0, 1, 0, 1, 1},
  };
  // The cases can share one picture because At sets the position and refills the flags each time.
  for (const Case& c : cases) {
    const CtuEncodeContext& ctu = pic.At(c.x, c.y);
    EXPECT_EQ(ctu.ctuTypeIs1, c.is1) << c.name << ": ctuTypeIs1";
    // Expected 0 in every case, even for the partly changed CTU at (2, 0).
    EXPECT_EQ(ctu.ctuTypeIs2, 0) << c.name << ": ctuTypeIs2";
    EXPECT_EQ(ctu.ctuTypeIs3, c.is3) << c.name << ": ctuTypeIs3";
    EXPECT_EQ(ctu.allStaticNeighbourhood, c.allStatic) << c.name << ": allStaticNeighbourhood";
    // The trials are skipped for an active or a static CTU; the partly changed one at (2, 0) keeps
    // them.
    EXPECT_EQ(CtuSkipsSccTrials(&ctu), c.is1 != 0 || c.is3 != 0) << c.name << ": screen-content trials";
  }
}

TEST(CtuTypeFlags, IntraPicturesAndSetsWithoutTheAnalysisSetNoFlag) {
  const int32_t types[3][4] = {
      {S, S, S, S},
      {S, A, S, S},
      {S, S, S, S},
  };
  struct Case {
    const char* name;
    int32_t frameType;
    uint8_t palette, curPicRef;
  };
  const Case cases[] = {
      {"an IDR picture", kFrameIdr, 1, 1},
      {"a CRA picture", kFrameCra, 1, 1},
      {"a P picture of a set without palette or block copy", kFrameP, 0, 0},
  };
  for (const Case& c : cases) {
    TypedPicture pic(types);
    pic.SetFrameType(c.frameType);
    pic.tools().paletteOn = c.palette;
    pic.tools().sccCurPicRefOn = c.curPicRef;
    // CTU 0 of row 1 is static and CTU 1 active, so in a P picture with the tools on each would
    // set a flag.
    for (int32_t i = 0; i < 2; ++i) {
      const CtuEncodeContext& ctu = pic.At(i, 1);
      // The OR is zero only if all four flags were written as 0; a leftover 0xAA shows up too.
      EXPECT_EQ(ctu.ctuTypeIs1 | ctu.ctuTypeIs2 | ctu.ctuTypeIs3 | ctu.allStaticNeighbourhood, 0)
          << c.name << ", CTU " << i << ": a flag was set";
      EXPECT_FALSE(CtuSkipsSccTrials(&ctu)) << c.name << ", CTU " << i;
    }
  }
  // The same picture as a P picture does carry them.
  TypedPicture pic(types);
  EXPECT_EQ(pic.At(1, 1).ctuTypeIs1, 1) << "P picture, active CTU";
  // The active CTU at (1, 1) touches this corner only diagonally, below-right, and that position
  // is not among the five neighbours.
  EXPECT_EQ(pic.At(0, 0).allStaticNeighbourhood, 1) << "P picture, static corner";
}

}  // namespace
}  // namespace ctu_type_flags_test
