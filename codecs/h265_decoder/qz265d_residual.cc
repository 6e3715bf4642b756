// residual_coding() of one transform block and component: transform skip
// flag, last significant position, coded sub-block flags, significance map,
// greater-1 and greater-2 flags, signs with sign data hiding, and the
// remaining levels with the Rice parameter rule of H.265 version 1. Levels
// land in the block's place of the CTU's coefficient buffer.
#include <cstddef>

#include "codecs/h265_decoder/qz265d_ctu_internal.h"
#include "support/securec/securec.h"

using qz265d::Pps;

namespace {

constexpr int32_t kScanDiagonal = 0;
constexpr int32_t kScanHorizontal = 1;
constexpr int32_t kScanVertical = 2;

// Scan position lists of an n x n array (n = 1, 2, 4, 8) by scan type.
struct ScanTables {
  uint8_t x[4][3][64];
  uint8_t y[4][3][64];
  constexpr ScanTables() : x(), y() {
    for (int log2 = 0; log2 < 4; ++log2) {
      const int n = 1 << log2;
      // Up-right diagonal: along anti-diagonals from bottom-left to top-right.
      int i = 0;
      for (int d = 0; d <= 2 * (n - 1); ++d) {
        for (int yy = d; yy >= 0; --yy) {
          const int xx = d - yy;
          if (xx < n && yy < n) {
            x[log2][kScanDiagonal][i] = static_cast<uint8_t>(xx);
            y[log2][kScanDiagonal][i] = static_cast<uint8_t>(yy);
            ++i;
          }
        }
      }
      for (int p = 0; p < n * n; ++p) {
        x[log2][kScanHorizontal][p] = static_cast<uint8_t>(p % n);
        y[log2][kScanHorizontal][p] = static_cast<uint8_t>(p / n);
        x[log2][kScanVertical][p] = static_cast<uint8_t>(p / n);
        y[log2][kScanVertical][p] = static_cast<uint8_t>(p % n);
      }
    }
  }
};
constexpr ScanTables kScan;

// Position (y * 4 + x) inside a 4x4 sub-block to its scan index.
struct InverseScan4x4 {
  uint8_t index[3][16];
  constexpr InverseScan4x4() : index() {
    for (int s = 0; s < 3; ++s) {
      for (int p = 0; p < 16; ++p) {
        index[s][kScan.y[2][s][p] * 4 + kScan.x[2][s][p]] = static_cast<uint8_t>(p);
      }
    }
  }
};
constexpr InverseScan4x4 kInverse4x4;

// Sub-block position (yS * 8 + xS) to its scan index, by log2 of the
// sub-block array size and scan type.
struct InverseSubBlockScan {
  uint8_t index[4][3][64];
  constexpr InverseSubBlockScan() : index() {
    for (int log2 = 0; log2 < 4; ++log2) {
      const int n = 1 << log2;
      for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < n * n; ++p) {
          index[log2][s][kScan.y[log2][s][p] * 8 + kScan.x[log2][s][p]] = static_cast<uint8_t>(p);
        }
      }
    }
  }
};
constexpr InverseSubBlockScan kInverseSub;

constexpr uint8_t kCtxIdxMap4x4[16] = {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8, 8};

// sigCtx inside a sub-block by prevCsbf (right | below << 1) and position.
struct SigPatterns {
  uint8_t ctx[4][16];
  constexpr SigPatterns() : ctx() {
    for (int yP = 0; yP < 4; ++yP) {
      for (int xP = 0; xP < 4; ++xP) {
        const int p = yP * 4 + xP;
        ctx[0][p] = static_cast<uint8_t>(xP + yP == 0 ? 2 : (xP + yP < 3 ? 1 : 0));
        ctx[1][p] = static_cast<uint8_t>(yP == 0 ? 2 : (yP == 1 ? 1 : 0));
        ctx[2][p] = static_cast<uint8_t>(xP == 0 ? 2 : (xP == 1 ? 1 : 0));
        ctx[3][p] = 2;
      }
    }
  }
};
constexpr SigPatterns kSigPatterns;

uint32_t Bin(CabacDecoder* c, int32_t index) { return CabacDecodeBin(c, &c->ctxState[index]); }

