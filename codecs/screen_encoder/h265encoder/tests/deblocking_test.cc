// Deblocking of one CTU edge between two CTUs of a small picture: which
// sides of the edge change for intra, palette and inter neighbours, which
// strengths the maps get, and that a slice with deblocking off keeps the
// reconstruction as it was copied.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/deblocking.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/table.h"

namespace deblocking_test {

using namespace qze;

// A 128x64 picture of two CTUs: a vertical step from 100 to 110 at the CTU
// boundary (luma x = 64, chroma x = 32). CTU 0 is one 64x64 CU of the given
// kind, CTU 1 (the one deblocked) another.
class TwoCtuPicture {
 public:
  static constexpr int32_t kW = 128;
  static constexpr int32_t kH = 64;
  static constexpr int32_t kPad = 16;

  TwoCtuPicture() {
    InitTable();
    enc_.reset(new Qz265EncoderObject());
    enc_->chromaShiftX = 1;
    enc_->chromaShiftY = 1;
    enc_->ctuCols = 2;
    enc_->ctuRows = 1;
    frame_.reset(new FrameEncCtx());
    slice_.reset(new SliceEncCtx());
    ctu_.reset(new CtuEncodeContext());
    rec_.reset(new RecFrameBuffer());
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t w = c == 0 ? kW : kW / 2;
      const int32_t h = c == 0 ? kH : kH / 2;
      planes_[c].assign(static_cast<size_t>((w + 2 * kPad) * (h + 2 * kPad)), 0);
      rec_->planes.stride[c] = w + 2 * kPad;
      rec_->planes.origin[c] = planes_[c].data() + kPad * rec_->planes.stride[c] + kPad;
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) At(c, x, y) = x < w / 2 ? 100 : 110;
      }
    }
    const size_t units = 2 * kUnitsPerCtu;
    predMode_.assign(units, kPredIntra);
    qp_.assign(units, 37);
    cbf_.assign(units, 0);
    bsVer_.assign(units, 0);
    bsHor_.assign(units, 0);
    MvField none;
    std::memset(&none, 0, sizeof(none));
    motion_.assign(units, none);
    rec_->predMode = predMode_.data();
    rec_->qp4x4 = qp_.data();
    rec_->cbf = cbf_.data();
    rec_->bsVer = bsVer_.data();
    rec_->bsHor = bsHor_.data();
    rec_->motion = motion_.data();
    frame_->recFrame = rec_.get();
    frame_->enc = enc_.get();
    ctu_->enc = enc_.get();
    ctu_->frame = frame_.get();
    ctu_->slice = slice_.get();
    ctu_->ctuAddr = 1;
    ctu_->ctuX = 1;
    ctu_->ctuY = 0;
    ctu_->pelX = 64;
    ctu_->pelY = 0;
    ctu_->widthInCtus = 2;
    ctu_->heightInCtus = 1;
    ctu_->saoOn = 0;
    std::memset(&cu_, 0, sizeof(cu_));
    cu_.pelX = 64;
    cu_.width = 64;
    cu_.height = 64;
    cu_.tuSplit = 1;
    ctu_->codedCuList[0] = &cu_;
    ctu_->codedCuCount = 1;
  }

  // Marks every unit of CTU addr as a CU of the given mode with list-0
  // motion (quarter samples) for inter CUs.
  void SetCtu(uint32_t addr, uint8_t mode, int16_t mvx) {
    for (uint32_t i = addr * kUnitsPerCtu; i < (addr + 1) * kUnitsPerCtu; ++i) {
      predMode_[i] = mode;
      MvField& m = motion_[i];
      m.refIdx[0] = mode == kPredInter ? 0 : -1;
      m.refIdx[1] = -1;
      m.mv[0] = static_cast<uint16_t>(mvx);
    }
    if (addr == 1) cu_.predMode = mode;
  }

  uint8_t& At(int32_t c, int32_t x, int32_t y) {
    return rec_->planes.origin[c][y * rec_->planes.stride[c] + x];
  }

  CtuEncodeContext* ctu() { return ctu_.get(); }
  SliceEncCtx* slice() { return slice_.get(); }
  const std::vector<uint8_t>& bsVer() const { return bsVer_; }

 private:
  std::unique_ptr<Qz265EncoderObject> enc_;
  std::unique_ptr<FrameEncCtx> frame_;
  std::unique_ptr<SliceEncCtx> slice_;
  std::unique_ptr<CtuEncodeContext> ctu_;
  std::unique_ptr<RecFrameBuffer> rec_;
  std::vector<uint8_t> planes_[3];
  std::vector<uint8_t> predMode_, qp_, cbf_, bsVer_, bsHor_;
  std::vector<MvField> motion_;
  CuContext cu_;
};

