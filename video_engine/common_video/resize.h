// The RESIZE_ resizer: a handle-based I420 scaler that the spatial resampler
// drives for every frame whose size it cannot reach by fixed factors.
//
// The caller asks RESIZE_QuerryMem how many bytes a given size, quality and
// aspect mode need, provides that block, and RESIZE_Create builds the
// context inside it (at its first 16-byte boundary). There is no destroy
// call: the block is the caller's, freed after the last zoom. The zoom works
// only inside that block, so a created context scales any number of frames
// without allocating (libyuv's box filter may use a row buffer of its own).
//
// Sizes: sources 32..7680 wide and 16..7680 high, destinations 32..3840 wide
// and 16..2176 high, widths checked after rounding up to a multiple of 16
// and heights after rounding up to even. Planes handed to the zoom must be
// aligned for the vector scaler (Y on 16 bytes, U and V on 8); others are
// refused before anything is read.
//
// Aspect modes: 0 stretch, 1 fit (black bands around the picture), 2 crop
// (the centre of the source with the destination's aspect ratio); any other
// value stretches.
//
// Every failure calls the log callback once (level 0 error, 1 warning,
// 2 information) with a format whose first argument is the channel number.
// The channel is taken from a process-wide counter of created contexts;
// the log callback is process-wide too (the last created context's).
//
// Thread safety: distinct contexts may be used on distinct threads; one
// context belongs to one thread at a time.
#ifndef VIDEO_ENGINE_COMMON_VIDEO_RESIZE_H
#define VIDEO_ENGINE_COMMON_VIDEO_RESIZE_H

#include <cstdint>

namespace oxe_engine {

// Results of the RESIZE_ calls.
constexpr int32_t kResizeOk = 0;
constexpr int32_t kResizeNullArgument = 258;     // no length output / no memory
constexpr int32_t kResizeBadParameter = 259;     // size, stride, quality or mode
constexpr int32_t kResizeNullHandle = 512;
constexpr int32_t kResizeNotCreated = 514;
constexpr int32_t kResizeFilterFailed = 516;
constexpr int32_t kResizeMemoryShort = 1024;
constexpr int32_t kResizeNullPlane = 1026;
constexpr int32_t kResizeMisaligned = 1030;

// Aspect modes.
constexpr int32_t kResizeStretch = 0;
constexpr int32_t kResizeFit = 1;
constexpr int32_t kResizeCrop = 2;

// Quality levels: 0 is the default (treated as 3); 7 and above are refused.
// 1 nearest, 2 bilinear, 3 bicubic luma and bilinear chroma, 4 bicubic,
// 5 Lanczos-3, 6 bicubic with edge-directed up-scaling (at least twice the
// source in both directions).
constexpr int32_t kResizeQualityDefault = 3;
constexpr int32_t kResizeQualityLimit = 7;

// Size limits.
constexpr int32_t kResizeMinSrcWidth = 32;
constexpr int32_t kResizeMaxSrcWidth = 7680;
constexpr int32_t kResizeMinSrcHeight = 16;
constexpr int32_t kResizeMaxSrcHeight = 7680;
constexpr int32_t kResizeMinDstWidth = 32;
constexpr int32_t kResizeMaxDstWidth = 3840;
constexpr int32_t kResizeMinDstHeight = 16;
constexpr int32_t kResizeMaxDstHeight = 2176;
// Largest vertical filter (luma or chroma) a context accepts.
constexpr int32_t kResizeMaxVerticalTaps = 416;

// Log callback: (level, format, arguments...); the channel is the first
// argument of every format.
using ResizeLogCallback = void (*)(int32_t level, const char* format, ...);

// The bytes RESIZE_Create needs for these parameters (the strides are
// checked by RESIZE_Create only). kResizeNullArgument without `mem_len`,
// kResizeBadParameter for sizes or a quality out of range.
int32_t RESIZE_QuerryMem(int32_t quality, int32_t src_width, int32_t src_height,
                         int32_t src_stride, int32_t dst_width, int32_t dst_height,
                         int32_t dst_stride, int32_t* mem_len, int32_t mode);

// Builds a context in `mem` (at least the queried length) and stores its
// handle in `*handle`. `channel` is accepted for the caller's records; the
// context's log lines carry the process-wide instance number instead.
// Nothing is written into `mem` before its length has been checked.
int32_t RESIZE_Create(void** handle, int32_t channel, int32_t quality, int32_t src_width,
                      int32_t src_height, int32_t src_stride, int32_t dst_width,
                      int32_t dst_height, int32_t dst_stride, uint8_t* mem, int32_t mem_len,
                      ResizeLogCallback log, int32_t mode);

// Scales one I420 picture (planes Y, U, V; chroma strides are half the
// luma strides given at creation). The source planes must hold the
// created source size; in fit mode the whole destination is written.
// A failing zoom leaves the context as it was.
int32_t RESIZE_Zoom(void* handle, uint8_t* src[3], uint8_t* dst[3], int32_t mode);

// The same for one plane (fit bands are 16).
int32_t RESIZE_ZoomGray(void* handle, uint8_t* src[1], uint8_t* dst[1], int32_t mode);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_COMMON_VIDEO_RESIZE_H
