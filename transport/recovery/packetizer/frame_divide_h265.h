// H.265 packetiser (RFC 7798): single NAL unit packets and FU fragments
// without DONL. Never sends AP packets; the receiver accepts them anyway.
// The use-LTR and LTR-stream flags are not carried for H.265.
// See frame_divide.h for the calling order and the contracts.
#ifndef TRANSPORT_RECOVERY_PACKETIZER_FRAME_DIVIDE_H265_H
#define TRANSPORT_RECOVERY_PACKETIZER_FRAME_DIVIDE_H265_H

#include <cstdint>
#include <vector>

#include "transport/recovery/packetizer/frame_divide.h"

namespace trox {

class FrameDivideH265 : public FrameDivide {
 public:
  FrameDivideH265() = default;

  int32_t GetNalInfo(TroxFrameInfo& frame, std::vector<NalInfo>& nals) override;
  int32_t SendSingleNal(const TroxFrameInfo& frame, const NalInfo& nal, bool isLast,
                        bool& firstPending) override;
  int32_t SendFuA(const TroxFrameInfo& frame, const NalInfo& nal, bool isLast,
                  bool& firstPending, uint32_t plannedLength) override;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_PACKETIZER_FRAME_DIVIDE_H265_H