uint32_t DecodeLastPrefix(CabacDecoder* c, int32_t base, int32_t log2, int32_t cIdx) {
  const int32_t cMax = (log2 << 1) - 1;
  const int32_t offset = cIdx == 0 ? 3 * (log2 - 2) + ((log2 - 1) >> 2) : 15;
  const int32_t shift = cIdx == 0 ? (log2 + 1) >> 2 : log2 - 2;
  int32_t prefix = 0;
  while (prefix < cMax && Bin(c, base + offset + (prefix >> shift)) != 0) {
    ++prefix;
  }
  return static_cast<uint32_t>(prefix);
}

uint32_t LastPosition(CabacDecoder* c, uint32_t prefix) {
  if (prefix <= 3) {
    return prefix;
  }
  const int32_t bits = static_cast<int32_t>(prefix >> 1) - 1;
  const uint32_t suffix = CabacDecodeBypassBits(c, bits);
  return ((2 + (prefix & 1)) << bits) + suffix;
}

uint32_t LevelError(QZ265D_DecCtx* ctx, int64_t level) {
  QZ265D_LOG(ctx->dec, kQz265dLogError,
             "IQZ265D_Decode : the value of trans_coeff_level is %d, it should be in the range of -32768~32767!\n",
             static_cast<int32_t>(level < INT32_MIN ? INT32_MIN : (level > INT32_MAX ? INT32_MAX : level)));
  ctx->errorFlag = 1;
  return QZ265D_ERR_SLICE_DATA;
}

// What the sub-blocks of one transform block share while they are parsed.
struct ResidualBlock {
  CabacDecoder* c;
  int32_t log2;
  int32_t cIdx;
  int32_t scanIdx;
  int32_t log2Sb;  // the sub-block array is (1 << log2Sb) wide
  int32_t cuTransquantBypass;
  bool signHidingEnabled;
  int32_t sigBase;
  int32_t gt1Base;
  int32_t gt2Base;
  int32_t greater1Ctx;  // after the last greater-1 flag of the previous sub-block
  bool firstSubBlock;
  int16_t* coeffs;
  int32_t coeffEnd;  // one past the last raster position written
};

// last_sig_coeff_x/y_prefix and suffix: the last significant position in
// the block, swapped for the vertical scan.
uint32_t DecodeLastSignificant(QZ265D_DecCtx* ctx, const ResidualBlock& b, uint32_t* lastX, uint32_t* lastY) {
  CabacDecoder* c = b.c;
  const uint32_t prefixX = DecodeLastPrefix(c, kCtxLastXPrefix, b.log2, b.cIdx);
  const uint32_t prefixY = DecodeLastPrefix(c, kCtxLastYPrefix, b.log2, b.cIdx);
  if (prefixX > 9) {
    QZ265D_LOG(ctx->dec, kQz265dLogError,
               "IQZ265D_Decode : the value of last_sig_coeff_x_prefix is %d, it should be in the range of 0~9!\n",
               static_cast<int32_t>(prefixX));
    ctx->errorFlag = 1;
    return QZ265D_ERR_SLICE_DATA;
  }
  if (prefixY > 9) {
    QZ265D_LOG(ctx->dec, kQz265dLogError,
               "IQZ265D_Decode : the value of last_sig_coeff_y_prefix is %d, it should be in the range of 0~9!\n",
               static_cast<int32_t>(prefixY));
    ctx->errorFlag = 1;
    return QZ265D_ERR_SLICE_DATA;
  }
  *lastX = LastPosition(c, prefixX);
  *lastY = LastPosition(c, prefixY);
  if (b.scanIdx == kScanVertical) {
    const uint32_t t = *lastX;
    *lastX = *lastY;
    *lastY = t;
  }
  // A prefix never exceeds its cMax, so the position lies in the block.
  const uint32_t n = 1u << b.log2;
  if (*lastX >= n || *lastY >= n) {
    ctx->errorFlag = 1;
    return QZ265D_ERR_SLICE_DATA;
  }
  return QZ265D_OK;
}

