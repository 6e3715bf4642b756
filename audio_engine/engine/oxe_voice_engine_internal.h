// What the engine's entries share beyond the public interface: the engine
// state, the last error, the three engine-wide locks and the error line. The
// channel, device and file entries use these to follow the same conventions
// as the lifecycle entries.
#ifndef AUDIO_ENGINE_ENGINE_OXE_VOICE_ENGINE_INTERNAL_H
#define AUDIO_ENGINE_ENGINE_OXE_VOICE_ENGINE_INTERNAL_H

#include <stdint.h>

#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/utility/oxe_os.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  OXE_STATE_UNINIT = 0,
  OXE_STATE_INITED = 1,
  OXE_STATE_INITING = 2,
  OXE_STATE_UNINITING = 3
};

#define OXE_VERSION_TEXT "LOG-Zorvia Audio OXE-Mobile 7.1.2.B010"
#define OXE_ERROR_EXPLAIN_NUM 3
#define OXE_ERROR_EXPLAIN_TEXT 1024

typedef struct OXE_ErrorExplain {
  int32_t iErrorCode;
  char acExplain[OXE_ERROR_EXPLAIN_TEXT];  // GBK
} OXE_ErrorExplain;

// Tears the engine down; runs under the init lock held by OXE_Init (undoing a
// failed start) or OXE_Terminate (the last one).
void OXE_Uninit(void);

int32_t OXE_Engine_GetState(void);
int32_t OXE_Engine_GetInitCounter(void);
int32_t OXE_Engine_GetLastError(void);
void OXE_Engine_SetLastError(int32_t code);
// Sets the last error to `code`, writes "!!<--Error occur (%x): %s" at level 1
// with the caller's source line and `function` in the header, and returns -1.
int32_t OXE_Engine_ReportErrorAt(int32_t code, const char* file, int32_t line,
                                 const char* function, const char* text);
#define OXE_Engine_ReportError(code, function, text) \
  OXE_Engine_ReportErrorAt((code), __FILE__, __LINE__, (function), (text))
// The explanation table OXE_Init fills (three entries).
const OXE_ErrorExplain* OXE_Engine_GetErrorExplain(void);
// The engine-wide locks; null while they do not exist.
OXE_OS_CriticalSection* OXE_Engine_GetInitLock(void);
OXE_OS_CriticalSection* OXE_Engine_GetApiLock(void);
OXE_OS_CriticalSection* OXE_Engine_GetChannelDeleteLock(void);
// The external capture counter (frames given to
// OXE_External_Recording_SendData since its last clearing).
void OXE_VoiceEngine_ClearExternalCaptureCount(void);
uint32_t OXE_VoiceEngine_GetExternalCaptureCount(void);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_ENGINE_OXE_VOICE_ENGINE_INTERNAL_H
