// CDsRecordCallback: the document-share component's record thread
// ("DsRecordCallback"). It wakes about every 50 ms and, when a producer has
// marked a record block pending, hands the block to the application's
// record callback with the component id 512 (read under the thread object's
// lock, called without it). Nothing in this system fills the block yet, so
// the callback is only called once a producer calls MarkPending.
//
// The thread sleeps on an event that StopTask sets, so a stop ends the
// body within one cycle instead of waiting for it to be cancelled. It
// keeps the conference's time (get_tick_count, real-time waits) unless it
// is handed a clock of its own: tests count wake-ups on a virtual one.
#ifndef DATACONF_DOCSHARE_DS_RECORD_CALLBACK_H
#define DATACONF_DOCSHARE_DS_RECORD_CALLBACK_H

#include <atomic>
#include <cstdint>

#include "dataconf/component_records.h"
#include "dataconf/mcs/mc_thread.h"
#include "platform/os/step_clock.h"

constexpr uint32_t DS_RECORD_PERIOD_MS = 50;
constexpr uint32_t DS_RECORD_MIN_SLEEP_MS = 3;
constexpr uint32_t DS_RECORD_BLOCK_SIZE = 40;
constexpr uint32_t DS_RECORD_STOP_MS = 5000;

class CDsRecordCallback : public MC_Thread {
 public:
  // `clock` (not owned) null: the conference's millisecond tick, and waits
  // on the wake-up event in real time, which a stop cuts short. Another
  // clock is read with NowMs and slept on with SleepUs; its sleeps cannot
  // be cut short, so a stop or wake given before a sleep skips it and one
  // given during it is seen when the sleep returns.
  explicit CDsRecordCallback(platform::os::Clock* clock = nullptr);
  ~CDsRecordCallback() override;

  // 0, or 440000003 when the thread cannot be created.
  uint32_t StartTask();
  // 1 when the body ended within `time_out` ms.
  uint32_t StopTask(uint32_t time_out);
  void SetCallback(ComRecordCallback callback);
  // A producer filled the block: the next cycle delivers it.
  void MarkPending() { m_pending.store(1); }
  uint8_t* Block() { return m_block; }
  bool Running() const { return m_running.load(); }

 protected:
  void thread_run() override;

 private:
  uint32_t NowMs() const;
  // Sleeps `ms`, or less when m_wake is set.
  void Sleep(uint32_t ms);

  platform::os::Clock* m_clock;
  ComRecordCallback m_callback = nullptr;
  uint8_t m_block[DS_RECORD_BLOCK_SIZE];
  MC_Critical_Section m_cs;
  std::atomic<uint8_t> m_pending{0};
  std::atomic<bool> m_quit{false};
  std::atomic<bool> m_running{false};
  MC_Event m_wake;
};

#endif  // DATACONF_DOCSHARE_DS_RECORD_CALLBACK_H
