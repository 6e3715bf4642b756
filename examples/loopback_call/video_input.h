// A user's camera file, checked before the call starts: it must open, be a
// progressive 4:2:0 8-bit Y4M, hold a complete frame and have a size the
// encoder takes (and the size --video asked for, when it asked). A file
// whose last frame is cut off is used without that frame, with one note.
#ifndef EXAMPLES_LOOPBACK_CALL_VIDEO_INPUT_H
#define EXAMPLES_LOOPBACK_CALL_VIDEO_INPUT_H

#include <cstdint>
#include <string>

#include "examples/loopback_call/call_options.h"

namespace loopback {

struct VideoInputCheck {
  int32_t width = 0;
  int32_t height = 0;
  int64_t frames = 0;
  double fps = 0.0;  // the header's rate (0: none given)
  std::string note;  // "" or the one line about a cut-off last frame
};

// The size a side's camera sends: its Y4M's (`y4m` not empty and
// readable), or the one the options ask for.
void VideoSendSize(const CallOptions& options, const std::string& y4m, int32_t* width,
                   int32_t* height);

// False with a one-line *error naming the file and the problem.
bool CheckVideoInput(const std::string& path, const CallOptions& options, VideoInputCheck* out,
                     std::string* error);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_VIDEO_INPUT_H
