// The frame-ring template of planar 4:2:0 pictures that tests, fuzz targets
// and benchmarks of the screen share's codec paths size their rings with.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_I420_SLOT_H
#define DATACONF_SCREENSHARE_TESTING_SS_I420_SLOT_H

#include <cstdint>

#include "dataconf/screenshare/ss_frame_data.h"

namespace ss_testing {

// A `width` x `height` 4:2:0 slot of `bytes` bytes (no memory attached).
inline SsFrameSlot I420Slot(uint32_t width, uint32_t height, uint32_t bytes) {
  SsFrameSlot slot{};
  slot.dwWidth = width;
  slot.dwHeight = height;
  slot.dwBitCount = 12;
  slot.dwLineSize = width;
  slot.dwSize = bytes;
  slot.dwFormat = SS_FRAME_FORMAT_I420;
  return slot;
}

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_I420_SLOT_H
