/*
 * Writes one macroblock with variable-length codes into a bit writer. QZ264E_CavlcWriteMb picks
 * the PCM, intra or inter writer, which sends the type, the prediction data and then the residual.
 * QZ264E_CavlcWriteResidualBlock codes each block and picks its first table from the non-zero
 * counts of the blocks to the left and above in the cache. Those counts must therefore be current
 * before a block is written; for the 8x8 transform the luma writer updates them itself.
 */
#include "codecs/h264_encoder/entropy/qz264e_cavlc_mb.h"

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/kernels/qz264e_quant.h"

namespace qz264e {

namespace {

// mb_type values (ue) of the types the encoder codes.
enum : uint32_t {
  MB_TYPE_CODE_P_L0_16x16 = 0,
  MB_TYPE_CODE_P_L0_16x8 = 1,
  MB_TYPE_CODE_P_L0_8x16 = 2,
  MB_TYPE_CODE_P_8x8 = 3,
  MB_TYPE_CODE_P_8x8_REF0 = 4,
  MB_TYPE_CODE_INTRA_IN_P = 5,  // added to an intra type's code in P slices
  MB_TYPE_CODE_I_NxN = 0,
  MB_TYPE_CODE_I_16x16 = 1,  // plus mode, patterns
  MB_TYPE_CODE_I_PCM = 25,
};

inline void Put(QZ264E_BitWriter* bs, const VlcCode& c) { QZ264E_BitWriterPut(bs, c.length, c.value); }
inline void PutBit(QZ264E_BitWriter* bs, int32_t bit) { QZ264E_BitWriterPut(bs, 1, bit != 0); }

// level_prefix n: n zeros and a one.
inline void PutLevelPrefix(QZ264E_BitWriter* bs, int32_t n) {
  if (n < 32) {
    Put(bs, LEVEL_PREFIX_TABLE[n]);
  } else {
    // The table ends at 31 zeros and a one, so n - 31 zeros go in front: for n = 33, two and then
    // 31.
    QZ264E_BitWriterPut(bs, n - 31, 0);
    Put(bs, LEVEL_PREFIX_TABLE[31]);
  }
}

// te(v) of a reference index.
void PutRef(QZ264E_BitWriter* bs, int32_t numRefActive, int32_t ref) {
  if (numRefActive == 2) {
    // With two references the code is one inverted bit: 1 for index 0, 0 for index 1. With one
    // reference nothing is sent.
    PutBit(bs, ref == 0);
  } else if (numRefActive > 2) {
    QZ264E_BitWriterPutUe(bs, static_cast<uint32_t>(ref));
  }
}

void PutQpDelta(QZ264E_BitWriter* bs, const QZ264E_MbState& mb) {
  int32_t dqp = mb.iQp - mb.iLastQp;
  // QP wraps modulo 52 and the syntax allows -26 to 25, so 30 is sent as -22 and 26 as -26.
  if (dqp < -26) dqp += 52;
  if (dqp >= 26) dqp -= 52;
  QZ264E_BitWriterPutSe(bs, dqp);
}

// One level beyond the trailing ones, with the suffix length adapted after.
void PutLevel(QZ264E_BitWriter* bs, int32_t levelCode, int32_t* suffixLength) {
  const int32_t sl = *suffixLength;
  const int32_t prefix = levelCode >> sl;
  if (prefix < 14) {
    PutLevelPrefix(bs, prefix);
    // levelCode is passed unmasked, so this relies on the writer taking only the low sl bits; the
    // higher ones are already expressed by the prefix.
    if (sl > 0) QZ264E_BitWriterPut(bs, sl, static_cast<uint32_t>(levelCode));
  } else if (sl == 0 && levelCode < 30) {
    // Without a suffix length, codes 14 to 29 share prefix 14 and differ in a 4-bit suffix of 0 to
    // 15.
    PutLevelPrefix(bs, 14);
    QZ264E_BitWriterPut(bs, 4, static_cast<uint32_t>(levelCode - 14));
  } else if (sl > 0 && prefix == 14) {
    PutLevelPrefix(bs, 14);
    QZ264E_BitWriterPut(bs, sl, static_cast<uint32_t>(levelCode));
  } else {
    // Escape: level_prefix 15 with 12 bits, or longer prefixes p with p - 3
    // bits and an offset of (1 << (p - 3)) - 4096.
    int32_t v = levelCode - (15 << sl) - (sl == 0 ? 15 : 0);
    int32_t p = 15;
    if (v >= 4096) {
      // Prefix 16 covers v from 4096 to 12287 in 13 bits, prefix 17 starts at 12288. For v = 5000
      // the prefix is 16 and the suffix 5000 - 4096 = 904.
      p = 16;
      while (v >= (1 << (p - 3)) - 4096 + (1 << (p - 3))) ++p;
      v -= (1 << (p - 3)) - 4096;
    }
    PutLevelPrefix(bs, p);
    QZ264E_BitWriterPut(bs, p == 15 ? 12 : p - 3, static_cast<uint32_t>(v));
  }
}

void WriteChromaModeAndCbp(QZ264ENCODER* enc, QZ264E_BitWriter* bs, bool intra) {
  const QZ264E_MbState& mb = enc->stMb;
  if (intra) QZ264E_BitWriterPutUe(bs, static_cast<uint32_t>(CHROMA_PRED_MODE_TABLE[mb.iChromaPredMode]));
  // The pattern runs from 0 to 47, and the two tables order it differently for intra and inter, so
  // intra must match the macroblock type.
  const int32_t cbp = mb.iCbpLuma | (mb.iCbpChroma << 4);
  QZ264E_BitWriterPutUe(bs, intra ? INTRA4x4_CBP_TO_GOLOMB_TABLE[cbp] : INTER_CBP_TO_GOLOMB_TABLE[cbp]);
}

void WriteResidual(QZ264ENCODER* enc, QZ264E_BitWriter* bs) {
  const QZ264E_MbState& mb = enc->stMb;
  // Without any coefficients the QP delta is left out too.
  if (mb.iCbpLuma == 0 && mb.iCbpChroma == 0) return;
  PutQpDelta(bs, mb);
  if (mb.iCbpLuma != 0) QZ264E_CavlcWriteLumaResidual(enc, bs);
  if (mb.iCbpChroma != 0) QZ264E_CavlcWriteChromaResidual(enc, bs);
}

void WritePcm(QZ264ENCODER* enc, QZ264E_BitWriter* bs) {
  QZ264E_BitWriterAlignZero(bs);
  struct Plane {
    const uint8_t* src;
    int32_t rows;
    int32_t width;
  };
  const Plane planes[3] = {{enc->pFenc[0], 16, 16}, {enc->pFenc[1], 8, 8}, {enc->pFenc[2], 8, 8}};
  for (const Plane& p : planes) {
    for (int32_t y = 0; y < p.rows; ++y) {
      // Each byte goes in only while it stays 4 bytes clear of the end.
      for (int32_t x = 0; x < p.width; ++x) QZ264E_BitWriterPut(bs, 8, p.src[y * FENC_STRIDE + x]);
    }
  }
}

void WriteIntraNxN(QZ264ENCODER* enc, QZ264E_BitWriter* bs, uint32_t typeOffset) {
  const QZ264E_MbState& mb = enc->stMb;
  QZ264E_BitWriterPutUe(bs, typeOffset + MB_TYPE_CODE_I_NxN);
  if (enc->bTransform8x8Mode) PutBit(bs, mb.bTransform8x8);
  const int32_t step = mb.bTransform8x8 ? 4 : 1;
  for (int32_t k = 0; k < 16; k += step) {
    const int32_t pred = QZ264E_GetPredPredModeI4x4(&enc->stCache, k);
    const int32_t mode = I4x4_PRED_MODE_TABLE[enc->stCache.aIntraMode[LUMA_SCAN[k]]];
    if (mode == pred) {
      PutBit(bs, 1);
    } else {
      PutBit(bs, 0);
      // The mode equal to pred is excluded here, so closing the gap fits nine modes into three
      // bits: mode 5 with pred 2 is sent as 4.
      QZ264E_BitWriterPut(bs, 3, static_cast<uint32_t>(mode > pred ? mode - 1 : mode));
    }
  }
  WriteChromaModeAndCbp(enc, bs, true);
  WriteResidual(enc, bs);
}

void WriteIntra16x16(QZ264ENCODER* enc, QZ264E_BitWriter* bs, uint32_t typeOffset) {
  const QZ264E_MbState& mb = enc->stMb;
  const int32_t m = I16x16_PRED_MODE_TABLE[enc->stCache.aIntraMode[LUMA_SCAN[0]]];
  // The type carries mode and patterns. In a P slice, mode 2 with chroma 1 and luma coded gives 5
  // + 1 + 2 + 4 + 12 = 24. For the same reason no separate pattern is sent, and the QP delta
  // always is.
  QZ264E_BitWriterPutUe(bs, typeOffset + MB_TYPE_CODE_I_16x16 + static_cast<uint32_t>(m + 4 * mb.iCbpChroma) +
                                (mb.iCbpLuma != 0 ? 12u : 0u));
  QZ264E_BitWriterPutUe(bs, static_cast<uint32_t>(CHROMA_PRED_MODE_TABLE[mb.iChromaPredMode]));
  PutQpDelta(bs, mb);
  QZ264E_CavlcWriteResidualBlock(&enc->stCache, bs, CAVLC_BLOCK_LUMA_DC, enc->aLevels + LEVEL_LUMA_DC, 16);
  if (mb.iCbpLuma != 0) {
    for (int32_t k = 0; k < 16; ++k) {
      QZ264E_CavlcWriteResidualBlock(&enc->stCache, bs, k, enc->aLevels + LEVEL_LUMA_4x4 + 16 * k, 15);
    }
  }
  if (mb.iCbpChroma != 0) QZ264E_CavlcWriteChromaResidual(enc, bs);
}

void WriteInter(QZ264ENCODER* enc, QZ264E_BitWriter* bs) {
  const QZ264E_MbState& mb = enc->stMb;
  const int32_t ref = enc->stCache.iRef;
  const int32_t numRef = enc->iNumRefIdxL0Active;
  const int32_t* positions;
  int32_t count;
  static const int32_t k16x16[1] = {MV_POS_0};
  static const int32_t k16x8[2] = {MV_POS_0, MV_POS_2};
  static const int32_t k8x16[2] = {MV_POS_0, MV_POS_1};
  static const int32_t k8x8[4] = {MV_POS_0, MV_POS_1, MV_POS_2, MV_POS_3};
  if (mb.iType == P_8x8) {
    // The REF0 type says that all four references are 0, so the indices are sent only for the
    // other type.
    QZ264E_BitWriterPutUe(bs, ref == 0 ? MB_TYPE_CODE_P_8x8_REF0 : MB_TYPE_CODE_P_8x8);
    for (int32_t b = 0; b < 4; ++b) QZ264E_BitWriterPutUe(bs, 0);  // P_L0_8x8
    if (ref != 0) {
      for (int32_t b = 0; b < 4; ++b) PutRef(bs, numRef, ref);
    }
    positions = k8x8;
    count = 4;
  } else {
    if (mb.iPartition == D_16x8) {
      QZ264E_BitWriterPutUe(bs, MB_TYPE_CODE_P_L0_16x8);
      positions = k16x8;
      count = 2;
    } else if (mb.iPartition == D_8x16) {
      QZ264E_BitWriterPutUe(bs, MB_TYPE_CODE_P_L0_8x16);
      positions = k8x16;
      count = 2;
    } else {
      QZ264E_BitWriterPutUe(bs, MB_TYPE_CODE_P_L0_16x16);
      positions = k16x16;
      count = 1;
    }
    for (int32_t i = 0; i < count; ++i) PutRef(bs, numRef, ref);
  }
  for (int32_t i = 0; i < count; ++i) {
    QZ264E_BitWriterPutSe(bs, enc->stCache.aMvd[positions[i]][0]);
    QZ264E_BitWriterPutSe(bs, enc->stCache.aMvd[positions[i]][1]);
  }
  WriteChromaModeAndCbp(enc, bs, false);
  if (enc->bTransform8x8Mode && mb.bAllowTransform8x8 && mb.iCbpLuma != 0) PutBit(bs, mb.bTransform8x8);
  WriteResidual(enc, bs);
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void QZ264E_CavlcWriteResidualBlock(const MbCodingCache* cache, QZ264E_BitWriter* bs, int32_t block,
                                    const int16_t* levels, int32_t count) {
  // The non-zero levels from the highest index down, each with the zeros
  // between it and the next non-zero level below.
  int32_t coeffs[16];
  int32_t runs[16];
  int32_t total = 0;
  int32_t totalZeros = 0;
  int32_t i = count - 1;
  while (i >= 0 && levels[i] == 0) --i;
  for (; i >= 0; --i) {
    if (levels[i] != 0) {
      coeffs[total] = levels[i];
      runs[total] = 0;
      ++total;
    } else {
      // Trailing zeros were skipped above, so a non-zero level has been stored by now and total -
      // 1 is a valid index.
      ++runs[total - 1];
      ++totalZeros;
    }
  }
  int32_t trailingOnes = 0;
  // At most three levels of magnitude 1 at the high end are sent as bare sign bits; the first
  // larger level stops the count.
  while (trailingOnes < total && trailingOnes < 3 && (coeffs[trailingOnes] == 1 || coeffs[trailingOnes] == -1)) {
    ++trailingOnes;
  }

  int32_t nc = -1;
  if (block != CAVLC_BLOCK_CHROMA_DC) {
    const int32_t pos = SCAN[block == CAVLC_BLOCK_LUMA_DC ? 0 : block];
    // An unavailable neighbour holds 0x80: the sum then keeps only the other.
    const int32_t s = cache->aNonZeroCount[pos - 1] + cache->aNonZeroCount[pos - 8];
    // With both neighbours available the rounded mean is used: 3 and 4 give 4. With one missing,
    // 128 + 5 = 133 gives 5; with both missing, 256 gives 0.
    nc = s < 128 ? (s + 1) >> 1 : s & 0x7F;
  }
  const int32_t cls = nc < 0 ? 4 : NC_CLASS_TABLE[nc > 16 ? 16 : nc];
  Put(bs, COEFF_TOKEN_TABLE[cls][4 * total + trailingOnes]);
  if (total == 0) return;

  for (int32_t k = 0; k < trailingOnes; ++k) PutBit(bs, coeffs[k] < 0);
  int32_t suffixLength = total > 10 && trailingOnes < 3 ? 1 : 0;
  for (int32_t k = trailingOnes; k < total; ++k) {
    const int32_t level = coeffs[k];
    int32_t levelCode = level > 0 ? 2 * level - 2 : -2 * level - 1;
    // With fewer than three trailing ones this level must be larger than 1 in magnitude, or it
    // would have been counted among them, so the two lowest codes are free. A level of 3 is coded
    // as 4 - 2 = 2.
    if (k == trailingOnes && trailingOnes < 3) levelCode -= 2;
    PutLevel(bs, levelCode, &suffixLength);
    // The length adapts here, since PutLevel only reads it. A first level of 5 at length 0 raises
    // it to 1 and, as 5 > 3, on to 2; 6 is the limit.
    if (suffixLength == 0) suffixLength = 1;
    const int32_t magnitude = level < 0 ? -level : level;
    if (magnitude > (3 << (suffixLength - 1)) && suffixLength < 6) ++suffixLength;
  }

  // A full block has no zeros to report.
  if (total < count) {
    Put(bs, block == CAVLC_BLOCK_CHROMA_DC ? TOTAL_ZEROS_DC_TABLE[total - 1][totalZeros]
                                           : TOTAL_ZEROS_TABLE[total - 1][totalZeros]);
  }
  int32_t zerosLeft = totalZeros;
  // The lowest level's run is never sent, being whatever zeros are left. Levels 3, 0, -1, 1 have
  // one zero: the runs sent are 0 for the 1 and 1 for the -1.
  for (int32_t k = 0; k < total - 1 && zerosLeft > 0; ++k) {
    Put(bs, RUN_BEFORE_TABLE[(zerosLeft < 7 ? zerosLeft : 7) - 1][runs[k]]);
    zerosLeft -= runs[k];
  }
}

void QZ264E_CavlcWriteLumaResidual(QZ264ENCODER* enc, QZ264E_BitWriter* bs) {
  const QZ264E_MbState& mb = enc->stMb;
  if (mb.bTransform8x8) {
    // An 8x8 block is coded as four 4x4 blocks of every fourth level.
    for (int32_t b = 0; b < 4; ++b) {
      if (!((mb.iCbpLuma >> b) & 1)) continue;
      const int16_t* src = enc->aLevels + LEVEL_LUMA_8x8 + 64 * b;
      // Part j takes levels j, j + 4, j + 8 and so on. This overwrites the 4x4 level store, and
      // the counts are set for all coded 8x8 blocks before the first is written, because later
      // blocks choose their tables from them.
      for (int32_t j = 0; j < 4; ++j) {
        int16_t* dst = enc->aLevels + LEVEL_LUMA_4x4 + 64 * b + 16 * j;
        for (int32_t k = 0; k < 16; ++k) dst[k] = src[4 * k + j];
        enc->stCache.aNonZeroCount[SCAN[4 * b + j]] = static_cast<uint8_t>(QZ264E_GetNonZeroCount(dst, 16));
      }
    }
  }
  for (int32_t b = 0; b < 4; ++b) {
    if (!((mb.iCbpLuma >> b) & 1)) continue;
    for (int32_t k = 4 * b; k < 4 * b + 4; ++k) {
      QZ264E_CavlcWriteResidualBlock(&enc->stCache, bs, k, enc->aLevels + LEVEL_LUMA_4x4 + 16 * k, 16);
    }
  }
}

void QZ264E_CavlcWriteChromaResidual(QZ264ENCODER* enc, QZ264E_BitWriter* bs) {
  // Chroma DC has a token table of its own and needs no neighbours. An empty block still sends its
  // token.
  QZ264E_CavlcWriteResidualBlock(&enc->stCache, bs, CAVLC_BLOCK_CHROMA_DC, enc->aLevels + LEVEL_CB_DC, 4);
  QZ264E_CavlcWriteResidualBlock(&enc->stCache, bs, CAVLC_BLOCK_CHROMA_DC, enc->aLevels + LEVEL_CR_DC, 4);
  if (enc->stMb.iCbpChroma != 2) return;
  for (int32_t j = 0; j < 8; ++j) {
    QZ264E_CavlcWriteResidualBlock(&enc->stCache, bs, 16 + j, enc->aLevels + LEVEL_CHROMA_AC + 16 * j, 15);
  }
}

void QZ264E_CavlcWriteMb(QZ264ENCODER* enc, QZ264E_BitWriter* bs) {
  const uint32_t typeOffset = enc->iSliceType == SLICE_TYPE_P ? uint32_t{MB_TYPE_CODE_INTRA_IN_P} : 0u;
  switch (enc->stMb.iType) {
    case I_PCM:
      QZ264E_BitWriterPutUe(bs, typeOffset + MB_TYPE_CODE_I_PCM);
      WritePcm(enc, bs);
      break;
    case I_16x16: WriteIntra16x16(enc, bs, typeOffset); break;
    case I_4x4:
    case I_8x8: WriteIntraNxN(enc, bs, typeOffset); break;
    case P_L0:
    case P_8x8: WriteInter(enc, bs); break;
    default: break;
  }
}
