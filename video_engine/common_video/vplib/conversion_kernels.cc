#include "video_engine/common_video/vplib/conversion_kernels.h"

#include <cstddef>
#include <cstring>

#include <libyuv/convert_from.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>

namespace oxe_engine {
namespace vplib {

namespace {

// table[i] = kMul x (i - kOffset), built at compile time.
template <int32_t kMul, int32_t kOffset>
struct ColourTable {
  int32_t entry[256];
  constexpr ColourTable() : entry() {
    for (int32_t i = 0; i < 256; ++i) entry[i] = kMul * (i - kOffset);
  }
};

constexpr ColourTable<298, 16> kYt;
constexpr ColourTable<409, 128> kRv;
constexpr ColourTable<-100, 128> kGu;
constexpr ColourTable<-208, 128> kGv;
constexpr ColourTable<516, 128> kBu;

uint8_t Clip(int32_t value) {
  return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Planes of a packed I420 picture of width x height.
struct I420Planes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  uint32_t chromaWidth;
};

I420Planes Planes(const uint8_t* src, uint32_t width, uint32_t height) {
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = static_cast<size_t>(width / 2) * (height / 2);
  return I420Planes{src, src + luma, src + luma + chroma, width / 2};
}

struct I420Out {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  uint32_t chromaWidth;
};

I420Out OutPlanes(uint8_t* dst, uint32_t width, uint32_t height) {
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = static_cast<size_t>(width / 2) * (height / 2);
  return I420Out{dst, dst + luma, dst + luma + chroma, width / 2};
}

// The chroma terms of one 2 x 2 block: the three table sums every pixel of
// the block adds to its own luma term.
struct ChromaTerms {
  int32_t r;
  int32_t g;
  int32_t b;
};

inline ChromaTerms TermsOf(uint8_t u, uint8_t v) {
  return ChromaTerms{kRv.entry[v], kGu.entry[u] + kGv.entry[v], kBu.entry[u]};
}

inline Rgb PixelOf(uint8_t y, const ChromaTerms& c) {
  const int32_t t = kYt.entry[y] + 128;
  return Rgb{Clip((t + c.r) >> 8), Clip((t + c.g) >> 8), Clip((t + c.b) >> 8)};
}

// Walks the picture in 2 x 2 blocks and hands each pixel's colour to
// `put(row, column, rgb)`; the rows are source rows. The chroma terms are
// looked up once per block.
template <typename Put>
void ForEachRgbPixel(const uint8_t* src, uint32_t width, uint32_t height, Put put) {
  const I420Planes p = Planes(src, width, height);
  for (uint32_t pair = 0; pair < height / 2; ++pair) {
    const uint8_t* u = p.u + static_cast<size_t>(pair) * p.chromaWidth;
    const uint8_t* v = p.v + static_cast<size_t>(pair) * p.chromaWidth;
    const uint8_t* y0 = p.y + static_cast<size_t>(2 * pair) * width;
    const uint8_t* y1 = y0 + width;
    for (uint32_t q = 0; q < width / 2; ++q) {
      const ChromaTerms c = TermsOf(u[q], v[q]);
      put(2 * pair, 2 * q, PixelOf(y0[2 * q], c));
      put(2 * pair, 2 * q + 1, PixelOf(y0[2 * q + 1], c));
      put(2 * pair + 1, 2 * q, PixelOf(y1[2 * q], c));
      put(2 * pair + 1, 2 * q + 1, PixelOf(y1[2 * q + 1], c));
    }
  }
}

void Store16(uint8_t* at, uint32_t word) {
  at[0] = static_cast<uint8_t>(word);
  at[1] = static_cast<uint8_t>(word >> 8);
}

// Writes a 16-bit RGB kind bottom-up (the first source row last).
template <typename Pack>
int32_t I420To16Bit(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, Pack pack) {
  ForEachRgbPixel(src, width, height, [&](uint32_t row, uint32_t col, Rgb c) {
    Store16(dst + (static_cast<size_t>(height - 1 - row) * width + col) * 2, pack(c));
  });
  return static_cast<int32_t>(width * height * 2);
}

// Packed 4:2:2 of one row pair from I420 (offsets of Y0, U, Y1, V in a
// four-byte group).
void WritePacked422(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                    uint32_t rowBytes, const int order[4]) {
  const I420Planes p = Planes(src, width, height);
  for (uint32_t row = 0; row < height / 2 * 2; ++row) {
    const uint8_t* y = p.y + static_cast<size_t>(row) * width;
    const uint8_t* u = p.u + static_cast<size_t>(row / 2) * p.chromaWidth;
    const uint8_t* v = p.v + static_cast<size_t>(row / 2) * p.chromaWidth;
    uint8_t* out = dst + static_cast<size_t>(row) * rowBytes;
    for (uint32_t q = 0; q < width / 2; ++q) {
      out[4 * q + order[0]] = y[2 * q];
      out[4 * q + order[1]] = u[q];
      out[4 * q + order[2]] = y[2 * q + 1];
      out[4 * q + order[3]] = v[q];
    }
  }
}

// Packed 4:2:2 into I420; `order` as above. Interlaced input takes every
// even row and makes each odd output row the mean of the even rows around
// it (the last pair repeats its first row).
void ReadPacked422(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                   bool interlaced, const int order[4]) {
  const I420Out o = OutPlanes(dst, width, height);
  const size_t rowBytes = static_cast<size_t>(width) * 2;
  for (uint32_t pair = 0; pair < height / 2; ++pair) {
    const uint8_t* row0 = src + 2 * pair * rowBytes;
    const uint8_t* row1 = row0 + rowBytes;
    const uint8_t* below = 2 * pair + 2 < height ? row0 + 2 * rowBytes : row0;
    uint8_t* y0 = o.y + static_cast<size_t>(2 * pair) * width;
    uint8_t* y1 = y0 + width;
    for (uint32_t q = 0; q < width / 2; ++q) {
      const uint8_t* g = row0 + 4 * q;
      y0[2 * q] = g[order[0]];
      y0[2 * q + 1] = g[order[2]];
      o.u[static_cast<size_t>(pair) * o.chromaWidth + q] = g[order[1]];
      o.v[static_cast<size_t>(pair) * o.chromaWidth + q] = g[order[3]];
      if (interlaced) {
        const uint8_t* b = below + 4 * q;
        y1[2 * q] = static_cast<uint8_t>((g[order[0]] + b[order[0]]) >> 1);
        y1[2 * q + 1] = static_cast<uint8_t>((g[order[2]] + b[order[2]]) >> 1);
      } else {
        y1[2 * q] = row1[4 * q + order[0]];
        y1[2 * q + 1] = row1[4 * q + order[2]];
      }
    }
  }
}

const int kYuy2Order[4] = {0, 1, 2, 3};  // Y0 U Y1 V
const int kUyvyOrder[4] = {1, 0, 3, 2};  // U Y0 V Y1

// Rotates one plane of w x h: clockwise (x, y) -> (h - 1 - y, x),
// anticlockwise (x, y) -> (y, w - 1 - x), half turn (w - 1 - x, h - 1 - y).
void RotatePlane(const uint8_t* src, uint8_t* dst, uint32_t w, uint32_t h, int32_t rotation) {
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t sample = src[static_cast<size_t>(y) * w + x];
      if (rotation == 90) {
        dst[static_cast<size_t>(x) * h + (h - 1 - y)] = sample;
      } else if (rotation == -90) {
        dst[static_cast<size_t>(w - 1 - x) * h + y] = sample;
      } else {
        dst[static_cast<size_t>(h - 1 - y) * w + (w - 1 - x)] = sample;
      }
    }
  }
}

}  // namespace

