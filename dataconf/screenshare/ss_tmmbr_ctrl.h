// Bandwidth recovery of the screen share after a TMMBR cut: once the down
// period ends the rate is kept for two minutes, then raised by a quarter a
// minute until it reaches the limit reported from outside. Every new value
// is posted to the engine adapter's relay on the "NC" server engine.
//
// One process-wide instance driven by one-shot timers of "NC"; the time-outs
// run on that engine's thread. The engine adapter resets the machine
// (Reinit) whenever it is initialised.
#ifndef DATACONF_SCREENSHARE_SS_TMMBR_CTRL_H
#define DATACONF_SCREENSHARE_SS_TMMBR_CTRL_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dataconf/mcs/mc_object.h"

constexpr uint32_t SS_TMMBR_STATE_INIT = 0;
constexpr uint32_t SS_TMMBR_STATE_RISE = 2;
constexpr uint32_t SS_TMMBR_STATE_KEEP = 3;
constexpr uint32_t SS_TMMBR_KEEP_MS = 120000;
constexpr uint32_t SS_TMMBR_RISE_MS = 60000;
// The relay's message type carrying a TMMBR value (the payload is the value).
constexpr uint32_t SS_RELAY_MSG_TMMBR = 6;

// The timer object: an MC_Object whose expiries dispatch to the state
// machine's time-outs. Destroying it cancels its pending timers.
class CTmmbrCtrlTimer : public MC_Object {
 public:
  CTmmbrCtrlTimer() = default;
  void on_schedule(uint32_t id, uint64_t tag, uint32_t cnt) override;
  // Cancels every pending timer and drops the creation reference.
  void Destroy();

  std::atomic<uint32_t> keepTimerId{0};
  std::atomic<uint32_t> riseTimerId{0};
  std::atomic<uint32_t> downTimerId{0};

 protected:
  ~CTmmbrCtrlTimer() override;

 private:
  void CancelAll();
};

class CSsTmmbrCtrlProcQel {
 public:
  // The instance, made (and cleared) on first use; null when memory is short.
  static CSsTmmbrCtrlProcQel* GetInstance();
  // The instance when it exists, without making it.
  static CSsTmmbrCtrlProcQel* PeekInstance();

  // A new timer object and all values cleared.
  void InitData();
  // Cancels the pending timers and starts again from the initial state.
  void Reinit();

  // The state time-outs ("NC" thread).
  void TmmbrDownStateTimeOut();
  void TmmbrKeepStateTimeOut();
  void TmmbrRiseStateTimeOut();
  void EnterTmmbrRiseState();

  uint32_t GetState() const { return m_tmmbrState.load(); }
  uint32_t GetCurrentTmmbr() const { return m_currentTmmbr.load(); }
  CTmmbrCtrlTimer* GetTimer() const { return m_pTmmbrCtrlTimer.load(); }
  // Nothing in the product sets the values from outside yet (the down
  // trigger is a later addition); tests set them here.
  void SetValuesForTesting(uint32_t current, uint32_t external) {
    m_currentTmmbr = current;
    m_tmmbrFromExternal = external;
  }

 private:
  CSsTmmbrCtrlProcQel() = default;
  void ScheduleKeepTimer(uint32_t ms);
  void ScheduleRiseTimer(uint32_t ms);

  // Swapped by Reinit on the adapter's thread, used on "NC": the lock keeps
  // a timer object alive while a time-out schedules on it.
  std::atomic<CTmmbrCtrlTimer*> m_pTmmbrCtrlTimer{nullptr};
  std::mutex m_timerLock;
  std::atomic<uint32_t> m_currentTmmbr{0};
  std::atomic<uint32_t> m_tmmbrFromExternal{0};
  std::atomic<uint32_t> m_tmmbrFromInternal{0};
  std::atomic<uint32_t> m_tmmbrState{SS_TMMBR_STATE_INIT};
};

#endif  // DATACONF_SCREENSHARE_SS_TMMBR_CTRL_H
