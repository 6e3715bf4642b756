// Intra prediction of one transform block: which neighbouring samples may
// be used, their collection into the two reference arrays (the row above a
// CTU comes from the intra line buffer, which holds it before in-loop
// filtering), the substitution of missing samples, the smoothing, and the
// kernel of the mode.
#include <cstddef>

#include "codecs/h265_decoder/qz265d_ctu_internal.h"

using qz265d::Geo;
using qz265d::Pps;
using qz265d::Sps;

namespace {

// The largest block has N = 32, so the lowest index is -33 and 40 bytes in front cover it.
constexpr int32_t kArrayBefore = 40;  // room for indices down to -(N + 1)
// The 72 bytes from index 0 on hold 2N = 64 samples and the extra padding byte at index 64.
constexpr int32_t kArraySize = kArrayBefore + 72;
// Half of the 8-bit range, used when a block has no usable neighbour at all.
constexpr uint8_t kNoNeighbour = 128;

// Reads the mode map of the current picture, so the caller first has to know that the position is
// already decoded.
bool ConstrainedUnitUsable(QZ265D_DecCtx* ctx, int32_t lumaX, int32_t lumaY) {
  return qz265d::IntraModeAt(ctx, lumaX, lumaY) != kQz265dNotIntra;
}

// Whether any 4x4 unit of a group of luma positions is intra coded.
bool AnyIntra(QZ265D_DecCtx* ctx, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (ConstrainedUnitUsable(ctx, x + i * dx, y + i * dy)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Gives the decoding order of a minimum transform block: the tile-scan CTB address, followed by
// the interleaved bits of the position inside the CTB, x on even bits and y on odd ones. With
// 16x16 CTBs, 4x4 blocks and CTB address 1, position (20, 8) has tx 1 and ty 2 and gives 16 + 1 +
// 8 = 25. The position must lie inside the picture, because it indexes the scan table unchecked.
int32_t ZscanAddress(QZ265D_DecCtx* ctx, int32_t x, int32_t y) {
  const QZ265D_SPS* sps = Sps(ctx);
  const int32_t log2Ctb = static_cast<int32_t>(sps->CtbLog2SizeY);
  const int32_t log2Tb = static_cast<int32_t>(sps->Log2MinTrafoSize);
  const QZ265D_PicGeometry* g = Geo(ctx);
  const int32_t rs = (y >> log2Ctb) * g->PicWidthInCtbsY + (x >> log2Ctb);
  int32_t address = Pps(ctx)->CtbAddrRsToTs[rs] << (2 * (log2Ctb - log2Tb));
  const int32_t mask = (1 << log2Ctb) - 1;
  const int32_t tx = (x & mask) >> log2Tb;
  const int32_t ty = (y & mask) >> log2Tb;
  for (int32_t b = 0; b < log2Ctb - log2Tb; ++b) {
    address |= ((tx >> b) & 1) << (2 * b);
    address |= ((ty >> b) & 1) << (2 * b + 1);
  }
  return address;
}

// Works in two stages. The first asks whether each neighbour group is already decoded and within
// the limits of the CTU record; the second, for constrained intra prediction, keeps a flag only if
// the group holds an intra unit. The flags thus speak for whole groups, and IntraPredictBlock
// tests the single samples again.
void DeriveIntraNeighbourAvail(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t x, int32_t y, int32_t nLuma,
                               IntraNeighbourAvail* avail) {
  const int32_t s = ctu->log2MinTbSize;
  const int32_t ctbSize = ctu->ctbSize;
  const int32_t xc = x & (ctbSize - 1);
  const int32_t yc = y & (ctbSize - 1);
  avail->above = (yc != 0 || ctu->availableB != 0) ? 1 : 0;
  avail->left = (xc != 0 || ctu->availableA != 0) ? 1 : 0;
  // Only the block in the CTB's top-left corner reaches the diagonal CTB. For the others the
  // corner sample lies in this CTB, the left one or the upper one, which the two flags already
  // cover.
  if (xc != 0 || yc != 0) {
    avail->aboveLeft = avail->left & avail->above;
  } else {
    avail->aboveLeft = ctu->availableAL;
  }
  avail->belowLeft = 0;
  if (avail->left != 0 && (y >> s) + (nLuma >> s) < (ctu->bottomY >> s)) {
    // A smaller address means decoded earlier. In a 16x16 CTB the 4x4 block at (4, 0) has address
    // 1 and its below-left neighbour at (0, 4) has 2, so that one is not available yet.
    avail->belowLeft = ZscanAddress(ctx, ((x >> s) - 1) << s, y + nLuma) < ZscanAddress(ctx, x, y) ? 1 : 0;
  }
  // For a block at the CTB's right edge the above-right samples belong to the next CTB column: the
  // upper CTB row is decoded when yc is 0, but further down they lie in the CTB that follows this
  // one.
  const int32_t candidate = xc + nLuma == ctbSize ? (yc == 0 && ctu->availableAR != 0 ? 1 : 0) : avail->above;
  avail->aboveRight = 0;
  if (candidate != 0 && (x >> s) + (nLuma >> s) < (ctu->tileRightX >> s)) {
    avail->aboveRight = ZscanAddress(ctx, x + nLuma, ((y >> s) - 1) << s) < ZscanAddress(ctx, x, y) ? 1 : 0;
  }
  if (Pps(ctx)->constrained_intra_pred_flag == 0) {
    return;
  }
  const QZ265D_PicGeometry* g = Geo(ctx);
  const int32_t units = nLuma >> 2 > 0 ? nLuma >> 2 : 1;
  if (avail->belowLeft != 0) {
    // The group is cut at the picture edge so the mode map is not read outside it. With y 1064,
    // nLuma 16 and height 1088, the range 1080 to 1088 leaves 2 units.
    const int32_t end = y + 2 * nLuma < g->PicHeightInSamplesY ? y + 2 * nLuma : g->PicHeightInSamplesY;
    const int32_t count = (end - (y + nLuma)) >> 2;
    avail->belowLeft = count > 0 && AnyIntra(ctx, x - 1, y + nLuma, 0, 4, count) ? 1 : 0;
  }
  if (avail->left != 0) {
    avail->left = AnyIntra(ctx, x - 1, y, 0, 4, units) ? 1 : 0;
  }
  if (avail->aboveLeft != 0) {
    avail->aboveLeft = ConstrainedUnitUsable(ctx, x - 1, y - 1) ? 1 : 0;
  }
  if (avail->above != 0) {
    avail->above = AnyIntra(ctx, x, y - 1, 4, 0, units) ? 1 : 0;
  }
  if (avail->aboveRight != 0) {
    const int32_t end = x + 2 * nLuma < g->PicWidthInSamplesY ? x + 2 * nLuma : g->PicWidthInSamplesY;
    const int32_t count = (end - (x + nLuma)) >> 2;
    avail->aboveRight = count > 0 && AnyIntra(ctx, x + nLuma, y - 1, 4, 0, count) ? 1 : 0;
  }
}

// Collects the neighbours in one line, fills the gaps, splits the line into the left and above
// arrays and runs the kernel. Here x and y are luma positions for chroma too, while log2Size,
// stride and dst refer to the plane being predicted. Neighbours are read relative to dst, so they
// must be reconstructed before the call.
void IntraPredictBlock(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t x, int32_t y, int32_t log2Size,
                       int32_t cIdx, int32_t predModeIntra, int32_t edgeFilterFlag, IntraNeighbourAvail* avail,
                       int32_t stride, uint8_t* dst) {
  QZ265D_DecObj* dec = ctx->dec;
  const QZ265D_SPS* sps = Sps(ctx);
  const QZ265D_PicGeometry* g = Geo(ctx);
  const int32_t n = 1 << log2Size;
  const int32_t shift = cIdx == 0 ? 0 : 1;
  const bool constrained = Pps(ctx)->constrained_intra_pred_flag != 0;
  const int32_t xP = x >> shift;
  const int32_t yP = y >> shift;
  const bool ctbTop = (y & (ctu->ctbSize - 1)) == 0;
  const uint8_t* lineRow = nullptr;
  if (ctbTop && y > 0) {
    const uint8_t* buffer =
        cIdx == 0 ? dec->work.intraLineY : (cIdx == 1 ? dec->work.intraLineCb : dec->work.intraLineCr);
    const int32_t planeStride = cIdx == 0 ? g->lumaStride : g->chromaStride;
    // Each stored row has one sample more than the stride, placed in front. Plane column c is thus
    // at index c + 1, and the corner left of the block is at index xP.
    lineRow = buffer + static_cast<ptrdiff_t>(ctu->ctbAddrY - 1) * (planeStride + 1);
  }

  // Samples in the standard's substitution order: p[-1][2N-1] .. p[-1][0],
  // p[-1][-1], p[0][-1] .. p[2N-1][-1].
  uint8_t seq[4 * 32 + 1];
  uint8_t usable[4 * 32 + 1];
  const int32_t count = 4 * n + 1;
  const int32_t picW = g->PicWidthInSamplesY >> shift;
  const int32_t picH = g->PicHeightInSamplesY >> shift;
  bool any = false;
  for (int32_t k = 0; k < 2 * n; ++k) {
    // Left column, from the bottom of the below-left group up.
    const int32_t row = 2 * n - 1 - k;
    const int32_t py = yP + row;
    const int32_t flag = row < n ? avail->left : avail->belowLeft;
    // A group flag can be set although part of the group lies below the picture, so each row is
    // checked on its own.
    bool ok = flag != 0 && py < picH;
    if (ok && constrained) {
      ok = ConstrainedUnitUsable(ctx, x - 1, py << shift);
    }
    usable[k] = ok ? 1 : 0;
    seq[k] = ok ? dst[static_cast<ptrdiff_t>(row) * stride - 1] : 0;
    any = any || ok;
  }
  {
    bool ok = avail->aboveLeft != 0;
    if (ok && constrained) {
      ok = ConstrainedUnitUsable(ctx, x - 1, y - 1);
    }
    usable[2 * n] = ok ? 1 : 0;
    seq[2 * n] = ok ? (lineRow != nullptr ? lineRow[xP] : dst[-static_cast<ptrdiff_t>(stride) - 1]) : 0;
    any = any || ok;
  }
  for (int32_t k = 0; k < 2 * n; ++k) {
    const int32_t px = xP + k;
    const int32_t flag = k < n ? avail->above : avail->aboveRight;
    bool ok = flag != 0 && px < picW;
    if (ok && constrained) {
      ok = ConstrainedUnitUsable(ctx, px << shift, y - 1);
    }
    usable[2 * n + 1 + k] = ok ? 1 : 0;
    seq[2 * n + 1 + k] = ok ? (lineRow != nullptr ? lineRow[1 + px] : dst[k - static_cast<ptrdiff_t>(stride)]) : 0;
    any = any || ok;
  }
  if (!any) {
    for (int32_t k = 0; k < count; ++k) {
      seq[k] = kNoNeighbour;
    }
  } else {
    // The search ends inside the array because at least one sample is usable here. After that each
    // gap copies its predecessor: with only the third sample usable and equal to 50, the first
    // becomes 50 and the whole line follows.
    if (usable[0] == 0) {
      int32_t first = 1;
      while (usable[first] == 0) {
        ++first;
      }
      seq[0] = seq[first];
    }
    for (int32_t k = 1; k < count; ++k) {
      if (usable[k] == 0) {
        seq[k] = seq[k - 1];
      }
    }
  }
  uint8_t aboveBuf[kArraySize];
  uint8_t leftBuf[kArraySize];
  uint8_t* above = aboveBuf + kArrayBefore;
  uint8_t* left = leftBuf + kArrayBefore;
  for (int32_t k = 0; k < 2 * n; ++k) {
    // The left part was collected bottom up and is turned round here. For n = 4, left[0] is
    // seq[7], the corner is seq[8] and above[0] is seq[9].
    left[k] = seq[2 * n - 1 - k];
    above[k] = seq[2 * n + 1 + k];
  }
  left[-1] = seq[2 * n];
  above[-1] = seq[2 * n];
  // The vector smoothing kernels may load one byte past the last sample.
  left[2 * n] = left[2 * n - 1];
  above[2 * n] = above[2 * n - 1];

  const QZ265D_KernelTable* k = &dec->kernels;
  // The range test on the mode protects the mask lookup. Mask bit and kernel index count from
  // different sizes: an 8x8 block tests bit 1 but uses kernel 0.
  if (cIdx == 0 && sps->intra_smoothing_disabled_flag == 0 && log2Size >= 3 && predModeIntra >= 0 &&
      predModeIntra <= 34 && (kQz265dIntraFilterMask[predModeIntra] & (1u << (log2Size - 2))) != 0) {
    // This kernel takes left before above, the reverse of the prediction kernels. Both have the
    // same pointer type, so the compiler would not notice a swap.
    k->IntraRefFilter[log2Size - 3](static_cast<int32_t>(sps->strong_intra_smoothing_enabled_flag), predModeIntra,
                                    left, above);
  }
  // Prediction kernels are indexed from 4x4 up, so 4x4 is 0 and 32x32 is 3.
  const int32_t size = log2Size - 2;
  const int32_t dcFilterFlag = sps->intra_boundary_filtering_disabled_flag == 0 ? 1 : 0;
  switch (predModeIntra) {
    case 0:
      k->IntraPlanar[size](above, left, stride, dst);
      break;
    case 1:
      k->IntraDc[size](cIdx, dcFilterFlag, above, left, stride, dst);
      break;
    case 2:
      k->IntraMode2[size](cIdx, above, left, stride, dst);
      break;
    case 10:
      k->IntraHor[size](cIdx, edgeFilterFlag, above, left, stride, dst);
      break;
    case 18:
      k->IntraMode18[size](cIdx, above, left, stride, dst);
      break;
    case 26:
      k->IntraVer[size](cIdx, edgeFilterFlag, above, left, stride, dst);
      break;
    case 34:
      k->IntraMode34[size](cIdx, above, left, stride, dst);
      break;
    default:
      // Modes 3 to 33 without a case of their own come here. A mode outside 0 to 34 runs no kernel
      // and leaves dst as it was.
      if (predModeIntra > 2 && predModeIntra < 34) {
        k->IntraAngular[size](cIdx, predModeIntra, above, left, stride, dst);
      }
      break;
  }
}
