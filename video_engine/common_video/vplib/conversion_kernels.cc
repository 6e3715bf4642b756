#include "video_engine/common_video/vplib/conversion_kernels.h"

#include <cstddef>
#include <cstring>

#include <libyuv/convert_from.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>

#include "video_engine/common_video/vplib/conversion_rows.h"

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

// I420 into an RGB kind through the row kernels, row pair by row pair;
// `bottomUp` writes the first source row last.
int32_t I420ToRgbRows(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                      RgbDestination destination, uint32_t bytesPerPixel, bool bottomUp) {
  const ConversionRows& rows = SelectedConversionRows();
  const I420Planes p = Planes(src, width, height);
  const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
  for (uint32_t pair = 0; pair < height / 2; ++pair) {
    const uint32_t first = 2 * pair;
    const uint8_t* y0 = p.y + static_cast<size_t>(first) * width;
    uint8_t* out0 = dst + (bottomUp ? height - 1 - first : first) * rowBytes;
    uint8_t* out1 = dst + (bottomUp ? height - 2 - first : first + 1) * rowBytes;
    rows.i420ToRgb(y0, y0 + width, p.u + static_cast<size_t>(pair) * p.chromaWidth,
                   p.v + static_cast<size_t>(pair) * p.chromaWidth, out0, out1, width / 2,
                   destination);
  }
  return static_cast<int32_t>(width * height * bytesPerPixel);
}

// A packed RGB kind (`bytesPerPixel` per pixel) into I420 through the row
// kernels; odd trailing rows and columns are left out.
void PackedRgbToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                     RgbSource source, uint32_t bytesPerPixel, bool meanChroma) {
  const ConversionRows& rows = SelectedConversionRows();
  const I420Out o = OutPlanes(dst, width, height);
  const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
  for (uint32_t pair = 0; pair < height / 2; ++pair) {
    const uint8_t* row0 = src + static_cast<size_t>(2 * pair) * rowBytes;
    const RgbRowPair in = {source, {{row0, nullptr, nullptr}, {row0 + rowBytes, nullptr, nullptr}}};
    uint8_t* y0 = o.y + static_cast<size_t>(2 * pair) * width;
    rows.rgbToI420(in, y0, y0 + width, o.u + static_cast<size_t>(pair) * o.chromaWidth,
                   o.v + static_cast<size_t>(pair) * o.chromaWidth, width / 2, meanChroma);
  }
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

// libyuv turns a plane a quarter by transposing eight source rows at a
// time across the whole width, so each pass writes a few bytes into every
// destination row; past a few hundred columns those rows no longer stay in
// the first-level cache and every pass reloads them. Turned as strips of
// this many source columns (each strip a run of whole destination rows),
// the rows a pass writes stay cached: about a third less time at 720p.
constexpr uint32_t kStripColumns = 64;

}  // namespace

// One plane of width x height turned by `mode` (0, 90, 180 or 270).
void TurnPlane(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
               uint32_t width, uint32_t height, libyuv::RotationMode mode) {
  if (mode != libyuv::kRotate90 && mode != libyuv::kRotate270) {
    libyuv::RotatePlane(src, static_cast<int>(srcStride), dst, static_cast<int>(dstStride),
                        static_cast<int>(width), static_cast<int>(height), mode);
    return;
  }
  for (uint32_t c = 0; c < width; c += kStripColumns) {
    const uint32_t n = width - c < kStripColumns ? width - c : kStripColumns;
    // Source column x becomes destination row x (clockwise) or
    // width - 1 - x (anticlockwise).
    const uint32_t firstRow = mode == libyuv::kRotate90 ? c : width - c - n;
    libyuv::RotatePlane(src + c, static_cast<int>(srcStride),
                        dst + static_cast<size_t>(firstRow) * dstStride,
                        static_cast<int>(dstStride), static_cast<int>(n),
                        static_cast<int>(height), mode);
  }
}

