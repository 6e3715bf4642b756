#include "codecs/h264_decoder/deblock/deblock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codecs/h264_decoder/interface/iqz264d_codes.h"

namespace qz264d {

const uint8_t kAlphaTable[52] = {0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,
                                 0,  0,  0,  4,  4,  5,  6,   7,   8,   9,   10,  12,  13,
                                 15, 17, 20, 22, 25, 28, 32,  36,  40,  45,  50,  56,  63,
                                 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
const uint8_t kBetaTable[52] = {0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  2,  2,
                                2, 3, 3, 3, 3, 4, 4, 4, 6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
const uint8_t kTc0Table[52][3] = {
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 1},
    {0, 0, 1},   {0, 0, 1},   {0, 0, 1},   {0, 1, 1},    {0, 1, 1},    {1, 1, 1},
    {1, 1, 1},   {1, 1, 1},   {1, 1, 1},   {1, 1, 2},    {1, 1, 2},    {1, 1, 2},
    {1, 1, 2},   {1, 2, 3},   {1, 2, 3},   {2, 2, 3},    {2, 2, 4},    {2, 3, 4},
    {2, 3, 4},   {3, 3, 5},   {3, 4, 6},   {3, 4, 6},    {4, 5, 7},    {4, 5, 8},
    {4, 6, 9},   {5, 7, 10},  {6, 8, 11},  {6, 8, 13},   {7, 10, 14},  {8, 11, 16},
    {9, 12, 18}, {10, 13, 20}, {11, 15, 23}, {13, 17, 25}};

namespace {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline int32_t Clip51(int32_t v) { return v < 0 ? 0 : (v > 51 ? 51 : v); }

// Bit k of the answer is set when byte k of v is non-zero.
inline uint32_t NonZeroBytes(uint64_t v) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t t = (((v & ~kHigh) + ~kHigh) | v) & kHigh;
  // Gathers bit 7 of every byte into the top byte, byte k to bit 56 + k.
  return static_cast<uint32_t>(((t >> 7) * 0x0102040810204080ull) >> 56);
}

// Raster bitmap of the 4x4 luma blocks that carry coefficients; an 8x8
// transform block counts whole.
uint32_t NonZeroMap(const MbRecord* r) {
  if (r->transform_8x8 != 0) {
    uint32_t map = 0;
    for (int32_t q = 0; q < 4; ++q) {
      if ((r->coded_mask & (0xFu << (4 * q))) != 0) {
        const int32_t base = 8 * (q / 2) + 2 * (q % 2);
        map |= (1u << base) | (1u << (base + 1)) | (1u << (base + 4)) | (1u << (base + 5));
      }
    }
    return map;
  }
  uint64_t lo = 0;
  uint64_t hi = 0;
  std::memcpy(&lo, r->nnz_luma, 8);
  std::memcpy(&hi, r->nnz_luma + 8, 8);
  if (!kLittleEndian) {
    lo = __builtin_bswap64(lo);
    hi = __builtin_bswap64(hi);
  }
  return NonZeroBytes(lo) | (NonZeroBytes(hi) << 8);
}

// Whether every 4x4 block of the macroblock has the same vector and every
// 8x8 block the same reference: then no inner edge differs in motion.
bool UniformMotion(const MbRecord* r) {
  if (r->ref_pic[0] != r->ref_pic[1] || r->ref_pic[0] != r->ref_pic[2] || r->ref_pic[0] != r->ref_pic[3]) {
    return false;
  }
  uint32_t first = 0;
  std::memcpy(&first, r->mv[0], 4);
  for (int32_t i = 1; i < 16; ++i) {
    uint32_t v = 0;
    std::memcpy(&v, r->mv[i], 4);
    if (v != first) {
      return false;
    }
  }
  return true;
}

inline int32_t Quadrant(int32_t raster) { return 2 * (raster / 8) + (raster % 4) / 2; }

int32_t StrengthInter(const MbRecord* p, int32_t rp, uint32_t nzp, const MbRecord* q, int32_t rq,
                      uint32_t nzq) {
  if (((nzp >> rp) & 1) != 0 || ((nzq >> rq) & 1) != 0) {
    return 2;
  }
  if (p->ref_pic[Quadrant(rp)] != q->ref_pic[Quadrant(rq)]) {
    return 1;
  }
  if (std::abs(p->mv[rp][0] - q->mv[rq][0]) >= 4 || std::abs(p->mv[rp][1] - q->mv[rq][1]) >= 4) {
    return 1;
  }
  return 0;
}

// Bits c, c + 4, c + 8, c + 12 of a raster map (column c) as bits 0 to 3.
inline uint32_t MapColumn(uint32_t map, int32_t c) {
  map >>= c;
  return (map & 1u) | ((map >> 3) & 2u) | ((map >> 6) & 4u) | ((map >> 9) & 8u);
}

inline uint32_t MapRow(uint32_t map, int32_t r) { return (map >> (4 * r)) & 15u; }

// Byte i is `v` where bit i of the index is set.
template <uint8_t v>
struct SegmentBytes {
  uint8_t bytes[16][4];
  constexpr SegmentBytes() : bytes() {
    for (int32_t m = 0; m < 16; ++m) {
      for (int32_t i = 0; i < 4; ++i) bytes[m][i] = ((m >> i) & 1) != 0 ? v : 0;
    }
  }
};
constexpr SegmentBytes<2> kTwos;
constexpr SegmentBytes<1> kOnes;

// Strengths of an edge's four segments: 2 where bit i of nz4 is set, else
// `other` (0 or 1).
inline void SetEdge(uint8_t bs[4], uint32_t nz4, uint8_t other) {
  uint32_t v = 0;
  std::memcpy(&v, kTwos.bytes[nz4], 4);
  if (other != 0) {
    uint32_t o = 0;
    std::memcpy(&o, kOnes.bytes[~nz4 & 15u], 4);
    v |= o;
  }
  std::memcpy(bs, &v, 4);
}

inline void SetAll(uint8_t bs[4], uint8_t v) { std::memset(bs, v, 4); }

inline bool EdgeOn(const uint8_t bs[4]) { return (bs[0] | bs[1] | bs[2] | bs[3]) != 0; }

// Whether two macroblocks of uniform motion differ in reference or by a
// vector component of a whole sample or more.
inline bool MotionDiffers(const MbRecord* p, const MbRecord* q) {
  return p->ref_pic[0] != q->ref_pic[0] || std::abs(p->mv[0][0] - q->mv[0][0]) >= 4 ||
         std::abs(p->mv[0][1] - q->mv[0][1]) >= 4;
}

// Strengths of the macroblock edge (bs[0]) against `p_mb` (null when none).
void MacroblockEdgeStrengths(const MbRecord* cur, const MbRecord* p_mb, bool vertical, uint32_t nzq, bool uniform,
                             uint8_t bs[4]) {
  if (p_mb == nullptr) {
    SetAll(bs, 0);
    return;
  }
  if (IsIntraType(cur->type) || IsIntraType(p_mb->type)) {
    SetAll(bs, 4);
    return;
  }
  const uint32_t nzp = p_mb->deblock_nz_map;
  if (uniform && p_mb->deblock_uniform != 0) {
    const uint32_t nz4 = vertical ? (MapColumn(nzq, 0) | MapColumn(nzp, 3)) : (MapRow(nzq, 0) | MapRow(nzp, 3));
    SetEdge(bs, nz4, MotionDiffers(p_mb, cur) ? 1 : 0);
    return;
  }
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t rq = vertical ? 4 * i : i;
    const int32_t rp = vertical ? 4 * i + 3 : 12 + i;
    bs[i] = static_cast<uint8_t>(StrengthInter(p_mb, rp, nzp, cur, rq, nzq));
  }
}

// Strengths of one direction: bs[edge][segment]. `vertical` selects the
// vertical edges; `p_mb` is the left or top neighbour (null when none);
// nzq is the current macroblock's NonZeroMap, `uniform` whether it has
// UniformMotion. Answers whether any strength is non-zero.
bool ComputeStrengths(const MbRecord* cur, const MbRecord* p_mb, bool vertical, uint32_t nzq, bool uniform,
                      uint8_t bs[4][4]) {
  MacroblockEdgeStrengths(cur, p_mb, vertical, nzq, uniform, bs[0]);
  if (IsIntraType(cur->type)) {
    std::memset(bs[1], 3, 12);
    return true;
  }
  // Inner edges: a block with coefficients on either side gives 2; with
  // uniform motion nothing else can give more than 0.
  const uint32_t nz_pairs = vertical ? (nzq | ((nzq << 1) & 0xEEEEu)) : (nzq | (nzq << 4));
  bool any = EdgeOn(bs[0]);
  for (int32_t e = 1; e < 4; ++e) {
    if (uniform) {
      SetEdge(bs[e], vertical ? MapColumn(nz_pairs, e) : MapRow(nz_pairs, e), 0);
    } else {
      for (int32_t i = 0; i < 4; ++i) {
        const int32_t rq = vertical ? 4 * i + e : 4 * e + i;
        bs[e][i] = static_cast<uint8_t>(StrengthInter(cur, vertical ? rq - 1 : rq - 4, nzq, cur, rq, nzq));
      }
    }
    any = any || EdgeOn(bs[e]);
  }
  return any;
}

struct EdgeParams {
  int32_t alpha;
  int32_t beta;
  int32_t index_a;
};

inline EdgeParams Params(int32_t qp_av, const MbRecord* cur) {
  const int32_t index_a = Clip51(qp_av + cur->filter_offset_a);
  const int32_t index_b = Clip51(qp_av + cur->filter_offset_b);
  return EdgeParams{kAlphaTable[index_a], kBetaTable[index_b], index_a};
}

void FilterLumaEdge(const QZ264D_KernelTable& kt, uint8_t* pix, int32_t stride, bool vertical,
                    const uint8_t* bs, const EdgeParams& ep) {
  if (ep.alpha == 0 || ep.beta == 0 || (bs[0] | bs[1] | bs[2] | bs[3]) == 0) {
    return;
  }
  if (bs[0] == 4) {
    (vertical ? kt.lf_luma_strong_vedge : kt.lf_luma_strong_hedge)(pix, stride, ep.alpha, ep.beta);
    return;
  }
  int8_t tc0[4];
  for (int32_t i = 0; i < 4; ++i) {
    tc0[i] = bs[i] == 0 ? -1 : static_cast<int8_t>(kTc0Table[ep.index_a][bs[i] - 1]);
  }
  (vertical ? kt.lf_luma_vedge : kt.lf_luma_hedge)(pix, stride, ep.alpha, ep.beta, tc0);
}

void FilterChromaEdge(const QZ264D_KernelTable& kt, uint8_t* pix, int32_t stride, bool vertical,
                      const uint8_t* bs, const EdgeParams& ep) {
  if (ep.alpha == 0 || ep.beta == 0 || (bs[0] | bs[1] | bs[2] | bs[3]) == 0) {
    return;
  }
  if (bs[0] == 4) {
    (vertical ? kt.lf_chroma_strong_vedge : kt.lf_chroma_strong_hedge)(pix, stride, ep.alpha, ep.beta);
    return;
  }
  int8_t tc[4];
  for (int32_t i = 0; i < 4; ++i) {
    tc[i] = bs[i] == 0 ? 0 : static_cast<int8_t>(kTc0Table[ep.index_a][bs[i] - 1] + 1);
  }
  (vertical ? kt.lf_chroma_vedge : kt.lf_chroma_hedge)(pix, stride, ep.alpha, ep.beta, tc);
}

// Filters one direction of one macroblock.
void FilterDirection(const QZ264D_Decoder* dec, const MbRecord* cur, const MbRecord* p_mb, bool vertical,
                     uint32_t nzq, bool uniform, uint8_t* luma, uint8_t* cb, uint8_t* cr) {
  uint8_t bs[4][4];
  if (!ComputeStrengths(cur, p_mb, vertical, nzq, uniform, bs)) {
    return;  // no edge of this direction is filtered
  }
  const QZ264D_KernelTable& kt = dec->kt;
  const int32_t ls = dec->geo.luma_stride;
  const int32_t cs = dec->geo.chroma_stride;
  const int32_t luma_step = vertical ? 4 : 4 * ls;
  const int32_t chroma_step = vertical ? 4 : 4 * cs;
  if (p_mb != nullptr && EdgeOn(bs[0])) {
    FilterLumaEdge(kt, luma, ls, vertical, bs[0], Params((p_mb->qp + cur->qp + 1) >> 1, cur));
    FilterChromaEdge(kt, cb, cs, vertical, bs[0], Params((p_mb->qpc_cb + cur->qpc_cb + 1) >> 1, cur));
    FilterChromaEdge(kt, cr, cs, vertical, bs[0], Params((p_mb->qpc_cr + cur->qpc_cr + 1) >> 1, cur));
  }
  const EdgeParams luma_ep = Params(cur->qp, cur);
  for (int32_t e = 1; e < 4; ++e) {
    if (cur->transform_8x8 != 0 && (e & 1) != 0) {
      continue;
    }
    FilterLumaEdge(kt, luma + e * luma_step, ls, vertical, bs[e], luma_ep);
  }
  if (EdgeOn(bs[2])) {
    FilterChromaEdge(kt, cb + chroma_step, cs, vertical, bs[2], Params(cur->qpc_cb, cur));
    FilterChromaEdge(kt, cr + chroma_step, cs, vertical, bs[2], Params(cur->qpc_cr, cur));
  }
}

void ExtendPlane(uint8_t* plane, int32_t stride, int32_t width, int32_t height, int32_t pad) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = plane + y * stride;
    std::memset(row - pad, row[0], static_cast<size_t>(pad));
    std::memset(row + width, row[width - 1], static_cast<size_t>(pad));
  }
  for (int32_t y = 1; y <= pad; ++y) {
    std::memcpy(plane - y * stride - pad, plane - pad, static_cast<size_t>(width + 2 * pad));
    std::memcpy(plane + (height - 1 + y) * stride - pad, plane + (height - 1) * stride - pad,
                static_cast<size_t>(width + 2 * pad));
  }
}

}  // namespace

