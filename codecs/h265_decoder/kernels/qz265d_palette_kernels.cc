/*
 * Rebuilds palette-coded square blocks by looking up each position's index in the palette of its
 * component, or by scaling an explicitly coded escape value. The three entry points differ only in
 * block size and share one template, which fills luma first and then both chroma planes at half
 * width and height. The palette data is only read.
 */
#include "codecs/h265_decoder/kernels/qz265d_palette_kernels.h"

#include <cstddef>

#include "codecs/h265_decoder/kernels/qz265d_transform_kernels.h"
#include "codecs/h265_decoder/kernels/qz265d_kernel_util.h"

namespace {


// An escape value scaled back with the component's QP (bypass CUs keep it).
inline uint8_t EscapeSample(int32_t value, int32_t bypass, int32_t qp) {
  // The bypass value is stored without clipping, so only its low 8 bits survive.
  if (bypass != 0) {
    return static_cast<uint8_t>(value);
  }
  // Each 6 steps of QP double the result. The QP must not be negative, as it forms both a table
  // index and a shift count.
  const int32_t scaled = (value * kQz265dLevelScale[qp % 6]) << (qp / 6);
  return Clip8((scaled + 32) >> 6);
}

template <int N>
void Recon(int32_t lumaStride, int32_t chromaStride, const PaletteInfo* info, int32_t bypass, const int32_t* qp,
           uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr) {
  // The maps are stored in scan order; when transposed, picture column x selects the map line.
  const bool transpose = info->palette_transpose_flag != 0;
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      const int line = transpose ? x : y;
      const int pos = transpose ? y : x;
      // The index matters only where no escape flag is set, and the mask below keeps the lookup
      // bounded.
      const int32_t index = info->indexMap[line][pos];
      dstY[static_cast<ptrdiff_t>(y) * lumaStride + x] =
          info->escapeFlags[line][pos] != 0 ? EscapeSample(info->escapeValues[0][line][pos], bypass, qp[0])
                                            : info->currentPalette[0][index & (kQz265dPaletteMaxEntries - 1)];
    }
  }
  uint8_t* chroma[2] = {dstCb, dstCr};
  for (int c = 1; c <= 2; ++c) {
    for (int y = 0; y < N / 2; ++y) {
      for (int x = 0; x < N / 2; ++x) {
        const int line = transpose ? 2 * x : 2 * y;
        const int pos = transpose ? 2 * y : 2 * x;
        const int32_t index = info->indexMap[line][pos];
        chroma[c - 1][static_cast<ptrdiff_t>(y) * chromaStride + x] =
            info->escapeFlags[line][pos] != 0 ? EscapeSample(info->escapeValues[c][line][pos], bypass, qp[c])
                                              : info->currentPalette[c][index & (kQz265dPaletteMaxEntries - 1)];
      }
    }
  }
}

}  // namespace

void PaletteRecon8x8(int32_t ls, int32_t cs, const PaletteInfo* info, int32_t bypass, const int32_t* qp,
                     uint8_t* y, uint8_t* cb, uint8_t* cr) {
  Recon<8>(ls, cs, info, bypass, qp, y, cb, cr);
}
void PaletteRecon16x16(int32_t ls, int32_t cs, const PaletteInfo* info, int32_t bypass, const int32_t* qp,
                       uint8_t* y, uint8_t* cb, uint8_t* cr) {
  Recon<16>(ls, cs, info, bypass, qp, y, cb, cr);
}
void PaletteRecon32x32(int32_t ls, int32_t cs, const PaletteInfo* info, int32_t bypass, const int32_t* qp,
                       uint8_t* y, uint8_t* cb, uint8_t* cr) {
  Recon<32>(ls, cs, info, bypass, qp, y, cb, cr);
}
