// What the mixer needs from the file layer (playing files into the speaker
// mix, recording the microphone and the record-all mix). The play and record
// contexts live in audio_engine/file/oxe_multimedia.cc.
#ifndef AUDIO_ENGINE_CONFERENCE_OXE_MULTIMEDIA_SEAMS_H
#define AUDIO_ENGINE_CONFERENCE_OXE_MULTIMEDIA_SEAMS_H

#include <stdint.h>

#include "audio_engine/conference/oxe_conference.h"
#include "audio_engine/file/oxe_file.h"

extern "C" {

// Reads one 10 ms frame at the frame's rate from the context's file: 0, 4 at
// the end of the file, or an error code. The caller holds the context lock.
int32_t OXE_MultiMedia_ReadPlayingFile(OXE_PlayCommon* context, OXE_AudioFrame* frame);
// Writes 10 ms of the frame into the context's file when one is open. The
// caller holds the context lock.
int32_t OXE_MultiMedia_RecordSound(OXE_PlayCommon* context, const OXE_AudioFrame* frame);
// Opens the described file for reading and installs it: 0, 0x7001, 0x7002
// or 0x7003.
int32_t OXE_MultiMedia_StartPlayingFileCommon(OXE_PlayCommon* context,
                                              const OXE_FileDesc* description,
                                              const OXE_PlayParams* play);
// Closes the context's file and marks it stopped.
int32_t OXE_MultiMedia_StopPlayingFileCommon(OXE_PlayCommon* context);
// The recording rate (8000 until a recording sets it).
int32_t OXE_MultiMedia_GetRecordFreq(int32_t* rate);

}  // extern "C"

#endif  // AUDIO_ENGINE_CONFERENCE_OXE_MULTIMEDIA_SEAMS_H
