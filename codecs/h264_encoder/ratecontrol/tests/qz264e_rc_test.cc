// Rate control as the encoder runs it: the first picture seeds the P
// history, the buffer moves only for pictures above the low-QP line, the
// row control moves the QP inside the QP limits, also when the content
// changes under it, the frame-size predictor learns what pictures cost,
// the pre-analysis finds a page moved beyond the block searches' reach,
// and a caller's fixed QP holds for every macroblock.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/frame/qz264e_frame.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/ratecontrol/qz264e_rc.h"
#include "codecs/h264_encoder/ratecontrol/qz264e_lowres.h"
#include "codecs/h264_encoder/testing/qz264e_content.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"

namespace qz264e_test {
namespace qz264e_rc_test {
namespace {

constexpr int32_t kW = 320;
constexpr int32_t kH = 240;

// The slot holding the reconstruction the out record points at.
const qz264e::QZ264E_DecFrame* SlotOf(IQZ264E_HANDLE enc, const QZ264E_OutArgs& out) {
  const qz264e::QZ264E_RefState& rs = enc->stRef;
  const int32_t stride = enc->stGeom.iRecStride;
  for (int32_t i = 0; i < rs.iShortCount; ++i) {
    const qz264e::QZ264E_DecFrame& f = rs.astShort[i];
    if (f.apLuma[0] != nullptr && f.apLuma[0] + qz264e::LUMA_BORDER * stride + qz264e::LUMA_BORDER == out.pucRecY) {
      return &f;
    }
  }
  return nullptr;
}

void Start(EncoderHarness* h, int32_t rcType, int32_t kbps, int32_t minQp = 0, int32_t maxQp = 0) {
  EncoderHarness::Options o;
  o.maxWidth = kW;
  o.maxHeight = kH;
  ASSERT_EQ(h->Create(o), QZ264E_OK);
  h->keepNals = false;
  h->keepLogs = false;
  QZ264E_CtrlParam p = DefaultParams(kW, kH, 77, 1, 0);
  p.iKeyInterval = 0;
  p.eRcType = rcType;
  p.iBitRate = kbps;
  p.iMaxBitRate = 2 * kbps;
  p.iMinQP = minQp;
  p.iMaxQP = maxQp;
  ASSERT_EQ(h->Control(p), QZ264E_OK);
}

TEST(Qz264eRateControl, FirstPictureSeedsThePHistory) {
  for (int32_t type : {0, 1, 2}) {
    SCOPED_TRACE("type " + std::to_string(type));
    EncoderHarness h;
    Start(&h, type, 400);
    QZ264E_OutArgs out{};
    ASSERT_EQ(h.Encode(MakePicture(Content::kText, kW, kH, 0), &out), QZ264E_OK);
    const qz264e::QZ264E_RcState& s = h.handle->stRc;
    EXPECT_NEAR(s.adLastQscale[qz264e::RC_KIND_P], 1.4 * s.adLastQscale[qz264e::RC_KIND_I],
                1e-9 * s.adLastQscale[qz264e::RC_KIND_I])
        << "the P history starts at 1.4 times the first picture's qscale";
  }
}

TEST(Qz264eRateControl, BufferMovesOnlyAboveTheLowQpLine) {
  const struct {
    float averageQp;
    bool moves;
  } cases[] = {{15.0f, false}, {20.0f, false}, {20.5f, true}, {35.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("average QP " + std::to_string(c.averageQp));
    EncoderHarness h;
    Start(&h, 2, 400);
    QZ264E_OutArgs out{};
    ASSERT_EQ(h.Encode(MakePicture(Content::kText, kW, kH, 0), &out), QZ264E_OK);
    qz264e::QZ264E_RcState& s = h.handle->stRc;
    const int64_t before = s.llBufferFill;
    s.fQpSum = c.averageQp * static_cast<float>(s.iMbCount);
    QZ264E_RcFrameEnd(h.handle, 40000);
    if (c.moves) {
      EXPECT_EQ(s.llBufferFill, before - 40000 + static_cast<int64_t>(s.dBitsPerFrame))
          << "the picture's bits leave the buffer, a picture's share of the rate comes in";
    } else {
      EXPECT_EQ(s.llBufferFill, before) << "a picture at or below QP 20 leaves the buffer alone";
    }
  }
}

// Content that turns from a smooth gradient into noise in its lower half:
// the row control meets rows far costlier than planned.
Picture TurningContent(int32_t t) {
  Picture pic = MakePicture(Content::kGradient, kW, kH, t);
  if (t < 3) return pic;
  const Picture noise = MakePicture(Content::kNoise, kW, kH, t);
  for (int32_t y = kH / 2; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) pic.Y(x, y) = noise.y[static_cast<size_t>(y) * kW + x];
  }
  return pic;
}

// The row control moves the QP from row to row, on steady content and when
// rows turn out far costlier than planned, never by more than four from
// the row just coded (its guard against the picture's maximum size
// included); every macroblock stays inside the QP limits, the caller's or
// the type's.
TEST(Qz264eRateControl, RowQpMovesInsideTheLimits) {
  const struct {
    bool turning;
    int32_t minQp, maxQp;
    int32_t kbps;
  } cases[] = {{false, 0, 0, 300}, {false, 0, 0, 80},   {false, 22, 36, 300},
               {true, 0, 0, 300},  {true, 22, 36, 300}, {true, 0, 0, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.turning ? "turning" : "steady") + ", limits " + std::to_string(c.minQp) + "-" +
                 std::to_string(c.maxQp) + ", " + std::to_string(c.kbps) + " kbit/s");
    EncoderHarness h;
    Start(&h, 2, c.kbps, c.minQp, c.maxQp);
    int32_t rowMoves = 0;
    for (int32_t t = 0; t < 7; ++t) {
      QZ264E_OutArgs out{};
      const Picture pic = c.turning ? TurningContent(t) : MakePicture(Content::kPan, kW, kH, t);
      ASSERT_EQ(h.Encode(pic, &out), QZ264E_OK) << "picture " << t;
      const int32_t lo = static_cast<int32_t>(h.handle->stRc.fQpMin);
      const int32_t hi = static_cast<int32_t>(h.handle->stRc.fQpMax);
      if (c.minQp != 0) {
        ASSERT_EQ(lo, c.minQp) << "the caller's limits hold";
        ASSERT_EQ(hi, c.maxQp) << "the caller's limits hold";
      }
      const qz264e::QZ264E_DecFrame* f = SlotOf(h.handle, out);
      ASSERT_NE(f, nullptr);
      const int32_t cols = h.handle->stGeom.iMbWidth;
      const int32_t rows = h.handle->stGeom.iMbHeight;
      // The row QPs of the picture just coded (the row blocks were
      // exchanged at its end).
      const float* rowQp = h.handle->stRc.stPrev.pfQp;
      for (int32_t r = 1; r < rows && t > 0; ++r) {
        // Four QP, give or take the rounding of the row QPs to float.
        EXPECT_LE(std::fabs(rowQp[r] - rowQp[r - 1]), 4.001f)
            << "picture " << t << ": row " << r << " QP " << rowQp[r] << " after " << rowQp[r - 1];
      }
      for (int32_t r = 0; r < rows; ++r) {
        for (int32_t x = 0; x < cols; ++x) {
          const int32_t q = f->pMbQp[r * cols + x];
          ASSERT_TRUE(q >= lo && q <= hi) << "picture " << t << " row " << r << ": QP " << q << " outside " << lo
                                          << "-" << hi;
        }
        if (r == 0) continue;
        const int32_t above = f->pMbQp[(r - 1) * cols];
        if (f->pMbQp[r * cols] != above) ++rowMoves;
      }
    }
    if (c.minQp == 0) {
      EXPECT_GT(rowMoves, 0) << "the row control never moved the QP";
    }
  }
}

// The sliding-window type's frame-size predictor learns what pictures
// actually cost, also when that is far below its starting coefficient:
// moving content with sensor noise measures complex while the quantiser's
// dead zone removes the noise. Its coefficient used to stop at a floor of
// 0.5 (0.75 for I pictures), so it promised more bits than the pictures
// took, the plan check raised the QP to match, and the rate of a 720p pan
// drifted down to a third of the target.
TEST(Qz264eRateControl, SizePredictorLearnsWhatPicturesCost) {
  const struct {
    double ratio;  // bits times qscale per unit of complexity
    int32_t kind;
  } cases[] = {{0.05, qz264e::RC_KIND_P}, {0.3, qz264e::RC_KIND_P}, {1.0, qz264e::RC_KIND_P},
               {4.0, qz264e::RC_KIND_P}, {0.1, qz264e::RC_KIND_I},   {2.0, qz264e::RC_KIND_I}};
  for (const auto& c : cases) {
    SCOPED_TRACE("ratio " + std::to_string(c.ratio) + (c.kind == qz264e::RC_KIND_I ? ", I" : ", P"));
    EncoderHarness h;
    Start(&h, 0, 400);
    QZ264E_OutArgs out{};
    ASSERT_EQ(h.Encode(MakePicture(Content::kPan, kW, kH, 0), &out), QZ264E_OK);
    qz264e::QZ264E_RcState& s = h.handle->stRc;
    const int32_t complexity = 50000;
    const float qp = 30.0f;
    const double bits = c.ratio * complexity / qz264e::QZ264E_Qscale(qp);
    for (int32_t i = 0; i < 12; ++i) {
      s.iFrameKind = c.kind;
      s.iComplexity = complexity;
      s.fQpSum = qp * static_cast<float>(s.iMbCount);
      QZ264E_RcFrameEnd(h.handle, static_cast<int64_t>(bits));
    }
    const double predicted = qz264e::QZ264E_RcPredict(s.pPred[c.kind], complexity, qz264e::QZ264E_Qscale(qp));
    EXPECT_NEAR(predicted, bits, 0.1 * bits) << "the predictor did not learn the pictures' size";
  }
}

// A page that moves by more than the half-size block searches reach from
// their own candidates (a mouse wheel's step of 32 rows, a window dragged
// sideways) under a title bar that stays: the pre-analysis finds the
// whole page's shift, starts every block's search from it, and measures
// the picture as cheap as it is, not as complex as an intra picture. A
// shift by an odd number of samples (one line of small text, 11 rows) is
// half a sample of the half-size plane, which no whole-sample search
// matches: it is found to the sample from the full-size profiles, and the
// blocks are compared at its phase (such a picture measured half as
// complex as an intra picture, and was coded at the highest QP).
TEST(Qz264eRateControl, PreAnalysisFindsAPageMovedBeyondTheBlockSearch) {
  constexpr int32_t w = kW;
  constexpr int32_t h = kH;
  const TypingEditor editor(w, 2 * h, 30);
  const Picture page = editor.Frame(0);
  // The window onto the page at (dx, dy), its top 24 rows a bar that never
  // moves.
  auto view = [&](int32_t dx, int32_t dy) {
    Picture p(w, h, w);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const int32_t sx = x + dx < 0 ? 0 : (x + dx >= w ? w - 1 : x + dx);
        p.Y(x, y) = y < 24 ? static_cast<uint8_t>(60 + x / 8) : page.y[static_cast<size_t>(y + dy + 64) * w + sx];
      }
    }
    for (int32_t y = 0; y < h / 2; ++y) {
      for (int32_t x = 0; x < w / 2; ++x) {
        p.U(x, y) = 128;
        p.V(x, y) = 128;
      }
    }
    return p;
  };
  const struct {
    const char* name;
    int32_t dx, dy;
  } cases[] = {{"a wheel step down", 0, 32},     {"a wheel step up", 0, -32},
               {"dragged right", -40, 0},         {"dragged left and down", 24, 18},
               {"one 11-row line down", 0, 11},   {"one 11-row line up", 0, -11},
               {"dragged 7 right", -7, 0},        {"dragged 13 left and 10 down", 13, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EncoderHarness enc;
    Start(&enc, 0, 400);
    QZ264E_OutArgs out{};
    ASSERT_EQ(enc.Encode(view(0, 0), &out), QZ264E_OK);
    const int32_t intraCost = enc.handle->stPre.iFrameCost;
    ASSERT_EQ(enc.Encode(view(c.dx, c.dy), &out), QZ264E_OK);
    const qz264e::QZ264E_LowresCtx& lowres = enc.handle->stLowres;
    // Current sample x shows reference sample x + shift: in quarter
    // samples of the half-size plane where the shift is even, to the
    // sample in full-size samples always.
    const bool odd = ((c.dx | c.dy) & 1) != 0;
    if (!odd) {
      EXPECT_EQ(lowres.aGlobalMv[0], 2 * c.dx) << "horizontal shift";
      EXPECT_EQ(lowres.aGlobalMv[1], 2 * c.dy) << "vertical shift";
    }
    EXPECT_EQ(lowres.aGlobalShift[0], c.dx) << "horizontal shift to the sample";
    EXPECT_EQ(lowres.aGlobalShift[1], c.dy) << "vertical shift to the sample";
    EXPECT_EQ(lowres.bOddShift, odd ? 1 : 0);
    EXPECT_LT(enc.handle->stPre.iFrameCost, intraCost / 4)
        << "the moved page measured nearly as complex as an intra picture";
  }
}

// A camera pan (a fraction of a sample per picture, with sensor noise)
// matches about as well one sample off: the pre-analysis keeps its
// half-size search alone, takes no full-size sums and looks for no odd
// shift (its pictures code as they did before the odd shifts were found).
TEST(Qz264eRateControl, PreAnalysisKeepsACameraPanOnTheHalfSizeSearch) {
  constexpr int32_t pictures = 8;
  const CameraPan pan(kW, kH, pictures, 2.6, 0.35, 2.0);
  EncoderHarness enc;
  Start(&enc, 0, 400);
  for (int32_t t = 0; t < pictures; ++t) {
    QZ264E_OutArgs out{};
    ASSERT_EQ(enc.Encode(pan.Frame(t), &out), QZ264E_OK) << "picture " << t;
    if (t < 2) continue;
    const qz264e::QZ264E_LowresCtx& lowres = enc.handle->stLowres;
    EXPECT_EQ(lowres.bScreenLike, 0) << "picture " << t;
    EXPECT_EQ(lowres.bOddShift, 0) << "picture " << t;
    EXPECT_EQ(lowres.stCur.bSums, 0) << "picture " << t << ": full-size sums taken";
  }
}

TEST(Qz264eRateControl, CallersFixedQpHoldsForEveryMacroblock) {
  for (int32_t type : {0, 1, 2}) {
    SCOPED_TRACE("type " + std::to_string(type));
    EncoderHarness h;
    Start(&h, type, 200);
    for (int32_t t = 0; t < 4; ++t) {
      QZ264E_OutArgs out{};
      const int32_t qp = 30 + 3 * t;
      ASSERT_EQ(h.Encode(TurningContent(t + 1), &out, qp), QZ264E_OK) << "picture " << t;
      const qz264e::QZ264E_DecFrame* f = SlotOf(h.handle, out);
      ASSERT_NE(f, nullptr);
      const int32_t mbs = h.handle->stGeom.iMbWidth * h.handle->stGeom.iMbHeight;
      int32_t off = 0;
      for (int32_t m = 0; m < mbs; ++m) off += f->pMbQp[m] != qp && f->pMbType[m] != qz264e::P_SKIP ? 1 : 0;
      EXPECT_EQ(off, 0) << "picture " << t << ": macroblocks away from the fixed QP " << qp;
    }
  }
}

}  // namespace
}  // namespace qz264e_rc_test
}  // namespace qz264e_test
