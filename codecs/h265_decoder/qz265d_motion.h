// Motion records of the H.265 decoder: the motion of one prediction unit
// (also a merge candidate), kept per CTU row of the picture being decoded,
// and the compressed per-16x16 motion that every decoded picture keeps for
// the temporal motion vector prediction of later pictures.
#ifndef CODECS_H265_DECODER_QZ265D_MOTION_H
#define CODECS_H265_DECODER_QZ265D_MOTION_H

#include <cstdint>

struct PuMotion {
  int16_t mvL0[2];  // quarter luma samples, (x, y)
  int16_t mvL1[2];
  uint8_t predFlagL0;
  uint8_t predFlagL1;
  int8_t refSlotL0;  // picture slot of the list-0 reference (when used)
  int8_t refSlotL1;
  int8_t refIdxL0;  // -1 when the list is not used
  int8_t refIdxL1;
  uint8_t reserved[2];
};
static_assert(sizeof(PuMotion) == 16, "one 16-byte record per prediction unit");

struct ColMotion {
  int16_t mvL0[2];
  int16_t mvL1[2];
  uint8_t predFlagL0;  // 0 for intra blocks
  uint8_t predFlagL1;
  int32_t refPocL0;
  uint8_t refIsLongTermL0;
  int32_t refPocL1;
  uint8_t refIsLongTermL1;
};
static_assert(sizeof(ColMotion) == 28, "28 bytes per 16x16 block of every picture");

#endif  // CODECS_H265_DECODER_QZ265D_MOTION_H