// An interleaved chroma plane of `pairs` x height pairs turned by `mode`
// into the planes `first` (the pairs' first samples) and `second`.
void TurnChromaPairs(const uint8_t* src, uint32_t srcStride, uint8_t* first, uint8_t* second,
                     uint32_t dstStride, uint32_t pairs, uint32_t height,
                     libyuv::RotationMode mode) {
  const bool quarter = mode == libyuv::kRotate90 || mode == libyuv::kRotate270;
  const uint32_t strip = quarter ? kStripColumns : pairs;
  for (uint32_t c = 0; c < pairs; c += strip) {
    const uint32_t n = pairs - c < strip ? pairs - c : strip;
    const size_t firstRow = !quarter ? 0 : (mode == libyuv::kRotate90 ? c : pairs - c - n);
    libyuv::SplitRotateUV(src + 2 * static_cast<size_t>(c), static_cast<int>(srcStride),
                          first + firstRow * dstStride, static_cast<int>(dstStride),
                          second + firstRow * dstStride, static_cast<int>(dstStride),
                          static_cast<int>(n), static_cast<int>(height), mode);
  }
}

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
  return I420ToRgbRows(src, dst, width, height, RgbDestination::kRaw, 3, true);
}

int32_t ConvertI420ToARGB(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  return I420ToRgbRows(src, dst, width, height, RgbDestination::kArgb, 4, false);
}

int32_t ConvertI420ToARGB4444(const uint8_t* src, uint8_t* dst, uint32_t width,
                              uint32_t height) {
  return I420ToRgbRows(src, dst, width, height, RgbDestination::kArgb4444, 2, true);
}

int32_t ConvertI420ToRGB565(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  return I420ToRgbRows(src, dst, width, height, RgbDestination::kRgb565, 2, true);
}

int32_t ConvertI420ToARGB1555(const uint8_t* src, uint8_t* dst, uint32_t width,
                              uint32_t height) {
  return I420ToRgbRows(src, dst, width, height, RgbDestination::kArgb1555, 2, true);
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
  PackedRgbToI420(src, dst, width, height, RgbSource::kBgr, 3, true);
  return static_cast<int32_t>(height * (width / 2) * 3);
}

int32_t ConvertRGB565ToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  PackedRgbToI420(src, dst, width, height, RgbSource::kRgb565, 2, false);
  return static_cast<int32_t>((width / 2) * height * 3);
}

int32_t ConvertPackedRGBToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  PackedRgbToI420(src, dst, width, height, RgbSource::kRgb, 3, false);
  return static_cast<int32_t>(height * (width / 2) * 3);
}

int32_t ConvertRGBPlanesToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  const ConversionRows& rows = SelectedConversionRows();
  const I420Out o = OutPlanes(dst, width, height);
  const size_t luma = static_cast<size_t>(width) * height;
  const uint8_t* planes[3] = {src, src + luma, src + 2 * luma};  // R, G, B
  for (uint32_t pair = 0; pair < height / 2; ++pair) {
    const size_t top = static_cast<size_t>(2 * pair) * width;
    const RgbRowPair in = {RgbSource::kPlanes,
                           {{planes[0] + top, planes[1] + top, planes[2] + top},
                            {planes[0] + top + width, planes[1] + top + width,
                             planes[2] + top + width}}};
    rows.rgbToI420(in, o.y + top, o.y + top + width, o.u + static_cast<size_t>(pair) * o.chromaWidth,
                   o.v + static_cast<size_t>(pair) * o.chromaWidth, width / 2, false);
  }
  // Luma also covers an odd trailing column and row (chroma only whole
  // blocks).
  auto lumaAt = [&](uint32_t row, uint32_t col) {
    const size_t i = static_cast<size_t>(row) * width + col;
    o.y[i] = RgbToY(planes[0][i], planes[1][i], planes[2][i]);
  };
  if ((width & 1) != 0) {
    for (uint32_t row = 0; row < height / 2 * 2; ++row) lumaAt(row, width - 1);
  }
  if ((height & 1) != 0) {
    for (uint32_t col = 0; col < width; ++col) lumaAt(height - 1, col);
  }
  return 0;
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
    const libyuv::RotationMode mode = rotation == 90    ? libyuv::kRotate90
                                      : rotation == -90 ? libyuv::kRotate270
                                                        : libyuv::kRotate180;
    const uint32_t outStride = rotation == 180 ? width : height;
    TurnPlane(src, width, dst, outStride, width, height, mode);
    TurnPlane(srcU, cw, dstU, outStride / 2, cw, ch, mode);
    TurnPlane(srcV, cw, dstV, outStride / 2, cw, ch, mode);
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
