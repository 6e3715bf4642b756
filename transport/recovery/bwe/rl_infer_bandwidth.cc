/*
 * Each successful inference clamps the configured bandwidth into its bounds, returns it and keeps
 * the state as a history record. InferBandWidth builds the input from the current state plus that
 * history, then CallTfLite scales it and calls the runner. A failed run returns before bandwidth
 * or history change.
 */
#include "transport/recovery/bwe/rl_infer_bandwidth.h"

#include <algorithm>

#include "transport/trox/trox_log.h"

namespace trox {

namespace {

// Divisors for rows 0 to 3; row 4 holds earlier outputs and is passed on unscaled.
constexpr float kRowScale[4] = {8000.0f, 8000.0f, 1000.0f, 100.0f};
constexpr uint32_t kNewest = kRlColumns - 1;

}  // namespace

RlInferBandWidth::RlInferBandWidth() { TROX_LOG(kLogInfo, "enter"); }

RlInferBandWidth::~RlInferBandWidth() { TROX_LOG(kLogInfo, "leave"); }

int32_t RlInferBandWidth::SetParams(const TroxBweParams& params) {
  TROX_LOG(kLogInfo, "curBw %u, minBw %u, maxBw %u", params.curBw, params.minBw, params.maxBw);
  curBw_ = params.curBw;
  minBw_ = params.minBw;
  maxBw_ = params.maxBw;
  return 0;
}

void RlInferBandWidth::BuildInput(const NetRecvStateForRl& state, RLInputFormat& input) const {
  input = RLInputFormat();
  input.values[0 * kRlColumns + kNewest] = state.sendBR;
  input.values[1 * kRlColumns + kNewest] = state.recvBR;
  input.values[2 * kRlColumns + kNewest] = static_cast<int16_t>(state.jitter4RL);
  input.values[3 * kRlColumns + kNewest] = state.lostRate;
  // History records fill columns 6, 5, ... from the newest back; their
  // outputs fill row 4 from column 7 back.
  for (uint32_t k = 0; k < historyCount_; ++k) {
    // The current state owns column 7, so with two records history_[1] lands in column 6 while its
    // output goes to column 7. An eighth record has no column left in rows 0 to 3 and adds only
    // its output, in column 0.
    const Record& r = history_[historyCount_ - 1 - k];
    if (k + 1 <= kNewest) {
      const uint32_t c = kNewest - 1 - k;
      input.values[0 * kRlColumns + c] = r.sendBR;
      input.values[1 * kRlColumns + c] = r.recvBR;
      input.values[2 * kRlColumns + c] = r.jitter4RL;
      input.values[3 * kRlColumns + c] = r.lostRate;
    }
    input.values[4 * kRlColumns + kNewest - k] = r.output;
  }
}

int32_t RlInferBandWidth::CallTfLite(RLInputFormat& input, float* output) {
  if (runner_ == nullptr) {
    TROX_LOG(kLogError, "No model");
    return -1;
  }
  // Scaling happens in place, so the caller must hand in a freshly built input each time.
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t c = 0; c < kRlColumns; ++c) input.values[row * kRlColumns + c] /= kRowScale[row];
  }
  return runner_(user_, input, output);
}

int32_t RlInferBandWidth::InferBandWidth(const NetRecvStateForRl& state, uint32_t& bandwidth) {
  RLInputFormat input;
  BuildInput(state, input);
  float output = 0.0f;
  if (CallTfLite(input, &output) != 0) {
    TROX_LOG(kLogError, "CallTflite error.");
    return -1;
  }
  // The minimum is applied last and wins if the bounds cross.
  bandwidth = std::max(std::min(curBw_, maxBw_), minBw_);
  // A full history drops its oldest record to keep the order oldest first.
  if (historyCount_ == kRlHistory) {
    for (uint32_t i = 1; i < kRlHistory; ++i) history_[i - 1] = history_[i];
    --historyCount_;
  }
  Record& r = history_[historyCount_++];
  r.sendBR = state.sendBR;
  r.recvBR = state.recvBR;
  r.jitter4RL = static_cast<int16_t>(state.jitter4RL);
  r.lostRate = state.lostRate;
  r.output = 0.0f;
  curBw_ = bandwidth;
  return 0;
}

}  // namespace trox
