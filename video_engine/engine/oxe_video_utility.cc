/*
 * Helpers shared by the engine's interface functions: conversions between interface and engine
 * values, searches of handle tables, and the writer of the engine's log files. The conversions
 * scan small constant tables or test ranges and keep no state. The log writer is one process-wide
 * object whose state is guarded by lock_: Configure sets paths and limits, and Write opens a
 * kind's file when its first line arrives. A line that would fill the file makes Write call
 * Rotate, which prunes old backups, renames the file and opens a new one; where that is refused,
 * the file is overwritten from its start.
 */
#include "video_engine/engine/oxe_video_utility.h"

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/os/step_clock.h"
#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {

struct RawTypePair {
  int32_t engine;
  int32_t api;
};
// Engine raw types and their interface values; 4 (IYUV) converts back to
// I420, and the one-way interface values are handled apart.
constexpr RawTypePair kUtilityRawTypes[] = {
    {0, 100}, {1, 101}, {2, 102},  {3, 103},  {5, 200},  {6, 201},  {7, 202},
    {8, 204}, {9, 205}, {10, 300}, {11, 104}, {12, 105}, {15, 206}, {17, 400},
    {19, 207}};
// Looked up from interface to engine alone: 203 becomes 14, but 14 converts back to the unknown
// value 999. RawVideoTypeConversionTo has to scan both tables.
constexpr RawTypePair kUtilityRawOneWay[] = {{14, 203}, {18, 401}, {20, 402}};

struct CodecTypePair {
  int32_t api;
  int32_t engine;
};
constexpr CodecTypePair kUtilityCodecTypes[] = {
    {1000, 1},  {1001, 2},  {1020, 3},  {1030, 6},  {1031, 7},  {1032, 8},  {2000, 9},  {2001, 10},
    {2002, 11}, {2003, 12}, {2020, 14}, {2030, 16}, {2031, 17}, {2032, 13}, {2033, 19}};

// The clock tests set; null: the process clock.
std::atomic<platform::os::Clock*> g_utility_clock{nullptr};

// The acquire load pairs with the release store in SetClockForTesting, so a thread that sees the
// pointer also sees the clock it points to as it was set up.
platform::os::Clock* UtilityClock() {
  platform::os::Clock* clock = g_utility_clock.load(std::memory_order_acquire);
  return clock != nullptr ? clock : platform::os::Clock::Process();
}

// Indexed by log kind; the totals and files arrays in OxeLogBudgetFor follow the same order, so a
// kind added or moved here has to be added or moved there.
constexpr const char* kUtilityLogNames[kOxeLogKinds] = {
    "oxe_v_log_none.txt", "oxe_v_log_api.txt",   "oxe_v_log_error.txt", "oxe_v_log_io.txt",
    "oxe_v_log_all.txt",  "oxe_v_log_trace.txt", "oxe_v_log_recv.txt",  "oxe_v_log_send.txt",
    "oxe_v_log_tmmbr.txt", "oxe_v_log_capt.txt", "oxe_v_log_temp.txt"};
constexpr int32_t kUtilityLogAll = 4;
constexpr int32_t kUtilityAllFlushEvery = 21;
constexpr int64_t kUtilityAllFlushMs = 5000;
constexpr int32_t kUtilityMaxFailedOpens = 10;
constexpr size_t kUtilityLogBuffer = 128;

}  // namespace

int32_t RawVideoTypeConversionTo(int32_t interface_type, int32_t* engine_type) {
  if (engine_type == nullptr) {
    return OXE_V_ERR_BAD_PARAM;
  }
  for (const RawTypePair& pair : kUtilityRawTypes) {
    if (pair.api == interface_type) {
      *engine_type = pair.engine;
      return 0;
    }
  }
  for (const RawTypePair& pair : kUtilityRawOneWay) {
    if (pair.api == interface_type) {
      *engine_type = pair.engine;
      return 0;
    }
  }
  *engine_type = 99;
  OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "RawVideoType[%d] is invalid !", interface_type);
  return OXE_V_ERR_BAD_PARAM;
}

// Answers 0 in every case: a null target is ignored, and an unknown type yields 999 with a
// warning. Callers have to test the value, not the result.
int32_t OXE_Video_RawVideoTypeConversionFrom(int32_t engine_type, int32_t* interface_type) {
  if (interface_type == nullptr) {
    return 0;
  }
  if (engine_type == 4) {
    *interface_type = 100;
    return 0;
  }
  for (const RawTypePair& pair : kUtilityRawTypes) {
    if (pair.engine == engine_type) {
      *interface_type = pair.api;
      return 0;
    }
  }
  *interface_type = 999;
  OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "RawVideoType[%d] is unknown!", engine_type);
  return 0;
}

