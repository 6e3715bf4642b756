// Hash tables of intra block copy: every coded area of the picture is hashed
// from the source picture by coarse features of its 8x8 blocks (quantised
// quadrant sums and gradient energy), so an 8x8, 8x4 or 4x8 PU finds earlier
// blocks that look like it without scanning the picture.
//
// With one thread each bucket is a ring of the most recent positions; the
// rings are emptied at the start of every picture (their slots are not, so
// stale positions may surface: every candidate passes the validity rule
// before use). With several row threads every CTU row keeps its own chains
// (IbcRowChains): only the row's own thread appends to them, and a CTU
// walks, in each row, only the positions of the CTUs it waited for (its own
// row to its left, and in a row k rows above the CTUs up to k columns to its
// right, which the wavefront guarantees are coded). A shared table instead
// held what the other rows had reached when the search came, and the stream
// differed from run to run.
#include <algorithm>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/scc_ibc.h"
#include "codecs/screen_encoder/h265encoder/table.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <emmintrin.h>
#endif

namespace qze {

namespace {

// Features of an 8x8 block; the four sums are quantised, grad halved.
struct AvgDcAndGrad {
  int32_t sumTL;
  int32_t sumBL;
  int32_t sumTR;
  int32_t sumBR;
  int32_t grad;
  int32_t gradVerBottom;
  int32_t gradHorRight;
};

constexpr int32_t kMinGrad8x8 = 320;
constexpr int32_t kMinGradHalf = 96;

inline int32_t AbsDiff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

const uint8_t* SourceAt(const CtuEncodeContext* ctu, int32_t x, int32_t y, int32_t* stride) {
  const EncFrameBuffer* src = ctu->frame->encFrame;
  *stride = src->stride[0];
  return src->origin[0] + y * src->stride[0] + x;
}

inline int32_t HashPosX(int32_t kind, int32_t x) { return kind == IBC_SIZE_4X8 ? x + 4 : x; }
inline int32_t HashPosY(int32_t kind, int32_t y) { return kind == IBC_SIZE_8X4 ? y + 4 : y; }

#if RTC_SIMD_X86
// The same features as CalcAvgDCAndGrad for an 8x8 block, eight columns at
// a time in 16-bit lanes (a lane holds at most 7 x 2 x 255). Every feature
// is an exact integer sum, so the order of the additions does not matter.
inline __m128i HashAbsDiff16(__m128i a, __m128i b) {
  return _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a));
}
inline int32_t HashSum16(__m128i v) {
  v = _mm_madd_epi16(v, _mm_set1_epi16(1));
  v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
  v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
  return _mm_cvtsi128_si32(v);
}

void CalcAvgDCAndGrad8x8(const uint8_t* p, int32_t stride, AvgDcAndGrad* f) {
  const __m128i zero = _mm_setzero_si128();
  // Column 0 only feeds its neighbours' differences.
  const __m128i notFirst = _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0);
  __m128i prev = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  __m128i grad = zero;
  __m128i duBottom = zero;
  __m128i dlAll = zero;
  __m128i top = zero;
  __m128i bottom = zero;
  for (int32_t y = 1; y < 8; ++y) {
    const __m128i cur =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + y * stride)), zero);
    const __m128i dl = _mm_and_si128(HashAbsDiff16(cur, _mm_slli_si128(cur, 2)), notFirst);
    const __m128i du = _mm_and_si128(HashAbsDiff16(cur, prev), notFirst);
    const __m128i v = _mm_and_si128(cur, notFirst);
    grad = _mm_add_epi16(grad, _mm_add_epi16(dl, du));
    dlAll = _mm_add_epi16(dlAll, dl);
    if (y >= 4) {
      duBottom = _mm_add_epi16(duBottom, du);
      bottom = _mm_add_epi16(bottom, v);
    } else {
      top = _mm_add_epi16(top, v);
    }
    prev = cur;
  }
  const __m128i left = _mm_set_epi16(0, 0, 0, 0, -1, -1, -1, -1);
  const __m128i right = _mm_set_epi16(-1, -1, -1, -1, 0, 0, 0, 0);
  const __m128i right3 = _mm_set_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
  f->grad = static_cast<int32_t>(static_cast<uint32_t>(HashSum16(grad)) >> 1);
  f->gradVerBottom = HashSum16(duBottom);
  f->gradHorRight = HashSum16(_mm_and_si128(dlAll, right3));
  f->sumTL = (HashSum16(_mm_and_si128(top, left)) >> 9) & 7;
  f->sumTR = (HashSum16(_mm_and_si128(top, right)) >> 9) & 7;
  f->sumBL = (HashSum16(_mm_and_si128(bottom, left)) >> 9) & 7;
  f->sumBR = (HashSum16(_mm_and_si128(bottom, right)) >> 9) & 7;
}
#endif

