// The skin-tone table of the camera's beauty filters: for a chroma pair
// (U, V) a weight from 0 (not skin) to 255 (skin) that scales how much of
// the smoothed and lightened luma replaces the camera's own. The GL beauty
// filter looks it up as a 256 x 256 luminance texture (row V, column U);
// the GPU face beauty of the preprocessor shares it.
//
// Only a block of rows 126 to 184 and columns 83 to 143 is non-zero: a
// soft, slightly tilted oval around the chroma of skin, its weights rising
// from 0 at the rim to 255 inside. Grey (128, 128) lies outside it, so
// neutral picture areas are never touched.
#ifndef VIDEO_ENGINE_GL_FILTER_GL_SKIN_TABLE_H
#define VIDEO_ENGINE_GL_FILTER_GL_SKIN_TABLE_H

#include <cstddef>
#include <cstdint>

namespace oxe_engine {

constexpr int32_t kSkinTableSide = 256;
constexpr size_t kSkinTableBytes = 65536;
// The non-zero block: first row (V) and column (U), rows and columns.
constexpr int32_t kSkinBlockFirstRow = 126;
constexpr int32_t kSkinBlockFirstColumn = 83;
constexpr int32_t kSkinBlockRows = 59;
constexpr int32_t kSkinBlockColumns = 61;

// The block, row by row (kSkinBlockRows x kSkinBlockColumns bytes).
extern const uint8_t kSkinToneBlock[kSkinBlockRows * kSkinBlockColumns];

// Writes the whole table (zeros, then the block row by row) into `table`
// of `size` bytes; false, writing nothing, when `size` is below
// kSkinTableBytes or `table` is null.
bool FillSkinToneTable(uint8_t* table, size_t size);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_GL_FILTER_GL_SKIN_TABLE_H
