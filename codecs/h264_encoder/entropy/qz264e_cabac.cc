/*
 * Turns binary decisions into bytes with the H.264 arithmetic coder. A slice sets the context
 * states and the coder, codes its bins, then ends with a terminating bin and a flush. Every kind
 * of bin narrows or shifts the interval held in iLow and iRange, and finished bits leave through
 * PutByte, which settles carries. Context states run from 0 to 127: below 64 the likelier bin is
 * 0, from 64 up it is 1, and the states nearest the middle are the least certain. The shared
 * packed table is filled separately, once per process.
 */
#include "codecs/h264_encoder/entropy/qz264e_cabac.h"

#include <mutex>

#include "codecs/h264_encoder/interface/qz264e_context.h"

namespace qz264e {

namespace {

// Emits the next byte once `queue` bits beyond it have gathered. A byte of
// 0xFF is held back, since a later carry may turn it into 0x00; a carry adds
// to the byte already written. Nothing is written at or past the end.
inline void PutByte(CabacCoder* cb) {
  if (cb->iQueue < 0) return;
  // The byte due, with a possible carry in bit 8.
  const int32_t out = cb->iLow >> (cb->iQueue + 10);
  cb->iLow &= (0x400 << cb->iQueue) - 1;
  cb->iQueue -= 8;
  if ((out & 0xFF) == 0xFF) {
    ++cb->iOutstanding;
    return;
  }
  if (cb->pCur + cb->iOutstanding + 1 >= cb->pEnd) return;  // no room: the byte is lost
  const int32_t carry = out >> 8;
  // A carry never reaches back past the coder's first byte: the code
  // interval starts below 512 and only shrinks.
  if (carry != 0) ++cb->pCur[-1];
  // A carry runs through the held bytes. With 0x12 written, one 0xFF held and 0x105 coming out,
  // the bytes become 0x13, 0x00, 0x05.
  const uint8_t fill = carry != 0 ? 0x00 : 0xFF;
  for (int32_t i = 0; i < cb->iOutstanding; ++i) *cb->pCur++ = fill;
  *cb->pCur++ = static_cast<uint8_t>(out);
  cb->iOutstanding = 0;
}

inline void Renormalise(CabacCoder* cb) {
  // Brings the range back to 256 or more in one step. A range of 100 has index 12 and shift 2,
  // which gives 400.
  const int32_t shift = RENORM_SHIFT_TABLE[cb->iRange >> 3];
  cb->iLow <<= shift;
  cb->iRange <<= shift;
  cb->iQueue += shift;
  PutByte(cb);
}

inline int32_t ContextState(int32_t m, int32_t n, int32_t qp) {
  // The clamp keeps states 0 and 127 out of use. With m 20, n -15 and QP 26, 520 >> 4 is 32 and
  // the state is 17.
  const int32_t s = ((m * qp) >> 4) + n;
  return s < 1 ? 1 : (s > 126 ? 126 : s);
}

}  // namespace

// rangeTabLPS by state s: the entry of the state's pStateIdx.
const uint8_t CABAC_RANGE_LPS_TABLE[128][4] = {
    {2, 2, 2, 2}, {6, 7, 8, 9}, {6, 7, 9, 10}, {6, 8, 9, 11},
    {7, 8, 10, 11}, {7, 9, 10, 12}, {7, 9, 11, 12}, {8, 9, 11, 13},
    {8, 10, 12, 14}, {9, 11, 12, 14}, {9, 11, 13, 15}, {10, 12, 14, 16},
    {10, 12, 15, 17}, {11, 13, 15, 18}, {11, 14, 16, 19}, {12, 14, 17, 20},
    {12, 15, 18, 21}, {13, 16, 19, 22}, {14, 17, 20, 23}, {14, 18, 21, 24},
    {15, 19, 22, 25}, {16, 20, 23, 27}, {17, 21, 25, 28}, {18, 22, 26, 30},
    {19, 23, 27, 31}, {20, 24, 29, 33}, {21, 26, 30, 35}, {22, 27, 32, 37},
    {23, 28, 33, 39}, {24, 30, 35, 41}, {26, 31, 37, 43}, {27, 33, 39, 45},
    {29, 35, 41, 48}, {30, 37, 43, 50}, {32, 39, 46, 53}, {33, 41, 48, 56},
    {35, 43, 51, 59}, {37, 45, 54, 62}, {39, 48, 56, 65}, {41, 50, 59, 69},
    {43, 53, 63, 72}, {46, 56, 66, 76}, {48, 59, 69, 80}, {51, 62, 73, 85},
    {53, 65, 77, 89}, {56, 69, 81, 94}, {59, 72, 86, 99}, {62, 76, 90, 104},
    {66, 80, 95, 110}, {69, 85, 100, 116}, {73, 89, 105, 122}, {77, 94, 111, 128},
    {81, 99, 117, 135}, {85, 104, 123, 142}, {90, 110, 130, 150}, {95, 116, 137, 158},
    {100, 122, 144, 166}, {105, 128, 152, 175}, {111, 135, 160, 185}, {116, 142, 169, 195},
    {123, 150, 178, 205}, {128, 158, 187, 216}, {128, 167, 197, 227}, {128, 176, 208, 240},
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205},
    {116, 142, 169, 195}, {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166},
    {95, 116, 137, 158}, {90, 110, 130, 150}, {85, 104, 123, 142}, {81, 99, 117, 135},
    {77, 94, 111, 128}, {73, 89, 105, 122}, {69, 85, 100, 116}, {66, 80, 95, 110},
    {62, 76, 90, 104}, {59, 72, 86, 99}, {56, 69, 81, 94}, {53, 65, 77, 89},
    {51, 62, 73, 85}, {48, 59, 69, 80}, {46, 56, 66, 76}, {43, 53, 63, 72},
    {41, 50, 59, 69}, {39, 48, 56, 65}, {37, 45, 54, 62}, {35, 43, 51, 59},
    {33, 41, 48, 56}, {32, 39, 46, 53}, {30, 37, 43, 50}, {29, 35, 41, 48},
    {27, 33, 39, 45}, {26, 31, 37, 43}, {24, 30, 35, 41}, {23, 28, 33, 39},
    {22, 27, 32, 37}, {21, 26, 30, 35}, {20, 24, 29, 33}, {19, 23, 27, 31},
    {18, 22, 26, 30}, {17, 21, 25, 28}, {16, 20, 23, 27}, {15, 19, 22, 25},
    {14, 18, 21, 24}, {14, 17, 20, 23}, {13, 16, 19, 22}, {12, 15, 18, 21},
    {12, 14, 17, 20}, {11, 14, 16, 19}, {11, 13, 15, 18}, {10, 12, 15, 17},
    {10, 12, 14, 16}, {9, 11, 13, 15}, {9, 11, 12, 14}, {8, 10, 12, 14},
    {8, 9, 11, 13}, {7, 9, 11, 12}, {7, 9, 10, 12}, {7, 8, 10, 11},
    {6, 8, 9, 11}, {6, 7, 9, 10}, {6, 7, 8, 9}, {2, 2, 2, 2},
};

