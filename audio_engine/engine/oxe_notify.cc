/*
 * Delivers engine events to one application function, and turns audio device results into error
 * notices that are sent only when something changes. OXE_Notify is the single way out: operations
 * reports are packed as JSON text and device notices as a small struct, and both reach the
 * registered function on the calling thread. On the device side, a platform code is first
 * translated through a replaceable pair table and stored per device; a later success or failure
 * report then reads that stored code. The function pointer, the per-device codes and states and
 * the pair count are atomics, with no lock around them.
 */
#include "audio_engine/engine/oxe_notify.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <new>

#include "audio_engine/device/oxe_audio_device_defs.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/engine/oxe_voice_engine_internal.h"
#include "audio_engine/utility/oxe_log.h"

namespace {

constexpr int32_t kNtfDevices = 2;
constexpr int32_t kNtfStateFailed = 0;
constexpr int32_t kNtfStateRunning = 1;
// Differs from both reportable states, so the first report after start-up or a reset goes out
// whether it is success or failure.
constexpr int32_t kNtfStateUnreported = 2;
// Ample for any int32_t in decimal: "-2147483648" takes 11 characters plus the terminator.
constexpr size_t kNtfIdText = 17;
constexpr int32_t kNtfSysAct = 560030580;  // '!act'
constexpr int32_t kNtfSysPri = 561017449;  // '!pri'
constexpr int32_t kNtfMaxPairs = 64;

std::atomic<OXE_NotifyFunc> g_ntfFunction{nullptr};
// Already translated engine codes, not platform codes; 0 means none stored, and a failure is then
// reported as OXE_DEVERR_GENERIC.
std::atomic<int32_t> g_ntfDeviceCode[kNtfDevices];
std::atomic<int32_t> g_ntfDeviceState[kNtfDevices] = {{kNtfStateUnreported},
                                                      {kNtfStateUnreported}};
int32_t g_ntfPairs[kNtfMaxPairs][2];
std::atomic<int32_t> g_ntfPairCount{0};

bool NtfDevice(int32_t device) { return device >= 0 && device < kNtfDevices; }

}  // namespace

// Replaces any earlier function. Null is refused with 1 and leaves the current one in place;
// clearing is done by OXE_NotifyCallBack_Remove.
int32_t OXE_Notify_CallBack_Register(OXE_NotifyFunc function) {
  if (function == nullptr) return 1;
  g_ntfFunction.store(function);
  return 0;
}

int32_t OXE_NotifyCallBack_Register(OXE_NotifyFunc function) {
  static const char kName[] = "OXE_NotifyCallBack_Register";
  OXE_LOG_FN(OXE_LOG_MEDIAENGINE, OXE_LOG_API, kName, "--> OXE_NotifyCallBack_Register");
  if (OXE_Engine_GetState() != OXE_STATE_INITED) {
    return OXE_Engine_ReportError(OXE_ERR_UNINITIALIZE, kName,
                                  "OXE_NotifyCallBack_Register---OXE UnInitialize");
  }
  if (function == nullptr) {
    return OXE_Engine_ReportError(OXE_ERR_INVALPARAM, kName,
                                  "OXE_NotifyCallBack_Register---INVALID PARAM");
  }
  OXE_Notify_CallBack_Register(function);
  OXE_LOG_FN(OXE_LOG_MEDIAENGINE, OXE_LOG_API, kName, "<-- OXE_NotifyCallBack_Register ");
  OXE_Engine_SetLastError(0);
  return 0;
}

// Does nothing when no function is registered. The record lives on this stack frame, so the
// receiver must copy whatever it wants to keep after returning.
void OXE_Notify(int32_t id, void* data) {
  const OXE_NotifyFunc function = g_ntfFunction.load();
  if (function == nullptr) return;
  OXE_NotifyRecord record = {id, 0, data};
  int8_t volume = 0;
  if (id == OXE_NOTIFY_VOLUME && data != nullptr) {
    // The float is scaled to a whole percentage and truncated: 0.5 arrives as the int8_t value 50,
    // so the receiver reads one byte here, not a float.
    volume = static_cast<int8_t>(*static_cast<const float*>(data) * 100.0f);
    record.pData = &volume;
  }
  function(&record);
}

void OXE_NotifyCallBack_Remove(void) { g_ntfFunction.store(nullptr); }

// Returns 0 once the text has been handed to OXE_Notify, even if no function is registered. The
// caller keeps ownership of the object; the printed text is freed here on every path.
int32_t OXE_OpsReportCallBack(int32_t reportId, const OXEJson* object) {
  if (object == nullptr) {
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR, "OXE_OpsReportCallBack---fail: param is null");
    return -1;
  }
  char* text = OXEJsonPrint(object);
  if (text == nullptr) {
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR,
            "OXE_OpsReportCallBack---fail: args can't convert to json format string");
    return -1;
  }
  // Text of exactly the limit still passes.
  if (strlen(text) > OXE_OPS_REPORT_MAX_TEXT) {
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR, "OXE_OpsReportCallBack---fail: args length is more than limit");
    OXEJsonFreeText(text);
    return -1;
  }
  char id[kNtfIdText];
  if (snprintf(id, sizeof(id), "%d", reportId) <= 0) {
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR,
            "OXE_OpsReportCallBack---fail: eventid can't convert to string type");
    OXEJsonFreeText(text);
    return -1;
  }
  OXE_OpsReportData data = {id, text};
  // The text must stay allocated until this returns, because the data holds only pointers to it.
  OXE_Notify(OXE_NOTIFY_OPS_REPORT, &data);
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "OXE_OpsReportCallBack---success:[%s]", text);
  OXEJsonFreeText(text);
  return 0;
}

