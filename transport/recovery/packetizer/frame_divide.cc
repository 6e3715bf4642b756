/*
 * Chooses the packetiser for a stream, then walks a frame's units and sends each one whole or in
 * pieces of its planned length. The subclasses supply the format in SendSingleNal and SendFuA; a
 * cut unit comes back to SendFragments, and both ways end in Deliver. One firstPending flag is
 * passed by reference through the whole walk, so that at most one packet of a frame is marked as
 * its first.
 */
#include "transport/recovery/packetizer/frame_divide.h"

#include <new>

#include "transport/recovery/packetizer/frame_divide_e2ee.h"
#include "transport/recovery/packetizer/frame_divide_h264.h"
#include "transport/recovery/packetizer/frame_divide_h265.h"
#include "transport/trox/trox_log.h"

namespace trox {
namespace {

constexpr uint8_t kStartBit = 0x80;
constexpr uint8_t kEndBit = 0x40;

}  // namespace

std::unique_ptr<FrameDivide> FrameDivide::Create(bool enableE2EE, TroxCodecType codecType) {
  TROX_LOG(kLogInfo, "enableE2EE %d, codecType %d", enableE2EE ? 1 : 0,
           static_cast<int>(codecType));
  // Tested before the codec, so an encrypted stream gets a packetiser even for a codec that would
  // otherwise give null.
  if (enableE2EE) {
    return std::unique_ptr<FrameDivide>(new (std::nothrow) FrameDivideE2EE());
  }
  if (codecType == TROX_CODEC_H265) {
    return std::unique_ptr<FrameDivide>(new (std::nothrow) FrameDivideH265());
  }
  if (codecType == TROX_CODEC_H264) {
    return std::unique_ptr<FrameDivide>(new (std::nothrow) FrameDivideH264());
  }
  return nullptr;
}

FrameDivide::~FrameDivide() { TROX_LOG(kLogInfo, "enter"); }

int32_t FrameDivide::DivideFrame(const TroxFrameInfo& frame, const std::vector<NalInfo>& nals,
                                 const FrameFecInfo& plan) {
  if (deliver_ == nullptr) {
    TROX_LOG(kLogError, "deliver callback is null");
    return -1;
  }
  bool firstPending = true;
  const size_t count = nals.size();
  for (size_t i = 0; i < count; ++i) {
    const bool isLast = i + 1 == count;
    uint32_t planned = i < kMaxPlanNals ? plan.packetLength[i] : kUnplannedDivideLength;
    // SendFragments refuses a length of 0, so without this fallback the unit would be lost.
    if (planned == 0) {
      planned = kUnplannedDivideLength;
    }
    // The length here includes the NAL header. At a plan of 1000, a 1001-byte H.264 unit goes to
    // SendFuA, which finds a 1000-byte body and still sends it whole.
    if (nals[i].length > planned) {
      SendFuA(frame, nals[i], isLast, firstPending, planned);
    } else {
      SendSingleNal(frame, nals[i], isLast, firstPending);
    }
  }
  return 0;
}

VideoRawPacket FrameDivide::FramePacket(const TroxFrameInfo& frame, const NalInfo& nal) {
  VideoRawPacket packet;
  packet.timestamp = frame.timestamp;
  packet.refTimestamp = frame.refFrameTs;
  packet.keyFrame = frame.frameType == 1 ? 1 : 0;
  packet.rotation = frame.rotation;
  packet.frameMark = frame.frameMark;
  packet.frameAttr = frame.frameAttr;
  packet.nalKind = static_cast<int32_t>(nal.kind);
  packet.markLtrf = frame.markLtrf;
  packet.useLtrf = frame.useLtrf;
  packet.isLtrf = frame.isLtrf;
  return packet;
}

int32_t FrameDivide::Deliver(VideoRawPacket& packet) {
  // DivideFrame has already checked the callback; this test covers direct calls to the public send
  // methods.
  return deliver_ != nullptr ? deliver_->DeliverRawPacket(packet) : -1;
}

int32_t FrameDivide::SendFragments(const VideoRawPacket& shared, uint8_t* header,
                                   uint32_t headerLength, uint32_t flagIndex, uint8_t flagBase,
                                   const uint8_t* body, uint32_t bodyLength,
                                   uint32_t plannedLength, bool isLast, bool& firstPending) {
  if (plannedLength == 0 || flagIndex >= headerLength) {
    return -1;
  }
  int32_t result = 0;
  uint32_t offset = 0;
  bool first = true;
  // The body runs at least once, so an empty one would give a single packet with both bits set. A
  // body of 2500 at 1000 goes out as 1000 (start), 1000 (no flag) and 500 (end).
  do {
    const uint32_t left = bodyLength - offset;
    // An exact multiple ends on a full piece: 2000 at 1000 makes two packets and no empty third.
    const bool last = left <= plannedLength;
    const uint32_t piece = last ? left : plannedLength;
    // The same header byte is rewritten for each piece while packets only point at it, so the
    // callback must copy it before returning.
    header[flagIndex] = static_cast<uint8_t>(flagBase | (first ? kStartBit : 0) |
                                             (last ? kEndBit : 0));
    // A fresh copy each time, or the segments of earlier pieces would pile up.
    VideoRawPacket packet = shared;
    packet.AddSegment(header, headerLength);
    packet.AddSegment(body + offset, piece);
    packet.firstPacket = first && firstPending ? 1 : 0;
    if (packet.firstPacket != 0) {
      firstPending = false;
    }
    packet.marker = last && isLast ? 1 : 0;
    const int32_t delivered = Deliver(packet);
    // A failure does not stop the remaining pieces, and a later success does not hide it; the last
    // failure is returned.
    if (delivered != 0) {
      result = delivered;
    }
    offset += piece;
    first = false;
  } while (offset < bodyLength);
  return result;
}

}  // namespace trox