// sig_coeff_flag of sub-block i in decreasing scan order, from `startPos`
// (the last significant position is already in sigPos when the sub-block
// holds it). Answers how many positions are significant.
int32_t DecodeSignificance(const ResidualBlock& b, int32_t i, int32_t startPos, int32_t prevCsbf, bool inferSbDc,
                           uint8_t* sigPos, int32_t numSig) {
  for (int32_t p = startPos; p >= 0; --p) {
    const int32_t xP = kScan.x[2][b.scanIdx][p];
    const int32_t yP = kScan.y[2][b.scanIdx][p];
    if (p == 0 && inferSbDc) {
      sigPos[numSig++] = 0;
      break;
    }
    int32_t sigCtx;
    if (b.log2 == 2) {
      sigCtx = kCtxIdxMap4x4[(yP << 2) + xP];
    } else if (i == 0 && p == 0) {
      sigCtx = 0;
    } else {
      sigCtx = kSigPatterns.ctx[prevCsbf][yP * 4 + xP];
      if (b.cIdx == 0) {
        if (i > 0) {
          sigCtx += 3;
        }
        sigCtx += b.log2 == 3 ? (b.scanIdx == kScanDiagonal ? 9 : 15) : 21;
      } else {
        sigCtx += b.log2 == 3 ? 9 : 12;
      }
    }
    if (Bin(b.c, b.sigBase + sigCtx) != 0) {
      sigPos[numSig++] = static_cast<uint8_t>(p);
      inferSbDc = false;
    }
  }
  return numSig;
}

// Greater-1 flags of the first 8 significant positions and the greater-2
// flag of the first greater-1 one; answers its index (-1 without one).
int32_t DecodeGreaterFlags(ResidualBlock* b, int32_t i, int32_t numSig, uint8_t* greater1, uint32_t* greater2) {
  int32_t ctxSet = (i == 0 || b->cIdx > 0) ? 0 : 2;
  if (!b->firstSubBlock && b->greater1Ctx == 0) {
    ++ctxSet;
  }
  b->firstSubBlock = false;
  b->greater1Ctx = 1;
  int32_t firstGreater1 = -1;
  const int32_t flagged = numSig < 8 ? numSig : 8;
  for (int32_t k = 0; k < flagged; ++k) {
    greater1[k] = static_cast<uint8_t>(Bin(b->c, b->gt1Base + 4 * ctxSet + b->greater1Ctx));
    if (greater1[k] != 0) {
      b->greater1Ctx = 0;
      if (firstGreater1 < 0) {
        firstGreater1 = k;
      }
    } else if (b->greater1Ctx > 0 && b->greater1Ctx < 3) {
      ++b->greater1Ctx;
    }
  }
  *greater2 = firstGreater1 >= 0 ? Bin(b->c, b->gt2Base + ctxSet) : 0;
  return firstGreater1;
}

// The levels of the significant positions of sub-block (xS, yS): flags,
// signs (the last one hidden when sign data hiding applies) and remaining
// levels with the Rice parameter rule, written to the block's raster.
uint32_t DecodeSubBlockLevels(QZ265D_DecCtx* ctx, ResidualBlock* b, int32_t i, int32_t xS, int32_t yS,
                              const uint8_t* sigPos, int32_t numSig) {
  CabacDecoder* c = b->c;
  uint8_t greater1[16] = {};
  uint32_t greater2 = 0;
  const int32_t firstGreater1 = DecodeGreaterFlags(b, i, numSig, greater1, &greater2);
  const bool signHidden = b->cuTransquantBypass == 0 && sigPos[0] - sigPos[numSig - 1] > 3;
  const bool hide = b->signHidingEnabled && signHidden;
  const int32_t signCount = hide ? numSig - 1 : numSig;
  uint32_t signs = CabacDecodeBypassBits(c, signCount);
  signs <<= (32 - signCount) & 31;
  if (signCount == 0) {
    signs = 0;
  }
  int32_t rice = 0;
  int64_t sumAbs = 0;
  for (int32_t k = 0; k < numSig; ++k) {
    int32_t baseLevel = 1;
    int32_t threshold = 1;
    if (k < 8) {
      baseLevel = 1 + greater1[k] + (k == firstGreater1 ? static_cast<int32_t>(greater2) : 0);
      threshold = k == firstGreater1 ? 3 : 2;
    }
    int64_t level = baseLevel;
    if (baseLevel == threshold) {
      const uint32_t remaining = CabacDecodeCoeffRemain(c, static_cast<uint32_t>(rice));
      level += remaining;
      if (level > 3 * (int64_t{1} << rice) && rice < 4) {
        ++rice;
      }
    }
    sumAbs += level;
    bool negative;
    if (hide && k == numSig - 1) {
      negative = (sumAbs & 1) != 0;
    } else {
      negative = (signs & 0x80000000u) != 0;
      signs <<= 1;
    }
    const int64_t value = negative ? -level : level;
    if (value < -32768 || value > 32767) {
      return LevelError(ctx, value);
    }
    const int32_t p = sigPos[k];
    const int32_t xC = (xS << 2) + kScan.x[2][b->scanIdx][p];
    const int32_t yC = (yS << 2) + kScan.y[2][b->scanIdx][p];
    const int32_t raster = (yC << b->log2) + xC;
    b->coeffs[raster] = static_cast<int16_t>(value);
    if (raster + 1 > b->coeffEnd) {
      b->coeffEnd = raster + 1;
    }
  }
  return QZ265D_OK;
}

}  // namespace

