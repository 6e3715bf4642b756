/*
 * Produces camera pictures one at a time from a generated pattern, a program's fill callback or a
 * Y4M file, and hands them out as pixel buffers. An open call first closes what was open, so one
 * source is active at a time. The picture is first built as tightly packed I420 in a scratch block
 * sized at open, then converted into a pooled buffer of the requested format. The frame counter
 * links the parts: it picks the pattern's phase, is told to the callback, and decides whether a
 * file may loop. The pattern generator and the Y4M header parser stand alone, so a pattern file
 * written here can be opened again here.
 */
#include "platform/camera/camera_frame_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/camera/virtual_camera.h"

namespace platform {
namespace camera {
namespace {

// At this limit the largest I420 picture is 8192 x 8192 x 3 / 2 = 100,663,296 bytes, so the size
// and offset products stay far from overflow.
constexpr int32_t kSourceMaxSide = 8192;
// Pictures a camera keeps in flight before it allocates past its pool: the
// capture's queue and the picture being encoded hold a few.
constexpr size_t kCameraBufferPoolSize = 8;
constexpr size_t kY4mMaxHeaderLine = 256;
constexpr char kY4mMagic[] = "YUV4MPEG2";
constexpr char kY4mFrameTag[] = "FRAME";

// Sides must be even because I420 chroma planes are half the size both ways: an odd side would
// leave a last column or row without chroma in the conversions below.
bool SideValid(int32_t side) { return side >= 2 && side <= kSourceMaxSide && (side & 1) == 0; }

// The token ends at a space or the line's end, not at a terminator, so the length is compared
// first and the bytes after. A mere prefix match does not pass: "420jpegx" is refused.
bool Is8Bit420(const char* token, const char* end) {
  static const char* const kNames[] = {"420", "420jpeg", "420paldv", "420mpeg2"};
  const size_t length = static_cast<size_t>(end - token);
  for (const char* name : kNames) {
    if (std::strlen(name) == length && std::memcmp(token, name, length) == 0) return true;
  }
  return false;
}

// Reads one header line (without its newline) of at most kY4mMaxHeaderLine
// bytes; false at the end of the file or for a line that is too long.
bool ReadLine(FILE* file, char* line, size_t* length) {
  size_t n = 0;
  for (;;) {
    // Kept as an int so that EOF stays distinct from a byte of value 0xFF.
    const int c = std::fgetc(file);
    if (c == EOF) return false;
    if (c == '\n') break;
    // One place is kept for the terminator, so a line holds at most 255 characters in the 256-byte
    // array the callers pass.
    if (n + 1 >= kY4mMaxHeaderLine) return false;
    line[n++] = static_cast<char>(c);
  }
  line[n] = '\0';
  *length = n;
  return true;
}

// Parses a decimal number of at most 9 digits at `p` (bounded by `end`).
bool ParseNumber(const char*& p, const char* end, int64_t* value) {
  int64_t v = 0;
  int digits = 0;
  // Nine digits at most keep the value under 1,000,000,000. A tenth digit is left unread at `p`,
  // and the callers refuse the number because it did not end where they expected.
  while (p < end && *p >= '0' && *p <= '9' && digits < 9) {
    v = v * 10 + (*p - '0');
    ++p;
    ++digits;
  }
  if (digits == 0) return false;
  *value = v;
  return true;
}

// Copies luma row by row, since the buffer's stride may exceed the width, and interleaves the two
// chroma planes as U, V pairs. The caller must hold the buffer's base address lock.
void WriteNv12(const uint8_t* i420, int32_t width, int32_t height, graphics::PixelBuffer* buffer) {
  uint8_t* y = graphics::PixelBufferGetBaseAddressOfPlane(buffer, 0);
  uint8_t* uv = graphics::PixelBufferGetBaseAddressOfPlane(buffer, 1);
  const uint32_t yStride = graphics::PixelBufferGetBytesPerRowOfPlane(buffer, 0);
  const uint32_t uvStride = graphics::PixelBufferGetBytesPerRowOfPlane(buffer, 1);
  // The planes follow one another without gaps. For 640x480, U starts at 307,200 and V at 384,000,
  // and the picture ends at 460,800.
  const uint8_t* srcU = i420 + static_cast<size_t>(width) * height;
  const uint8_t* srcV = srcU + static_cast<size_t>(width / 2) * (height / 2);
  for (int32_t r = 0; r < height; ++r) {
    std::memcpy(y + static_cast<size_t>(r) * yStride, i420 + static_cast<size_t>(r) * width,
                static_cast<size_t>(width));
  }
  for (int32_t r = 0; r < height / 2; ++r) {
    uint8_t* row = uv + static_cast<size_t>(r) * uvStride;
    for (int32_t c = 0; c < width / 2; ++c) {
      row[2 * c] = srcU[static_cast<size_t>(r) * (width / 2) + c];
      row[2 * c + 1] = srcV[static_cast<size_t>(r) * (width / 2) + c];
    }
  }
}

// Packs two pixels into four bytes, U Y0 V Y1. The buffer must be locked by the caller, as for the
// bi-planar writer.
void WriteUyvy(const uint8_t* i420, int32_t width, int32_t height, graphics::PixelBuffer* buffer) {
  uint8_t* base = graphics::PixelBufferGetBaseAddressOfPlane(buffer, 0);
  const uint32_t stride = graphics::PixelBufferGetBytesPerRowOfPlane(buffer, 0);
  const uint8_t* srcU = i420 + static_cast<size_t>(width) * height;
  const uint8_t* srcV = srcU + static_cast<size_t>(width / 2) * (height / 2);
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* row = base + static_cast<size_t>(r) * stride;
    const uint8_t* y = i420 + static_cast<size_t>(r) * width;
    // 4:2:0 has one chroma row for two luma rows and 4:2:2 needs one for each, so chroma rows are
    // repeated: luma rows 6 and 7 both take chroma row 3.
    const size_t chromaRow = static_cast<size_t>(r / 2) * (width / 2);
    for (int32_t c = 0; c < width / 2; ++c) {
      row[4 * c] = srcU[chromaRow + c];
      row[4 * c + 1] = y[2 * c];
      row[4 * c + 2] = srcV[chromaRow + c];
      row[4 * c + 3] = y[2 * c + 1];
    }
  }
}

}  // namespace

// Walks the space-separated tokens after the magic, taking the first letter as the tag and the
// rest as its value. The outputs are written only on success. A line without a C tag is accepted
// as 4:2:0, and a repeated size or rate tag replaces the earlier one.
int32_t ParseY4mHeader(const char* line, size_t length, int32_t* width, int32_t* height,
                       double* fps) {
  const size_t magic = sizeof(kY4mMagic) - 1;
  if (line == nullptr || length < magic || std::memcmp(line, kY4mMagic, magic) != 0) {
    return kCameraSourceError;
  }
  const char* p = line + magic;
  const char* end = line + length;
  int64_t w = 0;
  int64_t h = 0;
  double rate = 0.0;
  while (p < end) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    const char tag = *p++;
    const char* token = p;
    while (p < end && *p != ' ') ++p;
    const char* tokenEnd = p;
    // A separate cursor for the number, as `p` already stands at the token's end. Comparing `q`
    // with that end afterwards rejects trailing characters, as in "W640x".
    const char* q = token;
    int64_t num = 0;
    int64_t den = 0;
    switch (tag) {
      case 'W':
        if (!ParseNumber(q, tokenEnd, &w) || q != tokenEnd) return kCameraSourceError;
        break;
      case 'H':
        if (!ParseNumber(q, tokenEnd, &h) || q != tokenEnd) return kCameraSourceError;
        break;
      case 'F':
        if (!ParseNumber(q, tokenEnd, &num) || q >= tokenEnd || *q != ':') return kCameraSourceError;
        ++q;
        // The rate is a fraction: F30000:1001 gives about 29.97. A zero denominator is refused
        // before the division.
        if (!ParseNumber(q, tokenEnd, &den) || q != tokenEnd || den == 0) return kCameraSourceError;
        rate = static_cast<double>(num) / static_cast<double>(den);
        break;
      case 'C':
        // 8-bit 4:2:0 in any of its siting variants; nothing else (a
        // "420p10" picture has twice the bytes a frame is read with).
        if (!Is8Bit420(token, tokenEnd)) return kCameraSourceError;
        break;
      default:
        break;  // interlacing, aspect, comments: not needed
    }
  }
  // Sizes over the limit become 0, which fails the check, before they are narrowed to 32 bits. A
  // missing W or H is still 0 and fails the same way.
  if (!SideValid(static_cast<int32_t>(w > kSourceMaxSide ? 0 : w)) ||
      !SideValid(static_cast<int32_t>(h > kSourceMaxSide ? 0 : h))) {
    return kCameraSourceError;
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  *fps = rate;
  return kCameraSourceOk;
}

// Fills luma in three horizontal bands, then chroma, then stamps the counter last so that the ramp
// cannot overwrite it. The result depends only on the arguments, so the same index gives the same
// picture.
void GenerateCameraPattern(uint32_t index, int32_t width, int32_t height, uint8_t* i420) {
  const size_t lumaSize = static_cast<size_t>(width) * height;
  // The ramp repeats after 128 frames. Wrap-around of `index * 2` does no harm, since 256 divides
  // the range of a 32-bit value.
  const int32_t shift = static_cast<int32_t>((index * 2) % 256);
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* row = i420 + static_cast<size_t>(r) * width;
    for (int32_t c = 0; c < width; ++c) {
      int32_t value;
      if (r < height / 4) {
        value = (c + r + shift) & 0xFF;  // the moving ramp
      } else if (r < height / 2) {
        value = 128;  // flat grey
      } else {
        // A left-to-right gradient over video-range luma: at width 640, column 0 gives 16 and
        // column 639 gives 16 + 219 = 235.
        value = 16 + (c * 219) / (width > 1 ? width - 1 : 1);
      }
      row[c] = static_cast<uint8_t>(value);
    }
  }
  uint8_t* u = i420 + lumaSize;
  uint8_t* v = u + lumaSize / 4;
  for (int32_t r = 0; r < height / 2; ++r) {
    for (int32_t c = 0; c < width / 2; ++c) {
      const size_t at = static_cast<size_t>(r) * (width / 2) + c;
      // Chroma rows count half as fast as luma rows, so an eighth to a quarter of the height here
      // covers the same lines as the flat grey luma band. With 128 in U and V that band has no
      // colour.
      const bool grey = r >= height / 8 && r < height / 4;
      // U rises from left to right and V falls from top to bottom over the full 0 to 255. The
      // divisor is held at 1 because a side of 2 has a single chroma sample, which would otherwise
      // divide by zero.
      u[at] = grey ? 128 : static_cast<uint8_t>((c * 255) / (width / 2 > 1 ? width / 2 - 1 : 1));
      v[at] = grey ? 128 : static_cast<uint8_t>(255 - (r * 255) / (height / 2 > 1 ? height / 2 - 1 : 1));
    }
  }
  // The counter, over the top rows, where a reader finds it whatever moves.
  for (int32_t bit = 0; bit < kPatternCounterBits; ++bit) {
    const int32_t x0 = bit * kPatternCounterBlock;
    // Only whole blocks are stamped. All 32 bits need a width of 256; at width 64 just the low 8
    // fit, so the counter can be told apart only modulo 256. Index 5 makes blocks 0 and 2 bright.
    if (x0 + kPatternCounterBlock > width || kPatternCounterBlock > height) break;
    const uint8_t level = ((index >> bit) & 1u) != 0 ? 235 : 16;
    for (int32_t r = 0; r < kPatternCounterBlock; ++r) {
      std::memset(i420 + static_cast<size_t>(r) * width + x0, level, kPatternCounterBlock);
    }
  }
}

