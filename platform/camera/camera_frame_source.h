// Where the camera stand-in's pictures come from: a Y4M file (4:2:0, read
// frame after frame and looped) or a generated moving pattern (a diagonal
// ramp that moves two pixels a frame, with flat grey, saturated and
// gradient bands) with the frame counter stamped into its top rows as 32
// black or white 8x8 blocks, least significant bit first. Either becomes a
// pixel buffer of the format the session delivers: '420f' or '420v'
// (bi-planar 4:2:0) or '2vuy' (packed 4:2:2), optionally with padded rows.
//
// The Y4M reader checks what it reads: a header that is not "YUV4MPEG2", a
// missing or absurd size (sides 2 to 8192, even), a colour space other than
// 4:2:0 or a frame header that is not "FRAME" makes it fail; a file that
// ends inside a frame ends the stream (or loops to the first frame).
//
// One source per camera session; not locked (the session's queue uses it).
#ifndef PLATFORM_CAMERA_CAMERA_FRAME_SOURCE_H
#define PLATFORM_CAMERA_CAMERA_FRAME_SOURCE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/camera/virtual_camera_api.h"
#include "platform/graphics/pixel_buffer.h"

namespace platform {
namespace camera {

constexpr int32_t kCameraSourceOk = 0;
constexpr int32_t kCameraSourceError = -1;
constexpr int32_t kCameraSourceEnd = -2;
// The program's fill callback gave no picture this time.
constexpr int32_t kCameraSourceSkip = -3;

// Pixel formats the camera delivers.
constexpr uint32_t kCameraFormat420f = graphics::kPixelFormatNV12Full;
constexpr uint32_t kCameraFormat420v = graphics::kPixelFormatNV12Video;
constexpr uint32_t kCameraFormat2vuy = graphics::kPixelFormatUYVY;

// Bits of the frame counter stamped into the pattern, and their block size.
constexpr int32_t kPatternCounterBits = 32;
constexpr int32_t kPatternCounterBlock = 8;

// Parses a Y4M stream header line ("YUV4MPEG2 W.. H.. F..:.. C420..."):
// kCameraSourceOk with the size and frame rate (0 when absent), or
// kCameraSourceError. `length` bytes of `line` are read, no more.
int32_t ParseY4mHeader(const char* line, size_t length, int32_t* width, int32_t* height,
                       double* fps);

// Writes the moving pattern of frame `index` as a packed I420 picture of
// width x height (even sides) into `i420` (width x height x 3 / 2 bytes).
void GenerateCameraPattern(uint32_t index, int32_t width, int32_t height, uint8_t* i420);
// Reads back the counter stamped by GenerateCameraPattern from a luma plane
// (any row stride): blocks brighter than mid-grey are ones.
uint32_t ReadPatternCounter(const uint8_t* luma, int32_t stride, int32_t width);

// The bytes of a picture a program writes whole (the camera's own picture,
// a fill callback's or a test's scratch picture), zero when made. They come
// from calloc, not from an allocation the program then clears with memset:
// a block of a picture's size is fresh pages the allocator hands out
// zeroed, so making it touches nothing, and under ThreadSanitizer its
// zeroes are no access of ours. That matters there: the sanitizer now and
// then starts its clocks afresh (when its thread slots run out), and a
// thread that has not yet noticed goes on recording its writes under its
// old clock. A 1.4 MB memset at that moment marks the whole block with a
// clock no thread holds any more, and the picture written into it right
// after takes the sanitizer's race-report path once for every 8 bytes
// (the report is dropped, the old access's stack being gone, but only
// after the runtime has locked its tables and looked for it): seconds for
// one picture, enough to stall a camera's first frame. Every access the
// program makes is still checked.
// One owner at a time; not locked.
class CameraPictureBytes {
 public:
  CameraPictureBytes() = default;
  ~CameraPictureBytes();
  CameraPictureBytes(const CameraPictureBytes&) = delete;
  CameraPictureBytes& operator=(const CameraPictureBytes&) = delete;

  // `size` zero bytes in place of the old ones; false, and no bytes, when
  // they cannot be had.
  bool Reset(size_t size);
  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

class CameraFrameSource {
 public:
  CameraFrameSource() = default;
  ~CameraFrameSource();
  CameraFrameSource(const CameraFrameSource&) = delete;
  CameraFrameSource& operator=(const CameraFrameSource&) = delete;

  // A pattern of width x height (even sides from 2 to 8192).
  int32_t OpenPattern(int32_t width, int32_t height);
  // A Y4M file; `loop` starts again at its first frame at the end.
  int32_t OpenY4m(const std::string& path, bool loop);
  // Pictures of width x height (even sides from 2 to 8192) that `fill`
  // draws, told the camera's id, the frame's index and its capture time.
  int32_t OpenCallback(VCAMERA_FILL_FUNC fill, void* user, const std::string& cameraId,
                       int32_t width, int32_t height);
  // The capture time the next picture is drawn for (callback source).
  void SetNextCaptureUs(int64_t captureUs) { nextCaptureUs_ = captureUs; }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  double FileFps() const { return fps_; }

  // The next picture in a pixel buffer (one reference for the caller) of
  // `format` with `extraRowBytes` of padding after every row of every
  // plane; kCameraSourceOk, kCameraSourceEnd at the end of a file that does
  // not loop, kCameraSourceSkip when the fill callback declined, or
  // kCameraSourceError. Buffers come from a small pool, as a camera
  // driver's do: one that everybody it was handed to has released is
  // written again instead of a new one allocated (a picture a frame would
  // otherwise be allocated, cleared and freed at the camera's rate); the
  // pool's buffers of a kind are all made with its first picture.
  int32_t NextFrame(uint32_t format, uint32_t extraRowBytes, graphics::PixelBuffer** out);
  // Frames produced so far.
  uint32_t FrameCount() const { return count_; }

 private:
  int32_t ReadY4mFrame();
  int32_t FillFromCallback();
  void Close();
  // A buffer of the pool no one else holds, or a new one (pooled while
  // the pool has room); null when it cannot be made.
  graphics::PixelBuffer* TakeBuffer(uint32_t format, uint32_t extraRowBytes,
                                    const graphics::PixelBufferLayout& layout);
  void ReleasePool();

  struct PooledBuffer {
    graphics::PixelBuffer* buffer;
    uint32_t format;
    uint32_t extraRowBytes;
  };
  std::vector<PooledBuffer> pool_;

  FILE* file_ = nullptr;
  long firstFrameOffset_ = 0;
  bool loop_ = false;
  bool pattern_ = false;
  VCAMERA_FILL_FUNC fill_ = nullptr;
  void* fillUser_ = nullptr;
  std::string cameraId_;
  int64_t nextCaptureUs_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  double fps_ = 0.0;
  uint32_t count_ = 0;
  CameraPictureBytes i420_;
};

// Writes `frames` pattern frames of width x height at `fps` as a Y4M file
// (what tests and the example caller feed the camera with). 0 or -1.
int32_t WriteCameraPatternY4m(const std::string& path, int32_t width, int32_t height,
                              int32_t fps, uint32_t frames);

}  // namespace camera
}  // namespace platform

#endif  // PLATFORM_CAMERA_CAMERA_FRAME_SOURCE_H
