/*
 * Keeps the application's callbacks and hands each incoming message to those that should receive
 * it. The setters, the lookups and the closed flag share one gate lock, held for the length of
 * each access. PushMsg logs and times a message, then Deliver chooses the callbacks under the lock
 * and calls them after releasing it. A delivery already past the lock works on its own copies, so
 * Clear or Close does not stop it; to be sure none is still running, call Close first and WaitIdle
 * after it.
 */
#include "dataconf/apiproxy/sink_callbacks.h"

#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_object.h"

namespace {

constexpr uint32_t kDeliveryTextSize = 96;

// Holds the gate's lock for a scope, so early returns such as those in Deliver release it too.
// Copying is disabled because a second destructor would unlock twice.
class GateHold {
 public:
  explicit GateHold(rtc_thread::CallbackGate& gate) : m_gate(gate) { m_gate.Lock(); }
  ~GateHold() { m_gate.Unlock(); }
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;

 private:
  rtc_thread::CallbackGate& m_gate;
};

// Messages that go to the data callback alone when one is registered.
bool ForDataCallback(uint32_t msg_id) {
  return msg_id == COMPT_MSG_WB_DOC_DATA_NOTIFY || msg_id == COMPT_MSG_AS_SCREEN_DATA_2111;
}

}  // namespace

void CSinkCallbacks::SetUserValue(uint64_t user_value) {
  GateHold hold(m_gate);
  m_userValue = user_value;
}

void CSinkCallbacks::SetConfCallback(WujConfMsgCallback callback) {
  GateHold hold(m_gate);
  m_pfnConfCallback = callback;
}

void CSinkCallbacks::SetMultiCallback(WujConfUserCallback callback) {
  GateHold hold(m_gate);
  m_pfnMultiCallback = callback;
}

void CSinkCallbacks::SetDataCallback(WujConfUserCallback callback) {
  GateHold hold(m_gate);
  m_pfnDataCallback = callback;
}

// Replaces any earlier callback for the id. Storing null keeps the entry, but Deliver treats it
// like a missing one.
void CSinkCallbacks::SetComCallback(int32_t com_id, WujConfMsgCallback callback) {
  GateHold hold(m_gate);
  m_mapComCallback[com_id] = callback;
}

// Without `replace` the first registration wins, and an entry holding null counts as registered.
void CSinkCallbacks::SetNegotiateCallback(int32_t com_id, WujConfUserCallback callback, bool replace) {
  GateHold hold(m_gate);
  auto found = m_mapNegotiateCallback.find(com_id);
  if (found == m_mapNegotiateCallback.end()) {
    m_mapNegotiateCallback.emplace(com_id, callback);
  } else if (replace) {
    found->second = callback;
  }
}

// The user value and the closed flag are left as they are.
void CSinkCallbacks::Clear() {
  GateHold hold(m_gate);
  m_mapComCallback.clear();
  m_mapNegotiateCallback.clear();
  m_pfnConfCallback = nullptr;
  m_pfnMultiCallback = nullptr;
  m_pfnDataCallback = nullptr;
}

void CSinkCallbacks::Close() {
  GateHold hold(m_gate);
  m_closed = true;
}

bool CSinkCallbacks::closed() {
  GateHold hold(m_gate);
  return m_closed;
}

bool CSinkCallbacks::BusyElsewhere() {
  GateHold hold(m_gate);
  return m_gate.BusyElsewhereLocked();
}

void CSinkCallbacks::WaitIdle() {
  GateHold hold(m_gate);
  m_gate.WaitIdleLocked();
}

uint64_t CSinkCallbacks::user_value() {
  GateHold hold(m_gate);
  return m_userValue;
}

WujConfMsgCallback CSinkCallbacks::conf_callback() {
  GateHold hold(m_gate);
  return m_pfnConfCallback;
}

WujConfUserCallback CSinkCallbacks::multi_callback() {
  GateHold hold(m_gate);
  return m_pfnMultiCallback;
}

