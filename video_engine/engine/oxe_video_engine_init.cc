// Start-up and teardown of the video engine: OXE_V_Engine_Init,
// OXE_V_Engine_Exit and OXE_V_Engine_Exit_Light, the engine's reference
// count and the log settings of the start-up record. Start-up and teardown
// run one at a time; the last exit marks the engine as ending under the
// engine lock and then ends the channels with the lock released.
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <new>

#include "platform/os/step_clock.h"
#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_engine_internal.h"
#include "video_engine/engine/oxe_video_hook_callback.h"
#include "video_engine/engine/oxe_video_trace_callbacks.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/rw_lock_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_processing/video_processing_module.h"

namespace oxe_engine {

namespace {

constexpr uint32_t kInitMinLogSize = 0x800000;
constexpr uint32_t kInitMaxLogSize = 0x20000000;
constexpr uint32_t kInitDefaultLevel = 3;
// How long the shutdown waits for the writer to hand on the reports made
// before it (an application's report callback that blocks longer loses
// the rest, rather than holding the shutdown).
constexpr unsigned long kExitReportFlushMs = 2000;

// Under the engine lock held exclusive.
int32_t g_init_reference_count = 0;
OxeFamilyTeardown g_init_family_teardown;


uint32_t ValidCpuOptimization(uint32_t value) {
  switch (value) {
    case 0: case 1: case 2: case 4: case 8: case 16:
      return value;
    default:
      return 0;
  }
}

template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
  const size_t length = strnlen(src, N - 1);
  memcpy(dst, src, length);
  dst[length] = '\0';
}

// Releases what start-up built, in the teardown's order.
void ReleaseEngineObjects() {
  OxeEngineObjects& o = OxeObjects();
  if (o.capture != nullptr) o.capture->Release();
  if (o.render != nullptr) o.render->Release();
  if (o.codec != nullptr) o.codec->Release();
  if (o.image != nullptr) o.image->Release();
  if (o.file != nullptr) o.file->Release();
  if (o.base != nullptr) o.base->Release();
  o.capture = nullptr, o.render = nullptr, o.codec = nullptr;
  o.image = nullptr, o.file = nullptr, o.base = nullptr;
}

void DeleteReportCallback() {
  OxeEngineObjects& o = OxeObjects();
  Trace::SetTraceReportCallback(nullptr);
  if (o.report != nullptr) {
    o.report->report().Set(0, nullptr);
    o.report->report_with_args().Set(0, nullptr);
    delete o.report;
    o.report = nullptr;
  }
}

// Builds the engine object and its interfaces (start-up steps 14 to 19).
int32_t BuildEngine(const OXE_V_INIT_PARAMS& local, bool log_dir_canonical,
                    const char* canonical_log_dir) {
  OxeEngineObjects& o = OxeObjects();
  o.engine = VideoEngine::Create();
  if (o.engine == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "VideoEngine::Create() failed!");
    return -1;
  }
  Trace::SetTraceDirectory(log_dir_canonical ? canonical_log_dir : local.szLogDirectory);
  o.base = ViEBase::GetInterface(o.engine);
  if (o.base == nullptr || o.base->Init() != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "ViEBase::GetInterface() failed!");
    return -1;
  }
  if ((o.capture = ViECapture::GetInterface(o.engine)) == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "ViECapture::GetInterface() failed!");
    return -1;
  }
  if ((o.render = ViERender::GetInterface(o.engine)) == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "ViERender::GetInterface() failed!");
    return -1;
  }
  if ((o.codec = ViECodec::GetInterface(o.engine)) == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "ViECodec::GetInterface() failed!");
    return -1;
  }
  if ((o.image = ViEImageProcess::GetInterface(o.engine)) == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "ViEImageProcess::GetInterface() failed!");
    return -1;
  }
  if ((o.file = ViEFile::GetInterface(o.engine)) == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "ViEFile::GetInterface() failed!");
    return -1;
  }
  o.report = new (std::nothrow) TraceReportCallbackImpl();
  if (o.report == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Malloc memory for TraceReportCallbackImpl failed!");
    return -1;
  }
  if (Trace::SetTraceReportCallback(o.report) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Register TraceReportCallback failed!");
    return -1;
  }
  if (Trace::SetTraceKeyLogCB(&OxeKeyLogCallback()) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Register TraceKeyLogCBImpl failed!");
    return -1;
  }
  return 0;
}

void UndoFailedStart() {
  OxeEngineObjects& o = OxeObjects();
  ReleaseEngineObjects();
  if (o.engine != nullptr) {
    VideoEngine::Delete(o.engine);
    o.engine = nullptr;
  }
  DeleteReportCallback();
  Trace::SetTraceKeyLogCB(nullptr);
  Trace::SetTraceCallback(nullptr);
  OxeLogFiles::Instance().CloseAll();
  // A failed start leaves no algorithm state behind for the next one.
  VideoProcessingModule::ResetAlgoState();
}