Rgb YuvToRgb(uint8_t y, uint8_t u, uint8_t v) { return PixelOf(y, TermsOf(u, v)); }

uint8_t RgbToY(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

uint8_t RgbToU(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}

uint8_t RgbToV(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

int32_t ConvertI420ToRGB24(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  ForEachRgbPixel(src, width, height, [&](uint32_t row, uint32_t col, Rgb c) {
    uint8_t* at = dst + (static_cast<size_t>(height - 1 - row) * width + col) * 3;
    at[0] = c.r;
    at[1] = c.g;
    at[2] = c.b;
  });
  return static_cast<int32_t>(width * height * 3);
}

int32_t ConvertI420ToARGB(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  ForEachRgbPixel(src, width, height, [&](uint32_t row, uint32_t col, Rgb c) {
    uint8_t* at = dst + (static_cast<size_t>(row) * width + col) * 4;
    at[0] = c.b;
    at[1] = c.g;
    at[2] = c.r;
    at[3] = 255;
  });
  return static_cast<int32_t>(width * height * 4);
}

int32_t ConvertI420ToARGB4444(const uint8_t* src, uint8_t* dst, uint32_t width,
                              uint32_t height) {
  return I420To16Bit(src, dst, width, height, [](Rgb c) {
    return 0xF000u | (static_cast<uint32_t>(c.r >> 4) << 8) |
           (static_cast<uint32_t>(c.g >> 4) << 4) | static_cast<uint32_t>(c.b >> 4);
  });
}

int32_t ConvertI420ToRGB565(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  return I420To16Bit(src, dst, width, height, [](Rgb c) {
    return (static_cast<uint32_t>(c.r >> 3) << 11) | (static_cast<uint32_t>(c.g >> 2) << 5) |
           static_cast<uint32_t>(c.b >> 3);
  });
}

int32_t ConvertI420ToARGB1555(const uint8_t* src, uint8_t* dst, uint32_t width,
                              uint32_t height) {
  return I420To16Bit(src, dst, width, height, [](Rgb c) {
    return 0x8000u | (static_cast<uint32_t>(c.r >> 3) << 10) |
           (static_cast<uint32_t>(c.g >> 3) << 5) | static_cast<uint32_t>(c.b >> 3);
  });
}

// Even widths go through libyuv's vector rows, which write the same bytes
// (each row pair shares its chroma row); odd widths keep the plain loop.
static void WritePacked422Fast(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                        uint32_t rowBytes, bool yuy2) {
  if ((width & 1) != 0) {
    WritePacked422(src, dst, width, height, rowBytes, yuy2 ? kYuy2Order : kUyvyOrder);
    return;
  }
  const I420Planes p = Planes(src, width, height);
  const int w = static_cast<int>(width);
  const int rows = static_cast<int>(height / 2 * 2);
  if (yuy2) {
    libyuv::I420ToYUY2(p.y, w, p.u, w / 2, p.v, w / 2, dst, static_cast<int>(rowBytes), w, rows);
  } else {
    libyuv::I420ToUYVY(p.y, w, p.u, w / 2, p.v, w / 2, dst, static_cast<int>(rowBytes), w, rows);
  }
}

int32_t ConvertI420ToUYVY(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  WritePacked422Fast(src, dst, width, height, width * 2, false);
  return static_cast<int32_t>(height * width * 2);
}

int32_t ConvertI420ToYUY2Rows(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                              uint32_t stridePixels) {
  WritePacked422Fast(src, dst, width, height, stridePixels * 2, true);
  return static_cast<int32_t>(height * stridePixels * 2);
}

int32_t ConvertI420ToYV12(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  const I420Planes p = Planes(src, width, height);
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = static_cast<size_t>(width / 2) * (height / 2);
  std::memcpy(dst, p.y, luma);
  std::memcpy(dst + luma, p.v, chroma);
  std::memcpy(dst + luma + chroma, p.u, chroma);
  return static_cast<int32_t>(height * width * 3 / 2);
}

// Even widths: the even rows (luma and the pair's chroma) and the odd rows'
// luma through libyuv's vector rows, reading every other row; interlaced
// input then replaces each odd row by the mean of the even rows around it.
static void ReadPacked422Fast(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                       bool interlaced, bool yuy2) {
  if ((width & 1) != 0 || height < 2) {
    ReadPacked422(src, dst, width, height, interlaced, yuy2 ? kYuy2Order : kUyvyOrder);
    return;
  }
  const I420Out o = OutPlanes(dst, width, height);
  const int w = static_cast<int>(width);
  const int rowBytes = w * 2;
  const int pairs = static_cast<int>(height / 2);
  if (yuy2) {
    libyuv::YUY2ToI422(src, 2 * rowBytes, o.y, 2 * w, o.u, w / 2, o.v, w / 2, w, pairs);
  } else {
    libyuv::UYVYToI422(src, 2 * rowBytes, o.y, 2 * w, o.u, w / 2, o.v, w / 2, w, pairs);
  }
  if (!interlaced) {
    if (yuy2) {
      libyuv::YUY2ToY(src + rowBytes, 2 * rowBytes, o.y + w, 2 * w, w, pairs);
    } else {
      libyuv::UYVYToY(src + rowBytes, 2 * rowBytes, o.y + w, 2 * w, w, pairs);
    }
    return;
  }
  for (int pair = 0; pair < pairs; ++pair) {
    const uint8_t* above = o.y + static_cast<size_t>(2 * pair) * width;
    const uint8_t* below = pair + 1 < pairs ? above + 2 * static_cast<size_t>(width) : above;
    uint8_t* odd = o.y + static_cast<size_t>(2 * pair + 1) * width;
    for (uint32_t x = 0; x < width; ++x) odd[x] = static_cast<uint8_t>((above[x] + below[x]) >> 1);
  }
}

int32_t ConvertYUY2ToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                          bool interlaced) {
  ReadPacked422Fast(src, dst, width, height, interlaced, true);
  return static_cast<int32_t>(width * (height / 2) * 3);
}

int32_t ConvertUYVYToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                          bool interlaced) {
  ReadPacked422Fast(src, dst, width, height, interlaced, false);
  return static_cast<int32_t>(width * (height / 2) * 3);
}

