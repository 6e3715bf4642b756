#include "examples/loopback_call/y4m_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace loopback {

namespace {

constexpr char kY4mSignature[] = "YUV4MPEG2";
constexpr size_t kY4mSignatureLen = sizeof(kY4mSignature) - 1;
constexpr char kY4mFrameTag[] = "FRAME";
constexpr size_t kY4mFrameTagLen = sizeof(kY4mFrameTag) - 1;
// A header line longer than this is not a Y4M header (it would be a file of
// another kind that happens to start with the signature).
constexpr size_t kY4mMaxHeaderLine = 4096;

// Bytes at an offset, from memory or from a file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads up to `n` bytes at `at`; answers how many were read.
  virtual size_t Read(uint64_t at, uint8_t* dst, size_t n) = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t len) : data_(data), len_(len) {}
  uint64_t Size() const override { return len_; }
  size_t Read(uint64_t at, uint8_t* dst, size_t n) override {
    if (at >= len_) return 0;
    const size_t take = std::min(n, static_cast<size_t>(len_ - at));
    std::memcpy(dst, data_ + at, take);
    return take;
  }

 private:
  const uint8_t* data_;
  size_t len_;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {
    if (std::fseek(file_, 0, SEEK_END) == 0) {
      const long end = std::ftell(file_);
      size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
  }
  uint64_t Size() const override { return size_; }
  size_t Read(uint64_t at, uint8_t* dst, size_t n) override {
    if (std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0) return 0;
    return std::fread(dst, 1, n, file_);
  }

 private:
  std::FILE* file_;
  uint64_t size_ = 0;
};

// Reads one line (without its '\n') of at most kY4mMaxHeaderLine bytes
// starting at `at`; false when there is no '\n' within that.
bool ReadLine(ByteSource* src, uint64_t at, std::string* line) {
  char buf[kY4mMaxHeaderLine + 1];
  const size_t got = src->Read(at, reinterpret_cast<uint8_t*>(buf), sizeof(buf));
  const void* nl = std::memchr(buf, '\n', got);
  if (nl == nullptr) return false;
  line->assign(buf, static_cast<size_t>(static_cast<const char*>(nl) - buf));
  return true;
}

bool ParsePositive(const std::string& text, int32_t limit, int32_t* out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < 1 || v > limit) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// One parameter of the stream header (a letter and its value).
Y4mStatus HeaderParameter(const std::string& p, Y4mInfo* info) {
  const std::string v = p.substr(1);
  switch (p[0]) {
    case 'W':
      return ParsePositive(v, kY4mMaxSide, &info->width) ? Y4mStatus::kOk : Y4mStatus::kNotY4m;
    case 'H':
      return ParsePositive(v, kY4mMaxSide, &info->height) ? Y4mStatus::kOk : Y4mStatus::kNotY4m;
    case 'F': {
      const size_t colon = v.find(':');
      if (colon == std::string::npos ||
          !ParsePositive(v.substr(0, colon), 1000000, &info->rateNum) ||
          !ParsePositive(v.substr(colon + 1), 1000000, &info->rateDen)) {
        return Y4mStatus::kNotY4m;
      }
      return Y4mStatus::kOk;
    }
    case 'I':  // progressive or unknown; fields are not pictures the camera gives
      return v == "p" || v == "?" ? Y4mStatus::kOk : Y4mStatus::kUnsupported;
    case 'C':  // every 4:2:0 siting holds the same 8-bit planes
      return v == "420" || v == "420jpeg" || v == "420paldv" || v == "420mpeg2"
                 ? Y4mStatus::kOk
                 : Y4mStatus::kUnsupported;
    case 'A':
    case 'X':
      return Y4mStatus::kOk;
    default:
      return Y4mStatus::kNotY4m;
  }
}

