/*
 * Adapts the shared thread family to this layer: its lines go to the layer's log, and the clock
 * given at creation decides how a stop is paced. StopWaitingForLate builds on ThreadLinux::Stop
 * and repeats it until the loop has ended. A process-wide test bound, when set, replaces the usual
 * real-time limit on either kind of clock.
 */
#include "transport/lumora/lmr_thread.h"

#include <atomic>
#include <new>

#include "transport/lumora/lmr_log.h"

namespace Lumora {

namespace {

// Zero: the thread family's own bound.
std::atomic<uint32_t> g_stopRealMsForTesting{0};

void NoSleep(void*, uint32_t) {}

int32_t LumoraLevel(rtc_thread::ThreadLogLevel level) {
  switch (level) {
    case rtc_thread::kThreadLogError: return kLmrLogError;
    case rtc_thread::kThreadLogInfo: return kLmrLogInfo;
    case rtc_thread::kThreadLogDebug: return kLmrLogDebug;
  }
  // Reached only for a value outside the three cases.
  return kLmrLogDebug;
}

// `step` takes the place of the function name in the prefix, while the line number is the one in
// this function.
void WriteThreadLine(void*, rtc_thread::ThreadLogLevel level, const char* step, const char* line) {
  LogPrint(LumoraLevel(level), __LINE__, step, "%s", line);
}

}  // namespace

const rtc_thread::ThreadLog* ThreadLinux::Log() {
  // Declared before `log`, which keeps its address. Both are initialised once, on the first call,
  // even when threads race.
  static const rtc_thread::ThreadTexts texts = rtc_thread::StandardThreadTexts();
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
                                           platform::os::Clock* clock) {
  return new (std::nothrow) ThreadLinux(runFunction, argument, priority, name, clock);
}

// A null clock becomes the process clock here, so Stop can compare and use clock_ without a null
// check.
ThreadLinux::ThreadLinux(ThreadRunFunction runFunction, void* argument, uint32_t priority,
                         const char* name, platform::os::Clock* clock)
    : thread_(runFunction, argument, static_cast<int>(priority), name, Log()),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {}

void ThreadLinux::SleepOnClock(void* clock, uint32_t us) {
  static_cast<platform::os::Clock*>(clock)->SleepUs(us);
}

bool ThreadLinux::Stop() {
  // On the process clock the stop is bounded in real time: the owner
  // stopping the thread is often the one that would move virtual time.
  if (clock_ == platform::os::Clock::Process()) {
    const uint32_t testBound = g_stopRealMsForTesting.load();
    if (testBound == 0) return thread_.Stop();
    rtc_thread::StopPacing pacing;
    pacing.sleepUs = &NoSleep;
    pacing.leastRealMs = testBound;
    return thread_.Stop(pacing);
  }
  rtc_thread::StopPacing pacing;
  pacing.sleepUs = &ThreadLinux::SleepOnClock;
  pacing.context = clock_;
  // The test bound wins over this object's own stopRealMs_; zero means no test bound is set.
  const uint32_t testBound = g_stopRealMsForTesting.load();
  pacing.leastRealMs = testBound != 0 ? testBound : stopRealMs_;
  return thread_.Stop(pacing);
}

bool StopWaitingForLate(ThreadWrapper* thread, const char* owner) {
  if (thread == nullptr) return true;
  // Done before the check for the calling thread, so a loop stopping itself still ends; waiting
  // there would mean waiting for itself.
  thread->SetNotAlive();
  if (thread->IsCallingThread()) {
    LogPrint(kLmrLogWarning, __LINE__, "StopWaitingForLate",
             "%s thread stopped from its own loop: it ends after this turn", owner);
    return false;
  }
  if (thread->Stop()) return true;
  // Counts the stops that gave up: the first failure logs 1, the next 2. The result stays false
  // even though the loop has ended by then.
  uint32_t bounds = 1;
  do {
    LogPrint(kLmrLogError, __LINE__, "StopWaitingForLate",
             "%s thread late: still running %u stop bound(s) after its stop, waiting for it",
             owner, bounds);
    ++bounds;
  } while (!thread->Stop());
  LogPrint(kLmrLogWarning, __LINE__, "StopWaitingForLate", "%s late thread ended", owner);
  return false;
}

// Zero is raised to 1 because a stored zero means no bound. Nested scopes must end in reverse
// order, as each restores the value it found.
ScopedStopBoundForTesting::ScopedStopBoundForTesting(uint32_t realMs)
    : previous_(g_stopRealMsForTesting.exchange(realMs == 0 ? 1 : realMs)) {}

ScopedStopBoundForTesting::~ScopedStopBoundForTesting() {
  g_stopRealMsForTesting.store(previous_);
}

}  // namespace Lumora
