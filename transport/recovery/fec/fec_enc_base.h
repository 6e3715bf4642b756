// The sending half of the FEC framework. A send stream owns at most one
// encoder: it asks it for the plan of every frame (CalcFecInfo), hands the
// plan to the packetiser, and passes every source RTP packet it sends to
// InputPacket. The encoder collects the packets into protection groups and
// hands each complete group to its scheme (SEC3 or RERS, InputFrame), which
// builds the parity packets from the connection's pool and delivers them
// through the stream's PacketDeliverCallback.
//
// The encoder also runs the redundancy-rate control: receiver reports of loss
// and round-trip time become a redundancy percentage (UpdateNetworkStatus),
// held at its recent peak for a few seconds.
//
// No lock of its own: every call into one encoder is serialised by the owning
// stream. Collecting a packet allocates nothing; parity packets come from the
// pool.
#ifndef TRANSPORT_RECOVERY_FEC_FEC_ENC_BASE_H
#define TRANSPORT_RECOVERY_FEC_FEC_ENC_BASE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "transport/recovery/fec/fec_types.h"
#include "transport/trox/buffer_pool.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_types.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

class FecEncBase {
 public:
  // A new SEC3 (type 1) or RERS (type 2) encoder for the stream with pool
  // slot `streamIndex`; null for any other type.
  static std::unique_ptr<FecEncBase> Create(TroxFecType type, uint32_t streamIndex,
                                            const TroxPacketId& id);

  virtual ~FecEncBase();
  FecEncBase(const FecEncBase&) = delete;
  FecEncBase& operator=(const FecEncBase&) = delete;

  // Builds and delivers the parity packets of one complete group. The list
  // stays owned by the framework (it drops the references afterwards).
  virtual void InputFrame(FecGroupList& group, GroupInfo info) = 0;

  // Set-up, in the stream's order: the callback and pool are not owned.
  void RegisterPacketDeliverCallback(PacketDeliverCallback* callback);
  void SetBufferPool(RtpBufferPool* pool);
  void SetCodecType(TroxCodecType codecType);
  void SetPacketSource(PacketSource source);
  void SetMaxDivideLength(uint32_t maxDivideLen);
  // Call before SetFecInfo.
  void SetFecType(TroxFecType fecType, int32_t enableArq);
  // Sets the rate (clamped to 100) and restarts the peak hold; isInit also
  // restarts the diagnostic peak.
  void SetFecInfo(uint32_t redRate, bool isInit, int32_t enableMutil, int32_t protectRef);
  // Sets the rate as given, without clamping or peak hold.
  void UpdateRedRate(uint32_t redRate);
  // Rate control on one receiver report; writes the resulting rate.
  void UpdateNetworkStatus(const NetworkStatus& status, uint32_t& redRate);
  // The plan of one frame: 0, or -1 (no NAL units, more than 128, or no
  // unit can take the minimum packet count); the stream then drops the frame.
  int32_t CalcFecInfo(TroxFrameInfo& frame, const std::vector<NalInfo>& nals,
                      FrameFecInfo& plan, bool useLtrf);
  // Collects one sent source packet; completes and hands on groups.
  void InputPacket(RtpBufferWrapper* wrapper);

  // The time source of the peak hold set by SetFecInfo (tests).
  void SetClock(platform::os::Clock* clock) { clock_ = clock != nullptr ? clock : platform::os::Clock::Process(); }

  uint32_t redRate() const { return m_redRate; }
  uint32_t calRedRate() const { return calRedRate_; }
  uint32_t groupSize() const { return groupSize_; }
  uint32_t groupParity() const { return groupParity_; }
  uint32_t collected() const { return collected_; }
  int32_t remaining() const { return remaining_; }
  float smoothedLoss() const { return lossHistory_[10]; }
  uint32_t averageFrameLength() const { return averageFrameLength_; }

 protected:
  FecEncBase(uint32_t streamIndex, const TroxPacketId& id);

  // Scheme helpers: a fresh parity packet from the pool with one reference
  // held (null when the pool is empty), and dropping that reference.
  RtpBufferWrapper* AcquireParityPacket();
  static void ReleasePacket(RtpBufferWrapper* wrapper);
  void Deliver(RtpBufferWrapper* wrapper);
  // Delivers each of the `count` built parity packets that holds more than
  // its `headerLen` header bytes (setting its payload length), then drops
  // this coder's reference on every one.
  void DeliverParity(RtpBufferWrapper* const* parity, uint32_t count, uint32_t headerLen);

  PacketDeliverCallback* deliver_ = nullptr;
  RtpBufferPool* pool_ = nullptr;
  uint32_t streamIndex_ = 0;
  TroxPacketId id_;
  int32_t enableMutil_ = 0;
  uint32_t groupParity_ = 0;
  uint32_t groupSize_ = 0;
  int32_t remaining_ = 0;
  uint32_t collected_ = 0;
  uint32_t codecType_ = 2;
  FecGroupList group_;
  float lossHistory_[11] = {};
  uint16_t lossCount_ = 0;
  uint32_t m_redRate = 0;
  uint32_t heldPeak_ = 0;
  uint64_t heldPeakTimeMs_ = 0;
  uint32_t calRedRate_ = 0;
  uint32_t secondPeak_ = 0;
  uint64_t secondPeakTimeMs_ = 0;
  uint32_t maxDivideLen_ = 1350;
  uint32_t multiPhase_ = 0;
  uint32_t prevFramePackets_ = 0;
  NetworkStatus lastStatus_;
  uint32_t fecType_ = 0;
  int32_t enableArq_ = 0;
  uint8_t groupsPerFrame_ = 0;
  uint8_t groupIndex_ = 0;
  int32_t protectRef_ = 0;
  uint32_t averageFrameLength_ = 0;
  uint32_t packetSource_ = kPacketSourcePlanned;
  uint32_t lastRtt_ = 0;
  platform::os::Clock* clock_ = platform::os::Clock::Process();

 private:
  void CalcRsRedRate(uint32_t rtt, uint32_t loss);
  void CalcRersRedRate(float loss, uint32_t rtt, uint16_t bandwidth);
  void SmoothRedRate(uint32_t rtt, uint64_t nowMs);
  int32_t CalcSec3Info(TroxFrameInfo& frame, const std::vector<NalInfo>& nals,
                       FrameFecInfo& plan, bool useLtrf, uint32_t& total);
  void ApplyMultiFrameRule(const TroxFrameInfo& frame, FrameFecInfo& plan, uint32_t total);
  int32_t CalcRersInfo(TroxFrameInfo& frame, const std::vector<NalInfo>& nals,
                       FrameFecInfo& plan, uint32_t& total);
  void ReleaseGroup();
  void CompleteGroup(const RtpPacket* last, bool unplanned);
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_FEC_ENC_BASE_H
