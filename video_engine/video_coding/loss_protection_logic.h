// Loss protection of the send side. VCMLossProtectionLogic gathers what the
// protection decisions need (bit rate, frame rate, codec size, packets per
// key and delta frame, key-frame size, multilayer settings) into a
// VCMProtectionInputs record and keeps the enabled protection methods, at
// most one of each kind: retransmission (VCMNackMethod), forward error
// correction (VCMFecMethod, table driven) and the two combined
// (VCMNackFecMethod). Whenever the list changes the logic refreshes its
// inputs and every method recomputes its protection factors, media-packet
// counts and the bit rate it spends on protection (its efficiency).
//
// The round-trip time and loss are not fed by the rest of the system yet, so
// today the methods compute for a loss-free channel; SetRoundTripTime and
// SetLossProbability are where a network estimate would come in.
//
// Not thread-safe: the media optimisation calls it under the coding module's
// media-optimisation lock. The per-frame calls (packet and key-frame size
// samples) allocate nothing.
#ifndef VIDEO_ENGINE_VIDEO_CODING_LOSS_PROTECTION_LOGIC_H
#define VIDEO_ENGINE_VIDEO_CODING_LOSS_PROTECTION_LOGIC_H

#include <cstdint>

#include "video_engine/video_coding/exp_filter.h"

namespace platform {
namespace os {
class Clock;
}  // namespace os
}  // namespace platform

namespace oxe_engine {

class VCMEncoderSettingCallback;
class VCMQmRobustness;

enum VCMProtectionMethodEnum : int32_t { kNACK = 0, kFEC = 1, kNackFec = 2 };

struct VCMProtectionInputs {
  uint32_t rtt = 0;              // ms
  float lossPr = 0.0f;           // twice the filtered loss probability
  float bitRate = 0.0f;          // kbit/s
  float packetsPerFrame = 0.0f;  // delta frames, filtered
  float packetsPerFrameKey = 0.0f;
  float frameRate = 0.0f;
  float keyFrameSize = 0.0f;  // bytes
  uint32_t fecType = 0;
  uint32_t enableMultiframe = 0;
  uint16_t codecWidth = 0;
  uint16_t codecHeight = 0;
  uint8_t maxlostNum1 = 3;  // FEC groups of one, two and three frames
  uint8_t maxlostNum2 = 3;
  uint8_t maxlostNum3 = 3;
  uint32_t enableMulRef = 0;
  uint8_t layerNum = 0;
  float lenRatio = 1.0f;
};

struct VCMLossProbabilitySample {
  uint8_t lossPr255 = 0;
  int64_t timeMs = -1;
};

class VCMProtectionMethod {
 public:
  static constexpr uint16_t kDefaultMaxPayload = 1440;

  VCMProtectionMethod(int32_t id, VCMProtectionMethodEnum type);
  virtual ~VCMProtectionMethod();
  VCMProtectionMethod(const VCMProtectionMethod&) = delete;
  VCMProtectionMethod& operator=(const VCMProtectionMethod&) = delete;

  virtual int32_t UpdateParameters(const VCMProtectionInputs* parameters) = 0;
  // Protection factors for an initial loss estimate; 1.
  virtual int32_t SetIniteLossRate(int32_t kind, uint16_t frameSize, float lossPercent);

  float Efficiency() const { return _efficiency; }
  uint8_t EffectiveLoss() const { return _effectivePacketLoss; }
  uint8_t FactorK() const { return factorK; }
  uint8_t FactorD() const { return factorD; }
  uint8_t FactorNRD() const { return factorNRD; }
  uint16_t MaxPayloadSize() const { return _maxPayloadSize; }
  uint8_t MediaPkt() const { return media_Pkt; }
  uint8_t MediaNumNRD() const { return mediaNumNRD; }
  uint8_t MediaNumKey() const { return mediaNumKey; }
  uint8_t MultiFrmNum() const { return multiFrmNum; }
  uint8_t FlterLoss() const { return flter_loss; }
  uint8_t MaxlostNum() const { return maxlostNum; }
  float ResidualLoss() const { return _residualPacketLoss; }

  void SetEncoderSettingCallback(VCMEncoderSettingCallback* callback) { _callback = callback; }
  // Tells the encoder, before every update, whether to use the low-bit-rate
  // key-frame period and quality or its own; the answer of that call.
  int32_t PreparingForUpdateParameters(const VCMProtectionInputs* parameters);

