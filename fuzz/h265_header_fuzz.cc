// The H.265 header decoder over arbitrary byte streams. Byte 0 picks the
// creation settings (bits 0-3 iMaxRefNum, bit 5 two parameter-set slots of
// each kind instead of one, bit 6 a small maximum picture); the rest is decoded twice from an exact-size heap copy, so
// parameter sets and pictures of the first pass meet the second, and any
// read beyond the input is caught by the address sanitiser.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <sanitizer/asan_interface.h>

#include "transport/recovery/h265hdr/iqz265d_ref.h"

namespace {

// The decoder's blocks come from a static arena, each followed by a
// poisoned red zone, so that thousands of inputs do not each fault in fresh
// heap pages while writes past a block are still caught.
constexpr size_t kArenaSize = 512 * 1024;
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

void Release(uint32_t, void*) {}
void Log(uint32_t, int32_t, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) {
    return 0;
  }
  ResetArena();
  const uint8_t settings = data[0];
  IQZ265DRef_InitParam param{};
  param.iMaxWidth = (settings & 0x40) != 0 ? 64 : 1920;
  param.iMaxHeight = (settings & 0x40) != 0 ? 64 : 1088;
  param.iMaxRefNum = settings & 0x0F;
  const int32_t slots = (settings & 0x20) != 0 ? 2 : 1;
  param.iMaxVPSNum = slots;
  param.iMaxSPSNum = slots;
  param.iMaxPPSNum = slots;
  param.iBitDepth = 8;
  param.bSccEnable = 1;
  param.eOutputOrder = 1;
  param.MallocFxn = Allocate;
  param.FreeFxn = Release;
  param.LogFxn = Log;
  H265RefDecObj* handle = nullptr;
  if (IQZ265DRef_Create(&handle, &param) != 0) {
    return 0;
  }
  const size_t length = size - 1;
  for (int pass = 0; pass < 2; ++pass) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[length == 0 ? 1 : length]);
    if (length > 0) {
      std::memcpy(copy.get(), data + 1, length);
    }
    IQZ265DRef_InArgs in{};
    in.pStream = copy.get();
    in.iStreamLen = static_cast<uint32_t>(length);
    IQZ265DRef_OutArgs out{};
    (void)IQZ265DRef_Decode(handle, &in, &out);
    if (out.iNumRefPoc < 0 || out.iNumRefPoc > IQZ265DRef_MAX_REF_POC) {
      __builtin_trap();
    }
  }
  if (IQZ265DRef_Delete(handle) != 0) {
    __builtin_trap();
  }
  return 0;
}
