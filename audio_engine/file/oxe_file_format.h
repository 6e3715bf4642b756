// The format objects under the file layer: raw PCM, WAV (oxe_file_wav.h) and
// the caller-function source. Each keeps the common header (direction, the
// caller's description, the WAV tag, the file's rate, channels and bits) and
// three operations on whole 10 ms blocks. Internal to the file layer.
#ifndef AUDIO_ENGINE_FILE_OXE_FILE_FORMAT_H
#define AUDIO_ENGINE_FILE_OXE_FILE_FORMAT_H

#include <stdint.h>

#include "audio_engine/file/oxe_file.h"

namespace oxe_file {

struct Format;

struct FormatOps {
  // Fills one 10 ms mono 16-bit block at the file's rate (rate/50 bytes) into
  // `out`: 0, OXE_FILE_RES_END (the data is rewound), or an error.
  int32_t (*read)(Format* format, int16_t* out);
  // Takes one 10 ms block per channel at the file's rate; `second` may be null.
  int32_t (*write)(Format* format, const int16_t* first, const int16_t* second);
  void (*destroy)(Format* format);
};

struct Format {
  const FormatOps* ops = nullptr;
  int32_t direction = OXE_FILE_DIR_READ;
  OXE_FileDesc desc{};
  int32_t wavTag = 0;
  int32_t rate = 0;
  int32_t channels = 0;
  int32_t bits = 0;
};

// Each creator returns 0 and *format, or the file layer's result.
int32_t PcmCreate(const OXE_FileOpenParams* params, int32_t direction, Format** format);
int32_t WavCreate(const OXE_FileOpenParams* params, int32_t direction, Format** format);
int32_t CallbackCreate(const OXE_FileOpenParams* params, int32_t direction, Format** format);

}  // namespace oxe_file

#endif  // AUDIO_ENGINE_FILE_OXE_FILE_FORMAT_H
