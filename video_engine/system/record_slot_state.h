// The state word of a recording slot the engine shares with a reader
// outside it (the encoder object's encoded-frame recorder, the coding
// module's receive recorder). The reader takes the slot by setting the
// state it reads under and gives it back by setting another; the engine's
// writer, finding the slot taken, waits for that change rather than
// looking again every few milliseconds. Every store wakes such a waiter.
//
// The word reads and compares like the int32_t it stands for, so both
// sides keep writing `slot.state = kFree`.
#ifndef VIDEO_ENGINE_SYSTEM_RECORD_SLOT_STATE_H
#define VIDEO_ENGINE_SYSTEM_RECORD_SLOT_STATE_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/os/step_clock.h"

namespace oxe_engine {

class RecordSlotState {
 public:
  explicit RecordSlotState(int32_t initial = 0) : state_(initial) {}
  RecordSlotState(const RecordSlotState&) = delete;
  RecordSlotState& operator=(const RecordSlotState&) = delete;

  int32_t load() const { return state_.load(); }
  operator int32_t() const { return load(); }
  // Any thread; wakes a writer waiting in WaitWhile.
  void store(int32_t state);
  RecordSlotState& operator=(int32_t state) {
    store(state);
    return *this;
  }
  // Blocks until the state is no longer `taken` (on the process clock's
  // waits, so a step driver sees the writer blocked rather than busy).
  // Answers the state it found.
  int32_t WaitWhile(int32_t taken);

 private:
  std::atomic<int32_t> state_;
  std::mutex lock_;
  platform::os::ClockCondition changed_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_RECORD_SLOT_STATE_H
