// The common base of the receive- and send-side bandwidth estimators: the
// identity their log lines carry and the least-squares slope fit both use to
// see whether delay, loss or rates are rising or falling over recent periods.
#ifndef TRANSPORT_RECOVERY_BWE_BASE_ESTIMATOR_H
#define TRANSPORT_RECOVERY_BWE_BASE_ESTIMATOR_H

#include <cstdint>

#include "transport/recovery/bwe/bwe_types.h"
#include "transport/trox/trox_types.h"

namespace trox {

class BaseEstimator {
 public:
  // Log lines carry {connectionId, stream -1, not data conference}.
  explicit BaseEstimator(uint32_t connectionId);
  virtual ~BaseEstimator() = default;

  const TroxPacketId& packetId() const { return packetId_; }

  // Least-squares slope of the newest `count` entries of a history of
  // `length` entries held newest first (`values[0]` is the newest); entry k
  // sits at x = length - k, so a positive slope means the values grew toward
  // the present. With `normalise`, and a mean between 0 and 1200 exclusive,
  // each value is first replaced by its per-mille deviation from the mean
  // (truncated toward zero). Answers 0 and writes *slope; -1 for missing
  // values, count 0 or above length (slope untouched), and -1 with *slope = -1
  // for a single value. Reads only values[0 .. count-1]. Any thread.
  template <typename V>
  static int32_t CalcSlope(const V* values, uint32_t length, uint32_t count,
                           bool normalise, float* slope);

 protected:
  TroxPacketId packetId_;

 private:
  // The fit over values[k] read as doubles.
  typedef double (*ValueAt)(const void* values, uint32_t k);
  static int32_t CalcSlopeImpl(const void* values, ValueAt at, uint32_t length,
                               uint32_t count, bool normalise, float* slope);
};

template <typename V>
int32_t BaseEstimator::CalcSlope(const V* values, uint32_t length,
                                 uint32_t count, bool normalise, float* slope) {
  ValueAt at = [](const void* base, uint32_t k) {
    return static_cast<double>(static_cast<const V*>(base)[k]);
  };
  return CalcSlopeImpl(values, at, length, count, normalise, slope);
}

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_BWE_BASE_ESTIMATOR_H
