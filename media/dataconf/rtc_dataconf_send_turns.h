// DataConfSendTurns: the application's send function of one
// data-conference stream, and the turns of the application's opens and
// closes of that stream.
//
// An open or a close answers the application at once and does its work
// later on the session's queue. Without turns, work that waited there
// undid a later request: an open queued before a close stored the send
// function again when it ran, after the close had returned, and the
// stream sent through it until the close's own queued part ran. So every
// open and close the application makes takes a turn on its own thread; a
// queued open whose turn is no longer the latest stores nothing and opens
// nothing, and a queued close empties nothing (the close emptied the
// function when it was made, and only a later open stores one again). The
// turn is kept under the slot's lock, so a close made while a queued open
// stores the function either comes first (the open finds itself stale) or
// after (it empties what the open stored).
//
// Threads: any. Take* and Clear wait, as a slot's Set does, for calls of
// the function in flight on other threads (not for the caller's own).
#ifndef MEDIA_DATACONF_RTC_DATACONF_SEND_TURNS_H
#define MEDIA_DATACONF_RTC_DATACONF_SEND_TURNS_H

#include <cstdint>

#include "support/thread/callback_slot.h"

// The application's packet send function of the data conference:
// (user value, isRtcp: 0 RTP / 1 RTCP, data, length, reserved 0) -> 0 on
// success.
typedef int32_t (*DataConfSendPktCallback)(uint64_t userValue, uint32_t isRtcp, const uint8_t* data,
                                           uint32_t length, uint32_t reserved);
// The send function's slot: the function and its user value.
using DataConfSendPktSlot =
    rtc_thread::CallbackSlot<int32_t(uint64_t, uint32_t, const uint8_t*, uint32_t, uint32_t), uint64_t>;

class DataConfSendTurns {
 public:
  // An open of the application's: its turn, with `send` stored now (null:
  // left for the open's queued part, StoreIfLatest).
  uint32_t TakeOpenTurn(DataConfSendPktCallback send, uint64_t userValue) {
    uint32_t turn = 0;
    if (send == nullptr) {
      m_slot.UnderLock([&] { turn = ++m_latest; });
      return turn;
    }
    m_slot.SetIf(send, userValue, [&] {
      turn = ++m_latest;
      return true;
    });
    return turn;
  }
  // A close of the application's: a turn, and the function emptied.
  void TakeCloseTurn() {
    m_slot.SetIf(nullptr, 0, [&] {
      ++m_latest;
      return true;
    });
  }
  // The queued part of the open of `turn`: stores `send` when no open or
  // close was made after it, else stores nothing and answers false.
  bool StoreIfLatest(uint32_t turn, DataConfSendPktCallback send, uint64_t userValue) {
    return m_slot.SetIf(send, userValue, [&] { return turn == m_latest; });
  }
  bool IsLatest(uint32_t turn) {
    bool latest = false;
    m_slot.UnderLock([&] { latest = turn == m_latest; });
    return latest;
  }
  // The stream goes (its session is deleted): emptied whatever the turns,
  // and any open still queued finds itself stale.
  void Clear() { TakeCloseTurn(); }

  // Calls `fn(send, userValue)` with no lock held; false without a
  // function.
  template <typename F>
  bool Call(F&& fn) {
    return m_slot.Call(fn);
  }

 private:
  DataConfSendPktSlot m_slot;
  uint32_t m_latest = 0;  // under the slot's lock
};

#endif  // MEDIA_DATACONF_RTC_DATACONF_SEND_TURNS_H
