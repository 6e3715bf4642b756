// CSinkMsgMgr: a conference's queue of sink messages that are delivered
// later on "MAIN" rather than at once on the reporting thread (the document
// data notification 2808). Reporting threads push; "MAIN" takes at most ten
// items per pass of its loop (OnSinkTimer) and delivers them through the
// conference's callbacks (sink_callbacks.h) outside the queue lock.
//
// Every pushed message is copied deeply (CopyMsg), because the sender's
// block is only lent: fixed records by their layout (sink_msg_ids.h) with
// their own copies of the blocks they point to, texts with their terminator,
// anything else as its nLen bytes. The payloads come from components that
// pass network data on, so nLen is checked against each record's layout: a
// record shorter than its layout (or a user record longer than 480 bytes)
// is queued without data and logged, never read or written past; a text is
// read only within nLen. An item's nLen always describes its own copy: 0
// when a payload was refused or could not be copied, the record's size for
// a fixed record the sender called longer.
//
// The queue refuses every push once the terminate message 1002 has been
// accepted, keeps at most one pending screen-data message 2111 of
// component 2, and logs when it holds 100 items or more.
#ifndef DATACONF_APIPROXY_SINK_MSG_MGR_H
#define DATACONF_APIPROXY_SINK_MSG_MGR_H

#include <cstddef>
#include <cstdint>
#include <deque>

#include "dataconf/apiproxy/sink_callbacks.h"
#include "dataconf/mcs/mc_thread.h"

// One queued message; `data` is the queue's own copy.
struct SinkMsgItem {
  uint32_t com_id;
  uint32_t msg_id;
  uint32_t value1;
  int64_t value2;
  void* data;
  uint32_t length;
};

// Items at which the queue reports itself full (the log text says 500).
constexpr uint32_t SINK_QUEUE_WARN_ITEMS = 100;
// Items OnSinkTimer delivers per pass.
constexpr uint32_t SINK_TIMER_MAX_ITEMS = 10;

class CSinkMsgMgr {
 public:
  CSinkMsgMgr() = default;
  // Frees what is still queued.
  virtual ~CSinkMsgMgr();
  CSinkMsgMgr(const CSinkMsgMgr&) = delete;
  CSinkMsgMgr& operator=(const CSinkMsgMgr&) = delete;

  // Copies and queues one message (any thread); see the header comment for
  // what is refused.
  void PushMsg(uint32_t com_id, uint32_t msg_id, uint32_t value1, int64_t value2, const void* data,
               uint32_t length);
  // The oldest item, now the caller's to FreeMsg; null when empty.
  SinkMsgItem* PopMsg();
  // Whether an item with `msg_id` is queued, whatever its component.
  bool HasMsg(uint32_t msg_id);
  // Frees every queued item.
  void ClearMsg();
  uint32_t Count();

  // "MAIN", once per pass: delivers up to ten items to `callbacks`, logged
  // as "CConfProxy_<owner_id>::OnSinkTimer", and frees them.
  void OnSinkTimer(CSinkCallbacks& callbacks, uint32_t owner_id);

  // An item with its own copy of `data` (see the header comment); null
  // when the item itself cannot be allocated.
  virtual SinkMsgItem* CopyMsg(uint32_t com_id, uint32_t msg_id, uint32_t value1, int64_t value2,
                               const void* data, uint32_t length);
  // Frees `item` and everything CopyMsg made for it; null is ignored.
  virtual void FreeMsg(SinkMsgItem* item);

 protected:
  // Where every block of an item comes from and goes to (tests count them).
  virtual void* AllocBlock(size_t size);
  virtual void FreeBlock(void* block);

 private:
  void* CopyConfParamUpdate(const void* data);
  void* CopyConfTable(const void* data);
  void* CopyConfUserRecord(const void* data, uint32_t length);
  void* CopyConfUserMessage(const void* data);
  // The text within `length` bytes plus a terminator, or null when empty.
  void* CopyText(const void* data, uint32_t length, uint32_t* text_length);
  void* CopyBytes(const void* data, uint32_t length);
  void FreeConfTable(void* record);

  MC_Critical_Section m_lock;
  std::deque<SinkMsgItem*> m_queue;
  bool m_terminated = false;
  bool m_overThreshold = false;
};

#endif  // DATACONF_APIPROXY_SINK_MSG_MGR_H