WujConfUserCallback CSinkCallbacks::data_callback() {
  GateHold hold(m_gate);
  return m_pfnDataCallback;
}

WujConfMsgCallback CSinkCallbacks::FindComCallback(int32_t com_id) {
  GateHold hold(m_gate);
  auto found = m_mapComCallback.find(com_id);
  return found != m_mapComCallback.end() ? found->second : nullptr;
}

WujConfUserCallback CSinkCallbacks::FindNegotiateCallback(int32_t com_id) {
  GateHold hold(m_gate);
  auto found = m_mapNegotiateCallback.find(com_id);
  return found != m_mapNegotiateCallback.end() ? found->second : nullptr;
}

void CSinkCallbacks::Deliver(uint32_t com_id, uint32_t msg_id, uint32_t value1, int64_t value2, const void* data,
                             uint32_t length) {
  // What this message reaches, copied under the lock and called without it,
  // the delivery marked in flight meanwhile.
  WujConfMsgCallback plain = nullptr;
  WujConfUserCallback first_with_value = nullptr;
  WujConfUserCallback second_with_value = nullptr;
  uint64_t user_value = 0;
  rtc_thread::CallbackGate::Call in_flight;
  {
    GateHold hold(m_gate);
    if (m_closed) return;
    user_value = m_userValue;
    // Tested first, so a message of the conference component never reaches the data callback,
    // whatever its id.
    if (com_id == SINK_COM_CONF) {
      plain = m_pfnConfCallback;
      second_with_value = m_pfnMultiCallback;
    } else if (ForDataCallback(msg_id) && m_pfnDataCallback != nullptr) {
      first_with_value = m_pfnDataCallback;
    } else {
      // The maps use signed keys while messages carry unsigned ids, so id 0xFFFFFFFF looks up key
      // -1.
      const int32_t key = static_cast<int32_t>(com_id);
      auto com = m_mapComCallback.find(key);
      if (com != m_mapComCallback.end()) plain = com->second;
      auto negotiate = m_mapNegotiateCallback.find(key);
      if (negotiate != m_mapNegotiateCallback.end()) second_with_value = negotiate->second;
    }
    // Leaves before BeginLocked, so no call is marked in flight without a matching End.
    if (first_with_value == nullptr && plain == nullptr && second_with_value == nullptr) return;
    // Marked under the same lock that tested m_closed. With a gap between the two, Close and
    // WaitIdle could run in it and find nothing in flight just before the callbacks start.
    m_gate.BeginLocked(&in_flight);
  }
  // The lock is free by now, so a callback may call the setters and lookups of this object. The
  // plain callback runs before the one that takes the user value.
  if (first_with_value != nullptr) first_with_value(user_value, msg_id, value1, value2, data, length);
  if (plain != nullptr) plain(msg_id, value1, value2, data, length);
  if (second_with_value != nullptr) second_with_value(user_value, msg_id, value1, value2, data, length);
  // The gate was given the address of a local, so the call must be ended before this function
  // returns.
  m_gate.End(&in_flight);
}

void CSinkCallbacks::PushMsg(uint32_t owner_id, uint32_t com_id, uint32_t msg_id, uint32_t value1, int64_t value2,
                             const void* data, uint32_t length) {
  char text_buf[kDeliveryTextSize];
  MC_Text_Stream text(text_buf, sizeof(text_buf));
  text << "CConfProxy_" << owner_id << "::PushMsg msgid=" << msg_id;
  // Lives until the end of the function, so the measured time includes the callbacks. The text
  // buffer is declared earlier and therefore outlives it.
  MC_Funcion_Timeout watch(text.text(), SINK_DELIVERY_SLOW_MS);
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << text.text() << ", nValue1=" << value1
                           << ", nValue2=" << static_cast<long long>(value2) << ", nLen=" << length
                           << ", comId=" << com_id;
  Deliver(com_id, msg_id, value1, value2, data, length);
}
