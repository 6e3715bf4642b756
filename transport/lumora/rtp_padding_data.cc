/*
 * Keeps one small value per padding id and moves these values in and out of a block at the end of
 * RTP packets. The block is two flag bytes, then items with the id in the high four bits of a lead
 * byte and the length in the low four, then a byte counting the whole block. Local setters and
 * received packets write the same items_ table through StoreLocked, which collects what changed
 * under lock_; Tell reports it once the lock is released. Sending takes just the ids whose carry_
 * switch is on.
 */
#include "transport/lumora/rtp_padding_data.h"

#include <cstring>

#include "support/securec/securec.h"
#include "transport/lumora/lmr_log.h"

namespace Lumora {
namespace {

// Fixed RTP header; the timestamp sits at bytes 4..7.
constexpr uint32_t kRtpHeaderSize = 12;
// Two flag bytes and the closing length byte.
constexpr uint32_t kBlockOverhead = 3;
// The P bit of the first RTP header byte: when set, the packet's last byte gives the padding
// length, itself included.
constexpr uint8_t kPaddingBit = 0x20;

#define PAD_LOG(level, function, ...) \
  ::Lumora::LogPrint((level), __LINE__, (function), __VA_ARGS__)

bool ValidId(int32_t id) { return id >= 1 && id <= kPaddingMaxId; }

}  // namespace

RtpPaddingData::RtpPaddingData() {
  memset(items_, 0, sizeof(items_));
  memset(carry_, 0, sizeof(carry_));
  memset(work_, 0, sizeof(work_));
}

// Guards the items_ index and the copy into an item. Null data passes with length 0, which is how
// an item is cleared. ParseRTPPadding uses this check too, so messages tagged SetPaddingData can
// also come from received packets.
bool RtpPaddingData::CheckItem(int32_t id, const uint8_t* data, uint32_t length) {
  if (!ValidId(id)) {
    PAD_LOG(kLmrLogError, "SetPaddingData", "padding id invalid");
    return false;
  }
  if (length > kPaddingMaxItemLength) {
    PAD_LOG(kLmrLogError, "SetPaddingData", "padding length invalid");
    return false;
  }
  if (data == nullptr && length != 0) {
    PAD_LOG(kLmrLogError, "SetPaddingData", "padding data is NULL, length:%u", length);
    return false;
  }
  return true;
}

void RtpPaddingData::SetPaddingData(int32_t id, uint32_t rtpTimestamp, const uint8_t* data,
                                    uint32_t length) {
  if (!CheckItem(id, data, length)) return;
  Changes changes;
  {
    std::lock_guard<rtc_thread::RecursiveMutex> guard(lock_);
    if (!StoreLocked(id, rtpTimestamp, data, length, &changes)) return;
  }
  Tell(changes);
}

// The caller holds lock_ and has checked id and length. Returns true only when the stored value
// really changed, so a value repeated in every packet raises one notice, not one per packet.
// carry_ is left alone: storing a value does not by itself make it go out.
bool RtpPaddingData::StoreLocked(int32_t id, uint32_t rtpTimestamp, const uint8_t* data,
                                 uint32_t length, Changes* changes) {
  Item& item = items_[id];
  // The length == 0 test comes first so that memcmp is not reached with the null data of a clear.
  if (item.length == length && (length == 0 || memcmp(item.data, data, length) == 0)) return false;
  if (length == 0) {
    item.length = 0;
    PAD_LOG(kLmrLogDebug, "SetPaddingData", "padding id:%d reset len to 0", id);
  } else {
    if (memcpy_s(item.data, sizeof(item.data), data, length) != 0) {
      PAD_LOG(kLmrLogError, "SetPaddingData", "memcpy_s failed");
      return false;
    }
    item.length = length;
    PAD_LOG(kLmrLogDebug, "SetPaddingData", "padding id:%d length:%d last data:0x%02x", id,
            static_cast<int>(length), item.data[length - 1]);
  }
  changes->changed[id] = true;
  changes->timestamp[id] = rtpTimestamp;
  // A copy, because items_ may be changed by another thread once the lock is released and before
  // Tell runs.
  changes->value[id] = item;
  return true;
}

// Call without holding lock_ through the storing step. Callbacks run in rising id order, and the
// data pointer they get refers to the caller's Changes, which lives on its stack.
void RtpPaddingData::Tell(const Changes& changes) {
  for (int32_t id = 1; id <= kPaddingMaxId; ++id) {
    if (!changes.changed[id]) continue;
    const Item& item = changes.value[id];
    const uint32_t timestamp = changes.timestamp[id];
    callbacks_[id].Call([&](PaddingDataChangeNotifyCallback* callback, bool) {
      callback->PaddingDataChangeNotify(id, timestamp, item.data, item.length);
    });
  }
}

void RtpPaddingData::RegisterPaddingDataChangeNotifyCallback(
    int32_t id, PaddingDataChangeNotifyCallback* callback) {
  if (!ValidId(id)) {
    PAD_LOG(kLmrLogError, "RegisterPaddingDataChangeNotifyCallback", "padding id invalid");
    return;
  }
  callbacks_[id].Set(callback);
  PAD_LOG(kLmrLogInfo, "RegisterPaddingDataChangeNotifyCallback", "register padding id:%d callback",
          id);
}

void RtpPaddingData::DeRegisterPaddingDataChangeNotifyCallback(int32_t id) {
  if (!ValidId(id)) {
    PAD_LOG(kLmrLogError, "DeRegisterPaddingDataChangeNotifyCallback", "padding id invalid");
    return;
  }
  callbacks_[id].Set(nullptr);
  PAD_LOG(kLmrLogInfo, "DeRegisterPaddingDataChangeNotifyCallback",
          "deregister padding id:%d callback", id);
}

// Makes the table match the packet: ids it carries are stored, the others are emptied, and a
// packet without the P bit empties them all. The -1 returns come before the first store, so a
// rejected packet changes nothing and raises no notice.
int32_t RtpPaddingData::ParseRTPPadding(const uint8_t* packet, uint32_t length) {
  // The fixed header must be there before anything is read from it.
  if (packet == nullptr || length < kRtpHeaderSize) {
    PAD_LOG(kLmrLogError, "ParseRTPPadding", "packet length invalid");
    return -1;
  }
  const uint32_t timestamp = (uint32_t{packet[4]} << 24) | (uint32_t{packet[5]} << 16) |
                             (uint32_t{packet[6]} << 8) | packet[7];
  bool seen[kPaddingMaxId + 1] = {};
  Changes changes;
  std::unique_lock<rtc_thread::RecursiveMutex> guard(lock_);
  if ((packet[0] & kPaddingBit) != 0) {
    const uint32_t count = packet[length - 1];
    if (count < kBlockOverhead || count > length) {
      PAD_LOG(kLmrLogError, "ParseRTPPadding", "packet length invalid");
      return -1;
    }
    // The count covers the whole block: a 105-byte packet ending in 5 has its block at offset 100,
    // with 5 - 3 = 2 bytes of items.
    const uint8_t* block = packet + (length - count);
    if (block[0] != kPaddingFlag0 || block[1] != kPaddingFlag1) {
      PAD_LOG(kLmrLogError, "ParseRTPPadding", "padding start flag invalid");
      return -1;
    }
    const uint8_t* at = block + 2;
    uint32_t left = count - kBlockOverhead;
    while (left > 0) {
      const int32_t id = at[0] >> 4;
      const uint32_t len = at[0] & 0x0F;
      // An item claiming more bytes than remain ends the walk; items already read are kept, and
      // ids not reached are emptied below.
      if (left < len + 1) break;
      if (CheckItem(id, at + 1, len)) StoreLocked(id, timestamp, at + 1, len, &changes);
      // Marked even when CheckItem refused the item, so an over-long item leaves the old value in
      // place instead of clearing it.
      if (ValidId(id)) seen[id] = true;
      at += len + 1;
      left -= len + 1;
    }
  }
  for (int32_t id = 1; id <= kPaddingMaxId; ++id) {
    if (!seen[id]) StoreLocked(id, timestamp, nullptr, 0, &changes);
  }
  // Released by hand, since guard would otherwise hold the lock until after Tell.
  guard.unlock();
  Tell(changes);
  return 0;
}

void RtpPaddingData::EnableStreamId(uint64_t userStreamId, bool carry) {
  PAD_LOG(kLmrLogInfo, "EnableStreamId", "EnableStreamId userStreamId:%llu, carry:%d",
          static_cast<unsigned long long>(userStreamId), carry ? 1 : 0);
  uint8_t bytes[8];
  // Most significant byte first, the order AnalyzeStreamId reads: 0x0102 becomes six zero bytes,
  // then 1 and 2.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(userStreamId >> (56 - 8 * i));
  Changes changes;
  {
    std::lock_guard<rtc_thread::RecursiveMutex> guard(lock_);
    // The timestamp is 0 because no packet is behind a local change.
    StoreLocked(kPaddingIdUserStreamId, 0, bytes, sizeof(bytes), &changes);
    carry_[kPaddingIdUserStreamId] = carry;
  }
  Tell(changes);
}

void RtpPaddingData::EnableStreamType(uint32_t type, bool carry) {
  PAD_LOG(kLmrLogInfo, "EnableStreamType", "EnableStreamId userStreamType:%u, carry:%d", type,
          carry ? 1 : 0);
  const uint8_t byte = static_cast<uint8_t>(type);
  Changes changes;
  {
    std::lock_guard<rtc_thread::RecursiveMutex> guard(lock_);
    // Type 0 is stored as an empty item, so nothing is sent for it even with carry on.
    StoreLocked(kPaddingIdStreamType, 0, &byte, type == 0 ? 0 : 1, &changes);
    carry_[kPaddingIdStreamType] = carry;
  }
  Tell(changes);
}

// Builds the longer packet in work_ and repoints packet at it only at the very end, so a failure
// leaves the caller's packet as it was. On success packet.data stays good only until the next call
// reuses work_.
int32_t RtpPaddingData::AddPaddingDataToPacket(LmrPacket& packet, bool includeItem1) {
  memset(work_, 0, sizeof(work_));
  if (packet.data == nullptr ||
      memcpy_s(work_, sizeof(work_), packet.data, packet.length) != 0) {
    PAD_LOG(kLmrLogError, "AddPaddingDataToPacket", "memcpy_s error");
    return -1;
  }
  std::lock_guard<rtc_thread::RecursiveMutex> guard(lock_);
  uint32_t at = packet.length;
  // The two flag bytes: written now, kept only when an item follows.
  if (sizeof(work_) - at < 2) {
    PAD_LOG(kLmrLogError, "AddPaddingDataToPacket", "memcpy_s error");
    return -1;
  }
  work_[at] = kPaddingFlag0;
  work_[at + 1] = kPaddingFlag1;
  at += 2;
  bool any = false;
  for (int32_t id = 1; id <= kPaddingMaxId; ++id) {
    const Item& item = items_[id];
    if (item.length == 0 || !carry_[id]) continue;
    // Lets the caller leave the user stream id out of chosen packets while the other items still
    // go.
    if (id == kPaddingIdUserStreamId && !includeItem1) continue;
    if (sizeof(work_) - at < 1 ||
        memcpy_s(work_ + at + 1, sizeof(work_) - at - 1, item.data, item.length) != 0) {
      PAD_LOG(kLmrLogError, "AddPaddingDataToPacket", "memcpy_s error");
      return -1;
    }
    work_[at] = static_cast<uint8_t>((id << 4) | item.length);
    at += 1 + item.length;
    any = true;
  }
  // With nothing to carry, packet still points at its own data and the flag bytes stay behind in
  // work_.
  if (!any) return 0;
  if (sizeof(work_) - at < 1) {
    PAD_LOG(kLmrLogError, "AddPaddingDataToPacket", "memcpy_s error");
    return -1;
  }
  // For a 100-byte packet and a one-byte item, at is 104 here, so the count is 5 and the new
  // length 105.
  work_[at] = static_cast<uint8_t>(at + 1 - packet.length);
  ++at;
  work_[0] |= kPaddingBit;
  packet.data = work_;
  packet.length = at;
  return 0;
}

// Accepts exactly eight bytes and leaves *userStreamId untouched on failure.
int32_t RtpPaddingData::AnalyzeStreamId(const uint8_t* data, uint32_t length,
                                        uint64_t* userStreamId) {
  constexpr uint32_t kIdLength = 8;
  if (data == nullptr || userStreamId == nullptr || length != kIdLength) {
    PAD_LOG(kLmrLogError, "AnalyzeStreamId", "length != %d", static_cast<int>(kIdLength));
    return -1;
  }
  uint64_t value = 0;
  for (uint32_t i = 0; i < kIdLength; ++i) value = (value << 8) | data[i];
  *userStreamId = value;
  PAD_LOG(kLmrLogDebug, "AnalyzeStreamId", "analyze userStreamId:%lld",
          static_cast<long long>(value));
  return 0;
}

// Types 0 to 2 are accepted; for a larger one *streamType is not written. Only the first byte is
// read, whatever the length.
int32_t RtpPaddingData::AnalyzeStreamType(const uint8_t* data, uint32_t length,
                                          int32_t* streamType) {
  // An empty item (the type stopped arriving) reads as no type.
  const uint32_t type = (data != nullptr && length > 0) ? data[0] : 0;
  if (streamType == nullptr || type > 2) {
    PAD_LOG(kLmrLogError, "AnalyzeStreamType", "streamType out of range:%u", type);
    return -1;
  }
  *streamType = static_cast<int32_t>(type);
  PAD_LOG(kLmrLogDebug, "AnalyzeStreamType", "analyze streamType:%d len:%u",
          static_cast<int>(type), length);
  return 0;
}

}  // namespace Lumora
