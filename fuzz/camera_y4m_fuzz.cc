// The camera stand-in's Y4M file, which a user names for the virtual camera:
// the stream header, the frame headers and the frames, turned into pixel
// buffers. Byte 0: bit 0 loops the file; bits 1-7 choose, frame by frame,
// the format ('420f', '420v', '2vuy') and whether rows are padded. The rest
// is the file; its first line also goes through the header parser alone.
// Every picture must have the file's size and planes that can be read to
// their last byte; the reader must stop at the end of a file that does not
// loop and never read past what the file holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/camera/camera_frame_source.h"
#include "platform/graphics/pixel_buffer.h"

namespace {

namespace cam = platform::camera;
namespace gfx = platform::graphics;

void ReadWholePicture(gfx::PixelBuffer* picture) {
  if (gfx::PixelBufferLockBaseAddress(picture) != gfx::kPixelBufferOk) return;
  volatile uint8_t sink = 0;
  const size_t planes = gfx::PixelBufferGetPlaneCount(picture);
  for (size_t plane = 0; plane < (planes == 0 ? 1 : planes); ++plane) {
    const uint8_t* base =
        planes == 0 ? gfx::PixelBufferGetBaseAddress(picture) : gfx::PixelBufferGetBaseAddressOfPlane(picture, plane);
    const uint32_t stride = planes == 0 ? gfx::PixelBufferGetBytesPerRow(picture)
                                        : gfx::PixelBufferGetBytesPerRowOfPlane(picture, plane);
    const int32_t rows = planes == 0 ? gfx::PixelBufferGetHeight(picture) : gfx::PixelBufferGetHeightOfPlane(picture, plane);
    if (base != nullptr && rows > 0 && stride > 0) sink = sink + base[0] + base[static_cast<size_t>(rows) * stride - 1];
  }
  gfx::PixelBufferUnlockBaseAddress(picture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  const uint8_t* file = data + 1;
  const size_t file_size = size - 1;
  size_t line = 0;
  while (line < file_size && line < 512 && file[line] != '\n') ++line;
  int32_t header_width = 0, header_height = 0;
  double fps = 0;
  (void)cam::ParseY4mHeader(reinterpret_cast<const char*>(file), line, &header_width, &header_height, &fps);

  static const std::string path = "/tmp/rtc_camera_y4m_fuzz_" + std::to_string(static_cast<long>(getpid())) + ".y4m";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const size_t written = file_size > 0 ? std::fwrite(file, 1, file_size, f) : 0;
  std::fclose(f);
  if (written != file_size) return 0;

  cam::CameraFrameSource source;
  const bool loop = (data[0] & 1) != 0;
  if (source.OpenY4m(path, loop) == cam::kCameraSourceOk &&
      static_cast<int64_t>(source.Width()) * source.Height() <= 2 * 1024 * 1024) {
    static const uint32_t kFormats[3] = {cam::kCameraFormat420f, cam::kCameraFormat420v, cam::kCameraFormat2vuy};
    uint32_t choices = data[0] >> 1;
    for (int frame = 0; frame < 6; ++frame, choices = choices / 3 + frame) {
      gfx::PixelBuffer* picture = nullptr;
      const uint32_t format = kFormats[choices % 3];
      const uint32_t padding = (choices & 4) != 0 ? 14 : 0;
      const int32_t got = source.NextFrame(format, padding, &picture);
      if (got != cam::kCameraSourceOk) {
        if (picture != nullptr) __builtin_trap();
        break;
      }
      if (picture == nullptr || gfx::PixelBufferGetWidth(picture) != source.Width() ||
          gfx::PixelBufferGetHeight(picture) != source.Height()) {
        __builtin_trap();
      }
      ReadWholePicture(picture);
      gfx::PixelBufferRelease(picture);
    }
  }
  std::remove(path.c_str());
  return 0;
}
