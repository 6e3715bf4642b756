/*
 * Models the encoded stream as a leaky bucket in kbit and picks frames to drop so that it stays
 * near the target rate. Fill adds a frame's size, Leak drains one frame interval of the target
 * rate and refreshes the smoothed drop ratio, and DropFrame turns that ratio into a pattern of
 * drops and keeps. The ratio moves only in Leak, so Leak must run once per input frame, at the
 * rate passed to it, for the drain to match the target.
 */
#include "video_engine/video_coding/frame_dropper.h"

#include "video_engine/video_coding/vcm_trace.h"

namespace oxe_engine {

namespace {
constexpr float kKeyFrameSizeAlpha = 0.9f;
constexpr float kKeyFrameRatioAlpha = 0.99f;
constexpr float kDropRatioAlpha = 0.9f;
constexpr float kDropRatioFastAlpha = 0.8f;
constexpr float kDropRatioMax = 0.99f;
constexpr float kInitialKeyFrameRatio = 1.0f / 300.0f;
constexpr float kInitialBitRateKbit = 300.0f;
constexpr float kInitialFrameRate = 15.0f;
constexpr float kInitialKeyFrameSpread = 7.5f;
constexpr float kTinyRatio = 0.00001f;
constexpr int32_t kNoLimit = 99999;
}  // namespace

VCMFrameDropper::VCMFrameDropper(int32_t vcmId)
    : vcmId_(vcmId),
      keyFrameSizeAvgKbits_(kKeyFrameSizeAlpha),
      keyFrameRatio_(kKeyFrameRatioAlpha),
      dropRatio_(kDropRatioAlpha, kDropRatioMax) {
  Reset();
}

void VCMFrameDropper::Reset() {
  keyFrameRatio_.Reset(kKeyFrameRatioAlpha);
  keyFrameRatio_.Apply(1.0f, kInitialKeyFrameRatio);
  // The size average stays empty, so the first key frame becomes the average itself and adds no
  // excess to the bucket.
  keyFrameSizeAvgKbits_.Reset(kKeyFrameSizeAlpha);
  accumulator_ = 0.0f;
  accumulatorMax_ = kInitialBitRateKbit;
  targetBitRate_ = kInitialBitRateKbit;
  incomingFrameRate_ = kInitialFrameRate;
  keyFrameSpreadFrames_ = kInitialKeyFrameSpread;
  keyFrameCount_ = 0;
  dropRatio_.Reset(kDropRatioAlpha);
  // Seeding with 0 makes the ratio climb gradually; an empty filter would take the first overfull
  // sample of 1 whole and jump to the 0.99 cap.
  dropRatio_.Apply(1.0f, 0.0f);
  dropNext_ = 0;
  dropCount_ = 0;
  windowSize_ = 1.0f;
  wasBelowMax_ = 1;
  enabled_ = 1;
  fastMode_ = 0;
}

void VCMFrameDropper::Fill(uint32_t frameSizeBytes, bool deltaFrame) {
  if (enabled_ == 0) {
    return;
  }
  float frameSizeKbits = 8.0f * static_cast<float>(frameSizeBytes) / 1000.0f;
  // In fast mode a key frame takes the other branch: its full size enters the bucket at once.
  if (!deltaFrame && fastMode_ == 0) {
    keyFrameSizeAvgKbits_.Apply(1.0f, frameSizeKbits);
    keyFrameRatio_.Apply(1.0f, 1.0f);
    // Only the excess over the usual key-frame size enters the bucket now;
    // the average itself is drained over the following frames by Leak.
    const float excess = frameSizeKbits - keyFrameSizeAvgKbits_.Value();
    frameSizeKbits = excess > 0.0f ? excess : 0.0f;
    const float ratio = keyFrameRatio_.Value();
    float spread = keyFrameSpreadFrames_;
    if (ratio > kTinyRatio && 1.0f / ratio < keyFrameSpreadFrames_) {
      spread = 1.0f / ratio;
    }
    keyFrameCount_ = static_cast<int32_t>(spread + 0.5f);
  } else {
    keyFrameRatio_.Apply(1.0f, 0.0f);
  }
  accumulator_ += frameSizeKbits;
}

void VCMFrameDropper::Leak(int32_t inputFrameRate) {
  // A non-positive rate has no frame interval to drain (and would turn the
  // key-frame spread negative).
  if (inputFrameRate <= 0 || enabled_ == 0 || targetBitRate_ < 0.0f) {
    return;
  }
  keyFrameSpreadFrames_ = 0.5f * static_cast<float>(inputFrameRate);
  // At 300 kbit/s and 15 frames/s, t is 20 kbit. A key-frame average of 100 kbit spread over 7.5
  // frames takes 13.3 of that, leaving 6.7 to drain. A larger average can make t negative, and the
  // bucket then rises.
  float t = targetBitRate_ / static_cast<float>(inputFrameRate);
  if (keyFrameCount_ > 0) {
    const float ratio = keyFrameRatio_.Value();
    if (ratio > 0.0f && 1.0f / ratio < keyFrameSpreadFrames_) {
      t -= keyFrameSizeAvgKbits_.Value() * ratio;
    } else {
      t -= keyFrameSizeAvgKbits_.Value() / keyFrameSpreadFrames_;
    }
    --keyFrameCount_;
  }
  accumulator_ -= t;
  UpdateRatio();
}

void VCMFrameDropper::UpdateRatio() {
  if (accumulator_ > 1.3f * accumulatorMax_) {
    // Far over the limit: let the ratio follow faster.
    dropRatio_.UpdateBase(kDropRatioFastAlpha);
  } else {
    dropRatio_.UpdateBase(kDropRatioAlpha);
  }
  if (accumulator_ > accumulatorMax_) {
    // Outside fast mode only the crossing from below requests an immediate drop; repeating it on
    // each overfull call would keep restarting DropFrame's pattern.
    if (wasBelowMax_ != 0 || fastMode_ != 0) {
      dropNext_ = 1;
    }
    dropRatio_.Apply(1.0f, 1.0f);
    dropRatio_.UpdateBase(kDropRatioAlpha);
  } else {
    dropRatio_.Apply(1.0f, 0.0f);
  }
  // Clamping at empty keeps quiet periods from building up credit for a later burst.
  if (accumulator_ < 0.0f) {
    accumulator_ = 0.0f;
  }
  wasBelowMax_ = accumulator_ < accumulatorMax_ ? 1 : 0;
}

bool VCMFrameDropper::DropFrame() {
  if (enabled_ == 0) {
    return false;
  }
  // A count of 0 starts either pattern below with a drop, so the request takes effect on this
  // call.
  if (dropNext_ != 0) {
    dropNext_ = 0;
    dropCount_ = 0;
  }
  const float r = dropRatio_.Value();
  if (r >= 0.5f) {
    // Drop more often than keep: runs of `limit` drops, then one kept frame.
    int32_t limit = kNoLimit;
    // For r = 0.75 the limit is 3: three calls answer true, the fourth answers false and restarts
    // the run.
    if (1.0f - r >= kTinyRatio) {
      limit = static_cast<int32_t>(1.0f / (1.0f - r) - 1.0f + 0.5f);
    }
    if (dropCount_ < 0) {
      dropCount_ = r > 0.4f ? -dropCount_ : 0;
    }
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(vcmId_),
              "---ARS-FrameDropper: _dropCount = %d,limit = %d", dropCount_, limit);
    if (dropCount_ < limit) {
      ++dropCount_;
      return true;
    }
    dropCount_ = 0;
    return false;
  }
  if (r > 0.0f) {
    // Keep more often than drop: one drop, then -limit kept frames.
    int32_t limit = -kNoLimit;
    // For r = 0.25 the limit is -3: the call at count 0 drops, then three calls keep the frame.
    // Negative counts mark this mode, positive ones the drop runs above.
    if (r >= kTinyRatio) {
      limit = -static_cast<int32_t>(1.0f / r - 1.0f + 0.5f);
    }
    if (dropCount_ > 0) {
      dropCount_ = r < 0.6f ? -dropCount_ : 0;
    }
    if (limit < dropCount_) {
      const bool drop = dropCount_ == 0;
      --dropCount_;
      return drop;
    }
    dropCount_ = 0;
    return false;
  }
  dropCount_ = 0;
  return false;
}

void VCMFrameDropper::SetRates(float bitRateKbit, float incomingFrameRate) {
  accumulatorMax_ = bitRateKbit * windowSize_;
  // The backlog is compared with the new limit but scaled by the old target, so targetBitRate_
  // must be updated afterwards. Going from 300 to 150 kbit/s, a backlog of 200 shrinks to 100,
  // while one of 120 stays as it is.
  if (targetBitRate_ > 0.0f && bitRateKbit < targetBitRate_ && accumulator_ > accumulatorMax_) {
    // A lower target would otherwise leave the old, larger backlog to drain
    // at the new, slower rate.
    accumulator_ = bitRateKbit / targetBitRate_ * accumulator_;
  }
  targetBitRate_ = bitRateKbit;
  if (incomingFrameRate > 0.0f) {
    incomingFrameRate_ = incomingFrameRate;
    keyFrameSpreadFrames_ = 0.5f * incomingFrameRate;
  }
}

}  // namespace oxe_engine
