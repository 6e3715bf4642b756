#include "media/video/rtc_empty_packet.h"

#include <chrono>
#include <new>

#include "media/common/media_log.h"
#include "support/msg/qarn_os.h"

CRtcEmptyPacketLoginc* CRtcEmptyPacketLoginc::Create(uint32_t sessionId) {
  return new (std::nothrow) CRtcEmptyPacketLoginc(sessionId);
}

void CRtcEmptyPacketLoginc::Destroy(CRtcEmptyPacketLoginc* sender) { delete sender; }

CRtcEmptyPacketLoginc::CRtcEmptyPacketLoginc(uint32_t sessionId) : m_sessionId(sessionId) {}

CRtcEmptyPacketLoginc::~CRtcEmptyPacketLoginc() {
  {
    std::lock_guard<std::mutex> hold(m_waitLock);
    m_stop = true;
  }
  m_waitCv.notify_all();
  std::lock_guard<std::mutex> start(m_startLock);
  if (m_threadStarted) {
    QARN_PthreadJoin(m_thread);
    m_threadStarted = false;
  }
  for (Slot& slot : m_slots) {
    std::lock_guard<std::mutex> hold(slot.funcLock);
    slot.emptyPacket = nullptr;
    slot.keepalive = nullptr;
    slot.user = nullptr;
  }
}

void CRtcEmptyPacketLoginc::SetSendFunc(uint32_t slot, RtcEmptyPacketFunc emptyPacket,
                                        RtcEmptyPacketFunc keepalive, void* user) {
  if (slot >= kEmptyPacketSlots) {
    MEDIA_LOG(kLogError, "mediaType:%d out of range", static_cast<int32_t>(slot));
    return;
  }
  MEDIA_LOG(kLogInfo, "mediaType:%d, func:%u", static_cast<int32_t>(slot),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(emptyPacket) & 0xFFFFFFFFu));
  Slot& s = m_slots[slot];
  std::lock_guard<std::mutex> hold(s.funcLock);
  s.emptyPacket = emptyPacket;
  s.keepalive = keepalive;
  s.user = user;
}

void CRtcEmptyPacketLoginc::ResetSlot(Slot* slot, bool clearNeed) {
  if (clearNeed) {
    slot->needSend.store(0, std::memory_order_relaxed);
  }
  slot->received.store(0, std::memory_order_relaxed);
  slot->slowCounter.store(0, std::memory_order_relaxed);
  slot->fastSend.store(1, std::memory_order_relaxed);
  slot->fastCounter.store(0, std::memory_order_relaxed);
}

void CRtcEmptyPacketLoginc::Start() {
  std::lock_guard<std::mutex> start(m_startLock);
  if (m_threadStarted) {
    MEDIA_LOG(kLogInfo, "already start");
    return;
  }
  for (Slot& slot : m_slots) {
    ResetSlot(&slot, true);
  }
  {
    std::lock_guard<std::mutex> hold(m_waitLock);
    m_stop = false;
  }
  if (QARN_PthreadCreate(&m_thread, nullptr, DealEmptyPacketThread, this) != 0) {
    MEDIA_LOG(kLogError, "thread constructor failed");
    return;
  }
  m_threadStarted = true;
}

void CRtcEmptyPacketLoginc::SetNeedSend(uint32_t slot, uint32_t needSend) {
  // The media kind comes from the application (MEDIA_SetEmptyPacketSendStart).
  if (slot >= kEmptyPacketSlots) {
    MEDIA_LOG(kLogError, "mediaType:%u out of range", slot);
    return;
  }
  MEDIA_LOG(kLogInfo, "mediaType:%u,send:%u", slot, needSend);
  m_slots[slot].needSend.store(needSend, std::memory_order_relaxed);
}

void CRtcEmptyPacketLoginc::NotifyRecvPacket(uint32_t slot) {
  if (slot < kEmptyPacketSlots) {
    m_slots[slot].received.store(1, std::memory_order_relaxed);
  }
}

