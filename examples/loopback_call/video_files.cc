#include "examples/loopback_call/video_files.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

namespace loopback {

namespace {

uint8_t Clamp8(int32_t v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

}  // namespace

// libpng reports errors through a long jump; this keeps the jump inside one
// function whose locals are all plain.
bool WriteRgbPng(std::FILE* file, int32_t width, int32_t height, std::vector<uint8_t>* rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    rows[static_cast<size_t>(y)] = rgb->data() + static_cast<size_t>(y) * width * 3;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void I420ToRgb(const I420Frame& f, std::vector<uint8_t>* rgb) {
  rgb->resize(static_cast<size_t>(f.width) * f.height * 3);
  const int32_t cw = f.ChromaWidth();
  for (int32_t y = 0; y < f.height; ++y) {
    for (int32_t x = 0; x < f.width; ++x) {
      // BT.601 limited range, in 1/256 steps.
      const int32_t c = 298 * (f.Y()[static_cast<size_t>(y) * f.width + x] - 16);
      const int32_t d = f.U()[static_cast<size_t>(y / 2) * cw + x / 2] - 128;
      const int32_t e = f.V()[static_cast<size_t>(y / 2) * cw + x / 2] - 128;
      uint8_t* p = rgb->data() + (static_cast<size_t>(y) * f.width + x) * 3;
      p[0] = Clamp8((c + 409 * e + 128) >> 8);
      p[1] = Clamp8((c - 100 * d - 208 * e + 128) >> 8);
      p[2] = Clamp8((c + 516 * d + 128) >> 8);
    }
  }
}

bool WritePng(const std::string& path, const I420Frame& frame, std::string* error) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.data.size() != I420Frame::Bytes(frame.width, frame.height)) {
    *error = "no picture to write to " + path;
    return false;
  }
  std::vector<uint8_t> rgb;
  I420ToRgb(frame, &rgb);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot create " + path;
    return false;
  }
  const bool written = WriteRgbPng(file, frame.width, frame.height, &rgb);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(path.c_str());
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

void ShownVideoFiles::Init(const std::string& prefix, int32_t fps, int64_t callStartUs) {
  prefix_ = prefix;
  startUs_ = callStartUs;
  fps_ = fps > 0 ? fps : 30;
  firstShownUs_ = -1;
  nextSnapshotS_ = kSnapshotEverySeconds;
  y4m_.Init(prefix + ".y4m", fps);
  haveLast_ = false;
  failed_ = false;
  error_.clear();
  files_.clear();
}

bool ShownVideoFiles::OnShown(const I420Frame& frame, int64_t shownUs) {
  if (failed_) return false;
  if (prefix_.empty()) return true;
  if (y4m_.framesWritten() == 0) {
    files_.push_back(prefix_ + ".y4m");
    firstShownUs_ = shownUs;
  }
  // The file runs at its header's rate on the time the pictures were shown:
  // the picture on the screen is repeated until the slot of the next, so a
  // player shows the call at its own pace, freezes included. Two pictures
  // shown within one slot take consecutive slots.
  const int64_t slot = std::max<int64_t>(0, (shownUs - firstShownUs_) * fps_ / 1000000);
  while (haveLast_ && y4m_.framesWritten() < slot) {
    if (!y4m_.Write(last_)) return WriteFailed();
  }
  if (!y4m_.Write(frame)) return WriteFailed();
  // The first frame shown at or after each snapshot time.
  if (shownUs - startUs_ >= nextSnapshotS_ * 1000000) {
    char name[32];
    std::snprintf(name, sizeof(name), "_%04llds.png", static_cast<long long>(nextSnapshotS_));
    if (!WritePng(prefix_ + name, frame, &error_)) {
      failed_ = true;
      return false;
    }
    files_.push_back(prefix_ + name);
    while (shownUs - startUs_ >= nextSnapshotS_ * 1000000) nextSnapshotS_ += kSnapshotEverySeconds;
  }
  last_ = frame;
  haveLast_ = true;
  return true;
}

bool ShownVideoFiles::WriteFailed() {
  failed_ = true;
  error_ = "cannot write " + prefix_ + ".y4m";
  return false;
}

bool ShownVideoFiles::Finish(std::string* error) {
  if (prefix_.empty()) return true;
  const bool closed = y4m_.Close();
  if (!failed_ && !closed) {
    failed_ = true;
    error_ = "cannot write " + prefix_ + ".y4m";
  }
  if (!failed_ && haveLast_) {
    if (WritePng(prefix_ + "_last.png", last_, &error_)) {
      files_.push_back(prefix_ + "_last.png");
    } else {
      failed_ = true;
    }
  }
  if (failed_) *error = error_;
  return !failed_;
}

}  // namespace loopback