Y4mStatus ParseHeader(const std::string& line, Y4mInfo* info) {
  if (line.compare(0, kY4mSignatureLen, kY4mSignature) != 0) return Y4mStatus::kNotY4m;
  size_t pos = kY4mSignatureLen;
  Y4mStatus status = Y4mStatus::kOk;
  while (pos < line.size()) {
    if (line[pos] != ' ') return Y4mStatus::kNotY4m;
    const size_t start = pos + 1;
    const size_t end = std::min(line.find(' ', start), line.size());
    if (end == start) return Y4mStatus::kNotY4m;
    const Y4mStatus one = HeaderParameter(line.substr(start, end - start), info);
    // A header that does not parse wins over one that parses to a format
    // we do not take: the user learns the file is damaged.
    if (one == Y4mStatus::kNotY4m) return one;
    if (one != Y4mStatus::kOk) status = one;
    pos = end;
  }
  if (info->width == 0 || info->height == 0) return Y4mStatus::kNotY4m;
  return status;
}

Y4mStatus Scan(ByteSource* src, Y4mInfo* out) {
  Y4mInfo info;
  std::string line;
  if (!ReadLine(src, 0, &line)) return Y4mStatus::kNotY4m;
  const Y4mStatus header = ParseHeader(line, &info);
  if (header != Y4mStatus::kOk) return header;
  const uint64_t frameBytes = I420Frame::Bytes(info.width, info.height);
  const uint64_t size = src->Size();
  uint64_t at = line.size() + 1;
  while (at < size) {
    if (!ReadLine(src, at, &line) || line.compare(0, kY4mFrameTagLen, kY4mFrameTag) != 0 ||
        (line.size() > kY4mFrameTagLen && line[kY4mFrameTagLen] != ' ')) {
      info.truncatedTail = true;  // the rest is not a frame
      break;
    }
    const uint64_t samples = at + line.size() + 1;
    if (samples > size || size - samples < frameBytes) {
      info.truncatedTail = true;
      break;
    }
    info.frameAt.push_back(samples);
    at = samples + frameBytes;
  }
  info.frames = static_cast<int64_t>(info.frameAt.size());
  *out = info;
  return info.frames == 0 ? Y4mStatus::kNoFrames : Y4mStatus::kOk;
}

}  // namespace

Y4mStatus ParseY4m(const uint8_t* data, size_t len, Y4mInfo* out) {
  MemorySource src(data, len);
  return Scan(&src, out);
}

Y4mReader::~Y4mReader() {
  if (file_ != nullptr) std::fclose(file_);
}

Y4mStatus Y4mReader::Open(const std::string& path) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) return Y4mStatus::kCannotOpen;
  FileSource src(file_);
  const Y4mStatus status = Scan(&src, &info_);
  if (status != Y4mStatus::kOk) {
    std::fclose(file_);
    file_ = nullptr;
  }
  return status;
}

bool Y4mReader::Frame(int64_t index, I420Frame* out) {
  if (file_ == nullptr || info_.frames == 0 || index < 0) return false;
  const uint64_t at = info_.frameAt[static_cast<size_t>(index % info_.frames)];
  if (out->width != info_.width || out->height != info_.height) {
    out->Resize(info_.width, info_.height);
  }
  FileSource src(file_);
  return src.Read(at, out->data.data(), out->data.size()) == out->data.size();
}

const char* Y4mStatusText(Y4mStatus status) {
  switch (status) {
    case Y4mStatus::kOk:
      return "is fine";
    case Y4mStatus::kCannotOpen:
      return "cannot be opened";
    case Y4mStatus::kNotY4m:
      return "is not a Y4M file (YUV4MPEG2 header)";
    case Y4mStatus::kUnsupported:
      return "is not progressive 4:2:0 8-bit (the camera takes only that)";
    case Y4mStatus::kNoFrames:
      return "holds no complete frame";
  }
  return "cannot be read";
}

Y4mWriter::~Y4mWriter() { Close(); }

