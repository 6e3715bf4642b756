/*
 * Settles the camera's picture size when a Y4M file may stand in for it, and checks such a file
 * against the encoder's limits and the options. Both functions open the file anew with their own
 * reader.
 */
#include "examples/loopback_call/video_input.h"

#include "examples/loopback_call/y4m_file.h"

namespace loopback {

void VideoSendSize(const CallOptions& options, const std::string& y4m, int32_t* width,
                   int32_t* height) {
  *width = options.videoWidth;
  *height = options.videoHeight;
  Y4mReader reader;
  // A file that does not open leaves the size from the options and reports nothing;
  // CheckVideoInput is what gives the reason.
  if (!y4m.empty() && reader.Open(y4m) == Y4mStatus::kOk) {
    *width = reader.info().width;
    *height = reader.info().height;
  }
}

bool CheckVideoInput(const std::string& path, const CallOptions& options, VideoInputCheck* out,
                     std::string* error) {
  Y4mReader reader;
  const Y4mStatus status = reader.Open(path);
  if (status != Y4mStatus::kOk) {
    *error = path + " " + Y4mStatusText(status);
    return false;
  }
  const Y4mInfo& info = reader.info();
  const std::string size = std::to_string(info.width) + "x" + std::to_string(info.height);
  std::string sizeError;
  int32_t w = 0, h = 0;
  // The size goes through the option parser as text, such as "1280x720", so files and --video obey
  // one rule. Its own message is dropped for one naming the file.
  if (!ParseVideoSize(size, &w, &h, &sizeError)) {
    *error = path + " is " + size + "; the encoder takes even sizes from " +
             std::to_string(kVideoMinWidth) + "x" + std::to_string(kVideoMinHeight) + " to " +
             std::to_string(kVideoMaxWidth) + "x" + std::to_string(kVideoMaxHeight);
    return false;
  }
  // Only a size given explicitly can conflict; otherwise the file's size stands.
  if (options.videoSizeGiven && (w != options.videoWidth || h != options.videoHeight)) {
    *error = path + " is " + size + " but --video asks for " + std::to_string(options.videoWidth) +
             "x" + std::to_string(options.videoHeight) + " (the camera sends the file's size)";
    return false;
  }
  VideoInputCheck c;
  c.width = w;
  c.height = h;
  c.frames = info.frames;
  // The cast comes before the division to keep the fraction: 30000/1001 gives about 29.97. A zero
  // denominator gives 0.0.
  c.fps = info.rateDen > 0 ? static_cast<double>(info.rateNum) / info.rateDen : 0.0;
  // A cut-off last frame is a note, not a failure.
  if (info.truncatedTail) {
    c.note = "video: " + path + " ends in a cut-off frame; the call uses its " +
             std::to_string(info.frames) + " complete frame" + (info.frames == 1 ? "" : "s");
  }
  *out = c;
  return true;
}

}  // namespace loopback
