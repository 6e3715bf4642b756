// What the mixer needs from the file layer (playing files into the speaker
// mix, recording the microphone and the record-all mix). The file layer has
// not landed: audio_engine_pending.cc answers for it, so no context ever has
// a file open and these calls say "no file" (0x7004) or "not available".
#ifndef AUDIO_ENGINE_CONFERENCE_OXE_MULTIMEDIA_SEAMS_H
#define AUDIO_ENGINE_CONFERENCE_OXE_MULTIMEDIA_SEAMS_H

#include <stdint.h>

#include "audio_engine/conference/oxe_conference.h"

#define OXE_FILE_ERR_PARAM 0x7001
#define OXE_FILE_ERR_NO_FILE 0x7004

extern "C" {

// Reads one 10 ms frame at the frame's rate from the context's file: 0, 4 at
// the end of the file, or an error code.
int32_t OXE_MultiMedia_ReadPlayingFile(OXE_PlayCommon* context, OXE_AudioFrame* frame);
// Writes 10 ms of the frame into the context's file when one is open.
int32_t OXE_MultiMedia_RecordSound(OXE_PlayCommon* context, const OXE_AudioFrame* frame);
int32_t OXE_MultiMedia_StartPlayingFileCommon(OXE_PlayCommon* context, const void* description,
                                              int32_t play);
// Closes the context's file and marks it stopped.
int32_t OXE_MultiMedia_StopPlayingFileCommon(OXE_PlayCommon* context);
// The microphone recording rate (8000 until a recording sets it).
int32_t OXE_MultiMedia_GetRecordFreq(int32_t* rate);

}  // extern "C"

#endif  // AUDIO_ENGINE_CONFERENCE_OXE_MULTIMEDIA_SEAMS_H
