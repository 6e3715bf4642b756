// Turns the receiver side's judgements of the network into the bit rate
// (kbit/s) the remote sender may use.
//
// The BandwidthEstimator (bandwidth_estimator.h) gives it one merged
// RecvNetState per statistics period and reads GetCurBitrate afterwards. A
// verdict of 5 or more reduces the rate to a fraction of what was received;
// 2 holds it; anything else lets it rise in steps, each after a wait of some
// periods and bounded by what the receiver has shown it can take. Rises are
// also bounded by a ceiling derived from the rates at which the last
// reductions happened and, for connections with sub streams, by the receive
// rate seen when delay or loss began to grow. No rate ever falls below the
// configured minimum. All calls come from one thread (the connection's
// processing step); nothing allocates.
#ifndef TRANSPORT_RECOVERY_BWE_SENDER_ESTIMATOR_H
#define TRANSPORT_RECOVERY_BWE_SENDER_ESTIMATOR_H

#include <cstdint>

#include "transport/recovery/bwe/base_estimator.h"
#include "transport/recovery/bwe/bwe_types.h"

namespace trox {

// Where the receive rate stands against the ceiling list.
enum NetPositionType : int32_t {
  kPositionBelow = 0,
  kPositionNear = 1,
  kPositionAbove = 2,
};

class SenderEstimator : public BaseEstimator {
 public:
  static constexpr uint32_t kHistoryLength = 24;
  static constexpr uint32_t kCeilingLength = 4;

  SenderEstimator(uint32_t connectionId, uint32_t unused);
  ~SenderEstimator() override;

  // Restarts the rate, its bounds and the ceilings; histories, the rise wait
  // and the receive ceiling live on.
  void SetSendBitrate(int32_t cur, int32_t min, int32_t max);
  void SetSubStream(bool subStream) { subStream_ = subStream; }
  void SetDelaySensitive(bool sensitive) { delaySensitive_ = sensitive; }

  // One estimation step on the merged judgement of a period.
  void EstimateBandWidth(const RecvNetState& state);
  int32_t GetCurBitrate() const { return m_curBitrate; }

  // Mean loss over the long term: `persistent` looks at the 12 lossiest of
  // the last 24 periods when at least 12 lost 5 % or more; otherwise the 12
  // least lossy when every period lost between 5 % and 35 %. False when the
  // history shows no such loss.
  bool CalcLongTermLostRate(bool persistent, int32_t* value) const;

  int32_t riseCount() const { return m_riseCount; }
  int32_t ceilingMaxBitrate() const { return m_ceilingMaxBitrate; }
  int32_t ceilingMaxBitrateCount() const { return m_ceilingMaxBitrateCount; }
  int32_t ceilingRate(uint32_t i) const { return m_ceilingList[i].rate; }
  int32_t ceilingType(uint32_t i) const { return m_ceilingList[i].type; }
  bool recvCeilingStable() const { return m_recvCeilingStable; }
  int32_t aveMaxRecv() const { return aveMaxRecv_; }
  // Lets tests put a loss history in place.
  void SetLostRateHistoryForTest(const int32_t* values, uint32_t count);

 private:
  struct Ceiling {
    int32_t rate = 50000;
    int32_t type = kNetStateTypeNone;
  };

  void UpdateRecvNetStateList(const RecvNetState& s);
  void TrackRecvCeiling();
  void PushRecvCeiling(int32_t m);
  void RelaxRecvCeiling(int32_t m, float sd);
  // Mean of the leading non-zero receive-ceiling entries and its keep share.
  void RecvCeilingMean(int32_t* mean, int32_t* factor) const;
  void UpdateCeilingList(int32_t rate, int32_t type);
  void CeilingMaxBitrateWIFI(NetState n);
  void EstimateToReduce(int32_t r, int32_t pct, int32_t t);
  void EstimateToRise(int32_t r, uint32_t maxRecvBR, bool slow, int32_t t);
  void CalCurrentBitRate(int32_t p, uint32_t a, bool slow);

  int32_t m_curBitrate = 64;
  int32_t m_minBitrate = 64;
  int32_t m_maxBitrate = 50000;
  bool delaySensitive_ = false;
  bool subStream_ = false;

  int32_t netState_[kHistoryLength] = {};
  int32_t stateType_[kHistoryLength] = {};
  int32_t recvBR_[kHistoryLength] = {};
  int32_t maxRecvBR_[kHistoryLength] = {};
  int32_t lostRate_[kHistoryLength] = {};
  int32_t sendBR_[kHistoryLength] = {};
  int32_t aveDelay_[kHistoryLength] = {};

  int32_t m_riseCount = 4;
  Ceiling m_ceilingList[kCeilingLength];
  int32_t m_ceilingMaxBitrate = 50000;
  int32_t m_ceilingMaxBitrateCount = 0;

  int32_t m_recvCeilingList[kCeilingLength] = {};
  int32_t aveMaxRecv_ = 0;
  bool m_recvCeilingStable = false;
  int32_t m_recvCeilingPeriods = 0;
  int32_t m_recvAboveCeilingCount = 0;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_BWE_SENDER_ESTIMATOR_H