void TraceStartRecord(const OXE_V_INIT_PARAMS& caller, int64_t before_ms, int64_t trace_ms,
                      int64_t set_ms) {
  Trace::TraceFxnIn("OXE_V_Engine_Init");
  Trace::TraceApiIn(1, "%-37s%u", "bEnableOnlineDebug", caller.bEnableOnlineDebug);
  Trace::TraceApiIn(0, "%-37s%u", "eLogLevel", caller.eLogLevel);
  Trace::TraceApiIn(0, "%-37s%u", "uiCpuLoadOptimization", caller.uiCpuLoadOptimization);
  Trace::TraceApiIn(0, "%-37s%u", "uiCpuLoadThreshold", caller.uiCpuLoadThreshold);
  Trace::TraceApiIn(0, "%-37s%u", "uiLogSize", caller.uiLogSize);
  Trace::TraceApiIn(0, "%-37s%u", "bEnableAutoTestLog", caller.bEnableAutoTestLog);
  char version[sizeof(caller.appVersion) + 1] = {};
  memcpy(version, caller.appVersion, sizeof(caller.appVersion));
  Trace::TraceApiIn(0, "%-37s%s", "appVersion", version);
  Trace::TraceApiIn(0, "%-37s%lld", "CreateTrace before time", static_cast<long long>(before_ms));
  Trace::TraceApiIn(0, "%-37s%lld", "CreateTrace time", static_cast<long long>(trace_ms));
  Trace::TraceApiIn(0, "%-37s%lld", "SetInitParam time", static_cast<long long>(set_ms));
}

void TraceStartResult(const OXE_V_INIT_PARAMS& local) {
  Trace::TraceApiConf(1, "%-37s%u", "bEnableOnlineDebug", local.bEnableOnlineDebug);
  Trace::TraceApiConf(0, "%-37s%u", "eLogLevel", local.eLogLevel);
  Trace::TraceApiConf(0, "%-37s%u", "uiCpuLoadOptimization", local.uiCpuLoadOptimization);
  Trace::TraceApiConf(0, "%-37s%u", "uiCpuLoadThreshold", local.uiCpuLoadThreshold);
  Trace::TraceApiConf(0, "%-37s%u", "uiLogSize", local.uiLogSize);
  Trace::TraceApiConf(0, "%-37s%u", "bEnableAutoTestLog", local.bEnableAutoTestLog);
  Trace::TraceApiOut(1, "%-37s%s %s %s", "OS and version", "OXE Video iOS Zorvia ",
                     "LOG-Zorvia Video BUSINESS 1.2.3.B010", "Aug 31 2026, 10:09:30");
  Trace::TraceFxnOut("OXE_V_Engine_Init");
}

int32_t ExitInternal();

// Start-up and teardown run one at a time. The teardown holds this, and
// not the engine lock, while it ends the channels: their threads may be in
// a callback into the application that calls the engine, and the engine
// lock held exclusive would keep that call, and so the teardown waiting for
// it, from ever ending.
std::mutex& LifeCycleMutex() {
  static std::mutex mutex;
  return mutex;
}

int32_t EngineExit(const char* name, bool reset_algorithms) {
  Trace::TraceFxnIn(name);
  if (rtc_thread::InsideCallOut()) {
    // A callback of the engine's own is on this thread's stack: the
    // teardown would wait for the very delivery it is called from (and
    // free what that delivery runs in). The application shuts down from
    // its own thread; nothing is changed here.
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "called from inside a callback of the engine");
    Trace::TraceFxnOut(name);
    return OXE_V_ERR_IN_CALLBACK;
  }
  if (!OxeEngineInitialized()) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE Video Engine is not inited!");
    Trace::TraceFxnOut(name);
    return OXE_V_ERR_NOT_INITED;
  }
  std::lock_guard<std::mutex> life_cycle(LifeCycleMutex());
  {
    WriteLockScoped engine(*OxeFrameLock(OxeLock::kEngine));
    if (!OxeEngineInitialized()) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE Video Engine is not inited!");
      Trace::TraceFxnOut(name);
      return OXE_V_ERR_NOT_INITED;
    }
    if (g_init_reference_count > 0) {
      --g_init_reference_count;
    }
    Trace::TraceApiOut(1, "%-37s%d", "iReferenceCount", g_init_reference_count);
    if (g_init_reference_count >= 1) {
      return OXE_V_OK;
    }
    // No flat function that locks is running now, and from here every one
    // answers "not initialised": the teardown owns the tables.
    OxeSetEnding();
  }
  const int32_t result = ExitInternal();
  // The light exit keeps what the algorithm initialisation loaded (models,
  // resources) for the next start; the full exit lets it go.
  if (reset_algorithms) VideoProcessingModule::ResetAlgoState();
  Trace::TraceFxnOut(name);
  return result;
}

