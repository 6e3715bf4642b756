// The pre-encoded pictures that the stored-picture encoder sends: one
// complete key-frame access unit per codec and size level, built once when
// first asked for and kept for the life of the process.
//
// Each picture is flat mid-grey, so it needs no residual and stays small:
// - H.264 (Baseline, CAVLC, level_idc 51): SPS, PPS and one IDR slice whose
//   macroblocks are all Intra 16x16 DC prediction without coefficients.
// - H.265 (Main): VPS, SPS, PPS and one IDR slice (IDR_N_LP at the smallest
//   size, IDR_W_RADL at the others) of 16x16 coding units predicted planar
//   without coefficients, CABAC-coded.
// Sizes whose height is not a multiple of 16 are coded at the next multiple
// and cropped (H.264 frame cropping, H.265 conformance window). Every unit
// has a 4-byte start code and emulation-prevention bytes where needed.
#ifndef VIDEO_ENGINE_VIDEO_CODING_STORED_PICTURE_STREAMS_H
#define VIDEO_ENGINE_VIDEO_CODING_STORED_PICTURE_STREAMS_H

#include <cstdint>

namespace oxe_engine {

constexpr int32_t kStoredPictureLevelMin = 1;
constexpr int32_t kStoredPictureLevelMax = 3;

// One stored access unit. The bytes live as long as the process.
struct StoredPictureEntry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  uint32_t length = 0;
};

// The stored picture of (codec, level): level 1 is 160 x 90, 2 is 320 x 180,
// 3 is 640 x 360. Builds the whole table on the first call (thread-safe).
// Null for a level outside 1..3 or when building failed (out of memory).
const StoredPictureEntry* FindStoredPicture(bool h264, int32_t level);

// Builds one access unit into `out` (at most `capacity` bytes) and answers
// its length, or 0 when it does not fit or the size is not one the streams
// support (width a multiple of 16, both sides 16 to 4096). Exposed for
// tests.
uint32_t BuildStoredH264Picture(uint32_t width, uint32_t height, uint8_t* out,
                                uint32_t capacity);
uint32_t BuildStoredH265Picture(uint32_t width, uint32_t height, bool idrNoLeading,
                                uint8_t* out, uint32_t capacity);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_STORED_PICTURE_STREAMS_H