int32_t ConvertRGB24ToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  const I420Out o = OutPlanes(dst, width, height);
  for (uint32_t pair = 0; pair < height / 2; ++pair) {
    for (uint32_t q = 0; q < width / 2; ++q) {
      int32_t uSum = 0;
      int32_t vSum = 0;
      for (uint32_t dy = 0; dy < 2; ++dy) {
        for (uint32_t dx = 0; dx < 2; ++dx) {
          const size_t index = static_cast<size_t>(2 * pair + dy) * width + 2 * q + dx;
          const uint8_t* bgr = src + index * 3;
          o.y[index] = RgbToY(bgr[2], bgr[1], bgr[0]);
          uSum += RgbToU(bgr[2], bgr[1], bgr[0]);
          vSum += RgbToV(bgr[2], bgr[1], bgr[0]);
        }
      }
      o.u[static_cast<size_t>(pair) * o.chromaWidth + q] = static_cast<uint8_t>(uSum >> 2);
      o.v[static_cast<size_t>(pair) * o.chromaWidth + q] = static_cast<uint8_t>(vSum >> 2);
    }
  }
  return static_cast<int32_t>(height * (width / 2) * 3);
}

int32_t ConvertRGB565ToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  const I420Out o = OutPlanes(dst, width, height);
  for (uint32_t pair = 0; pair < height / 2; ++pair) {
    for (uint32_t q = 0; q < width / 2; ++q) {
      for (uint32_t dy = 0; dy < 2; ++dy) {
        for (uint32_t dx = 0; dx < 2; ++dx) {
          const size_t index = static_cast<size_t>(2 * pair + dy) * width + 2 * q + dx;
          const uint32_t word = src[index * 2] | (static_cast<uint32_t>(src[index * 2 + 1]) << 8);
          const int32_t r = static_cast<int32_t>((word >> 11) & 0x1F) << 3;
          const int32_t g = static_cast<int32_t>((word >> 5) & 0x3F) << 2;
          const int32_t b = static_cast<int32_t>(word & 0x1F) << 3;
          o.y[index] = RgbToY(r, g, b);
          if (dx == 0 && dy == 0) {
            o.u[static_cast<size_t>(pair) * o.chromaWidth + q] = RgbToU(r, g, b);
            o.v[static_cast<size_t>(pair) * o.chromaWidth + q] = RgbToV(r, g, b);
          }
        }
      }
    }
  }
  return static_cast<int32_t>((width / 2) * height * 3);
}

