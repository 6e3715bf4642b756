// The skin-tone table of the beauty filters: 256 x 256 weights (row V,
// column U, 0 for no skin to 255 for skin) for a pixel's chroma pair. The
// non-zero block covers rows 126 to 184 and columns 83 to 143: a soft,
// slightly tilted oval whose weights ramp from 0 at the rim to 255 inside.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_SKIN_TONE_TABLE_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_SKIN_TONE_TABLE_H

#include <cstddef>
#include <cstdint>

namespace oxe_engine {

constexpr size_t kSkinToneTableBytes = 65536;

// Writes the table into `out` (kSkinToneTableBytes bytes).
void FillSkinToneTable(uint8_t* out);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_SKIN_TONE_TABLE_H
