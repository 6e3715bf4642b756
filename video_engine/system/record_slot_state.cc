/*
 * Stores happen under the lock, so a change cannot slip between a waiter's check of the state and
 * its going to sleep.
 */
#include "video_engine/system/record_slot_state.h"

namespace oxe_engine {

void RecordSlotState::store(int32_t state) {
  std::lock_guard<std::mutex> hold(lock_);
  state_.store(state);
  changed_.notify_all();
}

int32_t RecordSlotState::WaitWhile(int32_t taken) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.Wait(hold, [this, taken] { return state_.load() != taken; });
  return state_.load();
}

}  // namespace oxe_engine
