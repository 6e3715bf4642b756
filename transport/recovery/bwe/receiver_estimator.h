// Receiver-side judgement of the network for one connection.
//
// The estimator counts the connection's received packets in its receive
// statistics (bwe_net_statistics.h) and, each time a statistics period ends,
// adds slope histories of delay, loss and rates. Asked for the period's
// RecvNetState, it runs a loss policy and a delay policy (one variant for
// delay-sensitive networks, one for the others) and a hold-off after each
// reduction, and answers a verdict for the sender-side estimator
// (sender_estimator.h):
//   0   no objection to rising        1  clean enough to rise quickly
//   2   hold (no data, or waiting after a reduction)
//   10, 15, 20  reduce, the larger the more severe (10 also marks a reset).
// The BandwidthEstimator (bandwidth_estimator.h) owns two of these and
// serialises every call; nothing here locks or allocates after construction.
#ifndef TRANSPORT_RECOVERY_BWE_RECEIVER_ESTIMATOR_H
#define TRANSPORT_RECOVERY_BWE_RECEIVER_ESTIMATOR_H

#include <cstdint>

#include "transport/recovery/bwe/base_estimator.h"
#include "transport/recovery/bwe/bwe_net_statistics.h"
#include "transport/recovery/bwe/bwe_types.h"
#include "transport/trox/trox_types.h"

namespace trox {

class ReceiverEstimator : public BaseEstimator {
 public:
  ReceiverEstimator(uint32_t connectionId, const TroxPacketId& id);
  ~ReceiverEstimator() override;

  // One received packet, counted by its send-information sequence number and
  // send time.
  void IncomingPacket(uint64_t arrivalMs, uint16_t seq, uint32_t sendTimeMs,
                      uint32_t bytes);

  // See BweNetStatistics::AddInvalidSsrcSeq.
  void AddInvalidSsrcSeq(uint16_t seq, uint32_t sendTimeMs) {
    stats_.AddInvalidSsrcSeq(seq, sendTimeMs);
  }

  // True when a statistics period ended at `nowMs`; the histories and the
  // estimator's own slope histories have then taken the period in.
  bool IsPeriodEnded(uint64_t nowMs);

  // The judgement of the period that just ended (call after IsPeriodEnded
  // answered true). Restarts the statistics on abnormal input or an empty
  // period.
  void GetCurrentNetState(RecvNetState& state, uint64_t nowMs);

  // The estimate (kbit/s) just reported for this connection.
  void SetEstimateRate(uint32_t kbps);

  void SetDelaySensitive(bool sensitive) { delaySensitive_ = sensitive; }

  const BweNetStatistics& statistics() const { return stats_; }
  int32_t minAveDelay() const { return minAveDelay_; }
  int32_t minJitter() const { return minJitter_; }
  uint32_t maxRecvData() const { return maxRecvData_; }
  int32_t reduceThreshold() const { return reduceThreshold_; }

  // Judgement on histories already in place; exposed so that the policies
  // can be checked on hand-made histories.
  NetState EstimateNetState(uint64_t nowMs);
  BweNetHistories& mutableHistoriesForTest() { return stats_.mutableHistoriesForTest(); }
  void UpdateEstimatorHistoriesForTest() { UpdateEstimatorHistories(true); }

 private:
  enum ReduceReason : int32_t { kReasonNone = 0, kReasonLoss = 1, kReasonDelay = 2 };

  void UpdateEstimatorHistories(bool statsShifted);
  void ResetHistories();
  NetState EstimatorByLost();
  NetState EstimatorByDelay(bool sensitive);
  bool GetSetBitLostSlope();
  bool GetSetBitDelaySlope();
  bool RecvRateSmooth() const;
  NetState WetherCacheIsEmpty(NetState r, uint64_t nowMs);
  uint32_t TwoPeriodRecvData() const;

  BweNetStatistics stats_;

  float shortDelaySlope_[kBweHistoryLength] = {};
  float longDelaySlope_[kBweHistoryLength] = {};
  float shortSendBRSlope_[kBweHistoryLength] = {};
  float longSendBRSlope_[kBweHistoryLength] = {};
  float shortRecvBRSlope_[kBweHistoryLength] = {};
  float longRecvBRSlope_[kBweHistoryLength] = {};
  float lostSlope_[kBweHistoryLength] = {};
  uint32_t estimateRate_[kBweHistoryLength] = {};
  uint32_t aveDelayInter_[kBweHistoryLength] = {};
  uint32_t aveLostInter_[kBweHistoryLength] = {};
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