  VCMProtectionMethodEnum Type() const { return _type; }

 protected:
  // Loss-free protection factors (all 0) through the robustness object; 1,
  // 0 without inputs or robustness object, -1 for a lossy channel, which
  // this computation does not cover.
  int32_t ProtectionFactor(const VCMProtectionInputs* parameters);
  // Effective loss byte and residual loss from the input loss.
  void EffectivePacketLoss(const VCMProtectionInputs* parameters);

  uint8_t media_Pkt = 0;
  uint8_t mediaNumNRD = 0;
  uint8_t mediaNumKey = 0;
  uint8_t multiFrmNum = 1;
  uint8_t flter_loss = 0;
  uint8_t maxlostNum = 4;
  VCMEncoderSettingCallback* _callback = nullptr;
  uint8_t _effectivePacketLoss = 0;
  uint8_t factorK = 0;
  uint8_t factorD = 0;
  uint8_t factorNRD = 0;
  float _residualPacketLoss = 0.0f;
  uint16_t _maxPayloadSize = kDefaultMaxPayload;
  VCMQmRobustness* _qmRobustness;
  int32_t _bPeriodKeyFrame = 0;
  float _efficiency = 0.0f;
  int32_t _id;
  VCMProtectionMethodEnum _type;
};

class VCMNackMethod : public VCMProtectionMethod {
 public:
  static constexpr uint16_t kRttThresholdMs = 200;
  explicit VCMNackMethod(int32_t id) : VCMProtectionMethod(id, kNACK) {}
  // 1 when the round trip is short enough for retransmission, else 0.
  int32_t UpdateParameters(const VCMProtectionInputs* parameters) override;

 private:
  uint16_t _NACK_MAX_RTT = kRttThresholdMs;
};

class VCMFecMethod : public VCMProtectionMethod {
 public:
  static constexpr uint32_t kMaxDelayMs = 250;
  static constexpr uint8_t kMaxFlterLoss = 128;

  explicit VCMFecMethod(int32_t id) : VCMProtectionMethod(id, kFEC) {}
  int32_t UpdateParameters(const VCMProtectionInputs* parameters) override;
  int32_t SetIniteLossRate(int32_t kind, uint16_t frameSize, float lossPercent) override;

  // Table lookups; they read this method's multi-frame state.
  uint8_t GetTargetPacketNum(uint32_t fecType, uint8_t maxLost, uint16_t frameSize, uint8_t loss);
  uint8_t GetProtectionFactor(uint32_t fecType, uint8_t maxLost, uint16_t frameSize, uint8_t loss);
  uint8_t GetResidulPktLoss(uint32_t fecType, uint8_t maxLost, uint16_t frameSize, uint8_t loss);
  uint8_t GetMultiFrameNum(uint32_t fecType, uint8_t maxLost, uint16_t frameSize, uint8_t loss);
  // Clamps a frame size (kbit) into the range of the fecType's table.
  void CheckFramesize(uint32_t fecType, uint16_t* frameSize);

  // Setters for the multi-frame state, for the combined method and tests.
  void SetMultiframe(uint32_t enable, uint8_t maxFrames) {
    _enableMultiframe = enable;
    _maxMultiframeNum = maxFrames;
  }
  uint8_t MaxMultiframeNum() const { return _maxMultiframeNum; }

  friend class VCMNackFecMethod;

 private:
  // The cell for a lookup, or null (traced) when none applies.
  const uint8_t* Cell(uint32_t fecType, uint8_t maxLost, uint16_t frameSize, uint8_t loss);
  // Fixed answers of fecType 2: media packets and factor by loss.
  static void Type2Cell(uint8_t loss, uint8_t* media, uint8_t* factor);

  uint32_t _fecType = 0;
  uint32_t _enableMultiframe = 1;
  uint8_t _maxMultiframeNum = 3;
};

class VCMNackFecMethod : public VCMProtectionMethod {
 public:
  static constexpr uint32_t kLowRttMs = 20;
  static constexpr uint32_t kWeightedRttMs = 100;