[[maybe_unused]] void CalcAvgDCAndGrad(const uint8_t* p, int32_t stride, int32_t w, int32_t h,
                                     AvgDcAndGrad* f) {
  std::memset(f, 0, sizeof(*f));
  const int32_t halfW = w / 2;
  const int32_t halfH = h / 2;
  for (int32_t y = 1; y < h; ++y) {
    for (int32_t x = 1; x < w; ++x) {
      const int32_t v = p[y * stride + x];
      const int32_t dl = AbsDiff(v, p[y * stride + x - 1]);
      const int32_t du = AbsDiff(v, p[(y - 1) * stride + x]);
      f->grad += dl + du;
      if (y >= halfH) f->gradVerBottom += du;
      if (x >= halfW + 1) f->gradHorRight += dl;
      if (y < halfH) {
        if (x < halfW) {
          f->sumTL += v;
        } else {
          f->sumTR += v;
        }
      } else if (x < halfW) {
        f->sumBL += v;
      } else {
        f->sumBR += v;
      }
    }
  }
  f->grad = static_cast<int32_t>(static_cast<uint32_t>(f->grad) >> 1);
  f->sumTL = (f->sumTL >> 9) & 7;
  f->sumBL = (f->sumBL >> 9) & 7;
  f->sumTR = (f->sumTR >> 9) & 7;
  f->sumBR = (f->sumBR >> 9) & 7;
}

int32_t Hash8x8(const AvgDcAndGrad& f) {
  if (f.grad < kMinGrad8x8) return kIbcNoHash;
  return ((f.grad >> 10) & 15) | f.sumBR << 4 | f.sumTR << 7 | f.sumBL << 10 | f.sumTL << 13;
}
int32_t Hash8x4(const AvgDcAndGrad& f) {
  if (f.gradVerBottom < kMinGradHalf) return kIbcNoHash;
  return ((f.gradVerBottom >> 8) & 15) | f.sumBR << 4 | f.sumBL << 7;
}
int32_t Hash4x8(const AvgDcAndGrad& f) {
  if (f.gradHorRight < kMinGradHalf) return kIbcNoHash;
  return ((f.gradHorRight >> 8) & 15) | f.sumBR << 4 | f.sumTR << 7;
}

AvgDcAndGrad FeaturesAt(const CtuEncodeContext* ctu, int32_t x, int32_t y) {
  int32_t stride = 0;
  const uint8_t* p = SourceAt(ctu, x, y, &stride);
  AvgDcAndGrad f;
#if RTC_SIMD_X86
  CalcAvgDCAndGrad8x8(p, stride, &f);
#else
  CalcAvgDCAndGrad(p, stride, 8, 8, &f);
#endif
  return f;
}

}  // namespace

