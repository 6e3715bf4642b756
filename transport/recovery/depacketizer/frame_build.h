// The depacketiser: the receive side of the payload formats the packetiser
// (transport/recovery/packetizer/) writes.
//
// The receive jitter buffer owns one FrameBuild and uses it for three jobs:
// - ParsePacket classifies each received payload (NAL kind, key frame,
//   first packet of the frame, first macroblock / slice segment of the
//   picture);
// - CheckComplete decides whether the packets of one frame form a complete
//   frame and, when asked, whether its reference frame is present (through
//   the reference analysis, frame_ref_check.h);
// - BuildFrame assembles the payloads into one frame buffer: Annex B form
//   (a start code before each unit) for H.264 (RFC 6184 single NAL unit,
//   STAP-A, FU-A) and H.265 (RFC 7798 single unit, AP, FU); for end-to-end
//   encrypted frames the plain concatenation of the pieces.
// The H.264 variant also keeps the last SPS/PPS it saw and puts them in
// front of an IDR frame that arrives without them.
//
// Payload bytes are untrusted: every read is bounded by the packet's
// payload length and every write by the frame's buffer size. Supplemental
// units (SEI, and the E2EE pieces of that class) and FEC packets are never
// copied into a frame.
//
// Thread: no lock of its own; the jitter buffer calls it under its
// packet-list lock (and its frame-list lock for builds into a frame entry).
#ifndef TRANSPORT_RECOVERY_DEPACKETIZER_FRAME_BUILD_H
#define TRANSPORT_RECOVERY_DEPACKETIZER_FRAME_BUILD_H

#include <cstdint>
#include <memory>

#include "transport/recovery/depacketizer/frame_ref_check.h"
#include "transport/recovery/stream_parse/stream_parse.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/rtp_packet.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_types.h"

namespace trox {

// The packets of one frame in sequence order. An entry may be null (a
// place the caller keeps for a missing packet) or hold a wrapper without a
// packet; both count as entries but never as packets.
struct PacketRun {
  RtpBufferWrapper* const* entries = nullptr;
  uint32_t count = 0;

  const RtpPacket* At(uint32_t i) const {
    return (i < count && entries[i] != nullptr) ? entries[i]->buffer : nullptr;
  }
};

// What ParsePacket learns of one payload. frameMark is input (the packet's
// frame mark from its header extension).
struct PacketParseInfo {
  uint32_t nalKind = 0;  // VideoStreamNalType
  uint8_t frameMark = 0;
  uint8_t firstPkt = 0;
  uint8_t firstMb = 0;
  uint8_t keyFrame = 0;
};

enum FrameCompleteType : int32_t {
  kFrameComplete = 0,         // and, when asked, its reference is present
  kFrameEmpty = 1,            // empty list, or no reference analysis
  kFrameNoEnd = 2,            // the end of the frame has not arrived
  kFrameEndMissing = 3,       // the end arrived but packets are missing
  kFrameNoStart = 4,          // no first packet / first macroblock, or a gap between them
  kFrameNoMedia = 5,          // no media packet
  kFrameRefBuildFailed = 6,   // the partial build for the reference check failed
  kFrameRefMissing = 7,       // the referenced frame is missing or incomplete
};

// Largest payload the depacketiser treats as media (one MTU).
constexpr uint32_t kMaxMediaPayload = 1500;
constexpr uint32_t kStartCodeLength = 4;

class FrameBuild {
 public:
  // E2EE whenever `enableE2EE`, else H.265 or H.264 by codec; null for any
  // other codec or when memory is short.
  static std::unique_ptr<FrameBuild> Create(bool enableE2EE, TroxCodecType codecType);

  virtual ~FrameBuild();
  FrameBuild(const FrameBuild&) = delete;
  FrameBuild& operator=(const FrameBuild&) = delete;

  // Configuration from the jitter buffer.
  void EnableReferenceExt(bool enable);
  // Stores the id for the log lines and hands the picture limits to the
  // reference analysis.
  void SetParams(int32_t maxWidth, int32_t maxHeight, const TroxPacketId& id);
  // On every jitter-buffer re-initialisation. The H.264 parameter-set cache
  // survives.
  void Reset();
  void SetRefCheckParam(bool isHardTernimalNoCheck);
  void SetIsZero(bool isZero);
  void SetLossRate(uint32_t lossRate);
  // Sequence number of the last built or output packet.
  void SetLastSeqNum(uint16_t seq);
  void GetStatistics(RefAnalysisStatistics& stats);
  // Replaces the reference analysis (tests; null removes it).
  void SetFrameRefCheck(std::unique_ptr<FrameRefCheck> check) { frameRef_ = std::move(check); }

  // Whether the frame last built fully carried only parameter sets.
  bool IsOnlyParamSet() const { return onlyParamSet_; }

  // Classifies one payload. 0, or negative for a payload that cannot be a
  // packet of this format. The E2EE variant rewrites the header of an FEC
  // piece (type 18) to type 6 in place.
  virtual int32_t ParsePacket(uint8_t* payload, uint32_t length, PacketParseInfo& info) = 0;

  // The frame type a new frame entry gets from its creating packet: 1 key
  // frame, 2 / 3 other frames of low / high importance, 0 otherwise.
  virtual uint32_t GetFrameType(const RtpPacket& packet);

