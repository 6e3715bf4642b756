// The engine's thin layer over the platform's extended audio file service
// (platform/audio/ext_audio_file.h): a table of reader slots, each one open
// file decoded to 16-bit PCM at a rate and channel count the opener chooses,
// read in 10 ms frames and rewound at its end.
//
// Each compressed file being played holds a slot of its own from its open to
// its close (OXE_IOS_ExtAudioFileTakeSlot), so two files playing at once never
// share or dispose each other's reader.
//
// Before the first open the engine's resampler is registered with the
// platform, which converts the file's rate to the requested one with it.
// Reading allocates nothing; opening allocates the slot's buffer list and
// whatever the platform needs for the file.
#ifndef AUDIO_ENGINE_FILE_OXE_EXT_AUDIO_FILE_H
#define AUDIO_ENGINE_FILE_OXE_EXT_AUDIO_FILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// As many readers as the mixer has play slots.
#define OXE_EXT_AUDIO_FILE_SLOTS 5

// Results besides the platform's own statuses.
#define OXE_EXT_AUDIO_FILE_OK 0
#define OXE_EXT_AUDIO_FILE_ERR_NOMEM (-1)  // the buffer list could not be made
#define OXE_EXT_AUDIO_FILE_ERR_SLOT (-2)   // slot index out of range, busy or not open
#define OXE_EXT_AUDIO_FILE_ERR_PARAM (-3)  // null arguments
// The buffer flag set when the end of the file was reached and the reader
// rewound (the buffer then holds the file's first frame).
#define OXE_EXT_AUDIO_FILE_FLAG_END 4

// A PCM buffer: `psData` of `iCapacity` bytes, `iFrequency` the rate read at;
// `iBytes` receives the bytes delivered, `iFlags` the end flag.
typedef struct OXE_ExtPcmBuffer {
  int16_t* psData;
  int32_t iCapacity;
  int32_t iFrequency;
  int32_t iBytes;
  int32_t iFlags;
} OXE_ExtPcmBuffer;

// Claims a free slot: 0 and *slot, or OXE_EXT_AUDIO_FILE_ERR_SLOT when all
// are taken. Any thread.
int32_t OXE_IOS_ExtAudioFileTakeSlot(int32_t* slot);
// Opens `path` into the claimed `slot`, decoded to `rate` Hz 16-bit PCM with
// `channels` channels: 0, the platform's status, or an OXE_EXT_AUDIO_FILE_ERR_*.
int32_t OXE_IOS_ExtAudioFileOpen(const char* path, int32_t rate, int32_t channels, int32_t slot);
// Reads iFrequency/100 frames: 0 and *outBytes (frames × 2; the buffer's
// iBytes is set to it when not 0), or the platform's status.
int32_t OXE_IOS_ExtAudioFileReadFrame(OXE_ExtPcmBuffer* buffer, int32_t slot, int32_t* outBytes);
// Reads a frame; at the end of the file sets OXE_EXT_AUDIO_FILE_FLAG_END,
// rewinds and reads the first frame again. 0 or a status.
int32_t OXE_IOS_ExtAudioFileRead(OXE_ExtPcmBuffer* buffer, int32_t slot);
// Disposes the slot's file and buffer list and frees the slot. Any slot index
// is accepted; a free slot is left as it is.
void OXE_IOS_ExtAudioFileClose(int32_t slot);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_FILE_OXE_EXT_AUDIO_FILE_H
