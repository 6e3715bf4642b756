/*
 * Samples a frame's luma plane on a square grid that gets coarser as the picture grows, and fills
 * a record with the histogram, sum, count and mean. The record is cleared only after the frame
 * passes its checks, so a rejected frame leaves the earlier contents in place. A cleared record
 * has a count of zero, which the validity test reports as invalid.
 */
#include "video_engine/video_processing/frame_stats.h"

#include <cstring>

#include "video_engine/system/trace.h"
#include "video_engine/video_processing/video_processing_errors.h"

namespace oxe_engine {

namespace {

// Sub-sampling shift by pixel count: 640 x 480 and up, 352 x 288 and up,
// 176 x 144 and up.
uint8_t FrameStatsShift(uint64_t pixels) {
  if (pixels >= 307200) return 3;
  if (pixels >= 101376) return 2;
  if (pixels >= 25344) return 1;
  return 0;
}

}  // namespace

int32_t ComputeFrameStats(FrameStats* stats, const VideoFrame& frame) {
  if (stats == nullptr || frame.Buffer() == nullptr) {
    Trace::AddMessage(__FILE__, __LINE__, "GetFrameStats", kTraceTypeModule, kTraceError, -1,
                      "Null frame pointer");
    return kVpmParameterError;
  }
  // The 64-bit product matters for the length check: in 32 bits, 65536 x 65536 would wrap to 0 and
  // pass it.
  const uint64_t pixels = static_cast<uint64_t>(frame.width) * frame.height;
  if (frame.width == 0 || frame.height == 0 || pixels > frame.Length()) {
    Trace::AddMessage(__FILE__, __LINE__, "GetFrameStats", kTraceTypeModule, kTraceError, -1,
                      "Invalid frame size");
    return kVpmParameterError;
  }
  ClearFrameStats(stats);
  const uint8_t shift = FrameStatsShift(pixels);
  stats->subSamplingWidth = shift;
  stats->subSamplingHeight = shift;
  const uint32_t step = 1u << shift;
  const uint8_t* luma = frame.Buffer();
  for (uint32_t row = 0; row < frame.height; row += step) {
    const uint8_t* line = luma + static_cast<size_t>(row) * frame.width;
    for (uint32_t col = 0; col < frame.width; col += step) {
      ++stats->hist[line[col]];
      stats->sum += line[col];
    }
  }
  // A 320 x 240 frame has 76800 pixels, so shift 1 and step 2: 76800 / 4 = 19200, matching the 160
  // x 120 samples visited.
  stats->numPixels = static_cast<uint32_t>(pixels / (static_cast<uint64_t>(step) * step));
  stats->mean = stats->numPixels > 1 ? stats->sum / stats->numPixels : stats->sum;
  return kVpmOk;
}

void ClearFrameStats(FrameStats* stats) {
  if (stats != nullptr) std::memset(stats, 0, sizeof(*stats));
}

int32_t FrameStatsValid(const FrameStats* stats) {
  return stats != nullptr && stats->numPixels != 0 ? 1 : 0;
}

}  // namespace oxe_engine
