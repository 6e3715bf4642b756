// The network-adaptation library's three log modules and their files.
//
// "NetATE_MediaEngine" takes the fronts' lines, "NetATE_Net" the network
// statistics, RTP packing and parsing and the copy helpers, "NetATE_Rtp" the
// core, control and RTCP handling. Records go through the program-wide DoLog
// facility; this unit only registers the modules (one file each, in the
// stored log directory) and keeps the process-wide log state, which has no
// lock: the fronts initialise and close it from their Init and UnInit on the
// media message thread.
#ifndef NETATE_LOG_NETATE_LOG_FILE_H
#define NETATE_LOG_NETATE_LOG_FILE_H

#include <stdint.h>

#include "netate/netate_codes.h"
#include "support/commonlib/loghelper/log_assister.h"

#define NETATE_MOD_MEDIAENGINE "NetATE_MediaEngine"
#define NETATE_MOD_NET "NetATE_Net"
#define NETATE_MOD_RTP "NetATE_Rtp"

#define NETATE_LOG(module, level, ...) \
  DoLog(module, level, 0, __FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)

#ifdef __cplusplus
extern "C" {
#endif

// Creates the three log files in the directory `path` (or the fallback: the
// documents directory when that option is on, else "/"). Nothing happens when
// the logs are initialised already. Returns NETATE_LOG_OK.
int32_t NetATE_Log_Init(const char* path);
// Stores `path` (a "/" appended) as the directory of the next initialisation:
// NETATE_LOG_OK stored; NETATE_LOG_ERR_PATH missing, too long or unusable;
// NETATE_LOG_ERR_NOT_INIT logs not initialised.
int32_t NetATE_Log_SetPath(const char* path);
// Clears the initialised flag; the modules stay registered.
void NetATE_Log_Close(void);
// A non-zero flag switches the documents-directory fallback on for the rest of
// the process; zero changes nothing.
void NetATE_Log_SetDocumentDir(int32_t flag);

// Test views of the log state.
const char* NetATE_Log_GetStoredDir(void);
const char* NetATE_Log_GetFilePath(int32_t moduleIndex);
int32_t NetATE_Log_IsInitialised(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // NETATE_LOG_NETATE_LOG_FILE_H
