// NetATEStatistics: the statistics record that both network-adaptation fronts
// fill for their audio stream (GetNetStatistics). The network statistics
// (core/oxe_net_stat.h) and the RTP session (rtp/oxe_rtp_session.h) each fill
// their share of it; the fronts add the rest. Field names follow the labels of
// the statistics log lines.
#ifndef NETATE_NETATE_STATISTICS_H
#define NETATE_NETATE_STATISTICS_H

#include <stdint.h>

#define NETATE_HISTOGRAM_SIZE 11
#define NETATE_LOSS_REPORTS 5
#define NETATE_BURST_LENGTHS 10

typedef struct NetATEStatistics {
  uint32_t ActTime;  // ms since the first RTP packet of the remote source
  uint16_t RedDph;
  uint32_t PktSnt;
  uint32_t ByteSnt;  // payload octets + 54 per packet
  uint32_t PktRecv;
  uint32_t ByteRecv;  // packet bytes + 42 per packet
  // Longest run of lost packets since the last read. The log label is
  // "5sMaxCtnuLos", which cannot start an identifier.
  uint32_t MaxCtnuLos5s;
  uint32_t MaxCtnuLos;
  uint8_t NetLos;
  uint8_t NetLosMea;
  uint8_t RtpLos;
  uint8_t RtpLosMea;
  uint16_t RxMaxPktInrMs;
  uint16_t RxTtlMaxPktInrMs;
  uint32_t PktParErrCnt;
  uint32_t Rtt;
  uint32_t rttMea;
  uint32_t RttMax;
  uint32_t RttMin;
  uint32_t Jitr;
  uint32_t JitrMax;
  uint32_t PktLosHistogram[NETATE_HISTOGRAM_SIZE];
  uint32_t NetPktLos;
  uint32_t RtpLosHistogram[NETATE_HISTOGRAM_SIZE];
  uint32_t RtpPktLos;
  uint32_t NetBstPktLos;
  uint32_t NetBstLosCnt;
  uint32_t BstPktLos;
  uint32_t BstLosCnt;
  uint8_t BstLosRate;
  uint8_t NetBstLosRate;
  uint8_t SntLosFormRtcp;
  uint8_t RedSntLos[NETATE_LOSS_REPORTS];
  uint8_t RedDphHistory[NETATE_LOSS_REPORTS];
  uint8_t BurstCountHistory[NETATE_LOSS_REPORTS][NETATE_BURST_LENGTHS];
  uint32_t RecvRedDph;
  uint32_t uiNetAteMaxDelay;
  uint32_t uiNetAteCurDelay;
  uint32_t uiRecPktCnt;
  uint32_t uiRecPktMaxInterval;
} NetATEStatistics;

#endif  // NETATE_NETATE_STATISTICS_H
