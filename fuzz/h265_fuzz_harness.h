// What the H.265 decoder's fuzz targets share: the decoder's memory from a
// static arena with a poisoned red zone after every block (thousands of
// inputs do not each fault in fresh pages for the picture buffers, while
// writes past a block are still caught), the creation
// settings read from byte 0 (bits 0-3 iMaxRefNum, bit 4 bSccEnable, bit 5 a
// 128x128 decoder instead of 64x64), and the access-unit loop: 16-bit
// big-endian lengths, each unit decoded from an exact-size heap copy so any
// read beyond the input is caught, every output picture read to its last
// sample. Included by one fuzz target per program.
#ifndef FUZZ_H265_FUZZ_HARNESS_H
#define FUZZ_H265_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <sanitizer/asan_interface.h>

#include "codecs/h265_decoder/iqz265d_api.h"

namespace h265_fuzz {
namespace {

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

void Release(uint32_t, void* block) {
  ASAN_POISON_MEMORY_REGION(block, 1);  // a use after Delete is caught at the block start
}
void Log(uint32_t, uint32_t, const char*, ...) {}

// The creation settings of byte 0, with the arena reset for the decoder.
IQZ265D_InitParam CreationParams(uint8_t settings, uint32_t threadType) {
  IQZ265D_InitParam param{};
  param.iMaxWidth = (settings & 0x20) != 0 ? 128 : 64;
  param.iMaxHeight = param.iMaxWidth;
  param.iMaxRefNum = settings & 0x0F;
  param.iMaxVPSNum = 2;
  param.iMaxSPSNum = 2;
  param.iMaxPPSNum = 2;
  param.iBitDepth = 8;
  param.bSccEnable = (settings & 0x10) != 0 ? 1 : 0;
  param.eThreadType = threadType;
  param.eOutputOrder = IH265D_DISPLAY_ORDER;
  param.MallocFxn = Allocate;
  param.FreeFxn = Release;
  param.LogFxn = Log;
  ResetArena();
  return param;
}

// Decodes the access units after byte 0, then deletes the decoder.
void DecodeAccessUnitsAndDelete(IQZ265D_Handle handle, const uint8_t* data, size_t size) {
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
      // An output picture's planes and user data must be readable.
      volatile uint8_t sink = out.pY[0];
      sink = static_cast<uint8_t>(sink + out.pY[(out.uiHeight - 1) * out.uiYStride + out.uiWidth - 1]);
      sink = static_cast<uint8_t>(sink + out.pV[(out.uiHeight / 2 - 1) * out.uiUVStride + out.uiWidth / 2 - 1]);
      if (out.uiUserDataLen > 0) {
        sink = static_cast<uint8_t>(sink + out.pUserData[out.uiUserDataLen - 1]);
      }
      (void)sink;
      if (out.uiUserDataLen > 2048 || out.iPoc < 0) {
        __builtin_trap();
      }
    }
  }
  if (IQZ265D_Delete(handle) != QZ265D_OK) {
    __builtin_trap();
  }
}

}  // namespace
}  // namespace h265_fuzz

#endif  // FUZZ_H265_FUZZ_HARNESS_H
