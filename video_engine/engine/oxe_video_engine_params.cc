// Engine-wide settings of a running engine: the log settings
// (OXE_V_Engine_SetParams re-reads the start-up record's log part and
// reopens the log files only when something changed) and the storage
// callback that engine modules use to persist small records.
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_engine_internal.h"
#include "video_engine/engine/oxe_video_trace_callbacks.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/vie_callback_impl.h"

namespace oxe_engine {

namespace {

// The application's storage function; the process-wide slot holds the
// trampoline below with the application's user value.
std::atomic<OXE_V_STORAGE_CALLBACK> g_params_storage_fn{nullptr};

void StorageTrampoline(void* user, int32_t event, void* data) {
  (void)event;
  OXE_V_STORAGE_CALLBACK fn = g_params_storage_fn.load();
  if (fn == nullptr) return;
  rtc_thread::CallOutMark mark;
  fn(user, static_cast<uint32_t*>(data));
}

template <size_t N>
void CopyParamsText(char (&dst)[N], const char* src) {
  const size_t length = strnlen(src, N - 1);
  memcpy(dst, src, length);
  dst[length] = '\0';
}

void TraceParamsIn(const OXE_V_INIT_PARAMS& p) {
  Trace::TraceApiIn(1, "%-37s%u", "bEnableOnlineDebug", p.bEnableOnlineDebug);
  Trace::TraceApiIn(0, "%-37s%u", "eLogLevel", p.eLogLevel);
  Trace::TraceApiIn(0, "%-37s%u", "uiCpuLoadOptimization", p.uiCpuLoadOptimization);
  Trace::TraceApiIn(0, "%-37s%u", "uiCpuLoadThreshold", p.uiCpuLoadThreshold);
  Trace::TraceApiIn(0, "%-37s%u", "uiLogSize", p.uiLogSize);
}

// The copy's directories in canonical form: a process directory that does
// not resolve is only traced, a log directory that does not resolve or
// cannot be read refuses the call.
int32_t CanonicalDirectories(OXE_V_INIT_PARAMS* local) {
  char canonical[1024];
  if (OXE_RealPath(canonical, sizeof(local->szExtProcessDirectory),
                   local->szExtProcessDirectory) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE_RealPath szExtProcessDirectory failed");
  } else {
    CopyParamsText(local->szExtProcessDirectory, canonical);
  }
  char canonical_log[sizeof(local->szLogDirectory)] = {};
  if (OXE_RealPath(canonical_log, sizeof(canonical_log), local->szLogDirectory) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "checkPath(CANONICAL_FILEPATH) failed");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (access(canonical_log, R_OK) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "checkPath(CANONICAL_FILEPATH) failed");
    return OXE_V_ERR_BAD_PARAM;
  }
  return 0;
}

}  // namespace

}  // namespace oxe_engine

using namespace oxe_engine;

extern "C" {

int32_t OXE_V_Engine_SetParams(OXE_V_INIT_PARAMS* pstInitParams) {
  const char* name = "OXE_V_Engine_SetParams";
  if (!OxeEngineInitialized()) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE Video Engine is not inited!");
    return OXE_V_ERR_NOT_INITED;
  }
  Trace::TraceFxnIn(name);
  if (pstInitParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstInitParams is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  TraceParamsIn(*pstInitParams);
  OXE_V_INIT_PARAMS local;
  memcpy(&local, pstInitParams, sizeof(local));
  // Texts of the caller's record need not be terminated.
  local.szLogDirectory[sizeof(local.szLogDirectory) - 1] = '\0';
  local.szExtProcessDirectory[sizeof(local.szExtProcessDirectory) - 1] = '\0';
  local.appVersion[sizeof(local.appVersion) - 1] = '\0';
  const int32_t checked = CanonicalDirectories(&local);
  if (checked != 0) return checked;
  OxeSetAutoTestLog(local.bEnableAutoTestLog);
  const OxeEngineSettings& now = OxeSettings();
  const uint32_t level = local.eLogLevel > 4 ? 3 : local.eLogLevel;
  if (strcmp(now.log_directory, local.szLogDirectory) == 0 && now.log_level == level &&
      now.raw_log_size == local.uiLogSize) {
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "isSameDirectory");
  } else {
    OxeSetInitParam(&local, true);
  }
  const int32_t registered = Trace::SetTraceCallback(&OxeLogLineCallback());
  if (registered != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Register internal trace callback failed!");
    return registered;
  }
  Trace::SetLevel(static_cast<int32_t>(level));
  Trace::TraceFxnOut(name);
  return OXE_V_OK;
}

int32_t OXE_V_Engine_SetStorageCallback(void* user, OXE_V_STORAGE_CALLBACK callback) {
  const char* name = "OXE_V_Engine_SetStorageCallback";
  const int32_t entered = OxeFrameEnter(name);
  if (entered != 0) return entered;
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kNone, OxeHold::kShared);
    result = scope.result();
    if (result == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "storage callback:0x%p",
                 reinterpret_cast<void*>(callback));
      g_params_storage_fn.store(callback);
      result = SetStorageCallback(user, callback != nullptr ? &StorageTrampoline : nullptr);
    }
  }
  Trace::TraceFxnOut(name);
  return result;
}

}  // extern "C"
