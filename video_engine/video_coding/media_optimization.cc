/*
 * Measures how fast frames are offered and how many bits leave the encoder, and passes those
 * figures to the frame dropper, the loss-protection logic and the quality-mode object. Offered
 * frames only leave timestamps; encoded frames pass through UpdateWithEncodedData, which extends
 * the byte history and then feeds the helpers. Rates are worked out from the two histories on
 * demand, so a read also refreshes the cached value. SetEncodingData hands down the configured
 * rates and size, and Reset clears the measurements for a new run. The helpers are owned here and
 * may be null after a failed allocation, so they are tested before use.
 */
#include "video_engine/video_coding/media_optimization.h"

#include <new>

#include "platform/os/step_clock.h"
#include "video_engine/video_coding/frame_dropper.h"
#include "video_engine/video_coding/loss_protection_logic.h"
#include "video_engine/video_coding/qm_select.h"
#include "video_engine/video_coding/vcm_callbacks.h"
#include "video_engine/video_coding/vcm_trace.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {

namespace {

constexpr int kMediaOptTrace = kVcmTraceTypeCoding;
// Marks an unused entry in the time and byte histories. Stored byte counts are at least 1, so the
// marker can't collide with one; passed as a byte count it means that no new frame is added.
constexpr int64_t kEmptySlot = -1;
// The rate counts the entries after the newest one, at most this many.
constexpr int32_t kMaxCountedFrames = 88;

// Traces its own failure, which is why the constructor's combined null check leaves
// rateStatistics_ out. T needs a default constructor.
template <typename T>
T* Allocate(int32_t id) {
  T* p = new (std::nothrow) T();
  if (p == nullptr) OXEV_TRACE(kMediaOptTrace, kTraceError, id, "new error");
  return p;
}

}  // namespace

// clock_ is declared before the helper pointers in the class, so it is already resolved to a
// non-null choice when the initialisers pass it on. Reordering those members would break this.
VCMMediaOptimization::VCMMediaOptimization(int32_t id, platform::os::Clock* clock)
    : id_(id),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      frameDropper_(new (std::nothrow) VCMFrameDropper(id)),
      lossProtLogic_(new (std::nothrow) VCMLossProtectionLogic(id, clock_)),
      rateStatistics_(Allocate<VCMRateStatistics>(id)),
      qmResolution_(new (std::nothrow) VCMQmResolution(clock_)) {
  if (frameDropper_ == nullptr || lossProtLogic_ == nullptr || qmResolution_ == nullptr) {
    OXEV_TRACE(kMediaOptTrace, kTraceError, id_, "new error");
  }
  // The history arrays have no initialisers in the class, and the scans stop at the first empty
  // slot, so they must be filled before any rate is computed.
  for (int64_t& t : incomingFrameTimes_) t = kEmptySlot;
  for (int32_t i = 0; i < kBitrateHistorySize; ++i) {
    encodedFrameBytes_[i] = kEmptySlot;
    encodedFrameTimes_[i] = kEmptySlot;
  }
  statisticsStartMs_ = clock_->NowMs();
}

// Deletes only the four helpers; the clock and the registered callbacks are not owned.
VCMMediaOptimization::~VCMMediaOptimization() {
  delete lossProtLogic_;
  delete frameDropper_;
  delete rateStatistics_;
  delete qmResolution_;
}

