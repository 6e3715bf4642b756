/*
 * Opens one text log per module in a common directory and writes a start banner into each.
 * NetATE_Log_Init marks the state as initialised, stores the directory through NetATE_Log_SetPath
 * and creates the three files in table order. NetATE_Log_SetDocumentDir must be called before Init
 * to influence the fallback directory.
 */
#include "netate/log/netate_log_file.h"

#include <string.h>

#include "netate/netate_codes.h"
#include "netate/osbase/oxe_string.h"
#include "support/securec/securec.h"

namespace {

constexpr int32_t kPathSize = 512;
// A stored directory must leave room for a module name and ".txt".
constexpr uint32_t kDirLimit = 482;

struct ModuleInfo {
  const char* name;
  int32_t maxSizeKB;
  int32_t backups;
};

constexpr ModuleInfo kModules[3] = {
    {NETATE_MOD_MEDIAENGINE, 1024, 0},
    {NETATE_MOD_NET, 2048, 1},
    {NETATE_MOD_RTP, 2048, 2},
};

struct LogState {
  bool initialised;
  bool dirChecked;
  char dir[kPathSize];
  char files[3][kPathSize];
};

LogState g_log;
// Outside LogState, so the memset in NetATE_Log_Init doesn't clear it.
bool g_useDocumentDir = false;

void CreateLogFile(int32_t index) {
  static const char* const kFunc = "NetATE_Log_CreateLogFile";
  const ModuleInfo& info = kModules[index];
  char* file = g_log.files[index];
  file[0] = '\0';
  // Index 0 must run first: it may replace g_log.dir, from which the other two paths are built.
  if (index == 0) {
    bool usable = NetATE_PathUsable(g_log.dir) == 1;
    g_log.dirChecked = true;
    if (!usable) {
      char docs[kPathSize] = {0};
      if (g_useDocumentDir && NetATE_GetDocumentDir(docs, kPathSize - 1) == 0) {
        strcat_s(docs, kPathSize, "/");
      } else {
        // Overwrites whatever a failed lookup left in `docs`.
        strcpy_s(docs, kPathSize, "/");
      }
      strcpy_s(g_log.dir, kPathSize, docs);
    }
  }
  if (strcpy_s(file, kPathSize, g_log.dir) != 0 || strcat_s(file, kPathSize, info.name) != 0 ||
      strcat_s(file, kPathSize, ".txt") != 0) {
    file[0] = '\0';
    return;
  }
  NetATE_LocalTime now = {};
  NetATE_GetLocalTime(&now);
  char timeText[32] = {0};
  snprintf_s(timeText, sizeof(timeText), sizeof(timeText) - 1, "%u-%02u-%02u %02u:%02u:%02u",
             now.usYear, now.usMonth, now.usDay, now.usHour, now.usMinute, now.usSecond);
  // NetATE_Log_Close just clears a flag, so a later Init gets here with the module already set up.
  UnInitLog(info.name);
  InitLog(info.name, file, info.maxSizeKB, info.backups, 2);
  char header[384] = {0};
  if (snprintf_s(header, sizeof(header), sizeof(header) - 1, "\r\n-------start %s -------\r\n\r\n",
                 timeText) < 0) {
    DoLog(info.name, 0, 0, kFunc, __FILE__, __LINE__, "sprintf_s failed");
  }
  DoLog(info.name, 2, 0, kFunc, __FILE__, __LINE__, "szEncrypIntput: %s", header);
}

}  // namespace

extern "C" {

int32_t NetATE_Log_Init(const char* path) {
  if (g_log.initialised) return NETATE_LOG_OK;
  memset_s(&g_log, sizeof(g_log), 0, sizeof(g_log));
  // Set before NetATE_Log_SetPath, which refuses to work without it.
  g_log.initialised = true;
  NetATE_Log_SetPath(path);
  for (int32_t i = 0; i < 3; ++i) CreateLogFile(i);
  NETATE_LOG(NETATE_MOD_MEDIAENGINE, 2, ". NetATE_Log_SetPath szSrcFilePath len:%u",
             path != nullptr ? static_cast<uint32_t>(strlen(path)) : 0u);
  return NETATE_LOG_OK;
}

// After Init this changes the stored directory but not the file paths already built.
int32_t NetATE_Log_SetPath(const char* path) {
  if (!g_log.initialised) return NETATE_LOG_ERR_NOT_INIT;
  if (path == nullptr) return NETATE_LOG_ERR_PATH;
  char copy[kPathSize] = {0};
  // A longer path is cut to 511 characters and then fails the length test below.
  if (strncpy_s(copy, sizeof(copy), path, sizeof(copy) - 1) != 0) return NETATE_LOG_ERR_PATH;
  size_t length = strlen(copy);
  // The slash counts towards the limit: 480 characters without one become 481 and pass, 481 become
  // 482 and are rejected.
  if (length > 0 && copy[length - 1] != '/' && length <= kDirLimit - 1) {
    strcat_s(copy, sizeof(copy), "/");
    ++length;
  }
  if (length == 0 || length >= kDirLimit || NetATE_PathUsable(copy) == 0)
    return NETATE_LOG_ERR_PATH;
  strcpy_s(g_log.dir, sizeof(g_log.dir), copy);
  return NETATE_LOG_OK;
}

void NetATE_Log_Close(void) { g_log.initialised = false; }

// A zero flag changes nothing, so the setting can't be switched off again.
void NetATE_Log_SetDocumentDir(int32_t flag) {
  if (flag != 0) g_useDocumentDir = true;
}

const char* NetATE_Log_GetStoredDir(void) { return g_log.dir; }

const char* NetATE_Log_GetFilePath(int32_t moduleIndex) {
  return moduleIndex >= 0 && moduleIndex < 3 ? g_log.files[moduleIndex] : "";
}

int32_t NetATE_Log_IsInitialised(void) { return g_log.initialised ? 1 : 0; }

}  // extern "C"
