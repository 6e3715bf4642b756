/*
 * Runs the SAO step for one coded CTU: it obtains the parameters, then filters whichever CTUs have
 * become ready. SampleAdaptiveOffsetCtu picks those by grid position and passes each to
 * ApplySaoToCtu, which describes every component as a SaoBlock. ProcessSaoInCTUEdge and
 * ProcessSaoType then write that block from the deblocked picture into the final reconstruction.
 * Every sample has to be written, even with SAO off, because the two pictures are separate
 * buffers.
 */
#include "codecs/screen_encoder/h265encoder/sao_filter.h"

#include <algorithm>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/sao_decision.h"
#include "codecs/screen_encoder/qze_codes.h"

namespace qze {

namespace {

void CopyRow(const SaoBlock& b, int32_t row) {
  std::copy(b.src + row * b.srcStride, b.src + row * b.srcStride + b.fullSize, b.dst + row * b.dstStride);
}

void CopyColumn(const SaoBlock& b, int32_t col) {
  for (int32_t y = 0; y < b.fullSize; ++y) b.dst[y * b.dstStride + col] = b.src[y * b.srcStride + col];
}

// Copies the full block even where the picture ends inside it, so both planes need room for
// fullSize x fullSize samples.
void CopyWholeBlock(const SaoBlock& b) {
  const int32_t sizeIdx = b.fullSize == kCtuSize ? 4 : 3;
  g_wrapCopyPixelKernel[QZE_GetKernelType()][sizeIdx](b.src, b.srcStride, b.dst, b.dstStride,
                                                      b.fullSize, b.fullSize);
}

}  // namespace

// Must run before the edge kernel. The horizontal class also filters the top and bottom rows, and
// the vertical class the outer columns, so copying afterwards would undo those offsets.
void ProcessSaoInCTUEdge(const SaoBlock& b) {
  if (b.topEdge != 0) CopyRow(b, 0);
  if (b.bottomEdge != 0) CopyRow(b, b.height - 1);
  if (b.leftEdge != 0) CopyColumn(b, 0);
  if (b.rightEdge != 0) CopyColumn(b, b.width - 1);
}

void ProcessSaoType(int32_t type, const SaoBlock& b, const int8_t* table) {
  const uint32_t k = QZE_GetKernelType();
  const int32_t l = b.leftEdge;
  const int32_t t = b.topEdge;
  // rightEdge is 0 or -1, so it removes the last column on the right border. A 64-wide block
  // touching both borders gets 64 - 1 - 1 = 62 columns, starting at column 1.
  const int32_t cols = b.width - l + b.rightEdge;
  const int32_t rows = b.height - t + b.bottomEdge;
  switch (type) {
    case 0:
      g_wrapSAOEdgeOffset0Kernel[k][0](b.src + l, b.srcStride, b.dst + l, b.dstStride, table, cols,
                                       b.height);
      break;
    case 1:
      g_wrapSAOEdgeOffset90Kernel[k][0](b.src + t * b.srcStride, b.srcStride, b.dst + t * b.dstStride,
                                        b.dstStride, table, b.width, rows);
      break;
    case 2:
    case 3: {
      const SaoEdgeOffsetFn fn =
          type == 2 ? g_wrapSAOEdgeOffset135Kernel[k][0] : g_wrapSAOEdgeOffset45Kernel[k][0];
      fn(b.src + t * b.srcStride + l, b.srcStride, b.dst + t * b.dstStride + l, b.dstStride, table,
         cols, rows);
      break;
    }
    case 4:
      // The band kernel works in place on the destination, so the deblocked samples have to be
      // there first.
      CopyWholeBlock(b);
      g_wrapSAOBandOffsetKernel[k][0](b.dst, b.dstStride, table, b.width, b.height);
      break;
    default:
      CopyWholeBlock(b);
      break;
  }
}

// The position comes from x and y, not from ctu, which is usually a later CTU and supplies only
// the picture, its size and the chroma shifts.
void ApplySaoToCtu(CtuEncodeContext* ctu, const SaoCtuParam* params, int32_t x, int32_t y) {
  const FrameBuffer* pre = ctu->frame->recBeforeSAO;
  const FrameBuffer& out = ctu->frame->recFrame->planes;
  const Qz265EncoderObject* enc = ctu->enc;
  for (int32_t comp = 0; comp < 3; ++comp) {
    const uint32_t sx = comp == 0 ? 0 : enc->chromaShiftX;
    const uint32_t sy = comp == 0 ? 0 : enc->chromaShiftY;
    SaoBlock b;
    b.leftEdge = x == 0 ? 1 : 0;
    b.topEdge = y == 0 ? 1 : 0;
    b.rightEdge = x + kCtuSize >= ctu->picWidth ? -1 : 0;
    b.bottomEdge = y + kCtuSize >= ctu->picHeight ? -1 : 0;
    b.fullSize = kCtuSize >> sx;
    b.width = static_cast<uint8_t>(std::min((ctu->picWidth - x) >> sx, b.fullSize));
    // With a picture height of 1080 and y = 1024, 56 luma rows remain, or 28 chroma rows at a
    // shift of 1.
    b.height = static_cast<uint8_t>(std::min((ctu->picHeight - y) >> sy, kCtuSize >> sy));
    b.srcStride = pre->stride[comp];
    b.dstStride = out.stride[comp];
    b.src = pre->origin[comp] + (y >> sy) * b.srcStride + (x >> sx);
    b.dst = out.origin[comp] + (y >> sy) * b.dstStride + (x >> sx);
    const int32_t type = params->type[comp];
    // Band offset looks at no neighbours, so picture borders need no separate copy.
    if (type == kSaoBand) {
      ProcessSaoType(type, b, params->bandTable[comp]);
      continue;
    }
    ProcessSaoInCTUEdge(b);
    ProcessSaoType(type, b, params->edgeTable[comp]);
  }
}

int32_t SampleAdaptiveOffsetCtu(CtuEncodeContext* ctu) {
  GetSaoCtuInfo(ctu);
  const int32_t c = ctu->ctuX;
  const int32_t r = ctu->ctuY;
  const int32_t lastCol = ctu->widthInCtus - 1;
  const int32_t lastRow = ctu->heightInCtus - 1;
  const int32_t w = ctu->widthInCtus;
  SaoCtuParam* all = ctu->frame->recFrame->saoCtuParam;
  const uint32_t addr = ctu->ctuAddr;
  // One call can filter up to four CTUs. In a grid 3 wide and 2 high, the last CTU (2, 1) filters
  // (1, 0), (2, 0), (1, 1) and finally itself.
  if (c > 0 && r > 0) ApplySaoToCtu(ctu, &all[addr - w - 1], ctu->pelX - kCtuSize, ctu->pelY - kCtuSize);
  if (r > 0 && c == lastCol) ApplySaoToCtu(ctu, &all[addr - w], ctu->pelX, ctu->pelY - kCtuSize);
  if (c > 0 && r == lastRow) ApplySaoToCtu(ctu, &all[addr - 1], ctu->pelX - kCtuSize, ctu->pelY);
  // Uses ctu->sao directly because the array entry for this CTU may not be filled until the next
  // statement.
  if (c == lastCol && r == lastRow) ApplySaoToCtu(ctu, ctu->sao, ctu->pelX, ctu->pelY);
  if (ctu->sao != &all[addr]) all[addr] = *ctu->sao;
  return QZE_OK;
}

}  // namespace qze