// Payload size, hold flag and registered callbacks survive a reset. The target bit rate becomes 0,
// not its initial 100, until SetEncodingData is called again.
int32_t VCMMediaOptimization::Reset() {
  const int64_t now = clock_->NowMs();
  for (int64_t& t : incomingFrameTimes_) t = kEmptySlot;
  // With the slots just emptied this yields a rate of 0, which is the value given to the
  // loss-protection logic further down.
  ProcessIncomingFrameRate(now, false);

  if (frameDropper_ != nullptr) {
    frameDropper_->Reset();
  }
  if (lossProtLogic_ != nullptr) lossProtLogic_->Reset();
  if (frameDropper_ != nullptr) frameDropper_->SetRates(0.0f, 0.0f);
  if (rateStatistics_ != nullptr) rateStatistics_->Reset();
  if (qmResolution_ != nullptr) qmResolution_->Reset();
  if (lossProtLogic_ != nullptr) {
    lossProtLogic_->SetFrameRate(incomingFrameRate_);
    lossProtLogic_->Reset();
  }
  OXEV_TRACE(kMediaOptTrace, kTraceDebug, id_, "---ARS---mediaOpt reset!----");

  targetBitRate_ = 0;
  keyFrameCnt_ = 0;
  deltaFrameCnt_ = 0;
  // With a remembered size of 0x0, the next SetEncodingData with a real size counts as a size
  // change and empties the dropper again.
  codecWidth_ = 0;
  codecHeight_ = 0;
  userFrameRate_ = 0.0f;
  lastCodecType_ = kVcmCodecTypeNone;
  for (int32_t i = 0; i < kBitrateHistorySize; ++i) {
    encodedFrameBytes_[i] = kEmptySlot;
    encodedFrameTimes_[i] = kEmptySlot;
  }
  sentBitRate_ = 0.0f;
  sentBitRateMin_ = 0.0f;
  sentBitRateMax_ = 0.0f;
  sentBitRateAvg_ = 0.0f;
  sentBitRateSum_ = 0;
  sentBitRateSamples_ = 0;
  statisticsStartMs_ = now;
  return VCM_OK;
}

// The settings are stored and passed on before the quality-mode object judges them, so an error
// answer does not undo them.
int32_t VCMMediaOptimization::SetEncodingData(int32_t codecType, int32_t /*maxBitRate*/,
                                              uint32_t frameRate, uint32_t bitRate,
                                              uint16_t width, uint16_t height,
                                              int32_t effectPriority, uint32_t bUsing360p) {
  if (rateStatistics_ != nullptr) {
    rateStatistics_->Reset();
    rateStatistics_->SetFrameRate(static_cast<float>(frameRate));
  }
  effectPriority_ = effectPriority;
  codecType_ = codecType;
  targetBitRate_ = bitRate;
  if (lossProtLogic_ != nullptr) {
    // These setters only store values; the protection methods see them when UpdateMethod next
    // runs, which in this class happens in EnableMethod.
    lossProtLogic_->SetBitRateKbps(static_cast<float>(bitRate));
    lossProtLogic_->SetFrameRate(static_cast<float>(frameRate));
    lossProtLogic_->SetCodecSize(width, height);
  }
  if (frameDropper_ != nullptr) {
    // A new size makes the bucket's history meaningless.
    if (width != codecWidth_ || height != codecHeight_) frameDropper_->Reset();
    // Must follow the possible reset above, and the size comparison must come before codecWidth_
    // and codecHeight_ are overwritten below.
    frameDropper_->SetRates(static_cast<float>(bitRate), static_cast<float>(frameRate));
  }
  userFrameRate_ = static_cast<float>(frameRate);
  codecWidth_ = width;
  codecHeight_ = height;
  OXEV_TRACE(kMediaOptTrace, kTraceInfo, id_,
             "#fec# _targetBitRate %d, _userFrameRate %f, _codecWidth %d, _codecHeight %d, "
             "bUsing360p %d",
             static_cast<int>(targetBitRate_), static_cast<double>(userFrameRate_),
             static_cast<int>(codecWidth_), static_cast<int>(codecHeight_),
             static_cast<int>(bUsing360p));
  if (qmResolution_ == nullptr) return VCM_MEMORY;
  return qmResolution_->Initialize(width, height, effectPriority, bUsing360p,
                                   static_cast<float>(bitRate), static_cast<float>(frameRate));
}

void VCMMediaOptimization::SetMultilayer(uint32_t enable, uint8_t layerNum) {
  if (lossProtLogic_ != nullptr) lossProtLogic_->SetMultilayer(enable, layerNum);
}

void VCMMediaOptimization::UpdateIncomingFrameRate() {
  const int64_t now = clock_->NowMs();
  // While the hold flag is set the history is not shifted: the newest timestamp is overwritten, so
  // held frames do not add to the count.
  if (holdFlag_ == 0) {
    for (int32_t i = kFrameCountHistorySize - 1; i > 0; --i) {
      incomingFrameTimes_[i] = incomingFrameTimes_[i - 1];
    }
  }
  incomingFrameTimes_[0] = now;
  ProcessIncomingFrameRate(now, false);
}

