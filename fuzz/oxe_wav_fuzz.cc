// Audio files handed to the engine for playback come from outside: the WAV
// header's chunk sizes, format fields and data size are untrusted. The image
// is opened from memory as WAV and as raw PCM and read, looping, at two mix
// rates; every read must stay inside the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio_engine/file/oxe_file.h"

namespace {

void ReadSome(std::vector<uint8_t>* image, int32_t format, int32_t rate) {
  OXE_FileOpenParams params{};
  params.stDesc.iType = OXE_FILE_SRC_MEMORY;
  params.stDesc.pData = image->data();
  params.stDesc.iLength = static_cast<int32_t>(image->size());
  params.iFormat = format;
  params.fScale = 1.0f;
  params.iLoopCount = 1;
  OXE_File* file = nullptr;
  if (OXE_File_Create(&file, &params, OXE_FILE_DIR_READ) != OXE_FILE_RES_OK) return;
  std::vector<int16_t> out(static_cast<size_t>(rate / 100));
  OXE_AudioFrame frame{};
  frame.psData = out.data();
  frame.iLength = rate / 50;
  frame.iSampleRate = rate;
  for (int i = 0; i < 64; ++i) {
    if (OXE_File_Read(file, &frame) != OXE_FILE_RES_OK) break;
  }
  OXE_File_Free(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  // An exact-size copy, so reading past the image is caught.
  std::vector<uint8_t> image(data, data + size);
  ReadSome(&image, OXE_FILE_FMT_WAV, 16000);
  ReadSome(&image, OXE_FILE_FMT_WAV, 48000);
  ReadSome(&image, OXE_FILE_FMT_PCM, 16000);
  return 0;
}
