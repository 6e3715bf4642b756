// The sink queue's deep copy over arbitrary (message id, payload, nLen): the
// payloads are records, texts and bytes that components build from network
// data. The sender's promise is kept (the payload holds nLen bytes, a record's
// pointers reach blocks of the lengths the record states); everything else
// is the input's. Nothing may be read outside the payload or its blocks, the
// copy must hold what its nLen says, and FreeMsg must free every block the
// copy made, each once.
//
// Input: kind (1 byte), nLen (2 bytes, cut to what remains), the payload,
// then the bytes of the blocks the payload's pointers name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/sink_msg_mgr.h"

namespace {

const uint32_t kMsgIds[] = {1008, 1018, 1109, 1111, 1112, 2801, 2802, 3001, 3002, 2804, 2833, 1002};

class CheckedSinkMsgMgr : public CSinkMsgMgr {
 public:
  ~CheckedSinkMsgMgr() override {
    ClearMsg();
    if (!live.empty()) abort();  // a block of a copy was never freed
  }
  std::set<void*> live;

 protected:
  void* AllocBlock(size_t size) override {
    void* block = CSinkMsgMgr::AllocBlock(size);
    if (block != nullptr) live.insert(block);
    return block;
  }
  void FreeBlock(void* block) override {
    if (block == nullptr) return;
    if (live.erase(block) != 1) abort();  // freed twice, or never ours
    CSinkMsgMgr::FreeBlock(block);
  }
};

// Hands out the input's remaining bytes as the blocks behind the pointers.
class Blocks {
 public:
  Blocks(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* Take(size_t length) {
    storage_.emplace_back(length);
    std::vector<uint8_t>& block = storage_.back();
    const size_t n = length < size_ ? length : size_;
    if (n > 0) memcpy(block.data(), data_, n);
    data_ += n;
    size_ -= n;
    return block.empty() ? nullptr : block.data();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  std::vector<std::vector<uint8_t>> storage_;
};

// Points the payload's pointer fields at blocks of their stated lengths.
void KeepSendersPromise(uint32_t msg_id, uint8_t* payload, uint32_t length, Blocks* blocks) {
  if (msg_id == CONF_MSG_ON_UPDATE_PARAM && length >= sizeof(ConfParamUpdateRecord)) {
    ConfParamUpdateRecord record;
    memcpy(&record, payload, sizeof(record));
    record.data = blocks->Take(record.length);
    memcpy(payload, &record, sizeof(record));
  } else if (msg_id == CONF_MSG_ON_CONF_TABLE && length >= sizeof(ConfTableRecord)) {
    ConfTableRecord record;
    memcpy(&record, payload, sizeof(record));
    ConfTableEntry* entries =
        reinterpret_cast<ConfTableEntry*>(const_cast<uint8_t*>(blocks->Take(sizeof(ConfTableEntry) * CONF_TABLE_ENTRIES)));
    for (uint32_t i = 0; i < CONF_TABLE_ENTRIES; ++i) entries[i].data = blocks->Take(entries[i].size);
    record.entries = entries;
    memcpy(payload, &record, sizeof(record));
  } else if ((msg_id == CONF_MSG_ON_USER_RECORD || msg_id == CONF_MSG_ON_USER_RECORD2) &&
             length >= CONF_USER_RECORD_MIN) {
    ConfUserRecordHead head;
    memcpy(&head, payload, CONF_USER_RECORD_MIN);
    head.info = blocks->Take(head.info_len);
    memcpy(payload, &head, CONF_USER_RECORD_MIN);
  } else if (msg_id == CONF_MSG_ON_USER_MESSAGE && length >= sizeof(ConfUserMessage)) {
    ConfUserMessage record;
    memcpy(&record, payload, sizeof(record));
    record.data = blocks->Take(record.length);
    memcpy(payload, &record, sizeof(record));
  }
}

// Reads every byte the copy claims to hold (the sanitizers see any overread).
uint32_t Touch(const SinkMsgItem* item) {
  if (item->data == nullptr) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(item->data);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < item->length; ++i) sum += bytes[i];
  switch (item->msg_id) {
    case CONF_MSG_ON_UPDATE_PARAM: {
      const auto* record = static_cast<const ConfParamUpdateRecord*>(item->data);
      for (uint32_t i = 0; i < record->length; ++i) sum += record->data[i];
      break;
    }
    case CONF_MSG_ON_CONF_TABLE: {
      const auto* record = static_cast<const ConfTableRecord*>(item->data);
      for (uint32_t e = 0; e < CONF_TABLE_ENTRIES; ++e) {
        for (uint32_t i = 0; i < record->entries[e].size; ++i) sum += record->entries[e].data[i];
      }
      break;
    }
    case CONF_MSG_ON_USER_RECORD:
    case CONF_MSG_ON_USER_RECORD2: {
      const auto* head = static_cast<const ConfUserRecordHead*>(item->data);
      for (uint32_t i = 0; i < head->info_len; ++i) sum += head->info[i];
      break;
    }
    case CONF_MSG_ON_USER_MESSAGE: {
      const auto* record = static_cast<const ConfUserMessage*>(item->data);
      for (uint32_t i = 0; i < record->length; ++i) sum += record->data[i];
      break;
    }
    default:
      break;
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1 << 16)) return 0;
  const uint32_t msg_id = kMsgIds[data[0] % (sizeof(kMsgIds) / sizeof(kMsgIds[0]))];
  uint32_t length = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8;
  data += 3;
  size -= 3;
  if (length > size) length = static_cast<uint32_t>(size);
  // The payload in a block of exactly nLen bytes.
  std::vector<uint8_t> payload(data, data + length);
  Blocks blocks(data + length, size - length);
  KeepSendersPromise(msg_id, payload.data(), length, &blocks);
  const void* sent = payload.empty() ? static_cast<const void*>("") : payload.data();

  CheckedSinkMsgMgr queue;
  SinkMsgItem* item = queue.CopyMsg(512, msg_id, 1, 2, sent, length);
  if (item == nullptr) abort();
  volatile uint32_t sink = Touch(item);
  (void)sink;
  queue.FreeMsg(item);
  if (!queue.live.empty()) abort();

  queue.PushMsg(2, msg_id, 3, 4, sent, length);
  queue.PushMsg(2, msg_id, 3, 4, sent, length);
  return 0;
}
