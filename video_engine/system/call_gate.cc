#include "video_engine/system/call_gate.h"

namespace oxe_engine {

CallGate::CallGate() = default;
CallGate::~CallGate() = default;

CallGate::Call::Call(CallGate& gate) : gate_(gate) {
  gate_.gate_.Lock();
  gate_.gate_.BeginLocked(&call_);
  gate_.gate_.Unlock();
}

CallGate::Call::~Call() { gate_.gate_.End(&call_); }

void CallGate::WaitForCallsElsewhere() {
  gate_.Lock();
  ++waiting_;
  gate_.WaitIdleLocked();
  --waiting_;
  gate_.Unlock();
}

bool CallGate::BusyElsewhere() {
  gate_.Lock();
  const bool busy = gate_.BusyElsewhereLocked();
  gate_.Unlock();
  return busy;
}

int CallGate::WaitingForTesting() {
  gate_.Lock();
  const int waiting = waiting_;
  gate_.Unlock();
  return waiting;
}

}  // namespace oxe_engine