// Counts the intervals from the oldest usable timestamp up to now. With frames every 40 ms and the
// newest at now, entries 1 to 50 lie within 2000 ms, so n is 50, the span 2000 ms and the rate 25.
// Between frames the span keeps growing, so the rate sinks when frames stop coming.
void VCMMediaOptimization::ProcessIncomingFrameRate(int64_t now, bool statistics) {
  int32_t n = 0;
  for (int32_t i = 1; i <= kMaxCountedFrames && i < kFrameCountHistorySize; ++i) {
    const int64_t t = incomingFrameTimes_[i];
    // Entries run from newest to oldest, so the first empty or too old one ends the scan.
    if (t <= 0 || now - t > kFrameHistoryWinMs) break;
    n = i;
  }
  if (n < 1) {
    incomingFrameRate_ = 0.0f;
  } else {
    // A span of 0 (or a clock that stepped back) counts as 1 ms rather than
    // dividing by zero or giving a negative rate.
    const int64_t span = now - incomingFrameTimes_[n];
    const float denominator = span > 0 ? static_cast<float>(span) : 1.0f;
    incomingFrameRate_ = n * 1000.0f / denominator;
  }
  if (!statistics) return;
  // A rate of 0 is kept out of the minimum, though it still counts towards the average. A negative
  // minimum means that none has been recorded yet.
  if (incomingFrameRate_ > 0.0f) {
    if (frameRateMin_ < 0.0f || incomingFrameRate_ < frameRateMin_) {
      frameRateMin_ = incomingFrameRate_;
    }
  }
  if (incomingFrameRate_ > frameRateMax_) frameRateMax_ = incomingFrameRate_;
  frameRateSum_ += static_cast<int64_t>(incomingFrameRate_);
  ++frameRateSamples_;
  frameRateAvg_ = static_cast<float>(frameRateSum_) / static_cast<float>(frameRateSamples_);
}

uint32_t VCMMediaOptimization::SentFrameRate() {
  ProcessIncomingFrameRate(clock_->NowMs(), false);
  return static_cast<uint32_t>(incomingFrameRate_ + 0.5f);
}

// Returns the bits sent within the last second, which is the rate in bit/s. Three stored frames of
// 5000 bytes inside the window plus a new one of 5000 give 8 * 20000 = 160000. A byte count below
// 1 recomputes the rate without storing anything.
float VCMMediaOptimization::UpdateSentBitRate(int64_t encodedBytes, int64_t now,
                                              bool statistics) {
  int64_t recentBytes = 0;
  bool anyRecent = false;
  int32_t used = 0;
  // Entries fill from index 0 without gaps, so the loop also finds the next free index. It must
  // therefore pass over old entries instead of stopping at them; a frame exactly 1000 ms old no
  // longer counts.
  for (; used < kBitrateHistorySize && encodedFrameBytes_[used] != kEmptySlot; ++used) {
    if (now - encodedFrameTimes_[used] < kBitrateWindowMs) {
      recentBytes += encodedFrameBytes_[used];
      anyRecent = true;
    }
  }
  const int64_t newBytes = encodedBytes >= 1 ? encodedBytes : 0;
  if (newBytes >= 1) {
    if (used < kBitrateHistorySize) {
      encodedFrameBytes_[used] = newBytes;
      encodedFrameTimes_[used] = now;
    } else {
      // Full: the oldest entry (at the top) leaves, the new one joins at the
      // end, so the history stays in arrival order.
      for (int32_t i = 0; i + 1 < kBitrateHistorySize; ++i) {
        encodedFrameBytes_[i] = encodedFrameBytes_[i + 1];
        encodedFrameTimes_[i] = encodedFrameTimes_[i + 1];
      }
      encodedFrameBytes_[kBitrateHistorySize - 1] = newBytes;
      encodedFrameTimes_[kBitrateHistorySize - 1] = now;
    }
  }
  const int64_t bits = 8 * (anyRecent ? newBytes + recentBytes : newBytes);
  sentBitRate_ = static_cast<float>(bits);
  // Sampling begins with the first non-zero rate; later zeros do count. Samples of 0, 0, 160000
  // and 80000 give a minimum of 80000 and an average of 120000, with the start time set at the
  // third.
  if (statistics && (sentBitRate_ > 0.0f || sentBitRateSamples_ > 0)) {
    if (sentBitRateSamples_ == 0) {
      statisticsStartMs_ = now;
      sentBitRateMin_ = sentBitRate_;
      sentBitRateMax_ = sentBitRate_;
    }
    if (sentBitRate_ < sentBitRateMin_) sentBitRateMin_ = sentBitRate_;
    if (sentBitRate_ > sentBitRateMax_) sentBitRateMax_ = sentBitRate_;
    sentBitRateSum_ += static_cast<int64_t>(sentBitRate_);
    ++sentBitRateSamples_;
    sentBitRateAvg_ = static_cast<float>(sentBitRateSum_) / static_cast<float>(sentBitRateSamples_);
  }
  return sentBitRate_;
}

