// The loop filter over a picture of two macroblocks side by side: which
// edges are filtered for which macroblock records and QPs, the pictures
// left unfiltered, and the border extension.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/loopfilter/qz264e_loopfilter.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_fixture.h"

namespace qz264e_test {
namespace {

using namespace qz264e;

// Checks QZ264E_LoopFilterFrame on hand-made 64x64 pictures, without coding a macroblock. Each
// test has Picture2 lay down flat luma with one step and neutral macroblock records, changes the
// samples or records it is about, runs the filter and compares the samples on both sides of an
// edge. The filter works in place, so a case that expects a change needs a fresh Picture2 first.
class Qz264eLoopFilter : public PreparedEncoder {
 protected:
  void SetUp() override { Prepare(64, 64, 100, 1, 0, 0); }

  // Coordinates may run from -LUMA_BORDER to 63 + LUMA_BORDER, since the plane starts with the
  // border: Luma(-1, 0) is the border sample just left of the picture.
  uint8_t* Luma(int32_t x, int32_t y) {
    const QZ264E_DecFrame* f = QZ264E_ReconFrame(enc_);
    const int32_t s = enc_->stGeom.iRecStride;
    return f->apLuma[0] + (y + LUMA_BORDER) * s + x + LUMA_BORDER;
  }

  // Every macroblock flat at `left` (column 0) or `right` (the others),
  // with the given records.
  void Picture2(uint8_t left, uint8_t right, int32_t type, int32_t qp) {
    const QZ264E_DecFrame* f = QZ264E_ReconFrame(enc_);
    // Borders are not written here. The step lies between x = 15 and x = 16, a macroblock edge,
    // and columns are flat, so horizontal edges have nothing to smooth.
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) *Luma(x, y) = x < 16 ? left : right;
    }
    // The picture is 4 macroblocks wide and 4 high. Address 1 therefore covers x 16 to 31 in rows
    // 0 to 15, right of the step.
    for (int32_t mb = 0; mb < 16; ++mb) {
      f->pMbType[mb] = static_cast<int8_t>(type);
      f->pMbQp[mb] = static_cast<int8_t>(qp);
      f->pMbTransform8x8[mb] = 0;
      // Equal references, zero vectors and zero counts give inter edges no reason for filtering; a
      // test sets just the record it examines.
      f->pMbRef[mb] = 0;
      f->pMbCbp[mb] = 0;
      std::memset(f->pMbMv[mb], 0, sizeof(f->pMbMv[mb]));
      std::memset(f->pMbNnz[mb], 0, sizeof(f->pMbNnz[mb]));
    }
  }
};

TEST_F(Qz264eLoopFilter, IntraEdgesAreFilteredAboveQp15) {
  struct Case {
    int32_t qp;
    bool filtered;
  };
  // The standard's alpha is 0 below index 16, so no step passes at QP 15. At QP 16 the strong
  // intra filter turns 100 | 102 into 101 | 101: (100 + 200 + 200 + 204 + 102 + 4) >> 3 = 101.
  for (const Case& c : {Case{15, false}, Case{16, true}, Case{30, true}, Case{51, true}}) {
    // A step of 2 passes even the smallest thresholds (alpha 4, beta 2).
    Picture2(100, 102, I_16x16, c.qp);
    QZ264E_LoopFilterFrame(enc_);
    const bool changed = *Luma(15, 8) != 100 || *Luma(16, 8) != 102;
    EXPECT_EQ(changed, c.filtered) << "QP " << c.qp;
    // The strong filter alters at most three samples on each side, here up to x = 18.
    EXPECT_EQ(*Luma(20, 8), 102) << "QP " << c.qp << ": the flat inside of a macroblock stays";
  }
}

TEST_F(Qz264eLoopFilter, InterEdgesFollowCoefficientsAndMotion) {
  struct Case {
    const char* name;
    int16_t mvx;  // of macroblock 1
    int8_t ref;   // of macroblock 1
    uint8_t nnz;  // of its 4x4 block at the edge, row 0
    bool filtered;
  };
  // The standard filters an inter edge when vectors differ by 4 or more quarter samples, so 3 and
  // 4 sit on either side of the limit.
  const Case cases[] = {
      {"same motion, no coefficients", 0, 0, 0, false},
      {"vectors 3 quarter samples apart", 3, 0, 0, false},
      {"vectors 4 quarter samples apart", 4, 0, 0, true},
      {"another reference", 0, 1, 0, true},
      {"coefficients beside the edge", 0, 0, 1, true},
  };
  for (const Case& c : cases) {
    Picture2(100, 104, P_L0, 36);
    const QZ264E_DecFrame* f = QZ264E_ReconFrame(enc_);
    for (int32_t b = 0; b < 4; ++b) f->pMbMv[1][b][0] = c.mvx;
    f->pMbRef[1] = c.ref;
    f->pMbNnz[1][0] = c.nnz;
    QZ264E_LoopFilterFrame(enc_);
    // Row 1 lies in the first row of 4x4 blocks, the one whose count was set; a lower row would
    // miss the coefficient case.
    const bool changed = *Luma(15, 1) != 100 || *Luma(16, 1) != 104;
    EXPECT_EQ(changed, c.filtered) << c.name;
  }
}

