/*
 * Keeps the running statistics of a decoder: frame and byte counts, frame rates, freezes and two
 * short text lists. Each successful decode feeds the counters and, if freeze counting is on, has
 * the pause before it measured and sorted into a class by length. A periodic check uses the same
 * sorting while no pictures arrive and then moves lastDecodeMs_ forward, so a long pause is added
 * up in slices. In lastDecodeMs_ and lastSuccessMs_ a zero means there is nothing to measure from.
 * The methods take no lock themselves, although they share all this state.
 */
#include "video_engine/video_coding/decode_statistics.h"

#include <cstring>

#include "platform/os/step_clock.h"
#include "support/securec/securec.h"
#include "video_engine/video_coding/vcm_trace.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {

namespace {
constexpr uint32_t kFpsWindowMs = 1000;
constexpr int64_t kNotAFreezeMs = 200;   // gaps up to this are smooth play
constexpr int64_t kLittleFreezeMaxMs = 600;
// Gaps are whole milliseconds, so 600 and 601 leave no hole between the little and the middle
// class.
constexpr int64_t kMiddleFreezeMinMs = 601;
constexpr int64_t kMaxClassifiedGapMs = 10000;
constexpr int64_t kNetworkFreezeMinMs = 600;
constexpr int64_t kPeriodCheckMs = 1000;
constexpr int64_t kSuspendedMs = 10000;
constexpr uint32_t kSkippedChecks = 3;
// RTP video timestamps run at 90 kHz, so 3000 ticks are 33 ms after integer division.
constexpr uint32_t kRtpTicksPerMs = 90;
// A list takes new text only while its length stays at most this.
constexpr size_t kListMaxText = VCMDecodeStatistics::kListSize - 1;
}  // namespace

VCMDecodeStatistics::VCMDecodeStatistics(int32_t id, platform::os::Clock* clock)
    : id_(id), clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {
  // The frame rate times are kept as the low 32 bits of the clock. They are meant for unsigned
  // differences, which stay right across a wrap.
  const uint32_t now = static_cast<uint32_t>(NowMs());
  fpsWindowStartMs_ = now;
  lastFpsCheckMs_ = now;
  averageStartMs_ = now;
}

int64_t VCMDecodeStatistics::NowMs() { return clock_->NowMs(); }

// Clears counts, freeze data and lists, but leaves the current, minimum and maximum rates (see
// ClearFrameRates), the freeze flag and the long-freeze threshold as they are.
void VCMDecodeStatistics::Restart() {
  const uint32_t now = static_cast<uint32_t>(NowMs());
  fpsWindowStartMs_ = now;
  lastFpsCheckMs_ = now;
  averageStartMs_ = now;
  windowFrames_ = 0;
  decodedFrames_ = 0;
  decodeErrors_ = 0;
  keyFramesReceived_ = 0;
  firstDecode_ = 1;
  totalBytes_ = deltaBytes_ = deltaFrames_ = keyFrames_ = keyBytes_ = 0;
  lastDecodeMs_ = lastSuccessMs_ = 0;
  totalNetworkFreezeMs_ = 0;
  periodSkips_ = 0;
  lastPeriodCheckMs_ = 0;
  littleFreezeCnt_ = middleFreezeCnt_ = longFreezeCnt_ = 0;
  littleFreezeTime_ = middleFreezeTime_ = longFreezeTime_ = 0;
  prevTimestamp_ = 0;
  errorFrameList_[0] = '\0';
  freezeList_[0] = '\0';
}

void VCMDecodeStatistics::ClearFrameRates() {
  currentFps_ = minFps_ = maxFps_ = 0.0f;
  // Makes the next finished window set both minimum and maximum, so the zeros above are not taken
  // for measured rates.
  firstFpsWindow_ = 1;
}

void VCMDecodeStatistics::SetCalculateFreezeTimeFlag(uint32_t flag) {
  // Setting the same value again must not disturb a measurement in progress. A real change drops
  // the last decode time, so that time spent under the old setting is not counted as a freeze.
  if (flag == calculateFreezeTime_) {
    return;
  }
  calculateFreezeTime_ = flag;
  lastDecodeMs_ = 0;
  OXEV_TRACE(kVcmTraceTypeStatus, kTraceInfo, VcmTraceId(id_),
            "[OPS]id(%x) SetCountFreezeInfoFlag %d", id_, flag);
}

