// The header-only H.264 decoder and the H.264 frame reference analysis over
// arbitrary bytes. The input is an Annex B stream: each unit is copied into
// a buffer of exactly its size (so any read past it is caught) and decoded
// in single-unit mode by one decoder, parameter sets and slices alike. Then
// the whole input, copied, is checked as a key frame and again as the
// following inter frame by a receive-side and a send-side analyser. The
// analysers live across inputs (their tables and decoders carry on, as in a
// long call); the unit decoder is recreated every 32 inputs, since its
// 120 KB parameter-set tables make creation the dominant cost.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "transport/recovery/refdec/frame_ref.h"
#include "transport/recovery/refdec/iqz264d_ref.h"

namespace {

void* FuzzMalloc(uint64_t, uint32_t size) { return std::malloc(size); }
void FuzzFree(uint64_t, void* p) { std::free(p); }
void FuzzLog(uint64_t, int32_t, const char*, ...) {}

// Start of the next 00 00 01 at or after `from`, or `size`.
size_t NextStart(const uint8_t* data, size_t size, size_t from) {
  for (size_t i = from; i + 2 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  }
  return size;
}

void DecodeUnits(const uint8_t* data, size_t size) {
  static IQZ264DRef_Handle* h = nullptr;
  static uint32_t inputs = 0;
  if (inputs++ % 32 == 0) {
    if (h != nullptr && IQZ264DRef_Delete(h) != 0) __builtin_trap();
    IQZ264DRef_InitParam init{1, FuzzMalloc, FuzzFree, FuzzLog};
    h = nullptr;
    if (IQZ264DRef_Create(&h, &init) != 0) __builtin_trap();
  }
  size_t pos = NextStart(data, size, 0);
  while (pos < size) {
    const size_t next = NextStart(data, size, pos + 3);
    std::vector<uint8_t> unit(data + pos, data + next);
    IQZ264DRef_InArgs in{unit.data(), static_cast<int32_t>(unit.size()), 1};
    IQZ264DRef_OutArgs out{};
    (void)IQZ264DRef_Decode(h, &in, &out);
    if (out.iNumRefPoc < 0 || out.iNumRefPoc > 33) __builtin_trap();
    // The same unit in search mode, followed by a start code.
    unit.assign(data + pos, data + next);
    unit.insert(unit.end(), {0, 0, 1, 0x09});
    in = IQZ264DRef_InArgs{unit.data(), static_cast<int32_t>(unit.size()), 0};
    out = IQZ264DRef_OutArgs{};
    (void)IQZ264DRef_Decode(h, &in, &out);
    pos = next;
  }
}

void Analyse(const uint8_t* data, size_t size) {
  static trox::AvcFrameRef receive;
  static trox::AvcFrameRef send;
  static uint32_t baseTs = 0;
  baseTs += 6000;
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> copy(data, data + size);
    trox::RefFrameInfo info;
    info.data = copy.data();
    info.length = static_cast<uint32_t>(copy.size());
    info.timestamp = baseTs + 3000u * i;
    info.keyFrame = i == 0;
    info.isComplete = true;
    (void)receive.RefedFrameExist(info);
    copy.assign(data, data + size);
    info.data = copy.data();
    TroxFrameAnalysisResult result{};
    (void)send.FrameRefAnalysis(info, result);
    (void)receive.AnalysisLayerId(copy.data(), static_cast<uint32_t>(copy.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  DecodeUnits(data, size);
  Analyse(data, size);
  return 0;
}
