/*
 * Carries calls from any thread to one serving thread through a linked queue of reference-counted
 * messages. A waited call enters through CallAndWait, which queues the message and sleeps in
 * WaitCompleted; a posted one is queued and forgotten. The serving thread takes messages in
 * HandleThreadCall and runs each through RunQueued, which hands it to the HandleCallMsg override.
 * Waiter and server settle who owns a message's outcome through its state marks, so completion and
 * timeout cannot both win. Each queue entry owns one reference, dropped by whoever takes the
 * message off the list.
 */
#include "dataconf/apiproxy/base_syn_caller.h"

#include <atomic>
#include <chrono>

#include "dataconf/apiproxy/conf_export_lock.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_object.h"
#include "support/thread/callback_slot.h"

namespace {

constexpr uint32_t kCallTextSize = 128;

// Shared by all caller objects of the process; 0 means no cap. Relaxed order is enough because no
// other data is published with it.
std::atomic<uint32_t> g_wait_cap_ms{0};

// A steady clock, so that setting the system time neither cuts a wait short nor stretches it.
uint64_t MonotonicMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

CBaseSynCaller::CBaseSynCaller() = default;

CBaseSynCaller::~CBaseSynCaller() {
  CCallMsg* left = nullptr;
  {
    // The list is detached under the lock but released outside it, so a message's destructor never
    // runs with the queue lock held.
    MC_Lock_Guard hold(m_queueLock);
    left = m_head;
    m_head = m_tail = nullptr;
    m_count = 0;
  }
  // Nobody can wait on a caller that is being destroyed: the queue's
  // references go, unrun.
  while (left != nullptr) {
    CCallMsg* next = left->m_next;
    left->m_next = nullptr;
    left->Release();
    left = next;
  }
  ClearCallerThread();
}

void CBaseSynCaller::HandleCallMsg(CCallMsg* msg) { (void)msg; }

bool CBaseSynCaller::IsInCallerThread() const {
  // The flag is read before the id: a true flag, stored last by SetCallerThread, guarantees that
  // the id written ahead of it is visible here.
  return m_hasThread.load(std::memory_order_acquire) &&
         pthread_equal(m_thread.load(std::memory_order_acquire), pthread_self()) != 0;
}

void CBaseSynCaller::SetCallerThread() {
  m_thread.store(pthread_self(), std::memory_order_release);
  m_hasThread.store(true, std::memory_order_release);
}

// The old id stays in m_thread; with the flag down IsInCallerThread no longer looks at it.
void CBaseSynCaller::ClearCallerThread() { m_hasThread.store(false, std::memory_order_release); }

uint32_t CBaseSynCaller::QueuedCount() {
  MC_Lock_Guard hold(m_queueLock);
  return m_count;
}

// The caller must already hold a reference for the queue, and takes it back itself when the answer
// is false. The link lives in the message, so a message can stand in one queue once at a time.
bool CBaseSynCaller::Enqueue(CCallMsg* msg) {
  MC_Lock_Guard hold(m_queueLock);
  // Tested under the lock CloseCalls closes with, so a message is either in the list that call
  // empties or refused here, never left behind.
  if (m_closed) return false;
  msg->m_next = nullptr;
  if (m_tail != nullptr) {
    m_tail->m_next = msg;
  } else {
    m_head = msg;
  }
  m_tail = msg;
  ++m_count;
  return true;
}

// The queue's reference passes to the taker; RunQueued releases it.
CCallMsg* CBaseSynCaller::Dequeue() {
  MC_Lock_Guard hold(m_queueLock);
  CCallMsg* msg = m_head;
  if (msg == nullptr) return nullptr;
  m_head = msg->m_next;
  // Without this the next Enqueue would link its message behind one that has left the list.
  if (m_head == nullptr) m_tail = nullptr;
  msg->m_next = nullptr;
  --m_count;
  return msg;
}

void CBaseSynCaller::SetWaitCapForTest(uint32_t ms) { g_wait_cap_ms.store(ms, std::memory_order_relaxed); }

uint32_t CBaseSynCaller::CallAndWait(CCallMsg* msg, uint32_t timeout_ms) {
  if (msg == nullptr) return TC_OK;
  const uint32_t cap = g_wait_cap_ms.load(std::memory_order_relaxed);
  // The cap only shortens a wait: a cap of 50 turns 10000 into 50, a cap of 20000 leaves it at
  // 10000.
  if (cap != 0 && cap < timeout_ms) timeout_ms = cap;
  char text_buf[kCallTextSize];
  MC_Text_Stream text(text_buf, sizeof(text_buf));
  text << "CBaseSynCaller::CallAndWait msgType=" << msg->GetMsgType() << ", pMsg=" << tc_object_id(msg);
  MC_LOG_OPER(MC_LOG_INFO) << "[TCAP]" << text.text() << " begin";
  uint32_t outcome = TC_OK;
  {
    // Started before the call lock is taken, so time spent behind another caller counts as slow
    // too. The timeout itself begins in WaitCompleted, after that lock.
    MC_Funcion_Timeout watch(text.text(), TC_CALL_SLOW_MS);
    MC_Lock_Guard call(m_callLock);
    // Reset before the message is queued; afterwards it could wipe out the signal of a message
    // already served.
    m_doneEvent.reset();
    msg->m_posted = false;
    msg->m_state.store(CCallMsg::kQueued, std::memory_order_release);
    // Taken before Enqueue, since the serving thread may run and release the message the moment it
    // is in the list.
    msg->AddRef();  // the queue's reference
    if (Enqueue(msg)) {
      // A caller holding the exports' lock lets "MAIN" in meanwhile.
      ConfExportPark park;
      outcome = WaitCompleted(msg, timeout_ms);
    } else {
      // Nobody will serve it: the closing answer, at once.
      msg->Release();
      outcome = ClosedAnswer();
      msg->SetResult(outcome);
    }
  }
  MC_LOG_OPER(MC_LOG_INFO) << "[TCAP]" << text.text() << ", result=" << static_cast<int32_t>(outcome)
                           << " end";
  return outcome;
}

uint32_t CBaseSynCaller::WaitCompleted(CCallMsg* msg, uint32_t timeout_ms) {
  // One fixed deadline, so stray wake-ups do not extend the wait: begun at 5000 with 100 ms, a
  // wake at 5040 leaves 60.
  const uint64_t deadline = MonotonicMs() + timeout_ms;
  for (;;) {
    if (msg->IsCompleted()) return msg->GetResult();
    const uint64_t now = MonotonicMs();
    if (now >= deadline) break;
    // A wake-up is only a hint: the loop re-checks this message's mark.
    m_doneEvent.wait(static_cast<uint32_t>(deadline - now));
  }
  bool was_running = false;
  if (!msg->MarkAbandoned(&was_running)) return msg->GetResult();  // completed at the last moment
  // A message the serving thread never started is the waiter's alone now;
  // one that is running still belongs to its handler.
  if (!was_running) msg->SetResult(TC_ERROR_TIMEOUT);
  MC_LOG(MC_LOG_WARNING) << "[TCAP]" << "CBaseSynCaller::CallAndWait msgType=" << msg->GetMsgType()
                         << ", pMsg=" << tc_object_id(msg) << " timeout=" << timeout_ms;
  OnCallTimeout(msg->GetMsgType(), TC_ERROR_TIMEOUT);
  return TC_ERROR_TIMEOUT;
}

void CBaseSynCaller::PostCallMsg(CCallMsg* msg) {
  if (msg == nullptr) return;
  // Set before queuing, because RunQueued reads it to decide whether anyone waits.
  msg->m_posted = true;
  if (!Enqueue(msg)) msg->Release();  // nobody will run it
}

TcRoute CBaseSynCaller::RouteFromHere(bool posts_without_answer) {
  if (!rtc_thread::InsideCallOut()) return TcRoute::kWait;
  return posts_without_answer ? TcRoute::kPost : TcRoute::kRefuse;
}

uint32_t CBaseSynCaller::CallOrPost(CCallMsg* msg, uint32_t timeout_ms, TcRoute route) {
  if (msg == nullptr) return TC_OK;
  if (route == TcRoute::kWait) return CallAndWait(msg, timeout_ms);
  if (route == TcRoute::kRefuse) return TC_ERROR_IN_CALLBACK;
  MC_LOG_OPER(MC_LOG_INFO) << "[TCAP]" << "CBaseSynCaller::CallOrPost msgType=" << msg->GetMsgType()
                           << ", pMsg=" << tc_object_id(msg) << " posted from a call out";
  msg->m_posted = true;
  msg->AddRef();  // the queue's reference
  if (Enqueue(msg)) return TC_OK;
  msg->Release();
  return ClosedAnswer();
}

uint32_t CBaseSynCaller::ClosedAnswer() {
  MC_Lock_Guard hold(m_queueLock);
  return m_closedAnswer;
}

void CBaseSynCaller::OpenCalls() {
  MC_Lock_Guard hold(m_queueLock);
  m_closed = false;
}

void CBaseSynCaller::CloseCalls(uint32_t answer) {
  CCallMsg* left = nullptr;
  {
    MC_Lock_Guard hold(m_queueLock);
    // The first close fixes the answer for later calls; a repeated close does not replace it.
    if (!m_closed) {
      m_closed = true;
      m_closedAnswer = answer;
    }
    left = m_head;
    m_head = m_tail = nullptr;
    m_count = 0;
  }
  bool answered = false;
  while (left != nullptr) {
    CCallMsg* next = left->m_next;
    left->m_next = nullptr;
    // A waiter still waiting gets the answer as if the call had run; one
    // that gave up already has its own.
    if (!left->IsPosted() && left->MarkRunning()) {
      left->SetResult(answer);
      if (left->MarkDone()) answered = true;
    }
    left->Release();  // the queue's reference
    left = next;
  }
  // One signal is enough however many messages were answered: the call lock lets only one caller
  // wait at a time.
  if (answered) m_doneEvent.set();
}

void CBaseSynCaller::HandleThreadCall() {
  const uint32_t start = get_tick_count();
  uint32_t taken = 0;
  for (;;) {
    CCallMsg* msg = Dequeue();
    if (msg == nullptr) return;
    RunQueued(msg);
    ++taken;
    // Checked after a message has run, so a pass with work serves at least one, and a slow one can
    // overrun the limit. The unsigned difference survives a wrap of the tick count: from
    // 0xFFFFFFFA to 4 is 10 ms, still within the limit.
    if (static_cast<uint32_t>(get_tick_count() - start) > TC_CALL_PASS_MAX_MS || taken >= TC_CALL_PASS_MAX_MSGS) {
      return;
    }
  }
}

void CBaseSynCaller::RunQueued(CCallMsg* msg) {
  // Posted messages skip the marks, as there is no waiter to race with or wake.
  if (msg->IsPosted()) {
    HandleCallMsg(msg);
  } else if (msg->MarkRunning()) {
    HandleCallMsg(msg);
    if (msg->MarkDone()) {
      m_doneEvent.set();
    } else {
      MC_LOG(MC_LOG_WARNING) << "[TCAP]" << "CBaseSynCaller::HandleThreadCall. not set_event msgType="
                             << msg->GetMsgType() << ", Refs=" << msg->GetRefCount();
    }
  } else {
    MC_LOG(MC_LOG_WARNING) << "[TCAP]" << "CBaseSynCaller::HandleThreadCall. timeout msgType="
                           << msg->GetMsgType() << ", Refs=" << msg->GetRefCount();
  }
  msg->Release();  // the queue's reference
}
