/*
 * Keeps frame times in a ring with the oldest at head_: Update appends and evicts only when the
 * ring is full, GetFrameRate drops aged entries before dividing, so both modify the ring under
 * mutex_.
 */
#include "transport/lumora/lmr_video_frame_rate.h"

namespace Lumora {

namespace {

// Milliseconds kept in 32 bits; differences are taken modulo 2^32 so the
// window survives the wrap.
int32_t Ms32(int64_t ms) { return static_cast<int32_t>(static_cast<uint32_t>(ms)); }

// Unsigned subtraction stays right across the wrap: 5 minus 0xFFFFFFFB gives 10.
int32_t Diff(int32_t later, int32_t earlier) {
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

}  // namespace

VideoFrameRate::VideoFrameRate(uint32_t windowMs, platform::os::Clock* clock)
    : windowMs_(windowMs), clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {}

void VideoFrameRate::Update() {
  const int32_t now = Ms32(clock_->NowMs());
  std::lock_guard<rtc_thread::RecursiveMutex> guard(mutex_);
  if (count_ == kFrameRateMaxFrames) {
    head_ = (head_ + 1) % kFrameRateMaxFrames;
    --count_;
  }
  times_[(head_ + count_) % kFrameRateMaxFrames] = now;
  ++count_;
}

uint16_t VideoFrameRate::GetFrameRate() {
  const int32_t now = Ms32(clock_->NowMs());
  std::lock_guard<rtc_thread::RecursiveMutex> guard(mutex_);
  // A frame exactly windowMs_ old still counts.
  while (count_ > 0 && Diff(now, Oldest()) > static_cast<int64_t>(windowMs_)) {
    head_ = (head_ + 1) % kFrameRateMaxFrames;
    --count_;
  }
  if (count_ == 0) {
    return 0;
  }
  const int32_t span = Diff(Newest(), Oldest());
  if (span <= 0) {
    return 1;
  }
  // Counts frames, not gaps: times 0, 40 and 80 give 3 * 1000 / 80 = 37.
  return static_cast<uint16_t>(static_cast<int64_t>(count_) * 1000 / span);
}

}  // namespace Lumora
