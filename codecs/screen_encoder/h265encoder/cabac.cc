/*
 * Turns bins into H.265 arithmetic-coded bytes, or into a bit cost when the binding has no
 * bitstream. The coding calls narrow range, move low and add the number of shifted bits to
 * bitsLeft; once bitsLeft reaches 0, WriteOut takes the top bits of low and holds them back until
 * a later carry can no longer change them. InitContexModel must run before the first bin, because
 * it sets both the engine registers and the context bytes that EncodeBin reads.
 * EncodeBinTrm1AndFlush ends the run by settling the held bytes and appending what is left in low.
 */
#include "codecs/screen_encoder/h265encoder/cabac.h"

#include "codecs/screen_encoder/common/qze_common.h"

namespace qze {

// Indexed by the probability state (context byte >> 1) and by bits 6 and 7 of range. Range 510
// gives 510 >> 6 = 7, so column 3: state 0 then spends 240 on the less probable symbol and leaves
// 270 for the other.
const uint8_t g_rangeLpsTable[64][4] = {
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205},
    {116, 142, 169, 195}, {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166},
    {95, 116, 137, 158},  {90, 110, 130, 150},  {85, 104, 123, 142},  {81, 99, 117, 135},
    {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},   {66, 80, 95, 110},
    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
    {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},
    {41, 50, 59, 69},     {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},
    {33, 41, 48, 56},     {32, 39, 46, 53},     {30, 37, 43, 50},     {29, 35, 41, 48},
    {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},     {23, 28, 33, 39},
    {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
    {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},
    {14, 18, 21, 24},     {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},
    {12, 14, 17, 20},     {11, 14, 16, 19},     {11, 13, 15, 18},     {10, 12, 15, 17},
    {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},      {8, 10, 12, 14},
    {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
    {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2},
};

namespace {

constexpr uint8_t CNU = 154;

// initValue tables of H.265 9.3.2.2, rows by slice type: B (initType 2),
// P (initType 1), I (initType 0).
const uint8_t g_initSplitFlag[3][3] = {{107, 139, 126}, {107, 139, 126}, {139, 141, 157}};
const uint8_t g_initSkipFlag[3][3] = {{197, 185, 201}, {197, 185, 201}, {CNU, CNU, CNU}};
const uint8_t g_initMergeFlagExt[3][1] = {{154}, {110}, {CNU}};
const uint8_t g_initMergeIdxExt[3][1] = {{137}, {122}, {CNU}};
const uint8_t g_initPartSize[3][4] = {{154, 139, 154, 154}, {154, 139, 154, 154}, {184, CNU, CNU, CNU}};
const uint8_t g_initPredMode[3][1] = {{134}, {149}, {CNU}};
const uint8_t g_initIntraPredMode[3][1] = {{183}, {154}, {184}};
const uint8_t g_initChormaPredMode[3][2] = {{152, 139}, {152, 139}, {63, 139}};
const uint8_t g_initMvd[3][2] = {{169, 198}, {140, 198}, {CNU, CNU}};
const uint8_t g_initDqp[3][3] = {{154, 154, 154}, {154, 154, 154}, {154, 154, 154}};
const uint8_t g_initQtCbf[3][10] = {
    {153, 111, CNU, CNU, CNU, 149, 92, 167, 154, 154},
    {153, 111, CNU, CNU, CNU, 149, 107, 167, 154, 154},
    {111, 141, CNU, CNU, CNU, 94, 138, 182, 154, 154},
};
const uint8_t g_initQtRootCbf[3][1] = {{79}, {79}, {CNU}};
const uint8_t g_initSigCgFlag[3][4] = {{121, 140, 61, 154}, {121, 140, 61, 154}, {91, 171, 134, 141}};
const uint8_t g_initSigFlag[3][42] = {
    {170, 154, 139, 153, 139, 123, 123, 63,  124, 166, 183, 140, 136, 153, 154, 166, 183, 140, 136, 153, 154,
     166, 183, 140, 136, 153, 154, 170, 153, 138, 138, 122, 121, 122, 121, 167, 151, 183, 140, 151, 183, 140},
    {155, 154, 139, 153, 139, 123, 123, 63,  153, 166, 183, 140, 136, 153, 154, 166, 183, 140, 136, 153, 154,
     166, 183, 140, 136, 153, 154, 170, 153, 123, 123, 107, 121, 107, 121, 167, 151, 183, 140, 151, 183, 140},
    {111, 111, 125, 110, 110, 94,  124, 108, 124, 107, 125, 141, 179, 153, 125, 107, 125, 141, 179, 153, 125,
     107, 125, 141, 179, 153, 125, 140, 139, 182, 182, 152, 136, 152, 136, 153, 136, 139, 111, 136, 139, 111},
};
// InitContexModel loads this table twice, at CTX_LAST_X and at CTX_LAST_Y, so an edit here changes
// both coordinates.
const uint8_t g_initLast[3][30] = {
    {125, 110, 124, 110, 95, 94, 125, 111, 111, 79, 125, 126, 111, 111, 79,
     108, 123, 93, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU},
    {125, 110, 94, 110, 95, 79, 125, 111, 110, 78, 110, 111, 111, 95, 94,
     108, 123, 108, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU},
    {110, 110, 124, 125, 140, 153, 125, 127, 140, 109, 111, 143, 127, 111, 79,
     108, 123, 63, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU, CNU},
};
const uint8_t g_initMvpIdx[3][2] = {{168, CNU}, {168, CNU}, {CNU, CNU}};
const uint8_t g_initRefPic[3][2] = {{153, 153}, {153, 153}, {CNU, CNU}};
const uint8_t g_initOneFlag[3][24] = {
    {154, 196, 167, 167, 154, 152, 167, 182, 182, 134, 149, 136, 153, 121, 136, 122,
     169, 208, 166, 167, 154, 152, 167, 182},
    {154, 196, 196, 167, 154, 152, 167, 182, 182, 134, 149, 136, 153, 121, 136, 137,
     169, 194, 166, 167, 154, 167, 137, 182},
    {140, 92, 137, 138, 140, 152, 138, 139, 153, 74, 149, 92, 139, 107, 122, 152,
     140, 179, 166, 182, 140, 227, 122, 197},
};
const uint8_t g_initAbsFlag[3][6] = {
    {107, 167, 91, 107, 107, 167}, {107, 167, 91, 122, 107, 167}, {138, 153, 136, 167, 152, 152}};
const uint8_t g_initTransSubdtvFlag[3][3] = {{224, 167, 122}, {124, 138, 94}, {153, 138, 138}};
const uint8_t g_initInterDir[3][5] = {{95, 79, 63, 31, 31}, {95, 79, 63, 31, 31}, {CNU, CNU, CNU, CNU, CNU}};
const uint8_t g_initColourTrans[3][1] = {{CNU}, {CNU}, {CNU}};
const uint8_t g_initSaoMergeFlag[3][1] = {{153}, {153}, {153}};
const uint8_t g_initSaoTypeIdx[3][1] = {{160}, {185}, {200}};
// The palette contexts start from 154 for every slice type.
const uint8_t g_initPaletteModeFlag[3][1] = {{CNU}, {CNU}, {CNU}};
const uint8_t g_initSpoint[3][1] = {{CNU}, {CNU}, {CNU}};
const uint8_t g_initTopRun[3][3] = {{CNU, CNU, CNU}, {CNU, CNU, CNU}, {CNU, CNU, CNU}};
const uint8_t g_initRun[3][5] = {{CNU, CNU, CNU, CNU, CNU}, {CNU, CNU, CNU, CNU, CNU}, {CNU, CNU, CNU, CNU, CNU}};
const uint8_t g_initScanRotationFlag[3][1] = {{CNU}, {CNU}, {CNU}};

// v must not be 0, for which __builtin_clz is undefined; the LPS widths passed in are at least 2.
inline int32_t HighestBit(uint32_t v) { return 31 - __builtin_clz(v); }

// A full buffer drops the byte and raises overflow while coding goes on, so that flag is the sole
// sign of a truncated stream.
inline void PutByte(OutputBitstream* bs, uint32_t byte) {
  if (bs->len < bs->capacity) {
    bs->buf[bs->len++] = static_cast<uint8_t>(byte);
  } else {
    bs->overflow = 1;
  }
}

// One WriteOut per call is enough: a step shifts by at most 8 bits from a negative bitsLeft, so
// bitsLeft is at most 7 here and negative again afterwards.
inline void TestAndWriteOut(CabacEngine* e, OutputBitstream* bs) {
  if (e->bitsLeft >= 0) WriteOut(e, bs);
}

}  // namespace

void WriteOut(CabacEngine* e, OutputBitstream* bs) {
  const int32_t b = e->bitsLeft;
  // The bits above position b + 13 are the next output byte plus, as bit 8, a carry into the bytes
  // before it. The mask on the next line keeps exactly the b + 13 bits not taken here.
  const uint32_t lead = e->low >> (b + 13);
  e->low &= 0xFFFFFFFFu >> (19 - b);
  e->bitsLeft = b - 8;
  // A later carry would turn 0xFF into 0x00 and travel on to the byte before it, so such bytes are
  // only counted until a different byte settles them.
  if (lead == 0xFF) {
    ++e->numBufferedBytes;
    return;
  }
  if (e->numBufferedBytes > 0) {
    // With 0x3A held, a count of 3 and lead 0x105, the carry is 1: 0x3B, 0x00, 0x00 go out and
    // 0x05 becomes the held byte. Without a carry the same run would be 0x3A, 0xFF, 0xFF.
    const uint32_t carry = lead >> 8;
    PutByte(bs, (e->bufferedByte + carry) & 0xFF);
    const uint32_t fill = (0xFF + carry) & 0xFF;
    for (int32_t i = 1; i < e->numBufferedBytes; ++i) PutByte(bs, fill);
  }
  e->bufferedByte = lead & 0xFF;
  e->numBufferedBytes = 1;
}

// The context byte holds the state in its upper bits and the more probable bin value in bit 0. It
// advances before the mode test, so later bins see the same states in both modes.
void EncodeBin(EntropyBinding* b, uint32_t bin, uint8_t* ctx) {
  const uint32_t m = *ctx;
  *ctx = g_nextState[m][bin];
  CabacEngine* e = b->engine;
  if (b->bitstream == nullptr) {
    // m ^ bin has bit 0 clear when the bin is the probable one, which selects the matching cost
    // for that state.
    e->fracBits += g_estimateEncodeBits[m ^ bin];
    return;
  }
  const uint32_t lps = g_rangeLpsTable[m >> 1][(e->range >> 6) & 3];
  const uint32_t rMps = e->range - lps;
  int32_t n;
  if (((bin ^ m) & 1) == 0) {
    e->range = rMps;
    // One shift always suffices on this path: the table leaves at least 128 of any range from 256
    // up, for example 256 - 128, which doubles back to 256.
    n = rMps < 256 ? 1 : 0;
  } else {
    e->low += rMps;
    e->range = lps;
    // Shifts the LPS width back to 256 or more: a width of 240 has its top bit at 7 and moves by
    // 1, a width of 6 has it at 2 and moves by 6.
    n = 8 - HighestBit(lps);
  }
  e->low <<= n;
  e->range <<= n;
  e->bitsLeft += n;
  TestAndWriteOut(e, b->bitstream);
}

void EncodeBinEP(EntropyBinding* b, uint32_t bin) {
  CabacEngine* e = b->engine;
  if (b->bitstream == nullptr) {
    // One bypass bin costs exactly one bit, which is 32768 in Q15.
    e->fracBits += 32768;
    return;
  }
  // Doubling low instead of halving range gives the two equal halves and leaves range untouched,
  // so no renormalisation follows.
  e->low <<= 1;
  if (bin != 0) e->low += e->range;
  e->bitsLeft += 1;
  TestAndWriteOut(e, b->bitstream);
}

void EncodeBinsEP(EntropyBinding* b, uint32_t value, int32_t numBins) {
  CabacEngine* e = b->engine;
  if (b->bitstream == nullptr) {
    e->fracBits += static_cast<uint64_t>(numBins) * 32768;
    return;
  }
  while (numBins > 8) {
    numBins -= 8;
    // Up to eight bins go in one step, since n bypass bins amount to low * 2^n + bins * range.
    // Twelve bins of 0xABC are coded as 0xAB and then 0xC. Larger chunks would break the limit
    // that TestAndWriteOut relies on.
    const uint32_t c = (value >> numBins) & 0xFF;
    value &= (numBins >= 32) ? 0xFFFFFFFFu : ((1u << numBins) - 1);
    e->low = (e->low << 8) + c * e->range;
    e->bitsLeft += 8;
    TestAndWriteOut(e, b->bitstream);
  }
  if (numBins <= 0) return;
  value &= (1u << numBins) - 1;
  e->low = (e->low << numBins) + value * e->range;
  e->bitsLeft += numBins;
  TestAndWriteOut(e, b->bitstream);
}

// Each prefix 1 subtracts 2^k and raises k; a 0 ends the prefix and k suffix bits follow. Value 5
// with k = 0 subtracts 1 and 2, leaving 2 with k = 2: prefix 110, suffix 10, five bins in all.
void WriteEpExGolomb(EntropyBinding* b, uint32_t value, uint32_t k) {
  uint32_t bins = 0;
  int32_t numBins = 0;
  while (value >= (1u << k)) {
    bins = 2 * bins + 1;
    ++numBins;
    value -= 1u << k;
    ++k;
  }
  bins = 2 * bins;
  ++numBins;
  // With k = 0 this happens from value 65535 on, where 17 prefix bins and 16 suffix bins make 33.
  // The code is logged and still written.
  if (numBins + static_cast<int32_t>(k) > 32) {
    QZE_LOGE(nullptr, "value check error!\n");
  }
  if (numBins + static_cast<int32_t>(k) > 32) {
    // Too long for one write: the prefix first, then the suffix.
    EncodeBinsEP(b, bins, numBins);
    EncodeBinsEP(b, value, static_cast<int32_t>(k));
    return;
  }
  bins = (bins << k) | value;
  EncodeBinsEP(b, bins, numBins + static_cast<int32_t>(k));
}

void EncodeBinTrm0(EntropyBinding* b) {
  CabacEngine* e = b->engine;
  if (b->bitstream == nullptr) {
    e->fracBits += g_estimateEncodeBits[126];  // the MPS of the fixed terminating state
    return;
  }
  // The terminating bin reserves the top 2 of range for the value 1. A 0 keeps the lower part, so
  // low does not move, and range is at least 254 here, which one shift repairs.
  e->range -= 2;
  if (e->range < 256) {
    e->low <<= 1;
    e->range <<= 1;
    e->bitsLeft += 1;
    TestAndWriteOut(e, b->bitstream);
  }
}

void EncodeBinTrm1AndFlush(EntropyBinding* b) {
  CabacEngine* e = b->engine;
  OutputBitstream* bs = b->bitstream;
  // In cost mode nothing is flushed and this bin adds nothing to fracBits.
  if (bs == nullptr) return;
  // Takes the reserved top 2 of range, and seven shifts bring that width of 2 back to 256.
  e->low = (e->low + e->range - 2) << 7;
  e->range = 256;
  e->bitsLeft += 7;
  TestAndWriteOut(e, bs);
  const int32_t bl = e->bitsLeft;
  // A pending carry has to reach the held bytes before they are written. It cannot occur with no
  // byte held: until the first one, low plus range stays within the initial 510 scaled by the
  // shifts so far.
  if ((e->low >> (bl + 21)) != 0) {
    PutByte(bs, (e->bufferedByte + 1) & 0xFF);
    for (int32_t i = 1; i < e->numBufferedBytes; ++i) PutByte(bs, 0x00);
    e->low -= 1u << (bl + 21);
  } else {
    if (e->numBufferedBytes > 0) PutByte(bs, e->bufferedByte);
    for (int32_t i = 1; i < e->numBufferedBytes; ++i) PutByte(bs, 0xFF);
  }
  e->numBufferedBytes = 0;
  // The seven lowest bits are zeros from the shift above, and the eighth gives way to the stop bit
  // added by the call. low and bitsLeft keep their old values, so the engine needs a reset before
  // it codes again.
  OutputBitstreamWrite(bs, e->low >> 8, bl + 13);
}

void OutputBitstreamWrite(OutputBitstream* bs, uint32_t value, int32_t numBits) {
  while (numBits > 7) {
    numBits -= 8;
    PutByte(bs, (value >> numBits) & 0xFF);
    value &= (1u << numBits) - 1;
  }
  if (numBits == 0) {
    // The stop bit is written even when the value ends on a byte boundary, which costs a whole
    // byte. Otherwise it follows the remaining bits: five bits 10110 become 10110100.
    PutByte(bs, 0x80);
  } else {
    PutByte(bs, ((value << (8 - numBits)) + (1u << (7 - numBits))) & 0xFF);
  }
}

void InitCtxModelState(int32_t qp, const uint8_t* initValues, uint8_t* ctx, int32_t count) {
  // QP is narrowed to a signed byte before clamping, so 255 counts as -1 and becomes 0.
  int32_t q = static_cast<int8_t>(qp);
  q = q < 0 ? 0 : (q > 51 ? 51 : q);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = initValues[i];
    const int32_t slope = (v >> 4) * 5 - 45;
    const int32_t offset = ((v & 15) << 3) - 16;
    // slope can be negative and the shift must round down. Value 139 at QP 30 has slope -5 and
    // offset 72: -150 >> 4 is -10, pre is 62, and the byte is 2, state 1 with probable bin 0.
    int32_t pre = ((slope * q) >> 4) + offset;
    // Keeps the state within 0..62, so no context starts in state 63, the fixed terminating one.
    pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
    ctx[i] = static_cast<uint8_t>(pre <= 63 ? ((63 - pre) << 1) : (((pre - 64) << 1) | 1));
  }
}

// Indexes the tables with sliceType unchecked, so a direct caller must pass 0 to 2;
// InitContexModel passes its corrected value.
void InitContexModelForSccPal(int32_t qp, int32_t sliceType, uint8_t* ctx) {
  InitCtxModelState(qp, g_initPaletteModeFlag[sliceType], ctx + CTX_PALETTE_MODE, 1);
  InitCtxModelState(qp, g_initSpoint[sliceType], ctx + CTX_SPOINT, 1);
  InitCtxModelState(qp, g_initTopRun[sliceType], ctx + CTX_TOP_RUN, 3);
  InitCtxModelState(qp, g_initRun[sliceType], ctx + CTX_RUN, 5);
  InitCtxModelState(qp, g_initScanRotationFlag[sliceType], ctx + CTX_SCAN_ROT, 1);
}

void InitContexModel(int32_t qp, int32_t sliceType, uint8_t* ctx, CabacEngine* engine) {
  engine->low = 0;
  engine->range = 510;
  // If the very first lead byte is 0xFF, WriteOut only counts it, and this preset is then the held
  // byte that gets written.
  engine->bufferedByte = 0xFF;
  engine->numBufferedBytes = 0;
  // low starts as a 9-bit register, so 12 shifts are needed before a full byte stands above its 13
  // low bits.
  engine->bitsLeft = -12;
  const int32_t t = sliceType < 0 || sliceType > 2 ? kSliceI : sliceType;
  InitCtxModelState(qp, g_initSplitFlag[t], ctx + CTX_SPLIT_FLAG, 3);
  InitCtxModelState(qp, g_initSkipFlag[t], ctx + CTX_SKIP_FLAG, 3);
  InitCtxModelState(qp, g_initMergeFlagExt[t], ctx + CTX_MERGE_FLAG, 1);
  InitCtxModelState(qp, g_initMergeIdxExt[t], ctx + CTX_MERGE_IDX, 1);
  InitCtxModelState(qp, g_initPartSize[t], ctx + CTX_PART_SIZE, 4);
  InitCtxModelState(qp, g_initPredMode[t], ctx + CTX_PRED_MODE, 1);
  InitCtxModelState(qp, g_initIntraPredMode[t], ctx + CTX_INTRA_PRED, 1);
  InitCtxModelState(qp, g_initChormaPredMode[t], ctx + CTX_CHROMA_PRED, 2);
  InitCtxModelState(qp, g_initMvd[t], ctx + CTX_MVD, 2);
  InitCtxModelState(qp, g_initDqp[t], ctx + CTX_DQP, 3);
  InitCtxModelState(qp, g_initQtCbf[t], ctx + CTX_QT_CBF, 10);
  InitCtxModelState(qp, g_initQtRootCbf[t], ctx + CTX_QT_ROOT_CBF, 1);
  InitCtxModelState(qp, g_initSigCgFlag[t], ctx + CTX_SIG_CG, 4);
  InitCtxModelState(qp, g_initSigFlag[t], ctx + CTX_SIG, 42);
  InitCtxModelState(qp, g_initLast[t], ctx + CTX_LAST_X, 30);
  InitCtxModelState(qp, g_initMvpIdx[t], ctx + CTX_MVP_IDX, 2);
  InitCtxModelState(qp, g_initLast[t], ctx + CTX_LAST_Y, 30);
  InitCtxModelState(qp, g_initRefPic[t], ctx + CTX_REF_PIC, 2);
  InitCtxModelState(qp, g_initOneFlag[t], ctx + CTX_ONE, 24);
  InitCtxModelState(qp, g_initAbsFlag[t], ctx + CTX_ABS, 6);
  InitCtxModelState(qp, g_initTransSubdtvFlag[t], ctx + CTX_TRANS_SUBDIV, 3);
  InitCtxModelState(qp, g_initInterDir[t], ctx + CTX_INTER_DIR, 5);
  InitCtxModelState(qp, g_initColourTrans[t], ctx + CTX_COLOUR_TRANS, 1);
  InitContexModelForSccPal(qp, t, ctx);
  InitCtxModelState(qp, g_initSaoMergeFlag[t], ctx + CTX_SAO_MERGE, 1);
  InitCtxModelState(qp, g_initSaoTypeIdx[t], ctx + CTX_SAO_TYPE, 1);
}

}  // namespace qze
