// Records shared by the FEC framework, its two schemes (SEC3 and RERS), the
// send stream that plans frames and the jitter buffer that classifies and
// rebuilds packets.
//
// FrameFecInfo is the plan of one frame (how long each NAL unit's packets are
// and how many source and parity packets form a protection group); FecInfo is
// the receiver's description of one protection group; NetworkStatus is the
// input of the redundancy-rate control.
#ifndef TRANSPORT_RECOVERY_FEC_FEC_TYPES_H
#define TRANSPORT_RECOVERY_FEC_FEC_TYPES_H

#include <cstddef>
#include <cstdint>

#include "transport/trox/buffer_pool.h"

namespace trox {

// NAL units a frame plan can hold.
constexpr uint32_t kMaxPlanNals = 128;
// Payload cap of a plan made without an encoder.
constexpr uint32_t kPlanWithoutFecDivideLen = 1200;
// Largest group collected for packet source 1 (no frame plan).
constexpr uint32_t kMaxUnplannedGroup = 40;
// Capacity of a group in collection; a group that would grow beyond it is
// dropped without parity.
constexpr uint32_t kMaxGroupPackets = 64;

struct NetworkStatus {
  uint32_t bandwidth = 0;  // kbit/s, already capped by the stream
  uint32_t lostRate = 0;   // percent, as the receiver reported it
  uint32_t rtt = 0;        // ms
  uint64_t timeMs = 0;     // monotonic clock at the report
};

enum PacketSource : uint32_t {
  // The stream packetises frames itself: every packet belongs to a plan.
  kPacketSourcePlanned = 0,
  // Packets arrive without a frame plan.
  kPacketSourceUnplanned = 1,
};

struct FrameFecInfo {
  uint16_t reserved = 0;   // zeroed by the stream, not used
  uint16_t packetNum = 0;  // source packets per protection group
  uint16_t fecNum = 0;     // parity packets per protection group
  uint16_t redRate = 0;    // percent, at the time of the plan
  // Per NAL unit (index of the NAL list): the payload length its packets are
  // cut to.
  uint32_t packetLength[kMaxPlanNals] = {};
};

struct GroupInfo {
  // 0: the group's last packet had no record; 1: it is an IDR slice's; 3 other.
  uint32_t kind = 0;
  // Position of the group in its frame when the frame has two or more groups.
  uint32_t index = 0;
};

struct FecInfo {
  uint32_t isFec = 0;    // the classified packet is a parity packet of the scheme
  uint32_t recover = 0;  // set by the jitter buffer when Process may run
  uint32_t valid = 0;    // set by the decoder when it fills the group fields
  uint16_t firstSeq = 0; // first source packet of the group
  uint16_t lastSeq = 0;  // last parity packet of the group
  uint32_t dataNum = 0;  // source packets in the group
  uint32_t groupTag = 0; // SEC3: 4-bit group counter; RERS: 12-bit group number
  uint32_t fecNum = 0;   // parity packets sent for the group
  uint32_t symbolNum = 0;  // SEC3: parity symbols of the code; RERS: set by the jitter buffer
  uint8_t reinit = 0;      // RERS: re-initialisation mark
  uint8_t prevFecNum = 0;  // RERS: previous group's parity count
  uint8_t prevDataNum = 0; // RERS: previous group's source count
  uint32_t decodedTs = 0;  // RERS: newest timestamp handled by the last Process
  uint8_t groupIndex = 0;  // RERS: group's index in its frame
};

// The packet lists a decoder reads (the jitter buffer's packets) and fills
// (what it rebuilt). Either a read-only view of packets held elsewhere (the
// jitter buffer hands its own list this way, without copying it), or a list
// with room for kCapacity entries inside the object, so that neither
// handing packets to a decoder nor collecting what it rebuilt allocates.
// A decoder rebuilds at most a window of groups, well below kCapacity.
class RtpPacketList {
 public:
  static constexpr uint32_t kCapacity = 256;
  using const_iterator = RtpBufferWrapper* const*;

  RtpPacketList() : items_(inline_), capacity_(kCapacity) {}
  // A view of `count` packets at `items`; push_back refuses to add to it.
  RtpPacketList(RtpBufferWrapper* const* items, uint32_t count)
      : items_(const_cast<RtpBufferWrapper**>(items)), size_(count), capacity_(0) {}
  RtpPacketList(const RtpPacketList&) = delete;
  RtpPacketList& operator=(const RtpPacketList&) = delete;

  // Appends `wrapper`, whose reference passes to the list. A full list (or a
  // view) cannot keep it and gives the reference back, so a packet never
  // leaks; the return value tells.
  bool push_back(RtpBufferWrapper* wrapper) {
    if (size_ >= capacity_) {
      if (wrapper != nullptr) wrapper->Release();
      return false;
    }
    items_[size_++] = wrapper;
    return true;
  }
  // Forgets the oldest entry (its reference is the holder's business).
  void pop_front() {
    if (capacity_ == 0 || size_ == 0) return;
    for (uint32_t i = 1; i < size_; ++i) items_[i - 1] = items_[i];
    --size_;
  }
  // Forgets the entries (references are the holder's business).
  void clear() {
    if (capacity_ != 0) size_ = 0;
  }
  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  RtpBufferWrapper* front() const { return items_[0]; }
  RtpBufferWrapper* back() const { return items_[size_ - 1]; }
  RtpBufferWrapper* operator[](uint32_t i) const { return items_[i]; }
  const_iterator begin() const { return items_; }
  const_iterator end() const { return items_ + size_; }

 private:
  RtpBufferWrapper** items_;
  uint32_t size_ = 0;
  uint32_t capacity_;
  RtpBufferWrapper* inline_[kCapacity];
};

// The source packets of one group in collection, in send order. Fixed
// capacity, so collecting a packet never allocates.
class FecGroupList {
 public:
  bool Push(RtpBufferWrapper* wrapper) {
    if (size_ >= kMaxGroupPackets) return false;
    items_[size_++] = wrapper;
    return true;
  }
  void Clear() { size_ = 0; }
  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  RtpBufferWrapper* operator[](uint32_t i) const { return items_[i]; }
  RtpBufferWrapper* front() const { return items_[0]; }
  RtpBufferWrapper* back() const { return items_[size_ - 1]; }

 private:
  RtpBufferWrapper* items_[kMaxGroupPackets] = {};
  uint32_t size_ = 0;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_FEC_TYPES_H
