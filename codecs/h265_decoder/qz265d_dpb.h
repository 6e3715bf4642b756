// The decoded picture buffer: a fixed array of picture slots made at
// Create, what happens to them when a picture starts (IRAP handling, RASL
// skipping, reference marking, the choice of a free slot), and the choice
// of the picture handed out at the end of a Decode call. Output hands out
// pointers into the slot's planes; a slot is reused only after its output
// bit and its reference bit are both clear.
#ifndef CODECS_H265_DECODER_QZ265D_DPB_H
#define CODECS_H265_DECODER_QZ265D_DPB_H

#include <cstdint>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/h265_decoder/qz265d_ref_pics.h"

struct QZ265D_DecObj;

constexpr uint32_t kQz265dMarkOutput = 1u;     // needed for output
constexpr uint32_t kQz265dMarkReference = 2u;  // used for reference
constexpr int32_t kQz265dCuStatisticsWords = 18;
constexpr int32_t kQz265dMaxPictures = 18;  // iMaxRefNum + 2 + the spare

enum { kQz265dPlaneY = 0, kQz265dPlaneU = 1, kQz265dPlaneV = 2 };

struct QZ265D_PlaneSet {
  uint8_t* buffer[3];  // start of each plane's buffer
  uint8_t* origin[3];  // first sample of the picture
  uint8_t* window[3];  // first sample of the conformance window
};

struct QZ265D_Picture {
  // 1 when the picture may be used as a reference: every CTU decoded, or
  // from the start when the picture is its own reference.
  int32_t available;
  uint64_t ulUserValue;
  int32_t width;   // after the conformance window
  int32_t height;
  int32_t sequenceCounter;
  int32_t TemporalId;
  int32_t nuh_layer_id;  // 0
  int32_t PicOrderCntVal;
  uint32_t marking;  // kQz265dMarkOutput | kQz265dMarkReference
  QZ265D_RpsLists rpsLists;
  QZ265D_PlaneSet planes;
  uint8_t* motion;  // collocated motion, 28 bytes per 16x16 block
  int32_t vclBytes;
  int32_t nalError[2];
  uint32_t* cuStatistics;  // kQz265dCuStatisticsWords words
  int32_t smallestSliceType;
  uint8_t* userData;  // kQz265dSeiUserDataSize bytes
  uint32_t userDataLength;
  uint32_t aspect_ratio_idc;
  uint32_t sar_width;
  uint32_t sar_height;
  uint32_t vps_num_units_in_tick;
  uint32_t vps_time_scale;
  // 1 once every CTU has been decoded. Kept apart from `available`, which a
  // screen-content picture has from its start: only finished pictures are
  // output, and unfinished ones are dropped at the next picture start.
  int32_t decoded;
  int32_t slotIndex;
};

int32_t PictureSlotCount(const QZ265D_DecObj* dec);  // iMaxRefNum + 2
// Makes the slots at Create; false when an allocation failed.
bool CreatePicturePool(QZ265D_DecObj* dec);
// Starts the current picture in a free slot (see qz265d_dpb.cc); the
// current picture is none when no slot was had.
void StartPicture(QZ265D_DecObj* dec, int32_t picOrderCntVal, const QZ265D_RpsLists* lists);
// 0 when a picture was copied out, -1 otherwise.
int32_t SelectOutputPicture(QZ265D_DecObj* dec, int32_t flush, IQZ265D_OutArgs* out);
void FillOutArgs(IQZ265D_OutArgs* out, QZ265D_Picture* pic, QZ265D_DecObj* dec);

#endif  // CODECS_H265_DECODER_QZ265D_DPB_H
