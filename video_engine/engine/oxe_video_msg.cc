// Message and data-hook registration: OXE_V_Engine_SetMsgCallback and
// OXE_V_DFX_SetHookCallback dispatch by type, each type under the lock of
// the family it belongs to. The engine-wide types are served here; the
// channel types are checked against their family's handle table and then
// handed to the family's registering function.
#include <cstring>
#include <map>
#include <mutex>

#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_engine_internal.h"
#include "video_engine/engine/oxe_video_hook_callback.h"
#include "video_engine/engine/oxe_video_msg_registry.h"
#include "video_engine/engine/oxe_video_trace_callbacks.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

namespace {

enum MsgNullHandle : int32_t { kMsgHandleNeeded = 0, kMsgHandleOptional = 1 };

struct MsgTypeRow {
  uint32_t type;
  OxeLock family;
  int32_t null_handle;
  OxeTable table;  // the handle's family (when one is needed)
};

constexpr MsgTypeRow kMsgTypes[] = {
    {100, OxeLock::kCapture, kMsgHandleOptional, OxeTable::kCapture},
    {101, OxeLock::kCapture, kMsgHandleNeeded, OxeTable::kCapture},
    {102, OxeLock::kGeneral, kMsgHandleOptional, OxeTable::kCapture},
    {103, OxeLock::kCapture, kMsgHandleOptional, OxeTable::kCapture},
    {104, OxeLock::kCapture, kMsgHandleNeeded, OxeTable::kCapture},
    {105, OxeLock::kCapture, kMsgHandleOptional, OxeTable::kCapture},
    {300, OxeLock::kEncoder, kMsgHandleNeeded, OxeTable::kEncoder},
    {302, OxeLock::kEncoder, kMsgHandleNeeded, OxeTable::kEncoder},
    {303, OxeLock::kEncoder, kMsgHandleNeeded, OxeTable::kEncoder},
    {304, OxeLock::kEncoder, kMsgHandleOptional, OxeTable::kEncoder},
    {305, OxeLock::kDecoder, kMsgHandleNeeded, OxeTable::kDecoder},
    {400, OxeLock::kDecoder, kMsgHandleNeeded, OxeTable::kDecoder},
    {401, OxeLock::kDecoder, kMsgHandleNeeded, OxeTable::kDecoder},
    {407, OxeLock::kDecoder, kMsgHandleNeeded, OxeTable::kDecoder},
    {410, OxeLock::kDecoder, kMsgHandleNeeded, OxeTable::kDecoder},
    {412, OxeLock::kDecoder, kMsgHandleNeeded, OxeTable::kDecoder},
    {415, OxeLock::kDecoder, kMsgHandleOptional, OxeTable::kDecoder},
    {500, OxeLock::kRender, kMsgHandleNeeded, OxeTable::kRender},
    {501, OxeLock::kRender, kMsgHandleNeeded, OxeTable::kRender},
    {502, OxeLock::kRender, kMsgHandleNeeded, OxeTable::kRender},
    {600, OxeLock::kRecorder, kMsgHandleNeeded, OxeTable::kDecoder},
    {609, OxeLock::kRecorder, kMsgHandleNeeded, OxeTable::kDecoder},
    {630, OxeLock::kAlgorithm, kMsgHandleOptional, OxeTable::kCapture},
    {631, OxeLock::kAlgorithm, kMsgHandleOptional, OxeTable::kCapture},
    {700, OxeLock::kGeneral, kMsgHandleOptional, OxeTable::kCapture},
    {701, OxeLock::kGeneral, kMsgHandleOptional, OxeTable::kCapture},
    {702, OxeLock::kGeneral, kMsgHandleOptional, OxeTable::kCapture},
};

const MsgTypeRow* FindMsgType(uint32_t type) {
  for (const MsgTypeRow& row : kMsgTypes) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

// The engine-wide slot of message type 102 (under the first process mutex).
uint64_t g_msg_102_user = 0;
OXE_V_MSG_CALLBACK g_msg_102_fn = nullptr;

// The families' registrations the dispatch serves.
OxeRegistry DefaultRegistry() {
  OxeRegistry registry;
  registry.msg[OXE_V_MSG_HARD_ENCODER_ERROR] = &EncoderChannel_RegisterEventMsg;
  registry.msg[OXE_V_MSG_ENCODER_MOTION] = &EncoderChannel_RegisterEventMsg;
  registry.msg[OXE_V_MSG_DECODE_SIZE_CHANGED] = &DecoderChannel_RegisterEventMsg;
  registry.msg[OXE_V_MSG_IDR_REQUEST] = &DecoderChannel_RegisterEventMsg;
  registry.msg[OXE_V_MSG_CAMERA_CHANGED] = &Engine_RegisterCameraChangeMsg;
  for (uint32_t type : {OXE_V_MSG_CAMERA_FIRSTFRAME, OXE_V_MSG_CAPTURE_FAIL,
                        OXE_V_MSG_CAMERA_EXPOSURE, OXE_V_MSG_CAPTURE_FAIL_V2, OXE_V_MSG_UP_RESAMPLE,
                        OXE_V_MSG_HARD_DECODE_ERROR, OXE_V_MSG_DECODE_FREEZE,
                        OXE_V_MSG_DECODE_PT_CHANGED, OXE_V_MSG_RECV_KEY_FRAME,
                        OXE_V_MSG_DECODE_SUPER_FAILED, OXE_V_MSG_BP_RESULT,
                        OXE_V_MSG_AI_ABILITY}) {
    registry.msg[type] = &OxeRegisterChannelMsg;
  }
  registry.msg[OXE_V_MSG_RENDER_SIZE_CHANGED] = &RenderChannel_RegisterEventMsg;
  registry.msg[OXE_V_MSG_RENDER_FAIL] = &RenderChannel_RegisterEventMsg;
  registry.msg[OXE_V_MSG_RENDER_DOWNGRADE] = &RenderChannel_RegisterEventMsg;
  registry.hook[9] = &RenderChannel_RegisterDataHook;
  registry.hook[10] = &RenderChannel_RegisterDataHook;
  for (uint32_t pid : {4u, 5u, 6u, 7u, 8u, 13u, 14u, 16u}) {
    registry.hook[pid] = &DecoderChannel_RegisterDataHook;
  }
  for (uint32_t pid : {1u, 2u, 3u, 11u, 12u, 15u}) {
    registry.hook[pid] = &OxeRegisterChannelHook;
  }
  return registry;
}

OxeRegistry g_msg_registry = DefaultRegistry();

void ReportBuild(void*) {
  ReportOpsMsg("BUILD_TIME_TAG", "%s %s %s", "Aug 31 2026", "10:09:30", "v6a");
  ReportOpsWithCount("", 0, 4018, 0, 0, 0, 0, "build time:%s %s %s", "Aug 31 2026", "10:09:30",
                     "v6a");
}

int32_t RegisterReport(uint32_t type, uint64_t user, OXE_V_MSG_CALLBACK fn) {
  TraceReportCallbackImpl* report = OxeObjects().report;
  if (type == OXE_V_MSG_KEY_LOG) {
    OxeKeyLogCallback().slot().Set(user, fn);
    return 0;
  }
  if (report == nullptr) {
    return OXE_V_ERR_NOT_INITED;
  }
  if (type == OXE_V_MSG_LOG_REPORT_WITH_ARGS) {
    report->report_with_args().Set(user, fn);
    return 0;
  }
  report->report().Set(user, fn);
  // The build's report is made once the general lock is released: the
  // report itself is only queued (the trace's writer hands it on), but the
  // replaced callback's wait belongs before it, so the new callback is the
  // one that gets it.
  DeferredGateWaits::ReleaseAfterWaits(&ReportBuild, nullptr);
  return 0;
}

int32_t StoreEngineCallback(uint64_t user, OXE_V_MSG_CALLBACK fn) {
  pthread_mutex_lock(OxeProcessMutex());
  g_msg_102_user = user;
  g_msg_102_fn = fn;
  pthread_mutex_unlock(OxeProcessMutex());
  return 0;
}

// The application's hardware-codec update callbacks answer an int; the
// codec list calls procedures without a result. The list is given this
// adapter, which calls each user's callback through its own type.
std::mutex g_hard_codec_update_mutex;
std::map<uint64_t, OXE_V_MSG_CALLBACK> g_hard_codec_update_fns;

void HardCodecUpdateAdapter(uint64_t user, uint32_t type, void* payload) {
  OXE_V_MSG_CALLBACK fn = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_hard_codec_update_mutex);
    auto found = g_hard_codec_update_fns.find(user);
    if (found != g_hard_codec_update_fns.end()) fn = found->second;
  }
  if (fn == nullptr) return;
  rtc_thread::CallOutMark mark;
  fn(user, type, payload);
}

