// Records that carry the bandwidth estimation's judgements of the network.
//
// The receiver-side estimator produces a RecvNetState each statistics period;
// the bandwidth estimator merges them and hands them to the sender-side
// estimator, or, reduced to a NetRecvStateForRl, to the learned-model hook.
// Every new estimate travels to the connection and on to the video network
// layer with a BweChangeInfo. Rates are kbit/s, delays ms, losses percent.
#ifndef TRANSPORT_RECOVERY_BWE_BWE_TYPES_H
#define TRANSPORT_RECOVERY_BWE_BWE_TYPES_H

#include <cstdint>

// Sent with every new estimate (ConnectionNotifyCallback::NotifyBandwidth).
struct BweChangeInfo {
  uint16_t netState = 0;
  uint16_t reserved = 0;
  uint16_t lostRate = 0;
  uint16_t recvBR = 0;
  uint16_t sendBR = 0;
  uint16_t netJitter = 0;
  uint16_t aveDelay = 0;
  uint32_t maxBw = 0;  // the configured maximum bandwidth
};

namespace trox {

// Verdict of the receiver-side estimator: 0, 1, 2, 10, 15 or 20 (10 also
// marks a statistics reset).
typedef int32_t NetState;

enum NetStateType : int32_t {
  kNetStateTypeNone = 0,
  kNetStateTypeReduceByLoss = 1,
  kNetStateTypeReduceByDelay = 2,
  kNetStateTypeStatisticsReset = 3,
  kNetStateTypeNoNewData = 4,
};

// One judgement of the network.
struct RecvNetState {
  NetState netState = 0;
  int32_t stateType = kNetStateTypeNone;  // a NetStateType
  uint16_t lostRate = 0;                  // last statistics period
  uint16_t recvBR = 0;
  uint16_t sendBR = 0;                    // the peer's, as estimated
  uint16_t maxRecvData = 0;               // highest receive rate seen
  uint16_t longTermLostRate = 0;
  uint16_t lostTimes = 0;                 // not computed; always 0
  uint16_t lostSize = 0;                  // not computed; always 0
  int16_t netJitter = 0;
  int16_t aveDelay = 0;
  int16_t jitter4RL = 0;                  // aveDelay minus the previous one
  int16_t rtt4RL = 0;                     // aveDelay again
  uint8_t delayRising = 0;
  uint16_t maxRecvBR = 0;
  uint32_t curRecvBR = 0;                 // delay-sensitive networks only
};

// The learned model's input.
struct NetRecvStateForRl {
  uint16_t sendBR = 0;
  uint16_t recvBR = 0;
  uint16_t lostRate = 0;
  uint16_t jitter4RL = 0;
  uint16_t rtt4RL = 0;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_BWE_BWE_TYPES_H
