/*
 * Gives the formats one set of open, read, write, seek and close calls over two kinds of storage,
 * branching on the stream's kind. StreamOpen settles the kind. Path streams then go through stdio,
 * whose FILE keeps the position, while memory streams track their own and hold 0 <= pos <= size.
 * Every successful open needs a StreamClose, as nothing else releases the buffer or FILE.
 */
#include "audio_engine/file/oxe_file_stream.h"

#include <string.h>

#include <new>

#include "audio_engine/utility/oxe_os.h"

namespace oxe_file {

// The stream must not be open already: it is reset without closing what it held.
int32_t StreamOpen(Stream* stream, const OXE_FileDesc* desc, int32_t direction) {
  if (stream == nullptr || desc == nullptr || desc->pData == nullptr) return kStreamBadParam;
  *stream = Stream();
  if (desc->iType == OXE_FILE_SRC_MEMORY) {
    if (desc->iLength < 0) return kStreamBadParam;
    stream->kind = OXE_FILE_SRC_MEMORY;
    stream->size = desc->iLength;
    if (direction == OXE_FILE_DIR_READ) {
      // The caller may free its buffer once playback started.
      const size_t bytes = desc->iLength > 0 ? static_cast<size_t>(desc->iLength) : 1;
      // At least one byte is allocated, so an empty source still opens; size stays 0 and the first
      // read returns no items.
      stream->memory = new (std::nothrow) uint8_t[bytes];
      if (stream->memory == nullptr) return kStreamNoMem;
      if (desc->iLength > 0) memcpy(stream->memory, desc->pData, bytes);
      stream->owned = true;
    } else {
      // Not owned, so the caller's buffer must stay valid until the last write.
      stream->memory = static_cast<uint8_t*>(desc->pData);
    }
    return kStreamOk;
  }
  if (desc->iType == OXE_FILE_SRC_PATH) {
    const char* path = static_cast<const char*>(desc->pData);
    if (path[0] == '\0') return kStreamBadParam;
    stream->file = OXE_OS_FileOpen(path, direction == OXE_FILE_DIR_READ ? "rb" : "wb");
    if (stream->file == nullptr) return kStreamIo;
    // Set only after the open succeeded, so a failed stream never passes a null FILE to stdio.
    stream->kind = OXE_FILE_SRC_PATH;
    return kStreamOk;
  }
  return kStreamBadParam;
}

int64_t StreamRead(Stream* stream, void* dest, int64_t itemSize, int64_t count) {
  if (stream == nullptr || dest == nullptr || itemSize <= 0 || count <= 0) return 0;
  if (stream->kind == OXE_FILE_SRC_PATH) {
    return static_cast<int64_t>(fread(dest, static_cast<size_t>(itemSize),
                                      static_cast<size_t>(count), stream->file));
  }
  const int64_t left = stream->size - stream->pos;
  // Partial items stay unread: 100 bytes left with 40-byte items gives 2 and leaves 20.
  int64_t items = left / itemSize;
  if (items > count) items = count;
  if (items <= 0) {
    // With one-byte items this clears a single byte, so callers must go by the returned count.
    memset(dest, 0, static_cast<size_t>(itemSize));
    return 0;
  }
  memcpy(dest, stream->memory + stream->pos, static_cast<size_t>(items * itemSize));
  stream->pos += items * itemSize;
  return items;
}

int64_t StreamWrite(Stream* stream, const void* src, int64_t itemSize, int64_t count) {
  if (stream == nullptr || src == nullptr || itemSize <= 0 || count <= 0) return 0;
  if (stream->kind == OXE_FILE_SRC_PATH) {
    return static_cast<int64_t>(fwrite(src, static_cast<size_t>(itemSize),
                                       static_cast<size_t>(count), stream->file));
  }
  const int64_t left = stream->size - stream->pos;
  int64_t items = left / itemSize;
  // A memory target never grows; the excess is cut off and shows as a short count.
  if (items > count) items = count;
  if (items <= 0) return 0;
  memcpy(stream->memory + stream->pos, src, static_cast<size_t>(items * itemSize));
  stream->pos += items * itemSize;
  return items;
}

int32_t StreamSeek(Stream* stream, int64_t offset, int32_t whence) {
  if (stream == nullptr) return kStreamBadParam;
  if (stream->kind == OXE_FILE_SRC_PATH) {
    if (whence != kSeekSet && whence != kSeekCur) return kStreamBadParam;
    const int origin = whence == kSeekSet ? SEEK_SET : SEEK_CUR;
    return fseeko(stream->file, static_cast<off_t>(offset), origin) == 0 ? kStreamOk : kStreamIo;
  }
  int64_t target;
  if (whence == kSeekSet) {
    target = offset;
  } else if (whence == kSeekCur) {
    target = stream->pos + offset;
  } else {
    return kStreamBadParam;
  }
  // The position just past the last byte is allowed; a refused seek leaves pos where it was.
  if (target < 0 || target > stream->size) return kStreamBadParam;
  stream->pos = target;
  return kStreamOk;
}

int32_t StreamTell(Stream* stream, int64_t* pos) {
  if (stream == nullptr || pos == nullptr) return kStreamBadParam;
  if (stream->kind == OXE_FILE_SRC_PATH) {
    const off_t at = ftello(stream->file);
    // On failure the caller's `*pos` is left untouched.
    if (at < 0) return kStreamIo;
    *pos = at;
    return kStreamOk;
  }
  *pos = stream->pos;
  return kStreamOk;
}

void StreamClose(Stream* stream) {
  if (stream == nullptr) return;
  // A caller's write buffer is not owned and must not be freed here.
  if (stream->owned) delete[] stream->memory;
  if (stream->file != nullptr) fclose(stream->file);
  *stream = Stream();
}

// The two sets number their codes differently: 1 means no memory here but an input/output error in
// the file layer, so results cannot be passed through unchanged.
int32_t StreamOpenResultToFile(int32_t result) {
  switch (result) {
    case kStreamOk:
      return OXE_FILE_RES_OK;
    case kStreamNoMem:
      return OXE_FILE_RES_NOMEM;
    case kStreamBadParam:
      return OXE_FILE_RES_PARAM;
    default:
      return OXE_FILE_RES_IO;
  }
}

}  // namespace oxe_file