int32_t RegisterHardCodecUpdate(uint64_t user, OXE_V_MSG_CALLBACK fn) {
  ViECodec* codec = OxeCodec();
  if (codec == nullptr) return OXE_V_ERR_NOT_INITED;
  {
    std::lock_guard<std::mutex> hold(g_hard_codec_update_mutex);
    if (fn != nullptr) {
      g_hard_codec_update_fns[user] = fn;
    } else {
      g_hard_codec_update_fns.erase(user);
    }
  }
  return codec->RegisterHardCodecUpdateCB(user, fn != nullptr ? &HardCodecUpdateAdapter : nullptr);
}

int32_t RegisterMsg(const MsgTypeRow* row, uint32_t type, uint64_t user, OXE_V_HANDLE handle,
                    OXE_V_MSG_CALLBACK fn) {
  if (row == nullptr) {
    return OXE_V_ERR_BAD_PARAM;
  }
  switch (type) {
    case 102:
      return StoreEngineCallback(user, fn);
    case 600:
    case 609:
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
                 "AVI record function is not supported on mobile OS");
      return OXE_V_ERR_UNSUPPORTED;
    case 700:
    case 701:
    case 702:
      return RegisterReport(type, user, fn);
    case 304:
      return RegisterHardCodecUpdate(user, fn);
    default:
      break;
  }
  // A decoder registration always names its channel (415 accepts a null
  // handle only to fail in the channel check).
  if (row->null_handle == kMsgHandleNeeded || handle != nullptr ||
      row->family == OxeLock::kDecoder) {
    if (OxeFindHandle(row->table, handle) < 0) {
      return OXE_V_ERR_BAD_HANDLE;
    }
  }
  OxeMsgRegisterFn registering = g_msg_registry.msg[type % 1000];
  if (registering != nullptr) {
    return registering(type, user, handle, fn);
  }
  // A type whose family has no registration yet can hold no callback, so
  // removing one finds an empty slot (0, as every removal of an empty slot
  // answers); the engine's users remove theirs on the way out and must not
  // be stopped there.
  return fn == nullptr ? OXE_V_OK : OXE_V_ERR_UNSUPPORTED;
}

