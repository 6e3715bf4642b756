/*
 * Copies each reported sink message on the pushing thread, holds the copy in a first-in first-out
 * queue and later hands it to the application's callbacks, after which the copy is freed. PushMsg
 * builds an item through CopyMsg, PopMsg passes its ownership to OnSinkTimer, and FreeMsg ends it.
 * CopyMsg and FreeMsg both choose by message id and must agree on which payloads own further
 * blocks. The lock guards the deque and the two flags; copying and delivery run outside it, so
 * neither holds up other threads at the queue.
 */
#include "dataconf/apiproxy/sink_msg_mgr.h"

#include <cstring>
#include <new>

#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_object.h"
#include "support/securec/securec.h"

namespace {

// The longest text is 11 + 10 + 20 + 10 = 51 characters with two ten-digit ids, so 96 bytes leave
// room for it and its terminator.
constexpr uint32_t kTimerTextSize = 96;

// A failure is logged and the caller carries on; no copy is abandoned because of it.
void LogSecure(errno_t ret) {
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
}

// The record size a fixed-layout message needs, 0 for the others.
uint32_t FixedRecordSize(uint32_t msg_id) {
  switch (msg_id) {
    case CONF_MSG_ON_UPDATE_PARAM:
      return sizeof(ConfParamUpdateRecord);
    case CONF_MSG_ON_CONF_TABLE:
      return sizeof(ConfTableRecord);
    // A user record varies in length, so this is its lower bound (218), enough to read info and
    // info_len; RecordFits adds the upper one.
    case CONF_MSG_ON_USER_RECORD:
    case CONF_MSG_ON_USER_RECORD2:
      return CONF_USER_RECORD_MIN;
    case CONF_MSG_ON_USER_MESSAGE:
      return sizeof(ConfUserMessage);
    default:
      return 0;
  }
}

bool IsUserRecord(uint32_t msg_id) {
  return msg_id == CONF_MSG_ON_USER_RECORD || msg_id == CONF_MSG_ON_USER_RECORD2;
}

// Whether `length` covers the message's record (and, for a user record,
// stays within its 480 bytes).
bool RecordFits(uint32_t msg_id, uint32_t length) {
  const uint32_t needed = FixedRecordSize(msg_id);
  if (length < needed) return false;
  return !IsUserRecord(msg_id) || length <= CONF_USER_RECORD_MAX;
}

}  // namespace

// Virtual calls made during destruction reach this class's own FreeMsg and FreeBlock. A subclass
// that needs its overrides used for the remaining items has to call ClearMsg in its own
// destructor.
CSinkMsgMgr::~CSinkMsgMgr() { ClearMsg(); }

// The nothrow form reports exhaustion as null, which is what the copy functions test for; a
// throwing allocation would bypass their cleanup.
void* CSinkMsgMgr::AllocBlock(size_t size) { return ::operator new(size, std::nothrow); }

// Deleting null does nothing, and callers rely on that for records and table entries that have no
// block.
void CSinkMsgMgr::FreeBlock(void* block) { ::operator delete(block); }

void CSinkMsgMgr::PushMsg(uint32_t com_id, uint32_t msg_id, uint32_t value1, int64_t value2, const void* data,
                          uint32_t length) {
  {
    MC_Lock_Guard hold(m_lock);
    if (m_terminated) {
      MC_LOG(MC_LOG_WARNING) << "[TCAP]CSinkMsgMgr::PushMsg()...ternimate msg had push";
      return;
    }
    // The flag is known to be false here, so plain assignment cannot undo an earlier termination.
    // Setting it under the same lock as the test makes the refusal of later pushes start at once,
    // before the terminate message itself is copied.
    m_terminated = msg_id == CONF_MSG_ON_CONFERENCE_TERMINATE;
  }
  SinkMsgItem* item = CopyMsg(com_id, msg_id, value1, value2, data, length);
  if (item == nullptr) return;
  MC_Lock_Guard hold(m_lock);
  // The message already waiting wins and the new copy is dropped, so the application gets the
  // older payload. The test shares one lock hold with the push_back below; otherwise two threads
  // could both find none and queue two.
  if (com_id == SINK_COM_AS && msg_id == COMPT_MSG_AS_SCREEN_DATA_2111) {
    for (const SinkMsgItem* queued : m_queue) {
      if (queued->com_id == SINK_COM_AS && queued->msg_id == COMPT_MSG_AS_SCREEN_DATA_2111) {
        FreeMsg(item);
        return;
      }
    }
  }
  m_queue.push_back(item);
  const size_t count = m_queue.size();
  // Each crossing is logged once, and it is noticed on a push, since pops leave the flag alone.
  // The push that makes 100 items logs "over"; if the queue then drains to 90, the next push makes
  // 91 and logs "less".
  if (!m_overThreshold && count >= SINK_QUEUE_WARN_ITEMS) {
    m_overThreshold = true;
    MC_LOG(MC_LOG_INFO) << "[TCAP]CSinkMsgMgr::PushMsg()...msg queue over 500";
  } else if (m_overThreshold && count < SINK_QUEUE_WARN_ITEMS) {
    m_overThreshold = false;
    MC_LOG(MC_LOG_INFO) << "[TCAP]CSinkMsgMgr::PushMsg()...msg queue less 500";
  }
}

