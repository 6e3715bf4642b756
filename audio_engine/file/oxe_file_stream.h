// The storage under the raw PCM and WAV formats: a memory buffer or a file on
// disk, read, written and positioned with bounds checked on every call. A
// memory source opened for reading is copied into a block the stream owns, so
// the caller's buffer may go away; a memory target is written in place up to
// the size the caller gave. Internal to the file layer.
#ifndef AUDIO_ENGINE_FILE_OXE_FILE_STREAM_H
#define AUDIO_ENGINE_FILE_OXE_FILE_STREAM_H

#include <stdint.h>
#include <stdio.h>

#include "audio_engine/file/oxe_file.h"

namespace oxe_file {

// Stream results (the formats map 1, 2, 3 to the file layer's 2, 3, 1).
enum {
  kStreamOk = 0,
  kStreamNoMem = 1,
  kStreamBadParam = 2,
  kStreamIo = 3,
};
enum { kSeekSet = 0, kSeekCur = 1 };

struct Stream {
  int32_t kind = 0;        // OXE_FILE_SRC_MEMORY or OXE_FILE_SRC_PATH
  uint8_t* memory = nullptr;
  int64_t size = 0;        // memory bytes
  int64_t pos = 0;         // memory position
  bool owned = false;      // memory copied at open
  FILE* file = nullptr;
};

int32_t StreamOpen(Stream* stream, const OXE_FileDesc* desc, int32_t direction);
// Whole items only; returns the number of items moved. A memory read with
// less than one item left clears `dest` (one item) and reports 0.
int64_t StreamRead(Stream* stream, void* dest, int64_t itemSize, int64_t count);
int64_t StreamWrite(Stream* stream, const void* src, int64_t itemSize, int64_t count);
int32_t StreamSeek(Stream* stream, int64_t offset, int32_t whence);
int32_t StreamTell(Stream* stream, int64_t* pos);
void StreamClose(Stream* stream);

// Maps a stream-open failure to the file layer's result.
int32_t StreamOpenResultToFile(int32_t result);

}  // namespace oxe_file

#endif  // AUDIO_ENGINE_FILE_OXE_FILE_STREAM_H