float VCMMediaOptimization::SentBitRate(int32_t kind, int32_t* windowMs) {
  const int64_t now = clock_->NowMs();
  // The long-term figures cover the time since statisticsStartMs_, held between 0 and INT32_MAX ms
  // so that the narrowing cast cannot overflow.
  int64_t span = now - statisticsStartMs_;
  if (span < 0) span = 0;
  if (span > INT32_MAX) span = INT32_MAX;
  int32_t window = static_cast<int32_t>(span);
  float rate = 0.0f;
  switch (kind) {
    case kCurrent:
      rate = UpdateSentBitRate(kEmptySlot, now, false);
      window = static_cast<int32_t>(kBitrateWindowMs);
      break;
    case kAverage:
      rate = sentBitRateAvg_;
      break;
    case kMinimum:
      rate = sentBitRateMin_;
      break;
    case kMaximum:
      rate = sentBitRateMax_;
      break;
    default:
      window = 0;
      break;
  }
  if (windowMs != nullptr) *windowMs = window;
  return rate / 1000.0f;
}

void VCMMediaOptimization::UpdateLongTermStatistics() {
  const int64_t now = clock_->NowMs();
  ProcessIncomingFrameRate(now, true);
  // Any value below 1 means no new frame. Being the one caller that asks for statistics, this
  // method sets the sampling pace: the averages are means over its calls, not over frames.
  UpdateSentBitRate(-2, now, true);
}

int32_t VCMMediaOptimization::UpdateWithEncodedData(int32_t encodedBytes, int32_t frameType,
                                                    int32_t codecTypeWord) {
  const int64_t now = clock_->NowMs();
  // Runs before the early return, so an empty output still refreshes the cached rate without
  // entering the history or the frame counts.
  UpdateSentBitRate(encodedBytes, now, false);
  if (encodedBytes <= 0) return VCM_OK;
  const bool keyFrame = frameType == kVcmFrameTypeKey || frameType == kVcmFrameTypeKeyAlt;
  const uint32_t bytes = static_cast<uint32_t>(encodedBytes);
  if (frameDropper_ != nullptr) frameDropper_->Fill(bytes, !keyFrame);
  // Guards the division below; a payload size of 0 or less also stops the size reports to the
  // quality-mode object.
  if (maxPayloadSize_ > 0) {
    if (lossProtLogic_ != nullptr) {
      // Kept as a fraction, not rounded up: 3600 bytes at a payload of 1440 count as 2.5 packets.
      const float packets = static_cast<float>(bytes) / static_cast<float>(maxPayloadSize_);
      if (keyFrame) {
        lossProtLogic_->AddKeyPacketsSample(packets);
      } else {
        lossProtLogic_->AddDeltaPacketsSample(packets);
      }
    }
    if (enableQm_ != 0 && qmResolution_ != nullptr) qmResolution_->UpdateEncodedSize(bytes);
  }
  if (keyFrame) {
    if (lossProtLogic_ != nullptr) lossProtLogic_->SetKeyFrameBytes(static_cast<float>(bytes));
    ++keyFrameCnt_;
  } else {
    ++deltaFrameCnt_;
  }
  lastCodecType_ = codecTypeWord;
  return VCM_OK;
}

