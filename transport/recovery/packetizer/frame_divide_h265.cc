/*
 * Does for H.265 what the H.264 packetiser does, with a two-byte NAL header and a three-byte
 * fragment header. The unit type moves into the third byte, and the first two are sent again with
 * the fragmentation type in its place. Of the LTR flags only markLtrf survives, on whole and cut
 * units alike.
 */
#include "transport/recovery/packetizer/frame_divide_h265.h"

#include "support/securec/securec.h"
#include "transport/trox/trox_log.h"

namespace trox {
namespace {

constexpr uint8_t kFuType = 49;
constexpr uint32_t kNalHeaderLength = 2;
constexpr uint32_t kFuHeaderLength = 3;  // PayloadHdr and FU header

}  // namespace

int32_t FrameDivideH265::GetNalInfo(TroxFrameInfo& frame, std::vector<NalInfo>& nals) {
  // The result is not tested before the loop: units listed before a failure still update the
  // frame, and the failure is returned afterwards.
  const int32_t result = H265Info::GetNalInfo(frame.data, frame.length, nals);
  // The last unit decides the frame's type and layer mark.
  for (const NalInfo& nal : nals) {
    if (nal.kind == kVideoNalVps || nal.kind == kVideoNalSps || nal.kind == kVideoNalPps ||
        nal.kind == kVideoNalIdrSlice) {
      frame.frameType = 1;
    } else if (nal.kind == kVideoNalSlice) {
      frame.frameType = 3;
    }
    frame.frameMark = H265Info::AnalysisLayerId(nal.data, nal.length, 0);
  }
  return result;
}

int32_t FrameDivideH265::SendSingleNal(const TroxFrameInfo& frame, const NalInfo& nal,
                                       bool isLast, bool& firstPending) {
  VideoRawPacket packet = FramePacket(frame, nal);
  packet.useLtrf = 0;
  packet.isLtrf = 0;
  packet.AddSegment(nal.data, nal.length);
  packet.marker = isLast ? 1 : 0;
  packet.firstPacket = firstPending ? 1 : 0;
  firstPending = false;
  return Deliver(packet);
}

int32_t FrameDivideH265::SendFuA(const TroxFrameInfo& frame, const NalInfo& nal, bool isLast,
                                 bool& firstPending, uint32_t plannedLength) {
  if (nal.data == nullptr || nal.length < kNalHeaderLength) {
    return SendSingleNal(frame, nal, isLast, firstPending);
  }
  const uint32_t body = nal.length - kNalHeaderLength;
  // Equality also goes whole, so a 1002-byte unit planned at 1000 leaves as one packet of 1002
  // bytes. What remains always makes two or more fragments, so no FU header has both flags.
  if (plannedLength >= body) {
    return SendSingleNal(frame, nal, isLast, firstPending);
  }
  uint8_t header[kFuHeaderLength] = {};
  // Only the first two bytes are filled here; SendFragments writes the third for each piece.
  if (memcpy_s(header, sizeof(header), nal.data, kNalHeaderLength) != EOK) {
    TROX_LOG(kLogError, "memcpy_s err.");
    return -1;
  }
  // PayloadHdr keeps F and the top LayerId bit, takes type 49, and keeps
  // the second header byte (rest of LayerId, TID).
  const uint8_t fuType = static_cast<uint8_t>((header[0] >> 1) & 0x3F);
  // This overwrites the unit type, so fuType has to be read first. First byte 0x26 holds type 19
  // and becomes 49 << 1 = 0x62; the FU header is then 0x93 on the first piece, 0x13 in between and
  // 0x53 on the last.
  header[0] = static_cast<uint8_t>((header[0] & 0x81) | (kFuType << 1));
  VideoRawPacket shared = FramePacket(frame, nal);
  shared.useLtrf = 0;
  shared.isLtrf = 0;
  return SendFragments(shared, header, sizeof(header), 2, fuType, nal.data + kNalHeaderLength,
                       body, plannedLength, isLast, firstPending);
}

}  // namespace trox