// Samples the middle of the block, row 4 and column 4 within it, so the plane needs at least five
// rows. Bits whose sample falls beyond the width stay 0.
uint32_t ReadPatternCounter(const uint8_t* luma, int32_t stride, int32_t width) {
  uint32_t value = 0;
  for (int32_t bit = 0; bit < kPatternCounterBits; ++bit) {
    const int32_t x = bit * kPatternCounterBlock + kPatternCounterBlock / 2;
    if (x >= width) break;
    const uint8_t sample = luma[static_cast<size_t>(kPatternCounterBlock / 2) * stride + x];
    if (sample > 128) value |= 1u << bit;
  }
  return value;
}

CameraPictureBytes::~CameraPictureBytes() { std::free(bytes_); }

// The old block is freed before the new one is requested, so pointers taken from data() earlier
// are no longer valid, whether or not this succeeds.
bool CameraPictureBytes::Reset(size_t size) {
  std::free(bytes_);
  bytes_ = static_cast<uint8_t*>(std::calloc(size, 1));
  size_ = bytes_ != nullptr ? size : 0;
  return bytes_ != nullptr;
}

CameraFrameSource::~CameraFrameSource() { Close(); }

// Clears the three markers NextFrame uses to tell whether a source is open. It can be called
// repeatedly, because the file pointer is nulled after closing. The size, frame count and scratch
// picture remain until the next open replaces them.
void CameraFrameSource::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  pattern_ = false;
  fill_ = nullptr;
  ReleasePool();
}

