#include "video_engine/video_coding/timing.h"

#include <new>

#include "platform/os/step_clock.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/rw_lock_wrapper.h"
#include "video_engine/video_coding/vcm_trace.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {

namespace {
constexpr int64_t kEmptyEntry = -1;
}  // namespace

// ---------------------------------------------------------------------------
// VCMCodecTimer

// The owner wants a timer whose fields are all zero until its first Reset;
// the fields are cleared one by one so that the object itself stays intact.
VCMCodecTimer::VCMCodecTimer() : filteredMax_(0), firstDecode_(0), shortMax_(0) {
  for (Entry& e : history_) {
    e.maxMs = 0;
    e.timeMs = 0;
  }
}

void VCMCodecTimer::Reset() {
  filteredMax_ = 0;
  firstDecode_ = 1;
  shortMax_ = 0;
  for (Entry& e : history_) {
    e.maxMs = 0;
    e.timeMs = kEmptyEntry;
  }
}

void VCMCodecTimer::AddDecodeTime(int32_t decodeTimeMs, int64_t nowMs) {
  if (firstDecode_ != 0) {
    // The first picture after a reset carries the decoder's start-up cost.
    firstDecode_ = 0;
    return;
  }
  UpdateMaxHistory(decodeTimeMs, nowMs);
  MaxFilter(nowMs);
}

void VCMCodecTimer::UpdateMaxHistory(int32_t decodeTimeMs, int64_t nowMs) {
  const int64_t windowStart = history_[0].timeMs;
  if (windowStart >= 0 && nowMs - windowStart < kWindowMs) {
    if (decodeTimeMs > shortMax_) shortMax_ = decodeTimeMs;
    return;
  }
  if (windowStart == kEmptyEntry) {
    shortMax_ = decodeTimeMs;
    history_[0].maxMs = shortMax_;
    history_[0].timeMs = nowMs;
    shortMax_ = 0;
    return;
  }
  // The current window is a second old or older: close it. The sample that
  // closes it counts only when the window saw nothing else.
  for (int32_t i = kHistoryLength - 1; i > 0; --i) history_[i] = history_[i - 1];
  history_[0].maxMs = shortMax_ == 0 ? decodeTimeMs : shortMax_;
  history_[0].timeMs = nowMs;
  shortMax_ = 0;
}

void VCMCodecTimer::MaxFilter(int64_t nowMs) {
  filteredMax_ = shortMax_;
  for (int32_t i = 0; i < kHistoryLength; ++i) {
    const Entry& e = history_[i];
    if (e.timeMs == kEmptyEntry || nowMs - e.timeMs > kHistoryMaxAgeMs) break;
    if (e.maxMs > filteredMax_) filteredMax_ = e.maxMs;
  }
}

// ---------------------------------------------------------------------------
// VCMClockExtrapolator

VCMClockExtrapolator::VCMClockExtrapolator(int32_t moduleId, int32_t timingId,
                                           platform::os::Clock* clock)
    : rwLock_(RWLockWrapper::Create()),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      moduleId_(moduleId),
      timingId_(timingId),
      w_{90.0, 0.0},
      p_{{1.0, 0.0}, {0.0, 1e10}},
      startMs_(0),
      prevMs_(0) {
  Reset();
}

VCMClockExtrapolator::~VCMClockExtrapolator() { delete rwLock_; }

void VCMClockExtrapolator::Reset(int64_t nowMs) {
  if (nowMs < 0) nowMs = clock_->NowMs();
  if (rwLock_ != nullptr) rwLock_->AcquireExclusive();
  startMs_ = nowMs;
  prevMs_ = nowMs;
  w_[0] = 90.0;
  w_[1] = 0.0;
  p_[0][0] = 1.0;
  p_[0][1] = 0.0;
  p_[1][0] = 0.0;
  p_[1][1] = pP11_;
  firstTimestamp_ = 0;
  wrapArounds_ = 0;
  lambda_ = 1.0;
  firstAfterReset_ = 1;
  prevUnwrapped_ = 0;
  prevTimestamp_ = 0;
  for (uint8_t& b : detector_) b = 0;
  if (rwLock_ != nullptr) rwLock_->ReleaseExclusive();
}

// ---------------------------------------------------------------------------
// VCMDecodeTiming

VCMDecodeTiming::VCMDecodeTiming(int32_t moduleId, int32_t timingId, VCMDecodeTiming* master,
                                 platform::os::Clock* clock)
    : critSect_(CriticalSectionWrapper::Create()),
      moduleId_(moduleId),
      timingId_(timingId),
      master_(0),
      clockExtrapolator_(nullptr),
      renderDelayMs_(kDefaultRenderDelayMs),
      spare_{0, 0, 0, 0} {
  if (master != nullptr) {
    clockExtrapolator_ = master->clockExtrapolator_;
  } else {
    master_ = 1;
    clockExtrapolator_ = new (std::nothrow) VCMClockExtrapolator(moduleId, timingId, clock);
  }
}

VCMDecodeTiming::~VCMDecodeTiming() {
  if (master_ != 0) delete clockExtrapolator_;
  clockExtrapolator_ = nullptr;
  delete critSect_;
}

void VCMDecodeTiming::Reset() {
  critSect_->Enter();
  if (clockExtrapolator_ != nullptr) clockExtrapolator_->Reset();
  codecTimer_.Reset();
  renderDelayMs_ = kDefaultRenderDelayMs;
  for (int32_t& v : spare_) v = 0;
  critSect_->Leave();
}

void VCMDecodeTiming::ResetDecodeTime() { codecTimer_.Reset(); }

void VCMDecodeTiming::SetRenderDelay(uint32_t renderDelayMs) {
  critSect_->Enter();
  renderDelayMs_ = static_cast<int32_t>(renderDelayMs);
  critSect_->Leave();
}

int32_t VCMDecodeTiming::MaxDecodeTimeMsLocked() {
  const int32_t required = codecTimer_.RequiredDecodeTimeMs();
  if (required < 0) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(moduleId_) + timingId_,
               "Negative maximum decode time: %d", required);
    return VCM_GENERAL_ERROR;
  }
  return required;
}

int32_t VCMDecodeTiming::MaxDecodeTimeMs() {
  critSect_->Enter();
  const int32_t required = MaxDecodeTimeMsLocked();
  critSect_->Leave();
  return required;
}

int32_t VCMDecodeTiming::StopDecodeTimer(uint32_t /*timestamp*/, int64_t startTimeMs,
                                         int64_t nowMs) {
  critSect_->Enter();
  (void)MaxDecodeTimeMsLocked();  // traces a negative value
  // 32 bits: a start far from now wraps rather than overflowing.
  const int32_t decodeTimeMs =
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(nowMs) -
                                                 static_cast<uint64_t>(startTimeMs)));
  codecTimer_.AddDecodeTime(decodeTimeMs, nowMs);
  critSect_->Leave();
  if (decodeTimeMs < 0) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(moduleId_) + timingId_,
               "Codec timer error: %d", decodeTimeMs);
    return decodeTimeMs;
  }
  return VCM_OK;
}

}  // namespace oxe_engine