  explicit VCMNackFecMethod(int32_t id) : VCMProtectionMethod(id, kNackFec) {}
  int32_t UpdateParameters(const VCMProtectionInputs* parameters) override;
};

class VCMLossProtectionLogic {
 public:
  static constexpr int32_t kLossPrHistorySize = 30;
  static constexpr int32_t kMaxMethods = 3;  // one of each kind
  static constexpr float kFilterAlpha = 0.9999f;

  // `clock` may be null (the process clock).
  explicit VCMLossProtectionLogic(int32_t id = 0, platform::os::Clock* clock = nullptr);
  ~VCMLossProtectionLogic();
  VCMLossProtectionLogic(const VCMLossProtectionLogic&) = delete;
  VCMLossProtectionLogic& operator=(const VCMLossProtectionLogic&) = delete;

  // Takes ownership: 1 added; 0 refused (null, or that kind already listed),
  // in which case the caller still owns and deletes it.
  int32_t AddMethod(VCMProtectionMethod* newMethod);
  bool RemoveMethodOfType(VCMProtectionMethodEnum type);
  void ClearMethodList();
  // Refreshes the inputs and lets every method recompute; 1.
  int32_t UpdateMethod();
  VCMProtectionMethod* SelectedMethod() const { return _selectedMethod; }
  void Reset();

  void SetBitRateKbps(float bitRate) { _bitRate = bitRate; }
  void SetFrameRate(float frameRate) { _frameRate = frameRate; }
  void SetCodecSize(uint16_t width, uint16_t height) {
    _codecWidth = width;
    _codecHeight = height;
  }
  float AddDeltaPacketsSample(float packetsPerFrame);
  float AddKeyPacketsSample(float packetsPerFrame);
  void SetKeyFrameBytes(float bytes) { _keyFrameSize = bytes; }
  void SetMultilayer(uint32_t enable, uint8_t layerNum) {
    _enableMulRef = enable;
    _layerNum = layerNum;
  }
  // Network estimate: the system feeds neither yet.
  void SetRoundTripTime(uint32_t rttMs) { _rtt = rttMs; }
  void SetLossProbability(float lossPr) { _lossPr = lossPr; }

  // Rebuilds the inputs from the current state (part of UpdateMethod).
  void UpdateCurrentParameter();

  const VCMProtectionInputs& Inputs() const { return _currentParameters; }
  float FilteredLoss() const { return _fLastlossPr; }
  int32_t MethodCount() const { return _methodCount; }
  VCMProtectionMethod* Method(int32_t i) const { return i < _methodCount ? _methods[i] : nullptr; }

  // The loss filter's step counter is one for the whole process.
  static int32_t LossFilterStepCount();
  static void ResetLossFilterStepCount();

 private:
  float ApplyPacketsSample(VCMExpFilter* filter, int64_t* lastMs, float packetsPerFrame);

  platform::os::Clock* _clock;
  VCMProtectionMethod* _selectedMethod = nullptr;
  VCMProtectionMethod* _methods[kMaxMethods] = {};
  int32_t _methodCount = 0;
  VCMProtectionInputs _currentParameters;
  int64_t _lastUpdateMs = 0;
  uint32_t _rtt = 0;
  float _fLastlossPr = 0.0f;
  float _lossPr = 0.0f;
  float _bitRate = 0.0f;
  float _frameRate = 0.0f;
  float _keyFrameSize = 0.0f;
  int64_t _lastResetMs = 0;
  int64_t _lastPrDeltaMs = 0;
  int64_t _lastPrKeyMs = 0;
  VCMExpFilter _lossPr255{kFilterAlpha};
  VCMLossProbabilitySample _lossPrHistory[kLossPrHistorySize];
  VCMExpFilter _packetsPerFrame{kFilterAlpha};
  VCMExpFilter _packetsPerFrameKey{kFilterAlpha};
  uint32_t _fecType = 0;
  uint32_t _enableMultiframe = 0;
  uint16_t _codecWidth = 0;
  uint16_t _codecHeight = 0;
  uint8_t _maxlostNum1 = 3;
  uint8_t _maxlostNum2 = 3;
  uint8_t _maxlostNum3 = 3;
  uint32_t _enableMulRef = 0;
  uint8_t _layerNum = 0;
  float _lenRatio = 1.0f;
  int32_t _id;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_LOSS_PROTECTION_LOGIC_H