TEST(Deblocking, SidesOfACtuEdgeFilteredByNeighbourKind) {
  struct Case {
    const char* name;
    uint8_t left, right;    // prediction modes of CTU 0 (P side) and CTU 1 (Q side)
    int16_t leftMv, rightMv;
    uint8_t strength;       // expected strength of the edge
    bool lumaP, lumaQ;      // luma sample next to the edge changes on that side
    bool chromaP, chromaQ;
  };
  const Case cases[] = {
      {"intra | intra", kPredIntra, kPredIntra, 0, 0, 2, true, true, true, true},
      {"intra | palette", kPredIntra, kPredPalette, 0, 0, 2, true, false, true, false},
      {"palette | intra", kPredPalette, kPredIntra, 0, 0, 2, false, true, false, true},
      {"palette | palette", kPredPalette, kPredPalette, 0, 0, 2, false, false, false, false},
      {"inter | inter, same motion", kPredInter, kPredInter, 8, 8, 0, false, false, false, false},
      {"inter | inter, vectors 3/4 apart", kPredInter, kPredInter, 8, 11, 0, false, false, false,
       false},
      {"inter | inter, vectors 1 sample apart", kPredInter, kPredInter, 8, 12, 1, true, true, false,
       false},
      {"inter | palette", kPredInter, kPredPalette, 0, 0, 2, true, false, true, false},
  };
  for (const Case& c : cases) {
    TwoCtuPicture pic;
    pic.SetCtu(0, c.left, c.leftMv);
    pic.SetCtu(1, c.right, c.rightMv);
    ASSERT_EQ(DeblockingFilterCtu(pic.ctu()), 0) << c.name;
    EXPECT_EQ(pic.bsVer()[kUnitsPerCtu + 16 * 5], c.strength) << c.name << ": edge strength";
    for (int32_t y : {0, 31, 63}) {
      EXPECT_EQ(pic.At(0, 63, y) != 100, c.lumaP) << c.name << ": luma P side at row " << y;
      EXPECT_EQ(pic.At(0, 64, y) != 110, c.lumaQ) << c.name << ": luma Q side at row " << y;
    }
    for (int32_t comp : {1, 2}) {
      EXPECT_EQ(pic.At(comp, 31, 9) != 100, c.chromaP) << c.name << ": chroma P side, plane " << comp;
      EXPECT_EQ(pic.At(comp, 32, 9) != 110, c.chromaQ) << c.name << ": chroma Q side, plane " << comp;
    }
    // Palette CUs keep every sample, however far from the edge.
    if (c.right == kPredPalette) {
      for (int32_t x = 64; x < 68; ++x) EXPECT_EQ(pic.At(0, x, 20), 110) << c.name << " column " << x;
    }
  }
}

TEST(Deblocking, StrongStepAtIntraEdgeGetsTheStandardsValues) {
  // QP 37, strength 2: beta 36, tc 5 -> the strong filter; chroma tc 4.
  TwoCtuPicture pic;
  ASSERT_EQ(DeblockingFilterCtu(pic.ctu()), 0);
  const uint8_t luma[6] = {pic.At(0, 61, 7), pic.At(0, 62, 7), pic.At(0, 63, 7),
                           pic.At(0, 64, 7), pic.At(0, 65, 7), pic.At(0, 66, 7)};
  const uint8_t expectLuma[6] = {101, 103, 104, 106, 108, 109};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(luma[i], expectLuma[i]) << "luma column " << 61 + i;
  EXPECT_EQ(pic.At(1, 31, 3), 104) << "Cb p0";
  EXPECT_EQ(pic.At(1, 32, 3), 106) << "Cb q0";
  EXPECT_EQ(pic.At(1, 30, 3), 100) << "Cb p1 is never changed";
}

TEST(Deblocking, SliceWithDeblockingOffKeepsTheReconstruction) {
  TwoCtuPicture pic;
  pic.slice()->sliceDeblockingDisabled = 1;
  ASSERT_EQ(DeblockingFilterCtu(pic.ctu()), 0);
  for (int32_t x = 60; x < 68; ++x) {
    EXPECT_EQ(pic.At(0, x, 10), x < 64 ? 100 : 110) << "column " << x << " changed";
  }
}

TEST(Deblocking, ThresholdTablesAtTheirCorners) {
  struct Case {
    int32_t q;
    uint32_t beta;
    int32_t tc;
  };
  for (const Case c : {Case{15, 0, 0}, Case{16, 6, 0}, Case{18, 8, 1}, Case{29, 20, 2},
                       Case{51, 64, 20}, Case{53, 64, 24}, Case{-3, 0, 0}}) {
    EXPECT_EQ(DeblockBeta(c.q), c.beta) << "beta at Q " << c.q;
    EXPECT_EQ(DeblockTc(c.q), c.tc) << "tc at Q " << c.q;
  }
  EXPECT_EQ(DeblockChromaQp(29), 29);
  EXPECT_EQ(DeblockChromaQp(34), 33);
  EXPECT_EQ(DeblockChromaQp(43), 37);
  EXPECT_EQ(DeblockChromaQp(44), 38);
}

}  // namespace deblocking_test
