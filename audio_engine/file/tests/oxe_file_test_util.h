// Helpers of the file-layer tests: WAV headers built byte by byte (so a test
// can make the exact malformed or unusual header it needs), sox-made files,
// and short ways to open and read a file.
#ifndef AUDIO_ENGINE_FILE_TESTS_OXE_FILE_TEST_UTIL_H
#define AUDIO_ENGINE_FILE_TESTS_OXE_FILE_TEST_UTIL_H

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "audio_engine/file/oxe_file.h"

namespace oxe_file_test {

inline void Put16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>* b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}
inline void PutText(std::vector<uint8_t>* b, const char* four) {
  b->insert(b->end(), four, four + 4);
}

struct WavShape {
  uint32_t tag = 1;
  uint32_t channels = 1;
  uint32_t rate = 16000;
  uint32_t bits = 16;
  uint32_t byteRate = 0;    // 0: derived
  uint32_t blockAlign = 0;  // 0: derived
  uint32_t fmtExtra = 0;    // bytes after the 16 of "fmt "
  bool listChunk = false;   // a "LIST" chunk before "data"
  int64_t dataSizeField = -1;  // -1: the payload's size
};

// A whole WAV file: header as `shape` says, then `payload` bytes.
inline std::vector<uint8_t> MakeWav(const WavShape& shape, const std::vector<uint8_t>& payload) {
  const uint32_t align = shape.blockAlign != 0 ? shape.blockAlign : shape.channels * shape.bits / 8;
  const uint32_t byteRate = shape.byteRate != 0 ? shape.byteRate : shape.rate * align;
  std::vector<uint8_t> b;
  PutText(&b, "RIFF");
  Put32(&b, 0);  // patched below
  PutText(&b, "WAVE");
  PutText(&b, "fmt ");
  Put32(&b, 16 + shape.fmtExtra);
  Put16(&b, shape.tag);
  Put16(&b, shape.channels);
  Put32(&b, shape.rate);
  Put32(&b, byteRate);
  Put16(&b, align);
  Put16(&b, shape.bits);
  for (uint32_t i = 0; i < shape.fmtExtra; ++i) b.push_back(0);
  if (shape.listChunk) {
    PutText(&b, "LIST");
    Put32(&b, 26);
    PutText(&b, "INFO");
    PutText(&b, "ISFT");
    Put32(&b, 14);
    const char sw[14] = "test software";
    b.insert(b.end(), sw, sw + 14);
  }
  PutText(&b, "data");
  Put32(&b, shape.dataSizeField >= 0 ? static_cast<uint32_t>(shape.dataSizeField)
                                     : static_cast<uint32_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return b;
}

inline OXE_FileOpenParams ReadParams(int32_t kind, void* data, int32_t length, int32_t format,
                                     int32_t loops = 0) {
  OXE_FileOpenParams p{};
  p.stDesc.iType = kind;
  p.stDesc.pData = data;
  p.stDesc.iLength = length;
  p.iFormat = format;
  p.fScale = 1.0f;
  p.iLoopCount = loops;
  return p;
}

// Opens `bytes` (kept alive by the caller) as a WAV memory source.
inline int32_t OpenWavMemory(std::vector<uint8_t>* bytes, OXE_File** file, int32_t loops = 0) {
  OXE_FileOpenParams p = ReadParams(OXE_FILE_SRC_MEMORY, bytes->data(),
                                    static_cast<int32_t>(bytes->size()), OXE_FILE_FMT_WAV, loops);
  return OXE_File_Create(file, &p, OXE_FILE_DIR_READ);
}

// Reads one 10 ms frame at `rate` into `out`.
inline int32_t ReadFrame(OXE_File* file, int32_t rate, std::vector<int16_t>* out) {
  out->assign(static_cast<size_t>(rate / 100), 0);
  OXE_AudioFrame frame{};
  frame.psData = out->data();
  frame.iLength = rate / 50;
  frame.iSampleRate = rate;
  frame.iBitsPerSample = 16;
  frame.iChannels = 1;
  return OXE_File_Read(file, &frame);
}

inline bool HaveSox() { return system("command -v sox >/dev/null 2>&1") == 0; }

// Output of a shell command, trailing newline removed.
inline std::string RunCommand(const std::string& cmd) {
  std::string text;
  FILE* pipe = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return text;
  char buf[256];
  while (fgets(buf, sizeof(buf), pipe) != nullptr) text += buf;
  pclose(pipe);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace oxe_file_test

#endif  // AUDIO_ENGINE_FILE_TESTS_OXE_FILE_TEST_UTIL_H
