// Opening and updating the "support" log module.
#include "support/commonlib/commlib_trace.h"

#include <cstring>
#include <mutex>

#include "support/securec/securec.h"

namespace {

constexpr size_t kPathSize = 260;
// The longest directory still fits kPathSize: 228 characters, a "/", the 11 of "support.txt" and
// the terminator make 241 of 260 bytes.
constexpr size_t kMaxDirectoryLen = 228;
constexpr int32_t kMaxUpdatedSizeKB = 2048;
const char kFileName[] = "support.txt";

std::mutex g_paramsMutex;
bool g_started = false;  // guarded by g_paramsMutex; never cleared

// Joins `directory`, "/" when it does not end with one, and "support.txt".
// Answers the sum of the bounded functions' results (0 when all succeeded).
int BuildPath(const char* directory, char* path, size_t size) {
  int ret = strcpy_s(path, size, directory);
  const size_t len = std::strlen(directory);
  // "/data/log" and "/data/log/" both give "/data/log/support.txt".
  if (len > 0 && directory[len - 1] != '/') ret += strcat_s(path, size, "/");
  ret += strcat_s(path, size, kFileName);
  return ret;
}

int32_t CommlibLogStart(int32_t level, int32_t maxSizeKB, int32_t backupCount,
                        const char* directory) {
  char path[kPathSize] = {0};
  if (BuildPath(directory, path, sizeof(path)) != EOK) {
    COMMLIB_LOG(kLogError, "secure function return error");
  }
  // InitLog does nothing for a name that is already registered, so an earlier "support" entry has
  // to go first or the new path and limits would be ignored.
  UnInitLog(COMMLIB_LOG_MODULE);
  InitLog(COMMLIB_LOG_MODULE, path, maxSizeKB, backupCount, level);
  g_started = true;
  return 0;
}

int32_t CommlibUpdateLogParams(int32_t level, int32_t maxSizeKB, const char* directory) {
  if (maxSizeKB > kMaxUpdatedSizeKB) maxSizeKB = kMaxUpdatedSizeKB;
  // Written before the update, so this record still goes out under the old settings; the size
  // shown is the one after the cap.
  COMMLIB_LOG(kLogError, "log params is changed to [level:%d, maxsizeKB:%d KB]", level, maxSizeKB);
  if (directory[0] == '\0') {
    COMMLIB_LOG(kLogError, "logPath invalid");
    return -1;
  }
  char path[kPathSize] = {0};
  const int ret = BuildPath(directory, path, sizeof(path));
  if (ret != EOK) {
    COMMLIB_LOG(kLogError, "secure function return error:%d", ret);
    return -1;
  }
  UpdateLogConfig(COMMLIB_LOG_MODULE, path, maxSizeKB, level);
  COMMLIB_LOG(kLogInfo, "log params is changed to [pathLen:%d]", static_cast<int>(std::strlen(path)));
  return 0;
}

}  // namespace

int32_t CommlibSetLogParams(int32_t level, int32_t maxSizeKB, int32_t backupCount,
                            const char* directory) {
  if (directory == nullptr || directory[0] == '\0' || std::strlen(directory) > kMaxDirectoryLen ||
      level < kLogError || level > kLogDebug) {
    return -1;
  }
  // Held over the test of g_started and the work that follows, so two simultaneous first calls
  // cannot both take the start path, and updates run one after another.
  std::lock_guard<std::mutex> lock(g_paramsMutex);
  if (!g_started) return CommlibLogStart(level, maxSizeKB, backupCount, directory);
  return CommlibUpdateLogParams(level, maxSizeKB, directory);
}
