#include "video_engine/video_coding/timestamp_ring.h"

#include <new>

#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {

VCMTimestampRing::VCMTimestampRing(int32_t length) : entries_(nullptr), length_(0) {
  if (length <= 0) {
    return;
  }
  entries_ = new (std::nothrow) Entry[static_cast<uint32_t>(length)];
  if (entries_ != nullptr) {
    length_ = length;
    for (int32_t i = 0; i < length_; ++i) {
      entries_[i] = Entry{0, nullptr};
    }
  }
}

VCMTimestampRing::~VCMTimestampRing() { delete[] entries_; }

int32_t VCMTimestampRing::Add(uint32_t timestamp, void* record) {
  if (length_ == 0) {
    return VCM_RING_OVERWRITTEN;
  }
  entries_[addIndex_] = Entry{timestamp, record};
  addIndex_ = (addIndex_ + 1) % length_;
  if (addIndex_ == takeIndex_) {
    // Wrapped onto the oldest live entry: it is forgotten.
    takeIndex_ = (takeIndex_ + 1) % length_;
    return VCM_RING_OVERWRITTEN;
  }
  return VCM_OK;
}

void* VCMTimestampRing::Pop(uint32_t timestamp) {
  while (length_ != 0 && !Empty()) {
    Entry& entry = entries_[takeIndex_];
    if (entry.timestamp == timestamp) {
      void* record = entry.record;
      entry.record = nullptr;
      takeIndex_ = (takeIndex_ + 1) % length_;
      return record;
    }
    if (entry.timestamp > timestamp) {
      return nullptr;  // not in the ring; newer entries stay
    }
    // Older than the one asked for: its picture will never come.
    entry.record = nullptr;
    takeIndex_ = (takeIndex_ + 1) % length_;
  }
  return nullptr;
}

}  // namespace oxe_engine
