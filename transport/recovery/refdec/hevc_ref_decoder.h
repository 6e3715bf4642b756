// The seam between the H.265 frame reference analysis (HevcFrameRef) and an
// H.265 header-only decoder.
//
// HevcFrameRef needs three things of such a decoder for one whole frame:
// its POC, the POC of its first reference and its screen-content flag. The
// factory below makes the header decoder of transport/recovery/h265hdr;
// kHevcRefNotAnalysed is what the analysis answers when none could be made.
#ifndef TRANSPORT_RECOVERY_REFDEC_HEVC_REF_DECODER_H
#define TRANSPORT_RECOVERY_REFDEC_HEVC_REF_DECODER_H

#include <cstdint>
#include <memory>

namespace trox {

// Result of a decoder that cannot analyse H.265 headers.
constexpr uint32_t kHevcRefNotAnalysed = 0xF0401FFFu;

struct HevcRefOutput {
  int32_t poc = 0;
  int32_t refPoc = 0;     // POC of the first entry of reference list 0
  int32_t sccFlag = -1;   // -1 when the frame carried no SPS, else 0 or 1
};

class HevcRefDecoder {
 public:
  virtual ~HevcRefDecoder() = default;
  // Walks every NAL unit of one Annex B frame (bytes rewritten in place).
  // 0 with `out` filled, else the decoder's result code.
  virtual uint32_t DecodeFrame(uint8_t* data, uint32_t length, uint32_t timestamp,
                               HevcRefOutput& out) = 0;
};

// Creates the decoder for pictures up to maxWidth x maxHeight; the result
// code of the creation goes to `result`. Null when no decoder exists.
std::unique_ptr<HevcRefDecoder> CreateHevcRefDecoder(int32_t maxWidth, int32_t maxHeight,
                                                     uint32_t& result);

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_REFDEC_HEVC_REF_DECODER_H
