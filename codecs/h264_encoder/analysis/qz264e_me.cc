/*
 * Finds the motion vector of one block in two stages, with vectors in quarter samples and cost
 * meaning SAD plus vector bits. QZ264E_MeSearch takes the cheapest start candidate and walks a
 * diamond of full samples from it; QZ264E_SubPelRefine then tries half and quarter positions
 * around that result. The stages share the motion block: aMv, iCost and iMvCost carry the best so
 * far from step to step. The block's reference planes and its vector cost table must therefore be
 * set before the search, and again for the chosen reference before refinement.
 */
#include "codecs/h264_encoder/analysis/qz264e_me.h"

#include <cstdint>

#include "codecs/h264_encoder/analysis/qz264e_analyse.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"

namespace qz264e {

namespace {

// Planes of the two samples averaged at each quarter position, indexed by
// 4 * (y & 3) + (x & 3).
constexpr uint8_t kFirstPlane[16] = {0, 1, 1, 1, 0, 1, 1, 1, 2, 3, 3, 3, 0, 1, 1, 1};
// The second sample of the average. For x = 1, y = 0 the index is 1, giving planes 1 and 0: the
// horizontal half sample averaged with the full sample. Entries where x and y are both even are
// not read, because those positions need no average.
constexpr uint8_t kSecondPlane[16] = {0, 0, 0, 0, 2, 2, 3, 2, 2, 2, 3, 2, 2, 2, 3, 2};

constexpr int32_t kPlaneFull = 0;
constexpr int32_t kPlaneHalfH = 1;
constexpr int32_t kPlaneHalfV = 2;
constexpr int32_t kPlaneHalfC = 3;

// Winners of the half-sample pass, in the order they are compared.
enum : int32_t { HPEL_DIR_NONE = -1, HPEL_DIR_UP = 0, HPEL_DIR_DOWN = 1, HPEL_DIR_LEFT = 2, HPEL_DIR_RIGHT = 3 };

// Diamond directions, one full sample each, and their codes.
enum : int32_t { DIR_CENTRE = 0, DIR_LEFT = 1, DIR_DOWN = 2, DIR_RIGHT = 3, DIR_UP = 4 };
constexpr int32_t kDirX[5] = {0, -4, 0, 4, 0};
constexpr int32_t kDirY[5] = {0, 0, 4, 0, -4};

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The shifts round towards minus infinity, so x = -4 gives column -1. The low two bits are
// dropped, which makes this exact only for full-sample vectors.
inline const uint8_t* FullAt(const QZ264E_MotionBlock* b, int32_t x, int32_t y) {
  return b->apRef[kPlaneFull] + (y >> 2) * b->iStride + (x >> 2);
}

// Packs cost and direction so that one unsigned compare orders by cost, then by lower code. Cost
// 100 with code 3 gives 803; 803 >> 3 is 100 and 803 & 7 is 3. The cost must stay below 2^29 or
// the product wraps.
inline uint32_t Key(int32_t cost, int32_t code) { return static_cast<uint32_t>(cost) * 8u + static_cast<uint32_t>(code); }

inline bool InWindow(const int16_t* r, int32_t x, int32_t y) {
  return x >= r[MVR_SEARCH_MIN] && x <= r[MVR_SEARCH_MAX] && y >= r[MVR_Y + MVR_SEARCH_MIN] &&
         y <= r[MVR_Y + MVR_SEARCH_MAX];
}

// The codes 1 to 4 run round the diamond, so the neighbours of a direction are one code away,
// wrapping between 4 and 1.
inline int32_t Prev(int32_t d) { return d == DIR_LEFT ? DIR_UP : d - 1; }
inline int32_t Next(int32_t d) { return d == DIR_UP ? DIR_LEFT : d + 1; }

// Adds candidate (x, y) unless it is already listed; returns the new count.
int32_t AddUnique(int16_t (*list)[2], int32_t n, int32_t x, int32_t y) {
  // Candidates often coincide once rounded and clamped; dropping repeats saves a SAD each. The
  // caller keeps n below the list's capacity.
  for (int32_t i = 0; i < n; ++i) {
    if (list[i][0] == x && list[i][1] == y) return n;
  }
  list[n][0] = static_cast<int16_t>(x);
  list[n][1] = static_cast<int16_t>(y);
  return n + 1;
}

// Centre half samples around the final vector of the half-sample pass, for
// the quarter-sample step that follows: (width + 1) x (height + 1) from one
// sample left and one row above the final full position after a move up, a
// move left or no move, one sample left after a move down, one row above
// after a move right.
void FillCentre(QZ264ENCODER* enc, const QZ264E_MotionBlock* b, int32_t dir) {
  const int32_t x = b->aMv[0] >> 2;
  const int32_t y = b->aMv[1] >> 2;
  // Example: a move right from (8, 8) gives (10, 8), so the fill starts at column 2, row 1. The
  // quarter probes (10, 9) and (10, 7) read centre samples from rows 2 and 1, both covered.
  const int32_t left = dir == HPEL_DIR_RIGHT ? 0 : 1;
  const int32_t above = dir == HPEL_DIR_DOWN ? 0 : 1;
  const int64_t o = static_cast<int64_t>(y - above) * b->iStride + (x - left);
  enc->stKernel.mc.mc_hv22(b->apRef[kPlaneFull] + o, b->iStride, b->apRef[kPlaneHalfC] + o, b->iStride, b->iWidth + 1,
                           b->iHeight + 1);
}

}  // namespace

// Returns the prediction at any quarter position. With x and y both even it points straight into a
// reference plane; otherwise the average is written to pRec, so each such call overwrites the
// previous result.
const uint8_t* QZ264E_FetchQpel(const QZ264E_MotionBlock* b, int32_t x, int32_t y, int32_t* stride) {
  const int32_t q = 4 * (y & 3) + (x & 3);
  const int64_t offset = static_cast<int64_t>(y >> 2) * b->iStride + (x >> 2);
  // At y & 3 == 3 the nearer horizontal neighbour lies in the next row; likewise the second sample
  // moves one column right at x & 3 == 3. For x = 7, y = 4 the half sample at 6 is averaged with
  // the full sample at 8.
  const uint8_t* first = b->apRef[kFirstPlane[q]] + offset + ((y & 3) == 3 ? b->iStride : 0);
  if (((x | y) & 1) == 0) {
    *stride = b->iStride;
    return first;
  }
  const uint8_t* second = b->apRef[kSecondPlane[q]] + offset + ((x & 3) == 3 ? 1 : 0);
  b->pfAvg(b->pRec, FDEC_STRIDE, first, b->iStride, second, b->iStride, 32);
  *stride = FDEC_STRIDE;
  return b->pRec;
}

}  // namespace qz264e

