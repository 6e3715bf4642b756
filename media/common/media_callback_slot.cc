/*
 * Counts each call in the gate while it runs, so that replacing the target can wait for the calls
 * still using the old one.
 */
#include "media/common/media_callback_slot.h"

MediaCallbackGate::Use::Use(MediaCallbackGate* gate) : m_gate(gate) {
  gate->m_gate.Lock();
  m_target = gate->m_target;
  if (m_target != nullptr) {
    gate->m_gate.BeginLocked(&m_call);
  }
  gate->m_gate.Unlock();
}

MediaCallbackGate::Use::~Use() {
  if (m_target != nullptr) {
    m_gate->m_gate.End(&m_call);
  }
}

MediaCallbackGate::~MediaCallbackGate() { Set(nullptr); }

void MediaCallbackGate::Set(void* target) {
  m_gate.Lock();
  // Stored before the wait, so a later call can't take the old target.
  m_target = target;
  m_gate.WaitIdleLocked();
  m_gate.Unlock();
}

void* MediaCallbackGate::Peek() const {
  m_gate.Lock();
  void* target = m_target;
  m_gate.Unlock();
  return target;
}
