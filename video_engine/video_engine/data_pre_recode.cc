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
  if (file_ != nullptr) {
    fclose(file_);
    file_ = nullptr;
  }
}

void DataPreRecode::SetParam(uint64_t dump_id, int32_t dump_type) {
  dump_id_ = dump_id;
  dump_type_ = dump_type;
}

void DataPreRecode::Reset() {
  done_ = 0;
  first_write_ = 1;
  if (file_ != nullptr) {
    fclose(file_);
    file_ = nullptr;
  }
}

void DataPreRecode::Stop() {
  done_ = 1;
  if (file_ != nullptr) {
    fclose(file_);
    file_ = nullptr;
  }
}

int32_t DataPreRecode::SetDumpDirectory(const char* directory) {
  if (!DirectoryAcceptable(directory)) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, 0, "dump directory refused");
    return kViEError;
  }
  if (strcpy_s(directory_, sizeof(directory_), directory) != 0) return kViEError;
  return kViEOk;
}

void DataPreRecode::SetClock(platform::os::Clock* clock) {
  clock_ = (clock != nullptr) ? clock : platform::os::Clock::Process();
}

bool DataPreRecode::FrameUsable(const DataHookFrame& frame) const {
  if (directory_[0] == '\0') return false;
  if (frame.data == nullptr || frame.length == 0 || frame.length > frame.size) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, 0, "dump frame refused: length %u size %u",
               frame.length, frame.size);
    return false;
  }
  return true;
}

bool DataPreRecode::FormatName(const char* format, const DataHookFrame& frame, bool with_size,
                               const char* type_name) {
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
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "snprintf_s fails.");
    return false;
  }
  return true;
}

FILE* DataPreRecode::OpenForWrite() {
  // O_NOFOLLOW: a link planted at the dump's name is refused, not followed.
  const int fd = open(name_, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
  return file;
}

void DataPreRecode::DumpOnePicture(const DataHookFrame& frame, const char* format,
                                   const char* type_name, const char* open_failure) {
  if (!FormatName(format, frame, true, type_name)) return;
  done_ = 1;
  FILE* file = OpenForWrite();
  if (file == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, 0, open_failure, name_);
    return;
  }
  if (fwrite(frame.data, 1, frame.length, file) != frame.length) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, 0, "fwrite failed");
  }
  fclose(file);
}

void DataPreRecode::AppendCoded(const DataHookFrame& frame, const char* format,
                                const char* open_failure) {
  if (file_ == nullptr) {
    if (!FormatName(format, frame, false, "h264")) return;
    file_ = OpenForWrite();
    if (file_ == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceWarning, 0, open_failure, name_);
      return;
    }
  }
  if (fwrite(frame.data, 1, frame.length, file_) != frame.length) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, 0, "fwrite failed");
  }
  const int64_t now = clock_->NowMs();
  if (first_write_ != 0) {
    start_time_ms_ = now;
  } else if (now - start_time_ms_ > kCodedDumpDurationMs) {
    done_ = 1;
    fclose(file_);
    file_ = nullptr;
  }
  first_write_ = 0;
}

void DataPreRecode::OutputHookData(DataHookFrame& frame) {
  if (done_ != 0) return;
  const char* type_name = DumpTypeName(frame.type);
  switch (dump_type_) {
    case kDumpCaptureInput:
      if (FrameUsable(frame)) {
        DumpOnePicture(frame, "%s/CapIn%ux%u_%" PRIu64 ".%s", type_name,
                       "file:%s open failed");
      }
      return;
    case kDumpCaptureOutput:
      if (FrameUsable(frame)) {
        DumpOnePicture(frame, "%s/CapOut%ux%u_%" PRIu64 ".%s", "I420", "file:%s open failed");
      }
      return;
    case kDumpEncoderInput:
      if (FrameUsable(frame)) {
        DumpOnePicture(frame, "%s/EncIn%ux%u_%" PRIu64 ".%s", type_name,
                       "file:%s open failed");
      }
      return;
    case kDumpDecoderOutput:
      if (FrameUsable(frame)) {
        DumpOnePicture(frame, "%s/DecOut%ux%u_%" PRIu64 ".%s", "I420", "open file :%s failed");
      }
      return;
    case kDumpRenderInput:
      if (FrameUsable(frame)) {
        DumpOnePicture(frame, "%s/RenderIn%ux%u_%" PRIu64 ".%s", "I420",
                       "open failed file :%s");
      }
      return;
    case kDumpRenderOutput:
      if (FrameUsable(frame)) {
        DumpOnePicture(frame, "%s/RenderOut%ux%u_%" PRIu64 ".%s", type_name,
                       "file :%s open failed");
      }
      return;
    case kDumpEncoderOutput:
      if (FrameUsable(frame)) {
        AppendCoded(frame, "%s/EncOut_%" PRIu64 ".%s", "open file:%s failed");
      }
      return;
    case kDumpDecoderInput:
      if (FrameUsable(frame)) {
        AppendCoded(frame, "%s/DecIn_%" PRIu64 ".%s", "file:%s open failed");
      }
      return;
    default:
      OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "Unknow _ePreRecordType");
      return;
  }
}

}  // namespace oxe_engine