using namespace qz264e;

void GetMeStartPointQPel(QZ264E_MotionBlock* b, int32_t count, const int16_t (*cands)[2], int32_t* best) {
  const int16_t* r = b->pMvRange;
  int16_t list[ME_MAX_CANDIDATES][2];
  int32_t n = 0;
  for (int32_t i = 0; i < count && i < ME_MAX_CANDIDATES; ++i) {
    // Rounds down to a full sample (7 becomes 4, -1 becomes -4) before clamping, so the window
    // bounds must themselves be multiples of 4 for the result to stay on a full sample.
    const int32_t x = Clamp(cands[i][0] & ~3, r[MVR_SEARCH_MIN], r[MVR_SEARCH_MAX]);
    const int32_t y = Clamp(cands[i][1] & ~3, r[MVR_Y + MVR_SEARCH_MIN], r[MVR_Y + MVR_SEARCH_MAX]);
    n = AddUnique(list, n, x, y);
  }
  *best = INT32_MAX;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = list[i][0];
    const int32_t y = list[i][1];
    const int32_t cost = b->pfSad(b->pSrc, FENC_STRIDE, FullAt(b, x, y), b->iStride) + MvCost(*b, x, y);
    // The strict compare lets the earlier candidate win a tie, so the order of the list matters.
    if (cost < *best) {
      *best = cost;
      b->aMv[0] = static_cast<int16_t>(x);
      b->aMv[1] = static_cast<int16_t>(y);
    }
  }
  b->iCost = *best;
}