void CameraFrameSource::ReleasePool() {
  // Buffers still held downstream stay alive on their holders' references.
  for (PooledBuffer& pooled : pool_) graphics::PixelBufferRelease(pooled.buffer);
  pool_.clear();
}

// The returned buffer carries a reference for the caller besides the one the pool holds, if it is
// pooled. That second reference is what keeps a later call from reusing it while someone still
// reads it.
graphics::PixelBuffer* CameraFrameSource::TakeBuffer(uint32_t format, uint32_t extraRowBytes,
                                                     const graphics::PixelBufferLayout& layout) {
  for (PooledBuffer& pooled : pool_) {
    // A count of one is the pool's own reference: every holder released
    // it (the count's atomic read orders their last use before our write).
    if (pooled.format == format && pooled.extraRowBytes == extraRowBytes &&
        graphics::PixelBufferGetWidth(pooled.buffer) == width_ &&
        graphics::PixelBufferGetHeight(pooled.buffer) == height_ &&
        graphics::PixelBufferRetainCount(pooled.buffer) == 1) {
      graphics::PixelBufferRetain(pooled.buffer);
      return pooled.buffer;
    }
  }
  // Worked out before the new buffer is added to the pool, as afterwards a match would be found
  // and the filling below would not run.
  const bool firstOfKind =
      std::none_of(pool_.begin(), pool_.end(), [&](const PooledBuffer& pooled) {
        return pooled.format == format && pooled.extraRowBytes == extraRowBytes &&
               graphics::PixelBufferGetWidth(pooled.buffer) == width_ &&
               graphics::PixelBufferGetHeight(pooled.buffer) == height_;
      });
  graphics::PixelBuffer* buffer = graphics::PixelBufferCreate(format, width_, height_, &layout);
  // All kinds share the same eight entries. A buffer made when they are taken gets no pool
  // reference and belongs to its holders alone.
  if (buffer != nullptr && pool_.size() < kCameraBufferPoolSize) {
    graphics::PixelBufferRetain(buffer);
    pool_.push_back(PooledBuffer{buffer, format, extraRowBytes});
  }
  // The first picture of a kind fills the pool's room with buffers of it,
  // as a driver makes its buffers when the stream starts: the camera's
  // memory is all there from the first picture instead of growing one
  // buffer at a time, minutes into a call, whenever the pipeline happens
  // to hold more pictures than it ever did.
  while (buffer != nullptr && firstOfKind && pool_.size() < kCameraBufferPoolSize) {
    graphics::PixelBuffer* spare = graphics::PixelBufferCreate(format, width_, height_, &layout);
    // A spare that cannot be made is not an error: the caller's buffer already exists, and the
    // pool simply stays smaller.
    if (spare == nullptr) break;
    pool_.push_back(PooledBuffer{spare, format, extraRowBytes});  // the pool's reference only
  }
  return buffer;
}

