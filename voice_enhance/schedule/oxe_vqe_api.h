/* Inner interface of the voice enhancement (OXE_Vqe_ functions): owns the
 * instance QZ_VQE_Handle with its up (capture) and down (render) cores,
 * turns the caller's interleaved 16-bit buffers into the core's channel
 * lists, keeps the parameter records, applies scenario sets and switches,
 * loads the AI parameter blocks, and holds the process-wide log settings and
 * notification callback.
 *
 * Results are 0 or negative codes; a core's code comes back minus 100.
 * Frames of one instance run on one thread at a time, and an instance's
 * setters must not run during its frame. Instances share no frame buffers,
 * so different instances may run on different threads. */
#ifndef VOICE_ENHANCE_SCHEDULE_OXE_VQE_API_H
#define VOICE_ENHANCE_SCHEDULE_OXE_VQE_API_H

#include <stdint.h>

#include "platform/rtc_export.h"
#include "voice_enhance/schedule/oxe_vqe_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One voice-enhancement instance; opaque to callers. */
typedef struct QZ_VQE_Handle QZ_VQE_Handle;

/* The two buffers of one frame: interleaved 16-bit microphone samples
 * (rate / 100 frames of the instance's microphone count, overwritten with the
 * result) and interleaved reference samples. The 32-bit words after the
 * pointers carry the callers' buffer capacities; they are not read. */
typedef struct QZ_VQE_ApplyBuffers {
  int16_t* micInBuff;
  uint32_t micInBytes;
  void* reserved;
  uint32_t reservedBytes;
  int16_t* refInBuff;
  uint32_t refInBytes;
} QZ_VQE_ApplyBuffers;

/* Creates an instance (records at their defaults, cores allocated but not
 * initialised) into *handle: 0, -100 (null out pointer, holders or up core
 * allocation), -46 (other allocations), a size query's code minus 100.
 * Raises notification 4 with a pointer to -1. */
RTC_EXPORT int32_t OXE_Vqe_CreateHandle(QZ_VQE_Handle** handle);
/* Initialises both cores for 16,000 or 48,000 Hz with 1, 2 or 4 microphones
 * and 1 or 2 references: 0, -1 no instance, -2 rate, -3 microphones, -4
 * references, a core's code minus 100. */
RTC_EXPORT int32_t OXE_Vqe_Init(QZ_VQE_Handle* handle, uint32_t sampleRate, uint8_t micNum,
                                uint8_t refNum);
/* Returns both cores to their just-initialised state with the current
 * records: 0, -1 no instance, a core's code minus 100. */
RTC_EXPORT int32_t OXE_Vqe_Flush_Cache(QZ_VQE_Handle* handle);
/* Processes one 10 ms frame in place: 0, -10 no instance or record, -11 a
 * null buffer, -13 channel lists that cannot be built, a core's code minus
 * 100 (the caller's microphone buffer then keeps its samples). */
RTC_EXPORT int32_t OXE_Vqe_Apply(QZ_VQE_Handle* handle, const QZ_VQE_ApplyBuffers* buffers);
/* Frees the instance and everything it owns: 0, -65 no instance. */
RTC_EXPORT int32_t OXE_Vqe_Destroy(QZ_VQE_Handle* handle);
/* Copies the version and build-time texts; both buffers need 65 bytes:
 * 0, -87, or the copy's code. */
RTC_EXPORT int32_t OXE_Vqe_GetVersion(char* version, uint32_t versionLen, char* buildTime,
                                      uint32_t buildTimeLen);
/* Registers the process-wide notification callback: 0, -30 for null. */
RTC_EXPORT int32_t OXE_Vqe_RegNotifyCallback(OXE_VqeNotifyCallback callback);
/* Sets the process-wide log level mask and output function: 0. */
RTC_EXPORT int32_t OXE_Vqe_LogConfig(int32_t levelMask, OXE_VqeLogOutput output);

/* Switch setters (status 0 or 1); take effect at the next frame. -58 no
 * instance, -50/-52/-54 status above 1, -59 up channel above 1. */
RTC_EXPORT int32_t OXE_Vqe_SetAECStatus(QZ_VQE_Handle* handle, uint32_t status);
RTC_EXPORT int32_t OXE_Vqe_SetPMWFStatus(QZ_VQE_Handle* handle, uint32_t status,
                                         uint32_t upChannel);
RTC_EXPORT int32_t OXE_Vqe_SetAINRStatus(QZ_VQE_Handle* handle, uint8_t status);
RTC_EXPORT int32_t OXE_Vqe_SetAiHowlingStatus(QZ_VQE_Handle* handle, uint8_t status);
/* Modes of the channel record: 0, -58 no instance. A scenario type also
 * applies its scenario sets to both cores at once. */
RTC_EXPORT int32_t OXE_Vqe_SetMusicMode(QZ_VQE_Handle* handle, uint32_t mode);
RTC_EXPORT int32_t OXE_Vqe_SetRouteMode(QZ_VQE_Handle* handle, uint32_t mode);
RTC_EXPORT int32_t OXE_Vqe_SetScenarioType(QZ_VQE_Handle* handle, uint32_t type);
RTC_EXPORT int32_t OXE_Vqe_SetRecordFreq(QZ_VQE_Handle* handle, uint32_t rate);
/* Loads an AI parameter block (type 1 noise reduction, 2 VAD, 3 howling)
 * from `buffer` (copied): 0, -66 null buffer or length <= 0, -72 no
 * instance, -68 not initialised, or the block loader's code. */
RTC_EXPORT int32_t OXE_Vqe_SetAIParams(QZ_VQE_Handle* handle, int32_t type, const uint8_t* buffer,
                                       int32_t length);
/* The most bytes of a type's AI parameter buffer that the loader uses: type
 * 1, the version word and the largest model body (a longer buffer is
 * refused); type 3, the version word and the two network bodies (bytes
 * after them are ignored); 0 for other types (no limit of its own). A reader
 * of model files caps its read with it instead of trusting the file's size. */
RTC_EXPORT uint32_t OXE_Vqe_AIParamsMaxLength(int32_t type);

/* Downmix of 2 or 4 interleaved channels of n frames into one channel. */
RTC_EXPORT void QZ_MultiChannelToMono(const int16_t* input, uint32_t n, int16_t* output,
                                      uint32_t channels);

#ifdef __cplusplus
}
#endif

#endif /* VOICE_ENHANCE_SCHEDULE_OXE_VQE_API_H */
