// What a side's camera shows, picture by picture: the moving pattern of the
// side or the frames of the user's Y4M (looped), with the picture's number
// stamped into its corner either way. The number is the picture's place in
// the call (0, 1, 2, ...), so a shown picture is matched with what the far
// camera captured by the stamp alone, whatever the encoder skipped or the
// network lost, and for a user's file as for the pattern.
//
// The far side's source is opened the same way by the side that shows its
// pictures: Frame(n) there gives the very picture the far camera captured
// as number n, the reference a shown picture is measured against.
//
// One thread at a time (each side keeps its own instance per thread).
#ifndef EXAMPLES_LOOPBACK_CALL_VIDEO_SOURCE_H
#define EXAMPLES_LOOPBACK_CALL_VIDEO_SOURCE_H

#include <cstdint>
#include <memory>
#include <string>

#include "examples/loopback_call/y4m_file.h"

namespace loopback {

class VideoSource {
 public:
  // The pattern of `side` ('A' or 'B') at width x height, or (when `y4mPath`
  // is not empty) the file at its own size. False with *error set when the
  // file cannot be read as a camera input.
  bool Open(char side, const std::string& y4mPath, int32_t width, int32_t height,
            std::string* error);
  // Picture `number` into *out. False when the file could not be read.
  bool Frame(uint32_t number, I420Frame* out);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool fromFile() const { return reader_ != nullptr; }

 private:
  char side_ = 'A';
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::unique_ptr<Y4mReader> reader_;
};

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_VIDEO_SOURCE_H
