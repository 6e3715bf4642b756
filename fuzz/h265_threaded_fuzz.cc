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

#include "fuzz/h265_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) {
    return 0;
  }
  IQZ265D_InitParam param = h265_fuzz::CreationParams(data[0], IH265D_MULTI_THREAD);
  IQZ265D_Handle handle = nullptr;
  if (IQZ265D_Create(&handle, &param) != QZ265D_OK) {
    __builtin_trap();
  }
  h265_fuzz::DecodeAccessUnitsAndDelete(handle, data, size);
  return 0;
}