void IBCHashTableIndex(CtuEncodeContext* ctu, int32_t x, int32_t y, int32_t /*w*/, int32_t /*h*/) {
  const AvgDcAndGrad f = FeaturesAt(ctu, x, y);
  ctu->ibc.curHash[IBC_SIZE_2NX2N] = Hash8x8(f);
  ctu->ibc.curHash[IBC_SIZE_8X4] = Hash8x4(f);
  ctu->ibc.curHash[IBC_SIZE_4X8] = Hash4x8(f);
}

void IBCHashTableIndexPFrame(CtuEncodeContext* ctu, int32_t x, int32_t y, int32_t /*w*/, int32_t /*h*/) {
  ctu->ibc.curHash[IBC_SIZE_2NX2N] = Hash8x8(FeaturesAt(ctu, x, y));
}

void IBCHashTableIndex8x4(CtuEncodeContext* ctu, int32_t x, int32_t y) {
  ctu->ibc.curHash[IBC_SIZE_8X4] = Hash8x4(FeaturesAt(ctu, x, y));
}

void IBCHashTableIndex4x8(CtuEncodeContext* ctu, int32_t x, int32_t y) {
  ctu->ibc.curHash[IBC_SIZE_4X8] = Hash4x8(FeaturesAt(ctu, x, y));
}

void UpdateHashTable(IbcContext* ibc, int32_t kind, int32_t x, int32_t y, int32_t h) {
  if (h < 0 || static_cast<uint32_t>(h) >= ibc->bucketCount[kind]) return;
  IbcHashPos* pos = &ibc->pos[kind][h];
  const int32_t n = pos->next;
  IbcHashEntry& e = ibc->buckets[kind][static_cast<uint64_t>(h) * ibc->bucketCapacity + n];
  e.x = static_cast<int16_t>(HashPosX(kind, x));
  e.y = static_cast<int16_t>(HashPosY(kind, y));
  if (n + 1 >= static_cast<int32_t>(ibc->bucketCapacity)) {
    pos->full = static_cast<int16_t>(ibc->bucketCapacity);
    pos->next = 0;
  } else {
    pos->next = static_cast<int16_t>(n + 1);
  }
}

