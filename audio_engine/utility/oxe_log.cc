#include "audio_engine/utility/oxe_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/utility/oxe_pcm_pool.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kMiB = 1024u * 1024u;
constexpr uint32_t kMaxCreateFailures = 10;
constexpr uint32_t kWriterWaitMs = 5000;
// The directory text, its trailing '/' included, must stay below this.
constexpr size_t kMaxDirLength = 229;

struct ModuleSpec {
  const char* base;
  uint32_t limit;
  uint32_t backups;
};

constexpr ModuleSpec kModules[OXE_LOG_MODULE_NUM] = {
    {"OXE_MediaEngine", 2 * kMiB, 4}, {"OXE_Net", 2 * kMiB, 4},   {"OXE_Audev", 2 * kMiB, 4},
    {"OXE_Stream", 1 * kMiB, 4},      {"OXE_Conf", 1 * kMiB, 4},  {"OXE_VQM", 1 * kMiB, 4},
    {"OXE_KeyInfo", 1 * kMiB, 4},     {"OXE_Dot", 1 * kMiB, 9},
};

struct LogModule {
  FILE* file;
  char path[OXE_LOG_PATH_SIZE];
  uint32_t limit;
  uint32_t backups;
  uint32_t createFailures;
  OXE_PCMPool* queue;  // modules 1 to 7
};

struct LogState {
  LogModule modules[OXE_LOG_MODULE_NUM];
  char dir[OXE_LOG_PATH_SIZE];
  bool defaultDirKnown;
  OXE_OS_CriticalSection* logLock;
  OXE_OS_CriticalSection* fileLock;
  OXE_OS_ThreadHandle writer;
  bool hasWriter;
  OXE_OS_Event* wake;
};

LogState g_log;
std::atomic<bool> g_initialised{false};
std::atomic<bool> g_writerRunning{false};
std::atomic<int32_t> g_enable{0};
std::atomic<uint32_t> g_mask{OXE_LOG_DEFAULT_MASK};

// Key lines wait in a small ring for the writer thread, which hands them to
// the key-line function: the threads that log them (audio threads among
// them, often holding engine locks) never call out of the engine. The lock
// guards the function, its user value and the ring; it is taken last, after
// the log and file locks, and never held while the function runs.
constexpr uint32_t kKeyLineSlots = 32;
std::mutex g_keyLineLock;
OXE_Log_KeyLineFunc g_keyLineFunc = nullptr;
void* g_keyLineUser = nullptr;
char g_keyLines[kKeyLineSlots][OXE_LOG_TEXT_SIZE];
uint32_t g_keyLineHead = 0;
uint32_t g_keyLineCount = 0;
thread_local bool t_inKeyLineFunc = false;

// Queues a key line's text for the writer; true when one was queued. A line
// logged by the key-line function itself is not handed back to it.
bool QueueKeyLine(uint32_t level, const char* text) {
  if ((level & OXE_LOG_KEY_BIT) == 0 || t_inKeyLineFunc) {
    return false;
  }
  std::lock_guard<std::mutex> hold(g_keyLineLock);
  if (g_keyLineFunc == nullptr || g_keyLineCount == kKeyLineSlots) {
    return false;  // nobody listens, or the ring is full: the line is dropped
  }
  char* slot = g_keyLines[(g_keyLineHead + g_keyLineCount) % kKeyLineSlots];
  strncpy(slot, text, OXE_LOG_TEXT_SIZE - 1);
  slot[OXE_LOG_TEXT_SIZE - 1] = '\0';
  ++g_keyLineCount;
  return true;
}

// The writer thread: hands every queued key line to the function, in order,
// without any lock held during the call.
void DeliverKeyLines() {
  char text[OXE_LOG_TEXT_SIZE];
  for (;;) {
    OXE_Log_KeyLineFunc function = nullptr;
    void* user = nullptr;
    {
      std::lock_guard<std::mutex> hold(g_keyLineLock);
      if (g_keyLineCount == 0) {
        return;
      }
      memcpy(text, g_keyLines[g_keyLineHead], sizeof(text));
      g_keyLineHead = (g_keyLineHead + 1) % kKeyLineSlots;
      --g_keyLineCount;
      function = g_keyLineFunc;
      user = g_keyLineUser;
    }
    if (function != nullptr) {
      t_inKeyLineFunc = true;
      function(user, text);
      t_inKeyLineFunc = false;
    }
  }
}

uint32_t CallingThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