// A null `value` or an unknown kind still returns VCM_OK, and an unknown kind leaves *value as it
// was. The average is a whole number: 299 frames in 10000 ms give 29.
int32_t VCMDecodeStatistics::DecoderStatistic(int32_t kind, float* value) {
  if (value == nullptr) {
    return VCM_OK;
  }
  switch (kind) {
    case kCurrentFps:
      *value = currentFps_;
      break;
    case kAverageFps: {
      // Unsigned difference: stays right across the 32-bit wrap of the
      // millisecond clock. 64-bit product: no overflow on long sessions.
      const uint32_t elapsed = static_cast<uint32_t>(NowMs()) - averageStartMs_;
      *value = elapsed == 0 ? 0.0f
                            : static_cast<float>(uint64_t{decodedFrames_} * 1000u / elapsed);
      break;
    }
    case kMinFps:
      *value = minFps_;
      break;
    case kMaxFps:
      *value = maxFps_;
      break;
    default:
      break;
  }
  return VCM_OK;
}

void VCMDecodeStatistics::UpdateFrameRateStatistics() {
  const uint32_t now = static_cast<uint32_t>(NowMs());
  lastFpsCheckMs_ = now;
  const uint32_t elapsed = now - fpsWindowStartMs_;
  if (elapsed < kFpsWindowMs) {
    return;
  }
  // Adds 0.2 and then drops the fraction, so a window that ran slightly long still shows the full
  // rate: 15 frames in 1005 ms are 14.93, plus 0.2 is 15.13, shown as 15. A rate of 14.7 becomes
  // 14.
  currentFps_ = static_cast<float>(
      static_cast<uint32_t>(static_cast<double>(windowFrames_) * 1000.0 / elapsed + 0.2));
  if (firstFpsWindow_ != 0) {
    minFps_ = maxFps_ = currentFps_;
    firstFpsWindow_ = 0;
  } else {
    // A minimum of 0 counts as not set, so the next window replaces it.
    if (minFps_ == 0.0f || minFps_ > currentFps_) minFps_ = currentFps_;
    if (maxFps_ < currentFps_) maxFps_ = currentFps_;
  }
  windowFrames_ = 0;
  // The new window starts at the time of this call, not at a fixed 1000 ms step. A late call just
  // gives a longer window, which the division by `elapsed` evens out.
  fpsWindowStartMs_ = now;
}

// Adds a gap to at most one class, testing the longest first. The configured threshold can only
// raise the default long limit, not lower it. With that limit above 601, a gap of 200 is ignored,
// 201 is little and 601 is middle.
void VCMDecodeStatistics::UpdateFreezeTimeStatInfo(int64_t gapMs) {
  const int64_t threshold = longFreezeTimeThreshold_ > kDefaultLongFreezeMs
                                ? int64_t{longFreezeTimeThreshold_}
                                : int64_t{kDefaultLongFreezeMs};
  if (gapMs >= threshold) {
    ++longFreezeCnt_;
    longFreezeTime_ += gapMs;
  } else if (gapMs >= kMiddleFreezeMinMs) {
    ++middleFreezeCnt_;
    middleFreezeTime_ += gapMs;
  } else if (gapMs > kNotAFreezeMs && gapMs <= kLittleFreezeMaxMs) {
    ++littleFreezeCnt_;
    littleFreezeTime_ += gapMs;
  } else {
    return;
  }
  OXEV_TRACE(kVcmTraceTypeStatus, kTraceWarning, VcmTraceId(id_),
            "[Dec_status]: id(%x) diftime %lld, longFreezeTimeThreshold %d, _uiLittleFreezeCnt %lld, "
            "_uiMiddleFreezeCnt %lld, _uiLongFreezeCnt %lld, _uiLittleFreezeTime %lld, "
            "_uiMiddleFreezeTime %lld, _uiLongFreezeTime %lld, _LastDecodeTime %lld, calculateFlag %d",
            id_, static_cast<long long>(gapMs), static_cast<int>(longFreezeTimeThreshold_),
            static_cast<long long>(littleFreezeCnt_), static_cast<long long>(middleFreezeCnt_),
            static_cast<long long>(longFreezeCnt_), static_cast<long long>(littleFreezeTime_),
            static_cast<long long>(middleFreezeTime_), static_cast<long long>(longFreezeTime_),
            static_cast<long long>(lastDecodeMs_), static_cast<int>(calculateFreezeTime_));
}