namespace {

constexpr uint32_t kChainIndexMask = (1u << kIbcChainIndexBits) - 1;
constexpr uint32_t kChainGenerations = 1u << (32 - kIbcChainIndexBits);

uint32_t* ChainHead(const IbcContext* ibc, int32_t kind, int32_t row, int32_t h) {
  return &ibc->chains->heads[kind][static_cast<uint64_t>(row) * ibc->bucketCount[kind] + static_cast<uint32_t>(h)];
}

// The newest position of a chain head, -1 for an empty chain.
int32_t ChainNewest(const IbcRowChains* c, uint32_t head) {
  return (head >> kIbcChainIndexBits) == c->generation ? static_cast<int32_t>(head & kChainIndexMask) - 1 : -1;
}

void ResetRowChains(IbcContext* ibc) {
  IbcRowChains* c = ibc->chains;
  if (++c->generation >= kChainGenerations) {
    // Heads of so many pictures ago would read as this picture's.
    for (int32_t kind = 0; kind < 3; ++kind) {
      std::memset(c->heads[kind], 0, static_cast<size_t>(c->rows) * ibc->bucketCount[kind] * sizeof(uint32_t));
    }
    c->generation = 1;
  }
  for (int32_t kind = 0; kind < 3; ++kind) {
    std::memset(c->rowMask[kind], 0, ibc->bucketCount[kind] * sizeof(uint64_t));
  }
  std::memset(c->count, 0, static_cast<size_t>(c->rows) * sizeof(int32_t));
}

// Appends the 8x8 block at (x, y) with its hashes of the first `kinds`
// kinds to the row's chains. Only the row's own thread appends; searching
// threads read the heads, so the position is written whole before a head
// points to it. A row whose pool is full keeps what it has.
void AppendToRowChains(IbcContext* ibc, int32_t row, int32_t x, int32_t y, const int32_t* hash, int32_t kinds) {
  IbcRowChains* c = ibc->chains;
  int32_t& n = c->count[row];
  if (n >= c->rowCapacity) return;
  IbcRowEntry& e = c->pool[static_cast<uint64_t>(row) * c->rowCapacity + n];
  e.x = static_cast<int16_t>(x);
  e.y = static_cast<int16_t>(y);
  bool any = false;
  for (int32_t kind = 0; kind < 3; ++kind) {
    e.next[kind] = -1;
    const int32_t h = kind < kinds ? hash[kind] : kIbcNoHash;
    if (h < 0 || static_cast<uint32_t>(h) >= ibc->bucketCount[kind]) continue;
    e.next[kind] = ChainNewest(c, *ChainHead(ibc, kind, row, h));
    any = true;
  }
  if (!any) return;
  const uint32_t head = (c->generation << kIbcChainIndexBits) | static_cast<uint32_t>(n + 1);
  for (int32_t kind = 0; kind < kinds; ++kind) {
    const int32_t h = hash[kind];
    if (h < 0 || static_cast<uint32_t>(h) >= ibc->bucketCount[kind]) continue;
    if (e.next[kind] < 0) __atomic_fetch_or(&c->rowMask[kind][h], uint64_t{1} << row, __ATOMIC_RELAXED);
    __atomic_store_n(ChainHead(ibc, kind, row, h), head, __ATOMIC_RELEASE);
  }
  ++n;
}

// Calls visit(x, y) with the positions of bucket h of the kind that the CTU
// may use, until it answers true: its own row first, then the rows above,
// each newest first. Positions of CTUs the CTU did not wait for (a row
// above ahead of the wavefront) are passed over, so what is visited does
// not depend on how far the other rows have got.
template <typename Visit>
void WalkRowChains(const CtuEncodeContext* ctu, int32_t kind, int32_t h, Visit visit) {
  const IbcContext* ibc = ctu->frame->ibc;
  const IbcRowChains* c = ibc->chains;
  const uint64_t rows = __atomic_load_n(&c->rowMask[kind][h], __ATOMIC_RELAXED);
  const int32_t lastCol = ctu->widthInCtus - 1;
  for (int32_t r = ctu->ctuY; r >= 0; --r) {
    if (((rows >> r) & 1) == 0) continue;
    const int32_t lag = ctu->ctuY - r;
    const int32_t end = lag == 0 ? c->count[r] : c->ctuEnd[r * c->cols + std::min(ctu->ctuX + lag, lastCol)];
    int32_t i = ChainNewest(c, __atomic_load_n(ChainHead(ibc, kind, r, h), __ATOMIC_ACQUIRE));
    const IbcRowEntry* pool = c->pool + static_cast<uint64_t>(r) * c->rowCapacity;
    while (i >= 0) {
      const IbcRowEntry& e = pool[i];
      if (i < end && visit(HashPosX(kind, e.x), HashPosY(kind, e.y))) return;
      i = e.next[kind];
    }
  }
}

// Insertion step of the area whose bottom-right 4x4 unit has z-index z:
// sparse over skipped inter blocks, every fourth position over intra ones.
int32_t GetHashTableUpdateStep(const CtuEncodeContext* ctu, int32_t z) {
  const uint8_t mode = ctu->predModeMap[z];
  if (mode == kPredInter && ctu->skipMap[z] != 0) return 8;
  if (mode == kPredIntra) return 4;
  return 1;
}

// Positions of a CTU waiting for their insertion, with their hashes.
struct PendingInsert {
  int32_t x;
  int32_t y;
  int32_t hash[3];
};

// Insertions are gathered a batch at a time: the hashes of a batch are
// computed first and the cache lines each insertion will touch are asked
// for meanwhile, in two stages (the bucket's ring position or chain head as
// each hash is known, then, for a ring, the slot it writes next, read from
// the ring position, before the batch goes in: read at once, that position
// missed the cache and held up the hashing). Inserted one by one as they
// came, a ring write in a table of tens of megabytes missed the cache every
// time. The batch is inserted in the order the positions were found, so the
// tables hold the same entries in the same order.
constexpr int32_t kInsertBatch = 16;

struct InsertBatch {
  PendingInsert items[kInsertBatch];
  int32_t count = 0;
  int32_t kinds = 1;  // tables an insertion goes to: the 8x8 one, or all three
  int32_t row = 0;    // the CTU row, for the rows' chains
};

// Stage one, when the hash is known: the bucket's ring position or the
// row's chain head.
void PrefetchBucket(const IbcContext* ibc, int32_t row, int32_t kind, int32_t h) {
  if (h < 0 || static_cast<uint32_t>(h) >= ibc->bucketCount[kind]) return;
  if (ibc->chains != nullptr) {
    __builtin_prefetch(ChainHead(ibc, kind, row, h), 1);
  } else {
    __builtin_prefetch(&ibc->pos[kind][h], 1);
  }
}

// Stage two, before the batch is inserted: the slot the ring writes next,
// read from the ring position stage one asked for.
void PrefetchSlot(const IbcContext* ibc, int32_t kind, int32_t h) {
  if (h < 0 || static_cast<uint32_t>(h) >= ibc->bucketCount[kind]) return;
  const int32_t n = ibc->pos[kind][h].next;
  if (n >= 0 && static_cast<uint32_t>(n) < ibc->bucketCapacity) {
    __builtin_prefetch(&ibc->buckets[kind][static_cast<uint64_t>(h) * ibc->bucketCapacity + n], 1);
  }
}

void FlushInserts(IbcContext* ibc, InsertBatch* batch) {
  if (ibc->chains != nullptr) {
    for (int32_t i = 0; i < batch->count; ++i) {
      const PendingInsert& p = batch->items[i];
      AppendToRowChains(ibc, batch->row, p.x, p.y, p.hash, batch->kinds);
    }
    batch->count = 0;
    return;
  }
  for (int32_t i = 0; i < batch->count; ++i) {
    for (int32_t kind = 0; kind < batch->kinds; ++kind) PrefetchSlot(ibc, kind, batch->items[i].hash[kind]);
  }
  for (int32_t i = 0; i < batch->count; ++i) {
    const PendingInsert& p = batch->items[i];
    for (int32_t kind = 0; kind < batch->kinds; ++kind) UpdateHashTable(ibc, kind, p.x, p.y, p.hash[kind]);
  }
  batch->count = 0;
}

void QueueInsert(CtuEncodeContext* ctu, InsertBatch* batch, int32_t x, int32_t y) {
  IbcContext* ibc = ctu->frame->ibc;
  PendingInsert& p = batch->items[batch->count++];
  p.x = x;
  p.y = y;
  if (batch->kinds == 3) {
    IBCHashTableIndex(ctu, x, y, 8, 8);
  } else {
    IBCHashTableIndexPFrame(ctu, x, y, 8, 8);
  }
  for (int32_t kind = 0; kind < batch->kinds; ++kind) {
    p.hash[kind] = ctu->ibc.curHash[kind];
    PrefetchBucket(ibc, batch->row, kind, p.hash[kind]);
  }
  if (batch->count == kInsertBatch) FlushInserts(ibc, batch);
}

void InsertArea(CtuEncodeContext* ctu, InsertBatch* batch, int32_t x0, int32_t y0, int32_t area, int32_t step) {
  for (int32_t j = 0; j * step < area; ++j) {
    for (int32_t i = 0; i * step < area; ++i) {
      const int32_t x = x0 - i * step;
      const int32_t y = y0 - j * step;
      if (x < 0 || y < 0 || x + 8 >= ctu->picWidth || y + 8 >= ctu->picHeight) continue;
      QueueInsert(ctu, batch, x, y);
    }
  }
}

}  // namespace