int32_t CameraFrameSource::OpenCallback(VCAMERA_FILL_FUNC fill, void* user,
                                        const std::string& cameraId, int32_t width,
                                        int32_t height) {
  // Closing comes before the argument checks, so a refused open also ends the previous source.
  Close();
  if (fill == nullptr || !SideValid(width) || !SideValid(height)) return kCameraSourceError;
  width_ = width;
  height_ = height;
  fps_ = 0.0;
  fill_ = fill;
  fillUser_ = user;
  cameraId_ = cameraId;
  count_ = 0;
  if (!i420_.Reset(static_cast<size_t>(width) * height * 3 / 2)) {
    // NextFrame takes a non-null callback as an open source, so it must be cleared when there is
    // no scratch picture to draw into.
    fill_ = nullptr;
    return kCameraSourceError;
  }
  return kCameraSourceOk;
}

// Lets the callback draw straight into the scratch picture, described by plane pointers and
// unpadded strides. Any non-zero result becomes a skip, which leaves the frame count unchanged.
int32_t CameraFrameSource::FillFromCallback() {
  VCAMERA_I420 picture;
  picture.pY = i420_.data();
  picture.pU = picture.pY + static_cast<size_t>(width_) * height_;
  picture.pV = picture.pU + static_cast<size_t>(width_ / 2) * (height_ / 2);
  picture.iStrideY = width_;
  picture.iStrideU = width_ / 2;
  picture.iStrideV = width_ / 2;
  picture.iWidth = width_;
  picture.iHeight = height_;
  return VirtualCameraFill(fill_, fillUser_, cameraId_.c_str(), count_, nextCaptureUs_,
                           &picture) == 0
             ? kCameraSourceOk
             : kCameraSourceSkip;
}