void VCMDecodeStatistics::PeriodCheckFreezeTimeStatInfo() {
  const int64_t now = NowMs();
  if (calculateFreezeTime_ == 0) {
    // While counting is off the reference time follows the clock, so no gap builds up.
    lastDecodeMs_ = now;
    return;
  }
  if (lastPeriodCheckMs_ == 0) {
    lastPeriodCheckMs_ = now;
    return;
  }
  const int64_t sinceCheck = now - lastPeriodCheckMs_;
  if (sinceCheck >= 0 && sinceCheck < kPeriodCheckMs) {
    return;
  }
  if (sinceCheck > kSuspendedMs || sinceCheck < 0) {
    // The process was suspended (or a test clock moved back): the gap
    // says nothing about the pictures, so start over from now.
    OXEV_TRACE(kVcmTraceTypeStatus, kTraceInfo, -1, "sleep time:%llu",
              static_cast<unsigned long long>(sinceCheck));
    lastPeriodCheckMs_ = now;
    lastDecodeMs_ = 0;
    return;
  }
  lastPeriodCheckMs_ = now;
  // Counts the pause so far and moves the reference to now. With a decode at 5000, a check at 6000
  // adds 1000, and a picture at 6300 adds only the remaining 300. lastSuccessMs_ stays put, so
  // AccountFreeze can still see the whole pause.
  if (lastDecodeMs_ != 0) {
    periodSkips_ = 0;
    // With no reference time, three checks pass without effect. The fourth starts timing from now,
    // and later checks count real gaps even if no picture has come.
    UpdateFreezeTimeStatInfo(now - lastDecodeMs_);
  } else if (periodSkips_ < kSkippedChecks) {
    ++periodSkips_;
    return;
  } else {
    UpdateFreezeTimeStatInfo(0);
  }
  lastDecodeMs_ = now;
}

void VCMDecodeStatistics::OnDecodeFailed(uint32_t timestamp) {
  ++decodeErrors_;
  char text[16];
  const int n = snprintf_s(text, sizeof(text), sizeof(text) - 1, "%u;", timestamp);
  // An entry goes in whole or not at all, so the list never ends in a cut-off timestamp. Failures
  // do not touch the decode times, so a failed picture does not end a freeze.
  if (n > 0 && std::strlen(errorFrameList_) + static_cast<size_t>(n) <= kListMaxText) {
    strcat_s(errorFrameList_, sizeof(errorFrameList_), text);
  }
}

void VCMDecodeStatistics::AccountFreeze(const VCMDecodedFrameFacts& frame, int64_t now) {
  if (lastDecodeMs_ != 0 && lastSuccessMs_ != 0) {
    // The part of the pause the sender did not cause: the decoder-side gap
    // minus the gap between the frames' capture times.
    const int64_t decoderGap = now - lastSuccessMs_;
    // For example, a decoder gap of 1000 ms and timestamps 27000 ticks apart give a sender gap of
    // 300 ms. The remaining 700 ms reach the 600 ms minimum and are added to the total.
    const int64_t senderGap = (frame.timestamp - prevTimestamp_) / kRtpTicksPerMs;
    const int64_t networkFreeze = decoderGap - senderGap;
    if (networkFreeze >= kNetworkFreezeMinMs) {
      totalNetworkFreezeMs_ += networkFreeze;
      OXEV_TRACE(kVcmTraceTypeStatus, kTraceInfo, VcmTraceId(id_),
                "[Dec_status cartonTime]: totalNetWorkFreezeTime: %lld, freezeTime %lld, "
                "diffDecoderTime: %lld, encoderTime: %lld ",
                static_cast<long long>(totalNetworkFreezeMs_), static_cast<long long>(networkFreeze),
                static_cast<long long>(decoderGap), static_cast<long long>(senderGap));
    }
    // Measured from lastDecodeMs_, which the periodic check may have moved, so this can be just
    // the last slice of a pause. A gap over 10 s goes into no class but is still listed below.
    const int64_t gap = now - lastDecodeMs_;
    if (gap <= kMaxClassifiedGapMs) {
      UpdateFreezeTimeStatInfo(gap);
    }
    if (gap > kNotAFreezeMs) {
      char text[48];
      const int n = snprintf_s(text, sizeof(text), sizeof(text) - 1, "%u-%u:%lld;", prevTimestamp_,
                               frame.timestamp, static_cast<long long>(gap));
      if (n > 0 && std::strlen(freezeList_) + static_cast<size_t>(n) <= kListMaxText) {
        strcat_s(freezeList_, sizeof(freezeList_), text);
      }
    }
  }
  // Comes last, because the calculations above need the previous picture's values.
  lastDecodeMs_ = lastSuccessMs_ = now;
  prevTimestamp_ = frame.timestamp;
}

