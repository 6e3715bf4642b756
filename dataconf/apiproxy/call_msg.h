// Call messages: one operation of the data conference packed by a thread
// that is not "MAIN", queued to the object that must run it (the conference
// controller or a conference proxy, both CBaseSynCaller) and run there by
// the object's HandleCallMsg, which writes the operation's result into the
// message.
//
// A message is reference counted: its creator holds one reference; a waited
// call adds one for the queue; a posted call hands the creator's reference to
// the queue. The last Release deletes it through the virtual destructor, so
// each class frees what it owns.
//
// Completion is a mark on the message, not on the caller: the waiter of a
// call trusts the result and the out-values only when IsCompleted() says the
// message ran to its end, so a time-out can never be mistaken for success and
// no operation writes into a waiter's memory after the waiter gave up. For
// that reason every out-value of an operation lives in its message (the
// m_out* members and the controller's value field); the posting operation
// copies it to its caller only after a completed call.
//
// Argument members are plain values written by the posting thread before the
// message is queued and read by "MAIN" after it was taken from the queue
// (the queue lock orders the two); which members a call type uses is given
// where that call type is posted and dispatched. Whatever a call's handler
// reads or writes through a pointer lives in the message too: a record,
// list, text or buffer the caller passes by pointer travels as a copy the
// message owns (Lend), and an out-record is storage of the message's that
// reaches the caller's record only after a completed call (LendOut,
// DeliverOut). A waiter that gave up may free or reuse its memory at once,
// while "MAIN" may still be running the message it had started.
#ifndef DATACONF_APIPROXY_CALL_MSG_H
#define DATACONF_APIPROXY_CALL_MSG_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataconf/apiproxy/apiproxy_codes.h"
#include "dataconf/conflogic/wuj_conf_info.h"

class CBaseSynCaller;

// Controller call types (CProxyCallMsg, CNetCallMsg).
constexpr uint16_t CALL_CTRL_NEW_PROXY_SINGLE = 50;  // never posted here
constexpr uint16_t CALL_CTRL_NEW_PROXY = 51;
constexpr uint16_t CALL_CTRL_ADD_DATA_CALLBACK = 52;
constexpr uint16_t CALL_CTRL_DEL_PROXY = 53;
constexpr uint16_t CALL_CTRL_NET_CALL = 70;  // never posted here

// Ranges of the proxy's call types, by message class.
constexpr uint16_t CALL_CONF_FIRST = 101;  // CConfCallMsg
constexpr uint16_t CALL_CONF_LAST = 198;
constexpr uint16_t CALL_WB_FIRST = 400;  // CWbCallMsg
constexpr uint16_t CALL_WB_LAST = 448;
constexpr uint16_t CALL_AS_FIRST = 481;  // CAsCallMsg
constexpr uint16_t CALL_AS_LAST = 548;
constexpr uint16_t CALL_AS_ANNOT_FIRST = 550;  // CAsCallMsg
constexpr uint16_t CALL_AS_ANNOT_LAST = 598;
constexpr uint16_t CALL_ANNOT_FIRST = 1000;  // CAnnotCallMsg
constexpr uint16_t CALL_ANNOT_LAST = 1098;
constexpr uint16_t CALL_AS_RESTART_SHARE = 1100;  // CAsRestartShareOrView
constexpr uint16_t CALL_AS_RESTART_VIEW = 1101;
constexpr uint16_t CALL_AS_EXT_FIRST = 1200;  // CAsCallMsg
constexpr uint16_t CALL_AS_EXT_LAST = 1398;

// The object id that log lines print for an object: the low 16 bits of its
// address, unsigned decimal.
inline uint32_t tc_object_id(const void* object) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object));
}

class CCallMsg {
 public:
  // One reference (the creator's), not posted, result 0.
  explicit CCallMsg(uint16_t msg_type);
  CCallMsg(const CCallMsg&) = delete;
  CCallMsg& operator=(const CCallMsg&) = delete;

  // Any thread.
  void AddRef();
  // Any thread; deletes the message when the count reaches 0.
  void Release();
  uint32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

  uint16_t GetMsgType() const { return m_msgType; }
  bool IsPosted() const { return m_posted; }
  // Written by the handler on "MAIN". The waiter reads the outcome that
  // CallAndWait answers; the field itself is the waiter's to read only after
  // a completed call.
  uint32_t GetResult() const { return m_result; }
  void SetResult(uint32_t result) { m_result = result; }
  // True once a waited call has run to its end on the serving thread and its
  // waiter was still waiting: result and out-values are final and readable.
  bool IsCompleted() const { return m_state.load(std::memory_order_acquire) == kDone; }