SinkMsgItem* CSinkMsgMgr::PopMsg() {
  MC_Lock_Guard hold(m_lock);
  if (m_queue.empty()) return nullptr;
  SinkMsgItem* item = m_queue.front();
  m_queue.pop_front();
  return item;
}

bool CSinkMsgMgr::HasMsg(uint32_t msg_id) {
  MC_Lock_Guard hold(m_lock);
  for (const SinkMsgItem* item : m_queue) {
    if (item->msg_id == msg_id) return true;
  }
  return false;
}

uint32_t CSinkMsgMgr::Count() {
  MC_Lock_Guard hold(m_lock);
  return static_cast<uint32_t>(m_queue.size());
}

// The terminated flag is left as it is, so a queue that has accepted 1002 keeps refusing pushes
// after being cleared. FreeMsg is called with the lock held and takes no lock itself.
void CSinkMsgMgr::ClearMsg() {
  MC_LOG(MC_LOG_INFO) << "[TCAP] CSinkMsgMgr::ClearMsg...begin";
  {
    MC_Lock_Guard hold(m_lock);
    for (SinkMsgItem* item : m_queue) FreeMsg(item);
    m_queue.clear();
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP] CSinkMsgMgr::ClearMsg...end";
}

// Items are popped one at a time, so the lock is free during each delivery and a callback may push
// again; such a message can still go out in this pass if the limit allows. With 25 items waiting
// and no new ones, three passes deliver 10, 10 and 5.
void CSinkMsgMgr::OnSinkTimer(CSinkCallbacks& callbacks, uint32_t owner_id) {
  for (uint32_t n = 0; n < SINK_TIMER_MAX_ITEMS; ++n) {
    SinkMsgItem* item = PopMsg();
    if (item == nullptr) return;
    {
      char text_buf[kTimerTextSize];
      MC_Text_Stream text(text_buf, sizeof(text_buf));
      text << "CConfProxy_" << owner_id << "::OnSinkTimer msgid=" << item->msg_id;
      MC_Funcion_Timeout watch(text.text(), SINK_DELIVERY_SLOW_MS);
      MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << text.text() << ", nValue1=" << item->value1
                               << ", nValue2=" << static_cast<long long>(item->value2) << ", nLen=" << item->length;
      callbacks.Deliver(item->com_id, item->msg_id, item->value1, item->value2, item->data, item->length);
    }
    FreeMsg(item);
  }
}

SinkMsgItem* CSinkMsgMgr::CopyMsg(uint32_t com_id, uint32_t msg_id, uint32_t value1, int64_t value2,
                                  const void* data, uint32_t length) {
  SinkMsgItem* item = static_cast<SinkMsgItem*>(AllocBlock(sizeof(SinkMsgItem)));
  if (item == nullptr) return nullptr;
  // Zeroing leaves data null, so an item that returns early carries no stray pointer for FreeMsg
  // to follow.
  LogSecure(memset_s(item, sizeof(SinkMsgItem), 0, sizeof(SinkMsgItem)));
  item->com_id = com_id;
  item->msg_id = msg_id;
  item->value1 = value1;
  item->value2 = value2;
  item->length = length;
  if (data == nullptr) return item;

  if (!RecordFits(msg_id, length)) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]CSinkMsgMgr::CopyMsg msgid=" << msg_id << ", nLen=" << length
                         << " does not fit its record, queued without data";
    item->length = 0;
    return item;
  }
  // This default stands for raw bytes and for user records: a 300-byte user record keeps length
  // 300 although its block has 480 bytes.
  uint32_t copied_length = length;
  switch (msg_id) {
    case CONF_MSG_ON_UPDATE_PARAM:
      item->data = CopyConfParamUpdate(data);
      copied_length = sizeof(ConfParamUpdateRecord);
      break;
    case CONF_MSG_ON_CONF_TABLE:
      item->data = CopyConfTable(data);
      copied_length = sizeof(ConfTableRecord);
      break;
    case CONF_MSG_ON_USER_RECORD:
    case CONF_MSG_ON_USER_RECORD2:
      item->data = CopyConfUserRecord(data, length);
      break;
    case CONF_MSG_ON_USER_MESSAGE:
      item->data = CopyConfUserMessage(data);
      copied_length = sizeof(ConfUserMessage);
      break;
    case COMPT_MSG_WB_DOC_CHANGE:
    case COMPT_MSG_WB_DOC_CHANGE_0: {
      // nLen stays the sender's unless it reaches past the copied text.
      uint32_t text_length = 0;
      // The terminator counts here: "abc" and a NUL sent with length 10 gives 4. Sent with length
      // 3 and no NUL, the length stays 3 while the block still ends in a terminator.
      item->data = CopyText(data, length, &text_length);
      if (text_length < length) copied_length = text_length + 1;
      break;
    }
    case CONF_MSG_ON_TEXT:
    case CONF_MSG_ON_TEXT2:
      // Here the length excludes the terminator, so the same text sent with length 10 gives 3.
      item->data = CopyText(data, length, &copied_length);
      break;
    default:
      if (length > 0) item->data = CopyBytes(data, length);
      break;
  }
  // Every helper reports an empty text or a failed allocation as null, and this line turns that
  // into length 0.
  item->length = item->data != nullptr ? copied_length : 0;
  return item;
}

