// Scalar helpers the decoder's kernels and reconstruction share: clipping to
// the 8-bit sample range and to a closed interval, the absolute value, and a
// row's offset from a block's first sample.
#ifndef CODECS_H265_DECODER_KERNELS_QZ265D_KERNEL_UTIL_H
#define CODECS_H265_DECODER_KERNELS_QZ265D_KERNEL_UTIL_H

#include <cstddef>
#include <cstdint>

inline uint8_t Clip8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }
inline int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
inline ptrdiff_t Off(int32_t row, int32_t stride) { return static_cast<ptrdiff_t>(row) * stride; }

#endif  // CODECS_H265_DECODER_KERNELS_QZ265D_KERNEL_UTIL_H
