// The engine's file layer: one open audio file (`OXE_File`) read in 10 ms
// frames for playback into the speaker mix, or written in 10 ms frames by a
// recording. It hides where the bytes live (a memory buffer, a file path, or
// functions the caller supplies) and what they hold (raw 16 kHz PCM or a WAV
// file, oxe_file_wav.h), converts between the file's rate and the caller's
// frame rate with the engine resampler, and applies the playback gain.
//
// Result codes of this layer (OXE_FILE_*) are small integers; the play and
// record contexts (oxe_multimedia.h) translate them into the engine's 0x70xx
// codes. Reading or writing a frame allocates nothing once the file's
// resamplers exist (they are made on the first frame at a new rate). One
// file is used by one thread at a time; its context's lock serialises callers.
#ifndef AUDIO_ENGINE_FILE_OXE_FILE_H
#define AUDIO_ENGINE_FILE_OXE_FILE_H

#include <stdint.h>

#include "audio_engine/engine/oxe_audio_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

// File-layer results.
#define OXE_FILE_RES_OK 0
#define OXE_FILE_RES_IO 1       // input/output error or unusable header
#define OXE_FILE_RES_NOMEM 2    // memory, resampler or codec failure
#define OXE_FILE_RES_PARAM 3 // parameters that cannot be used
#define OXE_FILE_RES_END 4          // end of data (the file is rewound)

// Engine-level file codes (play and record contexts, engine entries).
#define OXE_FILE_ERR_PARAM 0x7001
#define OXE_FILE_ERR_NOMEM 0x7002
#define OXE_FILE_ERR_OPEN 0x7003
#define OXE_FILE_ERR_NO_FILE 0x7004

// The largest 10 ms block any format produces or takes (48 kHz stereo
// 16-bit is 1,920 bytes; coded blocks are checked against this bound).
#define OXE_FILE_BLOCK_MAX 3840

// Where the bytes are.
enum { OXE_FILE_SRC_MEMORY = 1, OXE_FILE_SRC_PATH = 2, OXE_FILE_SRC_CALLBACK = 3 };
// What they hold. 2 is not a format.
enum { OXE_FILE_FMT_PCM = 0, OXE_FILE_FMT_WAV = 1, OXE_FILE_FMT_COMPRESSED = 3 };
enum { OXE_FILE_DIR_READ = 0, OXE_FILE_DIR_WRITE = 1 };
// WAV format tags.
enum {
  OXE_WAV_TAG_PCM = 1,
  OXE_WAV_TAG_ALAW = 6,
  OXE_WAV_TAG_MULAW = 7,
  OXE_WAV_TAG_G729 = 131
};

// The caller's description of a file (24 bytes): kind, then the buffer, the
// path text (NUL-terminated) or an OXE_FileCallbacks pair, then the buffer's
// size in bytes (memory only).
typedef struct OXE_FileDesc {
  int32_t iType;
  void* pData;
  int32_t iLength;
} OXE_FileDesc;

// Caller functions (kind 3). Reading: fn(buffer, &bytes, user) with bytes
// preset to rate/50; leaving bytes at 0 ends the data. Writing: fn(channel 1,
// channel 2 or null, &bytes, user). The rate is the open record's.
typedef int32_t (*OXE_FileReadFunc)(int16_t* data, int32_t* bytes, void* user);
typedef int32_t (*OXE_FileWriteFunc)(int16_t* first, int16_t* second, int32_t* bytes,
                                     void* user);
typedef struct OXE_FileCallbacks {
  void* pfn;  // OXE_FileReadFunc or OXE_FileWriteFunc by direction
  void* pUser;
} OXE_FileCallbacks;

// How a file plays: repetitions, format and gain (0 to 10).
typedef struct OXE_PlayParams {
  int32_t iLoopCount;
  int32_t iFormat;
  float fScale;
} OXE_PlayParams;

// What the file layer is asked to open.
typedef struct OXE_FileOpenParams {
  OXE_FileDesc stDesc;
  int32_t iFormat;
  float fScale;        // playback gain
  int32_t iLoopCount;  // -1 endless, 0 once, n: n more times
  // Recording only:
  int32_t iWavTag;
  int32_t iSampleRate;
  int32_t iChannels;
  int32_t iBitsPerSample;
} OXE_FileOpenParams;

typedef struct OXE_File OXE_File;

// Opens a file: 0 and *file; OXE_FILE_ERR_* otherwise (*file untouched).
int32_t OXE_File_Create(OXE_File** file, const OXE_FileOpenParams* params, int32_t direction);
// Fills frame->iLength bytes of frame->psData at frame->iSampleRate (whole
// 10 ms blocks) from the file; 0, OXE_FILE_RES_END at the end when no loop is
// left, or an error.
int32_t OXE_File_Read(OXE_File* file, OXE_AudioFrame* frame);
// Writes the frame (and a second channel of the same length when not null).
int32_t OXE_File_Write_PreProcess(OXE_File* file, const OXE_AudioFrame* frame,
                                  const int16_t* second);
// Closes everything. Null ok.
void OXE_File_Free(OXE_File* file);
int32_t OXE_File_SetScale(OXE_File* file, float scale);
int32_t OXE_File_SetPause(OXE_File* file, uint8_t paused);
// The file's own sample rate (0 for null).
int32_t OXE_File_GetRate(const OXE_File* file);

// 16-bit samples to floats scaled by 2^-15: min(count, outCount) of them.
void OXE_PcmToFloat(const int16_t* samples, int32_t count, float* out, int32_t outCount);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_FILE_OXE_FILE_H
