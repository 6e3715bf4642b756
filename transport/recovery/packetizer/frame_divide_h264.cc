/*
 * Lists a frame's H.264 units and sends each whole or as FU-A fragments. A cut unit loses its
 * one-byte NAL header, whose bits are spread over the two fragment header bytes so that the
 * receiver can rebuild it. SendFuA falls back to SendSingleNal when cutting would not give at
 * least two pieces.
 */
#include "transport/recovery/packetizer/frame_divide_h264.h"

namespace trox {
namespace {

constexpr uint8_t kFuAType = 28;
constexpr uint8_t kForbiddenBit = 0x80;
// Where the FU header carries a set forbidden bit of the unit.
constexpr uint8_t kFuHeaderForbiddenBit = 0x20;

}  // namespace

int32_t FrameDivideH264::GetNalInfo(TroxFrameInfo& frame, std::vector<NalInfo>& nals) {
  const int32_t result = H264Info::GetNalInfo(frame.data, frame.length, nals);
  // A failed scan leaves the frame's type and mark untouched.
  if (result != 0) {
    return result;
  }
  // The last unit decides the frame's type and layer mark.
  for (const NalInfo& nal : nals) {
    // Units of other kinds leave frameType alone but still overwrite frameMark.
    if (nal.kind == kVideoNalSps || nal.kind == kVideoNalPps || nal.kind == kVideoNalIdrSlice) {
      frame.frameType = 1;
    } else if (nal.kind == kVideoNalSlice) {
      frame.frameType = 3;
    }
    frame.frameMark = H264Info::AnalysisLayerId(nal.data, nal.length, 0);
  }
  return 0;
}

int32_t FrameDivideH264::SendSingleNal(const TroxFrameInfo& frame, const NalInfo& nal,
                                       bool isLast, bool& firstPending) {
  VideoRawPacket packet = FramePacket(frame, nal);
  packet.AddSegment(nal.data, nal.length);
  packet.marker = isLast ? 1 : 0;
  packet.firstPacket = firstPending ? 1 : 0;
  firstPending = false;
  return Deliver(packet);
}

int32_t FrameDivideH264::SendFuA(const TroxFrameInfo& frame, const NalInfo& nal, bool isLast,
                                 bool& firstPending, uint32_t plannedLength) {
  if (nal.data == nullptr || nal.length < 2) {
    return SendSingleNal(frame, nal, isLast, firstPending);
  }
  const uint32_t body = nal.length - 1;
  // With a body longer than the plan there are at least two fragments, so start and end bits never
  // meet in one FU header, which RFC 6184 forbids.
  if (plannedLength >= body) {
    return SendSingleNal(frame, nal, isLast, firstPending);
  }
  const uint8_t nalHeader = nal.data[0];
  uint8_t header[2];
  // Header 0x65 gives 0x60 | 28 = 0x7C here and base 5 below, so the first FU header is 0x85 and
  // the last 0x45.
  header[0] = static_cast<uint8_t>((nalHeader & 0xE0) | kFuAType);
  const uint8_t base = static_cast<uint8_t>(
      (nalHeader & 0x1F) | ((nalHeader & kForbiddenBit) != 0 ? kFuHeaderForbiddenBit : 0));
  return SendFragments(FramePacket(frame, nal), header, sizeof(header), 1, base, nal.data + 1,
                       body, plannedLength, isLast, firstPending);
}

}  // namespace trox
