// The row-level QP control of CBR pictures on a hand-built slice: the step
// table, rows climbing and falling with what the rows above spent, the
// bounds around the slice QP and the CU QP limits, separate lanes with
// wavefront threads, an overspent lane, and the bits of a row when all rows
// share one substream.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/row_qp.h"

namespace qze_row_qp_test {
namespace {

using qze::CtuEncodeContext;
using qze::Qz265EncoderObject;
using qze::SliceEncCtx;

// A slice of `rows` CTU rows with a CBR target, coded by `lanes` wavefront
// threads (each row its own substream when wpp).
struct Slice {
  std::unique_ptr<Qz265EncoderObject> enc{new Qz265EncoderObject()};
  std::unique_ptr<SliceEncCtx> slice{new SliceEncCtx()};
  std::unique_ptr<CtuEncodeContext> ctu{new CtuEncodeContext()};
  std::vector<qze::OutputBitstream> streams;

  Slice(uint32_t rows, uint32_t lanes, bool wpp, uint8_t sliceQp, uint32_t targetBits) : streams(rows) {
    enc->params.wppThreadNum = lanes;
    enc->pps.entropy_coding_sync_enabled_flag = wpp ? 1 : 0;
    slice->enc = enc.get();
    slice->firstCtuRow = 0;
    slice->endCtuRow = rows;
    slice->sliceQp = sliceQp;
    slice->qpInfo.rcMode = 1;
    slice->qpInfo.isFixedQp = 0;
    slice->qpInfo.minCuQp = 10;
    slice->qpInfo.maxCuQp = 51;
    slice->qpInfo.targetBits = targetBits;
    slice->cabacToEhktArray = streams.data();
    ctu->slice = slice.get();
    ctu->enc = enc.get();
    qze::InitRowQpControl(slice.get());
  }
  // Starts row y, then lets it write `bits` and end; returns the row's QP.
  int32_t CodeRow(uint32_t y, int64_t bits) {
    ctu->ctuY = static_cast<int32_t>(y);
    const int32_t qp = qze::GetRowSetQp(ctu.get(), y, true);
    EXPECT_EQ(qze::GetRowSetQp(ctu.get(), y, false), qp) << "row " << y << ": a later CTU of the row moved its QP";
    streams[enc->pps.entropy_coding_sync_enabled_flag != 0 ? y : 0].len += static_cast<uint32_t>(bits / 8);
    qze::RecordRowSpentBits(ctu.get(), y);
    return qp;
  }
};

TEST(RowQpTest, StepFollowsTheRowAboveAgainstItsTarget) {
  struct Case {
    int64_t spent;
    int64_t target;
    double step;
  };
  const Case cases[] = {
      {0, 100, -1.4},  {59, 100, -1.4}, {60, 100, -0.7}, {79, 100, -0.7}, {80, 100, 0.0},
      {110, 100, 0.0}, {111, 100, 0.7}, {130, 100, 0.7}, {131, 100, 1.4}, {5000, 100, 1.4},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(qze::AdjustRowQp(c.spent, c.target), c.step)
        << c.spent << " bits spent against a target of " << c.target;
  }
}

TEST(RowQpTest, OnlyModelledCbrPicturesFollowATarget) {
  struct Case {
    const char* name;
    int32_t rcMode;
    uint8_t fixed;
    uint32_t target;
    uint8_t on;
  };
  const Case cases[] = {
      {"CBR with a target", 1, 0, 8000, 1},
      {"CBR without a target", 1, 0, 0, 0},
      {"CRF", 2, 0, 8000, 0},
      {"fixed QP", 1, 1, 8000, 0},
  };
  for (const Case& c : cases) {
    Slice s(4, 1, false, 30, c.target);
    s.slice->qpInfo.rcMode = c.rcMode;
    s.slice->qpInfo.isFixedQp = c.fixed;
    qze::InitRowQpControl(s.slice.get());
    EXPECT_EQ(s.slice->rowQpOn, c.on) << c.name;
  }
}

TEST(RowQpTest, ExpensiveRowsRaiseTheQpUpToThreeAboveTheSlice) {
  // 10 rows, 100,000 bits: 10,000 a row. Every row spends five times that.
  Slice s(10, 1, false, 30, 100000);
  std::vector<int32_t> qp;
  for (uint32_t y = 0; y < 10; ++y) qp.push_back(s.CodeRow(y, 50000));
  EXPECT_EQ(qp[0], 30) << "the first row starts at the slice QP";
  EXPECT_EQ(qp[1], 31) << "30 + 1.4";
  EXPECT_EQ(qp[2], 32) << "30 + 2.8";
  for (uint32_t y = 3; y < 10; ++y) EXPECT_EQ(qp[y], 33) << "row " << y << " must stay within 3 of the slice QP";
  // An over-spent lane gives its rows the smallest target, half the
  // average row, not a wrapped-around huge one.
  EXPECT_EQ(s.slice->rowTargetBits[9], 5000) << "row target of an over-spent lane";
}

TEST(RowQpTest, CheapRowsLowerTheQpAndOnTargetRowsReturnToTheSlice) {
  Slice s(6, 1, true, 30, 60000);
  EXPECT_EQ(s.CodeRow(0, 1000), 30);
  EXPECT_EQ(s.CodeRow(1, 1000), 28) << "30 - 1.4, truncated";
  EXPECT_EQ(s.CodeRow(2, 1000), 27) << "30 - 2.8, truncated";
  // Row 3's target is the lane's rest over its three rows: 57,000 / 3.
  EXPECT_EQ(s.CodeRow(3, 19000), 27) << "30 - 3 at most";
  EXPECT_EQ(s.slice->rowTargetBits[3], 19000) << "row 3's target";
  EXPECT_EQ(s.CodeRow(4, 1000), 30) << "a row whose row above met its target starts at the slice QP again";
}

TEST(RowQpTest, RowQpStaysWithinTheCuQpLimits) {
  Slice s(5, 1, false, 44, 10000);
  s.slice->qpInfo.maxCuQp = 45;
  for (uint32_t y = 0; y < 5; ++y) {
    const int32_t qp = s.CodeRow(y, 100000);
    EXPECT_LE(qp, 45) << "row " << y << " above the largest CU QP";
  }
  Slice low(5, 1, false, 12, 1000000);
  low.slice->qpInfo.minCuQp = 11;
  for (uint32_t y = 0; y < 5; ++y) {
    const int32_t qp = low.CodeRow(y, 8);
    EXPECT_GE(qp, 11) << "row " << y << " below the smallest CU QP";
  }
}

TEST(RowQpTest, WavefrontLanesFollowTheirOwnRows) {
  // Two lanes: row 2 follows row 0, row 3 follows row 1. Lane 0 overspends,
  // lane 1 underspends.
  Slice s(6, 2, true, 30, 120000);  // 60,000 a lane, 20,000 a row
  EXPECT_EQ(s.CodeRow(0, 100000), 30);
  EXPECT_EQ(s.CodeRow(1, 2000), 30) << "the second lane starts at the slice QP too";
  EXPECT_EQ(s.CodeRow(2, 100000), 31) << "row 2 follows row 0's overspend";
  EXPECT_EQ(s.CodeRow(3, 2000), 28) << "row 3 follows row 1's saving";
  // Lane 1 has 60,000 - 2,000 - 2,000 left for its last row (capped at
  // twice the average row); lane 0 is over its budget.
  EXPECT_EQ(s.CodeRow(4, 0), 32);
  EXPECT_EQ(s.slice->rowTargetBits[4], 10000) << "lane 0 is over budget: half the average row";
  s.CodeRow(5, 0);
  EXPECT_EQ(s.slice->rowTargetBits[5], 40000) << "lane 1's last row: its rest, at most twice the average row";
}

TEST(RowQpTest, OneSubstreamCountsOnlyTheRowsOwnBits) {
  // Without wavefronts every row writes into the same substream: a row's
  // bits are what it added, not the substream's whole length.
  Slice s(4, 1, false, 30, 40000);
  s.CodeRow(0, 8000);
  s.CodeRow(1, 8000);
  s.CodeRow(2, 8000);
  EXPECT_EQ(s.slice->rowSpentBits[2], 8000) << "row 2's bits";
  // Row 2 (QP 29.3) spent a little under its 12,000 target: row 3 steps
  // down by 0.7. Counting the whole substream (24,000) would step it up.
  EXPECT_EQ(s.CodeRow(3, 8000), 28) << "row 3's QP";
}

}  // namespace
}  // namespace qze_row_qp_test