OxeLock HookFamily(uint32_t pid, bool* decoder_path) {
  *decoder_path = false;
  switch (pid) {
    case 4: case 5: case 6: case 7: case 8: case 13: case 14: case 16:
      *decoder_path = true;
      return OxeLock::kDecoder;
    case 0: case 1: case 11: case 12: case 15:
      return OxeLock::kCapture;
    case 3:
      return OxeLock::kEncoder;
    case 9: case 10:
      return OxeLock::kRender;
    default:
      return OxeLock::kAlgorithm;
  }
}

OxeTable HookTable(uint32_t pid) {
  switch (pid) {
    case 2: case 3: return OxeTable::kEncoder;
    case 9: case 10: return OxeTable::kRender;
    case 1: case 11: case 12: case 15: return OxeTable::kCapture;
    default: return OxeTable::kDecoder;
  }
}

}  // namespace

void OxeSetRegistry(const OxeRegistry& registry) { g_msg_registry = registry; }

bool OxeEngineCallback(uint64_t* user, OXE_V_MSG_CALLBACK* fn) {
  pthread_mutex_lock(OxeProcessMutex());
  *user = g_msg_102_user;
  *fn = g_msg_102_fn;
  pthread_mutex_unlock(OxeProcessMutex());
  return *fn != nullptr;
}

int32_t SetHookCallback(OXE_V_HANDLE handle, uint64_t user, uint32_t pid,
                        OXE_V_DATA_HOOK_CALLBACK fn) {
  if (pid == 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Notify ePID(%d) is not support!", pid);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (pid > 16) {
    return OXE_V_ERR_BAD_PARAM;
  }
  if (OxeFindHandle(HookTable(pid), handle) < 0) {
    return OXE_V_ERR_BAD_HANDLE;
  }
  OxeHookRegisterFn registering = g_msg_registry.hook[pid];
  return registering != nullptr ? registering(handle, user, pid, fn) : OXE_V_ERR_UNSUPPORTED;
}

}  // namespace oxe_engine

