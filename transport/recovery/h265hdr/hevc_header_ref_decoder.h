// Adapter that puts the H.265 header decoder (iqz265d_ref.h) behind the
// frame reference analysis's decoder seam (refdec/hevc_ref_decoder.h).
//
// HevcFrameRef's factory, CreateHevcRefDecoder, can forward to
// CreateHevcHeaderRefDecoder below; the decoder is created with the
// header-analysis settings (one VPS/SPS/PPS slot, one reference, 8-bit,
// screen-content profile), its memory comes from new (std::nothrow) and its
// lines go to the transport log.
#ifndef TRANSPORT_RECOVERY_H265HDR_HEVC_HEADER_REF_DECODER_H
#define TRANSPORT_RECOVERY_H265HDR_HEVC_HEADER_REF_DECODER_H

#include <cstdint>
#include <memory>

#include "transport/recovery/refdec/hevc_ref_decoder.h"

namespace trox {

// Creates a decoder for pictures up to maxWidth x maxHeight. The result of
// the creation goes to `result`; null when creation failed. Any thread; the
// decoder is then used by one thread at a time.
std::unique_ptr<HevcRefDecoder> CreateHevcHeaderRefDecoder(int32_t maxWidth, int32_t maxHeight,
                                                           uint32_t& result);

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_H265HDR_HEVC_HEADER_REF_DECODER_H