void Y4mWriter::Init(const std::string& path, int32_t fps, int32_t width, int32_t height) {
  Close();
  path_ = path;
  fps_ = fps > 0 ? fps : 30;
  const bool sized = width > 0 && height > 0;
  width_ = sized ? width : 0;
  height_ = sized ? height : 0;
  frames_ = 0;
  failed_ = false;
}

bool Y4mWriter::Write(const I420Frame& frame) {
  if (failed_ || path_.empty() || frame.width <= 0 || frame.height <= 0) return false;
  if (file_ == nullptr) {
    if (width_ <= 0 || height_ <= 0) {
      width_ = frame.width;
      height_ = frame.height;
    }
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr ||
        std::fprintf(file_, "%s W%d H%d F%d:1 Ip A1:1 C420jpeg\n", kY4mSignature, width_,
                     height_, fps_) < 0) {
      failed_ = true;
      return false;
    }
  }
  const I420Frame* src = &frame;
  if (frame.width < width_ && frame.height < height_) {
    UpscaleI420Bilinear(frame, width_, height_, &scaled_);
    src = &scaled_;
  } else if (frame.width != width_ || frame.height != height_) {
    ScaleI420(frame, width_, height_, &scaled_);
    src = &scaled_;
  }
  if (std::fprintf(file_, "%s\n", kY4mFrameTag) < 0 ||
      std::fwrite(src->data.data(), 1, src->data.size(), file_) != src->data.size()) {
    failed_ = true;
    return false;
  }
  frames_++;
  return true;
}

bool Y4mWriter::Close() {
  if (file_ == nullptr) return !failed_;
  const bool ok = std::fclose(file_) == 0 && !failed_;
  file_ = nullptr;
  return ok;
}

namespace {

// The source span [first, end) that output sample i of n covers, of m
// source samples (at least one).
void Spans(int32_t m, int32_t n, std::vector<int32_t>* first, std::vector<int32_t>* end) {
  first->resize(static_cast<size_t>(n));
  end->resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t a = static_cast<int32_t>(static_cast<int64_t>(i) * m / n);
    (*first)[static_cast<size_t>(i)] = a;
    (*end)[static_cast<size_t>(i)] =
        std::max(a + 1, static_cast<int32_t>(static_cast<int64_t>(i + 1) * m / n));
  }
}

// Twice the size: every sample becomes a 2 x 2 block.
void DoublePlane(const uint8_t* in, int32_t iw, int32_t ih, uint8_t* out) {
  const size_t ow = static_cast<size_t>(iw) * 2;
  for (int32_t y = 0; y < ih; ++y) {
    const uint8_t* src = in + static_cast<size_t>(y) * iw;
    uint8_t* row = out + static_cast<size_t>(y) * 2 * ow;
    for (int32_t x = 0; x < iw; ++x) row[2 * x] = row[2 * x + 1] = src[x];
    std::memcpy(row + ow, row, ow);
  }
}

void ScalePlane(const uint8_t* in, int32_t iw, int32_t ih, uint8_t* out, int32_t ow,
                int32_t oh) {
  if (ow == 2 * iw && oh == 2 * ih) {
    DoublePlane(in, iw, ih, out);
    return;
  }
  // The spans are worked out once per plane, and kept per thread: a camera
  // scales every picture, and the same sizes come again.
  thread_local std::vector<int32_t> x0, x1, y0, y1;
  Spans(iw, ow, &x0, &x1);
  Spans(ih, oh, &y0, &y1);
  for (int32_t y = 0; y < oh; ++y) {
    uint8_t* row = out + static_cast<size_t>(y) * ow;
    const int32_t ya = y0[static_cast<size_t>(y)], yb = y1[static_cast<size_t>(y)];
    if (yb - ya == 1 && iw <= ow) {
      // One source sample per output sample: a copy by the column table,
      // or of the row above when it came from the same source row (an
      // enlargement repeats rows: a camera picture of a quarter the size
      // makes three rows in four this way).
      if (y > 0 && y0[static_cast<size_t>(y - 1)] == ya && y1[static_cast<size_t>(y - 1)] == yb) {
        std::memcpy(row, row - ow, static_cast<size_t>(ow));
        continue;
      }
      const uint8_t* src = in + static_cast<size_t>(ya) * iw;
      for (int32_t x = 0; x < ow; ++x) row[x] = src[x0[static_cast<size_t>(x)]];
      continue;
    }
    for (int32_t x = 0; x < ow; ++x) {
      const int32_t xa = x0[static_cast<size_t>(x)], xb = x1[static_cast<size_t>(x)];
      uint32_t sum = 0;
      for (int32_t sy = ya; sy < yb; ++sy) {
        const uint8_t* src = in + static_cast<size_t>(sy) * iw;
        for (int32_t sx = xa; sx < xb; ++sx) sum += src[sx];
      }
      const uint32_t n = static_cast<uint32_t>((yb - ya) * (xb - xa));
      row[x] = static_cast<uint8_t>((sum + n / 2) / n);
    }
  }
}