// Moves to the cheapest of the neighbouring full samples until the centre wins or `limit` moves
// are made. It needs iCost to be the cost of the starting vector, as GetMeStartPointQPel leaves
// it.
void DiamondSearch(QZ264E_MotionBlock* b, int32_t limit) {
  const int16_t* r = b->pMvRange;
  int32_t x = b->aMv[0];
  int32_t y = b->aMv[1];
  const int32_t s = b->iStride;
  int32_t sad[4];
  const uint8_t* c = FullAt(b, x, y);
  // The pointers follow the direction codes 1 to 4, which is why sad[d - 1] belongs to direction
  // d.
  b->pfSadX4(b->pSrc, c - 1, c + s, c + 1, c - s, s, sad);
  uint32_t best = Key(b->iCost, DIR_CENTRE);
  for (int32_t d = DIR_LEFT; d <= DIR_UP; ++d) {
    const uint32_t k = Key(sad[d - 1] + MvCost(*b, x + kDirX[d], y + kDirY[d]), d);
    best = k < best ? k : best;
  }
  int32_t moves = limit;
  while ((best & 7u) != DIR_CENTRE) {
    const int32_t d = static_cast<int32_t>(best & 7u);
    x += kDirX[d];
    y += kDirY[d];
    // The point moved to becomes the centre with code 0. It wins ties, so each further move must
    // strictly lower the cost and the walk cannot cycle.
    best = Key(static_cast<int32_t>(best >> 3), DIR_CENTRE);
    // Leaving here keeps the point just reached, whose cost is already known; only its neighbours
    // go unread.
    if (--moves <= 0 || !InWindow(r, x, y)) break;
    // The opposite neighbour is the previous centre, already beaten. After a move left (1), up
    // (4), left (1) and down (2) are tried.
    const int32_t dirs[3] = {Prev(d), d, Next(d)};
    c = FullAt(b, x, y);
    const uint8_t* p[3];
    for (int32_t i = 0; i < 3; ++i) p[i] = c + (kDirY[dirs[i]] >> 2) * s + (kDirX[dirs[i]] >> 2);
    b->pfSadX3(b->pSrc, p[0], p[1], p[2], s, sad);
    for (int32_t i = 0; i < 3; ++i) {
      const uint32_t k = Key(sad[i] + MvCost(*b, x + kDirX[dirs[i]], y + kDirY[dirs[i]]), dirs[i]);
      best = k < best ? k : best;
    }
  }
  b->aMv[0] = static_cast<int16_t>(x);
  b->aMv[1] = static_cast<int16_t>(y);
  b->iCost = static_cast<int32_t>(best >> 3);
}

void QZ264E_MeSearch(QZ264ENCODER* enc, QZ264E_MotionBlock* b, int32_t count, const int16_t (*cands)[2]) {
  int32_t best = INT32_MAX;
  GetMeStartPointQPel(b, count, cands, &best);
  DiamondSearch(b, enc->stAnaSet.aiLevel[LEVEL_COL_DIAMOND_LIMIT]);
  // The packed key holds only the sum, so the vector's share is worked out again;
  // QZ264E_SubPelRefine subtracts it when it changes the predictor.
  b->iMvCost = MvCost(*b, b->aMv[0], b->aMv[1]);
}

