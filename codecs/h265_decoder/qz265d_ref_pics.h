// Reference pictures: the short-term reference picture set syntax and its
// derivation (H.265 7.3.7, 7.4.8), the picture order count (8.3.1), the five
// RPS lists of the current picture with the lookup of their pictures among
// the picture slots (8.3.2), the check of NumPicTotalCurr against the
// decoder's reference limit, and RefPicList0/1 (8.3.4), including the
// screen-content rule that puts the current picture into the lists.
//
// Everything runs on the thread that parses the slice segment header; the
// CTU decoding of the same picture only reads the lists.
#ifndef CODECS_H265_DECODER_QZ265D_REF_PICS_H
#define CODECS_H265_DECODER_QZ265D_REF_PICS_H

#include <cstdint>

#include "codecs/h265_decoder/qz265d_bit_reader.h"
#include "codecs/h265_decoder/qz265d_param_sets.h"

struct QZ265D_DecObj;
struct QZ265D_SliceHeader;

enum {
  ST_CURR_BEF = 0,
  ST_CURR_AFT = 1,
  ST_FOLL = 2,
  LT_CURR = 3,
  LT_FOLL = 4,
  kQz265dNumRpsLists = 5
};

constexpr int32_t kQz265dRpsListSize = 18;
constexpr int32_t kQz265dMaxRefIdx = 15;     // num_ref_idx_lX_active
constexpr int32_t kQz265dMaxLongTerm = 18;   // long-term entries of a slice
// Slot index that stands for the current picture until its slot is chosen.
constexpr uint8_t kQz265dCurrentPicSlot = 0xFF;

struct QZ265D_RpsList {
  int32_t iNumPic;
  int32_t poc[kQz265dRpsListSize];
  uint8_t slot[kQz265dRpsListSize];
  uint8_t longTerm[kQz265dRpsListSize];
};

// pstRpsList: ST_CURR_BEF, ST_CURR_AFT, ST_FOLL, LT_CURR, LT_FOLL.
struct QZ265D_RpsLists {
  QZ265D_RpsList list[kQz265dNumRpsLists];
};

// RefPicList0 or RefPicList1 of the current slice.
struct QZ265D_RefPicList {
  int32_t numActive;
  int32_t poc[kQz265dMaxRefIdx + 1];
  uint8_t slot[kQz265dMaxRefIdx + 1];
  uint8_t longTerm[kQz265dMaxRefIdx + 1];
};

// Long-term entries of the current slice, derived from its header.
struct QZ265D_LongTermEntries {
  int32_t numLongTermSps;
  int32_t numLongTermPics;
  int64_t pocToFind[kQz265dMaxLongTerm];  // full POC, or PocLsbLt without msb
  int32_t deltaPocMsbPresent[kQz265dMaxLongTerm];
  int32_t usedByCurrPicLt[kQz265dMaxLongTerm];
};

// Parses st_ref_pic_set(stRpsIdx) into rpsArray[stRpsIdx] and derives it.
// 0 or -1 (after a level-0 message).
int32_t DecodeShortTermRps(QZ265D_DecObj* dec, const QZ265D_SPS* sps, QZ265D_BitReader* br,
                           uint32_t stRpsIdx, uint32_t numShortTermRefPicSets,
                           QZ265D_ShortTermRps* rpsArray);

// The syntax values of one st_ref_pic_set().
struct QZ265D_StRpsSyntax {
  uint32_t inter_ref_pic_set_prediction_flag;
  uint32_t delta_idx_minus1;
  uint32_t delta_rps_sign;
  uint32_t abs_delta_rps_minus1;
  uint32_t used_by_curr_pic_flag[kQz265dMaxRpsPics * 2 + 1];
  uint32_t use_delta_flag[kQz265dMaxRpsPics * 2 + 1];
  uint32_t num_negative_pics;
  uint32_t num_positive_pics;
  uint32_t delta_poc_s0_minus1[kQz265dMaxRpsPics];
  uint32_t used_by_curr_pic_s0_flag[kQz265dMaxRpsPics];
  uint32_t delta_poc_s1_minus1[kQz265dMaxRpsPics];
  uint32_t used_by_curr_pic_s1_flag[kQz265dMaxRpsPics];
};

// Fills `target` from the syntax (and, with prediction, the reference set).
// Answers false when the derived set would hold more than
// kQz265dMaxRpsPics pictures; the target then stays invalid.
bool DeriveShortTermRps(const QZ265D_StRpsSyntax* syntax, const QZ265D_ShortTermRps* refRps,
                        QZ265D_ShortTermRps* target);

// prevTid0Pic bookkeeping at the first slice segment of a picture.
void UpdatePrevTid0Pic(QZ265D_DecObj* dec);
// PicOrderCntVal of the current picture (first slice segment: derived;
// later segments: the current picture's). Answers false when the value
// would leave the 32-bit range.
bool DerivePoc(QZ265D_DecObj* dec, int32_t* poc);
void DeriveLongTermEntries(int32_t picOrderCntVal, const QZ265D_SPS* sps,
                           const QZ265D_SliceHeader* sh, QZ265D_LongTermEntries* out);
void BuildRpsLists(QZ265D_DecObj* dec, int32_t picOrderCntVal, const QZ265D_ShortTermRps* stRps,
                   const QZ265D_LongTermEntries* lt, QZ265D_RpsLists* out);
uint32_t CheckNumPicTotalCurr(QZ265D_DecObj* dec, const QZ265D_RpsLists* lists, int32_t* count);
uint32_t BuildRefPicLists(QZ265D_DecObj* dec, const QZ265D_RpsLists* lists,
                          QZ265D_RefPicList* refLists, int32_t picOrderCntVal);

#endif  // CODECS_H265_DECODER_QZ265D_REF_PICS_H