int32_t OXE_Video_CodecTypeConversionTo(int32_t interface_type, int32_t* engine_type) {
  if (engine_type == nullptr) {
    return OXE_V_ERR_BAD_PARAM;
  }
  for (const CodecTypePair& pair : kUtilityCodecTypes) {
    if (pair.api == interface_type) {
      *engine_type = pair.engine;
      return 0;
    }
  }
  *engine_type = 24;
  OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "InCodecType[%d] is invalid !", interface_type);
  return OXE_V_ERR_BAD_PARAM;
}

// Other values are not refused: they get 1 together with a warning.
int32_t OXE_Video_CodecTypeConversionToProtocol(int32_t interface_type) {
  switch (interface_type) {
    case 1000: case 1001: case 2000: case 2001: case 2002: case 2003:
      return 1;
    case 1020: case 1030: case 1031: case 1032: case 2020: case 2030: case 2031: case 2032:
      return 2;
    default:
      OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "InCodecType[%d] is unknown!", interface_type);
      return 1;
  }
}

// Modes 0 to 3 keep their number and 6 becomes 4; 4 and 5 are refused. On refusal *engine_mode is
// not written, unlike the raw and codec conversions, which store a fallback value.
int32_t OXE_Video_DisplayModeConversionTo(int32_t mode, int32_t* engine_mode) {
  if (engine_mode == nullptr) {
    return OXE_V_ERR_BAD_PARAM;
  }
  if (mode >= 0 && mode <= 3) {
    *engine_mode = mode;
    return 0;
  }
  if (mode == 6) {
    *engine_mode = 4;
    return 0;
  }
  OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "eDisplayMode[%d] is invalid !", mode);
  return OXE_V_ERR_BAD_PARAM;
}

int32_t OXE_Video_RenderDataTypeConversionTo(int32_t type, int32_t* engine_type) {
  if (engine_type == nullptr) {
    return OXE_V_ERR_BAD_PARAM;
  }
  if (type == 0 || type == 1) {
    *engine_type = type;
    return 0;
  }
  OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "eRenderDataType[%d] is invalid !", type);
  return OXE_V_ERR_BAD_PARAM;
}

// `count` is the "none" answer, for a full table as well as a null or empty one, so a caller
// compares with count before using the index. The slot is found, not reserved: the caller must
// keep others out until it has stored its handle.
int32_t OXE_Video_Channel_FindFreeIndex(void* const* table, int32_t count) {
  if (count <= 0 || table == nullptr) {
    return count;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (table[i] == nullptr) {
      return i;
    }
  }
  auto h = [table](int32_t i) {
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(table[i]));
  };
  const int32_t full_lines = count / 5;
  for (int32_t line = 0; line < full_lines; ++line) {
    const int32_t i = line * 5;
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "current handle %d: 0x%08llx, %d: 0x%08llx, %d: 0x%08llx, %d: 0x%08llx, %d: "
               "0x%08llx",
               i, h(i), i + 1, h(i + 1), i + 2, h(i + 2), i + 3, h(i + 3), i + 4, h(i + 4));
  }
  for (int32_t i = full_lines * 5; i < count; ++i) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "current handle %d: 0x%08llx", i, h(i));
  }
  return count;
}

// A null handle has to be turned away first, since it would match the first empty slot and look
// like a valid index.
int32_t OXE_Video_Channel_FindIndex(void* const* table, int32_t count, const void* handle) {
  if (table == nullptr || handle == nullptr) {
    return count;
  }
  // Atomic reads: a look-up may run with no lock while another thread
  // stores a slot (the encoder's unlocked controls).
  for (int32_t i = 0; i < count; ++i) {
    if (__atomic_load_n(&table[i], __ATOMIC_ACQUIRE) == handle) {
      return i;
    }
  }
  return count;
}

