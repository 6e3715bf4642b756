// The packetiser: turns one encoded frame into the payloads of its RTP
// packets, in the H.264 (RFC 6184), H.265 (RFC 7798) or end-to-end-encrypted
// payload format.
//
// The send stream owns one FrameDivide, made by Create from its codec
// parameters, and per frame calls GetNalInfo (which lists the units and sets
// the frame's type and layer mark), has the FEC framework plan the payload
// length of every unit (fec_plan.h, fec_enc_base.h), then calls DivideFrame.
// Every packet goes synchronously, in order, to the registered
// PacketDeliverCallback as a VideoRawPacket whose segments point into the
// frame and into header bytes on this call's stack: no payload byte is
// copied here, and nothing is allocated per packet. The stream's header
// writer makes the one copy into a pool packet.
//
// SEI and access unit delimiter units never reach the list, so they are
// never sent. Sequence numbers and timestamps are the writer's business.
//
// Thread: the stream's frame-input thread, under its read lock; no lock and
// no state of its own beyond the callback.
#ifndef TRANSPORT_RECOVERY_PACKETIZER_FRAME_DIVIDE_H
#define TRANSPORT_RECOVERY_PACKETIZER_FRAME_DIVIDE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "transport/recovery/fec/fec_types.h"
#include "transport/recovery/packetizer/video_raw_packet.h"
#include "transport/recovery/stream_parse/nal_classify.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_types.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

// Payload length used for units the plan does not cover (beyond its 128
// entries, or planned as 0).
constexpr uint32_t kUnplannedDivideLength = kPlanWithoutFecDivideLen;

class FrameDivide {
 public:
  // E2EE packetiser whenever `enableE2EE`, else H.265 or H.264 by codec;
  // null for another codec or when memory is short.
  static std::unique_ptr<FrameDivide> Create(bool enableE2EE, TroxCodecType codecType);

  virtual ~FrameDivide();
  FrameDivide(const FrameDivide&) = delete;
  FrameDivide& operator=(const FrameDivide&) = delete;

  // Not owned; must outlive every DivideFrame call.
  void RegisterPacketDeliverCallback(PacketDeliverCallback* callback) { deliver_ = callback; }

  // Lists the frame's units into `nals` (cleared first) and, for H.264 and
  // H.265, rewrites the frame's frameType and frameMark from them. 0, or the
  // scanner's failure (the stream then drops the frame).
  virtual int32_t GetNalInfo(TroxFrameInfo& frame, std::vector<NalInfo>& nals) = 0;

  // Sends one unit as one packet. `firstPending` says the frame's first
  // packet is still to go and is cleared once it went.
  virtual int32_t SendSingleNal(const TroxFrameInfo& frame, const NalInfo& nal, bool isLast,
                                bool& firstPending) = 0;

  // Sends one unit cut into pieces of `plannedLength` payload bytes.
  virtual int32_t SendFuA(const TroxFrameInfo& frame, const NalInfo& nal, bool isLast,
                          bool& firstPending, uint32_t plannedLength) = 0;

  // Packetises a frame whose units `nals` came from GetNalInfo, unit i at
  // the plan's packetLength[i]. Returns 0 (a unit that cannot be sent is
  // skipped); -1 when no callback is registered.
  int32_t DivideFrame(const TroxFrameInfo& frame, const std::vector<NalInfo>& nals,
                      const FrameFecInfo& plan);

 protected:
  FrameDivide() = default;

  // Fields every packet of the frame shares (marker and first packet
  // aside), with the LTR flags the format carries.
  static VideoRawPacket FramePacket(const TroxFrameInfo& frame, const NalInfo& nal);

  // Hands one packet on; the callback's result.
  int32_t Deliver(VideoRawPacket& packet);

  // Sends `body` in pieces of `plannedLength` bytes (the last takes the
  // rest), each behind the `headerLength` bytes of `header`, whose byte
  // `flagIndex` becomes `flagBase` plus the start bit (0x80) on the first
  // piece and the end bit (0x40) on the last. First packet and marker follow
  // the frame's rules. `plannedLength` must not be 0.
  int32_t SendFragments(const VideoRawPacket& shared, uint8_t* header, uint32_t headerLength,
                        uint32_t flagIndex, uint8_t flagBase, const uint8_t* body,
                        uint32_t bodyLength, uint32_t plannedLength, bool isLast,
                        bool& firstPending);

  PacketDeliverCallback* deliver_ = nullptr;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_PACKETIZER_FRAME_DIVIDE_H