bool VCMMediaOptimization::DropFrame() {
  if (frameDropper_ == nullptr) return false;
  // The dropper is drained at the measured rate, not the configured one, and before it is asked
  // for its decision.
  frameDropper_->Leak(static_cast<int32_t>(SentFrameRate()));
  return frameDropper_->DropFrame();
}

// Both pointers are written without a check and must be valid.
void VCMMediaOptimization::SentFrameCount(uint32_t* keyFrames, uint32_t* deltaFrames) const {
  *keyFrames = keyFrameCnt_;
  *deltaFrames = deltaFrameCnt_;
}

void VCMMediaOptimization::CodecSize(uint16_t* width, uint16_t* height) const {
  *width = codecWidth_;
  *height = codecHeight_;
}

int32_t VCMMediaOptimization::RegisterVideoQMCallback(VCMQMSettingsCallback* callback) {
  qmSettingsCallback_ = callback;
  // Registering null stops the encoded-size reports to the quality-mode object; EnableQM can turn
  // them on again without a callback.
  enableQm_ = callback != nullptr ? 1 : 0;
  return VCM_OK;
}

void VCMMediaOptimization::RegisterProtectionCallback(VCMEncoderSettingCallback* callback) {
  protectionCallback_ = callback;
  if (lossProtLogic_ == nullptr) return;
  // The callback reaches only the method selected at this moment.
  VCMProtectionMethod* selected = lossProtLogic_->SelectedMethod();
  if (selected != nullptr) selected->SetEncoderSettingCallback(callback);
}

// Recomputes the protection only when the list really changed. Enabling a kind that is already
// listed, or removing one that is not, leaves everything as it was.
void VCMMediaOptimization::EnableMethod(int32_t type, bool enable) {
  if (lossProtLogic_ == nullptr) return;
  if (enable) {
    VCMProtectionMethod* method = nullptr;
    switch (type) {
      case kNACK:
        method = new (std::nothrow) VCMNackMethod(id_);
        break;
      case kFEC:
        method = new (std::nothrow) VCMFecMethod(id_);
        break;
      default:
        method = new (std::nothrow) VCMNackFecMethod(id_);
        break;
    }
    // On 0 the method still belongs to this function. That covers a duplicate and also a failed
    // allocation, where deleting null does nothing.
    if (lossProtLogic_->AddMethod(method) == 0) {
      delete method;
      return;
    }
  } else if (!lossProtLogic_->RemoveMethodOfType(static_cast<VCMProtectionMethodEnum>(type))) {
    return;
  }
  lossProtLogic_->UpdateMethod();
}

void VCMMediaOptimization::EnableNack(bool enable) { EnableMethod(kNACK, enable); }
void VCMMediaOptimization::EnableFec(bool enable) { EnableMethod(kFEC, enable); }
void VCMMediaOptimization::EnableNackFec(bool enable) { EnableMethod(kNackFec, enable); }

void VCMMediaOptimization::EnableARSCtrlFrameSize(int32_t enable) {
  OXEV_TRACE(kMediaOptTrace, kTraceDebug, id_, "---ARS-currently,size-changed not allowed! 2012-3-24");
  if (qmResolution_ != nullptr) qmResolution_->EnableARSCtrlFrameSize(enable);
}

void VCMMediaOptimization::EnableARSCtrlFrameRate(int32_t enable) {
  OXEV_TRACE(kMediaOptTrace, kTraceDebug, id_, "---ARS--- EnableARSCtrlFrameRate %d!", enable);
  if (qmResolution_ != nullptr) qmResolution_->EnableARSCtrlFrameRate(enable);
}

void VCMMediaOptimization::EnableComplementVideoARS(int32_t enable) {
  if (qmResolution_ != nullptr) qmResolution_->EnableComplementVideoARS(enable);
}

void VCMMediaOptimization::SetQmComplementParams(uint32_t maxFrameRate, uint32_t minFrameRate) {
  if (qmResolution_ != nullptr) qmResolution_->SetQmComplementParams(maxFrameRate, minFrameRate);
}

}  // namespace oxe_engine