int32_t ResetIBCHashTable(FrameEncCtx* frame) {
  IbcContext* ibc = frame->ibc;
  if (ibc == nullptr) return 0;
  if (ibc->chains != nullptr) {
    ResetRowChains(ibc);
    return 0;
  }
  for (int32_t kind = 0; kind < 3; ++kind) {
    std::memset(ibc->pos[kind], 0, ibc->bucketCount[kind] * sizeof(IbcHashPos));
  }
  return 0;
}

void UpdateIBCHashTable(CtuEncodeContext* ctu) {
  if (ctu->frame->ibc == nullptr) return;
  const bool intra = IsIntraFrame(ctu->frameType);
  // A P picture showing video-like content would fill the tables with
  // blocks that are gone by the next picture; its own CUs find nothing
  // worth copying in them either.
  if (!intra && ctu->frame->contentClass == 1) return;
  const int32_t area = intra ? 8 : 4;
  const int32_t lowY = ctu->ctuY == 0 ? 7 : 0;
  const int32_t lowX = ctu->ctuX == 0 ? 7 : 0;
  InsertBatch batch;
  batch.kinds = intra ? 3 : 1;
  batch.row = ctu->ctuY;
  for (int32_t yy = kCtuSize - 1; yy >= lowY; yy -= area) {
    const int32_t y0 = ctu->pelY + yy - 7;
    for (int32_t xx = kCtuSize - 1; xx >= lowX; xx -= area) {
      const int32_t x0 = ctu->pelX + xx - 7;
      const int32_t z = g_rasterToZscan[(yy >> 2) * 16 + (xx >> 2)];
      if (ctu->ibc.activity[IBC_SIZE_2NX2N][z] == 0) continue;
      InsertArea(ctu, &batch, x0, y0, area, GetHashTableUpdateStep(ctu, z));
    }
  }
  FlushInserts(ctu->frame->ibc, &batch);
}

