/*
 * Moves rectangles of bytes row by row and extends a plane into the margins around it. The block
 * copies all reduce to the row loop in CopyRows2d, which steps both buffers by the same stride.
 * PadPlane fills the side margins first and then duplicates whole finished rows upwards and
 * downwards.
 */
#include "codecs/h265_decoder/kernels/qz265d_copy_kernels.h"

#include <cstddef>

#include "support/securec/securec.h"

void CopyBlock2d(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride) {
  CopyRows2d(src, dst, width, height, stride);
}

void CopyRows2d(const uint8_t* src, uint8_t* dst, int32_t width, int32_t rows, int32_t stride) {
  if (width <= 0) {
    return;
  }
  for (int32_t y = 0; y < rows; ++y) {
    // Widened before the multiplication, so a large y * stride is not limited to 32 bits on a
    // 64-bit target.
    const ptrdiff_t offset = static_cast<ptrdiff_t>(y) * stride;
    (void)memcpy_s(dst + offset, static_cast<size_t>(width), src + offset,
                   static_cast<size_t>(width));
  }
}

void PadPlane(int32_t horizontalSwitch, uint8_t* origin, int32_t width, int32_t height,
              int32_t stride, int32_t horizontalMargin, int32_t verticalMargin) {
  if (width <= 0 || height <= 0 || horizontalMargin < 0 || verticalMargin < 0) {
    return;
  }
  const size_t margin = static_cast<size_t>(horizontalMargin);
  if (horizontalSwitch != 1 && margin > 0) {
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = origin + static_cast<ptrdiff_t>(y) * stride;
      (void)memset_s(row - horizontalMargin, margin, row[0], margin);
      (void)memset_s(row + width, margin, row[width - 1], margin);
    }
  }
  // Must follow the side fill: the copied rows carry their margins along, which is what fills the
  // corners. With width 64, side margins of 8 and a stride of 80, the 80 bytes from origin - 8
  // span left margin, samples and right margin.
  const size_t rowBytes = static_cast<size_t>(stride);
  const uint8_t* first = origin - horizontalMargin;
  const uint8_t* last = first + static_cast<ptrdiff_t>(height - 1) * stride;
  for (int32_t y = 1; y <= verticalMargin; ++y) {
    uint8_t* above = const_cast<uint8_t*>(first) - static_cast<ptrdiff_t>(y) * stride;
    (void)memcpy_s(above, rowBytes, first, rowBytes);
    uint8_t* below = const_cast<uint8_t*>(last) + static_cast<ptrdiff_t>(y) * stride;
    (void)memmove_s(below, rowBytes, last, rowBytes);
  }
}

void CopySquare(uint8_t* dst, int32_t stride, int32_t size, const uint8_t* src) {
  CopyRows2d(src, dst, size, size, stride);
}

void CopyChromaPair(uint8_t* dstCb, uint8_t* dstCr, int32_t stride, int32_t size, const uint8_t* srcCb,
                    const uint8_t* srcCr) {
  CopyRows2d(srcCb, dstCb, size, size, stride);
  CopyRows2d(srcCr, dstCr, size, size, stride);
}
