// Row-level QP control of CBR pictures (see row_qp.h).
#include "codecs/screen_encoder/h265encoder/row_qp.h"

#include <algorithm>

#include "codecs/screen_encoder/h265encoder/encoder.h"

namespace qze {

namespace {

constexpr int32_t kRowQpSpan = 3;  // a row QP stays within 3 of the slice QP

uint32_t LaneCount(const SliceEncCtx* slice) {
  const uint32_t t = slice->enc->params.wppThreadNum;
  return t == 0 ? 1 : t;
}

const OutputBitstream& RowSubstream(const CtuEncodeContext* ctu) {
  const SliceEncCtx* slice = ctu->slice;
  const uint32_t i = ctu->enc->pps.entropy_coding_sync_enabled_flag != 0 ? static_cast<uint32_t>(ctu->ctuY) : 0;
  return slice->cabacToEhktArray[i];
}

}  // namespace

void InitRowQpControl(SliceEncCtx* slice) {
  const FrameQpInfo& info = slice->qpInfo;
  slice->rowQpOn = (info.isFixedQp == 0 && info.rcMode == 1 && info.targetBits > 0) ? 1 : 0;
}

double AdjustRowQp(int64_t spentBits, int64_t targetBits) {
  const int64_t s = 10 * spentBits;
  if (s < 6 * targetBits) return -1.4;
  if (s < 8 * targetBits) return -0.7;
  if (s > 13 * targetBits) return 1.4;
  if (s > 11 * targetBits) return 0.7;
  return 0.0;
}

int32_t GetRowSetQp(CtuEncodeContext* ctu, uint32_t y, bool isRowStart) {
  SliceEncCtx* slice = ctu->slice;
  if (!isRowStart) return static_cast<int32_t>(slice->rowQp[y]);
  const FrameQpInfo& info = slice->qpInfo;
  const uint32_t t = LaneCount(slice);
  const uint32_t rows = slice->endCtuRow - slice->firstCtuRow;
  const int64_t target = info.targetBits;
  slice->rowSpentBits[y] = 0;
  slice->rowStartBytes[y] = RowSubstream(ctu).len;
  // The lane's share of the picture, less what its rows above spent. (Each
  // lane pays for its own rows: with T lanes sharing the picture equally,
  // lane k's budget is spent by rows k, k + T, ...)
  int64_t laneBudget = target / t;
  double qp = slice->sliceQp;
  if (y >= t) {
    for (uint32_t r = y % t; r < y; r += t) laneBudget -= slice->rowSpentBits[r];
    const double step = AdjustRowQp(slice->rowSpentBits[y - t], slice->rowTargetBits[y - t]);
    if (step != 0.0) qp = slice->rowQp[y - t] + step;
    const double lo = std::max<double>(slice->sliceQp - kRowQpSpan, info.minCuQp);
    const double hi = std::min<double>(slice->sliceQp + kRowQpSpan, info.maxCuQp);
    qp = std::max(lo, std::min(hi, qp));
  }
  // The row's target: the rest of the lane budget over the lane's remaining
  // rows, between half and twice the picture's average row. A lane already
  // over its budget gets the smallest target (not a wrapped-around huge one).
  const int64_t n = (static_cast<int64_t>(rows) - y + t - 1) / t;
  const int64_t a = rows == 0 ? 0 : target / rows;
  int64_t rowTarget = n > 0 ? laneBudget / n : 0;
  rowTarget = std::max(a / 2, std::min(2 * a, rowTarget));
  slice->rowTargetBits[y] = rowTarget;
  slice->rowQp[y] = qp;
  return static_cast<int32_t>(qp);
}

void RecordRowSpentBits(CtuEncodeContext* ctu, uint32_t y) {
  SliceEncCtx* slice = ctu->slice;
  const uint32_t len = RowSubstream(ctu).len;
  slice->rowSpentBits[y] = 8 * static_cast<int64_t>(len - std::min(len, slice->rowStartBytes[y]));
}

}  // namespace qze
