/*
 * Decides from cost whether a 16x16 CU is good enough to stop splitting, and keeps the best costs
 * of depths 1 and 2 for the CTU. SkipDepthFaster compares the depth 2 best cost with a limit that
 * Depth2SkipThreshold reads from a table by QP, picture height and layer or reference status.
 * Separately, ResetAdaptDepthCosts fills the cost arrays with kImpossibleCost and
 * SetAdaptDepthCost overwrites single blocks, so a block without a stored result reads as
 * impossible.
 */
#include "codecs/screen_encoder/h265encoder/skip_depth_faster.h"

#include "codecs/screen_encoder/h265encoder/encoder.h"

namespace qze {

namespace {

// Columns 0..45 of each row (46..51 are 0 and never read: the column is
// clamped to 45). Row 2 serves reference pictures, row 3 the others; at
// QP 11 to 19 the row is the temporal layer count (0, 2 or 3).
constexpr int32_t kDepth2SkipColumns = 52;
// Column 0 is zero in each row, and since the cost must be strictly below the limit, it never
// stops a split.
constexpr float kDepth2SkipThr[4][kDepth2SkipColumns] = {
    {0,     59,    71,    86,    104,   126,   152,   184,   222,   268,   324,   391,   473,
     571,   690,   803,   927,   1124,  1350,  1583,  1800,  2100,  2400,  2600,  2800,  2901,
     3200,  3845,  4600,  5600,  5200,  7074,  8400,  10995, 13934, 18000, 22491, 22491, 22491,
     22491, 22491, 22491, 22491, 22491, 22491, 22491, 0,     0,     0,     0,     0,     0},
    {0,     105,   124,   143,   165,   190,   220,   254,   293,   339,   391,   452,   521,
     602,   695,   834,   1008,  1200,  1400,  1701,  2175,  2600,  3000,  3800,  4000,  4300,
     4500,  4800,  5964,  8000,  9100,  9700,  10500, 12000, 17737, 22904, 30000, 38450, 38450,
     38450, 38450, 38450, 38450, 38450, 38450, 38450, 0,     0,     0,     0,     0,     0},
    {0,     107,   126,   151,   180,   215,   257,   300,   347,   403,   467,   541,   627,
     726,   841,   975,   1130,  1300,  1445,  1800,  2200,  2700,  3400,  4000,  4200,  5400,
     6400,  7312,  8400,  11500, 15000, 18000, 22000, 25000, 32000, 37000, 41500, 50000, 50000,
     50000, 50000, 50000, 50000, 50000, 50000, 50000, 0,     0,     0,     0,     0,     0},
    {0,     124,   143,   166,   193,   223,   259,   307,   368,   439,   525,   628,   751,
     897,   1073,  1282,  1533,  1800,  2186,  2665,  3226,  4000,  4700,  5800,  6200,  6700,
     8600,  11000, 12000, 13000, 18500, 25000, 27000, 40000, 40000, 40000, 48000, 56000, 65000,
     65000, 65000, 65000, 65000, 65000, 65000, 65000, 0,     0,     0,     0,     0,     0},
};
constexpr uint32_t kDepth2SkipMaxColumn = 45;
constexpr int32_t kLowQpFirst = 11;
constexpr int32_t kLowQpLast = 19;
constexpr int32_t kSmallPictureHeight = 720;
constexpr int32_t kSmallPictureQpShift = 3;

}  // namespace

float Depth2SkipThreshold(const ToolSwitches& tools, int32_t picHeight, int32_t qp, uint32_t layers,
                          bool reference) {
  // Pictures up to 720 lines high read three columns lower, which gives a smaller limit or an
  // equal one where the table is flat, so they split more readily.
  const int32_t h = picHeight <= kSmallPictureHeight ? kSmallPictureQpShift : 0;
  if (qp >= kLowQpFirst && qp <= kLowQpLast && tools.splitMarginOn != 0) {
    const uint32_t row = layers > 3 ? 3 : layers;
    // No clamp is needed, as QP 11 to 19 gives columns 11 to 22. With two layers and QP 15, a
    // 1080-line picture reads column 18 of row 2, 1445, and a 720-line one column 15, 975.
    return kDepth2SkipThr[row][qp - h + 3];
  }
  const int32_t row = reference ? 2 : 3;
  // The column is taken as unsigned: a negative value lands on the last one.
  uint32_t column = static_cast<uint32_t>(qp - h + tools.depth2SkipQpOffset);
  if (column > kDepth2SkipMaxColumn) column = kDepth2SkipMaxColumn;
  return kDepth2SkipThr[row][column];
}

// The split flag is only ever cleared here, so a decision already made against splitting stands.
void SkipDepthFaster(CtuEncodeContext* ctu, int32_t zpos, bool enable, bool outside, bool* split) {
  const CuContext* best = ctu->bestCu[2];
  if (!enable || outside || best == nullptr) return;
  const Qz265EncoderObject* enc = ctu->enc;
  const uint32_t layers = enc->params.isHierarchical != 0 ? enc->params.temporallayerNum : 0;
  const float thr = Depth2SkipThreshold(enc->tools, ctu->picHeight, ctu->ctuQp[zpos], layers,
                                        ctu->frame->isRef != 0);
  if (thr > static_cast<float>(best->cost)) *split = false;
}

void ResetAdaptDepthCosts(CtuEncodeContext* ctu) {
  for (uint64_t& c : ctu->depth1Cost) c = kImpossibleCost;
  for (uint64_t& c : ctu->depth2Cost) c = kImpossibleCost;
}

void SetAdaptDepthCost(CtuEncodeContext* ctu, int32_t depth, int32_t zpos, bool impossible) {
  const ToolSwitches& tools = ctu->enc->tools;
  // Mode 1 records costs only with hierarchical coding and at least one temporal layer; other
  // nonzero modes record them regardless.
  if (tools.adaptDepthMode == 0 || (depth != 1 && depth != 2)) return;
  const uint32_t layers = ctu->enc->params.isHierarchical != 0 ? ctu->enc->params.temporallayerNum : 0;
  if (tools.adaptDepthMode == 1 && layers < 1) return;
  const CuContext* best = ctu->bestCu[depth];
  const uint64_t cost = impossible || best == nullptr ? kImpossibleCost : best->cost;
  if (depth == 2) {
    // zpos counts 4x4 units in z-order, 16 to a 16x16 block and 64 to a 32x32 one: zpos 112 falls
    // in depth 2 slot 7 and depth 1 slot 1.
    ctu->depth2Cost[(zpos >> 4) & 15] = cost;
  } else {
    ctu->depth1Cost[(zpos >> 6) & 3] = cost;
  }
}

}  // namespace qze
