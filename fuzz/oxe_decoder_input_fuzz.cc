// The video engine's receive entry, OXE_V_Decoder_InputData(_Ex), over
// random frame records. The input is: one byte choosing the handle and the
// entry (a started H.264 decoder channel, a stopped one, a foreign pointer
// or null; plain or extended entry), one byte of frame flag, one byte of
// frame type, four bytes of time stamp, four bytes of announced length and
// the frame's bytes. The announced length is bounded by the bytes the input
// really has (a caller cannot hand the engine more than it owns) unless it
// asks for a null data pointer or a length past 2 GiB, which the engine
// must refuse without reading. The bytes are copied into a buffer of
// exactly their size so any read past them is caught.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_engine.h"

namespace {

struct Engine {
  OXE_V_HANDLE started = nullptr;
  OXE_V_HANDLE stopped = nullptr;
};

void StopEngine() { OXE_V_Engine_Exit(); }

Engine* StartEngine() {
  static Engine engine;
  static bool tried = false;
  if (tried) return engine.started != nullptr ? &engine : nullptr;
  tried = true;
  char dir[] = "/tmp/oxe_decoder_input_fuzz_XXXXXX";
  if (mkdtemp(dir) == nullptr) return nullptr;
  OXE_V_INIT_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.eLogLevel = 0;
  params.uiLogSize = 8u << 20;
  snprintf(params.szLogDirectory, sizeof(params.szLogDirectory), "%s", dir);
  if (OXE_V_Engine_Init(&params) != 0) return nullptr;
  atexit(&StopEngine);
  OXE_V_DEC_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.eCodecType = OXE_V_DECODER_H264_SW;
  p.uiPayloadType = 96;
  p.uiMaxWidth = 640;
  p.uiMaxHeight = 368;
  if (OXE_V_Decoder_Create(&engine.started) != 0 || OXE_V_Decoder_SetParams(engine.started, &p) != 0 ||
      OXE_V_Decoder_Start(engine.started) != 0 || OXE_V_Decoder_Create(&engine.stopped) != 0 ||
      OXE_V_Decoder_SetParams(engine.stopped, &p) != 0) {
    __builtin_trap();
  }
  return &engine;
}

uint32_t Word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Engine* engine = StartEngine();
  if (engine == nullptr) __builtin_trap();
  constexpr size_t kHeader = 11;
  if (size < kHeader) return 0;
  const uint8_t choice = data[0];
  std::vector<uint8_t> bytes(data + kHeader, data + size);
  OXE_V_DEC_INPUT_FRAME frame;
  memset(&frame, 0, sizeof(frame));
  frame.ucFrameFlag = data[1];
  frame.uiFrameType = data[2] % 5;
  frame.uiTimeStamp = Word(data + 3);
  const uint32_t announced = Word(data + 7);
  frame.pcData = bytes.empty() ? nullptr : bytes.data();
  frame.uiLength = bytes.empty() ? 0 : announced % (static_cast<uint32_t>(bytes.size()) + 1);
  const bool hostile_length = (choice & 0x30) == 0x30;
  if (hostile_length) {
    // Refused before any read: a length without bytes or past 2 GiB.
    frame.uiLength = (choice & 0x40) != 0 ? 0x80000000u | announced : announced | 1u;
    if ((choice & 0x40) == 0) frame.pcData = nullptr;
  }
  uint8_t foreign[64] = {};
  OXE_V_HANDLE handle = nullptr;
  switch (choice & 0x3) {
    case 0: handle = engine->started; break;
    case 1: handle = engine->stopped; break;
    case 2: handle = foreign; break;
    default: handle = nullptr; break;
  }
  int32_t result;
  if ((choice & 0x4) != 0) {
    OXE_V_DEC_FRAME_EXT_INFO place = {Word(data + 3) % 4096, announced % 4096, 640, 360};
    result = OXE_V_Decoder_InputData_Ex(handle, &frame, (choice & 0x8) != 0 ? &place : nullptr);
  } else {
    result = OXE_V_Decoder_InputData(handle, &frame);
  }
  if (hostile_length && handle == engine->started && result != OXE_V_ERR_BAD_PARAM) __builtin_trap();
  if ((handle == nullptr || handle == foreign) && result != OXE_V_ERR_BAD_HANDLE &&
      result != OXE_V_ERR_BAD_PARAM) {
    __builtin_trap();
  }
  return 0;
}