void CloseIBCHashTableCtu(CtuEncodeContext* ctu) {
  const IbcContext* ibc = ctu->frame->ibc;
  if (ibc == nullptr || ibc->chains == nullptr) return;
  IbcRowChains* c = ibc->chains;
  c->ctuEnd[ctu->ctuY * c->cols + ctu->ctuX] = c->count[ctu->ctuY];
}

int32_t GetMaxIterNum(int32_t activity, int32_t partMode) {
  if (activity == 0) return 10;
  if (activity < 40) return 20;
  if (activity < 60) return 30;
  if (activity < 80) return 40;
  return partMode == kPart2Nx2N ? 200 : 180;
}

namespace {

// One stored position (ex, ey); 1 ends the walk.
int32_t CheckHashMvCost(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, int32_t ex, int32_t ey,
                        int32_t* budget) {
  const int32_t x = ctu->pelX + cu->puX[pu];
  const int32_t y = ctu->pelY + cu->puY[pu];
  const int32_t bx = ex - x;
  const int32_t by = ey - y;
  if (!IsIBCMvValidCtu(ctu, x, y, cu->puWidth, cu->puHeight, bx, by, cu->zpos)) return 0;
  int32_t idx = 0;
  const uint32_t cost = CalcSadCost(ctu, cu, pu, bx, by, &idx);
  if (CheckSadBestCand(ctu, cu, cost, bx, by, idx) != 0) return 1;
  const int32_t before = *budget;
  --*budget;
  return before < 2 ? 1 : 0;
}

void SearchBestHashPos(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, int32_t kind, int32_t h,
                       int32_t activity) {
  const IbcContext* ibc = ctu->frame->ibc;
  int32_t budget = GetMaxIterNum(activity, cu->partMode);
  if (ibc->chains != nullptr) {
    WalkRowChains(ctu, kind, h, [&](int32_t ex, int32_t ey) {
      return CheckHashMvCost(ctu, cu, pu, ex, ey, &budget) != 0;
    });
    return;
  }
  const IbcHashPos pos = ibc->pos[kind][h];
  const IbcHashEntry* bucket = &ibc->buckets[kind][static_cast<uint64_t>(h) * ibc->bucketCapacity];
  bool stop = false;
  for (int32_t slot = pos.next; slot >= 0 && !stop; --slot) {
    if (slot >= static_cast<int32_t>(ibc->bucketCapacity)) continue;
    stop = CheckHashMvCost(ctu, cu, pu, bucket[slot].x, bucket[slot].y, &budget) != 0;
  }
  if (pos.full != 0) {
    for (int32_t slot = static_cast<int32_t>(ibc->bucketCapacity) - 1; slot >= pos.next && !stop; --slot) {
      stop = CheckHashMvCost(ctu, cu, pu, bucket[slot].x, bucket[slot].y, &budget) != 0;
    }
  }
}

// Whether bucket h of the kind holds a position the CTU may use (with one
// thread: any position of this picture).
bool BucketHoldsAny(const CtuEncodeContext* ctu, int32_t kind, int32_t h) {
  const IbcContext* ibc = ctu->frame->ibc;
  if (ibc->chains == nullptr) {
    const IbcHashPos pos = ibc->pos[kind][h];
    return pos.next > 0 || pos.full != 0;
  }
  bool any = false;
  WalkRowChains(ctu, kind, h, [&](int32_t, int32_t) {
    any = true;
    return true;
  });
  return any;
}

void HashSearch(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, int32_t kind, int32_t activity) {
  IbcSearchState* s = &ctu->ibc;
  IbcContext* ibc = ctu->frame->ibc;
  const uint32_t present = s->puCost[pu];
  const MvField presentMv = cu->mvField[pu];
  const int32_t presentIdx = cu->mvpIdx[pu][0];
  InitIBCCandParams(ctu);
  if (ibc == nullptr) return;
  const int32_t x = ctu->pelX + cu->puX[pu];
  const int32_t y = ctu->pelY + cu->puY[pu];
  if (kind == IBC_SIZE_8X4) {
    if (y < 4) return;
    IBCHashTableIndex8x4(ctu, x, y - 4);
  } else if (kind == IBC_SIZE_4X8) {
    if (x < 4) return;
    IBCHashTableIndex4x8(ctu, x - 4, y);
  } else {
    IBCHashTableIndex(ctu, x, y, cu->puWidth, cu->puHeight);
  }
  const int32_t h = s->curHash[kind];
  if (h < 0 || static_cast<uint32_t>(h) >= ibc->bucketCount[kind]) return;
  if (!BucketHoldsAny(ctu, kind, h)) return;
  if (present < kIbcNoCost) {
    CheckSadBestCand(ctu, cu, present, MvX(presentMv.mv[0]) >> 2, MvY(presentMv.mv[0]) >> 2, presentIdx);
  }
  SearchBestHashPos(ctu, cu, pu, kind, h, activity);
  SaveIBCSearchResult(ctu, cu, pu);
}

}  // namespace

void IBCHashSearch(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, int32_t activity) {
  HashSearch(ctu, cu, pu, IBC_SIZE_2NX2N, activity);
}

void IBCHashSearch8x4(CtuEncodeContext* ctu, CuContext* cu, int32_t pu) {
  const int32_t z = cu->puZ[pu];
  HashSearch(ctu, cu, pu, IBC_SIZE_8X4, ctu->ibc.activity[IBC_SIZE_8X4][z]);
}

void IBCHashSearch4x8(CtuEncodeContext* ctu, CuContext* cu, int32_t pu) {
  const int32_t z = cu->puZ[pu];
  HashSearch(ctu, cu, pu, IBC_SIZE_4X8, ctu->ibc.activity[IBC_SIZE_4X8][z]);
}

}  // namespace qze
