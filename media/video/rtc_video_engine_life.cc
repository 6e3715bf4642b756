#include "media/video/rtc_video_engine_life.h"

#include <atomic>
#include <shared_mutex>

#include "support/thread/callback_slot.h"

namespace {

// Never destroyed: a close may run while the process exits.
std::shared_mutex& EngineLife() {
  static std::shared_mutex* life = new std::shared_mutex();
  return *life;
}

// The scopes this thread is in (only the outermost holds the lock).
thread_local uint32_t t_channelEnds = 0;
// Closes on their way to the hold.
std::atomic<uint32_t> g_waiting{0};

}  // namespace

// Inside a call out the engine leaves its waits to its completion thread
// anyway, and the teardown may be waiting for the very delivery this
// thread is in: such a close takes no hold (the layer hands its closes
// over to its queues rather than closing from inside a delivery).
RtcEngineChannelEnd::RtcEngineChannelEnd()
    : m_holds(t_channelEnds++ == 0 && !rtc_thread::InsideCallOut()) {
  if (m_holds) {
    g_waiting.fetch_add(1);
    EngineLife().lock_shared();
    g_waiting.fetch_sub(1);
  }
}

uint32_t RtcEngineChannelEnd::WaitingForTesting() { return g_waiting.load(); }

RtcEngineChannelEnd::~RtcEngineChannelEnd() {
  --t_channelEnds;
  if (m_holds) EngineLife().unlock_shared();
}

RtcEngineTeardown::RtcEngineTeardown() { EngineLife().lock(); }

RtcEngineTeardown::~RtcEngineTeardown() { EngineLife().unlock(); }
