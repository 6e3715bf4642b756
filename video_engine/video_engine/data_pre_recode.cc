#include "video_engine/video_engine/data_pre_recode.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstring>
#include <ctime>

#include "platform/os/step_clock.h"
#include "support/securec/securec.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_engine_errors.h"

namespace oxe_engine {

namespace {

const char* DumpTypeName(int32_t type) {
  static const char* const kNames[] = {"I420",  "YV12",   "YUY2",     "UYVY",     "IYUV",
                                       "ARGB",  "RGB24",  "RGB565",   "ARGB4444", "ARGB1555",
                                       "MJPEG", "NV12",   "NV21"};
  if (type >= 0 && type < static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0]))) {
    return kNames[type];
  }
  return "unknown";
}

// True when `directory` may be used as the dump directory.
bool DirectoryAcceptable(const char* directory) {
  if (directory == nullptr) return false;
  const size_t length = strnlen(directory, kDumpDirectoryMax + 1);
  if (length == 0 || length > kDumpDirectoryMax) return false;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(directory[i]);
    if (c < 0x20 || c == 0x7F) return false;
  }
  // A ".." component would climb out of the place the application named.
  for (size_t i = 0; i + 1 < length; ++i) {
    const bool starts = (i == 0 || directory[i - 1] == '/');
    const bool ends = (i + 2 == length || directory[i + 2] == '/');
    if (starts && ends && directory[i] == '.' && directory[i + 1] == '.') return false;
  }
  return true;
}

}  // namespace

DataPreRecode::DataPreRecode() : clock_(platform::os::Clock::Process()) {}

DataPreRecode::~DataPreRecode() {
  std::lock_guard<std::mutex> hold(lock_);
  CloseLocked();
}

void DataPreRecode::SetParam(uint64_t dump_id, int32_t dump_type) {
  std::lock_guard<std::mutex> hold(lock_);
  dump_id_ = dump_id;
  dump_type_ = dump_type;
}

void DataPreRecode::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  done_ = 0;
  first_write_ = 1;
  CloseLocked();
}

void DataPreRecode::Stop() {
  std::lock_guard<std::mutex> hold(lock_);
  done_ = 1;
  ++stops_;
  CloseLocked();
}

int32_t DataPreRecode::SetDumpDirectory(const char* directory) {
  if (!DirectoryAcceptable(directory)) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, 0, "dump directory refused");
    return kViEError;
  }
  std::lock_guard<std::mutex> hold(lock_);
  if (strcpy_s(directory_, sizeof(directory_), directory) != 0) return kViEError;
  return kViEOk;
}

void DataPreRecode::SetClock(platform::os::Clock* clock) {
  clock_.store(clock != nullptr ? clock : platform::os::Clock::Process());
}

bool DataPreRecode::Done() {
  std::lock_guard<std::mutex> hold(lock_);
  return done_ != 0;
}

bool DataPreRecode::FileOpen() {
  std::lock_guard<std::mutex> hold(lock_);
  return file_ != nullptr;
}

uint32_t DataPreRecode::StopsForTesting() {
  std::lock_guard<std::mutex> hold(lock_);
  return stops_;
}

void DataPreRecode::CloseLocked() {
  if (file_ != nullptr) {
    fclose(file_);
    file_ = nullptr;
  }
}

bool DataPreRecode::FrameUsableLocked(const DataHookFrame& frame, Note* note) const {
  if (directory_[0] == '\0') return false;
  if (frame.data == nullptr || frame.length == 0 || frame.length > frame.size) {
    note->kind = Note::kRefused;
    note->length = frame.length;
    note->size = frame.size;
    return false;
  }
  return true;
}

bool DataPreRecode::FormatNameLocked(const char* format, const DataHookFrame& frame,
                                     bool with_size, const char* type_name, Note* note) {
  int written;
  if (with_size) {
    written = snprintf_s(name_, sizeof(name_), kDumpFileNameMax, format, directory_,
                         static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height),
                         dump_id_, type_name);
  } else {
    written = snprintf_s(name_, sizeof(name_), kDumpFileNameMax, format, directory_, dump_id_,
                         type_name);
  }
  if (written < 0) {
    note->kind = Note::kNameTooLong;
    return false;
  }
  return true;
}

