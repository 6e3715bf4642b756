// Access-unit inspection over arbitrary bytes: the start-code walks and the
// parameter-set and slice-header readers behind them. Byte 0 picks the
// frame-number size (low 4 bits) and whether a key frame was seen (bit 4);
// the rest is parsed from an exact-size heap copy, so any read beyond the
// input is caught by the address sanitiser. Every pointer and offset the
// functions answer must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "video_engine/video_coding/codecs/h264/h264_header_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int32_t log2Minus4 = data[0] & 0x0F;
  const bool keySeen = (data[0] & 0x10) != 0;
  const size_t length = size - 1;
  std::unique_ptr<uint8_t[]> copy(new uint8_t[length == 0 ? 1 : length]);
  if (length != 0) std::memcpy(copy.get(), data + 1, length);
  const uint8_t* buf = copy.get();
  const int32_t len = static_cast<int32_t>(length);

  const uint8_t* sps = nullptr;
  const uint8_t* pps = nullptr;
  int32_t spsLength = 0;
  int32_t ppsLength = 0;
  if (oxe_engine::Dec_ParseSpsPps(buf, len, &sps, &spsLength, &pps, &ppsLength) == 0) {
    if (sps != nullptr && (sps < buf || sps + spsLength > buf + length)) std::abort();
    if (pps != nullptr && (pps < buf || pps + ppsLength > buf + length)) std::abort();
  }
  int32_t width = 0, height = 0, profile = 0, level = 0, log2 = 0, slice = 0;
  if (oxe_engine::Dec_ParseSpsInfo(buf, len, &width, &height, &profile, &level, &log2, &slice) == 0) {
    if (slice < 0 || slice > len) std::abort();
  }
  uint32_t firstMb = 0, frameNum = 0;
  oxe_engine::DecodeSliceHeader(buf, len, log2Minus4, keySeen, &firstMb, &frameNum);
  return 0;
}
