// The H.265 decoder of thread type 1 over whole access units: a decoder
// with its worker pool running, so that pictures wide enough for row tasks
// are parsed and reconstructed by the workers. Byte 0 picks the creation
// settings as in h265_decoder_fuzz (bits 0-3 iMaxRefNum, bit 4 bSccEnable,
// bit 5 a 128x128 decoder instead of 64x64; bits 6-7 unused), so the seeds
// of that target serve here too. The rest is a sequence of access units,
// each a 16-bit big-endian length and that many bytes, decoded one per
// call from an exact-size heap copy so that any read beyond the input is
// caught by the address sanitiser.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <sanitizer/asan_interface.h>

#include "codecs/h265_decoder/iqz265d_api.h"

namespace {

// The decoder's own blocks come from a static arena, each followed by a
// poisoned red zone (the worker pool's records come from the heap).
constexpr size_t kArenaSize = 12u << 20;
constexpr size_t kRedZone = 64;
alignas(64) uint8_t g_arena[kArenaSize];
size_t g_used = 0;

void ResetArena() {
  ASAN_POISON_MEMORY_REGION(g_arena, kArenaSize);
  g_used = 0;
}

void* Allocate(uint32_t, uint32_t size) {
  const size_t rounded = (static_cast<size_t>(size) + 63) & ~static_cast<size_t>(63);
  if (rounded + kRedZone > kArenaSize - g_used) {
    return nullptr;
  }
  uint8_t* block = g_arena + g_used;
  ASAN_UNPOISON_MEMORY_REGION(block, size);
  g_used += rounded + kRedZone;
  return block;
}

void Release(uint32_t, void* block) { ASAN_POISON_MEMORY_REGION(block, 1); }
void Log(uint32_t, uint32_t, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) {
    return 0;
  }
  const uint8_t settings = data[0];
  IQZ265D_InitParam param{};
  param.iMaxWidth = (settings & 0x20) != 0 ? 128 : 64;
  param.iMaxHeight = param.iMaxWidth;
  param.iMaxRefNum = settings & 0x0F;
  param.iMaxVPSNum = 2;
  param.iMaxSPSNum = 2;
  param.iMaxPPSNum = 2;
  param.iBitDepth = 8;
  param.bSccEnable = (settings & 0x10) != 0 ? 1 : 0;
  param.eThreadType = IH265D_MULTI_THREAD;
  param.eOutputOrder = IH265D_DISPLAY_ORDER;
  param.MallocFxn = Allocate;
  param.FreeFxn = Release;
  param.LogFxn = Log;
  ResetArena();
  IQZ265D_Handle handle = nullptr;
  if (IQZ265D_Create(&handle, &param) != QZ265D_OK) {
    __builtin_trap();
  }
  size_t at = 1;
  while (at + 2 <= size) {
    size_t length = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
    at += 2;
    if (length > size - at) {
      length = size - at;
    }
    std::unique_ptr<uint8_t[]> copy(new uint8_t[length == 0 ? 1 : length]);
    if (length > 0) {
      std::memcpy(copy.get(), data + at, length);
    }
    at += length;
    IQZ265D_InArgs in{};
    in.pStream = copy.get();
    in.uiStreamLen = static_cast<uint32_t>(length);
    IQZ265D_OutArgs out{};
    const uint32_t result = IQZ265D_Decode(handle, &in, &out);
    const bool completed = result == QZ265D_OK || result == QZ265D_WARN_MISSING_REFERENCE;
    if (completed && out.uiDecodeStatus == 0) {
      // An output picture's planes must be readable to their last sample.
      volatile uint8_t sink = out.pY[0];
      sink = static_cast<uint8_t>(sink + out.pY[(out.uiHeight - 1) * out.uiYStride + out.uiWidth - 1]);
      sink = static_cast<uint8_t>(sink + out.pV[(out.uiHeight / 2 - 1) * out.uiUVStride + out.uiWidth / 2 - 1]);
      (void)sink;
      if (out.iPoc < 0) {
        __builtin_trap();
      }
    }
  }
  if (IQZ265D_Delete(handle) != QZ265D_OK) {
    __builtin_trap();
  }
  return 0;
}
