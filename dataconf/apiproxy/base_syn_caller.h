// CBaseSynCaller: the base of the objects other threads call into, the
// conference controller and each conference proxy. It keeps a first-in
// first-out queue of call messages (call_msg.h) that its serving thread
// ("MAIN") runs with HandleThreadCall, a synchronous CallAndWait for callers
// on any other thread, and a fire-and-forget PostCallMsg.
//
// Locks: the call lock is held for a whole CallAndWait, so one caller object
// has at most one waiting call; the queue lock guards only list changes and
// is taken after the call lock, never the reverse, and never while a message
// runs. The serving thread never waits for a caller.
//
// The done event carries no identity: a waiter wakes on it and then checks
// the completion mark of its own message, so a late signal meant for an
// earlier (timed-out) message never ends a later wait.
//
// A caller whose serving thread will never run its queue again (a proxy
// torn down, the controller at the end of "MAIN") is closed: the calls
// queued then and every later one are answered at once with the closing
// answer instead of waiting out their time.
//
// A thread inside one of the layer's calls out (a delivery to the
// application or to the layer above: rtc_thread::InsideCallOut) never waits
// for the serving thread: the serving thread may itself be waiting for that
// delivery to end (a decoder stopped on "MAIN" waits for its picture in
// flight, whose notice is the delivery). Route says what such a call
// becomes: posted without a waiter when it hands nothing back, its message
// owning what the caller lent (CCallMsg::Lend), or refused at once.
#ifndef DATACONF_APIPROXY_BASE_SYN_CALLER_H
#define DATACONF_APIPROXY_BASE_SYN_CALLER_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "dataconf/apiproxy/call_msg.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_thread.h"

// The wait of the controller's and the proxies' calls.
constexpr uint32_t TC_CALL_WAIT_MS = 10000;
// One pass of HandleThreadCall: at most this many messages, and no new one
// once more than this many milliseconds have passed.
constexpr uint32_t TC_CALL_PASS_MAX_MSGS = 50;
constexpr uint32_t TC_CALL_PASS_MAX_MS = 10;
// CallAndWait reports a call slower than this (scope watch).
constexpr uint32_t TC_CALL_SLOW_MS = 100;
// What a closed proxy answers its calls. It never leaves the exports: their
// frame answers the code of the state it finds instead (the export's own
// code for a conference that is gone, or "not initialised").
constexpr uint32_t TC_ERROR_CALLER_CLOSED = 0xFFFFFFFEu;

// How a call made off the serving thread reaches it.
enum class TcRoute : uint8_t {
  kWait,    // queued and waited for (CallAndWait)
  kPost,    // queued without a waiter: the calling thread is inside a call
            // out, and the call hands nothing back but its result
  kRefuse,  // answered TC_ERROR_IN_CALLBACK at once, nothing queued: inside
            // a call out, a call that must hand something back
};

// What a call that could not wait answers: the data conference's "inside a
// callback" code.
constexpr uint32_t TC_ERROR_IN_CALLBACK = WUJ_CONF_ERR_IN_CALLBACK;

class CBaseSynCaller {
 public:
  CBaseSynCaller();
  // Drops every message still queued without running it.
  virtual ~CBaseSynCaller();
  CBaseSynCaller(const CBaseSynCaller&) = delete;
  CBaseSynCaller& operator=(const CBaseSynCaller&) = delete;

  // Runs one message on the serving thread and writes its result into it.
  // This base leaves the result as it is (0).
  virtual void HandleCallMsg(CCallMsg* msg);

  // True on the serving thread: run directly rather than post and wait.
  bool IsInCallerThread() const;
  // Makes the calling thread the serving thread (the owner does this once
  // its serving thread is known); ClearCallerThread forgets it.
  void SetCallerThread();
  void ClearCallerThread();

  // Queues `msg` and waits up to `timeout_ms` for the serving thread to run
  // it. Answers the call's outcome: the message's result when it completed
  // (msg->IsCompleted() is then true and its out-values are final), else
  // TC_ERROR_TIMEOUT, and the message is never started afterwards (one the
  // serving thread had already begun runs to its end, unobserved). A null
  // message answers 0 at once. The caller keeps its reference and releases
  // it afterwards. Any thread; called on the serving thread itself it
  // cannot be served and times out.
  uint32_t CallAndWait(CCallMsg* msg, uint32_t timeout_ms);
  // Tests only: every later wait of CallAndWait lasts at most `ms` (0: the
  // waits as given), so a test can let a wait run out while "MAIN" is held
  // without waiting out the 10 s of a real one. Any thread.
  static void SetWaitCapForTest(uint32_t ms);
  // Queues `msg` without waiting; the caller's reference goes to the queue
  // and the caller must not touch the message again. Any thread.
  void PostCallMsg(CCallMsg* msg);

  // The route of a call of the calling thread (not the serving one):
  // kWait outside the layer's calls out; inside one kPost when
  // `posts_without_answer` (the call hands nothing back), else kRefuse.
  static TcRoute RouteFromHere(bool posts_without_answer);
  // kWait: CallAndWait. kPost: queues `msg` (the caller keeps its own
  // reference and releases it afterwards, as after CallAndWait) and answers
  // 0, or the closing answer when nobody will run it; the message never
  // completes for the caller. kRefuse is not passed here.
  uint32_t CallOrPost(CCallMsg* msg, uint32_t timeout_ms, TcRoute route);
  // One pass over the queue on the serving thread (see TC_CALL_PASS_*).
  void HandleThreadCall();

  // Messages queued now. Any thread.
  uint32_t QueuedCount();

  // Answers every waited call still queued with `answer` (posted ones are
  // dropped unrun), and every later call at once. Any thread; a message
  // the serving thread is running goes on to its end.
  void CloseCalls(uint32_t answer);
  // Serves calls again (a controller whose "MAIN" starts anew).
  void OpenCalls();

 protected:
  // After a waited call of `msg_type` timed out, on the waiting thread with
  // the call lock held: an override that needs state of the serving thread
  // must post the work there rather than touch it.
  virtual void OnCallTimeout(uint16_t msg_type, uint32_t result) {
    (void)msg_type;
    (void)result;
  }

 private:
  // False (nothing queued) once closed.
  bool Enqueue(CCallMsg* msg);
  CCallMsg* Dequeue();
  void RunQueued(CCallMsg* msg);
  uint32_t WaitCompleted(CCallMsg* msg, uint32_t timeout_ms);
  uint32_t ClosedAnswer();

  std::atomic<pthread_t> m_thread{};
  std::atomic<bool> m_hasThread{false};
  MC_Critical_Section m_callLock;
  MC_Event m_doneEvent;
  MC_Critical_Section m_queueLock;
  CCallMsg* m_head = nullptr;
  CCallMsg* m_tail = nullptr;
  uint32_t m_count = 0;
  bool m_closed = false;  // under the queue lock
  uint32_t m_closedAnswer = 0;
};

#endif  // DATACONF_APIPROXY_BASE_SYN_CALLER_H