using namespace oxe_engine;

// Both registrations store the new callback under the family lock held
// exclusive, and the engine objects they reach leave their wait for a call
// of the replaced callback in flight to the scope opened first here: the
// wait is made once the locks are released (a callback in flight, on an
// engine thread that holds no frame lock, may call a function of the same
// family, which takes the family lock shared), and what the replaced
// callback uses is freed after it. Either returns once the replaced
// callback is not running on another thread.
extern "C" int32_t OXE_V_Engine_SetMsgCallback(uint64_t uiUserID, uint32_t eType,
                                               OXE_V_HANDLE hHandle, OXE_V_MSG_CALLBACK fxnMsg) {
  const char* name = "OXE_V_Engine_SetMsgCallback";
  DeferredGateWaits waits;
  const MsgTypeRow* row = FindMsgType(eType);
  const bool optional = row != nullptr && row->null_handle == kMsgHandleOptional;
  if (hHandle == nullptr && !optional) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "hHandle is NULL");
    return OXE_V_ERR_BAD_HANDLE;
  }
  const int32_t entered = OxeFrameEnter(name);
  if (entered != OXE_V_OK) {
    return entered;
  }
  const OxeLock family = row != nullptr ? row->family : OxeLock::kGeneral;
  OxeApiScope scope(family, OxeHold::kExclusive);
  if (scope.result() != OXE_V_OK) {
    if (OxeLocksCreated()) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE Video Engine is not inited!");
      Trace::TraceFxnOut(name);
    }
    return scope.result();
  }
  Trace::TraceApiIn(1, "%-37s%llu", "uiUserID", static_cast<unsigned long long>(uiUserID));
  Trace::TraceApiIn(0, "%-37s%u", "eType", eType);
  Trace::TraceApiIn(0, "%-37s0x%p", "hHandle", hHandle);
  Trace::TraceApiIn(0, "%-37s0x%p", "fxnMsg", reinterpret_cast<void*>(fxnMsg));
  const int32_t result = RegisterMsg(row, eType, uiUserID, hHandle, fxnMsg);
  if (result != OXE_V_OK) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Channel(0x%p) register notify(0x%p, type:%d) failed!",
               hHandle, reinterpret_cast<void*>(fxnMsg), eType);
    return result;
  }
  Trace::TraceFxnOut(name);
  return OXE_V_OK;
}

extern "C" int32_t OXE_V_DFX_SetHookCallback(OXE_V_HANDLE hHandle, uint64_t uiUserID,
                                             uint32_t ePID, OXE_V_DATA_HOOK_CALLBACK fxnHook) {
  const char* name = "OXE_V_DFX_SetHookCallback";
  DeferredGateWaits waits;
  if (hHandle == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "hHandle is NULL");
    return OXE_V_ERR_BAD_HANDLE;
  }
  Trace::TraceApiIn(1, "%-37s0x%p", "hHandle", hHandle);
  Trace::TraceApiIn(0, "%-37s%llu", "uiUserID", static_cast<unsigned long long>(uiUserID));
  Trace::TraceApiIn(0, "%-37s%u", "ePID", ePID);
  Trace::TraceApiIn(0, "%-37s0x%p", "fxnHook", reinterpret_cast<void*>(fxnHook));
  const int32_t entered = OxeFrameEnter(name);
  if (entered != OXE_V_OK) {
    return entered;
  }
  bool decoder_path = false;
  OxeApiScope scope(HookFamily(ePID, &decoder_path), OxeHold::kExclusive);
  if (scope.result() != OXE_V_OK) {
    return scope.result();
  }
  const int32_t result = SetHookCallback(hHandle, uiUserID, ePID, fxnHook);
  if (result != OXE_V_OK) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Channel(0x%p)  register  ePID(0x%p, type:%d) failed!", hHandle,
               reinterpret_cast<void*>(fxnHook), ePID);
    return result;
  }
  Trace::TraceFxnOut(name);
  return OXE_V_OK;
}

extern "C" int32_t OXE_V_Hook_Enable(void) {
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "OXE_V_Hook_Enable %d %d", 0, 0);
  return OXE_V_OK;
}