  // ---- what a caller lends ----
  // Set by the filling thread before it fills a message that will be posted
  // without a waiter (nothing of its answers reaches the caller).
  void KeepArguments() { m_keeps = true; }
  bool KeepsArguments() const { return m_keeps; }
  // A copy of the `length` bytes at `data` that the message owns and frees
  // (aligned for any record), for a waited call as for a posted one: null
  // for null data or length 0, null and LendFailed() when memory is short.
  // Filling thread only.
  const void* Lend(const void* data, size_t length);
  // The same for a terminated text (copied with its terminator).
  const char* LendText(const char* text);
  // An out-record of `length` bytes at the caller's `out`: storage the
  // message owns, filled with the record's present bytes (a handler may read
  // what it then writes), that the handler writes instead of the caller's
  // record. Null for a null `out` (or length 0); null and LendFailed() when
  // memory is short. Filling thread only.
  void* LendOut(void* out, size_t length);
  // Copies every LendOut storage the handler changed to its caller's record
  // (a record left as it was is not written). The waiter only, after a
  // completed call (IsCompleted); nothing before or after a time-out.
  void DeliverOut();
  bool LendFailed() const { return m_lendFailed; }

 protected:
  // Subclasses free what they own, then this runs.
  virtual ~CCallMsg();

 private:
  friend class CBaseSynCaller;
  enum State : uint8_t { kIdle, kQueued, kRunning, kDone, kAbandoned };
  // The state changes of a waited call: "MAIN" starts and finishes it, the
  // waiter abandons it on time-out; whichever comes first wins.
  bool MarkRunning() { return Advance(kQueued, kRunning); }
  bool MarkDone() { return Advance(kRunning, kDone); }
  // True when the waiter gave the message up; `was_running` tells whether
  // "MAIN" had already started it. False when it completed meanwhile.
  bool MarkAbandoned(bool* was_running);
  bool Advance(State from, State to) {
    uint8_t expected = from;
    return m_state.compare_exchange_strong(expected, to, std::memory_order_acq_rel);
  }

  std::atomic<uint32_t> m_refCount{1};
  const uint16_t m_msgType;
  bool m_posted = false;
  uint32_t m_result = 0;
  std::atomic<uint8_t> m_state{kIdle};
  CCallMsg* m_next = nullptr;  // the caller's queue link, under its queue lock
  // The copies Lend and LendOut made, freed with the message.
  struct Kept;
  Kept* Keep(const void* data, size_t length, void* out);
  static unsigned char* KeptBytes(Kept* kept);
  Kept* m_kept = nullptr;
  bool m_keeps = false;
  bool m_lendFailed = false;
};

// Controller calls 50 to 53: create, give a data callback, delete.
class CProxyCallMsg : public CCallMsg {
 public:
  // Allocates the zeroed conference information buffer; when memory is short
  // the buffer stays null (logged) and the message is still usable.
  explicit CProxyCallMsg(uint16_t msg_type);
  // Copies `length` bytes of user information into the message and points
  // the record's user_info at the copy (null and 0 for none): false when
  // memory is short or there is no record.
  bool SetUserInfo(const uint8_t* info, uint16_t length);

  WujConfMsgCallback m_pfnConfCallback = nullptr;  // 50
  WujConfUserCallback m_pfnUserCallback = nullptr;  // 51 (creation), 52 (data callback)
  WujConfInfo* m_pConfInfo = nullptr;               // owned, 2008 bytes
  // The message's own copy of the record's user information (the record's
  // user_info points here), so that a creation never reads the caller's
  // memory after the caller stopped waiting. Owned; set with SetUserInfo.
  uint8_t* m_pUserInfo = nullptr;
  uint32_t m_dwOptions = 0;
  // 52, 53: the handle in. 50, 51: the new handle out, written on "MAIN" and
  // read by the waiter after a completed call (never through a pointer of
  // the waiter's).
  uint64_t m_value = 0;

 protected:
  ~CProxyCallMsg() override;
};

// Conference calls 101 to 198 (the proxy's operations).
class CConfCallMsg : public CCallMsg {
 public:
  explicit CConfCallMsg(uint16_t msg_type) : CCallMsg(msg_type) {}

  uint32_t m_userId = 0;
  uint8_t m_msgId = 0;
  uint16_t m_length = 0;
  const void* m_pData = nullptr;  // data or option value: the message's copy
  uint32_t m_dwComs = 0;
  const char* m_pszName = nullptr;
  uint32_t m_frameRate = 0;
  uint8_t m_optionId = 0;
  int32_t m_comId = 0;
  uint32_t m_negotiateComs = 0;
  WujConfMsgCallback m_pfnComCallback = nullptr;
  WujConfUserCallback m_pfnNegotiateCallback = nullptr;
  void* m_pfnRecordCallback = nullptr;
  void* m_pSession = nullptr;
  uint32_t m_nodeId = 0;
  void* m_pNegotiate = nullptr;
  void* m_pShareData = nullptr;
  uint32_t m_encoderMethod = 0;
  uint64_t m_viewHandle = 0;
  std::string m_text;
  uint32_t m_maxRecvBandwidth = 0;

 protected:
  ~CConfCallMsg() override = default;
};

// An 8-byte point or size record passed by address.
struct TcPoint {
  int32_t x;
  int32_t y;
};

// Whiteboard and document calls 400 to 448.
class CWbCallMsg : public CCallMsg {
 public:
  explicit CWbCallMsg(uint16_t msg_type) : CCallMsg(msg_type) {}