void VCMDecodeStatistics::OnDecodeSucceeded(const VCMDecodedFrameFacts& frame) {
  const int64_t now = NowMs();
  constexpr uint32_t kThumbnailSide = 96;  // tiny pictures are not watched: no freezes
  if (calculateFreezeTime_ != 0 && frame.codecType != kCodecTypeJpeg &&
      frame.decodedWidth != kThumbnailSide && frame.decodedHeight != kThumbnailSide) {
    AccountFreeze(frame, now);
  } else {
    // Drops the reference times, so the next watched picture starts afresh instead of being
    // measured against one from before the unwatched ones.
    lastDecodeMs_ = lastSuccessMs_ = 0;
  }
  if (firstDecode_ != 0) {
    // Both rates start at the first decoded picture, so the wait before it does not pull them
    // down.
    averageStartMs_ = static_cast<uint32_t>(now);
    fpsWindowStartMs_ = static_cast<uint32_t>(now);
    firstDecode_ = 0;
  }
  ++decodedFrames_;
  ++windowFrames_;
  totalBytes_ += frame.lengthBytes;
  if (frame.keyFrame) {
    ++keyFrames_;
    keyBytes_ += frame.sizeBytes;
  } else {
    ++deltaFrames_;
    deltaBytes_ += frame.sizeBytes;
  }
}

// Reading empties the list, so each entry is handed out once. The list is cleared even if the copy
// fails, for instance because `out` is too short, and those entries are then gone.
int32_t VCMDecodeStatistics::TakeList(char* list, char* out, uint32_t length) {
  int32_t result = VCM_OK;
  if (strcpy_s(out, length, list) != 0) {
    OXEV_TRACE(kVcmTraceTypeStatus, kTraceError, VcmTraceId(id_), "strcpy_s failed");
    result = VCM_GENERAL_ERROR;
  }
  if (memset_s(list, kListSize, 0, kListSize) != 0) {
    OXEV_TRACE(kVcmTraceTypeStatus, kTraceError, VcmTraceId(id_), "memset_s failed");
  }
  return result;
}

int32_t VCMDecodeStatistics::GetDecErrorFrameList(char* out, uint32_t length) {
  return TakeList(errorFrameList_, out, length);
}

int32_t VCMDecodeStatistics::GetFreezeFrameList(char* out, uint32_t length) {
  return TakeList(freezeList_, out, length);
}

// Unlike the lists, the counters are not reset by reading. lastDecodeMs can be the time of a
// periodic check, or 0, rather than that of a decode.
void VCMDecodeStatistics::GetCounts(VCMDecodeStatisticsCounts* out) const {
  if (out == nullptr) {
    return;
  }
  out->decodedFrames = decodedFrames_;
  out->decodeErrors = decodeErrors_;
  out->keyFramesReceived = keyFramesReceived_;
  out->totalBytes = totalBytes_;
  out->deltaBytes = deltaBytes_;
  out->deltaFrames = deltaFrames_;
  out->keyFrames = keyFrames_;
  out->keyBytes = keyBytes_;
  out->littleFreezeCount = littleFreezeCnt_;
  out->middleFreezeCount = middleFreezeCnt_;
  out->longFreezeCount = longFreezeCnt_;
  out->littleFreezeMs = littleFreezeTime_;
  out->middleFreezeMs = middleFreezeTime_;
  out->longFreezeMs = longFreezeTime_;
  out->lastDecodeMs = lastDecodeMs_;
  out->totalNetworkFreezeMs = totalNetworkFreezeMs_;
}

}  // namespace oxe_engine