const char* BaseName(const char* path) {
  if (path == nullptr) {
    return "";
  }
  const char* slash = strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

// "<dir><base>_<n>.txt" for n >= 1; "<dir><base>.txt" for n == 0.
bool ModulePath(char* out, size_t size, const char* dir, uint32_t module, uint32_t n,
                const char* ext) {
  int written = n == 0 ? snprintf_s(out, size, size - 1, "%s%s%s", dir, kModules[module].base, ext)
                       : snprintf_s(out, size, size - 1, "%s%s_%u%s", dir,
                                    kModules[module].base, n, ext);
  return written > 0;
}

void CloseModuleFile(LogModule* m) {
  if (m->file != nullptr) {
    fclose(m->file);
    m->file = nullptr;
  }
}

void WriteBanner(FILE* file) {
  OXE_OS_LocalTime now;
  memset(&now, 0, sizeof(now));
  OXE_OS_GetLocalTime(&now);
  char stamp[64];
  snprintf(stamp, sizeof(stamp), "%u-%02u-%02u %02u:%02u:%02u", now.uiYear, now.uiMonth,
           now.uiDay, now.uiHour, now.uiMinute, now.uiSecond);
  fprintf(file, "\r\n-------start %s -------\r\n\r\n", stamp);
  fflush(file);
}

// Creates (or re-creates) a module's file in the log directory; under the file
// lock. 0, 2 when the file cannot be opened, 4 when the queue cannot be made.
int32_t OXE_Log_CreateLogFile(uint32_t module, const char* mode) {
  LogModule* m = &g_log.modules[module];
  OXE_OS_CriticalSection_Enter(g_log.fileLock);
  memset(m->path, 0, sizeof(m->path));
  CloseModuleFile(m);

  if (!g_log.defaultDirKnown) {
    g_log.defaultDirKnown = true;
    if (g_log.dir[0] == '\0' || OXE_OS_FileAccessible(g_log.dir) == 0) {
      char documents[300];
      if (OXE_OS_GetCurrentModuleFileName(documents, sizeof(documents)) == 0) {
        snprintf_s(g_log.dir, sizeof(g_log.dir), sizeof(g_log.dir) - 1, "%s/", documents);
      }
    }
  }
  char dir[OXE_LOG_PATH_SIZE];
  if (strcpy_s(dir, sizeof(dir), g_log.dir) != EOK) {
    OXE_OS_CriticalSection_Leave(g_log.fileLock);
    return 2;
  }
  size_t length = strlen(dir);
  if (length > 0 && dir[length - 1] != '/' && length + 1 < sizeof(dir)) {
    dir[length] = '/';
    dir[length + 1] = '\0';
  }

  // Files of an older naming scheme are left over from earlier versions.
  char leftover[OXE_LOG_PATH_SIZE];
  for (uint32_t n = 0; n <= m->backups; ++n) {
    if (ModulePath(leftover, sizeof(leftover), dir, module, n, ".log")) {
      remove(leftover);
    }
  }
  if (!ModulePath(m->path, sizeof(m->path), dir, module, 0, ".txt")) {
    OXE_OS_CriticalSection_Leave(g_log.fileLock);
    return 2;
  }
  m->file = OXE_OS_FileOpen(m->path, mode);
  if (m->file == nullptr) {
    OXE_OS_CriticalSection_Leave(g_log.fileLock);
    return 2;
  }
  WriteBanner(m->file);
  if (module != OXE_LOG_MEDIAENGINE && m->queue == nullptr &&
      OXE_PCMPool_Init(&m->queue, OXE_LOG_QUEUE_ENTRIES, OXE_LOG_QUEUE_ENTRY_SIZE) != 0) {
    m->queue = nullptr;
    CloseModuleFile(m);
    OXE_OS_CriticalSection_Leave(g_log.fileLock);
    return 4;
  }
  OXE_OS_CriticalSection_Leave(g_log.fileLock);
  return 0;
}

// Opens a module file when it has none, honouring the failure count.
bool EnsureModuleFile(uint32_t module, const char* mode) {
  LogModule* m = &g_log.modules[module];
  if (m->createFailures > kMaxCreateFailures) {
    return false;
  }
  if (OXE_Log_CreateLogFile(module, mode) != 0) {
    ++m->createFailures;
    return false;
  }
  m->createFailures = 0;
  return true;
}

// Shifts the numbered backups up by one and starts a new current file.
bool RotateModule(uint32_t module) {
  LogModule* m = &g_log.modules[module];
  char current[OXE_LOG_PATH_SIZE];
  if (strcpy_s(current, sizeof(current), m->path) != EOK) {
    return false;
  }
  CloseModuleFile(m);
  char dir[OXE_LOG_PATH_SIZE];
  size_t dirLength = strlen(current) - strlen(kModules[module].base) - strlen(".txt");
  if (memcpy_s(dir, sizeof(dir), current, dirLength) != EOK) {
    return false;
  }
  dir[dirLength] = '\0';
  char from[OXE_LOG_PATH_SIZE];
  char to[OXE_LOG_PATH_SIZE];
  if (ModulePath(to, sizeof(to), dir, module, m->backups, ".txt")) {
    remove(to);
  }
  for (uint32_t n = m->backups - 1; n >= 1; --n) {
    if (ModulePath(from, sizeof(from), dir, module, n, ".txt") &&
        ModulePath(to, sizeof(to), dir, module, n + 1, ".txt") &&
        OXE_OS_FileAccessible(from) == 1) {
      rename(from, to);
    }
  }
  if (ModulePath(to, sizeof(to), dir, module, 1, ".txt")) {
    remove(to);
    rename(current, to);
  }
  return EnsureModuleFile(module, "wb");
}

// Header, message and "\r\n" in a 384-byte buffer; a line that does not fit
// becomes an empty line.
void AssembleLine(char* line, uint32_t level, const char* text, const char* file,
                  int32_t lineNo, const char* function) {
  OXE_OS_LocalTime now;
  memset(&now, 0, sizeof(now));
  OXE_OS_GetLocalTime(&now);
  char header[OXE_LOG_TEXT_SIZE];
  // snprintf cuts the header at 255 characters.
  snprintf(header, sizeof(header),
           "%u-%02u-%02u %02u:%02u:%02u(%03u)  [%u] (level %x)--[%s:%d][%s] ", now.uiYear,
           now.uiMonth, now.uiDay, now.uiHour, now.uiMinute, now.uiSecond, now.uiMilliSecond,
           CallingThreadId(), level & 0x7u, BaseName(file), lineNo,
           function == nullptr ? "" : function);
  line[0] = '\0';
  if (strcpy_s(line, OXE_LOG_LINE_SIZE, header) != EOK ||
      strcat_s(line, OXE_LOG_LINE_SIZE, text) != EOK ||
      strcat_s(line, OXE_LOG_LINE_SIZE, "\r\n") != EOK) {
    line[0] = '\r';
    line[1] = '\n';
    line[2] = '\0';
  }
}

void DrainQueues() {
  for (uint32_t i = 0; i < OXE_LOG_MODULE_NUM; ++i) {
    OXE_OS_CriticalSection_Enter(g_log.fileLock);
    LogModule* m = &g_log.modules[i];
    if (m->file != nullptr && m->queue != nullptr) {
      OXE_AudioFrame* entry = nullptr;
      while (OXE_PCMPool_Read(m->queue, &entry) == 0) {
        fwrite(entry->psData, 1, static_cast<size_t>(entry->iLength), m->file);
        OXE_PCMPool_Release(entry);
      }
      fflush(m->file);
    }
    OXE_OS_CriticalSection_Leave(g_log.fileLock);
  }
}

void* OXE_Log_WriteThreadFunc(void* /*arg*/) {
  while (g_writerRunning.load()) {
    uint32_t state = 0;
    OXE_OS_Event_TimedWait(g_log.wake, &state, 0, kWriterWaitMs);
    DrainQueues();
    // Once the log is being shut down nothing more goes out: the caller of
    // the shut-down holds the engine's locks while it waits for this thread.
    if (g_writerRunning.load()) {
      DeliverKeyLines();
    }
  }
  return nullptr;
}

// Stops and joins the writer. Called without the log lock: a key-line
// function the writer is running may still log.
void OXE_Log_StopWriteThread() {
  if (!g_log.hasWriter) {
    return;
  }
  g_writerRunning.store(false);
  OXE_OS_Event_Set(g_log.wake, 1);
  OXE_OS_Thread_Join(g_log.writer);
  g_log.hasWriter = false;
}

}  // namespace

