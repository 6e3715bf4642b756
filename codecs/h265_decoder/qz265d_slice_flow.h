// Between a parsed slice segment header and the per-CTU work stand the
// picture-level steps: the picture geometry from the active SPS and its
// checks against the sizes fixed at Create, the walk over a slice segment's
// CTUs in tile-scan order on the calling thread, the hand-over of a
// collected picture to the worker pool, the end of a picture (border
// extension, motion-field clearing, completion, the screen-content plane
// exchange) and the tile scan tables of each PPS.
#ifndef CODECS_H265_DECODER_QZ265D_SLICE_FLOW_H
#define CODECS_H265_DECODER_QZ265D_SLICE_FLOW_H

#include <cstdint>

#include "codecs/h265_decoder/qz265d_param_sets.h"

struct QZ265D_DecObj;

struct QZ265D_PicGeometry {
  int32_t pictureValid;  // 1 once the picture's first slice segment header parsed cleanly
  int32_t TemporalId;
  int32_t PicWidthInSamplesY;
  int32_t PicWidthInSamplesC;
  int32_t PicHeightInSamplesY;
  int32_t PicHeightInSamplesC;
  int32_t lumaStride;
  int32_t chromaStride;
  int32_t alignedWidthY;
  int32_t alignedWidthC;
  int32_t PicWidthInCtbsY;
  int32_t PicHeightInCtbsY;
  int32_t PicSizeInCtbsY;
  int32_t widthIn4x4;
  int32_t heightIn4x4;
  int32_t widthIn8x8;
  int32_t heightIn8x8;
  int32_t widthIn16x16;
  int32_t PicWidthInMinCbsY;
  int32_t PicHeightInMinCbsY;
  int32_t widthInMinTbs;
};

// Bytes from one luma row to the next of a picture of `sps`: the width plus
// both margins, rounded up to a whole CTB.
int32_t PictureLumaStride(const QZ265D_SPS* sps);

// Fills the geometry from the active SPS and checks it: 0,
// QZ265D_ERR_MAX_WIDTH, QZ265D_ERR_MAX_HEIGHT or QZ265D_ERR_PIC_BUFFER_SIZE.
uint32_t SetupPicGeometry(QZ265D_DecObj* dec, QZ265D_PicGeometry* geometry);
// The same without the buffer check (the slice header's own check).
uint32_t FillPicGeometry(QZ265D_DecObj* dec, QZ265D_PicGeometry* geometry);
uint32_t DecodeSliceSerial(QZ265D_DecObj* dec);
void ResetSliceState(QZ265D_DecObj* dec);
uint32_t DecodePictureParallel(QZ265D_DecObj* dec, int32_t vclCount, int32_t tileMode,
                               int32_t slicePerTileMode);
uint32_t DecodeTilesWithSlices(int32_t multiSlice, QZ265D_DecObj* dec, const QZ265D_PPS* pps);
void PadPictureBorders(QZ265D_DecObj* dec);
// End of picture: padding, motion-field clearing, completion mark and the
// screen-content plane exchange.
void FinishPicture(QZ265D_DecObj* dec);
void BuildTileScanTables(QZ265D_DecObj* dec, const QZ265D_SPS* sps, QZ265D_PPS* pps);

#endif  // CODECS_H265_DECODER_QZ265D_SLICE_FLOW_H