void GetMeStartPointFPel(QZ264E_MotionBlock* b, int32_t count, const int16_t (*cands)[2]) {
  const int16_t* r = b->pMvRange;
  int16_t list[ME_MAX_CANDIDATES][2];
  int32_t n = 0;
  for (int32_t i = 0; i < count && i < ME_MAX_CANDIDATES; ++i) {
    // Adding 2 before masking rounds to the nearest full sample, halves upwards: 5 becomes 4 and 6
    // becomes 8.
    const int32_t x = Clamp(cands[i][0] + 2, r[MVR_SEARCH_MIN], r[MVR_SEARCH_MAX]) & ~3;
    const int32_t y = Clamp(cands[i][1] + 2, r[MVR_Y + MVR_SEARCH_MIN], r[MVR_Y + MVR_SEARCH_MAX]) & ~3;
    n = AddUnique(list, n, x, y);
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = list[i][0];
    const int32_t y = list[i][1];
    const int32_t sad = b->pfSad(b->pSrc, FENC_STRIDE, FullAt(b, x, y), b->iStride);
    if (i == 0) {
      // A zero first candidate was costed by the caller; any other (or a
      // first candidate that rounds to zero when the caller costed nothing)
      // starts the search at its SAD alone.
      if (x == 0 && y == 0 && b->iCost != INT32_MAX) continue;
      b->iCost = sad;
      b->aMv[0] = static_cast<int16_t>(x);
      b->aMv[1] = static_cast<int16_t>(y);
      continue;
    }
    const int32_t cost = sad + MvCost(*b, x, y);
    if (cost < b->iCost) {
      b->iCost = cost;
      b->aMv[0] = static_cast<int16_t>(x);
      b->aMv[1] = static_cast<int16_t>(y);
    }
  }
}

void HPelDiamondSearch_FQMC(QZ264ENCODER* enc, QZ264E_MotionBlock* b, int32_t passes) {
  // Every quality level asks for one pass; the regions filled below serve
  // exactly one pass and the quarter step after it.
  if (passes > 1) passes = 1;
  const int32_t s = b->iStride;
  const int32_t x0 = b->aMv[0] >> 2;
  const int32_t y0 = b->aMv[1] >> 2;
  const PixelMcFxn& mc = enc->stKernel.mc;
  // Without ready-made half planes, only the samples this block can read are filled: one extra
  // column for the left probe and one extra row for the upper probe. The vector must be on a full
  // sample here.
  if (!b->bHalfPelFull) {
    const int64_t oh = static_cast<int64_t>(y0) * s + x0 - 1;
    mc.mc_hv20(b->apRef[kPlaneFull] + oh, s, b->apRef[kPlaneHalfH] + oh, s, b->iWidth + 1, b->iHeight);
    const int64_t ov = static_cast<int64_t>(y0 - 1) * s + x0;
    mc.mc_hv02(b->apRef[kPlaneFull] + ov, s, b->apRef[kPlaneHalfV] + ov, s, b->iWidth, b->iHeight + 1);
  }
  int32_t dir = HPEL_DIR_NONE;
  for (int32_t pass = 0; pass < passes; ++pass) {
    const int32_t x = b->aMv[0];
    const int32_t y = b->aMv[1];
    const int32_t px[4] = {x, x, x - 2, x + 2};
    const int32_t py[4] = {y - 2, y + 2, y, y};
    const uint8_t* p[4];
    for (int32_t i = 0; i < 4; ++i) {
      // A half offset in y adds 2 and one in x adds 1, matching the plane numbers: (6, 8) reads
      // plane 1 at column 1, row 2.
      const int32_t plane = (py[i] & 2) + ((px[i] & 2) >> 1);
      p[i] = b->apRef[plane] + static_cast<int64_t>(py[i] >> 2) * s + (px[i] >> 2);
    }
    int32_t sad[4];
    b->pfSadX4(b->pSrc, p[0], p[1], p[2], p[3], s, sad);
    int32_t best = b->iCost;
    int32_t win = -1;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t cost = sad[i] + MvCost(*b, px[i], py[i]);
      if (cost < best) {
        best = cost;
        win = i;
      }
    }
    if (win < 0) break;
    b->aMv[0] = static_cast<int16_t>(px[win]);
    b->aMv[1] = static_cast<int16_t>(py[win]);
    b->iCost = best;
    // The probes are listed in the order of the HPEL_DIR codes, so the winning index serves as the
    // direction for FillCentre.
    dir = win;
  }
  if (!b->bHalfPelFull) FillCentre(enc, b, dir);
}