// The next state after coding bin 0 (first row) or 1 (second row) in state
// s: transIdxMPS or transIdxLPS of its pStateIdx, with the MPS flipping after
// an LPS in pStateIdx 0.
const uint8_t CABAC_TRANSITION_TABLE[2][128] = {
    {
     0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
     15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
     31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
     47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62,
     63, 64, 65, 66, 66, 68, 68, 69, 70, 71, 72, 73, 73, 75, 75, 76,
     77, 77, 79, 79, 80, 80, 82, 82, 83, 83, 85, 85, 86, 86, 87, 88,
     88, 89, 90, 90, 91, 91, 92, 93, 93, 94, 94, 94, 95, 96, 96, 97,
     97, 97, 98, 98, 99, 99, 99, 100, 100, 100, 101, 101, 101, 102, 102, 127,
    },
    {
     0, 25, 25, 26, 26, 26, 27, 27, 27, 28, 28, 28, 29, 29, 30, 30,
     30, 31, 31, 32, 33, 33, 33, 34, 34, 35, 36, 36, 37, 37, 38, 39,
     39, 40, 41, 41, 42, 42, 44, 44, 45, 45, 47, 47, 48, 48, 50, 50,
     51, 52, 52, 54, 54, 55, 56, 57, 58, 59, 59, 61, 61, 62, 63, 64,
     65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80,
     81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96,
     97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
     113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 126, 127,
    },
};

