// Byte copies and fills of fixed and variable length, block copies of 8-bit
// and 16-bit samples, the plane copy, averages, reconstruction and residual
// kernels, the bi-prediction target, transposition, the non-zero count,
// number conversions, 2:1 down-sampling and the picture margin fill.
#include <cstring>

#include "codecs/screen_encoder/common/qze_common.h"
#include "codecs/screen_encoder/kernels/kernel_clip.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/securec/securec.h"

namespace qze {

// Moves, fills and combines blocks whose rows are addressed through separate strides, counted in
// elements of the pointer's type. The arithmetic kernels compute in a wider type first and narrow
// to the sample type at the end, by rounding, clipping or both. The functions keep no state and do
// not call each other, so each can be used alone.
void InitBlock(int16_t* block, int32_t stride, int16_t value, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) block[y * stride + x] = value;
  }
}

void CopyPixel(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
               int32_t width, int32_t height) {
  // A negative width would turn into a huge size in the cast below.
  if (width <= 0) return;
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(dst + y * dstStride, src + y * srcStride, static_cast<size_t>(width));
  }
}

void CopyPixelS16(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                  int32_t width, int32_t height) {
  if (width <= 0) return;
  for (int32_t y = 0; y < height; ++y) {
    // The strides count 16-bit samples, but memcpy counts bytes, hence the factor of 2 on the
    // width only.
    std::memcpy(dst + y * dstStride, src + y * srcStride, static_cast<size_t>(width) * 2);
  }
}

// The destination comes first here, unlike in CopyPixel. A failed row copy is logged and ends the
// loop, so the remaining rows keep their old content and the caller gets no result to check.
void CopyPlanePixel(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    int32_t rowBytes, int32_t rows) {
  if (rowBytes <= 0) return;
  for (int32_t y = 0; y < rows; ++y) {
    // The row offset is formed in 64 bits so that a large plane does not overflow the product.
    if (memcpy_s(dst + static_cast<int64_t>(y) * dstStride, static_cast<size_t>(rowBytes),
                 src + static_cast<int64_t>(y) * srcStride, static_cast<size_t>(rowBytes)) != 0) {
      QZE_LOGE(nullptr, "CopyPixel memcpy_s err!\n");
      return;
    }
  }
}

void CalPixelAverage(const uint8_t* a, int32_t aStride, const uint8_t* b, int32_t bStride,
                     uint8_t* dst, int32_t dstStride, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Halves round up: 10 and 11 give 11.
      dst[y * dstStride + x] = static_cast<uint8_t>((a[y * aStride + x] + b[y * bStride + x] + 1) >> 1);
    }
  }
}

void CalPixelAverageS16(const int16_t* a, int32_t aStride, const int16_t* b, int32_t bStride,
                        uint8_t* dst, int32_t dstStride, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t s = a[y * aStride + x] + b[y * bStride + x];
      uint8_t v;
      // The two limits are the points where the formula below would leave 8 bits. A sum of -16321
      // would give 127 >> 7 = 0, and 16192 gives 32640 >> 7 = 255. Two zero inputs land in the
      // middle, at 16448 >> 7 = 128.
      if (s < -16320) {
        v = 0;
      } else if (s >= 16192) {
        v = 255;
      } else {
        v = static_cast<uint8_t>((s + 16448) >> 7);
      }
      dst[y * dstStride + x] = v;
    }
  }
}

void AddPixel(const uint8_t* pred, int32_t predStride, const int16_t* resi, int32_t resiStride,
              uint8_t* dst, int32_t dstStride, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The sum is formed in int, so 250 + 10 reaches Clip8 as 260 rather than wrapped to 4.
      dst[y * dstStride + x] = Clip8(pred[y * predStride + x] + resi[y * resiStride + x]);
    }
  }
}

void SubPixel(const uint8_t* a, int32_t aStride, const uint8_t* b, int32_t bStride, int16_t* dst,
              int32_t dstStride, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Differences run from -255 to 255 and so need the 16-bit destination.
      dst[y * dstStride + x] = static_cast<int16_t>(a[y * aStride + x] - b[y * bStride + x]);
    }
  }
}