void QPelD4PointSearch(QZ264E_MotionBlock* b) {
  const int32_t x = b->aMv[0];
  const int32_t y = b->aMv[1];
  // Right, left, down, up: the earlier wins a tie.
  const int32_t px[4] = {x + 1, x - 1, x, x};
  const int32_t py[4] = {y, y, y + 1, y - 1};
  int32_t best = b->iCost;
  int32_t win = -1;
  for (int32_t i = 0; i < 4; ++i) {
    int32_t stride = 0;
    const uint8_t* pred = QZ264E_FetchQpel(b, px[i], py[i], &stride);
    // Each probe is costed before the next fetch, which may reuse pRec. After the loop pRec need
    // not hold the winner's prediction.
    const int32_t cost = b->pfFpelCost(b->pSrc, FENC_STRIDE, pred, stride) + MvCost(*b, px[i], py[i]);
    if (cost < best) {
      best = cost;
      win = i;
    }
  }
  if (win < 0) return;
  b->aMv[0] = static_cast<int16_t>(px[win]);
  b->aMv[1] = static_cast<int16_t>(py[win]);
  b->iCost = best;
}

// On entry iCost must be SAD plus vector cost alone. A reference cost left in it would favour the
// new positions, whose costs do not include one.
void QZ264E_SubPelRefine(QZ264ENCODER* enc, QZ264E_MotionBlock* b) {
  const int16_t* r = b->pMvRange;
  const int32_t oldMvCost = b->iMvCost;
  QZ264E_GetMVP(enc, b->iRef, b);
  SetMvCost(b, enc->stQuant.apMvCost[enc->stMb.iQp], b->aMvp);
  // Swaps the vector cost for the one under the fresh predictor and keeps the SAD: 512 with an old
  // share of 12 and a new one of 8 becomes 508.
  b->iCost = b->iCost - oldMvCost + MvCost(*b, b->aMv[0], b->aMv[1]);
  const QZ264E_AnalysisSettings& set = enc->stAnaSet;
  const int32_t passes = set.aiLevel[LEVEL_COL_HPEL_PASSES];
  if (passes > 0) HPelDiamondSearch_FQMC(enc, b, passes);
  const int16_t clipMaxY = r[MVR_Y + MVR_CLIP_MAX];
  if (set.aiLevel[LEVEL_COL_QPEL] != 0) {
    QPelD4PointSearch(b);
    if (b->aMv[1] > clipMaxY) b->aMv[1] = clipMaxY;
  } else {
    // Clipped before the fetch so that the cost is measured at the clipped position.
    if (b->aMv[1] > clipMaxY) b->aMv[1] = clipMaxY;
    int32_t stride = 0;
    const uint8_t* pred = QZ264E_FetchQpel(b, b->aMv[0], b->aMv[1], &stride);
    b->iCost = b->pfSad(b->pSrc, FENC_STRIDE, pred, stride) + MvCost(*b, b->aMv[0], b->aMv[1]);
  }
  b->aMv[0] = static_cast<int16_t>(Clamp(b->aMv[0], r[MVR_RAW_MIN], r[MVR_RAW_MAX]));
  b->aMv[1] = static_cast<int16_t>(Clamp(b->aMv[1], r[MVR_Y + MVR_RAW_MIN], r[MVR_Y + MVR_RAW_MAX]));
  // Taken after the clamps, so it matches the vector that is stored.
  b->iMvCost = MvCost(*b, b->aMv[0], b->aMv[1]);
}
