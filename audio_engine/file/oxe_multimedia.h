// The play and record contexts over the file layer: the five play slots of
// the mixer, the microphone recording and the record-all recording each hold
// one OXE_PlayCommon (audio_engine/conference/oxe_conference.h) whose lock
// guards the open file. Starting opens the new file before the old one is
// closed, so a failed start leaves the context playing or recording as it
// was. The mixer-facing calls are declared in
// audio_engine/conference/oxe_multimedia_seams.h; this header adds the rest.
//
// Codes: 0; 0x7001 bad description or parameters; 0x7002 out of memory;
// 0x7003 the file failed to open or be read; 0x7004 no file open.
#ifndef AUDIO_ENGINE_FILE_OXE_MULTIMEDIA_H
#define AUDIO_ENGINE_FILE_OXE_MULTIMEDIA_H

#include <stdint.h>

#include "audio_engine/conference/oxe_multimedia_seams.h"
#include "audio_engine/file/oxe_file.h"

extern "C" {

#define OXE_RECORD_CODEC_NAME_LEN 30

// What a recording is asked to produce, taken from the caller's codec record.
typedef struct OXE_RecordCodec {
  char acName[OXE_RECORD_CODEC_NAME_LEN];  // "L8", "L16", "PCMA" or "PCMU"
  int32_t iSampleFreq;
  int32_t iRate;
} OXE_RecordCodec;

// The open record of a recording: a mono WAV file whose format follows the
// codec name ("L8"/"L16" PCM at the codec's rate, "PCMA"/"PCMU" at 8000 Hz
// 8-bit), or, for caller functions (kind 3), the functions at the codec's
// rate. Also makes the codec's rate the recording rate (not for kind 3).
// 0, or 0x7001 for an unknown name or null arguments.
int32_t OXE_Codec_GetWaveFormat(OXE_FileOpenParams* out, const OXE_FileDesc* request,
                                const OXE_RecordCodec* codec);

int32_t OXE_MultiMedia_PausePlayingFile(OXE_PlayCommon* context, uint8_t paused);
int32_t OXE_MultiMedia_SetPlayingScale(OXE_PlayCommon* context, float scale);
int32_t OXE_MultiMedia_IsPlaying(OXE_PlayCommon* context, int32_t* playing);

int32_t OXE_MultiMedia_StartRecordingCommon(OXE_PlayCommon* context,
                                            const OXE_FileDesc* description,
                                            const OXE_RecordCodec* codec);
int32_t OXE_MutiMedia_StopRecordingCommon(OXE_PlayCommon* context);
int32_t OXE_MultiMedia_ResetRecordFreq(void);
int32_t OXE_MultiMedia_IsRecording(OXE_PlayCommon* context, int32_t* recording);

}  // extern "C"

#endif  // AUDIO_ENGINE_FILE_OXE_MULTIMEDIA_H