TEST_F(Qz264eLoopFilter, SkippedMacroblocksAndThe8x8TransformHaveFewerInternalEdges) {
  struct Case {
    const char* name;
    int32_t type;
    int8_t t8;
    bool edge4;  // the internal edge 4 samples in is filtered
  };
  // Intra 8x8 is recorded as I_4x4 plus the transform flag, the form QZ264E_WriteMb leaves.
  const Case cases[] = {
      {"intra 4x4", I_4x4, 0, true},
      {"intra 8x8", I_4x4, 1, false},
  };
  for (const Case& c : cases) {
    Picture2(100, 100, c.type, 36);
    const QZ264E_DecFrame* f = QZ264E_ReconFrame(enc_);
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 20; x < 64; ++x) *Luma(x, y) = 104;  // a step at x = 20, inside macroblock 1
    }
    for (int32_t mb = 0; mb < 16; ++mb) f->pMbTransform8x8[mb] = c.t8;
    QZ264E_LoopFilterFrame(enc_);
    const bool changed = *Luma(19, 3) != 100 || *Luma(20, 3) != 104;
    EXPECT_EQ(changed, c.edge4) << c.name;
  }
  // A skipped macroblock with a step inside keeps it.
  Picture2(100, 100, P_SKIP, 36);
  for (int32_t y = 0; y < 64; ++y) {
    // x = 24 is 8 samples into macroblock 1, an edge that even the 8x8 transform keeps, so only
    // the skip record explains an untouched step.
    for (int32_t x = 24; x < 64; ++x) *Luma(x, y) = 104;
  }
  QZ264E_LoopFilterFrame(enc_);
  EXPECT_EQ(*Luma(23, 3), 100);
  EXPECT_EQ(*Luma(24, 3), 104);
}

TEST_F(Qz264eLoopFilter, PicturesNothingReferencesAreLeftAlone) {
  Picture2(100, 108, I_16x16, 30);
  enc_->stRef.iNalRefIdc = 0;
  QZ264E_LoopFilterFrame(enc_);
  EXPECT_EQ(*Luma(15, 8), 100) << "a non-reference picture";
  enc_->stRef.iNalRefIdc = 2;
  // The reference mark is set again, leaving the key interval as the sole reason to skip the
  // filter. The picture is not rebuilt, as the first call must not have changed it.
  enc_->stParam.stCtrl.iKeyInterval = 1;
  QZ264E_LoopFilterFrame(enc_);
  EXPECT_EQ(*Luma(15, 8), 100) << "every picture an IDR picture";
}

TEST_F(Qz264eLoopFilter, BordersRepeatTheFilteredEdges) {
  Picture2(100, 108, I_16x16, 30);
  // A different value in each row (150 to 213) exposes a border sample copied from the wrong row.
  for (int32_t y = 0; y < 64; ++y) *Luma(63, y) = static_cast<uint8_t>(150 + y);
  QZ264E_LoopFilterFrame(enc_);
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t i = 1; i <= LUMA_BORDER; ++i) {
      ASSERT_EQ(*Luma(-i, y), *Luma(0, y)) << "left border, row " << y;
      ASSERT_EQ(*Luma(63 + i, y), *Luma(63, y)) << "right border, row " << y;
    }
  }
  for (int32_t i = 1; i <= LUMA_BORDER; ++i) {
    // The comparison spans the side borders too, so the four corners must repeat the corner
    // samples of the picture.
    ASSERT_EQ(std::memcmp(Luma(-LUMA_BORDER, -i), Luma(-LUMA_BORDER, 0), 64 + 2 * LUMA_BORDER), 0) << "row -" << i;
    ASSERT_EQ(std::memcmp(Luma(-LUMA_BORDER, 63 + i), Luma(-LUMA_BORDER, 63), 64 + 2 * LUMA_BORDER), 0)
        << "row 63+" << i;
  }
}

}  // namespace
}  // namespace qz264e_test
