/*
 * Treats an encrypted frame as one unit and never looks into its bytes. GetNalInfo translates the
 * frame type into a type value kept in nal.nalType, from which both send methods build the
 * one-byte header. The unit is the only one in the list, so it both opens and closes the frame.
 */
#include "transport/recovery/packetizer/frame_divide_e2ee.h"

#include "transport/trox/trox_log.h"

namespace trox {
namespace {

constexpr uint32_t kE2eeKeyFrameType = 16;
constexpr uint32_t kE2eeOtherFrameType = 17;
constexpr uint8_t kE2eeStartBit = 0x80;
// Six type bits leave 0x80 and 0x40 free for the start and end flags.
constexpr uint8_t kTypeMask = 0x3F;

VideoRawPacket WithoutLtr(VideoRawPacket packet) {
  packet.markLtrf = 0;
  packet.useLtrf = 0;
  packet.isLtrf = 0;
  return packet;
}

}  // namespace

int32_t FrameDivideE2EE::GetNalInfo(TroxFrameInfo& frame, std::vector<NalInfo>& nals) {
  nals.clear();
  // An empty frame would become a packet without content.
  if (frame.data == nullptr || frame.length == 0) {
    return -1;
  }
  NalInfo nal;
  nal.data = frame.data;
  nal.length = frame.length;
  // The content cannot be parsed, so frameType is taken as the caller set it and is not rewritten
  // as for H.264 and H.265.
  const bool key = frame.frameType == 1;
  nal.nalType = key ? kE2eeKeyFrameType : kE2eeOtherFrameType;
  nal.kind = key ? kVideoNalIdrSlice : kVideoNalSlice;
  nals.push_back(nal);
  return 0;
}

int32_t FrameDivideE2EE::SendSingleNal(const TroxFrameInfo& frame, const NalInfo& nal,
                                       bool isLast, bool& firstPending) {
  TROX_LOG(kLogWarn, "Not expected, ts %u.", frame.timestamp);
  VideoRawPacket packet = WithoutLtr(FramePacket(frame, nal));
  uint8_t header = static_cast<uint8_t>(nal.nalType);
  // A key frame gives 0x80 | 16 = 0x90. Only a cut frame carries the end bit.
  if (firstPending) {
    header = static_cast<uint8_t>(kE2eeStartBit | (nal.nalType & kTypeMask));
    packet.firstPacket = 1;
    firstPending = false;
  }
  packet.AddSegment(&header, 1);
  packet.AddSegment(nal.data, nal.length);
  packet.marker = isLast ? 1 : 0;
  return Deliver(packet);
}

int32_t FrameDivideE2EE::SendFuA(const TroxFrameInfo& frame, const NalInfo& nal, bool isLast,
                                 bool& firstPending, uint32_t plannedLength) {
  if (nal.data == nullptr || nal.length == 0) {
    return -1;
  }
  // The initial value is never sent, since SendFragments fills this byte for each piece. A key
  // frame in three pieces gets 0x90, 0x10 and 0x50.
  uint8_t header = 0;
  return SendFragments(WithoutLtr(FramePacket(frame, nal)), &header, 1, 0,
                       static_cast<uint8_t>(nal.nalType & kTypeMask), nal.data, nal.length,
                       plannedLength, isLast, firstPending);
}

}  // namespace trox