void OXE_OpsReport_MicVolumeScale(float scale) {
  OXEJson* object = OXEJsonCreateObject();
  OXEJsonAddItemToObject(object, "description", OXEJsonCreateString("modify mic volumescale"));
  OXEJsonAddItemToObject(object, "volumeScale", OXEJsonCreateFloatNumber(scale));
  OXE_OpsReportCallBack(OXE_OPS_MIC_VOLUME_SCALE, object);
  OXEJsonDelete(object);
}

void OXE_OpsReport_Howling(int32_t direction, int32_t aiDetect) {
  OXEJson* object = OXEJsonCreateObject();
  OXEJsonAddItemToObject(object, "description", OXEJsonCreateString("howling report"));
  OXEJsonAddItemToObject(object, "direction", OXEJsonCreateNumber(direction));
  OXEJsonAddItemToObject(object, "isAIDetect", OXEJsonCreateNumber(aiDetect));
  OXE_OpsReportCallBack(OXE_OPS_HOWLING, object);
  OXEJsonDelete(object);
}

// Replaces the whole table and keeps at most the first 64 pairs; null or an empty list leaves the
// old table untouched.
void DeviceNotifyUpdate(const int32_t (*pairs)[2], int32_t count) {
  if (pairs == nullptr || count <= 0) return;
  const int32_t n = count < kNtfMaxPairs ? count : kNtfMaxPairs;
  // Dropping the count to 0 before the copy makes a lookup that begins meanwhile find no pairs and
  // settle for the generic code.
  g_ntfPairCount.store(0);
  memcpy(g_ntfPairs, pairs, sizeof(g_ntfPairs[0]) * static_cast<size_t>(n));
  g_ntfPairCount.store(n);
  for (auto& state : g_ntfDeviceState) state.store(kNtfStateUnreported);
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "listCount is %d", n);
}

void DeviceNotifyIosCoreAudioErrCodeInit(void) {
  static const int32_t kPairs[2][2] = {{kNtfSysAct, OXE_DEVERR_ACT}, {kNtfSysPri, OXE_DEVERR_PRI}};
  DeviceNotifyUpdate(kPairs, 2);
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "DeviceNotifyIosCoreAudioErrCodeInit");
}

// Stored codes and report states survive; later non-zero platform codes translate to the generic
// one.
void DeviceNotifyRelease(void) { g_ntfPairCount.store(0); }

// Code 0 clears the stored error and leaves *out unwritten, so a caller must initialise it.
void DeviceNotifySetSysApiReslut(int32_t device, int32_t code, int32_t* out) {
  if (!NtfDevice(device)) return;
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "DeviceNotifySetSysApiReslut api error code is %d  devtype is %d",
          code, device);
  int32_t engine = 0;
  if (code != 0) {
    engine = OXE_DEVERR_GENERIC;
    const int32_t count = g_ntfPairCount.load();
    // The scan runs to the end, so with duplicate platform codes the last pair wins.
    for (int32_t i = 0; i < count; ++i) {
      if (g_ntfPairs[i][0] == code) engine = g_ntfPairs[i][1];
    }
    if (out != nullptr) *out = engine;
  }
  g_ntfDeviceCode[device].store(engine);
  // Re-arms reporting: the next report is delivered even if it repeats the previous outcome.
  g_ntfDeviceState[device].store(kNtfStateUnreported);
}

// Stores an engine code without translation and, unlike DeviceNotifySetSysApiReslut, does not
// re-arm reporting.
void DeviceNotifySetErrCode(int32_t device, int32_t code) {
  if (NtfDevice(device)) g_ntfDeviceCode[device].store(code);
}

void DeviceNotifyErrCodeReport(int32_t device, int32_t failed) {
  if (!NtfDevice(device)) return;
  const int32_t state = failed != 0 ? kNtfStateFailed : kNtfStateRunning;
  // Exchange tests and updates in one step, so two threads reporting the same state yield one
  // notice. Failure, failure, success gives two notices: the second failure finds state 0 already
  // set.
  if (g_ntfDeviceState[device].exchange(state) == state) return;
  OXE_DeviceErrorData data = {0, device};
  if (state == kNtfStateRunning) {
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "DeviceNotifyErrCodeReport---steam success callback %d", device);
  } else {
    const int32_t code = g_ntfDeviceCode[device].load();
    data.iCode = code != 0 ? code : OXE_DEVERR_GENERIC;
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR,
            "DeviceNotifyErrCodeReport---fail callback---code is %d----devtype---is---%d", data.iCode,
            device);
  }
  OXE_Notify(OXE_NOTIFY_DEVICE_ERROR, &data);
}

// The -1 for other directions can be passed straight on, since the functions taking a device
// ignore indexes outside 0 and 1.
int32_t DeviceNotifyDeviceOf(int32_t ioDirection) {
  if (ioDirection == OXE_DEV_CAPTURE) return OXE_NTF_DEV_CAPTURE;
  if (ioDirection == OXE_DEV_RENDER) return OXE_NTF_DEV_PLAYOUT;
  return -1;
}