int32_t OXE_RealPath(char* destination, size_t destination_size, const char* path) {
  if (destination == nullptr || path == nullptr) {
    return -1;
  }
  // realpath needs PATH_MAX bytes for its answer, so the buffer is never smaller than that. The
  // result is held to 1023 characters whatever the platform's limit, and the destination also
  // needs room for the terminator.
  char resolved[PATH_MAX > 1024 ? PATH_MAX : 1024];
  if (realpath(path, resolved) == nullptr) {
    return -1;
  }
  const size_t length = strlen(resolved);
  if (length >= 1024 || destination_size < length + 1) {
    return -1;
  }
  memcpy(destination, resolved, length + 1);
  return 0;
}

int32_t qz_mutex_init(pthread_mutex_t* mutex) {
  if (mutex == nullptr || pthread_mutex_init(mutex, nullptr) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pthread_mutex_init");
    return -1;
  }
  return 0;
}

const char* OxeLogFileName(int32_t kind) {
  return (kind >= 0 && kind < kOxeLogKinds) ? kUtilityLogNames[kind] : nullptr;
}

// Splits `size` over the log kinds; the divisions round down, so the totals add up to `size` at
// most. At level 3 the shares are 40ths: with 40000, e is 1000, and the all-lines log gets 12000
// in files of 3000. The ratio of total to per_file decides in PruneBackups how many files a kind
// may have. Levels other than 1 to 4 leave the budget as constructed.
OxeLogBudget OxeLogBudgetFor(uint32_t level, uint32_t size) {
  OxeLogBudget b;
  const uint32_t s = size;
  enum { kApi = 1, kError = 2, kIo = 3, kAll = 4, kTrace = 5, kRecv = 6, kSend = 7, kCapt = 9,
         kTemp = 10 };
  if (level == 1) {
    b.total[kApi] = s / 8, b.total[kError] = s / 8;
    b.total[kAll] = 3 * (s / 8), b.total[kTrace] = 3 * (s / 8);
    b.per_file[kApi] = s / 16, b.per_file[kError] = s / 16;
    b.per_file[kAll] = 3 * (s / 8) / 2, b.per_file[kTrace] = 3 * (s / 8) / 2;
  } else if (level == 2) {
    b.total[kApi] = s / 2, b.total[kError] = s / 2;
    b.per_file[kApi] = s / 4, b.per_file[kError] = s / 4;
  } else if (level == 3) {
    const uint32_t e = s / 40;
    const uint32_t totals[] = {0, 5 * e, 2 * e, 2 * e, 12 * e, 8 * e, 3 * e, 3 * e, 0, 3 * e, 2 * e};
    const uint32_t files[] = {0, 5 * e / 3, e, e, 3 * e, 2 * e, e, e, 0, e, e};
    for (int32_t k = 0; k < kOxeLogKinds; ++k) {
      b.total[k] = totals[k];
      b.per_file[k] = files[k];
    }
  } else if (level == 4) {
    const uint32_t e = s / 16;
    const uint32_t q = s / 32;
    const uint32_t totals[] = {0, e, e, e, 3 * e, 2 * e, 3 * e, 3 * e, 0, e, e};
    const uint32_t files[] = {0, q, q, q, 3 * e / 2, e, 3 * e / 2, 3 * e / 2, 0, q, e};
    for (int32_t k = 0; k < kOxeLogKinds; ++k) {
      b.total[k] = totals[k];
      b.per_file[k] = files[k];
    }
  }
  (void)kCapt;
  (void)kTemp;
  (void)kRecv;
  (void)kSend;
  (void)kIo;
  return b;
}

OxeLogFiles& OxeLogFiles::Instance() {
  static OxeLogFiles files;
  return files;
}

void OxeLogFiles::SetClockForTesting(platform::os::Clock* clock) {
  g_utility_clock.store(clock, std::memory_order_release);
}

// A null or overlong directory makes the result -1 but does not stop the work: limits are still
// taken and paths are built from the directory held before. A path that does not fit is emptied,
// which makes Open refuse that kind.
int32_t OxeLogFiles::Configure(const char* directory, const OxeLogBudget& budget, bool reopen) {
  std::lock_guard<std::mutex> hold(lock_);
  int32_t result = 0;
  if (directory != nullptr && strlen(directory) < sizeof(directory_)) {
    memcpy(directory_, directory, strlen(directory) + 1);
  } else {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "memcpy_s failed");
    result = -1;
  }
  for (int32_t k = 1; k < kOxeLogKinds; ++k) {
    Kind& kind = kinds_[k];
    kind.total = budget.total[k];
    // A new start tries files that failed to open before (the directory
    // may have changed or come back).
    kind.failed_opens = 0;
    kind.per_file = budget.per_file[k];
    const int n = snprintf(kind.path, sizeof(kind.path), "%s/%s", directory_, kUtilityLogNames[k]);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(kind.path)) {
      kind.path[0] = '\0';
      result = -1;
    }
  }
  // 4095 sets bits 0 to 11, one for each kind index. Write clears a kind's bit on its next line
  // and reopens the file at the new path, so files change over one by one.
  reopen_mask_ = reopen ? 4095u : 0u;
  if (!reopen) {
    // Files opened under the old directory must not take lines meant for
    // the new one.
    CloseAllLocked();
  }
  return result;
}