  // Assembles the media packets of `run` into `frame`: into frame.data when
  // set (frame.bufferSize its capacity), else into a new array the frame's
  // owner releases with delete[]. `full` false builds only the head of the
  // frame (parameter sets and the start of the first slice), for the
  // reference check. 0, or -1 when nothing could be built.
  int32_t BuildFrame(const PacketRun& run, TroxFrameInfo& frame, bool full);

  // Completeness of the packets of one frame (a FrameCompleteType). With
  // `noMark` the last entry closes a frame without a marker. With
  // `checkReference` the reference frame must also be present;
  // `refOutput` receives the analysis' screen-content flag.
  int32_t CheckComplete(const PacketRun& run, bool noMark, bool checkReference,
                        int32_t& refOutput);

  // The reference check alone; `complete` is what the continuity check said.
  int32_t IsInterFrameComplete(const PacketRun& run, bool complete, int32_t& refOutput);

  // Media packet: present, payload within one MTU, not supplemental, not
  // an H.264 type-30 unit, not parity.
  static bool IsMediaPacket(const RtpPacket* packet);

 protected:
  FrameBuild(bool enableE2EE, TroxCodecType codecType, uint32_t aggregationOffset);

  // Bytes a build of `run` may need.
  virtual uint32_t GetFrameLength(const PacketRun& run, bool full);
  virtual bool IsFirstMb(const uint8_t* payload, uint32_t length) = 0;
  // Appends one packet's payload to the frame.
  virtual int32_t DoBuild(const RtpPacket& packet, TroxFrameInfo& frame) = 0;
  virtual int32_t Build4FuA(const RtpPacket& packet, TroxFrameInfo& frame) = 0;
  virtual int32_t Build4StapA(const RtpPacket& packet, TroxFrameInfo& frame);
  virtual int32_t Build4Default(const RtpPacket& packet, TroxFrameInfo& frame);
  virtual void UpdateNoParamSet(const PacketRun& run);

  // Appends `count` bytes; false (and nothing written) when they do not fit.
  static bool Append(TroxFrameInfo& frame, const uint8_t* bytes, uint32_t count);
  static bool AppendStartCode(TroxFrameInfo& frame, uint32_t length);

  int32_t ContinuityCheck(const PacketRun& run, bool noMark) const;

  uint32_t aggregationOffset_;
  bool onlyParamSet_ = false;
  bool firstFrame_ = true;
  bool enableReferenceExt_ = false;
  std::unique_ptr<FrameRefCheck> frameRef_;
  std::unique_ptr<StreamParse> streamParse_;
  TroxPacketId id_{};
  // Reused by the reference check's partial builds, so checking a frame
  // allocates only while the largest head seen so far grows.
  uint8_t* scratch_ = nullptr;
  uint32_t scratchSize_ = 0;
};

class FrameBuildH264 : public FrameBuild {
 public:
  static constexpr uint32_t kParamSetCacheSize = 1500;
  FrameBuildH264();

  int32_t ParsePacket(uint8_t* payload, uint32_t length, PacketParseInfo& info) override;
  uint32_t GetFrameType(const RtpPacket& packet) override;

  uint32_t ParamSetCacheLength() const { return cacheLength_; }

 protected:
  uint32_t GetFrameLength(const PacketRun& run, bool full) override;
  bool IsFirstMb(const uint8_t* payload, uint32_t length) override;
  int32_t DoBuild(const RtpPacket& packet, TroxFrameInfo& frame) override;
  int32_t Build4FuA(const RtpPacket& packet, TroxFrameInfo& frame) override;
  void UpdateNoParamSet(const PacketRun& run) override;

 private:
  void UpdateOnlyParamSet(const PacketRun& run);
  int32_t StoreParamSets(const TroxFrameInfo& frame);

  bool noParamSet_ = false;
  uint8_t firstNalType_ = 255;
  uint8_t cache_[kParamSetCacheSize] = {};
  uint32_t cacheLength_ = 0;
};

class FrameBuildH265 : public FrameBuild {
 public:
  FrameBuildH265();

  int32_t ParsePacket(uint8_t* payload, uint32_t length, PacketParseInfo& info) override;
  uint32_t GetFrameType(const RtpPacket& packet) override;

 protected:
  bool IsFirstMb(const uint8_t* payload, uint32_t length) override;
  int32_t DoBuild(const RtpPacket& packet, TroxFrameInfo& frame) override;
  int32_t Build4FuA(const RtpPacket& packet, TroxFrameInfo& frame) override;
  int32_t Build4Default(const RtpPacket& packet, TroxFrameInfo& frame) override;
};

class FrameBuildE2EE : public FrameBuild {
 public:
  FrameBuildE2EE();

  int32_t ParsePacket(uint8_t* payload, uint32_t length, PacketParseInfo& info) override;
  uint32_t GetFrameType(const RtpPacket& packet) override;

 protected:
  bool IsFirstMb(const uint8_t* payload, uint32_t length) override;
  int32_t DoBuild(const RtpPacket& packet, TroxFrameInfo& frame) override;
  int32_t Build4FuA(const RtpPacket& packet, TroxFrameInfo& frame) override;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_DEPACKETIZER_FRAME_BUILD_H
