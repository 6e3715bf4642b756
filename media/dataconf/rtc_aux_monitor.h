// CRTCAuxMonitor: watches the data conference's "MAIN" thread while the
// media layer is in a conference and rebuilds the aux side when that thread
// stops answering.
//
// A periodic heartbeat timer registers the block task "AUX_MAIN_THREAD" with
// watchdog manager 4 and sends a heartbeat into the conference; the
// conference answers on "MAIN" with message 5000, which reaches the aux
// manager's ReceiveMsg and clears the task (AuxSendHeartBeat). A task not
// cleared within its interval is reported by the watchdog's check thread to
// AuxMainThreadTimeoutNotify: the application gets sub-code 38 with a copy of
// the report, and when the watchdog asks for it a restart thread leaves and
// rejoins the conference and restores the local and remote shares. At most
// one restart runs at a time; a report during one is logged and skipped.
// The restart thread is joined: by the next restart once it has ended, and
// by JoinRestartThread (the media layer's uninit), which waits for a
// restart still running.
//
// One instance per process, created on first use and never destroyed. The
// timer runs on a timer wheel and the watch on a watchdog that default to the
// process's own; tests hand both of their own (virtual time) before use.
#ifndef MEDIA_DATACONF_RTC_AUX_MONITOR_H
#define MEDIA_DATACONF_RTC_AUX_MONITOR_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "support/commonlib/time_taken/time_taken.h"
#include "support/msg/rel_timer.h"

// The watch key and its watchdog manager.
constexpr const char* kAuxMainThreadKey = "AUX_MAIN_THREAD";
constexpr uint32_t kAuxWatchdogManager = 4;
// The conference's answer to a heartbeat.
constexpr uint32_t kAuxHeartBeatAnswer = 5000;
// The shortest heartbeat and watch intervals (ms).
constexpr uint32_t kAuxHeartBeatMinMs = 5000;
constexpr uint32_t kAuxWatchMinMs = 3000;
// Event 1801 sub-codes of the monitor.
constexpr int32_t kAuxSubCodeStopShare = 36;
constexpr int32_t kAuxSubCodeRestartShare = 37;
constexpr int32_t kAuxSubCodeMainThreadBlocked = 38;

class CRTCAuxMonitor {
 public:
  static CRTCAuxMonitor* GetInstance();
  virtual ~CRTCAuxMonitor();

  // Starts (or restarts) the periodic heartbeat timer: the start's result,
  // or -1 when the timer could not be made.
  int32_t AuxStartHeartBeatTimer();
  // Stops and frees the timer: 0, or the free's result.
  int32_t AuxStopHeartBeatTimer();
  // One heartbeat (the timer's callback, on the timer thread).
  static void AuxSendHeartBeatLoop(void* user);
  // The conference's answer (message 5000, on "MAIN"): clears the watch.
  void AuxSendHeartBeat();
  // The watchdog's report of manager 4 (its check thread).
  static void AuxMainThreadTimeoutNotify(TimeTakenReport* report);
  // Starts the restart thread unless one runs: true when started.
  bool StartReInitAuxThread();
  // Waits until the last restart thread has ended and joins it (at once
  // when none was started). Called from the restart itself (an event
  // handler of the application uninitialising) it only lets the thread go.
  // The caller must hold no lock the restart takes.
  void JoinRestartThread();
  // The restart (run by the restart thread).
  void RestartAuxProc();
  // Leaves, re-initialises, rejoins, negotiates and initialises the session.
  void AuxRejoinConf();

  // Whether a restart is running.
  bool RestartRunning() const { return m_restartRunning.load(); }
  // Whether the heartbeat timer exists.
  bool TimerRunning();

  // Test control: the timer wheel and watchdog to use from now on (null:
  // the process's own). Called while no timer exists.
  void UseForTesting(RelTimerWheel* wheel, TimeTaken* watchdog);
  // Test control: a function run on the restart thread instead of
  // RestartAuxProc (null: RestartAuxProc).
  void SetRestartProcForTesting(void (*proc)());

 protected:
  CRTCAuxMonitor() = default;

 private:
  RelTimerWheel& Wheel();
  TimeTaken& Watchdog();

  // Taken whole by whoever stops it (the loop itself may), so no lock of
  // ours is ever held while the wheel's lock is taken, or the other way.
  std::atomic<QARN_RelTimer*> m_heartBeatTimer{nullptr};
  std::atomic<RelTimerWheel*> m_wheel{nullptr};
  std::atomic<TimeTaken*> m_watchdog{nullptr};
  std::atomic<bool> m_restartRunning{false};
  std::atomic<void (*)()> m_restartProc{nullptr};
  // The last restart's thread, until joined.
  std::mutex m_restartThreadLock;
  std::thread m_restartThread;
};

#endif  // MEDIA_DATACONF_RTC_AUX_MONITOR_H
