// The H.264 decoder over arbitrary access units. The input is an Annex B
// stream: each unit is copied into a buffer of exactly its size (so any read
// past it is caught) and decoded in single-unit mode, parameter sets and
// slices alike; the first two units also go through the stateless
// parameter-set and slice-header parsers. The decoder lives across inputs,
// as in a long call, and is recreated every 16 inputs. Allocations above
// 16 MiB are refused, which also exercises the decoder's path for a failed
// allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/h264_decoder/interface/iqz264d.h"

namespace {

constexpr uint32_t kMaxBlock = 16u << 20;

void* FuzzMalloc(void*, uint32_t size) { return size > kMaxBlock ? nullptr : std::malloc(size); }
void FuzzFree(void*, void* p) { std::free(p); }
void FuzzLog(void*, int32_t, const char*, ...) {}

size_t NextStart(const uint8_t* data, size_t size, size_t from) {
  for (size_t i = from; i + 2 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  }
  return size;
}

void CheckOutput(const QZ264D_OutArgs& out) {
  if (out.iPicReady == 0) return;
  if (out.pY == nullptr || out.pU == nullptr || out.pV == nullptr) __builtin_trap();
  // Touch the corners of every plane: they must lie inside the store.
  volatile uint8_t sink = out.pY[0];
  sink = out.pY[(out.iHeight - 1) * out.iStride + out.iWidth - 1];
  sink = out.pU[(out.iHeight / 2 - 1) * (out.iStride / 2) + out.iWidth / 2 - 1];
  sink = out.pV[0];
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static IQZ264D_HANDLE h = nullptr;
  static uint32_t inputs = 0;
  if (inputs++ % 16 == 0) {
    if (h != nullptr && IQZ264D_Delete(h) != 0) __builtin_trap();
    QZ264D_InitParam init{nullptr, 15, FuzzMalloc, FuzzFree, FuzzLog};
    h = nullptr;
    if (IQZ264D_Create(&h, &init) != 0) __builtin_trap();
  }
  std::vector<std::vector<uint8_t>> units;
  size_t pos = NextStart(data, size, 0);
  while (pos < size) {
    const size_t next = NextStart(data, size, pos + 3);
    units.emplace_back(data + pos, data + next);
    pos = next;
  }
  for (std::vector<uint8_t>& unit : units) {
    QZ264D_InArgs in{unit.data(), static_cast<int32_t>(unit.size()), 1};
    QZ264D_OutArgs out{};
    (void)IQZ264D_Decode(h, &in, &out);
    CheckOutput(out);
  }
  if (units.size() >= 2) {
    QZ264D_StreamInfo info{};
    (void)IQZ264D_DecodeSpsPps(units[0].data(), static_cast<int32_t>(units[0].size()),
                               units[1].data(), static_cast<int32_t>(units[1].size()), &info,
                               FuzzLog);
    QZ264D_SliceInfo slice{};
    (void)IQZ264D_DecodeSliceHeader(units[1].data(), static_cast<int32_t>(units[1].size()), 0,
                                    &slice, FuzzLog);
  }
  int32_t pocs[32];
  int32_t sei = 0;
  if (IQZ264D_GetLongIndex(h, pocs, &sei) != 0) __builtin_trap();
  return 0;
}