// Bilinear interpolation between sample centres (the edges repeat), in
// 1/256 steps.
void UpscalePlaneBilinear(const uint8_t* in, int32_t iw, int32_t ih, uint8_t* out, int32_t ow,
                          int32_t oh) {
  for (int32_t y = 0; y < oh; ++y) {
    // Source position of the output sample's centre, in 1/256 samples.
    const int64_t sy = std::max<int64_t>(0, ((2 * y + 1) * int64_t{ih} * 256) / (2 * oh) - 128);
    const int32_t y0 = std::min<int32_t>(ih - 1, static_cast<int32_t>(sy >> 8));
    const int32_t y1 = std::min<int32_t>(ih - 1, y0 + 1);
    const int32_t fy = static_cast<int32_t>(sy & 255);
    const uint8_t* r0 = in + static_cast<size_t>(y0) * iw;
    const uint8_t* r1 = in + static_cast<size_t>(y1) * iw;
    uint8_t* row = out + static_cast<size_t>(y) * ow;
    for (int32_t x = 0; x < ow; ++x) {
      const int64_t sx = std::max<int64_t>(0, ((2 * x + 1) * int64_t{iw} * 256) / (2 * ow) - 128);
      const int32_t x0 = std::min<int32_t>(iw - 1, static_cast<int32_t>(sx >> 8));
      const int32_t x1 = std::min<int32_t>(iw - 1, x0 + 1);
      const int32_t fx = static_cast<int32_t>(sx & 255);
      const int32_t top = r0[x0] * (256 - fx) + r0[x1] * fx;
      const int32_t bottom = r1[x0] * (256 - fx) + r1[x1] * fx;
      row[x] = static_cast<uint8_t>((top * (256 - fy) + bottom * fy + 32768) >> 16);
    }
  }
}

}  // namespace

void UpscaleI420Bilinear(const I420Frame& in, int32_t width, int32_t height, I420Frame* out) {
  if (out->width != width || out->height != height) out->Resize(width, height);
  UpscalePlaneBilinear(in.Y(), in.width, in.height, out->Y(), width, height);
  UpscalePlaneBilinear(in.U(), in.ChromaWidth(), in.ChromaHeight(), out->U(), out->ChromaWidth(),
                       out->ChromaHeight());
  UpscalePlaneBilinear(in.V(), in.ChromaWidth(), in.ChromaHeight(), out->V(), out->ChromaWidth(),
                       out->ChromaHeight());
}

void ScaleI420(const I420Frame& in, int32_t width, int32_t height, I420Frame* out) {
  if (out->width != width || out->height != height) out->Resize(width, height);
  ScalePlane(in.Y(), in.width, in.height, out->Y(), width, height);
  ScalePlane(in.U(), in.ChromaWidth(), in.ChromaHeight(), out->U(), out->ChromaWidth(),
             out->ChromaHeight());
  ScalePlane(in.V(), in.ChromaWidth(), in.ChromaHeight(), out->V(), out->ChromaWidth(),
             out->ChromaHeight());
}

}  // namespace loopback
