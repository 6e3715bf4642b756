/*
 * Opens a camera source as either a generated pattern or a Y4M reader; from then on, whether
 * reader_ is set decides where Frame() takes its pictures.
 */
#include "examples/loopback_call/video_source.h"

#include "examples/loopback_call/video_pattern.h"

namespace loopback {

bool VideoSource::Open(char side, const std::string& y4mPath, int32_t width, int32_t height,
                       std::string* error) {
  side_ = side;
  // Drops the reader of an earlier Open, since Frame() and fromFile() take a non-null reader_ to
  // mean file input.
  reader_.reset();
  if (y4mPath.empty()) {
    width_ = width;
    height_ = height;
    return true;
  }
  auto reader = std::make_unique<Y4mReader>();
  const Y4mStatus status = reader->Open(y4mPath);
  if (status != Y4mStatus::kOk) {
    *error = y4mPath + " " + Y4mStatusText(status);
    return false;
  }
  width_ = reader->info().width;
  height_ = reader->info().height;
  reader_ = std::move(reader);
  return true;
}

bool VideoSource::Frame(uint32_t number, I420Frame* out) {
  if (reader_ == nullptr) {
    DrawPatternFrame(side_, number, width_, height_, out);
    return true;
  }
  if (!reader_->Frame(number, out)) return false;
  StampFrameNumber(number, out);
  return true;
}

}  // namespace loopback
