/* Outer interface of the voice enhancement (QZ_VQE_ functions), the one the
 * audio engine's processing chains call. It checks its arguments, logs each
 * call, and forwards to the inner OXE_Vqe_ layer. Its own results are small
 * positive codes: 1 no instance or record, 2 bad sample rate, 5 missing
 * buffer, 6 and 9 bad switch values, 11 bad AI parameter record, 12 and 13
 * two core failures; every other result is the inner layer's.
 *
 * Typical order: OXE_Vqe_RegNotifyCallback, QZ_VQE_LogConfig,
 * QZ_VQE_CreateHandle, QZ_VQE_GetVersion, QZ_VQE_Init,
 * QZ_VQE_SetScenarioType, then QZ_VQE_Apply every 10 ms frame, setters
 * between frames, QZ_VQE_Flush_Cache, QZ_VQE_Destroy. */
#ifndef VOICE_ENHANCE_SCHEDULE_QZ_VQE_API_H
#define VOICE_ENHANCE_SCHEDULE_QZ_VQE_API_H

#include <stdint.h>

#include "platform/rtc_export.h"
#include "voice_enhance/schedule/oxe_vqe_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An AI parameter block as the caller hands it over: aiType 1 noise
 * reduction model, 2 VAD, 3 howling networks; a version word of four bytes
 * then the body. */
typedef struct QZ_VQE_AIParams {
  int16_t aiType;
  const uint8_t* buffer;
  int32_t buffLen;
} QZ_VQE_AIParams;

/* Packs QZ_VQE_Init's configuration word. */
#define QZ_VQE_INIT_CONFIG(rate, mics, refs) \
  ((uint64_t)(uint32_t)(rate) | ((uint64_t)(uint8_t)(mics) << 32) | ((uint64_t)(uint8_t)(refs) << 40))

RTC_EXPORT int32_t QZ_VQE_CreateHandle(QZ_VQE_Handle** handle);
RTC_EXPORT int32_t QZ_VQE_LogConfig(int32_t levelMask, OXE_VqeLogOutput output);
RTC_EXPORT int32_t QZ_VQE_SetRouteMode(QZ_VQE_Handle* handle, uint32_t mode);
RTC_EXPORT int32_t QZ_VQE_SetMusicMode(QZ_VQE_Handle* handle, uint32_t mode);
RTC_EXPORT int32_t QZ_VQE_SetScenarioType(QZ_VQE_Handle* handle, uint32_t type);
/* config: rate in bits 0-31, microphones in 32-39, references in 40-47. */
RTC_EXPORT int32_t QZ_VQE_Init(QZ_VQE_Handle* handle, uint64_t config);
RTC_EXPORT int32_t QZ_VQE_Flush_Cache(QZ_VQE_Handle* handle);
RTC_EXPORT int32_t QZ_VQE_Apply(QZ_VQE_Handle* handle, const QZ_VQE_ApplyBuffers* buffers);
RTC_EXPORT int32_t QZ_VQE_Destroy(QZ_VQE_Handle* handle);
RTC_EXPORT int32_t QZ_VQE_GetVersion(char* version, uint32_t versionLen, char* buildTime,
                                     uint32_t buildTimeLen);
RTC_EXPORT int32_t QZ_VQE_SetAECStatus(QZ_VQE_Handle* handle, uint32_t status);
RTC_EXPORT int32_t QZ_VQE_SetNRStatus(QZ_VQE_Handle* handle, uint32_t status);
RTC_EXPORT int32_t QZ_VQE_LoadAIParams(QZ_VQE_Handle* handle, const QZ_VQE_AIParams* params);
RTC_EXPORT int32_t QZ_VQE_SetRecordFreq(QZ_VQE_Handle* handle, uint32_t rate);

#ifdef __cplusplus
}
#endif

#endif /* VOICE_ENHANCE_SCHEDULE_QZ_VQE_API_H */
