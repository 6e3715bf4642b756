#include "examples/loopback_call/video_files.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "platform/draw/raster_image.h"

namespace loopback {

namespace {

uint8_t Clamp8(int32_t v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

}  // namespace

bool WriteRgbPng(const std::string& path, int32_t width, int32_t height,
                 const std::vector<uint8_t>& rgb, std::string* error, bool fast) {
  platform::draw::PixelRows rows;
  rows.data = rgb.data();
  rows.width = width;
  rows.height = height;
  rows.channels = 3;
  rows.stride = static_cast<size_t>(width) * 3;
  rows.rgb_order = true;
  const int32_t rc = platform::draw::WritePngFile(
      path.c_str(), rows,
      fast ? platform::draw::PngEffort::kFastest : platform::draw::PngEffort::kSmallest);
  if (rc == platform::draw::kRasterOk) return true;
  *error = (rc == platform::draw::kRasterCreateFailed ? "cannot create " : "cannot write ") + path;
  return false;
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
  return WriteRgbPng(path, frame.width, frame.height, rgb, error, true);
}

void ShownVideoFiles::Init(const std::string& prefix, int32_t fps, int64_t callStartUs) {
  ShownFilesSetup setup;
  if (!prefix.empty()) {
    setup.y4mPath = prefix + ".y4m";
    setup.pngPrefix = prefix;
  }
  setup.fps = fps;
  setup.callStartUs = callStartUs;
  Init(setup);
}

void ShownVideoFiles::Init(const ShownFilesSetup& setup) {
  setup_ = setup;
  startUs_ = setup.callStartUs;
  fps_ = setup.fps > 0 ? setup.fps : 30;
  firstShownUs_ = -1;
  // A file spans the call from its start only when that start is known: a
  // start of 0 read against the pictures' clock would fill the file with
  // black from that clock's origin (hours of frames).
  const bool sized = setup.width > 0 && setup.height > 0 && setup.callStartUs > 0;
  slotsFromUs_ = sized ? setup.callStartUs : -1;
  nextSnapshotS_ = kSnapshotEverySeconds;
  y4m_.Init(setup.y4mPath, fps_, sized ? setup.width : 0, sized ? setup.height : 0);
  haveLast_ = false;
  failed_ = false;
  error_.clear();
  files_.clear();
}

bool ShownVideoFiles::FillTo(int64_t slot) {
  if (y4m_.framesWritten() >= slot) return true;
  if (!haveLast_) {
    // Nothing shown yet: the window is black (limited-range black).
    last_.Resize(setup_.width, setup_.height);
    const size_t luma = static_cast<size_t>(setup_.width) * setup_.height;
    std::fill(last_.data.begin(), last_.data.begin() + static_cast<std::ptrdiff_t>(luma), 16);
    std::fill(last_.data.begin() + static_cast<std::ptrdiff_t>(luma), last_.data.end(), 128);
  }
  while (y4m_.framesWritten() < slot) {
    if (!y4m_.Write(last_)) return WriteFailed();
  }
  return true;
}

bool ShownVideoFiles::OnShown(const I420Frame& frame, int64_t shownUs) {
  if (failed_) return false;
  if (setup_.y4mPath.empty() && setup_.pngPrefix.empty()) return true;
  if (!setup_.y4mPath.empty()) {
    if (firstShownUs_ < 0) {
      files_.push_back(setup_.y4mPath);
      firstShownUs_ = shownUs;
      if (slotsFromUs_ < 0) slotsFromUs_ = shownUs;
    }
    // The file runs at its header's rate on the time the pictures were
    // shown: the picture on the screen is repeated until the slot of the
    // next, so a player shows the call at its own pace, freezes included.
    // Two pictures shown within one slot take consecutive slots.
    const int64_t slot = std::max<int64_t>(0, (shownUs - slotsFromUs_) * fps_ / 1000000);
    if ((haveLast_ || slotsFromUs_ < firstShownUs_) && !FillTo(slot)) return false;
    if (!y4m_.Write(frame)) return WriteFailed();
  }
  // The first frame shown at or after each snapshot time.
  if (!setup_.pngPrefix.empty() && shownUs - startUs_ >= nextSnapshotS_ * 1000000) {
    char name[32];
    std::snprintf(name, sizeof(name), "_%04llds.png", static_cast<long long>(nextSnapshotS_));
    if (!WritePng(setup_.pngPrefix + name, frame, &error_)) {
      failed_ = true;
      return false;
    }
    files_.push_back(setup_.pngPrefix + name);
    while (shownUs - startUs_ >= nextSnapshotS_ * 1000000) nextSnapshotS_ += kSnapshotEverySeconds;
  }
  last_ = frame;
  haveLast_ = true;
  return true;
}

bool ShownVideoFiles::WriteFailed() {
  failed_ = true;
  error_ = "cannot write " + setup_.y4mPath;
  return false;
}

bool ShownVideoFiles::Finish(std::string* error, int64_t endUs) {
  if (setup_.y4mPath.empty() && setup_.pngPrefix.empty()) return true;
  // The last picture stays on the screen until the call ends: the file
  // holds it for the slots up to then.
  if (!failed_ && haveLast_ && endUs >= 0 && !setup_.y4mPath.empty()) {
    FillTo((endUs - slotsFromUs_) * fps_ / 1000000);
  }
  const bool closed = y4m_.Close();
  if (!failed_ && !closed) {
    failed_ = true;
    error_ = "cannot write " + setup_.y4mPath;
  }
  if (!failed_ && haveLast_ && !setup_.pngPrefix.empty()) {
    if (WritePng(setup_.pngPrefix + "_last.png", last_, &error_)) {
      files_.push_back(setup_.pngPrefix + "_last.png");
    } else {
      failed_ = true;
    }
  }
  if (failed_) *error = error_;
  return !failed_;
}

}  // namespace loopback