void* CSinkMsgMgr::CopyBytes(const void* data, uint32_t length) {
  void* copy = AllocBlock(length);
  if (copy == nullptr) return nullptr;
  LogSecure(memcpy_s(copy, length, data, length));
  return copy;
}

void* CSinkMsgMgr::CopyText(const void* data, uint32_t length, uint32_t* text_length) {
  // The bounded scan never reads past length, even when the sender left out the terminator. An
  // empty text returns null and leaves text_length unwritten.
  const size_t count = strnlen(static_cast<const char*>(data), length);
  if (count == 0) return nullptr;
  char* copy = static_cast<char*>(AllocBlock(count + 1));
  if (copy == nullptr) return nullptr;
  LogSecure(memcpy_s(copy, count + 1, data, count));
  copy[count] = '\0';
  *text_length = static_cast<uint32_t>(count);
  return copy;
}

void* CSinkMsgMgr::CopyConfParamUpdate(const void* data) {
  ConfParamUpdateRecord sent;
  // Copying into a local makes no demand on the alignment of the sender's block.
  memcpy(&sent, data, sizeof(sent));
  uint8_t* param = nullptr;
  if (sent.data != nullptr && sent.length > 0) {
    param = static_cast<uint8_t*>(AllocBlock(sent.length));
    if (param == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCAP]pData is null.";
      return nullptr;
    }
    LogSecure(memcpy_s(param, sent.length, sent.data, sent.length));
  }
  ConfParamUpdateRecord* copy = static_cast<ConfParamUpdateRecord*>(AllocBlock(sizeof(ConfParamUpdateRecord)));
  if (copy == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]pNew is null.";
    FreeBlock(param);
    return nullptr;
  }
  *copy = sent;
  // The struct assignment brought the sender's pointer along; it must be replaced, or FreeMsg
  // would free memory the queue does not own.
  copy->data = param;
  if (param == nullptr) copy->length = 0;
  return copy;
}

void* CSinkMsgMgr::CopyConfTable(const void* data) {
  ConfTableRecord sent;
  memcpy(&sent, data, sizeof(sent));
  ConfTableEntry* entries = static_cast<ConfTableEntry*>(AllocBlock(sizeof(ConfTableEntry) * CONF_TABLE_ENTRIES));
  if (entries == nullptr) return nullptr;
  // Zeroed entries let the failure path and FreeConfTable free all six slots, whichever were
  // filled.
  LogSecure(memset_s(entries, sizeof(ConfTableEntry) * CONF_TABLE_ENTRIES, 0,
                     sizeof(ConfTableEntry) * CONF_TABLE_ENTRIES));
  bool failed = false;
  for (uint32_t i = 0; i < CONF_TABLE_ENTRIES && sent.entries != nullptr && !failed; ++i) {
    ConfTableEntry entry;
    memcpy(&entry, &sent.entries[i], sizeof(entry));
    // A skipped entry stays empty in its own slot, so the others keep their index. A null entries
    // pointer yields six empty entries.
    if (entry.data == nullptr || entry.size == 0) continue;
    uint8_t* block = static_cast<uint8_t*>(AllocBlock(entry.size));
    if (block == nullptr) {
      failed = true;
      break;
    }
    LogSecure(memcpy_s(block, entry.size, entry.data, entry.size));
    entries[i].size = entry.size;
    entries[i].data = block;
  }
  // The record is allocated last, so one cleanup path serves both a failed block and a failed
  // record.
  ConfTableRecord* copy = failed ? nullptr : static_cast<ConfTableRecord*>(AllocBlock(sizeof(ConfTableRecord)));
  if (copy == nullptr) {
    for (uint32_t i = 0; i < CONF_TABLE_ENTRIES; ++i) FreeBlock(const_cast<uint8_t*>(entries[i].data));
    FreeBlock(entries);
    return nullptr;
  }
  *copy = sent;
  copy->entries = entries;
  return copy;
}

