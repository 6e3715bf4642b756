/*
 * Keeps a ring over one heap block: Push copies in at head plus count, Front points at head, and
 * Pop moves head on. Prepare has to succeed first, because Push refuses while the block is null.
 * Head and count change under the lock, so a slot is filled before its report can be seen.
 */
#include "media/video/rtc_video_rtcp_queue.h"

#include <cstring>
#include <new>

bool CRTCVideoRtcpQueue::Prepare() {
  if (m_ready.load(std::memory_order_acquire)) {
    return true;
  }
  CRTCAutoLock hold(&m_lock);
  if (m_slots == nullptr) {
    m_slots.reset(new (std::nothrow) uint8_t[static_cast<size_t>(kSlots) * kSlotBytes]);
  }
  m_ready.store(m_slots != nullptr, std::memory_order_release);
  return m_slots != nullptr;
}

bool CRTCVideoRtcpQueue::Push(const uint8_t* packet, uint32_t length) {
  if (packet == nullptr || length == 0 || length > kSlotBytes) {
    return false;
  }
  CRTCAutoLock hold(&m_lock);
  const uint32_t count = m_count.load(std::memory_order_relaxed);
  if (m_slots == nullptr || count == kSlots) {
    return false;
  }
  // The first free slot, wrapped at the end: head 30 with 5 waiting gives 35 % 32 = 3.
  const uint32_t slot = (m_head + count) % kSlots;
  memcpy(m_slots.get() + static_cast<size_t>(slot) * kSlotBytes, packet, length);
  m_lengths[slot] = length;
  m_count.store(count + 1, std::memory_order_release);
  return true;
}

const uint8_t* CRTCVideoRtcpQueue::Front(uint32_t* length) {
  CRTCAutoLock hold(&m_lock);
  if (m_count.load(std::memory_order_relaxed) == 0) {
    return nullptr;
  }
  *length = m_lengths[m_head];
  return m_slots.get() + static_cast<size_t>(m_head) * kSlotBytes;
}

void CRTCVideoRtcpQueue::Pop() {
  CRTCAutoLock hold(&m_lock);
  const uint32_t count = m_count.load(std::memory_order_relaxed);
  if (count == 0) {
    return;
  }
  m_head = (m_head + 1) % kSlots;
  m_count.store(count - 1, std::memory_order_release);
}
