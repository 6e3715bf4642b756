// The palette record of one palette-coded CU and the kernels that write the
// CU's samples from it (CU sizes 8, 16 and 32; plain only).
#ifndef CODECS_H265_DECODER_KERNELS_QZ265D_PALETTE_KERNELS_H
#define CODECS_H265_DECODER_KERNELS_QZ265D_PALETTE_KERNELS_H

#include <cstdint>

constexpr int32_t kQz265dPaletteMaxEntries = 128;
constexpr int32_t kQz265dPaletteMaxCu = 32;
constexpr int32_t kQz265dPaletteMaxIndices = kQz265dPaletteMaxCu * kQz265dPaletteMaxCu;

// Maps are indexed by traverse-scan position: [line][position along the
// line], line and position being rows and columns of the CU, or columns and
// rows when palette_transpose_flag is 1.
struct PaletteInfo {
  uint8_t reuseFlags[kQz265dPaletteMaxEntries];  // PalettePredictorEntryReuseFlags
  uint8_t CurrentPaletteSize;
  uint8_t currentPalette[3][kQz265dPaletteMaxEntries];
  uint8_t num_signalled_palette_entries;
  uint8_t signalledEntries[3][kQz265dPaletteMaxEntries];
  uint8_t palette_escape_val_present_flag;
  int32_t num_palette_indices_minus1;
  uint16_t PaletteIndexIdc[kQz265dPaletteMaxIndices];
  uint8_t copy_above_indices_for_final_run_flag;
  uint8_t palette_transpose_flag;
  uint8_t copyAboveMap[kQz265dPaletteMaxCu][kQz265dPaletteMaxCu];
  uint16_t run;
  uint16_t indexMap[kQz265dPaletteMaxCu][kQz265dPaletteMaxCu];
  uint8_t traverseScan[kQz265dPaletteMaxIndices][2];  // (position along the line, line)
  uint8_t escapeValues[3][kQz265dPaletteMaxCu][kQz265dPaletteMaxCu];
  uint8_t escapeFlags[kQz265dPaletteMaxCu][kQz265dPaletteMaxCu];
  int16_t MaxPaletteIndex;
};

// Writes the CU's luma (stride lumaStride) and chroma (chromaStride)
// samples; qp holds Qp'Y, Qp'Cb and Qp'Cr for the escape values.
typedef void (*PaletteReconFxn)(int32_t lumaStride, int32_t chromaStride, const PaletteInfo* info, int32_t bypass,
                                const int32_t* qp, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr);

void PaletteRecon8x8(int32_t lumaStride, int32_t chromaStride, const PaletteInfo* info, int32_t bypass,
                     const int32_t* qp, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr);
void PaletteRecon16x16(int32_t lumaStride, int32_t chromaStride, const PaletteInfo* info, int32_t bypass,
                       const int32_t* qp, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr);
void PaletteRecon32x32(int32_t lumaStride, int32_t chromaStride, const PaletteInfo* info, int32_t bypass,
                       const int32_t* qp, uint8_t* dstY, uint8_t* dstCb, uint8_t* dstCr);

#endif  // CODECS_H265_DECODER_KERNELS_QZ265D_PALETTE_KERNELS_H
