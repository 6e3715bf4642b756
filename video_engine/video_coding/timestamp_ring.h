// A fixed ring of (RTP time stamp, opaque record) pairs for frames that are
// inside a decoder: the decoded-frame callback adds the frame's timing record
// before the decode and takes it back by time stamp when the picture comes
// out. The ring never owns or frees the records. A ring of n entries holds
// at most n - 1 live pairs; adding to a full ring forgets the oldest.
// Not thread-safe: the owner guards it with its own lock. Add and Pop
// allocate nothing.
#ifndef VIDEO_ENGINE_VIDEO_CODING_TIMESTAMP_RING_H
#define VIDEO_ENGINE_VIDEO_CODING_TIMESTAMP_RING_H

#include <cstdint>

namespace oxe_engine {

class VCMTimestampRing {
 public:
  // A length of 0 or less, or a failed allocation, gives a ring without
  // entries (length 0) that stores nothing.
  explicit VCMTimestampRing(int32_t length);
  ~VCMTimestampRing();
  VCMTimestampRing(const VCMTimestampRing&) = delete;
  VCMTimestampRing& operator=(const VCMTimestampRing&) = delete;

  // Stores the pair as the newest entry. Answers VCM_OK, or
  // VCM_RING_OVERWRITTEN when the oldest entry had to be forgotten or the
  // ring has no entries.
  int32_t Add(uint32_t timestamp, void* record);

  // Takes out the record stored under `timestamp`, forgetting every older
  // entry on the way. Answers null when the time stamp is not in the ring;
  // entries newer than it stay. Time stamps are assumed to be added in
  // increasing order and compared without regard to 32-bit wrap: after a
  // wrap, entries from before it stay until Add overwrites them.
  void* Pop(uint32_t timestamp);

  int32_t Length() const { return length_; }
  bool Empty() const { return addIndex_ == takeIndex_; }

 private:
  struct Entry {
    uint32_t timestamp;
    void* record;
  };

  Entry* entries_;
  int32_t length_;
  int32_t addIndex_ = 0;
  int32_t takeIndex_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_TIMESTAMP_RING_H
