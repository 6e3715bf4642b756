/*
 * Allocates, clears and rotates the frame ring. init must succeed before slots are used; after a
 * failure valid() is false, and reset and advance do nothing.
 */
#include "transport/recovery/fec/circle_void_buffer_3d.h"

#include <cstring>
#include <new>

namespace trox {

int TCircleVoidBuffer3D::init(uint32_t frames, uint32_t packets, uint32_t symbolSize) {
  data_.reset();
  flags_.reset();
  missingCounts_.reset();
  parityCounts_.reset();
  frames_ = packets_ = symbolSize_ = head_ = 0;
  if (frames == 0 || packets == 0 || symbolSize == 0) return 1;
  // Widened before multiplying, so that large dimensions do not overflow 32 bits.
  const size_t slots = static_cast<size_t>(frames) * packets;
  data_.reset(new (std::nothrow) uint8_t[slots * symbolSize]);
  flags_.reset(new (std::nothrow) uint8_t[slots]);
  missingCounts_.reset(new (std::nothrow) uint32_t[frames]);
  parityCounts_.reset(new (std::nothrow) uint32_t[frames]);
  if (!data_ || !flags_ || !missingCounts_ || !parityCounts_) {
    // valid() looks at data_ alone, so dropping it marks the whole ring unusable even if other
    // arrays were allocated.
    data_.reset();
    return 1;
  }
  frames_ = frames;
  packets_ = packets;
  symbolSize_ = symbolSize;
  // Must follow the size assignments, because reset computes its byte counts from them.
  reset();
  return 0;
}

void TCircleVoidBuffer3D::reset() {
  if (!valid()) return;
  const size_t slots = static_cast<size_t>(frames_) * packets_;
  std::memset(data_.get(), 0, slots * symbolSize_);
  std::memset(flags_.get(), 0, slots);
  std::memset(missingCounts_.get(), 0, sizeof(uint32_t) * frames_);
  std::memset(parityCounts_.get(), 0, sizeof(uint32_t) * frames_);
  head_ = 0;
}

void TCircleVoidBuffer3D::advance() {
  if (!valid()) return;
  // With 3 frames the head goes 0, 1, 2 and back to 0, whose old contents are then cleared.
  head_ = (head_ + 1) % frames_;
  ClearFrame(head_);
}

void TCircleVoidBuffer3D::ClearFrame(uint32_t index) {
  std::memset(data_.get() + static_cast<size_t>(index) * packets_ * symbolSize_, 0,
              static_cast<size_t>(packets_) * symbolSize_);
  std::memset(flags_.get() + static_cast<size_t>(index) * packets_, 0, packets_);
  missingCounts_[index] = 0;
  parityCounts_[index] = 0;
}

}  // namespace trox