  uint32_t m_docId = 0;
  uint32_t m_pageId = 0;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_index = 0;
  uint32_t m_pageNo = 0;
  uint32_t m_zoomType = 0;
  uint32_t m_zoomFactor = 0;
  uint32_t m_color = 0;
  uint32_t m_dispMode = 0;
  uint32_t m_msgId = 0;
  uint32_t m_dataLen = 0;
  uint32_t m_value1 = 0;
  uint32_t m_value2 = 0;
  uint64_t m_option64 = 0;     // the picture options: one 64-bit value
  uint32_t m_options[5] = {};  // and five 32-bit ones
  uint8_t m_createFlag = 0;
  TcPoint m_size = {};    // display size, by address
  TcPoint m_origin = {};  // page origin, by address
  void* m_pCallback = nullptr;
  const void* m_pData = nullptr;
  const char* m_pPath = nullptr;
  // The message's storage for an out-record (page, document, sync
  // information) that reaches the caller's after a completed call.
  void* m_pRecordOut = nullptr;
  // Scalar out-values (ids, counts, indexes, width and height) and the bitmap
  // pointer of type 408, filled on "MAIN".
  uint32_t m_outValue1 = 0;
  uint32_t m_outValue2 = 0;
  void* m_pSurface = nullptr;

  // Slot 1: the sync flag of the current page, the page origin and the zoom;
  // the flag of the page background colour.
  bool Sync() const { return m_flag1 != 0; }
  void SetSync(bool on) { m_flag1 = on ? 1 : 0; }
  bool PageBgFlag() const { return m_flag1 != 0; }
  void SetPageBgFlag(bool on) { m_flag1 = on ? 1 : 0; }
  // Slot 2: the flag of the display size and the second flag of the zoom.
  bool DispSizeFlag() const { return m_flag2 != 0; }
  void SetDispSizeFlag(bool on) { m_flag2 = on ? 1 : 0; }
  bool ZoomFlag() const { return m_flag2 != 0; }
  void SetZoomFlag(bool on) { m_flag2 = on ? 1 : 0; }
  // Slot 3: whether setting the page origin redraws.
  bool Redraw() const { return m_flag3 != 0; }
  void SetRedraw(bool on) { m_flag3 = on ? 1 : 0; }

 protected:
  ~CWbCallMsg() override = default;

 private:
  // Three generic yes/no slots, shared by operations whose flags never meet
  // in one call; read and written through the accessors above only.
  uint8_t m_flag1 = 0;
  uint8_t m_flag2 = 0;
  uint8_t m_flag3 = 0;
};

// Screen-share calls 481 to 548, 550 to 598 and 1200 to 1398.
class CAsCallMsg : public CCallMsg {
 public:
  // Every field 0 but the scale (1.0); the blocks cleared.
  explicit CAsCallMsg(uint16_t msg_type);

  uint64_t m_value64[3] = {};  // user numbers, share numbers, handles, actions
  uint32_t m_value32[4] = {};  // channel type, render mode, sizes, indexes, colours
  uint16_t m_value16 = 0;
  uint8_t m_flag = 0;
  void* m_pointer[2] = {};
  float m_scale = 1.0f;
  uint8_t m_block16[16];
  uint8_t m_block8[8];
  char m_camera[1280];  // the camera identifier, copied in whole
  uint64_t m_outValue = 0;

 protected:
  ~CAsCallMsg() override = default;
};

// Annotation calls 1000 to 1098.
class CAnnotCallMsg : public CCallMsg {
 public:
  // Every field 0 but the window attribute (2); the blocks cleared.
  explicit CAnnotCallMsg(uint16_t msg_type);

  uint32_t m_comId = 0;  // 2 screen share, 512 document share
  void* m_pTarget = nullptr;
  uint32_t m_docId = 0;
  uint32_t m_pageId = 0;
  uint32_t m_value32[3] = {};
  uint64_t m_value64 = 0;
  uint8_t m_flag = 0;
  void* m_pointer[2] = {};
  TcPoint m_point1 = {};  // by address
  TcPoint m_point2 = {};
  uint8_t m_block16[16];  // pen or hit-test record
  uint8_t m_block8[8];    // brush record
  uint32_t m_windowAttribute = 2;
  uint32_t m_outValue = 0;
  // The hit test's second and third results (the first is m_outValue).
  uint32_t m_outValue2 = 0;
  uint32_t m_outValue3 = 0;

 protected:
  ~CAnnotCallMsg() override = default;
};

// Calls 1100 and 1101: restart a share or a view.
class CAsRestartShareOrView : public CCallMsg {
 public:
  explicit CAsRestartShareOrView(uint16_t msg_type) : CCallMsg(msg_type) {}
  uint64_t m_value = 0;

 protected:
  ~CAsRestartShareOrView() override = default;
};

// Controller call 70: a net-call record for the node controller. Nothing of
// this system posts one; the controller serves it when it arrives.
class CNetCallMsg : public CCallMsg {
 public:
  explicit CNetCallMsg(uint16_t msg_type) : CCallMsg(msg_type) {}
  const void* m_pNetCall = nullptr;

 protected:
  ~CNetCallMsg() override = default;
};

#endif  // DATACONF_APIPROXY_CALL_MSG_H
