// Receive statistics of one receive stream plus its RTCP report block.
//
// NetAnalysis is the NetStatistics of a stream's RTP packets (counted by RTP
// sequence number). On top it tracks the highest sequence number with its
// wraps, the RFC 3550 interarrival jitter, and once a second (checked from
// the period check) the values of a receiver-report block: fraction lost,
// cumulative lost, extended highest sequence number and jitter. The RTCP
// writer reads them through GetReportBlock.
//
// When the stream's packets carry the send-information element the loss is
// taken from the lost map over the statistics' loss window; otherwise it is
// the RFC 3550 expected-minus-received count of the report period.
#ifndef TRANSPORT_RECOVERY_STATS_NET_ANALYSIS_H
#define TRANSPORT_RECOVERY_STATS_NET_ANALYSIS_H

#include <cstdint>

#include "transport/recovery/stats/net_statistics.h"

namespace trox {

class NetAnalysis : public NetStatistics {
 public:
  // `clock` as for NetStatistics; null means the steady clock.
  explicit NetAnalysis(platform::os::Clock* clock = nullptr);
  ~NetAnalysis() override = default;

  void IncomingPacket(uint64_t arrivalMs, const RTPHeader& header) override;
  // The statistics period check, then the report values when at least
  // 1001 ms passed since they were last computed (at once after
  // construction or Reinit).
  void CheckPeriod() override;
  void Reinit() override;

  // Fraction lost (0..255), cumulative lost, extended highest sequence
  // number and jitter in ms, as last computed. Any thread.
  void GetReportBlock(uint8_t* fraction, int32_t* cumulativeLost,
                      uint32_t* extendedHighest, uint32_t* jitterMs);

  uint8_t lossPct() const { return lossPct_; }
  bool valid() const { return valid_; }
  // Interarrival jitter scaled by 16, in RTP units.
  int32_t scaledJitter() const { return jitterQ4_; }

 private:
  void ResetReport();
  void UpdateRtcpStatistics();

  uint64_t reportTimerMs_ = 0;
  bool reportDue_ = true;
  uint8_t lossPct_ = 0;
  int32_t cumulativeLost_ = 0;
  uint32_t extendedHighest_ = 0;
  uint32_t jitterMs_ = 0;
  bool valid_ = false;

  bool first_ = true;
  uint64_t lastArrivalMs_ = 0;
  uint32_t lastTimestamp_ = 0;
  uint16_t baseSeq_ = 0;
  uint16_t highestSeq_ = 0;
  uint32_t reportPackets_ = 0;
  uint16_t wraps_ = 0;
  int32_t jitterQ4_ = 0;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_STATS_NET_ANALYSIS_H
