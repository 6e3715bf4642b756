// Conversions between the flat interface's values and the engine's (raw
// picture types, codec types, protocol classes, display modes, render data
// types), the handle-table searches every OXE_V_ function uses, the path
// canonicaliser, and the engine's own log files (one per trace kind, with
// size rotation into dated backups).
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_UTILITY_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_UTILITY_H

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace platform {
namespace os {
class Clock;
}  // namespace os
}  // namespace platform

namespace oxe_engine {

// Engine raw type of an interface raw type: 0, or 0xF00001 with 99 for an
// unknown value ("RawVideoType[%d] is invalid !").
int32_t RawVideoTypeConversionTo(int32_t interface_type, int32_t* engine_type);
// Interface raw type of an engine raw type (999 for an unknown one, traced
// as a warning); always 0.
int32_t OXE_Video_RawVideoTypeConversionFrom(int32_t engine_type, int32_t* interface_type);
// Engine codec type of an interface codec type: 0, or 0xF00001 with 24.
int32_t OXE_Video_CodecTypeConversionTo(int32_t interface_type, int32_t* engine_type);
// Protocol class: 1 H.264 family, 2 H.265 family (1 with a warning for an
// unknown type).
int32_t OXE_Video_CodecTypeConversionToProtocol(int32_t interface_type);
int32_t OXE_Video_DisplayModeConversionTo(int32_t mode, int32_t* engine_mode);
int32_t OXE_Video_RenderDataTypeConversionTo(int32_t type, int32_t* engine_type);

// Index of the first empty entry; `count` when the table is full (the table
// is then traced, five handles a line) or when count is 0 or less.
int32_t OXE_Video_Channel_FindFreeIndex(void* const* table, int32_t count);
// Index of the entry equal to `handle`; `count` when absent (a null handle
// is never found).
int32_t OXE_Video_Channel_FindIndex(void* const* table, int32_t count, const void* handle);

// Canonical absolute path of `path` into `destination`: 0, or -1 for a null
// argument, a path that does not resolve or a destination too small.
int32_t OXE_RealPath(char* destination, size_t destination_size, const char* path);
// A default mutex; -1 (traced "pthread_mutex_init") on failure.
int32_t qz_mutex_init(pthread_mutex_t* mutex);

// ---- the engine's log files ----
constexpr int32_t kOxeLogKinds = 11;
constexpr size_t kOxeLogPathMax = 472;
// File name of a log kind (0 to 10), null for another value.
const char* OxeLogFileName(int32_t kind);

// Per-kind budgets set at initialisation: the total bytes a kind may use
// with its backups and the size of one file.
struct OxeLogBudget {
  uint32_t total[kOxeLogKinds] = {};
  uint32_t per_file[kOxeLogKinds] = {};
};

// Lines come from the trace's writer thread (or a thread delivering queued
// lines), while start-up and teardown configure and close the files on the
// caller's thread: one lock serialises them. Nothing is called out under it.
class OxeLogFiles {
 public:
  static OxeLogFiles& Instance();

  // Directory, budgets, and whether every open file is reopened at its next
  // write. A directory that does not fit keeps the old one (-1).
  int32_t Configure(const char* directory, const OxeLogBudget& budget, bool reopen);
  // Appends `length` bytes of `text` to the kind's file (kinds above 10
  // are ignored).
  void Write(int32_t kind, int32_t length, const char* text, bool flush);
  // Closes every open file.
  void CloseAll();
  // The clock whose local time dates the backups' names and whose NowMs
  // paces the flushes of the "all" file (null: the process clock). Not
  // owned: it stays alive until it is replaced. Any thread.
  static void SetClockForTesting(platform::os::Clock* clock);

 private:
  OxeLogFiles() = default;
  struct Kind {
    FILE* file = nullptr;
    char path[kOxeLogPathMax + 32] = {};
    uint32_t total = 0;
    uint32_t per_file = 0;
    uint32_t size = 0;
    bool open = false;
    int32_t failed_opens = 0;
  };
  bool Open(Kind& kind);
  void Close(Kind& kind);
  bool Rotate(int32_t index);
  bool PruneBackups(const Kind& kind);
  void PaceAllFile(int32_t index);

  void CloseAllLocked();

  std::mutex lock_;
  Kind kinds_[kOxeLogKinds];
  char directory_[kOxeLogPathMax] = {};
  uint32_t reopen_mask_ = 0;
  int32_t all_writes_ = 0;
  int64_t all_last_flush_ms_ = 0;
};

// The budgets of one log level and raw size (see OXE_V_Engine_Init): level
// 0 gives none; other levels split `size` between the kinds.
OxeLogBudget OxeLogBudgetFor(uint32_t level, uint32_t size);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_UTILITY_H
