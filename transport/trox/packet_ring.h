// A first-in first-out list of packet wrappers on a growable ring, for the
// per-packet queues of the pacer and the retransmission cache.
//
// Appending and taking the front never allocate once the ring has grown to
// the queue's working size: capacity doubles when full and is kept
// afterwards. The ring holds plain pointers; the owner decides what a stored
// entry means (the pacer and the cache each hold one reference per entry).
// Not thread-safe: the owner guards it.
#ifndef TRANSPORT_TROX_PACKET_RING_H
#define TRANSPORT_TROX_PACKET_RING_H

#include <cstdint>
#include <new>
#include <utility>

#include "transport/trox/buffer_pool.h"

namespace trox {

class PacketRing {
 public:
  explicit PacketRing(uint32_t initialCapacity = 256) { Grow(initialCapacity); }
  ~PacketRing() { delete[] slots_; }
  PacketRing(const PacketRing&) = delete;
  PacketRing& operator=(const PacketRing&) = delete;

  uint32_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

  // Appends; false only when the ring was full and could not grow.
  bool PushBack(RtpBufferWrapper* wrapper) {
    if (size_ == capacity_ && !Grow(capacity_ == 0 ? 16 : capacity_ * 2)) {
      return false;
    }
    slots_[(head_ + size_) & (capacity_ - 1)] = wrapper;
    ++size_;
    return true;
  }

  // Puts an entry back in front of the oldest one; false only when the ring
  // was full and could not grow.
  bool PushFront(RtpBufferWrapper* wrapper) {
    if (size_ == capacity_ && !Grow(capacity_ == 0 ? 16 : capacity_ * 2)) {
      return false;
    }
    head_ = (head_ + capacity_ - 1) & (capacity_ - 1);
    slots_[head_] = wrapper;
    ++size_;
    return true;
  }

  // The oldest entry; the ring must not be empty.
  RtpBufferWrapper* Front() const { return slots_[head_]; }
  void PopFront() {
    head_ = (head_ + 1) & (capacity_ - 1);
    --size_;
  }
  // Entry `i` from the front.
  RtpBufferWrapper* At(uint32_t i) const { return slots_[(head_ + i) & (capacity_ - 1)]; }

  // Removes, keeping the order of the rest, every entry for which
  // `remove(entry)` answers true (it may release the entry).
  template <typename Pred>
  void RemoveIf(Pred remove) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < size_; ++i) {
      RtpBufferWrapper* entry = At(i);
      if (!remove(entry)) {
        slots_[(head_ + kept) & (capacity_ - 1)] = entry;
        ++kept;
      }
    }
    size_ = kept;
  }

  void Swap(PacketRing& other) {
    std::swap(slots_, other.slots_);
    std::swap(capacity_, other.capacity_);
    std::swap(head_, other.head_);
    std::swap(size_, other.size_);
  }

 private:
  // Capacity stays a power of two so that positions wrap with a mask.
  bool Grow(uint32_t wanted) {
    uint32_t capacity = 16;
    while (capacity < wanted) capacity *= 2;
    RtpBufferWrapper** slots = new (std::nothrow) RtpBufferWrapper*[capacity];
    if (slots == nullptr) {
      return false;
    }
    for (uint32_t i = 0; i < size_; ++i) slots[i] = At(i);
    delete[] slots_;
    slots_ = slots;
    capacity_ = capacity;
    head_ = 0;
    return true;
  }

  RtpBufferWrapper** slots_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t head_ = 0;
  uint32_t size_ = 0;
};

}  // namespace trox

#endif  // TRANSPORT_TROX_PACKET_RING_H
