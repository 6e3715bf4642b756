/*
 * Turns presented RGBA pictures into frames of one Y4M file or into a PNG file each. OnPresented
 * picks the path by format: the Y4M one opens the file and fixes the size at the first picture,
 * then converts pictures of that size into a reused I420 buffer and appends them; the PNG one
 * passes the pixels straight to the encoder. Counters record how each picture ended. Close must
 * not overlap OnPresented, since the file handle they share has no lock.
 */
#include "platform/graphics/render_target_file.h"

#include <algorithm>
#include <cmath>

#include "platform/draw/raster_image.h"

namespace platform {
namespace graphics {

namespace {

// Rounds to nearest and clamps, since undoing the matrix can land slightly outside 0..1. Zero
// chroma plus the 0.5 offset gives 127.5, which rounds to 128.
uint8_t ToByte(float v) {
  const float scaled = std::round(v * 255.0f);
  return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, scaled)));
}

// Luma and the two centred chroma values of one RGB pixel (0..1).
struct YuvSample {
  float y;
  float cu;
  float cv;
};

// Recovers luma first, then divides the blue and red differences by the matrix's U and V factors.
// White in video range gives 1 / 1.1643 + 0.0625 = 0.921, byte 235, with zero chroma; black gives
// 0.0625, byte 16.
YuvSample InvertPixel(const uint8_t* p, RenderColorMatrix matrix) {
  const float r = p[0] / 255.0f;
  const float g = p[1] / 255.0f;
  const float b = p[2] / 255.0f;
  // Both matrices share the BT.601 luma weights (the drawn luma before any
  // range expansion).
  const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
  YuvSample s;
  if (matrix == RenderColorMatrix::kBt601VideoRange) {
    s.y = luma / 1.1643f + 0.0625f;
    s.cu = (b - luma) / 2.017f;
    s.cv = (r - luma) / 1.5958f;
  } else {
    s.y = luma;
    s.cu = (b - luma) / 1.765f;
    s.cv = (r - luma) / 1.4f;
  }
  return s;
}

}  // namespace

void RgbaToI420(const uint8_t* rgba, uint32_t stride, int32_t width, int32_t height,
                RenderColorMatrix matrix, uint8_t* i420) {
  const int32_t cw = (width + 1) / 2;
  const int32_t ch = (height + 1) / 2;
  uint8_t* yPlane = i420;
  uint8_t* uPlane = i420 + static_cast<size_t>(width) * height;
  uint8_t* vPlane = uPlane + static_cast<size_t>(cw) * ch;
  for (int32_t cy = 0; cy < ch; ++cy) {
    for (int32_t cx = 0; cx < cw; ++cx) {
      float su = 0.0f;
      float sv = 0.0f;
      // Blocks on an odd right or bottom edge hold fewer pixels, so n counts those that exist: at
      // 5 x 3 the last block averages one pixel. It is never zero, as each block starts inside the
      // picture.
      int32_t n = 0;
      for (int32_t dy = 0; dy < 2; ++dy) {
        const int32_t y = cy * 2 + dy;
        if (y >= height) break;
        for (int32_t dx = 0; dx < 2; ++dx) {
          const int32_t x = cx * 2 + dx;
          if (x >= width) break;
          const YuvSample s = InvertPixel(rgba + static_cast<size_t>(y) * stride + x * 4, matrix);
          yPlane[static_cast<size_t>(y) * width + x] = ToByte(s.y);
          su += s.cu;
          sv += s.cv;
          ++n;
        }
      }
      uPlane[static_cast<size_t>(cy) * cw + cx] = ToByte(su / n + 0.5f);
      vPlane[static_cast<size_t>(cy) * cw + cx] = ToByte(sv / n + 0.5f);
    }
  }
}

bool WriteRgbaPng(const std::string& path, const uint8_t* rgba, uint32_t stride, int32_t width,
                  int32_t height) {
  draw::PixelRows rows;
  rows.data = rgba;
  rows.width = width;
  rows.height = height;
  rows.channels = 4;
  rows.stride = stride;
  rows.rgb_order = true;
  // One file per presented frame: speed before size.
  return draw::WritePngFile(path.c_str(), rows, draw::PngEffort::kFastest) == draw::kRasterOk;
}

RenderTargetFile::RenderTargetFile(RenderTargetFormat format, const std::string& path,
                                   RenderColorMatrix matrix, int32_t fps)
    : format_(format), path_(path), matrix_(matrix), fps_(fps > 0 ? fps : 30) {}

RenderTargetFile::~RenderTargetFile() { Close(); }

void RenderTargetFile::Close() {
  if (file_ != nullptr) {
    // fclose writes out buffered data, so a failed write may show up only here.
    if (std::fclose(file_) != 0) errors_.fetch_add(1);
    file_ = nullptr;
  }
}

void RenderTargetFile::OnPresented(const PresentedPicture& picture) {
  if (format_ == RenderTargetFormat::kY4m) {
    WriteY4m(picture);
  } else {
    WritePng(picture);
  }
}

void RenderTargetFile::WriteY4m(const PresentedPicture& picture) {
  // width_ stays 0 until the file opens, so a failed open is tried again at the next picture. Once
  // set it survives Close, so later pictures count as errors instead of overwriting the finished
  // file.
  if (width_ == 0) {
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) {
      errors_.fetch_add(1);
      return;
    }
    width_ = picture.width;
    height_ = picture.height;
    std::fprintf(file_, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n", width_, height_, fps_);
    const size_t cw = static_cast<size_t>((width_ + 1) / 2);
    const size_t ch = static_cast<size_t>((height_ + 1) / 2);
    i420_.resize(static_cast<size_t>(width_) * height_ + 2 * cw * ch);
  }
  if (file_ == nullptr) {
    errors_.fetch_add(1);
    return;
  }
  if (picture.width != width_ || picture.height != height_) {
    skipped_.fetch_add(1);
    return;
  }
  RgbaToI420(picture.rgba, picture.stride, width_, height_, matrix_, i420_.data());
  if (std::fputs("FRAME\n", file_) < 0 ||
      std::fwrite(i420_.data(), 1, i420_.size(), file_) != i420_.size()) {
    errors_.fetch_add(1);
    return;
  }
  written_.fetch_add(1);
}

void RenderTargetFile::WritePng(const PresentedPicture& picture) {
  char suffix[32];
  // Failed attempts use up a number too: after 3 written and 1 failed, the next suffix is
  // _00004.png.
  std::snprintf(suffix, sizeof(suffix), "_%05llu.png",
                static_cast<unsigned long long>(written_.load() + errors_.load()));
  if (WriteRgbaPng(path_ + suffix, picture.rgba, picture.stride, picture.width,
                   picture.height)) {
    written_.fetch_add(1);
  } else {
    errors_.fetch_add(1);
  }
}

}  // namespace graphics
}  // namespace platform
