// Receiver-side judgement of the network for one connection.
//
// The estimator is the receive statistics of the connection's packets
// (a NetStatistics, counted by the send-information sequence numbers and
// send times, with the send rate measured from the element's byte counts)
// and, each time a statistics period ends, adds slope histories of delay,
// loss and rates. Asked for the period's RecvNetState, it runs a loss
// policy and a delay policy (one variant for delay-sensitive networks, one
// for the others) and a hold-off after each reduction, and answers a
// verdict for the sender-side estimator (sender_estimator.h):
//   0   no objection to rising        1  clean enough to rise quickly
//   2   hold (no data, or waiting after a reduction)
//   10, 15, 20  reduce, the larger the more severe (10 also marks a reset).
// The BandwidthEstimator (bandwidth_estimator.h) owns two of these and
// serialises every call; nothing allocates after construction.
#ifndef TRANSPORT_RECOVERY_BWE_RECEIVER_ESTIMATOR_H
#define TRANSPORT_RECOVERY_BWE_RECEIVER_ESTIMATOR_H

#include <cstdint>

#include "transport/recovery/bwe/base_estimator.h"
#include "transport/recovery/bwe/bwe_types.h"
#include "transport/recovery/stats/net_statistics.h"
#include "transport/trox/trox_types.h"

namespace trox {

class ReceiverEstimator : public NetStatistics, public BaseEstimator {
 public:
  ReceiverEstimator(uint32_t connectionId, const TroxPacketId& id);
  ~ReceiverEstimator() override;

  // Packets come in through NetStatistics::IncomingPacket (the parsed
  // header with its send-information element) and AddInvalidSsrcSeq; a
  // period ends in NetStatistics::IsPeriodEnded, which also takes it into
  // the slope histories here.

  // The judgement of the period that just ended (call after IsPeriodEnded
  // answered true). Restarts the statistics on abnormal input or an empty
  // period.
  void GetCurrentNetState(RecvNetState& state, uint64_t nowMs);

  // The estimate (kbit/s) just reported for this connection.
  void SetEstimateRate(uint32_t kbps);

  void SetDelaySensitive(bool sensitive) { delaySensitive_ = sensitive; }

  int32_t minAveDelay() const { return minAveDelay_; }
  int32_t minJitter() const { return minJitter_; }
  uint32_t maxRecvData() const { return maxRecvData_; }
  int32_t reduceThreshold() const { return reduceThreshold_; }
  const TroxPacketId& packetId() const { return BaseEstimator::packetId(); }

  // Judgement on histories already in place; exposed so that the policies
  // can be checked on hand-made histories.
  NetState EstimateNetState(uint64_t nowMs);
  void UpdateEstimatorHistoriesForTest() { UpdateEstimatorHistories(); }

  // NetStatistics steps, extended with the estimator's own histories.
  void ResetHistories() override;
  // Does nothing: GetCurrentNetState runs the statistics' restart itself,
  // after it has read the period.
  void ReinitForAbnormal() override {}
  void UpdateNetStatistics() override;
  void ShiftHistories() override;

 private:
  enum ReduceReason : int32_t { kReasonNone = 0, kReasonLoss = 1, kReasonDelay = 2 };

  void UpdateEstimatorHistories();
  void ResetOwnHistories();
  NetState EstimatorByLost();
  NetState EstimatorByDelay(bool sensitive);
  bool GetSetBitLostSlope();
  bool GetSetBitDelaySlope();
  bool RecvRateSmooth() const;
  NetState WetherCacheIsEmpty(NetState r, uint64_t nowMs);
  uint32_t TwoPeriodRecvData() const;

  float shortDelaySlope_[kNetHistoryLength] = {};
  float longDelaySlope_[kNetHistoryLength] = {};
  float shortSendBRSlope_[kNetHistoryLength] = {};
  float longSendBRSlope_[kNetHistoryLength] = {};
  float shortRecvBRSlope_[kNetHistoryLength] = {};
  float longRecvBRSlope_[kNetHistoryLength] = {};
  float lostSlope_[kNetHistoryLength] = {};
  uint32_t estimateRate_[kNetHistoryLength] = {};
  uint32_t aveDelayInter_[kNetHistoryLength] = {};
  uint32_t aveLostInter_[kNetHistoryLength] = {};
  int32_t countAfterSetBit_ = 0;

  int32_t countLastReduceByDelay_ = 0;
  int32_t countLastReduceByLost_ = 0;
  int32_t reduceThreshold_ = 0;
  int32_t minAveDelay_ = 0;
  int32_t minJitter_ = 40;
  uint32_t maxRecvData_ = 50000;
  int32_t formerAveLongTermLostRate_ = 0;

  int32_t delayAtReduce_ = 0;
  uint64_t timeOfReduceMs_ = 0;
  int32_t formerAtReduce_ = 0;
  uint32_t lastReduceAvgLost_ = 0;
  uint32_t lastReduceAveRecv_ = 0;
  int32_t reason_ = kReasonNone;
  bool reducedBefore_ = false;
  uint64_t holdTimeMs_ = 0;

  bool delayRising_ = false;
  bool delayLatch_ = false;
  bool regularLost_ = false;
  uint32_t regularLostRate_ = 0;

  int32_t stateType_ = kNetStateTypeNone;
  uint32_t newDataMark_ = 0;
  bool delaySensitive_ = false;
  const uint32_t maxBitrate_ = 50000;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_BWE_RECEIVER_ESTIMATOR_H