int32_t OXE_Log_CreateLogWriteThread(void) {
  if (g_initialised.load()) {
    return 0;
  }
  memset(&g_log, 0, sizeof(g_log));
  for (uint32_t i = 0; i < OXE_LOG_MODULE_NUM; ++i) {
    g_log.modules[i].limit = kModules[i].limit;
    g_log.modules[i].backups = kModules[i].backups;
  }
  g_mask.store(OXE_LOG_DEFAULT_MASK);
  g_log.logLock = OXE_OS_CriticalSection_Create();
  g_log.fileLock = OXE_OS_CriticalSection_Create();
  if (g_log.logLock == nullptr || g_log.fileLock == nullptr) {
    OXE_OS_CriticalSection_Destroy(g_log.logLock);
    OXE_OS_CriticalSection_Destroy(g_log.fileLock);
    g_log.logLock = nullptr;
    g_log.fileLock = nullptr;
    return 4;
  }
  g_initialised.store(true);

  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, ". Log OXE_OS_Thread_Create OXE_SYS_THREAD_PRI_LOW");
  g_log.wake = OXE_OS_Event_Create(0);
  if (g_log.wake == nullptr) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, ". Log OXE_OS_Event_Create hLogThreadWrite fail");
    return 0;
  }
  g_writerRunning.store(true);
  if (OXE_OS_Thread_Create(OXE_Log_WriteThreadFunc, nullptr, OXE_SYS_THREAD_PRI_LOW,
                           &g_log.writer) != 1) {
    g_writerRunning.store(false);
    OXE_OS_Event_Destroy(g_log.wake);
    g_log.wake = nullptr;
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, ".  Log OXE_OS_Thread_Create fail");
    return 0;
  }
  g_log.hasWriter = true;
  return 0;
}

