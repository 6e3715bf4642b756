#include "media/common/media_callback_slot.h"

namespace media_callback_slot {
namespace {

// The innermost Use of any gate on this thread; each Use links the one it
// encloses, so a gate can count the calls its own thread has in progress.
thread_local MediaCallbackGate::Use* t_innermost = nullptr;

}  // namespace
}  // namespace media_callback_slot

MediaCallbackGate::Use::Use(MediaCallbackGate* gate) : m_gate(gate) {
  std::lock_guard<std::mutex> hold(gate->m_lock);
  m_target = gate->m_target;
  if (m_target == nullptr) {
    return;
  }
  ++gate->m_calls;
  m_outer = media_callback_slot::t_innermost;
  media_callback_slot::t_innermost = this;
}

MediaCallbackGate::Use::~Use() {
  if (m_target == nullptr) {
    return;
  }
  media_callback_slot::t_innermost = m_outer;
  std::lock_guard<std::mutex> hold(m_gate->m_lock);
  --m_gate->m_calls;
  m_gate->m_idle.notify_all();
}

MediaCallbackGate::~MediaCallbackGate() { Set(nullptr); }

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
  std::unique_lock<std::mutex> hold(m_lock);
  m_target = target;
  m_idle.wait(hold, [this, own] { return m_calls <= own; });
}

void* MediaCallbackGate::Peek() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_target;
}
