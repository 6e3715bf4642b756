// Packetiser of end-to-end-encrypted frames. The frame is opaque: it is one
// unit, cut from its first byte into pieces, each behind one header byte:
// S (0x80) on the first packet, E (0x40) on the last piece of a cut frame,
// and the type in bits 5-0 (16 key frame, 17 other frame; 18 marks FEC
// packets, written by the stream). No LTR flag is carried.
// See frame_divide.h for the calling order and the contracts.
#ifndef TRANSPORT_RECOVERY_PACKETIZER_FRAME_DIVIDE_E2EE_H
#define TRANSPORT_RECOVERY_PACKETIZER_FRAME_DIVIDE_E2EE_H

#include <cstdint>
#include <vector>

#include "transport/recovery/packetizer/frame_divide.h"

namespace trox {

class FrameDivideE2EE : public FrameDivide {
 public:
  FrameDivideE2EE() = default;

  int32_t GetNalInfo(TroxFrameInfo& frame, std::vector<NalInfo>& nals) override;
  int32_t SendSingleNal(const TroxFrameInfo& frame, const NalInfo& nal, bool isLast,
                        bool& firstPending) override;
  int32_t SendFuA(const TroxFrameInfo& frame, const NalInfo& nal, bool isLast,
                  bool& firstPending, uint32_t plannedLength) override;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_PACKETIZER_FRAME_DIVIDE_E2EE_H
