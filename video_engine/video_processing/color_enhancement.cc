/*
 * Checks the arguments of a frame or counts it, and in neither case reads or writes a pixel, so
 * callers can keep using the same buffer afterwards.
 */
#include "video_engine/video_processing/color_enhancement.h"

#include "video_engine/system/trace.h"
#include "video_engine/video_processing/video_processing_errors.h"

namespace oxe_engine {

int32_t ColorEnhancement(uint8_t* frame, uint32_t width, uint32_t height) {
  if (frame == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "Null frame pointer");
    return kVpmGeneralError;
  }
  if (width == 0 || height == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "Invalid frame size");
    return kVpmGeneralError;
  }
  return kVpmOk;
}

void VPMDenoising::GetInfo(int32_t* first, int32_t* second) {
  if (first != nullptr) *first = 0;
  if (second != nullptr) *second = 0;
}

// The parameters stay unnamed because only the call is counted; null or empty frames also give
// kVpmOk.
int32_t VPMDenoising::ProcessFrame(uint8_t*, uint32_t, uint32_t) {
  ++frames_;
  return kVpmOk;
}

}  // namespace oxe_engine
