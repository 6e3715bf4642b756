// Inside of the RESIZE_ resizer, for its own source and its tests: the
// context record kept at the start of the caller's block, the aspect-mode
// size adjustment and the filter sizing that decides the vertical tap
// limit.
#ifndef VIDEO_ENGINE_COMMON_VIDEO_RESIZE_INTERNAL_H
#define VIDEO_ENGINE_COMMON_VIDEO_RESIZE_INTERNAL_H

#include <cstdint>

namespace oxe_engine {

// Filter kinds, by quality level.
enum class ResizeFilterType : int32_t { kNearest = 0, kBilinear = 1, kBicubic = 2, kLanczos3 = 3 };

// Sizes after the aspect mode's adjustment. Fit mode shrinks the
// destination, crop mode shrinks the source; stretch keeps both.
struct ResizeGeometry {
  int32_t srcWidth = 0;
  int32_t srcHeight = 0;
  int32_t dstWidth = 0;
  int32_t dstHeight = 0;
};

// Applies the aspect mode to the given sizes (all positive).
ResizeGeometry ResizeAdjustForMode(int32_t src_width, int32_t src_height, int32_t dst_width,
                                   int32_t dst_height, int32_t mode);

// The filter size (taps per output) of one direction from `src_len` source
// samples to `dst_len` outputs: the support-based count, cut to src_len - 2,
// and, when down-scaling, less the leading and trailing taps that carry
// under 0.2 % of the weight. -1 when a filter cannot be built (no usable
// weight).
int32_t ResizeFilterTaps(ResizeFilterType type, int32_t src_len, int32_t dst_len);

// Luma and chroma filter kinds of a quality level (1..6).
ResizeFilterType ResizeLumaFilter(int32_t quality);
ResizeFilterType ResizeChromaFilter(int32_t quality);

// The context, at the first 16-byte boundary of the caller's block.
struct ResizeCtx {
  int32_t channel;
  int32_t created;  // 1 once RESIZE_Create succeeded
  int32_t quality;
  int32_t mode;
  // Source: sizes after the crop, the caller's stride, the size before it.
  int32_t srcWidth;
  int32_t srcHeight;
  int32_t srcStride;
  int32_t origSrcWidth;
  int32_t origSrcHeight;
  // Destination: sizes after the fit, the caller's stride, the full size.
  int32_t dstWidth;
  int32_t dstHeight;
  int32_t dstStride;
  int32_t origDstWidth;
  int32_t origDstHeight;
  // Widths rounded up to 16, heights to even, strides as validated.
  int32_t alignedSrcWidth;
  int32_t alignedSrcHeight;
  int32_t alignedSrcStride;
  int32_t alignedDstWidth;
  int32_t alignedDstHeight;
  int32_t alignedDstStride;
  // Taps per output of the four filters.
  int32_t lumaHorizontalTaps;
  int32_t lumaVerticalTaps;
  int32_t chromaHorizontalTaps;
  int32_t chromaVerticalTaps;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_COMMON_VIDEO_RESIZE_INTERNAL_H
