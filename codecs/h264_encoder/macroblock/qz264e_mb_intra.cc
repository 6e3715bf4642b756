// Intra macroblock coding: the 4x4 and 8x8 block coders that analysis calls
// as it decides each block, and the completion of an intra macroblock (the
// last block of an I_NxN choice, the whole of an Intra 16x16 one, chroma).
#include <cstring>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb_common.h"

namespace qz264e {

// The edge parts each 8x8 mode reads (left 1, top 2, top-right 4; the 8 of
// the diagonal modes asks for nothing more than left and top).
const int32_t QZ264E_PredI8x8Neighbors[12] = {2, 1, 3, 6, 11, 11, 11, 6, 1, 1, 2, 0};

namespace {

// Restores an I_NxN choice that analysis kept: the reconstruction of every
// block but the last, their counts and pattern.
void RestoreIntraSave(QZ264ENCODER* enc, const uint8_t* rec, const uint32_t nnz[4], int32_t cbp) {
  // Sixteen full strides are copied, not just 16 pixels per row, so the saved buffer must share
  // the layout and stride of aFdec.
  enc->stKernel.mc.memcpy_aligned(enc->stMbBuf.aFdec + FDEC_Y, rec, 16 * FDEC_STRIDE);
  for (int32_t r = 0; r < 4; ++r) std::memcpy(NnzRow(enc, r), &nnz[r], 4);
  // The coder of the last block ORs its own bit into this pattern, so the restore has to run
  // before it.
  enc->stMb.iCbpLuma = cbp;
}

int32_t ModeAt(const QZ264ENCODER* enc, int32_t block) { return enc->stCache.aIntraMode[LUMA_SCAN[block]]; }

// Codes the sixteen luma DCs as a block of their own, apart from the AC levels. iCbpLuma must be 0
// on entry: the code here can set it but does not clear it.
void EncodeIntra16x16(QZ264ENCODER* enc) {
  const KernelFxnTable& k = enc->stKernel;
  QZ264E_MbState& mb = enc->stMb;
  MbCodingCache& c = enc->stCache;
  const int32_t qp = mb.iQp;
  uint8_t* fdecY = enc->stMbBuf.aFdec + FDEC_Y;
  int16_t(*dct)[16] = enc->stMbBuf.aDct4;
  int16_t* dc = enc->stMbBuf.aDc;
  mb.bTransform8x8 = 0;
  k.predict.predict_16x16[ModeAt(enc, 0)](fdecY);
  k.dct.sub16x16_dct(dct, enc->stMbBuf.aFenc + FENC_Y, fdecY);
  for (int32_t b = 0; b < 16; ++b) {
    // The DCs are gathered in raster order while b runs in coding order: block 5, at column 3 of
    // row 0, goes to dc[3]. Clearing them in dct makes the quantiser's flags speak for the AC
    // alone.
    dc[4 * Block4x4Y(b) + Block4x4X(b)] = dct[b][0];
    dct[b][0] = 0;
  }
  const uint16_t* mf = enc->stQuant.pMf4[QUANT_INTRA_Y][qp];
  const uint16_t* bias = enc->stQuant.pBias4[QUANT_INTRA_Y][qp];
  for (int32_t q = 0; q < 4; ++q) {
    const int32_t flags = k.quant.quant_4x4x4(dct + 4 * q, mf, bias);
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t b = 4 * q + i;
      int16_t* levels = enc->aLevels + LEVEL_LUMA_4x4 + 16 * b;
      if ((flags >> i) & 1) {
        k.zigzag.zigzag_scan_4x4ac_frame(levels, dct[b]);
        levels[15] = 0;
        k.quant.dequant_4x4(dct[b], enc->stQuant.pDequant4[QUANT_INTRA_Y], qp);
        // One coded AC block sets the whole mask, because the luma pattern of an Intra 16x16
        // macroblock is all or nothing. Blocks without AC still need their zeroed levels and
        // counts.
        mb.iCbpLuma = CBP_LUMA_MASK;
        c.aNonZeroCount[SCAN[b]] = static_cast<uint8_t>(QZ264E_GetNonZeroCount(levels, 15));
      } else {
        std::memset(levels, 0, 16 * sizeof(int16_t));
        c.aNonZeroCount[SCAN[b]] = 0;
      }
    }
  }
  k.dct.dct4x4dc(dc);
  const bool nzDc = k.quant.quant_4x4_dc(dc, DcMf(enc, QUANT_INTRA_Y, qp), DcBias(enc, QUANT_INTRA_Y, qp)) != 0;
  int16_t* dcLevels = enc->aLevels + LEVEL_LUMA_DC;
  c.aNonZeroCount[SCAN[BLOCK_LUMA_DC]] = nzDc ? 1 : 0;
  if (nzDc) {
    // The levels are scanned out first because the inverse transform and the scaling work on dc in
    // place. The DCs return to dct after the AC blocks were dequantised, so they are not scaled a
    // second time.
    k.zigzag.zigzag_scan_4x4_frame(dcLevels, dc);
    k.dct.idct4x4dc(dc);
    k.quant.dequant_4x4_dc(dc, enc->stQuant.pDequant4[QUANT_INTRA_Y], qp);
    for (int32_t b = 0; b < 16; ++b) dct[b][0] = dc[4 * Block4x4Y(b) + Block4x4X(b)];
  } else {
    std::memset(dcLevels, 0, 16 * sizeof(int16_t));
  }
  // With AC present the full inverse transform runs, whether or not a DC survived. With a DC alone
  // the cheaper DC add reads dc directly, and with neither the prediction already is the
  // reconstruction.
  if (mb.iCbpLuma == CBP_LUMA_MASK) {
    k.dct.add16x16_idct(fdecY, dct);
  } else if (nzDc) {
    k.dct.add16x16_idct_dc(fdecY, dc);
  }
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

// The prediction must already stand at the block's place in aFdec; the residual is taken against
// it and the reconstruction replaces it. When nothing survives quantisation, the early return
// leaves the prediction there.
void QZ264E_EncodeI4x4(QZ264ENCODER* enc, int32_t block, int32_t qp) {
  const KernelFxnTable& k = enc->stKernel;
  int16_t* dct = enc->stMbBuf.aDct4[0];
  uint8_t* rec = Rec4x4(enc, block);
  int16_t* levels = enc->aLevels + LEVEL_LUMA_4x4 + 16 * block;
  uint8_t& count = enc->stCache.aNonZeroCount[SCAN[block]];
  k.dct.sub4x4_dct(dct, enc->stMbBuf.aFenc + FENC_Y + FencOffset4x4(block), rec);
  if (k.quant.quant_4x4(dct, enc->stQuant.pMf4[QUANT_INTRA_Y][qp], enc->stQuant.pBias4[QUANT_INTRA_Y][qp]) == 0) {
    std::memset(levels, 0, 16 * sizeof(int16_t));
    count = 0;
    return;
  }
  k.zigzag.zigzag_scan_4x4_frame(levels, dct);
  k.quant.dequant_4x4(dct, enc->stQuant.pDequant4[QUANT_INTRA_Y], qp);
  k.dct.add4x4_idct(rec, dct);
  count = static_cast<uint8_t>(QZ264E_GetNonZeroCount(levels, 16));
  // Four consecutive blocks share a pattern bit: block 13 sets bit 3. Bits are only added, so the
  // caller starts the pattern.
  if (count != 0) enc->stMb.iCbpLuma |= 1 << (block >> 2);
}

void QZ264E_EncodeI8x8(QZ264ENCODER* enc, int32_t block, int32_t qp) {
  const KernelFxnTable& k = enc->stKernel;
  int16_t* dct = enc->stMbBuf.aDct8[0];
  uint8_t* rec = Rec8x8(enc, block);
  int16_t* levels = enc->aLevels + LEVEL_LUMA_8x8 + 64 * block;
  uint8_t* nnz = enc->stCache.aNonZeroCount + SCAN[4 * block];
  k.dct.sub8x8_dct8(dct, enc->stMbBuf.aFenc + FENC_Y + FencOffset8x8(block), rec);
  const bool coded =
      k.quant.quant_8x8(dct, enc->stQuant.pMf8[QUANT_INTRA_Y][qp], enc->stQuant.pBias8[QUANT_INTRA_Y][qp]) != 0;
  if (coded) {
    k.zigzag.zigzag_scan_8x8_frame(levels, dct);
    k.quant.dequant_8x8(dct, enc->stQuant.pDequant8[QUANT_INTRA_Y], qp);
    k.dct.add8x8_idct8(rec, dct);
    enc->stMb.iCbpLuma |= 1 << block;
  } else {
    k.mc.memzero_aligned(levels, 64 * sizeof(int16_t));
  }
  const uint8_t v = coded ? 1 : 0;
  // The count cache has rows of 8, so these offsets are the 2x2 group of 4x4 blocks under the 8x8
  // block. Each gets a coded flag, not a number of levels.
  nnz[0] = nnz[1] = nnz[8] = nnz[9] = v;
}

void QZ264E_EncodeIntra(QZ264ENCODER* enc) {
  QZ264E_MbState& mb = enc->stMb;
  const QZ264E_IntraSave& save = enc->stMbBuf.stIntraSave;
  mb.iCbpLuma = 0;
  if (mb.iType == I_8x8) {
    mb.bTransform8x8 = 1;
    RestoreIntraSave(enc, save.aRec8x8, save.aNnz8x8, save.iCbp8x8);
    const int32_t mode = ModeAt(enc, 12);
    // The edges of block 3 come from blocks 0 to 2, so they can be read only after the saved
    // reconstruction is back. Its mode sits at 4x4 block 12, the first of its four.
    Edge8x8(enc, 3, QZ264E_PredI8x8Neighbors[mode]);
    PredictI8x8(enc, 3, mode);
    QZ264E_EncodeI8x8(enc, 3, mb.iQp);
  } else if (mb.iType == I_16x16) {
    EncodeIntra16x16(enc);
  } else {
    mb.bTransform8x8 = 0;
    RestoreIntraSave(enc, save.aRec4x4, save.aNnz4x4, save.iCbp4x4);
    PredictI4x4(enc, 15, ModeAt(enc, 15));
    QZ264E_EncodeI4x4(enc, 15, mb.iQp);
  }
  uint8_t* fdec = enc->stMbBuf.aFdec;
  enc->stKernel.predict.predict_8x8c[mb.iChromaPredMode](fdec + FDEC_U);
  enc->stKernel.predict.predict_8x8c[mb.iChromaPredMode](fdec + FDEC_V);
  QZ264E_EncodeChroma(enc, 0);
  mb.iCbp = mb.iCbpLuma | (mb.iCbpChroma << CBP_CHROMA_SHIFT);
  // With CABAC the pattern also carries the coded flags of the DC blocks, which do not show in the
  // luma and chroma fields.
  if (enc->stNal.stPps.bEntropyCodingMode) {
    if (mb.iType == I_16x16 && enc->stCache.aNonZeroCount[SCAN[BLOCK_LUMA_DC]] != 0) mb.iCbp |= CBP_LUMA_DC;
    mb.iCbp |= ChromaDcBits(enc);
  }
}
