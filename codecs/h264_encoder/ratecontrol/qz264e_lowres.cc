#include "codecs/h264_encoder/ratecontrol/qz264e_lowres.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "support/securec/securec.h"

namespace qz264e {

namespace {

constexpr int32_t kIntraExtra = 5;          // added to the best intra SAD
constexpr int32_t kStaticSad = 64;          // a zero-vector SAD below this ends the search
constexpr int32_t kMovedPenalty = 3;        // added to the cost of a non-zero vector
constexpr int32_t kStillBonus = 2;          // taken from the cost of the zero vector
constexpr int32_t kEdgeStride = 32;         // the intra edge buffer's stride
constexpr int32_t kBlockReach = 16;         // quarter samples a vector may reach past an edge
constexpr double kCifPixels = 101376.0;     // 352 x 288
constexpr int32_t kProfileCap = 4;         // levels per sample a profile row may differ by at most
constexpr int32_t kMaxProfile = 2048;       // half-size rows or columns profiled (pictures up to 4096 samples)
constexpr int64_t kSharpness = 2;           // how much better a whole-sample shift matches than its neighbours
constexpr int32_t kOddReach = 64;           // full-size samples an odd shift is looked for within
constexpr int32_t kColumnRowStep = 2;       // full-size column sums add every second row

inline uint8_t Reduce(const uint8_t* s0, const uint8_t* s1, int32_t x) {
  const int32_t a = (s0[2 * x] + s1[2 * x] + 1) >> 1;
  const int32_t b = (s0[2 * x + 1] + s1[2 * x + 1] + 1) >> 1;
  return static_cast<uint8_t>((a + b + 1) >> 1);
}

int16_t Median3(int16_t a, int16_t b, int16_t c) {
  const int16_t lo = a < b ? a : b;
  const int16_t hi = a < b ? b : a;
  return c < lo ? lo : (c > hi ? hi : c);
}

void CopyBlock(QZ264E_LowresCtx* ctx, const uint8_t* src) {
  for (int32_t y = 0; y < LOWRES_BLOCK; ++y) {
    for (int32_t x = 0; x < LOWRES_BLOCK; ++x) ctx->aBlock[y * 16 + x] = src[y * ctx->iStride + x];
  }
}

// The error of matching current profile entry i with reference entry
// i + d, per compared entry (times 64), with a small preference for short
// shifts. `across` is the number of samples each entry sums.
int64_t ShiftError(const KernelFxnTable* k, const int32_t* cur, const int32_t* ref, int32_t n, int32_t across,
                   int32_t d) {
  const int32_t lo = d < 0 ? -d : 0;
  const int32_t hi = d > 0 ? n - d : n;
  if (hi - lo <= 0) return INT64_MAX;
  // Each entry counts at most a few levels per sample, so that what does
  // not move (a title bar, a window frame) or what the shift brings in
  // cannot outweigh the entries that do match.
  const int64_t err = k->profile_error(cur + lo, ref + lo + d, hi - lo, kProfileCap * across);
  return err * 64 / (hi - lo) + std::abs(d);
}

// The shift d (in samples of the profiled plane, within a third of the
// profile and within `reach`, every `step`-th from `first`) for which
// current profile entry i best matches reference entry i + d.
int32_t BestShift(const KernelFxnTable* k, const int32_t* cur, const int32_t* ref, int32_t n, int32_t across,
                  int32_t first = 0, int32_t step = 1, int32_t reach = INT32_MAX) {
  const int32_t range = n / 3 < reach ? n / 3 : reach;
  int32_t best = 0;
  int64_t bestErr = INT64_MAX;
  const int32_t start = -range + (((first + range) % step) + step) % step;
  for (int32_t d = start; d <= range; d += step) {
    const int64_t norm = ShiftError(k, cur, ref, n, across, d);
    if (norm < bestErr) {
      bestErr = norm;
      best = d;
    }
  }
  return best;
}

// Whether the full-size profiles match at shift s at least twice as well
// as at its neighbours s - 1 and s + 1: a page moved by whole samples (a
// line scrolled: seven times as well), where a camera's motion (a fraction
// of a sample, with noise) matches nearly as well one sample off (a 720p
// pan: a quarter worse).
bool SharpShift(const KernelFxnTable* k, const int32_t* cur, const int32_t* ref, int32_t n, int32_t across,
                int32_t s) {
  const int64_t at = ShiftError(k, cur, ref, n, across, s);
  const int64_t below = ShiftError(k, cur, ref, n, across, s - 1);
  const int64_t above = ShiftError(k, cur, ref, n, across, s + 1);
  const int64_t nearest = below < above ? below : above;
  return nearest != INT64_MAX && at <= nearest / kSharpness;
}

// The full-size shift of one direction: the best odd shift when it matches
// the full-size profiles better than the even shift `even` (the half-size
// plane's), else `even`; *sharp tells whether that odd shift matches
// sharply (SharpShift).
int32_t FullShift(const KernelFxnTable* k, const int32_t* cur, const int32_t* ref, int32_t n, int32_t across,
                  int32_t even, bool* sharp) {
  *sharp = false;
  const int32_t odd = BestShift(k, cur, ref, n, across, 1, 2, kOddReach);
  if ((odd & 1) == 0 || ShiftError(k, cur, ref, n, across, odd) >= ShiftError(k, cur, ref, n, across, even)) {
    return even;
  }
  *sharp = SharpShift(k, cur, ref, n, across, odd);
  return odd;
}

// The sum of w samples, eight at a time in four 16-bit lanes (each lane
// takes two samples a step, so 128 steps stay below 65536).
int32_t RowSum(const uint8_t* p, int32_t w) {
  constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
  constexpr uint64_t kPairs = 0x0000FFFF0000FFFFull;
  constexpr int32_t kSteps = 128;
  uint64_t total = 0;
  int32_t x = 0;
  const int32_t w8 = w & ~7;
  while (x < w8) {
    uint64_t lanes = 0;
    const int32_t end = w8 - x > 8 * kSteps ? x + 8 * kSteps : w8;
    for (; x < end; x += 8) {
      uint64_t v;
      std::memcpy(&v, p + x, sizeof(v));
      lanes += (v & kLow) + ((v >> 8) & kLow);
    }
    lanes = (lanes & kPairs) + ((lanes >> 16) & kPairs);
    total += (lanes & 0xFFFFFFFFull) + (lanes >> 32);
  }
  for (; x < w; ++x) total += p[x];
  return static_cast<int32_t>(total);
}

// The full-size profiles of a picture: the sum of every row, and the sums
// of the columns over every second row (the columns cost most; they still
// find a sideways shift whenever the page moves by an even number of rows
// at the same time, as it does when it only moves sideways).
void FullSizeProfiles(const KernelFxnTable* k, const uint8_t* luma, int32_t stride, int32_t w, int32_t h,
                      QZ264E_LowresFrame* f) {
  int32_t sampledRows[2 * kMaxProfile / kColumnRowStep];
  const int32_t rows = h / kColumnRowStep;
  if (rows <= 0 || rows > static_cast<int32_t>(sizeof(sampledRows) / sizeof(sampledRows[0]))) return;
  for (int32_t y = 0; y < h; ++y) f->pRowSum[y] = RowSum(luma + static_cast<int64_t>(y) * stride, w);
  k->plane_profiles(luma, kColumnRowStep * stride, w, rows, sampledRows, f->pColSum);
  f->bSums = 1;
}

// The motion of the whole plane against the reference, in quarter samples
// of the half-size plane, from the row and column sums: a page scrolled or
// a camera panned, however far it went in one picture. Every block's search
// starts from it too: a page moved by a mouse wheel's step lies beyond the
// reach of the blocks' own candidates, and the picture then measured as
// complex as an intra picture and was coded as one.
void GlobalShift(QZ264E_LowresCtx* ctx, const KernelFxnTable* k, const uint8_t* cur, const uint8_t* ref) {
  ctx->aGlobalMv[0] = 0;
  ctx->aGlobalMv[1] = 0;
  const int32_t w = ctx->iWidth;
  const int32_t h = ctx->iHeight;
  if (w <= 0 || h <= 0 || w > kMaxProfile || h > kMaxProfile) return;
  int32_t curRows[kMaxProfile];
  int32_t curCols[kMaxProfile];
  int32_t refRows[kMaxProfile];
  int32_t refCols[kMaxProfile];
  k->plane_profiles(cur, ctx->iStride, w, h, curRows, curCols);
  k->plane_profiles(ref, ctx->iStride, w, h, refRows, refCols);
  const int32_t dx = BestShift(k, curCols, refCols, w, h);
  const int32_t dy = BestShift(k, curRows, refRows, h, w);
  ctx->aGlobalMv[0] = static_cast<int16_t>(4 * dx);
  ctx->aGlobalMv[1] = static_cast<int16_t>(4 * dy);
  ctx->aGlobalShift[0] = static_cast<int16_t>(2 * dx);
  ctx->aGlobalShift[1] = static_cast<int16_t>(2 * dy);
  // A page that stands or moves by whole samples matches sharply in both
  // directions; a camera's picture (motion of a fraction of a sample,
  // sensor noise) does not, and keeps the half-size search alone at no
  // further cost.
  const bool wasScreenLike = ctx->bScreenLike != 0;
  ctx->bScreenLike = SharpShift(k, curCols, refCols, w, h, dx) && SharpShift(k, curRows, refRows, h, w, dy) ? 1 : 0;
  QZ264E_LowresFrame& c = ctx->stCur;
  const QZ264E_LowresFrame& r = ctx->stRef;
  if (!wasScreenLike || !r.bSums || c.pRowSum == nullptr || ctx->pLuma == nullptr) return;
  // A page that did not change (the half-size sums equal the reference's)
  // has the reference's full-size sums; others are taken from the luma.
  const bool still = dx == 0 && dy == 0 && ShiftError(k, curCols, refCols, w, h, 0) == 0 &&
                     ShiftError(k, curRows, refRows, h, w, 0) == 0;
  if (still) {
    const size_t rowBytes = static_cast<size_t>(2 * h) * sizeof(int32_t);
    const size_t colBytes = static_cast<size_t>(2 * w) * sizeof(int32_t);
    if (memcpy_s(c.pRowSum, rowBytes, r.pRowSum, rowBytes) != EOK) return;
    if (memcpy_s(c.pColSum, colBytes, r.pColSum, colBytes) != EOK) return;
    c.bSums = 1;
    return;
  }
  FullSizeProfiles(k, ctx->pLuma, ctx->iLumaStride, 2 * w, 2 * h, &c);
  if (!c.bSums) return;
  // The even shifts are the half-size plane's; the odd ones (every second
  // full-size shift is compared) are taken where one of them matches the
  // full-size profiles sharply, as a page moved by whole samples does,
  // where a camera pan is served as well by the half-size search.
  bool sharpX = false;
  bool sharpY = false;
  const int32_t sx = FullShift(k, c.pColSum, r.pColSum, 2 * w, 2 * h / kColumnRowStep, 2 * dx, &sharpX);
  const int32_t sy = FullShift(k, c.pRowSum, r.pRowSum, 2 * h, 2 * w, 2 * dy, &sharpY);
  if (!sharpX && !sharpY) return;
  ctx->bScreenLike = 1;
  ctx->aGlobalShift[0] = static_cast<int16_t>(sx);
  ctx->aGlobalShift[1] = static_cast<int16_t>(sy);
  ctx->bOddShift = 1;
}

// Inter cost of block (c, r) at the whole picture's shift when that shift
// is odd: the block is taken from the current full-size luma at the phase
// of the shift (rows 2y + 1 and 2y + 2 for an odd vertical shift, and so
// for columns), which the reference's half-size plane holds at a whole
// sample. Returns INT32_MAX when the shift reaches beyond the block's
// vector limits.
int32_t OddShiftCost(QZ264E_LowresCtx* ctx, int32_t pos, int32_t c, int32_t r) {
  const int32_t sx = ctx->aGlobalShift[0];
  const int32_t sy = ctx->aGlobalShift[1];
  // Quarter samples of the half-size plane.
  const int32_t vx = 2 * sx;
  const int32_t vy = 2 * sy;
  const int16_t* lim = ctx->aMvRange;
  if (vx < lim[0] || vx > lim[1] || vy < lim[MVR_Y] || vy > lim[MVR_Y + 1]) return INT32_MAX;
  const int32_t px = sx & 1;
  const int32_t py = sy & 1;
  const int32_t fw = 2 * ctx->iWidth;
  const int32_t fh = 2 * ctx->iHeight;
  const uint8_t* luma = ctx->pLuma;
  const int64_t ls = ctx->iLumaStride;
  alignas(16) uint8_t block[LOWRES_BLOCK * 16];
  for (int32_t y = 0; y < LOWRES_BLOCK; ++y) {
    const int32_t y0 = 2 * (LOWRES_BLOCK * r + y) + py;
    const int32_t y1 = y0 + 1 < fh ? y0 + 1 : fh - 1;
    const uint8_t* s0 = luma + y0 * ls;
    const uint8_t* s1 = luma + y1 * ls;
    for (int32_t x = 0; x < LOWRES_BLOCK; ++x) {
      const int32_t x0 = 2 * (LOWRES_BLOCK * c + x) + px;
      const int32_t x1 = x0 + 1 < fw ? x0 + 1 : fw - 1;
      const int32_t a = (s0[x0] + s1[x0] + 1) >> 1;
      const int32_t b = (s0[x1] + s1[x1] + 1) >> 1;
      block[y * 16 + x] = static_cast<uint8_t>((a + b + 1) >> 1);
    }
  }
  const uint8_t* ref = ctx->stRef.pPlane + ctx->iOrigin + pos + ((sy + py) / 2) * ctx->iStride + (sx + px) / 2;
  const QZ264E_MotionBlock* b = &ctx->stMe;
  return b->pfSad(block, 16, ref, ctx->iStride) + kMovedPenalty;
}

// The visit of every block: costs, totals and results. mbCost null for the
// pre-analyser.
void Visit(QZ264E_LowresCtx* ctx, const KernelFxnTable* k, int32_t noRef, int32_t* mbCost) {
  const int32_t bw = ctx->iWidth / LOWRES_BLOCK;
  const int32_t bh = ctx->iHeight / LOWRES_BLOCK;
  const uint8_t* plane = ctx->stCur.pPlane + ctx->iOrigin;
  int64_t total = 0;
  int64_t intraCount = 0;
  int64_t motionSum = 0;
  ctx->aGlobalMv[0] = 0;
  ctx->aGlobalMv[1] = 0;
  ctx->aGlobalShift[0] = 0;
  ctx->aGlobalShift[1] = 0;
  ctx->bOddShift = 0;
  if (!noRef) {
    GlobalShift(ctx, k, plane, ctx->stRef.pPlane + ctx->iOrigin);
  } else if (ctx->bScreenLike && ctx->stCur.pRowSum != nullptr && ctx->pLuma != nullptr) {
    // The sums of a picture without reference, for the picture after it.
    FullSizeProfiles(k, ctx->pLuma, ctx->iLumaStride, 2 * ctx->iWidth, 2 * ctx->iHeight, &ctx->stCur);
  }
  for (int32_t r = 0; r < bh; ++r) {
    for (int32_t c = 0; c < bw; ++c) {
      const int32_t idx = r * bw + c;
      const int32_t pos = LOWRES_BLOCK * (r * ctx->iStride + c);
      CopyBlock(ctx, plane + pos);
      const bool interior = c >= 1 && c <= bw - 2 && r >= 1 && r <= bh - 2;
      int32_t cost;
      if (noRef) {
        ctx->stCur.pMv[idx] = 0;
        const int32_t i = LowresIntraCost(ctx, k, pos);
        cost = i;
        if (interior && i < LOWRES_INTRA_NONE) ++intraCount;
      } else {
        int32_t e = LowresInterCost(ctx, pos, c, r);
        if (ctx->bOddShift) {
          const int32_t odd = OddShiftCost(ctx, pos, c, r);
          if (odd < e) {
            e = odd;
            ctx->stCur.pMv[idx] = PackMv(static_cast<int16_t>(2 * ctx->aGlobalShift[0]),
                                         static_cast<int16_t>(2 * ctx->aGlobalShift[1]));
          }
        }
        const int32_t i = LowresIntraCost(ctx, k, pos);
        cost = e < i ? e : i;
        const int32_t v = ctx->stCur.pMv[idx];
        motionSum += std::abs(static_cast<int32_t>(MvX(v))) + std::abs(static_cast<int32_t>(MvY(v)));
        if (interior && i < e) ++intraCount;
      }
      if (mbCost != nullptr) mbCost[idx] = cost;
      if (interior) total += cost;
    }
  }
  ctx->iFrameCost = static_cast<int32_t>(total < 1 ? 1 : (total > INT32_MAX ? INT32_MAX : total));
  const int64_t inner = static_cast<int64_t>(bw - 2) * (bh - 2);
  ctx->dIntraRatio = inner > 0 ? static_cast<double>(intraCount) / static_cast<double>(inner) : 0.0;
  if (!noRef && bw > 0 && bh > 0) {
    const double scale = std::sqrt(4.0 * ctx->iWidth * ctx->iHeight / kCifPixels);
    ctx->dMotion = static_cast<double>(motionSum / 4) / scale / static_cast<double>(bw * bh);
  }
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void PlaneBorderExpand(uint8_t* origin, int32_t stride, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = origin + static_cast<int64_t>(y) * stride;
    if (memset_s(row - LOWRES_BORDER, LOWRES_BORDER, row[0], LOWRES_BORDER) != EOK) return;
    if (memset_s(row + width, LOWRES_BORDER, row[width - 1], LOWRES_BORDER) != EOK) return;
  }
  const size_t bytes = static_cast<size_t>(width + 2 * LOWRES_BORDER);
  uint8_t* first = origin - LOWRES_BORDER;
  uint8_t* last = origin + static_cast<int64_t>(height - 1) * stride - LOWRES_BORDER;
  for (int32_t i = 1; i <= LOWRES_BORDER; ++i) {
    if (memcpy_s(first - static_cast<int64_t>(i) * stride, bytes, first, bytes) != EOK) return;
  }
  for (int32_t i = 1; i <= LOWRES_BORDER; ++i) {
    if (memcpy_s(last + static_cast<int64_t>(i) * stride, bytes, last, bytes) != EOK) return;
  }
}

void GetLowreFrame(const KernelFxnTable* k, const uint8_t* luma, int32_t stride, QZ264E_LowresCtx* ctx) {
  const int32_t w = ctx->iWidth;
  const int32_t h = ctx->iHeight;
  uint8_t* dst = ctx->stCur.pPlane + ctx->iOrigin;
  // The kernel covers all rows but the last and all columns but the last
  // 16; the rest is reduced here.
  const int32_t kernelWidth = w - 16;
  if (kernelWidth > 0 && h > 1) k->mc.init_lowres(luma, dst, stride, ctx->iStride, kernelWidth, h - 1);
  const int32_t firstX = kernelWidth > 0 ? kernelWidth : 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s0 = luma + static_cast<int64_t>(2 * y) * stride;
    const uint8_t* s1 = s0 + stride;
    uint8_t* d = dst + static_cast<int64_t>(y) * ctx->iStride;
    for (int32_t x = y == h - 1 ? 0 : firstX; x < w; ++x) d[x] = Reduce(s0, s1, x);
  }
  PlaneBorderExpand(dst, ctx->iStride, w, h);
  ctx->pLuma = luma;
  ctx->iLumaStride = stride;
  ctx->stCur.bSums = 0;
}

int32_t LowresIntraCost(QZ264E_LowresCtx* ctx, const KernelFxnTable* k, int32_t pos) {
  alignas(16) uint8_t edge[kEdgeStride * 10];
  uint8_t* e = edge + kEdgeStride + 8;
  const uint8_t* src = ctx->stCur.pPlane + ctx->iOrigin + pos;
  const int32_t s = ctx->iStride;
  // The row above: the 8 samples above and the 8 above-right.
  if (memcpy_s(e - kEdgeStride, 2 * LOWRES_BLOCK, src - s, 2 * LOWRES_BLOCK) != EOK) return LOWRES_INTRA_NONE;
  e[-kEdgeStride - 1] = src[-s - 1];
  for (int32_t y = 0; y < LOWRES_BLOCK; ++y) e[y * kEdgeStride - 1] = src[y * s - 1];
  int32_t res[3];
  k->pixel.intra_sad_x3[INTRA_COST_CHROMA](ctx->aBlock, e, res);
  int32_t best = res[0];
  if (res[1] < best) best = res[1];
  if (res[2] < best) best = res[2];
  return best + kIntraExtra;
}

int32_t LowresInterCost(QZ264E_LowresCtx* ctx, int32_t pos, int32_t c, int32_t r) {
  const int32_t bw = ctx->iWidth / LOWRES_BLOCK;
  const int32_t bh = ctx->iHeight / LOWRES_BLOCK;
  const int32_t idx = r * bw + c;
  const int32_t* mv = ctx->stCur.pMv;
  // Neighbours already done in this picture: left, top, then top-right (or
  // top-left in the last column).
  int16_t nb[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  int32_t found = 0;
  auto take = [&](int32_t i) {
    nb[found][0] = MvX(mv[i]);
    nb[found][1] = MvY(mv[i]);
    ++found;
  };
  if (c >= 1) take(idx - 1);
  if (r >= 1) {
    take(idx - bw);
    if (c < bw - 1) {
      take(idx - bw + 1);
    } else if (c >= 1) {
      take(idx - bw - 1);
    }
  }
  int16_t cands[6][2];
  cands[0][0] = Median3(nb[0][0], nb[1][0], nb[2][0]);
  cands[0][1] = Median3(nb[0][1], nb[1][1], nb[2][1]);
  cands[1][0] = 0;
  cands[1][1] = 0;
  for (int32_t i = 0; i < found; ++i) {
    cands[2 + i][0] = nb[i][0];
    cands[2 + i][1] = nb[i][1];
  }
  int32_t count = 2 + found;
  if (ctx->aGlobalMv[0] != 0 || ctx->aGlobalMv[1] != 0) {
    cands[count][0] = ctx->aGlobalMv[0];
    cands[count][1] = ctx->aGlobalMv[1];
    ++count;
  }
  QZ264E_MotionBlock* b = &ctx->stMe;
  SetMvCost(b, ctx->apMvCost[LOWRES_COST_QP], cands[0]);
  int16_t* lim = ctx->aMvRange;
  const int32_t unit = 4 * LOWRES_BLOCK;
  const int16_t xlo = static_cast<int16_t>(-(unit * c + kBlockReach));
  const int16_t xhi = static_cast<int16_t>(unit * (bw - 1 - c) + kBlockReach);
  const int16_t ylo = static_cast<int16_t>(-(unit * r + kBlockReach));
  const int16_t yhi = static_cast<int16_t>(unit * (bh - 1 - r) + kBlockReach);
  for (int32_t i = 0; i < 3; ++i) {
    lim[2 * i] = xlo;
    lim[2 * i + 1] = xhi;
    lim[MVR_Y + 2 * i] = ylo;
    lim[MVR_Y + 2 * i + 1] = yhi;
  }
  b->apRef[0] = ctx->stRef.pPlane + ctx->iOrigin + pos;
  b->aMv[0] = 0;
  b->aMv[1] = 0;
  bool search = true;
  if (cands[0][0] == 0 && cands[0][1] == 0) {
    b->iCost = b->pfSad(b->pSrc, FENC_STRIDE, b->apRef[0], b->iStride);
    search = b->iCost >= kStaticSad;
  } else {
    b->iCost = INT32_MAX;
  }
  if (search) {
    GetMeStartPointFPel(b, count, cands);
    DiamondSearch(b, LOWRES_SEARCH_RANGE);
  }
  const int32_t k = b->iCost;
  const int32_t m = MvCost(*b, b->aMv[0], b->aMv[1]);
  const bool moved = b->aMv[0] != 0 || b->aMv[1] != 0;
  const int64_t kk = k < 0x7FFFFFFD && moved ? static_cast<int64_t>(k) + kMovedPenalty : static_cast<int64_t>(k) - kStillBonus;
  const int64_t inter = kk - m;
  ctx->stCur.pMv[idx] = PackMv(b->aMv[0], b->aMv[1]);
  return static_cast<int32_t>(inter < 1 ? 1 : (inter > INT32_MAX ? INT32_MAX : inter));
}

void FrameCost(QZ264E_LowresCtx* ctx, const KernelFxnTable* k, int32_t noRef) { Visit(ctx, k, noRef, ctx->piMbCost); }

void H264PreA_FrameCost(QZ264E_LowresCtx* ctx, const KernelFxnTable* k, int32_t noRef) {
  Visit(ctx, k, noRef, nullptr);
}

void QZ264E_SetLowresCtx(QZ264E_LowresCtx* ctx, const KernelFxnTable* k, const QZ264E_QuantTables* quant,
                         int32_t width, int32_t height) {
  constexpr int32_t a = 16;
  ctx->iBlockSize = LOWRES_BLOCK;
  ctx->iWidth = width;
  ctx->iHeight = height;
  ctx->iStride = (a + width + 63) & -a;
  ctx->iOrigin = ctx->iStride * LOWRES_BORDER + LOWRES_BORDER;
  ctx->iSearchRange = LOWRES_SEARCH_RANGE;
  // Until a picture says otherwise: the first pictures' sums are taken.
  ctx->bScreenLike = 1;
  for (int32_t q = 0; q < QP_COUNT; ++q) ctx->apMvCost[q] = quant->apMvCost[q];
  QZ264E_MotionBlock* b = &ctx->stMe;
  *b = QZ264E_MotionBlock{};
  b->pSrc = ctx->aBlock;
  b->iWidth = LOWRES_BLOCK;
  b->iHeight = LOWRES_BLOCK;
  b->iStride = ctx->iStride;
  b->pMvRange = ctx->aMvRange;
  b->pfSad = k->pixel.sad[PIXEL_8x8];
  b->pfSadX3 = k->pixel.sad_x3[PIXEL_8x8];
  b->pfSadX4 = k->pixel.sad_x4[PIXEL_8x8];
  b->pfSatd = k->pixel.satd[PIXEL_8x8];
  b->pfFpelCost = k->pixel.sad[PIXEL_8x8];
  b->pfAvg = k->mc.avg[PIXEL_8x8];
  b->bHalfPelFull = 1;
}
