#include "transport/recovery/bwe/base_estimator.h"

#include <cmath>

namespace trox {

namespace {

// Rates below this mean are compared in per mille of their mean, so that a
// slow stream's small swings weigh like a fast one's.
constexpr double kNormaliseBelowMean = 1200.0;

}  // namespace

BaseEstimator::BaseEstimator(uint32_t connectionId) {
  packetId_.connectionId = connectionId;
  packetId_.streamId = -1;
  packetId_.isDataConf = false;
}

int32_t BaseEstimator::CalcSlopeImpl(const void* values, ValueAt at,
                                     uint32_t length, uint32_t count,
                                     bool normalise, float* slope) {
  if (values == nullptr || slope == nullptr || count == 0 || count > length) {
    return -1;
  }
  const double n = static_cast<double>(count);
  double meanY = 0.0;
  for (uint32_t k = 0; k < count; ++k) {
    meanY += at(values, k);
  }
  meanY /= n;

  // A zero or negative mean cannot serve as the scale of a per-mille value.
  const bool scale = normalise && meanY > 0.0 && meanY < kNormaliseBelowMean;
  const double rawMean = meanY;
  auto y = [&](uint32_t k) {
    double v = at(values, k);
    return scale ? std::trunc((v - rawMean) * 1000.0 / rawMean) : v;
  };
  if (scale) {
    meanY = 0.0;
    for (uint32_t k = 0; k < count; ++k) {
      meanY += y(k);
    }
    meanY /= n;
  }

  double meanX = 0.0;
  for (uint32_t k = 0; k < count; ++k) {
    meanX += static_cast<double>(length - k);
  }
  meanX /= n;

  double sxy = 0.0;
  double sxx = 0.0;
  for (uint32_t k = 0; k < count; ++k) {
    double dx = static_cast<double>(length - k) - meanX;
    sxy += dx * (y(k) - meanY);
    sxx += dx * dx;
  }
  if (sxx == 0.0) {
    *slope = -1.0f;
    return -1;
  }
  *slope = static_cast<float>(sxy / sxx);
  return 0;
}

}  // namespace trox