void OXE_Log_Uninit(void) {
  OXE_OS_CriticalSection* logLock = g_log.logLock;
  if (logLock == nullptr) {
    return;
  }
  OXE_Log_StopWriteThread();
  OXE_OS_CriticalSection_Enter(logLock);
  if (g_initialised.load()) {
    // Writers set the event under the log lock; it goes under the lock too.
    OXE_OS_Event_Destroy(g_log.wake);
    g_log.wake = nullptr;
    // Lines queued after the writer's last pass still reach their files.
    DrainQueues();
    OXE_OS_CriticalSection_Enter(g_log.fileLock);
    for (uint32_t i = 0; i < OXE_LOG_MODULE_NUM; ++i) {
      CloseModuleFile(&g_log.modules[i]);
      OXE_PCMPool_Destroy(g_log.modules[i].queue);
      g_log.modules[i].queue = nullptr;
    }
    OXE_OS_CriticalSection_Leave(g_log.fileLock);
    g_initialised.store(false);
    OXE_OS_CriticalSection_Destroy(g_log.fileLock);
    g_log.fileLock = nullptr;
  }
  g_log.logLock = nullptr;
  OXE_OS_CriticalSection_Leave(logLock);
  OXE_OS_CriticalSection_Destroy(logLock);
}

int32_t OXE_Log_SetPath(const char* path) {
  if (!g_initialised.load()) {
    return 3;
  }
  if (path == nullptr) {
    return 1;
  }
  char dir[OXE_LOG_PATH_SIZE];
  if (strncpy_s(dir, sizeof(dir), path, sizeof(dir) - 1) != EOK) {
    return 1;
  }
  size_t length = strlen(dir);
  if (length > 0 && dir[length - 1] != '/' && length + 1 <= kMaxDirLength + 1) {
    dir[length] = '/';
    dir[++length] = '\0';
  }
  if (length == 0 || length > kMaxDirLength || OXE_OS_FileAccessible(dir) == 0) {
    return 1;
  }
  OXE_OS_CriticalSection_Enter(g_log.logLock);
  if (strcmp(dir, g_log.dir) != 0) {
    OXE_OS_CriticalSection_Enter(g_log.fileLock);
    for (uint32_t i = 0; i < OXE_LOG_MODULE_NUM; ++i) {
      CloseModuleFile(&g_log.modules[i]);
    }
    OXE_OS_CriticalSection_Leave(g_log.fileLock);
  }
  strcpy_s(g_log.dir, sizeof(g_log.dir), dir);
  OXE_OS_CriticalSection_Leave(g_log.logLock);
  // Written once the directory is in place, so the line lands in it.
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, ". OXE_Log_SetPath szSrcFilePath:%s", dir);
  return 0;
}

int32_t OXE_Log_SetLevel(uint32_t mask) {
  if (!g_initialised.load()) {
    return 3;
  }
  g_mask.store(mask);
  return 0;
}