bool OxeLogFiles::Open(Kind& kind) {
  if (kind.failed_opens >= kUtilityMaxFailedOpens || kind.path[0] == '\0') {
    return false;
  }
  // "rb+" keeps what an earlier run wrote, and "wb" creates the file when that fails. Append mode
  // would not do: it forces writes to the end, and Write relies on rewind to overwrite from the
  // start.
  FILE* file = fopen(kind.path, "rb+");
  if (file == nullptr) {
    file = fopen(kind.path, "wb");
  }
  if (file == nullptr) {
    ++kind.failed_opens;
    return false;
  }
  fseek(file, 0, SEEK_END);
  long end = ftell(file);
  if (end < 0) end = 0;
  kind.size = static_cast<uint32_t>(end);
  // A leftover file is emptied only beyond twice the limit: with per_file 1000, 2000 bytes are
  // kept and 2001 are not. The 2ull widens the product so that a large limit cannot wrap.
  if (kind.size > 2ull * kind.per_file) {
    FILE* truncated = freopen(kind.path, "wb+", file);
    // freopen has closed the old stream even when it fails, so the pointer must be dropped here
    // and not closed again.
    if (truncated == nullptr) {
      kind.file = nullptr;
      ++kind.failed_opens;
      return false;
    }
    file = truncated;
    kind.size = 0;
  }
  setvbuf(file, nullptr, _IOLBF, kUtilityLogBuffer);
  kind.file = file;
  kind.open = true;
  kind.failed_opens = 0;
  return true;
}

void OxeLogFiles::Close(Kind& kind) {
  if (kind.file != nullptr) {
    fclose(kind.file);
  }
  kind.file = nullptr;
  kind.open = false;
  kind.size = 0;
}

void OxeLogFiles::CloseAll() {
  std::lock_guard<std::mutex> hold(lock_);
  CloseAllLocked();
}

// The caller holds lock_. Configure needs this form because the mutex is not recursive and
// CloseAll would lock it a second time.
void OxeLogFiles::CloseAllLocked() {
  for (int32_t k = 1; k < kOxeLogKinds; ++k) {
    Close(kinds_[k]);
  }
}

namespace {

// Whether snprintf's answer `n` says the whole text went into `size` bytes.
bool UtilityNameFits(int n, size_t size) { return n >= 0 && static_cast<size_t>(n) < size; }

}  // namespace