// Ends every channel of one table with `step`; failures are traced and the
// teardown goes on.
void EndTable(OxeTable table, int32_t (*step)(OXE_V_HANDLE), const char* failure,
              bool clear_slot, int32_t* result) {
  if (step == nullptr) {
    return;
  }
  int32_t count = 0;
  OXE_V_HANDLE* slots = OxeHandleTable(table, &count);
  for (int32_t i = 0; i < count; ++i) {
    if (slots[i] == nullptr) continue;
    const int32_t code = step(slots[i]);
    if (code != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, failure, i, slots[i]);
      *result = code;
    } else if (clear_slot) {
      OxeStoreHandle(table, i, nullptr);
    }
  }
}

// Runs on the thread that marked the engine as ending, with no engine lock
// held (see LifeCycleMutex).
int32_t ExitInternal() {
  if (!OxeEngineEnding()) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE Video Engine is not inited!");
    return OXE_V_ERR_NOT_INITED;
  }
  // A deletion that took its channel out before the engine began ending
  // still uses the engine's objects; its callbacks' calls are refused now,
  // so it ends.
  OxeWaitForDeletions();
  // What calls made inside callbacks left (waits, releases, teardowns) is
  // made before the engine's objects go; the thread itself ends with the
  // teardown below.
  CallOutCompletions::Finish();
  int32_t result = 0;
  const OxeFamilyTeardown& f = g_init_family_teardown;
  EndTable(OxeTable::kCapture, f.delete_capture,
           "Delete capture channel failed, ChannelID=%d, handle=0x%p!", true, &result);
  EndTable(OxeTable::kDecoder, f.stop_decoder,
           "DecoderChannel_Stop_Internal failed, ChannelID=%d, handle=0x%p!", false, &result);
  EndTable(OxeTable::kEncoder, f.stop_encoder,
           "EncoderChannel_Stop_Internal failed, ChannelID=%d, handle=0x%p!", false, &result);
  EndTable(OxeTable::kDecoder, f.delete_decoder,
           "Delete decoder channel failed, ChannelID=%d, handle=0x%p!", true, &result);
  EndTable(OxeTable::kEncoder, f.delete_encoder,
           "Delete encoder channel failed, ChannelID=%d, handle=0x%p!", true, &result);
  EndTable(OxeTable::kRender, f.delete_render,
           "Delete Render channel failed, ChannelID=%d, handle=0x%p!", true, &result);
  // A deletion above made inside a call out (the engine may be ended from
  // a callback's thread) leaves its waits and its channel's release to the
  // completion thread: they are made before the engine's objects go, which
  // the release still uses.
  CallOutCompletions::Finish();
  const bool family_failed = result != 0;
  OxeEngineCallbacksRemove();
  ReleaseEngineObjects();
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "--> OXE_VideoEngine exit OK");
  OxeEngineObjects& o = OxeObjects();
  if (!VideoEngine::Delete(o.engine)) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "VideoEngine::Delete() failed!");
    result = -1;
  }
  if (family_failed) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE_VideoEngine exit failed!");
  }
  // Reports the engine made before it ended reach the application before
  // its report callback leaves the trace (the writer may not have come to
  // them yet).
  (void)TraceImpl::Instance()->FlushReports(kExitReportFlushMs);
  DeleteReportCallback();
  OxeKeyLogCallback().slot().Set(0, nullptr);
  // The writer thread ends with the engine; the lines traced so far go to
  // the files before they close, and then the engine's callbacks leave the
  // trace, so no line reopens a file of a stopped engine.
  Trace::StopTrace();
  TraceImpl::Instance()->DeliverPending();
  Trace::SetTraceCallback(nullptr);
  Trace::SetTraceKeyLogCB(nullptr);
  OxeLogFiles::Instance().CloseAll();
  CallOutCompletions::Finish();
  WriteLockScoped engine(*OxeFrameLock(OxeLock::kEngine));
  OxeSetInitialized(false);
  return result;
}

}  // namespace

void OxeSetFamilyTeardown(const OxeFamilyTeardown& steps) { g_init_family_teardown = steps; }

