// YUV4MPEG2 (Y4M) files as the example reads and writes them: a user's
// camera input (checked whole before a call starts, so a bad file ends the
// program with one line instead of a call without pictures) and the
// received and self-view pictures it writes. Only 4:2:0 with 8-bit samples
// is taken: it is what the camera delivers and the encoder codes. Files are
// untrusted: every number in the header is range-checked and no frame is
// read past the end of the data.
#ifndef EXAMPLES_LOOPBACK_CALL_Y4M_FILE_H
#define EXAMPLES_LOOPBACK_CALL_Y4M_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace loopback {

// One 4:2:0 picture, planes packed without padding (Y, then U, then V).
struct I420Frame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> data;

  static size_t Bytes(int32_t w, int32_t h) {
    const size_t cw = static_cast<size_t>((w + 1) / 2), ch = static_cast<size_t>((h + 1) / 2);
    return static_cast<size_t>(w) * static_cast<size_t>(h) + 2 * cw * ch;
  }
  void Resize(int32_t w, int32_t h) {
    width = w;
    height = h;
    data.assign(Bytes(w, h), 0);
  }
  int32_t ChromaWidth() const { return (width + 1) / 2; }
  int32_t ChromaHeight() const { return (height + 1) / 2; }
  uint8_t* Y() { return data.data(); }
  uint8_t* U() { return data.data() + static_cast<size_t>(width) * height; }
  uint8_t* V() { return U() + static_cast<size_t>(ChromaWidth()) * ChromaHeight(); }
  const uint8_t* Y() const { return data.data(); }
  const uint8_t* U() const { return data.data() + static_cast<size_t>(width) * height; }
  const uint8_t* V() const { return U() + static_cast<size_t>(ChromaWidth()) * ChromaHeight(); }
};

enum class Y4mStatus {
  kOk,
  kCannotOpen,   // missing or unreadable
  kNotY4m,       // no YUV4MPEG2 signature, or a header that does not parse
  kUnsupported,  // not 4:2:0 8-bit, or interlaced
  kNoFrames,     // no complete frame
};

// What the stream header says, and what the data holds.
struct Y4mInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rateNum = 0;  // frame rate as a fraction (0/0 when the header has none)
  int32_t rateDen = 0;
  int64_t frames = 0;          // complete frames
  bool truncatedTail = false;  // bytes after the last complete frame (a cut-off frame)
  std::vector<uint64_t> frameAt;  // where each complete frame's samples start
};

// The largest picture the reader takes (bigger sides are refused as a
// damaged header rather than allocated).
constexpr int32_t kY4mMaxSide = 8192;

// Parses the stream header and finds the frames of an image in memory.
Y4mStatus ParseY4m(const uint8_t* data, size_t len, Y4mInfo* out);

// A Y4M file: the header and the frames' places are read when it opens, a
// frame's samples when it is asked for (a long file is not held in memory).
class Y4mReader {
 public:
  Y4mReader() = default;
  ~Y4mReader();
  Y4mReader(const Y4mReader&) = delete;
  Y4mReader& operator=(const Y4mReader&) = delete;

  Y4mStatus Open(const std::string& path);
  const Y4mInfo& info() const { return info_; }
  // Frame `index` modulo the number of frames (a camera input loops).
  bool Frame(int64_t index, I420Frame* out);

 private:
  std::FILE* file_ = nullptr;
  Y4mInfo info_;
};

// A short text for a status ("cannot be opened", "is not 4:2:0 8-bit", ...).
const char* Y4mStatusText(Y4mStatus status);

// Writes frames as they come. The file is created by the first frame, so a
// call that shows nothing leaves no empty file behind.
class Y4mWriter {
 public:
  Y4mWriter() = default;
  ~Y4mWriter();
  Y4mWriter(const Y4mWriter&) = delete;
  Y4mWriter& operator=(const Y4mWriter&) = delete;

  // Where the frames go and the rate written into the header; with a
  // `width` and `height` the stream's size, else the first frame's.
  void Init(const std::string& path, int32_t fps, int32_t width = 0, int32_t height = 0);
  // Appends a frame. A frame of another size than the stream's (the header
  // names one size) is scaled to it: up bilinearly when it is smaller both
  // ways (as a window shows a lower layer, and as the call's PSNR measures
  // it), else by ScaleI420. False when the file cannot be written.
  bool Write(const I420Frame& frame);
  int64_t framesWritten() const { return frames_; }
  bool Close();

 private:
  std::string path_;
  int32_t fps_ = 30;
  std::FILE* file_ = nullptr;
  int32_t width_ = 0, height_ = 0;
  int64_t frames_ = 0;
  bool failed_ = false;
  I420Frame scaled_;
};

// Scales a picture to another size by area averaging (downscale) or
// nearest sample (upscale). Used to compare and to write a lower layer's
// picture beside the full-size input.
void ScaleI420(const I420Frame& in, int32_t width, int32_t height, I420Frame* out);

// Scales a smaller picture up to `width` x `height` by bilinear
// interpolation between sample centres, as a window shows a lower layer.
void UpscaleI420Bilinear(const I420Frame& in, int32_t width, int32_t height, I420Frame* out);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_Y4M_FILE_H
