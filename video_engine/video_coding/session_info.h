// The per-frame session record of the coding module's frame buffer. Every
// VCMFrameBuffer embeds one, built with the frame buffer and reset when the
// frame buffer is reset or destroyed. The receive path of this system fills
// none of its fields: the record only keeps its initial state, which a later
// extension (packet-level session bookkeeping) can build on.
#ifndef VIDEO_ENGINE_VIDEO_CODING_SESSION_INFO_H
#define VIDEO_ENGINE_VIDEO_CODING_SESSION_INFO_H

#include <cstdint>

namespace oxe_engine {

class VCMSessionInfo {
 public:
  VCMSessionInfo() { Reset(); }
  virtual ~VCMSessionInfo() = default;

  // Restores every field to its initial value.
  virtual void Reset();
  virtual int32_t SessionLength() const { return sessionLength_; }
  virtual uint16_t LowSequenceNumber() const { return lowSeqNum_; }
  virtual void Unused() {}

  // The initial values, for tests and for the frame buffer's checks.
  uint64_t Word0() const { return word0_; }
  uint32_t Word1() const { return word1_; }
  int32_t PacketCount() const { return packetCount_; }
  int32_t FrameKind() const { return frameKind_; }
  int32_t Markers() const { return markers_; }
  int32_t HighSequenceNumber() const { return highSeqNum_; }
  int32_t FirstPacket() const { return firstPacket_; }
  int32_t EmptyLow() const { return emptyLow_; }
  int32_t EmptyHigh() const { return emptyHigh_; }

 private:
  uint64_t word0_;
  uint32_t word1_;
  int32_t sessionLength_;
  int32_t frameKind_;
  int32_t packetCount_;
  int32_t markers_;
  int32_t highSeqNum_;
  uint16_t lowSeqNum_;
  int32_t firstPacket_;
  int32_t emptyLow_;
  int32_t emptyHigh_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_SESSION_INFO_H