void OxeSetInitParam(OXE_V_INIT_PARAMS* params, bool reopen) {
  OxeEngineSettings& s = OxeSettings();
  s.cpu_load_threshold = params->uiCpuLoadThreshold;
  params->uiCpuLoadOptimization = ValidCpuOptimization(params->uiCpuLoadOptimization);
  s.cpu_load_optimization = params->uiCpuLoadOptimization;
  params->bEnableOnlineDebug = 0;
  s.enable_online_debug = 0;
  CopyText(s.ext_process_directory, params->szExtProcessDirectory);
  CopyText(s.app_version, params->appVersion);
  s.raw_log_size = params->uiLogSize;
  CopyText(s.log_directory, params->szLogDirectory);
  if (params->uiLogSize < kInitMinLogSize) params->uiLogSize = kInitMinLogSize;
  if (params->uiLogSize > kInitMaxLogSize) params->uiLogSize = kInitMaxLogSize;
  if (params->eLogLevel > 4) params->eLogLevel = kInitDefaultLevel;
  s.log_level = params->eLogLevel;
  const OxeLogBudget budget = OxeLogBudgetFor(params->eLogLevel, params->uiLogSize);
  if (params->eLogLevel == 0) params->uiLogSize = 0;
  OxeLogFiles::Instance().Configure(s.log_directory, budget, reopen);
  OxeSetCodecSwitches();
}

}  // namespace oxe_engine

using namespace oxe_engine;

extern "C" int32_t OXE_V_Engine_Init(OXE_V_INIT_PARAMS* pstInitParams) {
  // The start-up's stages are timed on the process clock: a duration read
  // from the wall clock would jump with every change of the date.
  const platform::os::Clock* clock = platform::os::Clock::Process();
  const int64_t start_ms = clock->NowMs();
  OXE_V_INIT_PARAMS local;
  memset(&local, 0, sizeof(local));
  if (pstInitParams == nullptr) {
    return OXE_V_ERR_BAD_PARAM;
  }
  // Start-up takes the engine lock exclusive, which the thread of a
  // callback may hold shared (a decoder's hook inside the caller's input):
  // refused there as the shutdown is.
  if (rtc_thread::InsideCallOut()) return OXE_V_ERR_IN_CALLBACK;
  if (!OxeCreateFrameLocks()) {
    return OXE_V_ERR_BAD_PARAM;
  }
  std::lock_guard<std::mutex> life_cycle(LifeCycleMutex());
  WriteLockScoped engine(*OxeFrameLock(OxeLock::kEngine));
  ++g_init_reference_count;
  if (OxeEngineInitialized()) {
    return OXE_V_OK;
  }
  memcpy(&local, pstInitParams, sizeof(local));
  // Texts of the caller's record need not be terminated.
  local.szLogDirectory[sizeof(local.szLogDirectory) - 1] = '\0';
  local.szExtProcessDirectory[sizeof(local.szExtProcessDirectory) - 1] = '\0';
  local.appVersion[sizeof(local.appVersion) - 1] = '\0';
  char canonical[1024];
  if (OXE_RealPath(canonical, sizeof(local.szExtProcessDirectory), local.szExtProcessDirectory) !=
      0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE_RealPath szExtProcessDirectory failed");
  } else {
    CopyText(local.szExtProcessDirectory, canonical);
  }
  char canonical_log[sizeof(local.szLogDirectory)] = {};
  const bool log_canonical =
      OXE_RealPath(canonical_log, sizeof(canonical_log), local.szLogDirectory) == 0;
  if (!log_canonical) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "checkPath(CANONICAL_FILEPATH) failed");
  } else {
    (void)access(canonical_log, R_OK);
  }
  OxeClearEngineState();
  OxeSetAutoTestLog(local.bEnableAutoTestLog);
  const int64_t before_trace_ms = clock->NowMs() - start_ms;
  const int64_t trace_start_ms = clock->NowMs();
  Trace::CreateTrace();
  const int64_t trace_ms = clock->NowMs() - trace_start_ms;
  const int64_t set_start_ms = clock->NowMs();
  OxeSetInitParam(&local, false);
  const int64_t set_ms = clock->NowMs() - set_start_ms;
  if (Trace::SetTraceCallback(&OxeLogLineCallback()) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Register internal trace callback failed!");
    UndoFailedStart();
    return OXE_V_ERR_FAILED;
  }
  Trace::SetLevel(static_cast<int32_t>(local.eLogLevel));
  TraceStartRecord(*pstInitParams, before_trace_ms, trace_ms, set_ms);
  if (BuildEngine(local, log_canonical, canonical_log) != 0) {
    UndoFailedStart();
    return OXE_V_ERR_FAILED;
  }
  OxeSetInitialized(true);
  TraceStartResult(local);
  return OXE_V_OK;
}

extern "C" int32_t OXE_V_Engine_Exit(void) { return EngineExit("OXE_V_Engine_Exit", true); }

extern "C" int32_t OXE_V_Engine_Exit_Light(void) {
  return EngineExit("OXE_V_Engine_Exit_Light", false);
}