// True means Rotate may go on; false makes Write overwrite the file in place. The caller holds
// lock_.
bool OxeLogFiles::PruneBackups(const Kind& kind) {
  if (kind.per_file == 0) {
    return false;
  }
  // total / per_file rounded up, by way of hundredths: 5000 over 1666 gives 300 and so 3 files,
  // the live one included. 1 means no room for a backup, as when total equals per_file.
  const uint64_t scaled = static_cast<uint64_t>(kind.total) * 100u / kind.per_file;
  const uint64_t allowed = (scaled + 99) / 100;
  if (allowed <= 1) {
    return false;
  }
  const char* name = strrchr(kind.path, '/');
  name = name != nullptr ? name + 1 : kind.path;
  // Every name below is built whole or not at all: a cut prefix would
  // match other files, and a cut path would remove another file.
  char prefix[sizeof(kind.path) + 8];
  // Starts as a name that sorts after real dates, so the first dated backup found replaces it.
  // Backup names carry year to second in fixed width, which makes strcmp order them by age.
  char oldest[sizeof(prefix) + sizeof(dirent::d_name)];
  if (!UtilityNameFits(snprintf(prefix, sizeof(prefix), "%s.bak", name), sizeof(prefix)) ||
      !UtilityNameFits(snprintf(oldest, sizeof(oldest), "%s_99999999_999999", prefix), sizeof(oldest))) {
    return false;
  }
  DIR* dir = opendir(directory_);
  if (dir == nullptr) {
    return false;
  }
  uint64_t count = 0;
  char full[sizeof(directory_) + 1 + sizeof(oldest)];
  while (struct dirent* entry = readdir(dir)) {
    if (strstr(entry->d_name, prefix) == nullptr) continue;
    if (!UtilityNameFits(snprintf(full, sizeof(full), "%s/%s", directory_, entry->d_name), sizeof(full))) {
      continue;
    }
    struct stat st;
    if (stat(full, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    ++count;
    if (strcmp(entry->d_name, oldest) < 0) {
      snprintf(oldest, sizeof(oldest), "%s", entry->d_name);
    }
  }
  closedir(dir);
  // Makes room for the backup about to be created: with 3 files allowed and 2 backups present, one
  // is removed, and the rename brings the number back to 2. One file goes per rotation, so a
  // lowered limit does not clear a larger surplus at once.
  if (count >= allowed - 1 &&
      UtilityNameFits(snprintf(full, sizeof(full), "%s/%s", directory_, oldest), sizeof(full))) {
    remove(full);
  }
  return true;
}

bool OxeLogFiles::Rotate(int32_t index) {
  if (index < 1 || index >= kOxeLogKinds) {
    return false;
  }
  Kind& kind = kinds_[index];
  // A date that cannot be read leaves the fields zero: the file still
  // rotates (into the name that sorts first), rather than being overwritten.
  platform::os::ClockLocalTime local;
  UtilityClock()->LocalTime(&local);
  char backup[sizeof(kind.path) + 40];
  const int n = snprintf(backup, sizeof(backup), "%s.bak_%04u%02u%02u_%02u%02u%02u.bak", kind.path,
                         local.year, local.month, local.day, local.hour, local.minute,
                         local.second);
  if (n < 0 || static_cast<size_t>(n) >= sizeof(backup)) {
    return false;
  }
  if (!PruneBackups(kind)) {
    return false;
  }
  // The checks above come first so that a refusal leaves the file open for Write to rewind. From
  // here on the stream is gone, and if Open fails kind.file is null, which Write takes as the sign
  // to drop the line.
  Close(kind);
  rename(kind.path, backup);
  return Open(kind);
}

// Runs under lock_, after a line has been written. The all-lines log is flushed on its 21st
// unflushed line; lines of other kinds flush it too once more than 5000 ms have passed since its
// last flush, so a few waiting lines still get out while that log itself is quiet.
void OxeLogFiles::PaceAllFile(int32_t index) {
  Kind& all = kinds_[kUtilityLogAll];
  if (index == kUtilityLogAll) {
    if (++all_writes_ >= kUtilityAllFlushEvery && all.file != nullptr) {
      fflush(all.file);
      all_writes_ = 0;
      all_last_flush_ms_ = UtilityClock()->NowMs();
    }
    return;
  }
  if (all_writes_ > 0 && all.file != nullptr) {
    const int64_t now = UtilityClock()->NowMs();
    if (now - all_last_flush_ms_ > kUtilityAllFlushMs) {
      fflush(all.file);
      all_writes_ = 0;
      all_last_flush_ms_ = now;
    }
  }
}

void OxeLogFiles::Write(int32_t index, int32_t length, const char* text, bool flush) {
  if (index < 0 || index >= kOxeLogKinds || text == nullptr || length < 0) {
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  Kind& kind = kinds_[index];
  if ((reopen_mask_ & (1u << index)) != 0) {
    reopen_mask_ &= ~(1u << index);
    Close(kind);
  }
  if (!kind.open && !Open(kind)) {
    return;
  }
  const uint32_t len = static_cast<uint32_t>(length);
  // Rotates when the line would reach the limit, not just pass it: with per_file 1000 and 900
  // bytes held, 99 more fit and 100 do not. The sum is taken in 64 bits so that it cannot wrap. A
  // line longer than the limit is still written whole into the new file.
  if (static_cast<uint64_t>(kind.size) + len >= kind.per_file) {
    if (!Rotate(index)) {
      if (kind.file == nullptr) {
        kind.open = false;
        return;
      }
      // No backups allowed: the file is overwritten from its start.
      rewind(kind.file);
      kind.size = 0;
    }
  }
  if (fwrite(text, 1, len, kind.file) != len) {
    return;
  }
  if (flush) {
    fflush(kind.file);
  }
  PaceAllFile(index);
  kind.size += len;
}

}  // namespace oxe_engine
