// The H.265 decoder over whole access units. Byte 0 picks the creation
// settings: bits 0-3 iMaxRefNum, bit 4 bSccEnable, bit 5 a 128x128 decoder
// instead of 64x64, bit 6 the collecting path of thread type 1 (given a
// collection buffer but no worker pool, so its dispatch answers failure and
// every collecting branch before it is reached cheaply), bit 7 a stand-in
// for the slice data stage that ends slice segments after 8 times bits 2-3
// CTUs (0: at the end of the picture), so
// that pictures complete and the picture buffer and output run. The rest
// is a sequence of access units, each a 16-bit big-endian length and that
// many bytes, decoded one per call from an exact-size heap copy so that any
// read beyond the input is caught by the address sanitiser.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "fuzz/h265_fuzz_harness.h"

namespace {

int32_t g_ctusPerSlice = 0;

// Ends a slice segment after g_ctusPerSlice CTUs (0: at the end of the
// picture); never reads slice data.
uint32_t StandInCtu(QZ265D_DecObj* dec, int32_t ctbAddrTs, int32_t, int32_t* end) {
  const int32_t first = dec->curPps->CtbAddrRsToTs[dec->sliceHeader.slice_segment_address];
  *end = (ctbAddrTs + 1 >= dec->geometry.PicSizeInCtbsY ||
          (g_ctusPerSlice > 0 && ctbAddrTs + 1 - first >= g_ctusPerSlice))
             ? 1
             : 0;
  return QZ265D_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) {
    return 0;
  }
  const uint8_t settings = data[0];
  IQZ265D_InitParam param = h265_fuzz::CreationParams(settings, IH265D_SINGLE_THREAD);
  IQZ265D_Handle handle = nullptr;
  if (IQZ265D_Create(&handle, &param) != QZ265D_OK) {
    __builtin_trap();
  }
  std::vector<uint8_t> collection;
  if ((settings & 0x40) != 0) {
    collection.resize(handle->streamBufferSize);
    handle->nalList.buffer = collection.data();
    handle->parallelDecode = 1;
    handle->pool.rowWorkers = 2;
  }
  if ((settings & 0x80) != 0) {
    handle->DecodeCtu = StandInCtu;
    g_ctusPerSlice = 8 * ((settings >> 2) & 3);
  }
  h265_fuzz::DecodeAccessUnitsAndDelete(handle, data, size);
  return 0;
}
