// CSinkCallbacks: the application's callbacks of one conference and the rule
// that delivers a sink message to them.
//
// Registrations happen on "MAIN" (the proxy's operations), deliveries on
// whatever thread reports the event ("RQMX" for the conference logic, "MAIN"
// or a screen-share task thread for the components). The callbacks are
// therefore kept under the lock of a call gate; a delivery copies the
// pointers it needs, marks itself in flight, lets the lock go and only then
// calls the application, so a callback may register, deliver again or call
// any export without deadlocking. Every call into the application of the
// conference goes through the gate (the sink messages here, the send and
// decrypt functions through CallOut), which is what lets a flat function
// see that its thread is inside one (rtc_thread::InsideCallOut), and lets
// the release of the conference close the gate at once and learn when the
// calls already in flight on other threads have ended.
//
// Delivery rule, for a message of component id C:
// - C = 0: the global callback, then the callback with user value.
// - C != 0, message 2808 or 2111 and a data callback registered: only the
//   data callback.
// - otherwise: C's component callback, then C's component callback with
//   user value (the negotiate callback).
// Callbacks with a user value get the conference handle first. A missing
// callback is skipped. The data block is lent for the call only.
#ifndef DATACONF_APIPROXY_SINK_CALLBACKS_H
#define DATACONF_APIPROXY_SINK_CALLBACKS_H

#include <cstdint>
#include <map>

#include "dataconf/apiproxy/apiproxy_codes.h"
#include "support/thread/callback_slot.h"

// Deliveries slower than this are logged at warning level.
constexpr uint32_t SINK_DELIVERY_SLOW_MS = 10;

class CSinkCallbacks {
 public:
  CSinkCallbacks() = default;
  CSinkCallbacks(const CSinkCallbacks&) = delete;
  CSinkCallbacks& operator=(const CSinkCallbacks&) = delete;

  // Every setter and lookup may be called on any thread.
  void SetUserValue(uint64_t user_value);
  void SetConfCallback(WujConfMsgCallback callback);
  void SetMultiCallback(WujConfUserCallback callback);
  void SetDataCallback(WujConfUserCallback callback);
  // Inserts or replaces the callback of `com_id`.
  void SetComCallback(int32_t com_id, WujConfMsgCallback callback);
  // Inserts the callback of `com_id`; an existing one is replaced only when
  // `replace` is set.
  void SetNegotiateCallback(int32_t com_id, WujConfUserCallback callback, bool replace);
  // Empties both maps and forgets the three conference callbacks (the user
  // value stays).
  void Clear();

  // Closes the gate: from its return on nothing is delivered any more, save
  // the deliveries already in flight. Any thread; for good.
  void Close();
  bool closed();
  // A delivery of this conference is in flight on a thread other than the
  // caller's.
  bool BusyElsewhere();
  // Waits until no delivery is in flight on another thread. Never on a
  // thread a delivery in flight elsewhere may wait for.
  void WaitIdle();
  // Runs `call` as one delivery to the application, with no lock held:
  // false (nothing run) once the gate is closed.
  template <typename F>
  bool CallOut(F&& call) {
    rtc_thread::CallbackGate::Call in_flight;
    m_gate.Lock();
    if (m_closed) {
      m_gate.Unlock();
      return false;
    }
    m_gate.BeginLocked(&in_flight);
    m_gate.Unlock();
    call();
    m_gate.End(&in_flight);
    return true;
  }

  uint64_t user_value();
  WujConfMsgCallback conf_callback();
  WujConfUserCallback multi_callback();
  WujConfUserCallback data_callback();
  // Null when `com_id` has none.
  WujConfMsgCallback FindComCallback(int32_t com_id);
  WujConfUserCallback FindNegotiateCallback(int32_t com_id);

  // Delivers one message on the calling thread (the rule above), without a
  // log line; nothing once closed. Allocates nothing.
  void Deliver(uint32_t com_id, uint32_t msg_id, uint32_t value1, int64_t value2, const void* data,
               uint32_t length);
  // The proxy's PushMsg: logs the delivery as "CConfProxy_<owner_id>::PushMsg"
  // (owner_id: the proxy's object id), times it against 10 ms and delivers.
  void PushMsg(uint32_t owner_id, uint32_t com_id, uint32_t msg_id, uint32_t value1, int64_t value2,
               const void* data, uint32_t length);

 private:
  // Guards every field below and counts the deliveries in flight.
  rtc_thread::CallbackGate m_gate;
  bool m_closed = false;
  uint64_t m_userValue = 0;
  WujConfMsgCallback m_pfnConfCallback = nullptr;
  WujConfUserCallback m_pfnMultiCallback = nullptr;
  WujConfUserCallback m_pfnDataCallback = nullptr;
  std::map<int32_t, WujConfMsgCallback> m_mapComCallback;
  std::map<int32_t, WujConfUserCallback> m_mapNegotiateCallback;
};

#endif  // DATACONF_APIPROXY_SINK_CALLBACKS_H