void deblock_mb(QZ264D_Decoder* dec, int32_t mb_x, int32_t mb_y, uint8_t* luma, uint8_t* cb,
                uint8_t* cr) {
  const Geometry& g = dec->geo;
  MbRecord* cur = &dec->mb_records[mb_y * g.mb_width + mb_x];
  const bool intra = IsIntraType(cur->type);
  // Kept for the right and lower neighbours, which meet this macroblock
  // across their own left and top edges.
  const uint32_t nzq = intra ? 0 : NonZeroMap(cur);
  const bool uniform = !intra && UniformMotion(cur);
  cur->deblock_nz_map = static_cast<uint16_t>(nzq);
  cur->deblock_uniform = uniform ? 1 : 0;
  if (cur->filter_idc == 1) {
    return;
  }
  const bool left = cur->filter_idc == 2 ? (cur->avail & kAvailLeft) != 0 : mb_x > 0;
  const bool top = cur->filter_idc == 2 ? (cur->avail & kAvailTop) != 0 : mb_y > 0;
  const MbRecord* left_mb = left ? cur - 1 : nullptr;
  const MbRecord* top_mb = top ? cur - g.mb_width : nullptr;
  FilterDirection(dec, cur, left_mb, true, nzq, uniform, luma, cb, cr);
  FilterDirection(dec, cur, top_mb, false, nzq, uniform, luma, cb, cr);
}

void extend_picture_borders(QZ264D_Decoder* dec) {
  const Geometry& g = dec->geo;
  const PictureRecord& pic = dec->common->current->pic;
  ExtendPlane(pic.y, g.luma_stride, g.width, g.height, kLumaPad);
  ExtendPlane(pic.u, g.chroma_stride, g.width / 2, g.height / 2, kChromaPad);
  ExtendPlane(pic.v, g.chroma_stride, g.width / 2, g.height / 2, kChromaPad);
}

uint32_t deblock_pictrure(QZ264D_Decoder* dec) {
  const Geometry& g = dec->geo;
  const PictureRecord& pic = dec->common->current->pic;
  for (int32_t y = 0; y < g.mb_height; ++y) {
    for (int32_t x = 0; x < g.mb_width; ++x) {
      deblock_mb(dec, x, y, pic.y + 16 * y * g.luma_stride + 16 * x,
                 pic.u + 8 * y * g.chroma_stride + 8 * x, pic.v + 8 * y * g.chroma_stride + 8 * x);
    }
  }
  extend_picture_borders(dec);
  return IQZ264D_OK;
}

}  // namespace qz264d