int32_t CameraFrameSource::OpenPattern(int32_t width, int32_t height) {
  Close();
  if (!SideValid(width) || !SideValid(height)) return kCameraSourceError;
  width_ = width;
  height_ = height;
  fps_ = 0.0;
  count_ = 0;
  if (!i420_.Reset(static_cast<size_t>(width) * height * 3 / 2)) return kCameraSourceError;
  // Set last, so a failure above leaves the source closed.
  pattern_ = true;
  return kCameraSourceOk;
}

int32_t CameraFrameSource::OpenY4m(const std::string& path, bool loop) {
  Close();
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) return kCameraSourceError;
  char line[kY4mMaxHeaderLine];
  size_t length = 0;
  if (!ReadLine(file_, line, &length) ||
      ParseY4mHeader(line, length, &width_, &height_, &fps_) != kCameraSourceOk) {
    Close();
    return kCameraSourceError;
  }
  // The position just after the header line, where the first FRAME line begins; looping seeks back
  // here so the stream header is not read as a frame.
  firstFrameOffset_ = std::ftell(file_);
  loop_ = loop;
  count_ = 0;
  if (!i420_.Reset(static_cast<size_t>(width_) * height_ * 3 / 2)) {
    Close();
    return kCameraSourceError;
  }
  return kCameraSourceOk;
}