int32_t OXE_Log_SetThreshHold(uint32_t sizeKiB) {
  if (!g_initialised.load()) {
    return 3;
  }
  uint64_t bytes = static_cast<uint64_t>(sizeKiB) * 1024u;
  OXE_OS_CriticalSection_Enter(g_log.logLock);
  for (uint32_t i = 0; i < OXE_LOG_MODULE_NUM; ++i) {
    if (g_log.modules[i].limit > bytes) {
      g_log.modules[i].limit = static_cast<uint32_t>(bytes);
    }
  }
  OXE_OS_CriticalSection_Leave(g_log.logLock);
  return 0;
}

void OXE_Log_Enable(int32_t on) { g_enable.store(on); }

int32_t OXE_Log_LevelFiltered(uint32_t level) {
  if (!g_initialised.load()) {
    return 3;
  }
  return (g_enable.load() != 0 && (level & g_mask.load()) != 0) ? 0 : 1;
}

char* OXE_Log_Format(const char* format, ...) {
  if (!g_initialised.load() || format == nullptr) {
    return nullptr;
  }
  char* text = static_cast<char*>(OXE_OS_Malloc(OXE_LOG_TEXT_SIZE));
  if (text == nullptr) {
    return nullptr;
  }
  OXE_OS_CriticalSection_Enter(g_log.logLock);
  va_list args;
  va_start(args, format);
  int written = vsnprintf_s(text, OXE_LOG_TEXT_SIZE, OXE_LOG_TEXT_SIZE - 1, format, args);
  va_end(args);
  OXE_OS_CriticalSection_Leave(g_log.logLock);
  if (written < 0) {
    // A cut message keeps what fits; a failed format leaves an empty text.
    text[OXE_LOG_TEXT_SIZE - 1] = '\0';
  }
  return text;
}

void OXE_Log_Write(uint32_t module, uint32_t level, char* text, const char* file,
                   int32_t lineNo, const char* function) {
  if (g_enable.load() == 0 || text == nullptr || !g_initialised.load() ||
      module >= OXE_LOG_MODULE_NUM) {
    OXE_OS_Free(text);
    return;
  }
  OXE_OS_CriticalSection_Enter(g_log.logLock);
  OXE_OS_CriticalSection_Enter(g_log.fileLock);
  LogModule* m = &g_log.modules[module];
  bool ok = m->file != nullptr || EnsureModuleFile(module, "ab");
  if (ok) {
    fseek(m->file, 0, SEEK_END);
    long size = ftell(m->file);
    if (access(m->path, F_OK) != 0 && OXE_OS_FileAccessible(g_log.dir) == 1) {
      // Removed from outside: carry on in a new file at the same path.
      fclose(m->file);
      m->file = fopen(m->path, "ab");
      ok = m->file != nullptr;
      size = 0;
    }
    if (ok && size >= 0 && static_cast<uint64_t>(size) >= m->limit) {
      ok = RotateModule(module);
    }
  }
  if (ok) {
    char line[OXE_LOG_LINE_SIZE];
    AssembleLine(line, level, text, file, lineNo, function);
    size_t length = strlen(line);
    if (module == OXE_LOG_MEDIAENGINE) {
      fwrite(line, 1, length, m->file);
      fflush(m->file);
    } else if (m->queue != nullptr) {
      OXE_AudioFrame entry;
      memset(&entry, 0, sizeof(entry));
      entry.psData = reinterpret_cast<int16_t*>(line);
      entry.iLength = static_cast<int32_t>(length);
      // A full queue drops the line.
      OXE_PCMPool_Write(m->queue, &entry);
      OXE_OS_Event_Set(g_log.wake, 1);
    }
  }
  if (QueueKeyLine(level, text)) {
    OXE_OS_Event_Set(g_log.wake, 1);
  }
  OXE_OS_CriticalSection_Leave(g_log.fileLock);
  OXE_OS_CriticalSection_Leave(g_log.logLock);
  OXE_OS_Free(text);
}

void OXE_Log_SetKeyLineFunc(void* user, OXE_Log_KeyLineFunc function) {
  std::lock_guard<std::mutex> hold(g_keyLineLock);
  g_keyLineUser = function != nullptr ? user : nullptr;
  g_keyLineFunc = function;
  if (function == nullptr) {
    g_keyLineHead = 0;
    g_keyLineCount = 0;  // lines meant for the removed function go with it
  }
}

uint32_t OXE_GetCostTime(uint32_t start) { return OXE_OS_GetTickMs() - start; }
