// Received video RTCP reports that wait for the video object's stream
// tables, in the order they arrived.
//
// The application's delivery thread never waits for the tables (the video
// thread holds them while a receive track opens); a report that finds them
// busy, and every report after it while one waits, is copied here and
// routed later, oldest first, by whichever thread takes the tables next
// (the delivery thread with its next packet, or the video thread once its
// work is done). The slots are made once, on the first report, so waiting
// allocates nothing; when all are taken a report is refused (the caller
// counts it) rather than the delivery thread allocating or waiting.
//
// Threads: Push from any thread, at once from several; Front and Pop from
// one thread at a time (the caller holds the object's RTCP lock), which
// may read the front report without the queue's lock: Push never writes a
// slot that holds a report.
#ifndef MEDIA_VIDEO_RTC_VIDEO_RTCP_QUEUE_H
#define MEDIA_VIDEO_RTC_VIDEO_RTCP_QUEUE_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "media/common/media_lock.h"

class CRTCVideoRtcpQueue {
 public:
  // Reports that can wait at once, and the longest one (a protected
  // compound: 1,500 bytes and the SRTCP index, tag and key identifier).
  static constexpr uint32_t kSlots = 32;
  static constexpr uint32_t kSlotBytes = 2000;

  CRTCVideoRtcpQueue() = default;
  CRTCVideoRtcpQueue(const CRTCVideoRtcpQueue&) = delete;
  CRTCVideoRtcpQueue& operator=(const CRTCVideoRtcpQueue&) = delete;

  // Makes the slots unless made; false when memory is short. Any thread.
  bool Prepare();
  // Copies the report behind those waiting. False (nothing kept) when the
  // slots are not made, the report is empty or longer than a slot, or
  // every slot is taken.
  bool Push(const uint8_t* packet, uint32_t length);
  // The oldest waiting report and its length, or null when none waits.
  // It stays until Pop.
  const uint8_t* Front(uint32_t* length);
  // Lets the oldest report go (after it was routed).
  void Pop();
  // No report waits (or is being routed): lock-free, for the hot paths.
  bool Empty() const { return m_count.load(std::memory_order_acquire) == 0; }

 private:
  CRTCMutex m_lock;
  std::unique_ptr<uint8_t[]> m_slots;
  uint32_t m_lengths[kSlots] = {};
  uint32_t m_head = 0;
  // Reports kept and not yet popped; written under m_lock.
  std::atomic<uint32_t> m_count{0};
  std::atomic<bool> m_ready{false};
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_RTCP_QUEUE_H
