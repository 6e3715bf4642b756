// A data hook that records frames into files for diagnosis, at one point of
// the video path (capture in/out, encoder in/out, decoder in/out, render
// in/out). Picture points dump one frame per arming into a file named after
// the point, the picture size and the stream id; the coded points (encoder
// output, decoder input) append every record to one file for 30 seconds
// after its first write. Reset arms the recorder again.
//
// The dump directory comes from the application: it is checked before use
// (not empty, bounded length, no control characters, no ".." component)
// and files are created without following a symbolic link at their own
// name, so a dump can neither escape the directory it was given nor be
// redirected onto another file. The rest of each file name is built from
// numbers and fixed texts only.
//
// Used by one engine object at a time; no lock. Timed logic reads an
// injectable clock.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_DATA_PRE_RECODE_H
#define VIDEO_ENGINE_VIDEO_ENGINE_DATA_PRE_RECODE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "video_engine/video_engine/vie_engine_callbacks.h"

namespace platform {
namespace os {
class Clock;
}  // namespace os
}  // namespace platform

namespace oxe_engine {

// Dump points.
constexpr int32_t kDumpCaptureInput = 1;
constexpr int32_t kDumpCaptureOutput = 2;
constexpr int32_t kDumpEncoderInput = 3;
constexpr int32_t kDumpEncoderOutput = 4;
constexpr int32_t kDumpDecoderInput = 5;
constexpr int32_t kDumpDecoderOutput = 6;
constexpr int32_t kDumpRenderInput = 7;
constexpr int32_t kDumpRenderOutput = 8;

// Longest file name built (the name buffer holds one more byte).
constexpr size_t kDumpFileNameMax = 471;
constexpr size_t kDumpFileNameBuffer = 512;
// Longest dump directory accepted: with the longest tail a name can get it
// still fits kDumpFileNameMax.
constexpr size_t kDumpDirectoryMax = 400;
// How long a coded dump runs after its first write.
constexpr int64_t kCodedDumpDurationMs = 30000;

class DataPreRecode : public DataHook {
 public:
  DataPreRecode();
  // Closes an open file.
  ~DataPreRecode() override;
  DataPreRecode(const DataPreRecode&) = delete;
  DataPreRecode& operator=(const DataPreRecode&) = delete;

  void OutputHookData(DataHookFrame& frame) override;
  void SetParam(uint64_t dump_id, int32_t dump_type);
  // Arms the recorder again: the next record starts a new dump.
  void Reset();
  // Closes an open file and leaves the recorder idle (nothing is written
  // until the next Reset).
  void Stop();

  // kViEOk, or kViEError (traced, the old directory kept) for a directory
  // that is null, empty, too long, holds a control character or a ".."
  // component. Without a directory nothing is written.
  int32_t SetDumpDirectory(const char* directory);
  // The clock that times a coded dump (not owned; it must outlive the
  // recorder). Null restores the process clock.
  void SetClock(platform::os::Clock* clock);

  bool Done() const { return done_ != 0; }
  bool FileOpen() const { return file_ != nullptr; }

 private:
  bool FrameUsable(const DataHookFrame& frame) const;
  // Formats the name into name_; false (traced) when it does not fit.
  bool FormatName(const char* format, const DataHookFrame& frame, bool with_size,
                  const char* type_name);
  FILE* OpenForWrite();
  void DumpOnePicture(const DataHookFrame& frame, const char* format, const char* type_name,
                      const char* open_failure);
  void AppendCoded(const DataHookFrame& frame, const char* format, const char* open_failure);

  int32_t dump_type_ = 0;
  uint64_t dump_id_ = 0;
  int32_t done_ = 0;
  int32_t first_write_ = 1;
  FILE* file_ = nullptr;
  int64_t start_time_ms_ = 0;
  platform::os::Clock* clock_;
  char directory_[kDumpDirectoryMax + 1] = {};
  char name_[kDumpFileNameBuffer] = {};
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_DATA_PRE_RECODE_H