void CalcBiPredResdual(const uint8_t* src, int32_t srcStride, const uint8_t* pred,
                       int32_t predStride, uint8_t* dst, int32_t dstStride, int32_t width,
                       int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Finds the sample that would average with pred to give src. For src 100 and pred 90 it is
      // 110, since (110 + 90) / 2 = 100; targets beyond the sample range can only be approximated.
      dst[y * dstStride + x] = Clip8(2 * src[y * srcStride + x] - pred[y * predStride + x]);
    }
  }
}

void TransposeMat(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                  int32_t size) {
  for (int32_t y = 0; y < size; ++y) {
    // Source and destination must not overlap, as samples would be overwritten before they are
    // read.
    for (int32_t x = 0; x < size; ++x) dst[x * dstStride + y] = src[y * srcStride + x];
  }
}

// The block must be stored without gaps, since there is no stride and size * size values are read
// in a row.
uint32_t StatNonZero(const int16_t* block, int32_t size) {
  uint32_t n = 0;
  for (int32_t i = 0; i < size * size; ++i) n += block[i] != 0 ? 1u : 0u;
  return n;
}

void U16ToF64(const uint16_t* src, double* dst, int32_t count) {
  // The integer is read as fixed point with 8 fraction bits, so 384 becomes 1.5.
  for (int32_t i = 0; i < count; ++i) dst[i] = src[i] / 256.0;
}

void F64ToU16(const double* src, uint16_t* dst, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    double v = src[i] * 256.0;
    // Converting a double outside the int32 range is undefined, so it is limited first. The later
    // cast drops the fraction and keeps the low 16 bits: 1.5 gives 384, but 256.0 gives 65536 and
    // is stored as 0.
    if (v >= 2147483647.0) v = 2147483647.0;
    if (v <= -2147483648.0) v = -2147483648.0;
    dst[i] = static_cast<uint16_t>(static_cast<int32_t>(v));
  }
}

void DownSampling4to1(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                      int32_t outWidth, int32_t outHeight) {
  for (int32_t y = 0; y < outHeight; ++y) {
    const uint8_t* r0 = src + 2 * y * srcStride;
    const uint8_t* r1 = r0 + srcStride;
    for (int32_t x = 0; x < outWidth; ++x) {
      // Each column pair is rounded before the two halves are averaged, so the result can exceed
      // the plain mean of four. Samples 0 and 1 on the left with two zeros on the right give 1,
      // not 0. Changing the order or merging the steps alters the output.
      const int32_t left = (r0[2 * x] + r1[2 * x] + 1) >> 1;
      const int32_t right = (r0[2 * x + 1] + r1[2 * x + 1] + 1) >> 1;
      dst[y * dstStride + x] = static_cast<uint8_t>((left + right + 1) >> 1);
    }
  }
}

// Repeats the first and last sample of each row into the margins left and right of it. first
// points at the first picture sample, so margin writable bytes must lie before it and after each
// row's end.
void FillVerticalMargin(uint8_t* first, int32_t stride, int32_t margin, int32_t width,
                        int32_t rows) {
  // With no width, row[width - 1] would not be a picture sample.
  if (margin <= 0 || width <= 0) return;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = first + static_cast<int64_t>(y) * stride;
    memset_s(row - margin, static_cast<size_t>(margin), row[0], static_cast<size_t>(margin));
    memset_s(row + width, static_cast<size_t>(margin), row[width - 1], static_cast<size_t>(margin));
  }
}

// Only count controls how much is written, so dst must hold at least that many bytes, and the two
// ranges must not overlap.
void CopyBigData(void* dst, uint32_t /*dstSize*/, const void* src, uint32_t count) {
  std::memcpy(dst, src, count);
}

void SetBigData(void* dst, uint32_t /*dstSize*/, uint8_t value, uint32_t count) {
  std::memset(dst, value, count);
}

void CopyLittleData(void* dst, const void* src, uint32_t count) { std::memcpy(dst, src, count); }

void SetLittleData(void* dst, uint8_t value, uint32_t count) { std::memset(dst, value, count); }

}  // namespace qze
