#include "media/common/media_callback_slot.h"

namespace media_callback_slot {
namespace {

// The innermost Use of any gate on this thread; each Use links the one it
// encloses, so a gate can count the calls its own thread has in progress.
thread_local MediaCallbackGate::Use* t_innermost = nullptr;

}  // namespace
}  // namespace media_callback_slot

// A call counts itself before it reads the target, and Set stores the new
// target before it reads the count (both sequentially consistent): either
// Set sees the call and waits for it, or the call sees the new target. The
// mutex and condition are used only while a Set waits.
MediaCallbackGate::Use::Use(MediaCallbackGate* gate) : m_gate(gate) {
  gate->m_calls.fetch_add(1);
  m_target = gate->m_target.load();
  if (m_target == nullptr) {
    gate->Leave();
    return;
  }
  m_outer = media_callback_slot::t_innermost;
  media_callback_slot::t_innermost = this;
}

MediaCallbackGate::Use::~Use() {
  if (m_target == nullptr) {
    return;
  }
  media_callback_slot::t_innermost = m_outer;
  m_gate->Leave();
}

MediaCallbackGate::~MediaCallbackGate() { Set(nullptr); }

void MediaCallbackGate::Leave() {
  m_calls.fetch_sub(1);
  if (m_waiters.load() != 0) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_idle.notify_all();
  }
}

uint32_t MediaCallbackGate::CallsOnThisThread() const {
  uint32_t count = 0;
  for (const Use* use = media_callback_slot::t_innermost; use != nullptr; use = use->m_outer) {
    if (use->m_gate == this) {
      ++count;
    }
  }
  return count;
}

void MediaCallbackGate::Set(void* target) {
  const uint32_t own = CallsOnThisThread();
  m_target.store(target);
  if (m_calls.load() <= own) {
    return;
  }
  std::unique_lock<std::mutex> hold(m_lock);
  m_waiters.fetch_add(1);
  m_idle.wait(hold, [this, own] { return m_calls.load() <= own; });
  m_waiters.fetch_sub(1);
}

void* MediaCallbackGate::Peek() const { return m_target.load(); }
