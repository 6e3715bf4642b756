/*
 * Brings the voice engine up and down and creates and deletes its channels. OXE_Init and
 * OXE_Terminate are counted entries that run under one init lock. The first OXE_Init builds the
 * modules in order through InitModules, and the last OXE_Terminate takes them down through
 * OXE_Uninit, which also serves as the undo path of a failed start. The channel entries work on
 * the run state and drive the device layer, quality monitor and data hooks through the link table.
 * State, counter, last error and locks are module-level atomics, so the small accessors read them
 * without a lock.
 */
#include "audio_engine/engine/oxe_voice_engine.h"

#include <string.h>

#include <atomic>

#include "audio_engine/engine/oxe_build_info.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_voice_engine_internal.h"
#include "audio_engine/utility/oxe_log.h"
#include "support/securec/securec.h"

namespace {

// Moves UNINIT, INITING, INITED, then UNINITING and back to UNINIT. A failed start ends at UNINIT
// again, so a later OXE_Init can retry.
std::atomic<int32_t> g_engineState{OXE_STATE_UNINIT};
// Successful OXE_Init calls not yet balanced. It is changed with the init lock held.
std::atomic<int32_t> g_initCounter{0};
// Decremented on entry to OXE_Init and OXE_Terminate and given back on every
// way out; the init lock is created only by an entry that found it at 1.
std::atomic<int32_t> g_entryGuard{1};
// One value for the whole process, not one per thread: a call on another thread can overwrite it
// before the caller reads it.
std::atomic<int32_t> g_lastError{0};
// Outlives a failed start and OXE_Uninit, because the callers of both paths still hold it.
// OXE_Terminate destroys it after the last teardown.
std::atomic<OXE_OS_CriticalSection*> g_initLock{nullptr};
std::atomic<OXE_OS_CriticalSection*> g_apiLock{nullptr};
std::atomic<OXE_OS_CriticalSection*> g_hChannelDeleteLock{nullptr};
OXE_ErrorExplain g_errorExplain[OXE_ERROR_EXPLAIN_NUM];

// The function name is passed in by hand, so helpers such as InitModules can log under the name of
// the public entry they serve.
#define ENGINE_LOG(level, function, ...) \
  OXE_LOG_FN(OXE_LOG_MEDIAENGINE, (level), (function), __VA_ARGS__)

void FillErrorExplain() {
  struct Entry {
    int32_t code;
    const char* text;  // GBK
    const char* failure;
  };
  // The array size is OXE_ERROR_EXPLAIN_NUM, not the number of rows written. Raising that number
  // without adding a row leaves a null text, which strncpy_s below refuses.
  static const Entry kEntries[OXE_ERROR_EXPLAIN_NUM] = {
      {OXE_ERR_OK, "\xBD\xD3\xBF\xDA\xB5\xF7\xD3\xC3\xB3\xC9\xB9\xA6",
       "InitErrorExplain-iErrorCode-OXE_ERR_OK-strncpy_s-error"},
      {OXE_ERR_INVALPARAM, "\xCE\xDE\xD0\xA7\xB5\xC4\xB2\xCE\xCA\xFD",
       "InitErrorExplain-iErrorCode-OXE_ERR_INVALPARAM-strncpy_s-error"},
      {OXE_ERR_INVALCHANNELID, "\xCE\xDE\xD0\xA7\xCD\xA8\xB5\xC0\xBA\xC5",
       "InitErrorExplain-iErrorCode-OXE_ERR_INVALCHANNELID-strncpy_s-error"},
  };
  memset_s(g_errorExplain, sizeof(g_errorExplain), 0, sizeof(g_errorExplain));
  for (int32_t i = 0; i < OXE_ERROR_EXPLAIN_NUM; ++i) {
    g_errorExplain[i].iErrorCode = kEntries[i].code;
    // The copy limit is one less than the field, which leaves room for the terminator.
    if (strncpy_s(g_errorExplain[i].acExplain, OXE_ERROR_EXPLAIN_TEXT, kEntries[i].text,
                  OXE_ERROR_EXPLAIN_TEXT - 1) != EOK) {
      ENGINE_LOG(OXE_LOG_DETAIL, "OXE_Init", "%s", kEntries[i].failure);
    }
  }
}

// Copies a caller's fixed text field, which may lack its terminator.
void CopyField(char* out, size_t size, const char* field) {
  // The result is a terminated string even when the field is empty. Callers test the first byte to
  // see whether a path was given.
  out[0] = '\0';
  // The scan stops at size - 1, so a field without a terminator is never read past its end. With
  // size 260 and 260 non-zero bytes, 259 are copied and the terminator goes to index 259.
  size_t length = strnlen(field, size - 1);
  if (length > 0) {
    memcpy_s(out, size, field, length);
    out[length] = '\0';
  }
}

void DestroyLock(std::atomic<OXE_OS_CriticalSection*>* lock) {
  // The pointer is swapped for null before the destroy, so two callers cannot both destroy the
  // same lock. A lock that was never created is skipped, which lets OXE_Uninit run on a partly
  // built engine.
  OXE_OS_CriticalSection* old = lock->exchange(nullptr);
  if (old != nullptr) {
    OXE_OS_CriticalSection_Destroy(old);
  }
}

// The way out of OXE_Init after the engine was partly built.
int32_t FailInitAt(int32_t code, const char* text, int32_t line) {
  // The error is written first, while the log writer may still be running; OXE_Uninit shuts the
  // log down.
  OXE_Engine_ReportErrorAt(code, __FILE__, line, "OXE_Init", text);
  OXE_Uninit();
  // Stored a second time because OXE_Uninit can overwrite it: OXE_DeleteChannel sets 0 on success,
  // and a failed file stop stores its own code.
  OXE_Engine_SetLastError(code);
  ++g_entryGuard;
  // Releases the lock that OXE_Init entered. OXE_Init returns this result directly and must not
  // leave the lock again.
  OXE_OS_CriticalSection_Leave(g_initLock.load());
  return -1;
}

// A macro so that __LINE__ is the line of the failing step rather than a line inside the helper.
#define FailInit(code, text) FailInitAt((code), (text), __LINE__)

// The rest of OXE_Init once the locks exist and the record is accepted, from
// the log writer on, under the init lock; 0 or -1.
int32_t InitModules(const OXE_InitParams& params) {
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  // The log writer comes first so that the later steps have somewhere to report.
  if (OXE_Log_CreateLogWriteThread() != 0) {
    return FailInit(OXE_ERR_LOG, "OXE_Log_Init Error");
  }
  char path[OXE_PATH_LEN];
  // iParaNum decides which fields may be read. With 3 the log path is used but the hook path and
  // codec registration are skipped; with 6 all three apply.
  if (params.iParaNum >= 2) {
    CopyField(path, sizeof(path), params.acLogPath);
    // A refused log path does not stop the start; the engine carries on with the default one.
    if (path[0] != '\0' && OXE_Log_SetPath(path) != 0) {
      ENGINE_LOG(OXE_LOG_ERR_KEY, "OXE_Init", "set log path error! use default path");
    }
  }
  ENGINE_LOG(OXE_LOG_API, "OXE_Init", "Beg: Start to Initialize Engine");
  links->pfnCodecMgrClear();
  int32_t result = 0;
  if (params.iParaNum >= 6) {
    result = links->pfnCodecMgrCallBackRegCodec();
    if (result != 0) {
      return FailInit(result, "OXE_Codec_Mgr_CallBackRegCodec Error");
    }
  }
  result = links->pfnConfCreate();
  if (result != 0) {
    return FailInit(result, "OXE_Conf_Create Error");
  }
  result = links->pfnAudioCreate();
  if (result != 0) {
    return FailInit(result, "OXE_Audio_Create Error");
  }
  result = OXE_EngineRun_Create();
  if (result != 0) {
    return FailInit(result, "OXE_EngineRun_Create Error");
  }
  const char* hookPath = nullptr;
  if (params.iParaNum >= 4) {
    CopyField(path, sizeof(path), params.acHookPath);
    // Points into this function's own buffer, so the pointer is good only until InitModules
    // returns. An empty field becomes null.
    hookPath = path[0] != '\0' ? path : nullptr;
  }
  result = links->pfnADHookInit(hookPath);
  // A hook failure is logged and the start goes on, as with the quality monitor below. The steps
  // that go through FailInit are the ones the engine cannot start without.
  if (result != 0) {
    ENGINE_LOG(OXE_LOG_INFO, "OXE_Init", "OXE_ADHook_Init error %d", result);
  }
  result = links->pfnComplexityControlCreate();
  if (result != 0) {
    return FailInit(result, "OXE_ComplexityControl_Create Error");
  }
  g_hChannelDeleteLock.store(OXE_OS_CriticalSection_Create());
  if (g_hChannelDeleteLock.load() == nullptr) {
    return FailInit(OXE_ENGINERUN_ERR_MUTEX, "g_hChannelDeleteLock Create Error");
  }
  result = links->pfnVqmCreateModule();
  if (result != 0) {
    ENGINE_LOG(OXE_LOG_INFO, "OXE_Init", "OXE_VQM_CreateModule failed, err = 0x%x",
               static_cast<unsigned>(result));
  }
  // Counter and state change together under the init lock, since OXE_Init tests both to tell a
  // repeated call from a first one.
  ++g_initCounter;
  g_engineState.store(OXE_STATE_INITED);
  ++g_entryGuard;
  // Success ends the hold taken in OXE_Init. The lines after this run without the init lock.
  if (OXE_OS_CriticalSection_Leave(g_initLock.load()) != 1) {
    ENGINE_LOG(OXE_LOG_ERR_KEY, "OXE_Init", "UnLock InitMutex Failed!");
  }
  links->pfnAudioSetVqeVersion(1);
  ENGINE_LOG(OXE_LOG_API, "OXE_Init", "!! OXE Voice Engine Initialization Succeed , welcome!");
  ENGINE_LOG(OXE_LOG_API, "OXE_Init", "Version: %s", OXE_VERSION_TEXT);
  ENGINE_LOG(OXE_LOG_API, "OXE_Init", "Compile Date: %s,Time: %s, commitid: %s\n", OXE_BUILD_DATE,
             OXE_BUILD_TIME, OXE_COMMIT_ID);
  OXE_Engine_SetLastError(0);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- shared ----

int32_t OXE_Engine_GetState(void) { return g_engineState.load(); }
int32_t OXE_Engine_GetInitCounter(void) { return g_initCounter.load(); }
int32_t OXE_Engine_GetLastError(void) { return g_lastError.load(); }
void OXE_Engine_SetLastError(int32_t code) { g_lastError.store(code); }

int32_t OXE_Engine_ReportErrorAt(int32_t code, const char* file, int32_t line,
                                 const char* function, const char* text) {
  // The code is stored even when the log level filters the line out. The constant -1 result lets
  // an entry report and return in one statement.
  OXE_Engine_SetLastError(code);
  if (OXE_Log_LevelFiltered(OXE_LOG_ERR) == 0) {
    OXE_Log_Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR,
                  OXE_Log_Format("!!<--Error occur (%x): %s", static_cast<unsigned>(code),
                                 text == nullptr ? "" : text),
                  file, line, function);
  }
  return -1;
}

const OXE_ErrorExplain* OXE_Engine_GetErrorExplain(void) { return g_errorExplain; }
// The lock accessors lend the pointer and may return null: before the lock is created, and again
// after it is destroyed. The caller must not destroy it.
OXE_OS_CriticalSection* OXE_Engine_GetInitLock(void) { return g_initLock.load(); }
OXE_OS_CriticalSection* OXE_Engine_GetApiLock(void) { return g_apiLock.load(); }
OXE_OS_CriticalSection* OXE_Engine_GetChannelDeleteLock(void) {
  return g_hChannelDeleteLock.load();
}

// -------------------------------------------------------------- lifecycle ----

int32_t OXE_Init(const OXE_InitParams* params) {
  FillErrorExplain();
  // fetch_sub returns the old value, so 1 means no other OXE_Init or OXE_Terminate is in progress.
  // An overlapping entry sees 0 or less, does not create a lock, and fails with code 5 if none
  // exists yet.
  int32_t guardBefore = g_entryGuard.fetch_sub(1);
  if (guardBefore == 1 && g_initLock.load() == nullptr) {
    g_initLock.store(OXE_OS_CriticalSection_Create());
  }
  OXE_OS_CriticalSection* initLock = g_initLock.load();
  if (initLock == nullptr) {
    OXE_Engine_ReportError(OXE_ERR_UNINITIALIZE, "OXE_Init", "Lock Create Error");
    ++g_entryGuard;
    return -1;
  }
  OXE_OS_CriticalSection_Enter(initLock);
  // A repeated call just counts. Its params are not looked at, so paths and codecs stay as the
  // first call set them.
  if (g_engineState.load() == OXE_STATE_INITED && g_initCounter.load() > 0) {
    int32_t counter = ++g_initCounter;
    ENGINE_LOG(OXE_LOG_INFO, "OXE_Init", "InitCounter (%d)", counter);
    ++g_entryGuard;
    OXE_OS_CriticalSection_Leave(initLock);
    return 0;
  }
  g_engineState.store(OXE_STATE_INITING);
  OXE_InitParams none;
  memset(&none, 0, sizeof(none));
  // A null params becomes an all-zero record: iParaNum is 0, so neither path is read and no codecs
  // are registered.
  const OXE_InitParams& record = params != nullptr ? *params : none;
  if (record.iParaNum < 0) {
    OXE_Engine_ReportError(OXE_ERR_INVALPARAM, "OXE_Init", "iParaNum error");
    g_engineState.store(OXE_STATE_UNINIT);
    ++g_entryGuard;
    OXE_OS_CriticalSection_Leave(initLock);
    return -1;
  }
  // Created before InitModules, so from here on a failure has something to undo. FailInitAt gets
  // it destroyed through OXE_Uninit.
  g_apiLock.store(OXE_OS_CriticalSection_Create());
  if (g_apiLock.load() == nullptr) {
    OXE_Engine_ReportError(OXE_ERR_INVALPARAM, "OXE_Init", "OXE_OS_CriticalSection_Create Error");
    g_engineState.store(OXE_STATE_UNINIT);
    ++g_entryGuard;
    OXE_OS_CriticalSection_Leave(initLock);
    return -1;
  }
  return InitModules(record);
}

void OXE_Uninit(void) {
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  // UNINITING rather than UNINIT, because OXE_DeleteChannel refuses to work in UNINIT and the loop
  // below depends on it.
  g_engineState.store(OXE_STATE_UNINITING);
  // A failure here is reported but does not stop the teardown.
  int32_t result = links->pfnStopPlayingFile(5);
  if (result != 0) {
    OXE_Engine_ReportError(result, "OXE_Uninit", "OXE_StopPlayingFile---OXE_Conf_StopPlayingFile");
  }
  for (int32_t id = 0; id < OXE_MAX_CHANNEL_NUM; ++id) {
    // A zero result means the id has a channel; empty slots are passed over. Each channel is
    // stopped in all three directions before it is deleted.
    if (OXE_CheckChID(static_cast<uint32_t>(id)) == 0) {
      links->pfnStopListen(id);
      links->pfnStopSend(id);
      links->pfnStopPlayout(id);
      OXE_DeleteChannel(id);
    }
  }
  // The device's thread pulls and pushes its frames through the run
  // objects. Deleting the channels stops the device only when nothing else
  // plays or records through it (a file playback, a device test): it is
  // stopped here, its callback in flight returned, before they go.
  links->pfnAudioStopRecord();
  links->pfnAudioStopPlay();
  OXE_EngineRun_Delete();
  ENGINE_LOG(OXE_LOG_INFO, "OXE_Uninit", "OXE_Terminate Delete EngineRun_Delete OK!");
  links->pfnADHookUnInit();
  ENGINE_LOG(OXE_LOG_INFO, "OXE_Uninit", "OXE_Terminate Delete OXE_ADHook_UnInit OK!");
  links->pfnAudioDestory();
  ENGINE_LOG(OXE_LOG_INFO, "OXE_Uninit", "OXE_Terminate Delete Audio_Destory OK!");
  links->pfnConfDestroy();
  ENGINE_LOG(OXE_LOG_INFO, "OXE_Uninit", "OXE_Terminate Delete Conf_Destroy OK!");
  links->pfnCodecMgrClear();
  ENGINE_LOG(OXE_LOG_INFO, "OXE_Uninit", "OXE_Terminate Delete OXE_Codec_Mgr_Delete OK!");
  links->pfnComplexityControlDestroy();
  links->pfnADHookChannelClear(OXE_MAX_CHANNEL_NUM, 0);
  ENGINE_LOG(OXE_LOG_INFO, "OXE_Uninit", "OXE_Terminate Delete ADHook_ChannelClear OK!");
  links->pfnNotifyCallBackRemove();
  links->pfnVqmDeleteModule();
  // Comes after the last log line of the teardown.
  OXE_Log_Uninit();
  OXE_Log_SetKeyLineFunc(nullptr, nullptr);
  // The delete lock must last until the channels are gone, since OXE_DeleteChannel enters it. The
  // init lock is left alone because the caller is still inside it.
  DestroyLock(&g_hChannelDeleteLock);
  DestroyLock(&g_apiLock);
  g_engineState.store(OXE_STATE_UNINIT);
}

int32_t OXE_Terminate(void) {
  ENGINE_LOG(OXE_LOG_INFO, "OXE_Terminate", "--> OXE_Terminate");
  --g_entryGuard;
  OXE_OS_CriticalSection* initLock = g_initLock.load();
  if (initLock == nullptr) {
    ENGINE_LOG(OXE_LOG_INFO, "OXE_Terminate", "OXE_Terminate Lock is NULL!");
    ++g_entryGuard;
    return 0;
  }
  OXE_OS_CriticalSection_Enter(initLock);
  // Nothing to shut down, for example after a failed OXE_Init. The lock is kept and the next
  // OXE_Init reuses it.
  if (g_engineState.load() == OXE_STATE_UNINIT) {
    ++g_entryGuard;
    OXE_OS_CriticalSection_Leave(initLock);
    return 0;
  }
  // A counter of 1 means this call balances the last OXE_Init and tears the engine down. At 2 it
  // drops to 1 and the engine keeps running.
  if (g_initCounter.load() < 2) {
    ENGINE_LOG(OXE_LOG_INFO, "OXE_Terminate", "!!OXE Voice Engine Terminate , Bye!!");
    OXE_Uninit();
    g_initCounter.store(0);
    OXE_Log_Enable(0);
    // Read while the lock is still held. Alone, this call took the guard from 1 to 0 and gets 1
    // back, so the lock is destroyed. If another OXE_Init is waiting, the guard went to -1 and
    // comes back as 0, so the lock stays for that call to use.
    int32_t guard = ++g_entryGuard;
    OXE_OS_CriticalSection_Leave(initLock);
    if (guard > 0) {
      DestroyLock(&g_initLock);
    }
    OXE_Engine_SetLastError(0);
    return 0;
  }
  int32_t counter = --g_initCounter;
  ENGINE_LOG(OXE_LOG_INFO, "OXE_Terminate", "<-- OXE_Terminate---InitCounter (%d)", counter);
  ++g_entryGuard;
  OXE_OS_CriticalSection_Leave(initLock);
  return 0;
}

// --------------------------------------------------------------- channels ----

int32_t OXE_CreateChannel(uint32_t* piChannel) {
  static const char kName[] = "OXE_CreateChannel";
  ENGINE_LOG(OXE_LOG_INFO, kName, "--> OXE_CreateChannel()");
  if (g_engineState.load() == OXE_STATE_UNINIT) {
    return OXE_Engine_ReportError(OXE_ERR_UNINITIALIZE, kName,
                                  "OXE_CreateChannel---OXE UnInitialize");
  }
  if (piChannel == nullptr) {
    return OXE_Engine_ReportError(OXE_ERR_INVALPARAM, kName,
                                  "OXE_CreateChannel---Parameter is NULL");
  }
  // The new id is kept in a local and reaches the caller's variable only at the end, so a failed
  // call leaves that variable untouched.
  uint32_t id = 0;
  int32_t result = OXE_EngineRun_ChannelCreate(&id);
  if (result != 0) {
    return OXE_Engine_ReportError(result, kName,
                                  "OXE_CreateChannel---OXE_EngineRun_ChannelCreate Error");
  }
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  bool externalCapture = links->pfnAudDevIsExternal(OXE_DEV_CAPTURE) != 0;
  bool externalRender = links->pfnAudDevIsExternal(OXE_DEV_RENDER) != 0;
  // Asks the device layer only for the directions the application does not supply itself. With
  // external capture and internal render the type is OXE_DEV_RENDER; with both external it stays 0
  // and no stream is created.
  int32_t type = 0;
  if (!externalCapture && !externalRender) {
    type = OXE_DEV_CAPTURE_AND_RENDER;
  } else if (!externalCapture) {
    type = OXE_DEV_CAPTURE;
  } else if (!externalRender) {
    type = OXE_DEV_RENDER;
  }
  if (type != 0) {
    result = links->pfnAudDevCreateStream(type, OXE_AudDev_SetStreamParam(1, type));
    if (result != 0) {
      // The channel already exists at this point, so it is removed again before the error is
      // returned.
      OXE_EngineRun_ChannelDelete(id);
      return OXE_Engine_ReportError(result, kName,
                                    "OXE_CreateChannel---OXE_AudDev_CreateStream Error");
    }
    ENGINE_LOG(OXE_LOG_INFO, kName, "OXE_CreateChannel---call OXE_AudDev_CreateStream OK");
  }
  int32_t level = 0;
  // Not fatal: without a level the channel keeps the complexity mode it was created with.
  if (links->pfnComplexityControlGet(&level) != 0) {
    ENGINE_LOG(OXE_LOG_INFO, kName, "OXE_CreateChannel---OXE_ComplexityControl_Get Error");
  } else {
    OXE_Channel* channel = nullptr;
    if (OXE_EngineRun_GetChannel(&channel, id) == 0) {
      // Only level 2 is passed on as 2; every other level becomes 0.
      links->pfnStreamSetComplexityMode(channel->pStream, level == 2 ? 2 : 0);
    }
  }
  links->pfnADHookSetDefaultPathCheck();
  links->pfnVqmChannelStatusChange(id, 0);
  *piChannel = id;
  ENGINE_LOG(OXE_LOG_INFO, kName, "<-- OXE_CreateChannel(piChannel = %d)", static_cast<int>(id));
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_DeleteChannel(int32_t iChannel) {
  static const char kName[] = "OXE_DeleteChannel";
  ENGINE_LOG(OXE_LOG_INFO, kName, "--> OXE_DeleteChannel(iChannel = %d)", iChannel);
  if (g_engineState.load() == OXE_STATE_UNINIT) {
    return OXE_Engine_ReportError(OXE_ERR_UNINITIALIZE, kName,
                                  "OXE_DeleteChannel---OXE UnInitialize");
  }
  uint32_t id = static_cast<uint32_t>(iChannel);
  // The sign is tested separately because the cast turns -1 into 4294967295.
  if (iChannel < 0 || OXE_CheckChID(id) != 0) {
    return OXE_Engine_ReportError(OXE_ERR_INVALCHANNELID, kName,
                                  "OXE_DeleteChannel---OXE_CheckChID Error");
  }
  const OXE_EngineLinks* links = OXE_EngineLinks_Get();
  OXE_OS_CriticalSection* deleteLock = g_hChannelDeleteLock.load();
  // The table entry goes under the lock the interface's channel readers
  // hold; the wait for the engine's threads comes after it, since the
  // application may call such a reader from inside a call out of the engine
  // (its send function, a data hook) that the wait waits for.
  OXE_OS_CriticalSection_Enter(deleteLock);
  OXE_Channel* channel = OXE_EngineRun_ChannelDetach(id);
  OXE_OS_CriticalSection_Leave(deleteLock);
  // Takes the channel pointer that the detach returned, since the table no longer leads to it.
  OXE_EngineRun_ChannelFinish(id, channel);
  OXE_OS_CriticalSection_Enter(deleteLock);
  links->pfnVqmChannelStatusChange(id, 1);
  OXE_OS_CriticalSection_Leave(deleteLock);

  // The run state answers "none active", so 0 means at least one remaining channel is still
  // sending or listening.
  bool stillActive = OXE_EngineRun_NoChannelSendingOrListening() == 0;
  // The tests run left to right and stop at the first that fails. The device streams are destroyed
  // only when no channel is active, playback and recording may both stop, and the channel table is
  // empty.
  if (!stillActive && OXE_EngineRun_CheckToStopPlay() == 1 &&
      OXE_EngineRun_CheckToStopRecord() == 1 && OXE_EngineRun_ChannelCount() == 0) {
    links->pfnAudDevDestroyStreams();
    ENGINE_LOG(OXE_LOG_INFO, kName, "OXE_DeleteChannel, call OXE_AudDev_StreamDestory");
  }
  links->pfnADHookChannelClear(id, stillActive ? 1 : 0);
  ENGINE_LOG(OXE_LOG_INFO, kName, "<-- OXE_DeleteChannel");
  OXE_Engine_SetLastError(0);
  return 0;
}

int32_t OXE_RegisterNetateProc(void* user, OXE_NetateProcFunc proc) {
  ENGINE_LOG(OXE_LOG_INFO, "OXE_RegisterNetateProc", "call");
  // The argument order is reversed from this entry's own. There is no engine state check, and the
  // last error is left unchanged.
  OXE_EngineRun_SetNetateProc(proc, user);
  return 0;
}