int32_t CameraFrameSource::ReadY4mFrame() {
  // Two attempts allow one rewind per call. If the file yields no whole frame even from its start,
  // the call ends instead of rewinding forever.
  for (int attempt = 0; attempt < 2; ++attempt) {
    char line[kY4mMaxHeaderLine];
    size_t length = 0;
    if (ReadLine(file_, line, &length)) {
      const size_t tag = sizeof(kY4mFrameTag) - 1;
      // Only the start of the line is compared, so a frame header with parameters after "FRAME" is
      // accepted.
      if (length < tag || std::memcmp(line, kY4mFrameTag, tag) != 0) return kCameraSourceError;
      if (std::fread(i420_.data(), 1, i420_.size(), file_) == i420_.size()) return kCameraSourceOk;
    }
    // The end, or a frame cut short: start again or stop.
    if (!loop_ || count_ == 0 || std::fseek(file_, firstFrameOffset_, SEEK_SET) != 0) {
      return kCameraSourceEnd;
    }
  }
  return kCameraSourceEnd;
}

// Gets the picture into the scratch block, takes a buffer, then converts under the base address
// lock. `out` is written only on success.
int32_t CameraFrameSource::NextFrame(uint32_t format, uint32_t extraRowBytes,
                                     graphics::PixelBuffer** out) {
  if (out == nullptr || (!pattern_ && fill_ == nullptr && file_ == nullptr)) {
    return kCameraSourceError;
  }
  if (pattern_) {
    GenerateCameraPattern(count_, width_, height_, i420_.data());
  } else if (fill_ != nullptr) {
    const int32_t filled = FillFromCallback();
    if (filled != kCameraSourceOk) return filled;
  } else {
    const int32_t read = ReadY4mFrame();
    if (read != kCameraSourceOk) return read;
  }
  graphics::PixelBufferLayout layout;
  const bool packed = format == kCameraFormat2vuy;
  if (!packed && format != kCameraFormat420f && format != kCameraFormat420v) {
    return kCameraSourceError;
  }
  if (extraRowBytes != 0) {
    // Row sizes are set only when padding is asked for. At width 640 with 64 extra bytes, the
    // bi-planar formats get 704 for both planes, as a chroma row has 320 two-byte pairs, and the
    // packed format gets 1344 for its single plane.
    layout.bytes_per_row[0] = static_cast<uint32_t>(width_) * (packed ? 2 : 1) + extraRowBytes;
    layout.bytes_per_row[1] = packed ? 0 : static_cast<uint32_t>(width_) + extraRowBytes;
  }
  graphics::PixelBuffer* buffer = TakeBuffer(format, extraRowBytes, layout);
  if (buffer == nullptr) return kCameraSourceError;
  if (graphics::PixelBufferLockBaseAddress(buffer) != graphics::kPixelBufferOk) {
    // Gives back the caller's reference; a pooled buffer stays in the pool and can be taken again.
    graphics::PixelBufferRelease(buffer);
    return kCameraSourceError;
  }
  if (packed) {
    WriteUyvy(i420_.data(), width_, height_, buffer);
  } else {
    WriteNv12(i420_.data(), width_, height_, buffer);
  }
  graphics::PixelBufferUnlockBaseAddress(buffer);
  // Counted only once a picture is complete, so after a skip the callback is asked for the same
  // index again.
  ++count_;
  *out = buffer;
  return kCameraSourceOk;
}

// Writes a header that ParseY4mHeader accepts, then the frames from index 0. With `frames` at 0
// the file has a header only. A failed write stops the loop and returns -1, leaving the partial
// file in place.
int32_t WriteCameraPatternY4m(const std::string& path, int32_t width, int32_t height, int32_t fps,
                              uint32_t frames) {
  if (!SideValid(width) || !SideValid(height) || fps <= 0) return -1;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return -1;
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3 / 2);
  bool ok = std::fprintf(file, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n", width, height, fps) > 0;
  for (uint32_t i = 0; ok && i < frames; ++i) {
    GenerateCameraPattern(i, width, height, picture.data());
    ok = std::fputs("FRAME\n", file) >= 0 &&
         std::fwrite(picture.data(), 1, picture.size(), file) == picture.size();
  }
  // fclose stands first so that the file is closed even after a failed write. Its result counts
  // too, because buffered bytes may reach the file only then.
  ok = (std::fclose(file) == 0) && ok;
  return ok ? 0 : -1;
}

}  // namespace camera
}  // namespace platform