void* CSinkMsgMgr::CopyConfUserRecord(const void* data, uint32_t length) {
  // The block has the full 480 bytes whatever the length, with the rest zeroed. The head struct,
  // padded to 224 bytes, thus lies inside it even for a 218-byte record.
  uint8_t* copy = static_cast<uint8_t*>(AllocBlock(CONF_USER_RECORD_MAX));
  if (copy == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]pNew is null.";
    return nullptr;
  }
  LogSecure(memset_s(copy, CONF_USER_RECORD_MAX, 0, CONF_USER_RECORD_MAX));
  LogSecure(memcpy_s(copy, CONF_USER_RECORD_MAX, data, length));
  ConfUserRecordHead* head = reinterpret_cast<ConfUserRecordHead*>(copy);
  const uint8_t* sent_info = head->info;
  const uint16_t info_len = head->info_len;
  // Both fields are cleared before the nested copy, so a record without information does not keep
  // the sender's pointer.
  head->info = nullptr;
  head->info_len = 0;
  if (sent_info != nullptr && info_len > 0) {
    uint8_t* info = static_cast<uint8_t*>(AllocBlock(info_len));
    if (info == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCAP]pInfo is null.";
      FreeBlock(copy);
      return nullptr;
    }
    LogSecure(memcpy_s(info, info_len, sent_info, info_len));
    head->info = info;
    head->info_len = info_len;
  }
  return copy;
}

void* CSinkMsgMgr::CopyConfUserMessage(const void* data) {
  ConfUserMessage sent;
  memcpy(&sent, data, sizeof(sent));
  ConfUserMessage* copy = static_cast<ConfUserMessage*>(AllocBlock(sizeof(ConfUserMessage)));
  if (copy == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]pNew is null.";
    return nullptr;
  }
  *copy = sent;
  // The pointer and length are set again only once the message block exists, so they always
  // describe the queue's own memory.
  copy->data = nullptr;
  copy->length = 0;
  if (sent.data != nullptr && sent.length > 0) {
    uint8_t* message = static_cast<uint8_t*>(AllocBlock(sent.length));
    if (message == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCAP]pMsgData is null.";
      FreeBlock(copy);
      return nullptr;
    }
    LogSecure(memcpy_s(message, sent.length, sent.data, sent.length));
    copy->data = message;
    copy->length = sent.length;
  }
  return copy;
}

void CSinkMsgMgr::FreeConfTable(void* record) {
  ConfTableRecord* table = static_cast<ConfTableRecord*>(record);
  // The blocks go first, then the array that holds their pointers, then the record that holds the
  // array.
  if (table->entries != nullptr) {
    for (uint32_t i = 0; i < CONF_TABLE_ENTRIES; ++i) FreeBlock(const_cast<uint8_t*>(table->entries[i].data));
    FreeBlock(table->entries);
  }
  FreeBlock(table);
}

void CSinkMsgMgr::FreeMsg(SinkMsgItem* item) {
  if (item == nullptr) return;
  if (item->data != nullptr) {
    // A new record type that points to further blocks needs a case here as well as in CopyMsg; the
    // default frees a single block, which suits texts and raw bytes.
    switch (item->msg_id) {
      case CONF_MSG_ON_UPDATE_PARAM: {
        ConfParamUpdateRecord* param = static_cast<ConfParamUpdateRecord*>(item->data);
        FreeBlock(const_cast<uint8_t*>(param->data));
        FreeBlock(param);
        break;
      }
      case CONF_MSG_ON_CONF_TABLE:
        FreeConfTable(item->data);
        break;
      case CONF_MSG_ON_USER_RECORD:
      case CONF_MSG_ON_USER_RECORD2: {
        ConfUserRecordHead* user = static_cast<ConfUserRecordHead*>(item->data);
        FreeBlock(const_cast<uint8_t*>(user->info));
        FreeBlock(user);
        break;
      }
      case CONF_MSG_ON_USER_MESSAGE: {
        ConfUserMessage* message = static_cast<ConfUserMessage*>(item->data);
        FreeBlock(const_cast<uint8_t*>(message->data));
        FreeBlock(message);
        break;
      }
      default:
        FreeBlock(item->data);
        break;
    }
  }
  FreeBlock(item);
}