void CRtcEmptyPacketLoginc::RestartFastSend(uint32_t slot) {
  if (slot == kEmptyPacketAllSlots) {
    for (Slot& s : m_slots) {
      ResetSlot(&s, false);
    }
  } else if (slot < kEmptyPacketSlots) {
    ResetSlot(&m_slots[slot], false);
  } else {
    MEDIA_LOG(kLogError, "mediaType:%u out of range", slot);
  }
}

uint32_t CRtcEmptyPacketLoginc::NeedSend(uint32_t slot) const {
  return slot < kEmptyPacketSlots ? m_slots[slot].needSend.load(std::memory_order_relaxed) : 0;
}

uint32_t CRtcEmptyPacketLoginc::FastSend(uint32_t slot) const {
  return slot < kEmptyPacketSlots ? m_slots[slot].fastSend.load(std::memory_order_relaxed) : 0;
}

void CRtcEmptyPacketLoginc::CallEmptyPacket(Slot* slot) {
  std::lock_guard<std::mutex> hold(slot->funcLock);
  if (slot->emptyPacket != nullptr) {
    slot->emptyPacket(slot->user);
  }
}

void CRtcEmptyPacketLoginc::CallKeepalive(Slot* slot) {
  std::lock_guard<std::mutex> hold(slot->funcLock);
  if (slot->keepalive != nullptr) {
    slot->keepalive(slot->user);
  }
}

void CRtcEmptyPacketLoginc::DealEmptyPacket(uint32_t index) {
  Slot& slot = m_slots[index];
  if (slot.needSend.load(std::memory_order_relaxed) == 0) {
    return;
  }
  if (slot.received.load(std::memory_order_relaxed) == 0 &&
      slot.fastSend.load(std::memory_order_relaxed) == 1) {
    if (slot.fastCounter.fetch_add(1, std::memory_order_relaxed) + 1 >= kEmptyPacketFastTicks) {
      slot.fastSend.store(0, std::memory_order_relaxed);
      slot.fastCounter.store(0, std::memory_order_relaxed);
    }
    CallEmptyPacket(&slot);
    return;
  }
  if (slot.slowCounter.fetch_add(1, std::memory_order_relaxed) + 1 >= kEmptyPacketSlowTicks) {
    CallEmptyPacket(&slot);
    slot.slowCounter.store(0, std::memory_order_relaxed);
  }
}

void CRtcEmptyPacketLoginc::DealEmptyPacketTick() {
  for (uint32_t i = 0; i < kEmptyPacketSlots; ++i) {
    DealEmptyPacket(i);
  }
  ++m_tickCount;
  if (m_tickCount % kEmptyPacketKeepaliveTicks == 0) {
    for (uint32_t i = 0; i <= kEmptyPacketLastKeepaliveSlot; ++i) {
      CallKeepalive(&m_slots[i]);
    }
    if (m_tickCount % kEmptyPacketKeepaliveLogTicks == 0) {
      MEDIA_LOG(kLogInfo, "KeepalivePktSend(%d)",
                static_cast<int32_t>(m_tickCount / kEmptyPacketKeepaliveTicks));
    }
  }
}

void* CRtcEmptyPacketLoginc::DealEmptyPacketThread(void* arg) {
  CRtcEmptyPacketLoginc* self = static_cast<CRtcEmptyPacketLoginc*>(arg);
  if (QARN_PthreadSetName("RTC-EmptyPkt") != 0) {
    MEDIA_LOG(kLogError, "QARN_PthreadSetName RTC-EmptyPkt fail !");
  }
  MEDIA_LOG(kLogInfo, "in");
  self->m_tickCount = 0;
  std::unique_lock<std::mutex> hold(self->m_waitLock);
  while (!self->m_stop) {
    hold.unlock();
    self->DealEmptyPacketTick();
    hold.lock();
    // Woken early by the destructor, so a session ends without waiting for
    // the rest of a tick.
    self->m_waitCv.WaitForMs(hold, kEmptyPacketTickMs, [self] { return self->m_stop; });
  }
  hold.unlock();
  MEDIA_LOG(kLogInfo, "out");
  return nullptr;
}
