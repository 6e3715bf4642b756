// Luma statistics of one frame: a histogram of sub-sampled luma samples
// with their sum and count. The video processing module computes them for
// the capturer (VideoProcessingModule::GetFrameStats) and the deflicker
// reads them. A count of 0 marks a record as invalid.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_FRAME_STATS_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_FRAME_STATS_H

#include <cstdint>

#include "video_engine/system/video_frame.h"

namespace oxe_engine {

struct FrameStats {
  uint32_t hist[256];  // counted samples per luma value
  uint32_t mean;       // sum / numPixels (sum itself for 0 or 1 pixels)
  uint32_t sum;
  uint32_t numPixels;  // width x height / 4^shift; 0 = invalid
  uint8_t subSamplingWidth;   // the shift used horizontally
  uint8_t subSamplingHeight;  // and vertically (the same)
};

// Fills `stats` from the frame's Y plane (the width as its stride), every
// 2^shift-th row and column with the shift chosen by the pixel count.
// kVpmOk; kVpmParameterError for a null record or buffer ("Null frame
// pointer"), a zero size or a buffer shorter than the luma plane ("Invalid
// frame size").
int32_t ComputeFrameStats(FrameStats* stats, const VideoFrame& frame);
void ClearFrameStats(FrameStats* stats);
// 1 when the record counts pixels, else 0.
int32_t FrameStatsValid(const FrameStats* stats);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_FRAME_STATS_H
