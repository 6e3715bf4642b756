// Received H.264 access units rewritten for the hardware decoder: start
// codes and unit lengths come from the network. The rewrite must stay
// within the input it reads and the input + 100 bytes it writes, and what
// it writes must parse back as length-prefixed units inside that output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "video_engine/video_coding/codecs/h264/h264_hard_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const bool key = (data[0] & 1) != 0;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  std::unique_ptr<uint8_t[]> input(new uint8_t[length > 0 ? length : 1]);
  for (uint32_t i = 0; i < length; ++i) input[i] = data[1 + i];
  const uint32_t capacity = length + oxe_engine::kH264AvccExtraBytes;
  std::unique_ptr<uint8_t[]> out(new uint8_t[capacity]);
  oxe_engine::H264AvccConversion conversion;
  const int32_t result =
      oxe_engine::H264AnnexBToAvcc(input.get(), length, key, out.get(), capacity, &conversion);
  if (conversion.converted > capacity) abort();
  if (key && conversion.parameterSetsMeasured &&
      (conversion.spsPosition + 1 + conversion.spsLength > length ||
       conversion.ppsPosition + 1 + conversion.ppsLength > length)) {
    abort();  // a parameter set measured beyond the input
  }
  if (result != 0) return 0;
  for (uint32_t at = 0; at < conversion.converted;) {
    if (conversion.converted - at < 4) abort();
    const uint32_t n = (static_cast<uint32_t>(out[at]) << 24) | (out[at + 1] << 16) |
                       (out[at + 2] << 8) | out[at + 3];
    if (n > conversion.converted - at - 4) abort();
    at += 4 + n;
  }
  return 0;
}
