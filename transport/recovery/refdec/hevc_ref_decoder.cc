#include "transport/recovery/refdec/hevc_ref_decoder.h"

namespace trox {

std::unique_ptr<HevcRefDecoder> CreateHevcRefDecoder(int32_t /*maxWidth*/, int32_t /*maxHeight*/,
                                                     uint32_t& result) {
  // No H.265 header decoder is wired in yet: every H.265 frame answers
  // kHevcRefNotAnalysed through HevcFrameRef.
  result = kHevcRefNotAnalysed;
  return nullptr;
}

}  // namespace trox
