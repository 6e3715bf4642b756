// The frame ring of the windowed erasure codec: F frames of P packet slots of
// S bytes each, plus per-slot "missing" flags and two counts per frame. The
// newest frame is the head (age 0); the frame at age a is (head - a) mod F.
// Advancing the ring recycles the oldest frame as the new, zeroed head.
//
// The ring is owned by one codec front end and used on its caller's thread;
// it allocates only in init().
#ifndef TRANSPORT_RECOVERY_FEC_CIRCLE_VOID_BUFFER_3D_H
#define TRANSPORT_RECOVERY_FEC_CIRCLE_VOID_BUFFER_3D_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace trox {

class TCircleVoidBuffer3D {
 public:
  TCircleVoidBuffer3D() = default;
  TCircleVoidBuffer3D(const TCircleVoidBuffer3D&) = delete;
  TCircleVoidBuffer3D& operator=(const TCircleVoidBuffer3D&) = delete;

  // Allocates frames x packets x symbolSize zeroed bytes. Returns 0 on
  // success, non-zero when a size is 0 or an allocation failed.
  int init(uint32_t frames, uint32_t packets, uint32_t symbolSize);
  // Zeroes every slot, flag and count; the head becomes frame 0.
  void reset();
  // Moves the head to the next frame and zeroes that frame.
  void advance();

  bool valid() const { return data_ != nullptr; }
  uint32_t frames() const { return frames_; }
  uint32_t packets() const { return packets_; }
  uint32_t symbolSize() const { return symbolSize_; }

  // Accessors by age (0 = newest) and slot; age < frames(), slot < packets().
  uint8_t* slot(uint32_t age, uint32_t packet) {
    return data_.get() + (static_cast<size_t>(Index(age)) * packets_ + packet) * symbolSize_;
  }
  const uint8_t* slot(uint32_t age, uint32_t packet) const {
    return data_.get() + (static_cast<size_t>(Index(age)) * packets_ + packet) * symbolSize_;
  }
  uint8_t& missing(uint32_t age, uint32_t packet) {
    return flags_[static_cast<size_t>(Index(age)) * packets_ + packet];
  }
  uint8_t missing(uint32_t age, uint32_t packet) const {
    return flags_[static_cast<size_t>(Index(age)) * packets_ + packet];
  }
  // Source slots of the frame still missing.
  uint32_t& missingCount(uint32_t age) { return missingCounts_[Index(age)]; }
  uint32_t missingCount(uint32_t age) const { return missingCounts_[Index(age)]; }
  // The frame's parity slot count (set by the decoder).
  uint32_t& parityCount(uint32_t age) { return parityCounts_[Index(age)]; }

 private:
  uint32_t Index(uint32_t age) const { return (head_ + frames_ - age % frames_) % frames_; }
  void ClearFrame(uint32_t index);

  uint32_t frames_ = 0;
  uint32_t packets_ = 0;
  uint32_t symbolSize_ = 0;
  uint32_t head_ = 0;
  std::unique_ptr<uint8_t[]> data_;
  std::unique_ptr<uint8_t[]> flags_;
  std::unique_ptr<uint32_t[]> missingCounts_;
  std::unique_ptr<uint32_t[]> parityCounts_;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_CIRCLE_VOID_BUFFER_3D_H
