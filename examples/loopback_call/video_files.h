// The pictures a side keeps of a call: what it showed of the far side as a
// Y4M file on the time it showed them (a picture is repeated until the next
// one, at the header's rate), a PNG every
// two seconds of the call and one of the last frame shown, and on request
// its self-view as another Y4M. Files are created by their first picture,
// so a call that shows nothing leaves none. A file made for a window of a
// known size spans the whole call: black until the first picture, each
// picture held until the next, the last until the call's end, so it plays
// as long as the call did; a smaller picture is stored as the window shows
// it (scaled up bilinearly), which is what the call's PSNR measured.
#ifndef EXAMPLES_LOOPBACK_CALL_VIDEO_FILES_H
#define EXAMPLES_LOOPBACK_CALL_VIDEO_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "examples/loopback_call/y4m_file.h"

namespace loopback {

// Seconds of the call between two PNG snapshots.
constexpr int64_t kSnapshotEverySeconds = 2;

// Writes packed RGB rows (3 bytes a pixel, `width` * 3 bytes a row) as the
// 8-bit RGB PNG file `path` through the picture codecs' writer. False with
// *error set ("cannot create <path>", "cannot write <path>") when the file
// cannot be made or written whole; nothing is left at `path` then. `fast`
// trades a larger file for about a sixth of the compression time.
bool WriteRgbPng(const std::string& path, int32_t width, int32_t height,
                 const std::vector<uint8_t>& rgb, std::string* error, bool fast = false);

// Writes a picture as an 8-bit RGB PNG (BT.601, limited range), favouring
// speed: the snapshots are written during the call, on the cores the call
// runs on (a 1280x720 one took 160 ms of compression at the smallest size,
// 27 ms at the fastest, for a file twice as large). False with *error set
// when the file cannot be written.
bool WritePng(const std::string& path, const I420Frame& frame, std::string* error);

// The converted RGB rows of a picture (3 bytes per pixel), for the PNG and
// its test.
void I420ToRgb(const I420Frame& frame, std::vector<uint8_t>* rgb);

// Where a window's pictures go and on what time line.
struct ShownFilesSetup {
  std::string y4mPath;    // "" for no Y4M
  std::string pngPrefix;  // the snapshots' path before "_0002s.png"; "" for none
  int32_t fps = 30;
  int64_t callStartUs = 0;  // 0: unknown
  // The window's size (0: unknown). Known, with the call's start, the Y4M
  // has it and starts at the call's start; otherwise it takes the first
  // picture's size and starts with it.
  int32_t width = 0, height = 0;
};

class ShownVideoFiles {
 public:
  // `prefix` is the path without an ending ("out/a_received"): the Y4M is
  // prefix.y4m, the snapshots prefix_0002s.png ... and prefix_last.png.
  // An empty prefix writes no file.
  void Init(const std::string& prefix, int32_t fps, int64_t callStartUs);
  void Init(const ShownFilesSetup& setup);
  // A shown picture, in the order shown; false once a file could not be
  // written.
  bool OnShown(const I420Frame& frame, int64_t shownUs);
  // Holds the last picture up to `endUs` (the call's end; negative: not
  // held), writes the last frame's PNG and closes the Y4M. False when a
  // file could not be written; the files written are listed in files().
  bool Finish(std::string* error, int64_t endUs = -1);
  const std::vector<std::string>& files() const { return files_; }
  // Frames in the Y4M, repeats included.
  int64_t framesWritten() const { return y4m_.framesWritten(); }

 private:
  bool WriteFailed();
  // Writes the picture on the screen (black before the first) into every
  // slot of the file before `slot`.
  bool FillTo(int64_t slot);

  ShownFilesSetup setup_;
  int32_t fps_ = 30;
  int64_t firstShownUs_ = -1;
  int64_t slotsFromUs_ = -1;  // the time of the file's first slot
  int64_t startUs_ = 0;
  int64_t nextSnapshotS_ = kSnapshotEverySeconds;
  Y4mWriter y4m_;
  I420Frame last_;
  bool haveLast_ = false;
  bool failed_ = false;
  std::string error_;
  std::vector<std::string> files_;
};

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_VIDEO_FILES_H
