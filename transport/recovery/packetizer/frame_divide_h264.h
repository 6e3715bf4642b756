// H.264 packetiser (RFC 6184): single NAL unit packets and FU-A fragments.
// Never sends STAP-A; the receiver accepts it anyway.
// See frame_divide.h for the calling order and the contracts.
#ifndef TRANSPORT_RECOVERY_PACKETIZER_FRAME_DIVIDE_H264_H
#define TRANSPORT_RECOVERY_PACKETIZER_FRAME_DIVIDE_H264_H

#include <cstdint>
#include <vector>

#include "transport/recovery/packetizer/frame_divide.h"

namespace trox {

class FrameDivideH264 : public FrameDivide {
 public:
  FrameDivideH264() = default;

  int32_t GetNalInfo(TroxFrameInfo& frame, std::vector<NalInfo>& nals) override;
  int32_t SendSingleNal(const TroxFrameInfo& frame, const NalInfo& nal, bool isLast,
                        bool& firstPending) override;
  int32_t SendFuA(const TroxFrameInfo& frame, const NalInfo& nal, bool isLast,
                  bool& firstPending, uint32_t plannedLength) override;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_PACKETIZER_FRAME_DIVIDE_H264_H
