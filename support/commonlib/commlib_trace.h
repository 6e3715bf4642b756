// The "support" log module: the log file of the runtime support library
// (message bus reports, watchdog reports, log-file compression, ciphers).
//
// The application chooses its directory and limits once with
// CommlibSetLogParams; until then records for "support" are dropped like
// those of any unregistered module. Code of the runtime support library logs
// with COMMLIB_LOG.
#ifndef SUPPORT_COMMONLIB_COMMLIB_TRACE_H
#define SUPPORT_COMMONLIB_COMMLIB_TRACE_H

#include <cstdint>

#include "support/commonlib/loghelper/log_assister.h"

#define COMMLIB_LOG_MODULE "support"

// Writes one record to "support" from the calling function.
#define COMMLIB_LOG(level, ...) \
  DoLog(COMMLIB_LOG_MODULE, (level), kLogModeRaw, __FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)

// Opens "support.txt" in `directory` on the first call (with `level`,
// `maxSizeKB` and `backupCount`); later calls move it to `directory` and set
// its level and size limit (at most 2048 KB), keeping the number of backups.
// Answers 0, or -1 when the directory is null, empty or longer than 228
// characters or the level lies outside 0..3. Any thread.
int32_t CommlibSetLogParams(int32_t level, int32_t maxSizeKB, int32_t backupCount,
                            const char* directory);

#endif  // SUPPORT_COMMONLIB_COMMLIB_TRACE_H
