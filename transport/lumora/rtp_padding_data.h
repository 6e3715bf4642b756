// Small per-stream items carried in the RTP padding of video packets.
//
// The up stream adds the items to each outgoing RTP packet it is given
// (AddPaddingDataToPacket); the down stream reads them back from every
// received RTP packet (ParseRTPPadding) and is told through a
// PaddingDataChangeNotifyCallback when an item changes. Item 1 is the
// sender's 64-bit user stream id, item 2 its stream type (1 main, 2
// auxiliary).
//
// Wire form, appended to the payload as RTP padding, with the padding bit
// set in the first header byte:
//   0xBE 0xDE, then per item in increasing id order one byte
//   (id << 4 | length) and `length` data bytes, then one byte: the whole
//   padding length including the two leading bytes and itself.
//
// Every operation is thread-safe (one recursive lock). Change callbacks run
// on the thread that parses the packet after that lock is released, with a
// copy of the item, so a callee may take its own locks or call back in;
// deregistering a callback waits for a call of it in flight.
#ifndef TRANSPORT_LUMORA_RTP_PADDING_DATA_H
#define TRANSPORT_LUMORA_RTP_PADDING_DATA_H

#include <cstdint>
#include <mutex>

#include "support/thread/rtc_lock.h"
#include "support/thread/callback_slot.h"
#include "transport/lumora/lmr_interfaces.h"

namespace Lumora {

// Told when a received packet carries a changed item, or stops carrying
// one (then `length` is 0). `data` is valid during the call only.
class PaddingDataChangeNotifyCallback {
 public:
  virtual void PaddingDataChangeNotify(int32_t id, uint32_t rtpTimestamp,
                                       const uint8_t* data, uint32_t length) = 0;
  virtual ~PaddingDataChangeNotifyCallback() = default;
};

constexpr int32_t kPaddingIdUserStreamId = 1;
constexpr int32_t kPaddingIdStreamType = 2;
constexpr int32_t kPaddingMaxId = 15;
constexpr uint32_t kPaddingMaxItemLength = 15;
constexpr uint32_t kPaddingWorkBufferSize = 1500;
constexpr uint8_t kPaddingFlag0 = 0xBE;
constexpr uint8_t kPaddingFlag1 = 0xDE;

class RtpPaddingData {
 public:
  RtpPaddingData();
  RtpPaddingData(const RtpPaddingData&) = delete;
  RtpPaddingData& operator=(const RtpPaddingData&) = delete;

  // Stores item `id` (1..15; `length` 0 clears it) and tells its callback
  // when the value changed.
  void SetPaddingData(int32_t id, uint32_t rtpTimestamp, const uint8_t* data,
                      uint32_t length);
  void RegisterPaddingDataChangeNotifyCallback(int32_t id,
                                               PaddingDataChangeNotifyCallback* callback);
  void DeRegisterPaddingDataChangeNotifyCallback(int32_t id);

  // Reads the items of one received RTP packet; items it does not carry are
  // cleared. 0, or -1 for a malformed padding block (items unchanged).
  int32_t ParseRTPPadding(const uint8_t* packet, uint32_t length);

  // Sending side: the values carried, and whether to carry them.
  void EnableStreamId(uint64_t userStreamId, bool carry);
  void EnableStreamType(uint32_t type, bool carry);

  // Appends the carried items (item 1 only when `includeItem1`) to `packet`.
  // When any is appended, packet.data then points into this object's work
  // buffer (valid until the next call) and packet.length grows; else the
  // packet is left alone. -1 when the packet and block do not fit into
  // 1500 bytes (packet unchanged). Called by one sending thread at a time.
  int32_t AddPaddingDataToPacket(LmrPacket& packet, bool includeItem1);

  // Decoders of the two items as delivered to the change callback.
  int32_t AnalyzeStreamId(const uint8_t* data, uint32_t length, uint64_t* userStreamId);
  int32_t AnalyzeStreamType(const uint8_t* data, uint32_t length, int32_t* streamType);

 private:
  struct Item {
    uint8_t data[kPaddingMaxItemLength];
    uint32_t length;
  };
  // Changes found under the lock, told after it is released (the latest
  // value per item).
  struct Changes {
    bool changed[kPaddingMaxId + 1] = {};
    uint32_t timestamp[kPaddingMaxId + 1] = {};
    Item value[kPaddingMaxId + 1];
  };

  // Checks an item's id, length and data, logging what is wrong.
  static bool CheckItem(int32_t id, const uint8_t* data, uint32_t length);
  // Under lock_: stores the item; true (and recorded in `changes`) when
  // its value changed.
  bool StoreLocked(int32_t id, uint32_t rtpTimestamp, const uint8_t* data, uint32_t length,
                   Changes* changes);
  void Tell(const Changes& changes);

  rtc_thread::RecursiveMutex lock_;
  Item items_[kPaddingMaxId + 1];
  rtc_thread::CallbackSlot<PaddingDataChangeNotifyCallback> callbacks_[kPaddingMaxId + 1];
  bool carry_[kPaddingMaxId + 1];
  uint8_t work_[kPaddingWorkBufferSize];
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_RTP_PADDING_DATA_H
