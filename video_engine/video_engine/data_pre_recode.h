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
// Threads: the hook runs on the thread that carries the frames (a receive
// thread writes the decoder input, a decode thread the decoder output, an
// encoding thread the encoder's points) while the API thread stops, resets
// or configures the recorder. One lock, held by every member function for
// its whole work, keeps the file and the state whole between them: a Stop
// or Reset that comes while a frame is written closes the file once that
// write ended, and a frame that comes after it writes nothing (Stop) or
// starts the new dump (Reset). The lock is a leaf: nothing else is locked,
// no clock read and no trace line made while it is held (the file's own
// functions aside). Timed logic reads an injectable clock.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_DATA_PRE_RECODE_H
#define VIDEO_ENGINE_VIDEO_ENGINE_DATA_PRE_RECODE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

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
  // until the next Reset). A write in progress ends first.
  void Stop();

  // kViEOk, or kViEError (traced, the old directory kept) for a directory
  // that is null, empty, too long, holds a control character or a ".."
  // component. Without a directory nothing is written.
  int32_t SetDumpDirectory(const char* directory);
  // The clock that times a coded dump (not owned; it must outlive the
  // recorder). Null restores the process clock.
  void SetClock(platform::os::Clock* clock);

  bool Done();
  bool FileOpen();
  // Stops so far, the idle one of its making included (test read-out).
  uint32_t StopsForTesting();

 private:
  // What a frame's write has to report; traced once the lock is released.
  struct Note {
    enum Kind { kNone, kRefused, kNameTooLong, kOpenFailed, kWriteFailed, kUnknownPoint };
    Kind kind = kNone;
    uint32_t length = 0;
    uint32_t size = 0;
    const char* open_failure = nullptr;  // a format taking the file's name
    char name[kDumpFileNameBuffer];
  };

  // The rest runs with lock_ held.
  void WriteLocked(const DataHookFrame& frame, int64_t now_ms, Note* note);
  bool FrameUsableLocked(const DataHookFrame& frame, Note* note) const;
  // Formats the name into name_; false (noted) when it does not fit.
  bool FormatNameLocked(const char* format, const DataHookFrame& frame, bool with_size,
                        const char* type_name, Note* note);
  FILE* OpenForWriteLocked();
  void CloseLocked();
  void DumpOnePictureLocked(const DataHookFrame& frame, const char* format, const char* type_name,
                            const char* open_failure, Note* note);
  void AppendCodedLocked(const DataHookFrame& frame, int64_t now_ms, const char* format,
                         const char* open_failure, Note* note);
  void NoteOpenFailedLocked(const char* open_failure, Note* note) const;
  static void TraceNote(const Note& note);

  std::mutex lock_;
  int32_t dump_type_ = 0;
  uint64_t dump_id_ = 0;
  int32_t done_ = 0;
  int32_t first_write_ = 1;
  FILE* file_ = nullptr;
  int64_t start_time_ms_ = 0;
  uint32_t stops_ = 0;
  // Read before the lock is taken.
  std::atomic<platform::os::Clock*> clock_;
  char directory_[kDumpDirectoryMax + 1] = {};
  char name_[kDumpFileNameBuffer] = {};
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_DATA_PRE_RECODE_H
