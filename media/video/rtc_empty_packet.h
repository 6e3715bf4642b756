// The empty-packet and keep-alive sender of a media session.
//
// CRtcEmptyPacketLoginc keeps the network path of each media kind of a
// session open while no real media flows. It has four slots (0 audio,
// 1 video, 2 aux, 3 data); each media object registers an empty-packet and
// a keep-alive function for its slot, and the session says per slot whether
// empty packets are needed and reports every received packet of the slot's
// kinds. On a 50 ms tick of its own thread "RTC-EmptyPkt" the sender calls a
// slot's empty-packet function every tick for 100 ticks (5 s) after a start
// or restart while nothing of that kind was received, then every 60 ticks
// (3 s); and it calls the keep-alive functions of the audio, video and aux
// slots every 30 ticks (1.5 s) whether or not they need empty packets (the
// data slot's keep-alive is sent by the data channel itself). The sender
// sends nothing of its own.
//
// Threads: the session's threads set the flags (receive thread, caller's
// and media threads) without a lock; the flags are atomic words and a late
// update only shifts one empty packet by a tick. The registered functions
// run on "RTC-EmptyPkt" under their slot's lock, so once SetSendFunc
// returns the previous function is never called again; they must not block
// for long, since one slow call delays every slot's next tick.
#ifndef MEDIA_VIDEO_RTC_EMPTY_PACKET_H
#define MEDIA_VIDEO_RTC_EMPTY_PACKET_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/os/step_clock.h"

constexpr uint32_t kEmptyPacketSlots = 4;
// RestartFastSend's argument for every slot.
constexpr uint32_t kEmptyPacketAllSlots = 4;
constexpr uint32_t kEmptyPacketTickMs = 50;
// Ticks of the fast phase, between slow empty packets, between keep-alives,
// and between the keep-alive log lines.
constexpr uint32_t kEmptyPacketFastTicks = 100;
constexpr uint32_t kEmptyPacketSlowTicks = 60;
constexpr uint32_t kEmptyPacketKeepaliveTicks = 30;
constexpr uint32_t kEmptyPacketKeepaliveLogTicks = 300;
// The last slot whose keep-alive the thread sends (aux).
constexpr uint32_t kEmptyPacketLastKeepaliveSlot = 2;

// A registered operation bound to its media object through `user`.
typedef void (*RtcEmptyPacketFunc)(void* user);

class CRtcEmptyPacketLoginc {
 public:
  // The session's sender, or null when it cannot be allocated.
  static CRtcEmptyPacketLoginc* Create(uint32_t sessionId);
  // Stops and joins the thread, then frees the sender.
  static void Destroy(CRtcEmptyPacketLoginc* sender);

  explicit CRtcEmptyPacketLoginc(uint32_t sessionId);
  ~CRtcEmptyPacketLoginc();
  CRtcEmptyPacketLoginc(const CRtcEmptyPacketLoginc&) = delete;
  CRtcEmptyPacketLoginc& operator=(const CRtcEmptyPacketLoginc&) = delete;

  // Replaces the slot's empty-packet and keep-alive functions (either may
  // be null) and their object. Waits for a call of the old ones in
  // progress. A slot out of range is ignored.
  void SetSendFunc(uint32_t slot, RtcEmptyPacketFunc emptyPacket, RtcEmptyPacketFunc keepalive,
                   void* user);
  // Starts "RTC-EmptyPkt" once, after resetting every slot (need send 0,
  // fast phase); a second call only logs "already start".
  void Start();
  void SetNeedSend(uint32_t slot, uint32_t needSend);
  // A packet of the slot's kinds arrived: holds back the fast phase.
  void NotifyRecvPacket(uint32_t slot);
  // Returns the slot (every slot for kEmptyPacketAllSlots) to the fast
  // phase.
  void RestartFastSend(uint32_t slot);

  // One tick of the thread: every slot's empty packets, then the
  // keep-alives when due. The thread calls it every 50 ms; tests drive it
  // directly on virtual time, without the thread.
  void DealEmptyPacketTick();

  bool IsRunning() const { return m_threadStarted; }
  uint32_t NeedSend(uint32_t slot) const;
  uint32_t FastSend(uint32_t slot) const;

 private:
  struct Slot {
    std::atomic<uint32_t> needSend{0};
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> slowCounter{0};
    std::atomic<uint32_t> fastSend{1};
    std::atomic<uint32_t> fastCounter{0};
    // Guards the three below; held while they are called.
    std::mutex funcLock;
    RtcEmptyPacketFunc emptyPacket = nullptr;
    RtcEmptyPacketFunc keepalive = nullptr;
    void* user = nullptr;
  };

  static void* DealEmptyPacketThread(void* arg);
  void DealEmptyPacket(uint32_t slot);
  void ResetSlot(Slot* slot, bool clearNeed);
  void CallEmptyPacket(Slot* slot);
  void CallKeepalive(Slot* slot);

  [[maybe_unused]] uint32_t m_sessionId;
  Slot m_slots[kEmptyPacketSlots];
  // The tick count of the thread (or of the test driving the ticks).
  uint32_t m_tickCount = 0;

  std::mutex m_startLock;  // Start against Start and destruction
  pthread_t m_thread{};
  bool m_threadStarted = false;
  std::mutex m_waitLock;
  platform::os::ClockCondition m_waitCv;
  bool m_stop = false;  // guarded by m_waitLock
};

#endif  // MEDIA_VIDEO_RTC_EMPTY_PACKET_H