FILE* DataPreRecode::OpenForWriteLocked() {
  // O_NOFOLLOW: a link planted at the dump's name is refused, not followed.
  const int fd = open(name_, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
  return file;
}

void DataPreRecode::NoteOpenFailedLocked(const char* open_failure, Note* note) const {
  note->kind = Note::kOpenFailed;
  note->open_failure = open_failure;
  memcpy(note->name, name_, sizeof(note->name));
}

void DataPreRecode::DumpOnePictureLocked(const DataHookFrame& frame, const char* format,
                                         const char* type_name, const char* open_failure,
                                         Note* note) {
  if (!FormatNameLocked(format, frame, true, type_name, note)) return;
  done_ = 1;
  FILE* file = OpenForWriteLocked();
  if (file == nullptr) {
    NoteOpenFailedLocked(open_failure, note);
    return;
  }
  if (fwrite(frame.data, 1, frame.length, file) != frame.length) note->kind = Note::kWriteFailed;
  fclose(file);
}

void DataPreRecode::AppendCodedLocked(const DataHookFrame& frame, int64_t now_ms,
                                      const char* format, const char* open_failure, Note* note) {
  if (file_ == nullptr) {
    if (!FormatNameLocked(format, frame, false, "h264", note)) return;
    file_ = OpenForWriteLocked();
    if (file_ == nullptr) {
      NoteOpenFailedLocked(open_failure, note);
      return;
    }
  }
  if (fwrite(frame.data, 1, frame.length, file_) != frame.length) note->kind = Note::kWriteFailed;
  if (first_write_ != 0) {
    start_time_ms_ = now_ms;
  } else if (now_ms - start_time_ms_ > kCodedDumpDurationMs) {
    done_ = 1;
    CloseLocked();
  }
  first_write_ = 0;
}

void DataPreRecode::WriteLocked(const DataHookFrame& frame, int64_t now_ms, Note* note) {
  if (done_ != 0) return;
  const char* type_name = DumpTypeName(frame.type);
  switch (dump_type_) {
    case kDumpCaptureInput:
      if (FrameUsableLocked(frame, note)) {
        DumpOnePictureLocked(frame, "%s/CapIn%ux%u_%" PRIu64 ".%s", type_name,
                             "file:%s open failed", note);
      }
      return;
    case kDumpCaptureOutput:
      if (FrameUsableLocked(frame, note)) {
        DumpOnePictureLocked(frame, "%s/CapOut%ux%u_%" PRIu64 ".%s", "I420",
                             "file:%s open failed", note);
      }
      return;
    case kDumpEncoderInput:
      if (FrameUsableLocked(frame, note)) {
        DumpOnePictureLocked(frame, "%s/EncIn%ux%u_%" PRIu64 ".%s", type_name,
                             "file:%s open failed", note);
      }
      return;
    case kDumpDecoderOutput:
      if (FrameUsableLocked(frame, note)) {
        DumpOnePictureLocked(frame, "%s/DecOut%ux%u_%" PRIu64 ".%s", "I420",
                             "open file :%s failed", note);
      }
      return;
    case kDumpRenderInput:
      if (FrameUsableLocked(frame, note)) {
        DumpOnePictureLocked(frame, "%s/RenderIn%ux%u_%" PRIu64 ".%s", "I420",
                             "open failed file :%s", note);
      }
      return;
    case kDumpRenderOutput:
      if (FrameUsableLocked(frame, note)) {
        DumpOnePictureLocked(frame, "%s/RenderOut%ux%u_%" PRIu64 ".%s", type_name,
                             "file :%s open failed", note);
      }
      return;
    case kDumpEncoderOutput:
      if (FrameUsableLocked(frame, note)) {
        AppendCodedLocked(frame, now_ms, "%s/EncOut_%" PRIu64 ".%s", "open file:%s failed", note);
      }
      return;
    case kDumpDecoderInput:
      if (FrameUsableLocked(frame, note)) {
        AppendCodedLocked(frame, now_ms, "%s/DecIn_%" PRIu64 ".%s", "file:%s open failed", note);
      }
      return;
    default:
      note->kind = Note::kUnknownPoint;
      return;
  }
}

void DataPreRecode::TraceNote(const Note& note) {
  switch (note.kind) {
    case Note::kNone:
      return;
    case Note::kRefused:
      OXEV_TRACE(kTraceTypeModule, kTraceWarning, 0, "dump frame refused: length %u size %u",
                 note.length, note.size);
      return;
    case Note::kNameTooLong:
      OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "snprintf_s fails.");
      return;
    case Note::kOpenFailed:
      OXEV_TRACE(kTraceTypeModule, kTraceWarning, 0, note.open_failure, note.name);
      return;
    case Note::kWriteFailed:
      OXEV_TRACE(kTraceTypeModule, kTraceWarning, 0, "fwrite failed");
      return;
    case Note::kUnknownPoint:
      OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "Unknow _ePreRecordType");
      return;
  }
}

void DataPreRecode::OutputHookData(DataHookFrame& frame) {
  // The clock is read before the lock, which stays a leaf.
  const int64_t now_ms = clock_.load()->NowMs();
  Note note;
  {
    std::lock_guard<std::mutex> hold(lock_);
    WriteLocked(frame, now_ms, &note);
  }
  TraceNote(note);
}

}  // namespace oxe_engine
