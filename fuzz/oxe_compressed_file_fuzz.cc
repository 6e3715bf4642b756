// Compressed audio files (format 3) as the engine plays them: the bytes are
// a file the user named, opened by path through the platform's extended
// audio file service, mixed to mono and converted to 16 kHz, then to the mix
// rate. Sizes, channel counts and rates come from the file and must never
// lead to a read outside it, a stuck loop or a crash.
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "audio_engine/file/oxe_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path =
      "/tmp/oxe_compressed_file_fuzz_" + std::to_string(getpid()) + ".wav";
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written = fwrite(data, 1, size, f) == size;
  fclose(f);
  if (!written) return 0;
  OXE_FileOpenParams params{};
  params.stDesc.iType = OXE_FILE_SRC_PATH;
  params.stDesc.pData = const_cast<char*>(path.c_str());
  params.iFormat = OXE_FILE_FMT_COMPRESSED;
  params.fScale = 1.0f;
  params.iLoopCount = 1;
  OXE_File* file = nullptr;
  if (OXE_File_Create(&file, &params, OXE_FILE_DIR_READ) == OXE_FILE_RES_OK) {
    int16_t out[480];
    OXE_AudioFrame frame{};
    frame.psData = out;
    frame.iLength = sizeof(out);
    frame.iSampleRate = 48000;
    // Two passes of a file the fuzzer can make are far below this bound.
    for (int i = 0; i < 4000 && OXE_File_Read(file, &frame) == OXE_FILE_RES_OK; ++i) {
    }
    OXE_File_Free(file);
  }
  remove(path.c_str());
  return 0;
}
