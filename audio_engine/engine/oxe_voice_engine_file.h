// The engine's entries around the call: log settings and the version text,
// codec enumeration, local files played into the speaker mix (five play
// slots), the record-all recording, and a stand-alone 10 ms resampler. They
// follow the conventions of oxe_voice_engine.h (0, or -1 with the last error;
// entry, exit and error lines in the engine log).
#ifndef AUDIO_ENGINE_ENGINE_OXE_VOICE_ENGINE_FILE_H
#define AUDIO_ENGINE_ENGINE_OXE_VOICE_ENGINE_FILE_H

#include <stdint.h>

#include "audio_engine/codec/oxe_codec_defs.h"
#include "audio_engine/file/oxe_file.h"
#include "audio_engine/utility/oxe_adhook.h"
#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// The log settings record: a field is used only when iParaNum reaches it
// (directory 1, mode 2, size 3).
typedef struct OXE_LogParams {
  int32_t iParaNum;
  char acLogPath[260];
  int32_t iMode;          // level mask 0..15
  int32_t iSizeinKbytes;  // 1..102,400
} OXE_LogParams;

RTC_EXPORT int32_t OXE_SetLogFile(int32_t iMode, int32_t iSizeinKbytes);
RTC_EXPORT int32_t OXE_SetParam(const OXE_LogParams* params);
// Switches the engine log on (non-zero) or off; no state test. 0.
RTC_EXPORT int32_t OXE_SetLogStatus(int32_t on);
// A key-log line function (user value, text): the engine hands it the message
// text of every key line it logs (error and information lines marked as key,
// OXE_LOG_KEY_BIT of oxe_log.h), besides writing the line to its own log. The
// calls come from the engine log's writer thread, in order, never from an
// audio thread (oxe_log.h). A null function is refused (2, -1); a later
// registration replaces the earlier one; OXE_Terminate removes it.
typedef void (*OXE_KeyLogFunc)(void* user, const char* text);
RTC_EXPORT int32_t OXE_RegKeyLogCallback(void* user, OXE_KeyLogFunc function);
// The version text and the build date into `buffer`; a buffer too small for
// both gets an empty text (still 0).
RTC_EXPORT int32_t OXE_GetVersion(char* buffer, int32_t size);

RTC_EXPORT int32_t OXE_GetNofCodecs(int32_t* count);
// Entry `index` of the codec table; the FEC switch and loss percentage read
// 255 and the complexity 0 whatever the table holds.
RTC_EXPORT int32_t OXE_GetCodecInfor(int32_t index, OXE_CodecInst* codec, OXE_EncoderMode* mode);

// A free play slot 0..4 into *index; -1 with code 7 when all five are taken.
RTC_EXPORT int32_t OXE_PlayPCM_CreateIndex(int32_t* index);
// Plays the described file into slot iPlayIndex: loop count -1 (endless) or
// more, format 0 raw PCM, 1 WAV, 3 compressed, scale 0 to 10. Starts the
// playback stream when no channel plays.
RTC_EXPORT int32_t OXE_PlayPCM_StartDevice(int32_t iPlayIndex, const OXE_FileDesc* file,
                                           int32_t iLoopCount, int32_t iFormat, float fScale);
RTC_EXPORT int32_t OXE_PausePlayingFile(int32_t iPlayIndex, int32_t iIsPaused);
RTC_EXPORT int32_t OXE_SetFilePlayoutScaling(int32_t iPlayIndex, float fScale);
// Stops slot 0..4, or every slot for 5; stops playback when nothing else
// needs it. Declared for the engine's teardown in oxe_engine_links.h too.
RTC_EXPORT int32_t OXE_StopPlayingFile(int32_t iPlayIndex);

// Records the processed microphone into the described file in the format the
// codec's name selects; creates and starts the capture device when no channel
// sends. 7 with external capture.
RTC_EXPORT int32_t OXE_StartRecordingMicrophone(const OXE_FileDesc* file,
                                                const OXE_CodecInst* codec);
RTC_EXPORT int32_t OXE_StopRecordingMicrophone(void);

// Records the send side and the speaker mix together into the described
// file, in the format the codec's name selects ("L8", "L16", "PCMA", "PCMU").
RTC_EXPORT int32_t OXE_StartRecordingAll(const OXE_FileDesc* file, const OXE_CodecInst* codec);
RTC_EXPORT int32_t OXE_StopRecordingAll(void);

// Queues DTMF digit 0-15 (0-9, * 10, # 11, A-D 12-15) on the channel's send
// stream: in band (tone and pause replace the microphone) when iInBand is
// non-zero, else as an RFC 4733 telephone event. 0, or -1 with the last error
// 2 (digit), 3 (channel), 5 (engine) or the stream's 0x4012 (30 digits queued).
RTC_EXPORT int32_t OXE_SendDTMF(int32_t iChannel, int32_t iDigit, int32_t iInBand);

// Registers `function` for data hook `id` (1 to 36; ids 6 and above need an
// existing channel, ids 1 to 5 are engine-wide and ignore it). `reserved` is
// only logged. The function receives an OXE_ADHookData record
// (audio_engine/utility/oxe_adhook.h) on the engine's audio threads.
RTC_EXPORT int32_t OXE_AudioDataHook_Register(int32_t iChannel, int32_t id,
                                              int32_t (*function)(OXE_ADHookData*), void* user,
                                              int32_t reserved);
RTC_EXPORT int32_t OXE_AudioDataHook_UnRegister(int32_t iChannel, int32_t id);

// A resampler for 10 ms frames between two rates (8000..48000 Hz).
RTC_EXPORT int32_t OXE_OpenResample(int32_t iSfrq, int32_t iDfrq, void** pHandle);
RTC_EXPORT int32_t OXE_ReinitResample(void* handle);
RTC_EXPORT int32_t OXE_ApplyResample(const int16_t* in, int16_t* out, void* handle);
// Releases the resampler (the handle is invalid afterwards).
RTC_EXPORT int32_t OXE_CloseResample(void* handle);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_ENGINE_OXE_VOICE_ENGINE_FILE_H
