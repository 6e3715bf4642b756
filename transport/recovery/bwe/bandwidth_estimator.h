// The receiving connection's bandwidth estimator: how fast the remote sender
// may send, in kbit/s.
//
// The transport connection feeds it every received RTP packet and calls
// Process on each processing turn. Packets of main streams and of sub
// streams are judged by two ReceiverEstimators (receiver_estimator.h); when
// a statistics period ends their judgements are merged into one
// RecvNetState, which the SenderEstimator (sender_estimator.h) turns into a
// rate. New rates (and an unchanged one every 11th period) are reported
// through the connection's BweChangedCallback. The learned-model estimator
// types stop at handing the merged state to the callback
// (OnRlBweParamPrepared); the connection owns the model hook, and this
// library ships no model, so that path reports nothing by itself.
//
// Threads: the connection serialises every call (packet input and its
// processing turn); nothing here locks. Nothing allocates after
// construction.
#ifndef TRANSPORT_RECOVERY_BWE_BANDWIDTH_ESTIMATOR_H
#define TRANSPORT_RECOVERY_BWE_BANDWIDTH_ESTIMATOR_H

#include <cstdint>

#include "transport/recovery/bwe/bwe_types.h"
#include "transport/recovery/bwe/receiver_estimator.h"
#include "transport/recovery/bwe/sender_estimator.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_connection.h"
#include "transport/trox/trox_types.h"

namespace trox {

class BandwidthEstimator {
 public:
  // Estimator types of TroxBweParams::type.
  static constexpr int32_t kTypeSender = 0;
  static constexpr int32_t kTypeLearnedModel = 1;
  static constexpr int32_t kTypeLearnedModelOnly = 2;

  // `clock` (platform::os::Clock::Process() when null) dates the construction, from which
  // the spacing of severe verdicts is first measured.
  BandwidthEstimator(uint32_t connectionId, uint32_t unused, const platform::os::Clock* clock = nullptr);
  ~BandwidthEstimator();
  BandwidthEstimator(const BandwidthEstimator&) = delete;
  BandwidthEstimator& operator=(const BandwidthEstimator&) = delete;

  // The callback is not owned and must outlive the estimator. Returns 0.
  int32_t RegisterBweChangedCallback(BweChangedCallback* callback);
  // Bounds, starting rate, estimator type and send-information element id;
  // the next period reports whatever its estimate is. Returns 0.
  int32_t SetParams(const TroxBweParams& params);

  // One received RTP packet of `packet.length2` bytes. `extId` 0 means the
  // configured id. Returns 0, or -1 when the header does not parse (the
  // packet is not counted). Reads only [data, data + length2).
  int32_t IncomingPacket(const TroxPacketInfo& packet, uint8_t extId, uint64_t nowMs,
                         bool subStream);
  // A packet whose SSRC matched no stream: its send-information number is
  // remembered so that the main statistics do not count it lost. 0, or -1
  // when the header does not parse. Reads only [data, data + length).
  int32_t RecvRtpSnWithInvalidSsrc(const uint8_t* data, uint32_t length);
  // One estimation step; reports through the callback when due.
  void Process(uint64_t nowMs);
  // Fills recvBR, currentEstimate, netState, lostRate, longTermLostRate,
  // aveDelay and netJitter of the last judgement; the rest is untouched.
  void GetStatistics(TroxConnectionBweStatistics& statistics) const;

  uint32_t currentEstimate() const { return currentEstimate_; }

 private:
  static void Merge(RecvNetState& into, const RecvNetState& s, bool keepVerdict);

  BweChangedCallback* callback_ = nullptr;
  ReceiverEstimator mainEstimator_;
  ReceiverEstimator subEstimator_;
  SenderEstimator sender_;
  TroxPacketId packetId_;
  bool subSeen_ = false;
  RecvNetState lastSubState_;
  uint32_t currentEstimate_ = 0;
  uint32_t lastReported_ = 0;
  uint32_t minBw_ = 64;
  uint32_t maxBw_ = 50000;
  uint64_t lastSevereMs_ = 0;
  int32_t type_ = kTypeSender;
  uint8_t extId_ = 0;
  uint32_t netState_ = 0;
  uint32_t lostRate_ = 0;
  uint32_t longTermLostRate_ = 0;
  uint32_t aveDelay_ = 0;
  uint32_t netJitter_ = 0;
  uint32_t recvBR_ = 0;
  uint32_t unchangedCount_ = 0;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_BWE_BANDWIDTH_ESTIMATOR_H