// Indexed by the range divided by 8. The first entry suits ranges of 6 and 7, the smallest that
// states 1 to 126 can leave: 6 << 6 is 384.
const uint8_t RENORM_SHIFT_TABLE[64] = {6, 5, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2,
                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

uint8_t QZ264_cabac_contexts[4][52][1024];

void QZ264E_CabacEncodeInit(CabacCoder* cb, uint8_t* start, uint8_t* end) {
  cb->iLow = 0;
  cb->iRange = 510;
  // Nine shifts must pass before the first byte is due: eight for its bits and one for the leading
  // bit of the 10-bit low value, which is never sent.
  cb->iQueue = -9;
  cb->iOutstanding = 0;
  cb->pStart = start;
  cb->pCur = start;
  cb->pEnd = end;
}

void QZ264E_CabacContextInit(CabacCoder* cb, int32_t sliceType, int32_t qp, int32_t cabacInitIdc) {
  const int8_t(*table)[2] =
      sliceType == SLICE_TYPE_I ? CABAC_CONTEXT_INIT_I_TABLE : CABAC_CONTEXT_INIT_PB_TABLE[cabacInitIdc];
  for (int32_t i = 0; i < CABAC_CONTEXT_COUNT; ++i) {
    cb->aState[i] = static_cast<uint8_t>(ContextState(table[i][0], table[i][1], qp));
  }
}

void QZ264E_CabacEncodeDecision(CabacCoder* cb, int32_t ctx, int32_t bin) {
  // The bin becomes 0 or 1 because it indexes the transition table below.
  bin = bin != 0;
  const int32_t s = cb->aState[ctx];
  const int32_t lps = CABAC_RANGE_LPS_TABLE[s][(cb->iRange >> 6) & 3];
  cb->iRange -= lps;
  // The less likely bin takes the upper part of the interval. In state 63 with range 510 that part
  // is 240. Bin 0 keeps range 270 and moves to state 62. Bin 1 adds 270 to iLow, takes range 240,
  // which renormalises to 480, and moves to state 64, where 1 is the likelier bin.
  if (bin != (s >> 6)) {
    cb->iLow += cb->iRange;
    cb->iRange = lps;
  }
  cb->aState[ctx] = CABAC_TRANSITION_TABLE[bin][s];
  Renormalise(cb);
}

void QZ264E_CabacEncodeBypass(CabacCoder* cb, int32_t bin) {
  // Doubling iLow has the same effect as halving the range, so iRange stays normalised and exactly
  // one bit is added.
  cb->iLow = (cb->iLow << 1) + (bin != 0 ? cb->iRange : 0);
  ++cb->iQueue;
  PutByte(cb);
}

void QZ264E_CabacEncodeTerminal(CabacCoder* cb, int32_t bin) {
  cb->iRange -= 2;
  if (bin == 0) {
    Renormalise(cb);
    return;
  }
  // The ending bin leaves a range of 2. Shifting by 7 makes it 256, so no table lookup is needed.
  // QZ264E_CabacEncodeFlush has to follow.
  cb->iLow = (cb->iLow + cb->iRange) << 7;
  cb->iRange = 2 << 7;
  cb->iQueue += 7;
  PutByte(cb);
}

void QZ264E_CabacEncodeFlush(CabacCoder* cb) {
  // The set bit is the final one the standard's flush writes; the bits of
  // codILow below it are zero after the terminating bin's shift.
  cb->iLow = (cb->iLow << 10) | 0x20000;
  cb->iQueue += 10;
  // Ten more bits can complete two bytes, so the output step runs twice. The second call does
  // nothing when just one byte is due.
  PutByte(cb);
  PutByte(cb);
  cb->iQueue = 0;
  cb->iLow = 0;
  // No carry can come any more, so the held bytes go out as 0xFF.
  if (cb->iOutstanding > 0 && cb->pCur + cb->iOutstanding + 1 < cb->pEnd) {
    for (int32_t i = 0; i < cb->iOutstanding; ++i) *cb->pCur++ = 0xFF;
    cb->iOutstanding = 0;
  }
}

int64_t QZ264E_CabacPos(const CabacCoder* cb) {
  // Held bytes count as written. A fresh coder gives -9, so the cost of some bins is the
  // difference between two positions, not one position alone.
  return 8 * (static_cast<int64_t>(cb->pCur - cb->pStart) + cb->iOutstanding) + cb->iQueue;
}

void QZ264_cabac_init() {
  static std::once_flag once;
  // Later calls return at once, and a thread that arrives during the first call waits until the
  // table is complete.
  std::call_once(once, [] {
    for (int32_t model = 0; model < 4; ++model) {
      const int8_t(*table)[2] =
          model == 0 ? CABAC_CONTEXT_INIT_I_TABLE : CABAC_CONTEXT_INIT_PB_TABLE[model - 1];
      for (int32_t qp = 0; qp < 52; ++qp) {
        for (int32_t i = 0; i < CABAC_CONTEXT_COUNT; ++i) {
          const int32_t s = ContextState(table[i][0], table[i][1], qp);
          // Packs the distance from the nearer end of the state range above the likelier bin.
          // State 17 gives 34 and state 110 gives 35. aState holds the unpacked state, so the two
          // forms can't be exchanged.
          const int32_t packed = ((s < 127 - s ? s : 127 - s) << 1) | (s >> 6);
          QZ264_cabac_contexts[model][qp][i] = static_cast<uint8_t>(packed);
        }
      }
    }
  });
}

}  // namespace qz264e

void QZ264E_CabacWriteMbSkip(QZ264ENCODER* enc, int32_t skip) {
  using namespace qz264e;
  // A neighbour counts when it exists and is not skipped. In a P slice with a coded left neighbour
  // and none above, the context is 11 + 1 = 12.
  auto counts = [](int32_t type) { return type != MB_TYPE_NONE && type != P_SKIP && type != B_SKIP; };
  const int32_t ctx = (enc->iSliceType == SLICE_TYPE_P ? 11 : 24) + counts(enc->stCache.iLeftType) +
                      counts(enc->stCache.iTopType);
  QZ264E_CabacEncodeDecision(&enc->stCabac, ctx, skip);
}
