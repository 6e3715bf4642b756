#include "transport/trox/priority_queue.h"

#include "transport/trox/trox_log.h"

namespace trox {

namespace {

constexpr uint64_t kSmoothingResetMs = 999;
// The 100 ms rule walks at most this many of the newest slices.
constexpr uint32_t kGroupRuleMaxSlices = 100;

void ReleaseAll(PacketRing& ring) {
  while (!ring.Empty()) {
    RtpBufferWrapper* wrapper = ring.Front();
    ring.PopFront();
    wrapper->Release();
  }
}

}  // namespace

PriorityQueue::PriorityQueue() = default;

PriorityQueue::~PriorityQueue() {
  {
    CriticalSectionLock hold(&arqLock_);
    ReleaseAll(arqQueue_);
  }
  CriticalSectionLock hold(&normalLock_);
  ReleaseAll(normalQueue_);
}

void PriorityQueue::SetParams(const TroxPacingPriorityParams& params) {
  mode_ = params.mode;
  ratio10_ = params.ratio10;
  ratio100_ = params.ratio100;
  ratio1000_ = params.ratio1000;
  idrRatio_ = params.IDRratio;
}

bool PriorityQueue::AppendNormal(RtpBufferWrapper* wrapper) {
  CriticalSectionLock hold(&normalLock_);
  return normalQueue_.PushBack(wrapper);
}

bool PriorityQueue::AppendArq(RtpBufferWrapper* wrapper) {
  CriticalSectionLock hold(&arqLock_);
  return arqQueue_.PushBack(wrapper);
}

bool PriorityQueue::TakeFront(RtpBufferWrapper** wrapper, bool* isArq) {
  {
    CriticalSectionLock hold(&arqLock_);
    if (!arqQueue_.Empty()) {
      *wrapper = arqQueue_.Front();
      arqQueue_.PopFront();
      *isArq = true;
      return true;
    }
  }
  CriticalSectionLock hold(&normalLock_);
  if (normalQueue_.Empty()) {
    return false;
  }
  *wrapper = normalQueue_.Front();
  normalQueue_.PopFront();
  *isArq = false;
  return true;
}

void PriorityQueue::PutBackFront(RtpBufferWrapper* wrapper, bool isArq) {
  CriticalSection* lock = isArq ? &arqLock_ : &normalLock_;
  PacketRing& ring = isArq ? arqQueue_ : normalQueue_;
  CriticalSectionLock hold(lock);
  if (!ring.PushFront(wrapper)) {
    wrapper->Release();  // no memory to keep it queued
  }
}

uint32_t PriorityQueue::QueuedPackets() {
  uint32_t count = 0;
  {
    CriticalSectionLock hold(&arqLock_);
    count += arqQueue_.Size();
  }
  CriticalSectionLock hold(&normalLock_);
  return count + normalQueue_.Size();
}

void PriorityQueue::UpdateSlice(uint64_t now) {
  if (sliceStartMs_ == 0) {
    sliceStartMs_ = now;
  }
  if (now - sliceStartMs_ >= kSliceMs) {
    if (sliceCount_ == kMaxSlices && windowCount_ == kMaxSlices) {
      windowBytes_ -= SliceAt(kMaxSlices - 1).bytes;  // the oldest goes
      --windowCount_;
    }
    sliceHead_ = (sliceHead_ + kMaxSlices - 1) % kMaxSlices;
    slices_[sliceHead_] = {sliceStartMs_, now, static_cast<uint32_t>(sliceBytes_)};
    if (sliceCount_ < kMaxSlices) {
      ++sliceCount_;
    }
    ++windowCount_;
    windowBytes_ += static_cast<uint32_t>(sliceBytes_);
    sliceStartMs_ = now;
    sliceBytes_ = 0;
    // The 100 ms rule reads closed slices only: group them once per slice.
    UpdateGroups100();
  }
}

void PriorityQueue::PacingDecideForDataConf() {
  const uint32_t bandwidth = bandwidth_;
  const uint32_t channel = channelBandwidth_;
  const float wanted10 = bandwidth >= channel ? 5.0f : 1.0f;
  if (ratio10_ != wanted10) {
    TROX_LOG_ID(kLogInfo, packetId_,
                "m_targetBandwidth: %u, m_channelBandWidth: %u, m_sendOvershootRatio10ms: %f",
                bandwidth, channel, static_cast<double>(wanted10));
  }
  ratio10_ = wanted10;
  ratio100_ = bandwidth >= channel ? 8.0f : 1.0f;
  ratio1000_ = bandwidth >= channel ? 5.0f : 1.0f;
}

bool PriorityQueue::PacingDecide(uint64_t now, bool keyFrame) {
  if (!enabled_) {
    return true;
  }
  const int32_t bandwidth = static_cast<int32_t>(bandwidth_.load());
  if (dropTimeMs_ == 0) {
    dropTimeMs_ = now;
  }
  // Increases apply at once; a decrease is approached by halving the gap on
  // every test, and applied in full once the drop timer is a second old.
  if (smoothedBw_ <= bandwidth) {
    smoothedBw_ = bandwidth;
  } else if (now - dropTimeMs_ > kSmoothingResetMs) {
    smoothedBw_ = bandwidth;
    dropTimeMs_ = now;
  } else {
    smoothedBw_ = (smoothedBw_ + bandwidth) / 2;
  }

  const bool isMain = isMain_;
  effectiveBw_ = static_cast<float>(smoothedBw_);
  if (keyFrame && !isMain && useIdrRatio_) {
    effectiveBw_ = static_cast<float>(smoothedBw_) * idrRatio_;
  }
  if (!isMain) {
    PacingDecideForDataConf();
  }

  // kbit/s equals bits per millisecond.
  if (sliceCount_ == 0) {
    return effectiveBw_ * static_cast<float>(now - sliceStartMs_) >
           static_cast<float>(sliceBytes_) * 8.0f;
  }
  const uint32_t mode = mode_;
  if ((mode & 4u) != 0) {
    float limit = effectiveBw_ * ratio10_ * 10.0f;
    if (keyFrame) {
      limit *= 2.0f;
    }
    if (static_cast<float>(sliceBytes_) * 8.0f > limit) {
      return false;
    }
  }
  if ((mode & 2u) != 0 && !Within100Ms()) {
    return false;
  }
  if ((mode & 1u) != 0) {
    return Within1000Ms(now);
  }
  return true;
}

bool PriorityQueue::Within1000Ms(uint64_t now) {
  // The slices that started less than 1000 ms ago are the newest ones, so
  // their count and byte sum are kept as the window moves instead of walking
  // up to 200 slices per packet. A clock that went back gets a fresh count.
  if (now < lastWindowMs_) {
    windowCount_ = sliceCount_;
    windowBytes_ = 0;
    for (uint32_t i = 0; i < sliceCount_; ++i) {
      windowBytes_ += SliceAt(i).bytes;
    }
  }
  lastWindowMs_ = now;
  while (windowCount_ > 0 && SliceAt(windowCount_ - 1).startMs + 1000 <= now) {
    windowBytes_ -= SliceAt(windowCount_ - 1).bytes;
    --windowCount_;
  }
  const uint64_t sum = windowBytes_ + static_cast<uint64_t>(static_cast<int64_t>(sliceBytes_));
  // Only the open slice counts when even the newest closed one is older.
  const uint64_t windowStart =
      windowCount_ > 0 ? SliceAt(windowCount_ - 1).startMs : SliceAt(0).startMs;
  const float allowed = effectiveBw_ * ratio1000_ * static_cast<float>(now - windowStart);
  return !(static_cast<float>(sum) * 8.0f > allowed);
}

void PriorityQueue::UpdateGroups100() {
  groupCount_ = 0;
  uint64_t groupEnd = SliceAt(0).endMs;
  newestSliceZeroSpan_ =
      static_cast<uint32_t>(SliceAt(0).startMs) == static_cast<uint32_t>(groupEnd);
  if (newestSliceZeroSpan_) {
    return;
  }
  // Consecutive groups of about 100 ms, newest first: each group ends where
  // the one after it began, so its span is its own duration.
  uint64_t sum = 0;
  const uint32_t walk = sliceCount_ < kGroupRuleMaxSlices ? sliceCount_ : kGroupRuleMaxSlices;
  for (uint32_t i = 0; i < walk && groupCount_ < kGroupRuleMaxGroups; ++i) {
    const Slice& slice = SliceAt(i);
    sum += slice.bytes;
    if (groupEnd - slice.startMs >= 100) {
      groups_[groupCount_++] = {sum, groupEnd - slice.startMs};
      sum = 0;
      groupEnd = slice.startMs;
    }
  }
}

bool PriorityQueue::Within100Ms() const {
  if (newestSliceZeroSpan_ || groupCount_ == 0) {
    return true;
  }
  const float bw = effectiveBw_;
  int64_t credit = 0;
  for (uint32_t g = 1; g < groupCount_; ++g) {
    const Group& group = groups_[g];
    if (group.span == 0) {
      continue;
    }
    if (static_cast<float>(group.bytes * 8 / group.span) > bw) {
      break;
    }
    credit +=
        static_cast<int64_t>(bw * 100.0f) - static_cast<int64_t>(group.bytes * 800 / group.span);
  }
  const double allowed =
      (static_cast<double>(bw) * 100.0 * ratio100_ + static_cast<double>(credit)) *
      static_cast<double>(groups_[0].span);
  return !(allowed < static_cast<double>(groups_[0].bytes) * 800.0);
}

}  // namespace trox
