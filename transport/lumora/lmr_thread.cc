#include "transport/lumora/lmr_thread.h"

#include <new>

#include "transport/lumora/lmr_log.h"

namespace Lumora {

namespace {

rtc_thread::ThreadTexts LumoraThreadTexts() {
  rtc_thread::ThreadTexts t;
  t.stackSize = "pthread_attr_setstacksize result=%d";
  t.scope = "pthread_attr_setscope result=%d";
  t.attrPolicy = "set thread attr policy name=%s policy=%d";
  t.createFailed = "pthread_create failed name=%s result=%d ";
  t.handle = "thread(%s: %lx)";
  t.startWaitFailed = "pthread Start wait failed(timeout or error)";
  t.priorityFailed = "setThreadPriority policy failed!";
  t.info = "Thread info: name=%s policy=%d prio=%d minPri=%d maxPri=%d";
  t.attrInfo = "THREAD:Thread with name=%s, attr policy=%d result=%d";
  t.startedNamed = "THREAD:Thread with name:%s started ";
  t.startedUnnamed = "THREAD:Thread without name started";
  t.stoppedNamed = "THREAD:Thread with name:%s stopped";
  t.stoppedUnnamed = "THREAD:Thread without name stopped";
  t.realtimeRefused = "THREAD:real-time scheduling refused name=%s result=%d, default policy used";
  return t;
}

int32_t LumoraLevel(rtc_thread::ThreadLogLevel level) {
  switch (level) {
    case rtc_thread::kThreadLogError: return kLmrLogError;
    case rtc_thread::kThreadLogInfo: return kLmrLogInfo;
    case rtc_thread::kThreadLogDebug: return kLmrLogDebug;
  }
  return kLmrLogDebug;
}

void WriteThreadLine(void*, rtc_thread::ThreadLogLevel level, const char* step, const char* line) {
  LogPrint(LumoraLevel(level), __LINE__, step, "%s", line);
}

}  // namespace

const rtc_thread::ThreadLog* ThreadLinux::Log() {
  static const rtc_thread::ThreadTexts texts = LumoraThreadTexts();
  static const rtc_thread::ThreadLog log = [] {
    rtc_thread::ThreadLog l;
    l.write = &WriteThreadLine;
    l.texts = &texts;
    return l;
  }();
  return &log;
}

ThreadWrapper* ThreadWrapper::CreateThread(ThreadRunFunction runFunction, void* argument,
                                           uint32_t priority, const char* name,
                                           LmrClock* clock) {
  return new (std::nothrow) ThreadLinux(runFunction, argument, priority, name, clock);
}

ThreadLinux::ThreadLinux(ThreadRunFunction runFunction, void* argument, uint32_t priority,
                         const char* name, LmrClock* clock)
    : thread_(runFunction, argument, static_cast<int>(priority), name, Log()),
      clock_(clock != nullptr ? clock : LmrClock::System()) {}

void ThreadLinux::SleepOnClock(void* clock, uint32_t us) {
  static_cast<LmrClock*>(clock)->SleepUs(us);
}

bool ThreadLinux::Stop() {
  rtc_thread::StopPacing pacing;
  pacing.sleepUs = &ThreadLinux::SleepOnClock;
  pacing.context = clock_;
  return thread_.Stop(pacing);
}

}  // namespace Lumora
