// Render targets on disk: a present sink (render_view.h) that writes every
// picture presented to a view into a Y4M file (4:2:0) or into numbered PNG
// files, for test control and for the demo's output.
//
// A drawn picture is RGB; the Y4M form converts it back to YUV with the
// exact inverse of the matrix the channel drew with, so a picture drawn at
// its own size comes back as the decoder gave it, give or take the rounding
// to 8-bit RGB (luma) and the chroma interpolation of the draw. The Y4M
// file takes the size of the first picture; later pictures of another size
// are counted as skipped (a Y4M stream has one size). PNG files are named
// "<prefix>_00000.png", "<prefix>_00001.png", ... in presentation order.
//
// Called on the presenting thread (the view serialises presents). Errors
// (a file that cannot be opened or written) are counted, never fatal.
#ifndef PLATFORM_GRAPHICS_RENDER_TARGET_FILE_H
#define PLATFORM_GRAPHICS_RENDER_TARGET_FILE_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/graphics/render_view.h"

namespace platform {
namespace graphics {

// The YUV -> RGB matrix a picture was drawn with, whose inverse the Y4M
// form applies.
enum class RenderColorMatrix : int32_t {
  // BT.601 full range: R = Y + 1.4 V', G = Y - 0.343 U' - 0.711 V',
  // B = Y + 1.765 U' (the GPU channel's conversion).
  kBt601FullRange = 0,
  // BT.601 video range: Y' = 1.1643 (Y - 16/256), R = Y' + 1.5958 V',
  // G = Y' - 0.39173 U' - 0.8129 V', B = Y' + 2.017 U' (the OpenGL ES
  // channel's conversion).
  kBt601VideoRange = 1,
};

enum class RenderTargetFormat : int32_t { kY4m = 0, kPng = 1 };

class RenderTargetFile : public RenderPresentSink {
 public:
  // Y4M: `path` is the file (created at the first picture, `fps` in its
  // header). PNG: `path` is the prefix of the numbered files.
  RenderTargetFile(RenderTargetFormat format, const std::string& path,
                   RenderColorMatrix matrix, int32_t fps = 30);
  ~RenderTargetFile() override;
  RenderTargetFile(const RenderTargetFile&) = delete;
  RenderTargetFile& operator=(const RenderTargetFile&) = delete;

  void OnPresented(const PresentedPicture& picture) override;

  uint64_t Written() const { return written_.load(); }
  uint64_t Skipped() const { return skipped_.load(); }
  uint64_t Errors() const { return errors_.load(); }
  // Closes the Y4M file (also done by the destructor).
  void Close();

 private:
  void WriteY4m(const PresentedPicture& picture);
  void WritePng(const PresentedPicture& picture);

  const RenderTargetFormat format_;
  const std::string path_;
  const RenderColorMatrix matrix_;
  const int32_t fps_;
  FILE* file_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> i420_;
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> skipped_{0};
  std::atomic<uint64_t> errors_{0};
};

// Converts an RGBA picture (top row first) to packed I420 of width x height
// (chroma planes of ceil(width / 2) x ceil(height / 2), each chroma sample
// the average over its 2 x 2 block), inverting `matrix`. `i420` holds at
// least the I420 size.
void RgbaToI420(const uint8_t* rgba, uint32_t stride, int32_t width, int32_t height,
                RenderColorMatrix matrix, uint8_t* i420);

// Writes an RGBA picture as a PNG file: true on success.
bool WriteRgbaPng(const std::string& path, const uint8_t* rgba, uint32_t stride, int32_t width,
                  int32_t height);

}  // namespace graphics
}  // namespace platform

#endif  // PLATFORM_GRAPHICS_RENDER_TARGET_FILE_H
