/*
 * Hands out the H.265 header decoder behind the HevcRefDecoder interface by forwarding size limits
 * and result code unchanged.
 */
#include "transport/recovery/refdec/hevc_ref_decoder.h"

#include "transport/recovery/h265hdr/hevc_header_ref_decoder.h"

namespace trox {

std::unique_ptr<HevcRefDecoder> CreateHevcRefDecoder(int32_t maxWidth, int32_t maxHeight,
                                                     uint32_t& result) {
  return CreateHevcHeaderRefDecoder(maxWidth, maxHeight, result);
}

}  // namespace trox
