// The engine's events to its caller: one registered function receives every
// notification record {id, data} on the engine thread that raised it. On top
// of it, operations reports (a report id and a JSON text, notification 40)
// and the device error-code report (notification 33, one per change of a
// device's state, with the operating system's codes mapped to the engine's).
#ifndef AUDIO_ENGINE_ENGINE_OXE_NOTIFY_H
#define AUDIO_ENGINE_ENGINE_OXE_NOTIFY_H

#include <stdint.h>

#include "audio_engine/utility/oxe_json.h"
#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_NOTIFY_VOLUME 2
#define OXE_NOTIFY_DEVICE_ERROR 33
#define OXE_NOTIFY_OPS_REPORT 40
#define OXE_OPS_REPORT_MAX_TEXT 5120

#define OXE_OPS_MIC_VOLUME_SCALE 5000
#define OXE_OPS_HOWLING 5001
#define OXE_OPS_AEC_DELAY 5012
#define OXE_OPS_AEC_HEADSET 5013

// Device error codes.
#define OXE_DEVERR_GENERIC 0x2011
#define OXE_DEVERR_ACT 0x2020
#define OXE_DEVERR_PRI 0x2021

// What the registered function receives (16 bytes).
typedef struct OXE_NotifyRecord {
  int32_t iEventId;
  int32_t iReserved;
  void* pData;  // null for events without data
} OXE_NotifyRecord;
typedef int32_t (*OXE_NotifyFunc)(OXE_NotifyRecord* record);

// Data of notification 40.
typedef struct OXE_OpsReportData {
  const char* pszEventId;  // the report id in decimal
  const char* pszJson;
} OXE_OpsReportData;

// Data of notification 33.
typedef struct OXE_DeviceErrorData {
  int32_t iCode;    // 0 when the device runs
  int32_t iDevice;  // 0 playout, 1 capture
} OXE_DeviceErrorData;

// 1 for a null function; else stores it, 0.
int32_t OXE_Notify_CallBack_Register(OXE_NotifyFunc function);
// The API's registration: -1 with last error 5 before OXE_Init or 2 for null.
RTC_EXPORT int32_t OXE_NotifyCallBack_Register(OXE_NotifyFunc function);
// Raises `id` with `data` (notification 2 takes a float volume and carries
// one byte: the volume x 100).
void OXE_Notify(int32_t id, void* data);
void OXE_NotifyCallBack_Remove(void);

// Prints `object` and raises notification 40; the caller keeps the object.
// 0, or -1 when the report could not be made or was longer than 5120.
int32_t OXE_OpsReportCallBack(int32_t reportId, const OXEJson* object);
void OXE_OpsReport_MicVolumeScale(float scale);
// Report 5001.
void OXE_OpsReport_Howling(int32_t direction, int32_t aiDetect);

void DeviceNotifyIosCoreAudioErrCodeInit(void);
// Replaces the (system code, engine code) pairs; both devices report next.
void DeviceNotifyUpdate(const int32_t (*pairs)[2], int32_t count);
void DeviceNotifyRelease(void);
void DeviceNotifySetSysApiReslut(int32_t device, int32_t code, int32_t* out);
void DeviceNotifySetErrCode(int32_t device, int32_t code);
// `failed` 0: the device runs; 1: it failed. Raises 33 on a change.
void DeviceNotifyErrCodeReport(int32_t device, int32_t failed);

// The devices of notification 33 and of the error-code calls above. The
// device layer numbers its directions differently (capture 1, render 2):
// DeviceNotifyDeviceOf maps one of those to the device here, -1 otherwise.
#define OXE_NTF_DEV_PLAYOUT 0
#define OXE_NTF_DEV_CAPTURE 1
int32_t DeviceNotifyDeviceOf(int32_t ioDirection);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_ENGINE_OXE_NOTIFY_H