int32_t ConvertYV12ToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                          int32_t rotation) {
  if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != -90) return -1;
  const size_t luma = static_cast<size_t>(width) * height;
  const uint32_t cw = width / 2;
  const uint32_t ch = height / 2;
  const size_t chroma = static_cast<size_t>(cw) * ch;
  const uint8_t* srcV = src + luma;  // YV12 keeps V before U
  const uint8_t* srcU = srcV + chroma;
  uint8_t* dstU = dst + luma;
  uint8_t* dstV = dstU + chroma;
  if (rotation == 0) {
    std::memcpy(dst, src, luma);
    std::memcpy(dstU, srcU, chroma);
    std::memcpy(dstV, srcV, chroma);
  } else if ((width & 1) == 0 && (height & 1) == 0) {
    // Even sides: every sample is written, so libyuv's vector rotation gives
    // the same picture as the plain one (which fills black first for odd
    // sides).
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const int outStride = rotation == 180 ? w : h;
    libyuv::I420Rotate(src, w, srcU, w / 2, srcV, w / 2, dst, outStride, dstU, outStride / 2, dstV,
                       outStride / 2, w, h,
                       rotation == 90    ? libyuv::kRotate90
                       : rotation == -90 ? libyuv::kRotate270
                                         : libyuv::kRotate180);
  } else {
    if (rotation != 180) {
      std::memset(dst, 0, luma);
      std::memset(dstU, 127, 2 * chroma);
    }
    RotatePlane(src, dst, width, height, rotation);
    RotatePlane(srcU, dstU, cw, ch, rotation);
    RotatePlane(srcV, dstV, cw, ch, rotation);
  }
  return static_cast<int32_t>(width * height * 3 / 2);
}

}  // namespace vplib
}  // namespace oxe_engine