uint32_t DecodeResidualCoding(QZ265D_DecCtx* ctx, TransformUnitInfo* tu, int32_t log2, int32_t cuTransquantBypass,
                              int32_t cIdx, int16_t* coeffs, int32_t scanIdx) {
  CabacDecoder* c = ctx->cabac;
  const QZ265D_PPS* pps = Pps(ctx);
  const int32_t n = 1 << log2;
  const int32_t log2MaxSkip =
      pps->pps_range_extension_flag != 0 ? static_cast<int32_t>(pps->log2_max_transform_skip_block_size_minus2) + 2 : 2;
  uint8_t transformSkip = 0;
  if (pps->transform_skip_enabled_flag != 0 && cuTransquantBypass == 0 && log2 <= log2MaxSkip) {
    transformSkip = static_cast<uint8_t>(Bin(c, kCtxTransformSkip + (cIdx == 0 ? 0 : 1)));
  }
  tu->transform_skip_flag[cIdx] = transformSkip;

  ResidualBlock b;
  b.c = c;
  b.log2 = log2;
  b.cIdx = cIdx;
  b.scanIdx = scanIdx;
  b.log2Sb = log2 - 2;
  b.cuTransquantBypass = cuTransquantBypass;
  b.signHidingEnabled = pps->sign_data_hiding_enabled_flag != 0;
  b.sigBase = kCtxSigCoeff + (cIdx == 0 ? 0 : 27);
  b.gt1Base = kCtxGreater1 + (cIdx == 0 ? 0 : 16);
  b.gt2Base = kCtxGreater2 + (cIdx == 0 ? 0 : 4);
  b.greater1Ctx = 1;
  b.firstSubBlock = true;
  b.coeffs = coeffs;
  b.coeffEnd = 0;
  uint32_t lastX = 0;
  uint32_t lastY = 0;
  const uint32_t last = DecodeLastSignificant(ctx, b, &lastX, &lastY);
  if (last != QZ265D_OK) {
    return last;
  }
  const size_t bytes = static_cast<size_t>(n) * n * sizeof(int16_t);
  (void)memset_s(coeffs, bytes, 0, bytes);

  const int32_t sbWidth = 1 << b.log2Sb;
  const int32_t lastSubBlock = kInverseSub.index[b.log2Sb][scanIdx][(lastY >> 2) * 8 + (lastX >> 2)];
  const int32_t lastScanPos = kInverse4x4.index[scanIdx][(lastY & 3) * 4 + (lastX & 3)];
  uint16_t codedRows[8] = {};  // bit xS of row yS: coded_sub_block_flag
  for (int32_t i = lastSubBlock; i >= 0; --i) {
    const int32_t xS = kScan.x[b.log2Sb][scanIdx][i];
    const int32_t yS = kScan.y[b.log2Sb][scanIdx][i];
    const int32_t right = xS < sbWidth - 1 ? (codedRows[yS] >> (xS + 1)) & 1 : 0;
    const int32_t below = yS < sbWidth - 1 ? (codedRows[yS + 1] >> xS) & 1 : 0;
    bool inferSbDc = false;
    if (i < lastSubBlock && i > 0) {
      if (Bin(c, kCtxCodedSubBlock + (cIdx == 0 ? 0 : 2) + ((right | below) != 0 ? 1 : 0)) == 0) {
        continue;
      }
      inferSbDc = true;
    }
    codedRows[yS] = static_cast<uint16_t>(codedRows[yS] | (1u << xS));
    uint8_t sigPos[16];
    int32_t numSig = 0;
    int32_t startPos = 15;
    if (i == lastSubBlock) {
      startPos = lastScanPos - 1;
      sigPos[numSig++] = static_cast<uint8_t>(lastScanPos);
    }
    numSig = DecodeSignificance(b, i, startPos, right | (below << 1), inferSbDc, sigPos, numSig);
    if (numSig == 0) {
      continue;
    }
    const uint32_t r = DecodeSubBlockLevels(ctx, &b, i, xS, yS, sigPos, numSig);
    if (r != QZ265D_OK) {
      return r;
    }
  }
  tu->coeffEnd[cIdx] = b.coeffEnd;
  return QZ265D_OK;
}
