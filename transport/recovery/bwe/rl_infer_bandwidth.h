// The connection's hook for a learned bandwidth model. Each reduced receive
// state the bandwidth estimator prepares is laid out as the model's input
// (five rows of eight values: send rate, receive rate, jitter, loss and the
// model's earlier outputs, newest in column 7) and handed to the model
// runner; when it runs, the connection reports the configured bandwidth
// within its bounds as the estimate.
//
// No model ships with the library and nothing here loads one: without a
// runner every inference fails with "No model" and the connection reports
// nothing, so the estimator's own figures stand. A host that has a model
// installs a runner with SetModelRunner.
#ifndef TRANSPORT_RECOVERY_BWE_RL_INFER_BANDWIDTH_H
#define TRANSPORT_RECOVERY_BWE_RL_INFER_BANDWIDTH_H

#include <cstdint>

#include "transport/recovery/bwe/bwe_types.h"
#include "transport/trox/trox_connection.h"

namespace trox {

constexpr uint32_t kRlRows = 5;
constexpr uint32_t kRlColumns = 8;
constexpr uint32_t kRlHistory = 8;

struct RLInputFormat {
  float values[kRlRows * kRlColumns] = {};  // row r, column c at 8r + c
};

// Runs a loaded model on the scaled input; 0 when it ran (output set).
typedef int32_t (*RlModelRunner)(void* user, const RLInputFormat& input, float* output);

class RlInferBandWidth {
 public:
  RlInferBandWidth();
  ~RlInferBandWidth();
  RlInferBandWidth(const RlInferBandWidth&) = delete;
  RlInferBandWidth& operator=(const RlInferBandWidth&) = delete;

  int32_t SetParams(const TroxBweParams& params);
  // 0 with `bandwidth` set; -1 when the model did not run (bandwidth,
  // bounds and history untouched).
  int32_t InferBandWidth(const NetRecvStateForRl& state, uint32_t& bandwidth);
  // The model hook: scales rows 0..3 and runs the model. Non-zero without
  // a model or when it fails.
  int32_t CallTfLite(RLInputFormat& input, float* output);

  // Installs (or, with null, removes) the model runner.
  void SetModelRunner(RlModelRunner runner, void* user) {
    runner_ = runner;
    user_ = user;
  }
  // The unscaled input the next inference of `state` would build (tests).
  void BuildInput(const NetRecvStateForRl& state, RLInputFormat& input) const;
  uint32_t HistorySize() const { return historyCount_; }
  uint32_t CurrentBandwidth() const { return curBw_; }

 private:
  struct Record {
    uint16_t sendBR = 0;
    uint16_t recvBR = 0;
    int16_t jitter4RL = 0;
    uint16_t lostRate = 0;
    float output = 0.0f;
  };
  uint32_t curBw_ = 64;
  uint32_t minBw_ = 64;
  uint32_t maxBw_ = 50000;
  RlModelRunner runner_ = nullptr;
  void* user_ = nullptr;
  Record history_[kRlHistory];  // oldest first
  uint32_t historyCount_ = 0;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_BWE_RL_INFER_BANDWIDTH_H
