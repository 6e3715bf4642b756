/*
 * Carries the engine's locks, events, threads, time, files and memory over to pthreads, the C
 * library and the securec functions, turning failures into plain return codes or null. A thread
 * starts through a small heap record that the new thread takes over, after which it applies its
 * own scheduling and runs the caller's function. Events pair a state word with a mutex and a
 * condition, and their waits run on the platform's process clock. Ticks and local time come from
 * one replaceable clock pointer that is shared by all threads. Some failures are reported through
 * the engine log, which is itself built on this layer.
 */
#include "audio_engine/utility/oxe_os.h"

#include <errno.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "audio_engine/utility/oxe_log.h"
#include "platform/os/step_clock.h"
#include "support/securec/securec.h"
#include "support/thread/rtc_thread.h"

struct OXE_OS_CriticalSection {
  pthread_mutex_t mutex;
};

// Once the event is created, state, waiters and handOvers are used only with the mutex held, which
// keeps a set and a wait from missing each other.
struct OXE_OS_Event {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  uint32_t state;
  // A Set that wakes a sleeping waiter is a hand-over it holds until it
  // waits again (the step driver waits for it).
  int32_t waiters = 0;
  platform::os::HandOverCount handOvers;
};

namespace {

// The size includes the terminator, so at most 63 bytes of a name are kept.
constexpr size_t kThreadNameMax = 64;
// Linux keeps 15 bytes of a thread's name plus the terminator.
constexpr size_t kKernelThreadName = 15;

// Each thread has its own buffer, so naming and reading a name need no lock.
thread_local char t_threadName[kThreadNameMax] = {0};

// Null selects the default clock. The pointer is not owned here and is atomic because engine
// threads may read it while it is being replaced.
std::atomic<const platform::os::Clock*> g_clock{nullptr};
std::atomic<bool> g_realtimeRefusalLogged{false};

// On false nothing is left for the caller to destroy. The attribute object can go as soon as the
// mutex is initialised, since the mutex keeps no reference to it.
bool InitRecursiveMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) {
    return false;
  }
  bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
            pthread_mutex_init(mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  return ok;
}

// A condition measures its absolute deadlines on the real-time clock by default, so the monotonic
// clock has to be chosen before pthread_cond_init.
bool InitMonotonicCond(pthread_cond_t* cond) {
  pthread_condattr_t attr;
  if (pthread_condattr_init(&attr) != 0) {
    return false;
  }
  bool ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 &&
            pthread_cond_init(cond, &attr) == 0;
  pthread_condattr_destroy(&attr);
  return ok;
}

// Attributes shared by every engine thread: its stack and system scope.
// The scheduling is applied by the new thread itself (EngineThreadStart).
bool MakeThreadAttr(pthread_attr_t* attr) {
  if (pthread_attr_init(attr) != 0) {
    return false;
  }
  if (pthread_attr_setstacksize(attr, OXE_OS_THREAD_STACK_SIZE) != 0 ||
      pthread_attr_setscope(attr, PTHREAD_SCOPE_SYSTEM) != 0) {
    // The caller destroys the attributes only after a true result, so a partial set-up is undone
    // here.
    pthread_attr_destroy(attr);
    return false;
  }
  return true;
}

// What a new engine thread runs before its function.
struct EngineThreadStart {
  OXE_OS_ThreadFunc func;
  void* arg;
  // The priority as requested, not yet clamped; the new thread has it clamped when it applies its
  // scheduling.
  int32_t priority;
};

void* EngineThreadMain(void* param) {
  // The new thread owns the heap record. It copies it to its stack and frees it first, so nothing
  // remains to clean up however long the function runs.
  EngineThreadStart start = *static_cast<EngineThreadStart*>(param);
  delete static_cast<EngineThreadStart*>(param);
  // SCHED_RR at the clamped priority, or the default policy where real-time
  // scheduling is a privilege the process lacks: the engine still runs,
  // only with ordinary scheduling.
  const rtc_thread::Scheduling s = rtc_thread::ScheduleCallingThread(SCHED_RR, start.priority);
  // The order matters: the flag is touched only after a refusal, and exchange lets just one of
  // several refused threads see false and go on to the log call.
  if (s.realtimeRefused && !g_realtimeRefusalLogged.exchange(true)) {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO_KEY,
            "OXE_OS_Thread_Create SCHED_RR priority %d refused (errno %d), default policy "
            "used",
            OXE_OS_ClampPriority(SCHED_RR, start.priority), s.refusal);
  }
  return start.func(start.arg);
}

// The engine clock when none is installed: the process clock on virtual
// time; otherwise the wall clock, which the network adaptation's arrival
// stamps (NetATE_GetTimeMs) share, so the jitter buffer's waits subtract
// readings of one clock.
class EngineClock : public platform::os::Clock {
 public:
  // The choice is made on every reading, so a change to virtual time is followed at once. The
  // seconds are widened before the multiplication: 2 s and 500 us give 2000500.
  int64_t NowUs() const override {
    if (platform::os::ClockIsVirtual()) return platform::os::ClockNowUs();
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
  }
};

const platform::os::Clock* EngineClockInUse() {
  // The pointer is loaded once, so the null test and the returned value agree even if
  // OXE_OS_UseClock runs in between.
  const platform::os::Clock* clock = g_clock.load();
  if (clock != nullptr) return clock;
  // Initialising a local static is thread-safe, and leaving the object alive lets threads that
  // still run during process exit read the time.
  static EngineClock* engineClock = new EngineClock();  // never destroyed
  return engineClock;
}

}  // namespace

// ---------------------------------------------------------------- locks ----

OXE_OS_CriticalSection* OXE_OS_CriticalSection_Create(void) {
  auto* lock = new (std::nothrow) OXE_OS_CriticalSection;
  if (lock == nullptr) {
    return nullptr;
  }
  if (!InitRecursiveMutex(&lock->mutex)) {
    delete lock;
    return nullptr;
  }
  return lock;
}

int32_t OXE_OS_CriticalSection_Destroy(OXE_OS_CriticalSection* lock) {
  // A failed destroy, for example of a mutex that is still locked, keeps the block so that its
  // holder does not unlock freed memory.
  if (lock == nullptr || pthread_mutex_destroy(&lock->mutex) != 0) {
    return 0;
  }
  delete lock;
  return 1;
}

int32_t OXE_OS_CriticalSection_Enter(OXE_OS_CriticalSection* lock) {
  return (lock != nullptr && pthread_mutex_lock(&lock->mutex) == 0) ? 1 : 0;
}

int32_t OXE_OS_CriticalSection_TryEnter(OXE_OS_CriticalSection* lock) {
  // Because the mutex is recursive, this also succeeds for the thread that already holds it, and
  // that success needs its own Leave.
  return (lock != nullptr && pthread_mutex_trylock(&lock->mutex) == 0) ? 1 : 0;
}

int32_t OXE_OS_CriticalSection_Leave(OXE_OS_CriticalSection* lock) {
  if (lock == nullptr) {
    return 0;
  }
  // Undoes one Enter: a thread that entered twice must leave twice before another thread can get
  // in.
  pthread_mutex_unlock(&lock->mutex);
  return 1;
}

// --------------------------------------------------------------- events ----

OXE_OS_Event* OXE_OS_Event_Create(uint32_t initial) {
  auto* event = new (std::nothrow) OXE_OS_Event;
  if (event == nullptr) {
    return nullptr;
  }
  if (pthread_mutex_init(&event->mutex, nullptr) != 0) {
    delete event;
    return nullptr;
  }
  if (!InitMonotonicCond(&event->cond)) {
    // Each failure path releases exactly what was set up before it, here the mutex and then the
    // block.
    pthread_mutex_destroy(&event->mutex);
    delete event;
    return nullptr;
  }
  // An initial value that differs from a waiter's reset value acts as a signal already given: with
  // initial 1 and reset 0 the first wait does not sleep.
  event->state = initial;
  return event;
}

namespace {

// Waits, with the event's mutex held, while the state equals `reset`, at
// most until `deadlineUs` on the process clock.
void WaitOnClock(OXE_OS_Event* event, uint32_t reset, int64_t deadlineUs) {
  // The lambda captures nothing so that it can be passed as a plain function; the event and the
  // reset value reach it through this struct.
  struct Changed {
    OXE_OS_Event* event;
    uint32_t reset;
  } changed{event, reset};
  // Raised and lowered under the mutex, so a Set that gets the mutex during the wait sees a count
  // above zero.
  ++event->waiters;
  platform::os::ClockWaitUntilUs(
      &event->mutex, &event->cond, deadlineUs,
      [](void* p) {
        const Changed* c = static_cast<const Changed*>(p);
        // The test is against the caller's reset value, not zero, so a wake-up that finds the
        // state unchanged does not count as a signal.
        return c->event->state != c->reset;
      },
      &changed);
  --event->waiters;
  platform::os::HoldHandOvers(event->handOvers.Take());
}

}  // namespace

int32_t OXE_OS_Event_Set(OXE_OS_Event* event, uint32_t bits) {
  if (event == nullptr || pthread_mutex_lock(&event->mutex) != 0) {
    return 0;
  }
  // Bits from several sets merge: setting 1 and then 2 before the waiter runs hands it 3 in a
  // single wait. Bits that leave the state equal to the reset value do not end a wait.
  event->state |= bits;
  // Recorded before the mutex is released, so the woken thread finds the hand-over when it takes
  // the count.
  if (event->waiters > 0) event->handOvers.Posted();
  int rc = pthread_cond_signal(&event->cond);
  pthread_mutex_unlock(&event->mutex);
  return rc == 0 ? 1 : 0;
}

int32_t OXE_OS_Event_Wait(OXE_OS_Event* event, uint32_t* out, uint32_t reset) {
  if (event == nullptr || out == nullptr) {
    return 0;
  }
  if (pthread_mutex_lock(&event->mutex) != 0) {
    return 0;
  }
  WaitOnClock(event, reset, platform::os::kClockNoDeadline);
  *out = event->state;
  // Reading and resetting happen under the same lock as Set, so a bit set by another thread is
  // either in *out or kept for the next wait.
  event->state = reset;
  pthread_mutex_unlock(&event->mutex);
  return 0;
}

int32_t OXE_OS_Event_TimedWait(OXE_OS_Event* event, uint32_t* out, uint32_t reset,
                               uint32_t ms) {
  if (event == nullptr || out == nullptr) {
    return 0;
  }
  // On the process clock: in step mode the engine's periods (the process,
  // send and quality-monitor threads) follow virtual time.
  const int64_t deadline = platform::os::ClockDeadlineAfterMs(ms);
  // The deadline is already fixed, so time spent getting the mutex counts against `ms`.
  if (pthread_mutex_lock(&event->mutex) != 0) {
    return 0;
  }
  WaitOnClock(event, reset, deadline);
  // The outcome is judged from the state word, before it is reset below. A set that arrives just
  // as the deadline passes therefore still counts as a signal.
  const int32_t result = event->state == reset ? 1 : 0;
  *out = event->state;
  event->state = reset;
  pthread_mutex_unlock(&event->mutex);
  return result;
}

// The caller must first make sure that no thread still waits on the event or is about to set it.
int32_t OXE_OS_Event_Destroy(OXE_OS_Event* event) {
  if (event == nullptr) {
    return 0;
  }
  if (pthread_cond_destroy(&event->cond) != 0 || pthread_mutex_destroy(&event->mutex) != 0) {
    return 0;
  }
  delete event;
  return 1;
}

void OXE_OS_TimeAddMs(struct timespec* deadline, uint32_t ms) {
  if (deadline == nullptr) {
    return;
  }
  // Whole seconds and the remainder are added separately: 1.9 s plus 1250 ms gives 2 s and
  // 1150000000 ns, which carries to 3 s and 150000000 ns. One carry is enough as long as tv_nsec
  // was below 1000000000 on entry.
  deadline->tv_sec += static_cast<time_t>(ms / 1000u);
  deadline->tv_nsec += static_cast<long>(ms % 1000u) * 1000000L;
  if (deadline->tv_nsec >= 1000000000L) {
    deadline->tv_sec += 1;
    deadline->tv_nsec -= 1000000000L;
  }
}

// -------------------------------------------------------------- threads ----

int32_t OXE_OS_ThreadPriLow(void) { return sched_get_priority_min(SCHED_RR) + 1; }

int32_t OXE_OS_ClampPriority(int32_t policy, int32_t priority) {
  return rtc_thread::ClampPriority(policy, priority);
}

int32_t OXE_OS_Thread_Create(OXE_OS_ThreadFunc func, void* arg, int32_t priority,
                             OXE_OS_ThreadHandle* out) {
  if (func == nullptr) {
    return 0;
  }
  // The record lives on the heap because the new thread may read it after this call has returned.
  EngineThreadStart* start = new (std::nothrow) EngineThreadStart{func, arg, priority};
  if (start == nullptr) {
    return 0;
  }
  pthread_t thread;
  pthread_attr_t attr;
  if (!MakeThreadAttr(&attr)) {
    delete start;
    return 0;
  }
  const int rc = pthread_create(&thread, &attr, &EngineThreadMain, start);
  pthread_attr_destroy(&attr);
  // Ownership of the record passes to the thread on success, so it may be deleted here only when
  // no thread was started.
  if (rc != 0) {
    delete start;
    return 0;
  }
  // The thread may already be running before *out is stored, so its function should get its own
  // handle from OXE_OS_Thread_Self.
  if (out != nullptr) {
    *out = thread;
  }
  return 1;
}

int32_t OXE_OS_Thread_Join(OXE_OS_ThreadHandle handle) {
  // Blocks until the thread's function has returned and discards its result. A handle may be
  // joined only once.
  pthread_join(handle, nullptr);
  return 1;
}

int32_t OXE_OS_Thread_Close(OXE_OS_ThreadHandle /*handle*/) { return 1; }

void OXE_OS_Thread_Exit(void) {}

int32_t OXE_OS_Thread_SetName(OXE_OS_ThreadHandle /*handle*/, const char* name) {
  if (name == nullptr) {
    return -1;
  }
  // Stopping at 63 bytes leaves room for the terminator in the thread's buffer.
  size_t length = strnlen(name, kThreadNameMax - 1);
  memcpy(t_threadName, name, length);
  t_threadName[length] = '\0';
  char kernelName[kKernelThreadName + 1];
  // A 20-byte name is kept whole for OXE_OS_Thread_GetName but cut to 15 bytes here, because
  // pthread_setname_np rejects a longer name instead of shortening it.
  size_t kernelLength = length < kKernelThreadName ? length : kKernelThreadName;
  memcpy(kernelName, name, kernelLength);
  kernelName[kernelLength] = '\0';
  // The full name is already stored at this point, so it stays readable even when the kernel
  // refuses its copy.
  return pthread_setname_np(pthread_self(), kernelName) == 0 ? 0 : -1;
}

// The pointer leads into the calling thread's own buffer: it is valid until that thread ends, and
// its text changes with the next OXE_OS_Thread_SetName.
const char* OXE_OS_Thread_GetName(void) { return t_threadName; }

OXE_OS_ThreadHandle OXE_OS_Thread_Self(void) { return pthread_self(); }

int32_t OXE_OS_Thread_SetPriority(OXE_OS_ThreadHandle handle, int32_t priority) {
  int policy = 0;
  sched_param param;
  if (pthread_getschedparam(handle, &policy, &param) != 0) {
    return 0;
  }
  // The policy is read first because the valid range depends on it: under Linux's default policy
  // the range is 0 to 0, so any request becomes 0.
  param.sched_priority = OXE_OS_ClampPriority(policy, priority);
  return pthread_setschedparam(handle, policy, &param) == 0 ? 1 : 0;
}

int32_t OXE_OS_Thread_SetPolicy(OXE_OS_ThreadHandle handle, int32_t policy) {
  int current = 0;
  sched_param param;
  if (pthread_getschedparam(handle, &current, &param) != 0) {
    return 0;
  }
  // The old priority may lie outside the new policy's range. Going from the default policy to
  // SCHED_RR on Linux raises 0 to 1; without the clamp the call would be rejected.
  param.sched_priority = OXE_OS_ClampPriority(policy, param.sched_priority);
  return pthread_setschedparam(handle, policy, &param) == 0 ? 1 : 0;
}

// Sleeps in real time, unlike the event waits, which follow the process clock.
void OXE_OS_Sleep(uint32_t ms) { usleep(static_cast<useconds_t>(ms) * 1000u); }

// ----------------------------------------------------------------- time ----

void OXE_OS_UseClock(const platform::os::Clock* clock) { g_clock.store(clock); }

// The cast keeps the low 32 bits, so callers should compare ticks by unsigned subtraction: from
// 4294967290 to 4 is 10 ms, across the wrap.
uint32_t OXE_OS_GetTickMs(void) { return static_cast<uint32_t>(EngineClockInUse()->NowMs()); }

void OXE_OS_GetLocalTime(OXE_OS_LocalTime* out) {
  platform::os::ClockLocalTime local;
  if (out == nullptr || !EngineClockInUse()->LocalTime(&local)) {
    return;
  }
  // Copying starts only after the conversion has succeeded, so the caller never gets a half-filled
  // time.
  out->uiYear = local.year;
  out->uiMonth = local.month;
  out->uiWeekDay = local.weekDay;
  out->uiDay = local.day;
  out->uiHour = local.hour;
  out->uiMinute = local.minute;
  out->uiSecond = local.second;
  out->uiMilliSecond = local.millisecond;
}

// ---------------------------------------------------------------- files ----

FILE* OXE_OS_FileOpen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    return nullptr;
  }
  const char* slash = strrchr(path, '/');
  // A bare file name is refused instead of being opened in the working directory.
  if (slash == nullptr) {
    return nullptr;
  }
  size_t dirLength = static_cast<size_t>(slash - path);
  // At most 258 bytes pass, which fit `dir` with their terminator. For "/tmp/logs/a.txt" the
  // length is 9 and the directory is "/tmp/logs".
  if (dirLength >= 259) {
    return nullptr;
  }
  char dir[260];
  memcpy(dir, path, dirLength);
  dir[dirLength] = '\0';
  char resolved[PATH_MAX];
  // realpath follows symbolic links and fails when a component is missing. Its result serves only
  // the directory check; the file is opened by the path as given.
  if (realpath(dir, resolved) == nullptr) {
    return nullptr;
  }
  struct stat info;
  if (stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) {
    return nullptr;
  }
  return fopen(path, mode);
}

// The file wrappers answer a null stream with the failure value of the function they wrap. For the
// flush this matters doubly, since fflush(nullptr) would flush every open output stream.
int32_t OXE_OS_FileClose(FILE* file) { return file == nullptr ? EOF : fclose(file); }
int32_t OXE_OS_FileFlush(FILE* file) { return file == nullptr ? EOF : fflush(file); }
int32_t OXE_OS_FilePuts(const char* text, FILE* file) {
  return (text == nullptr || file == nullptr) ? EOF : fputs(text, file);
}
size_t OXE_OS_FileRead(void* buffer, size_t size, size_t count, FILE* file) {
  return (buffer == nullptr || file == nullptr) ? 0 : fread(buffer, size, count, file);
}
size_t OXE_OS_FileWrite(const void* buffer, size_t size, size_t count, FILE* file) {
  return (buffer == nullptr || file == nullptr) ? 0 : fwrite(buffer, size, count, file);
}
int32_t OXE_OS_FileSeek(FILE* file, long offset, int32_t whence) {
  return file == nullptr ? -1 : fseek(file, offset, whence);
}
long OXE_OS_FileTell(FILE* file) { return file == nullptr ? -1L : ftell(file); }

int32_t OXE_OS_FileAccessible(const char* path) {
  return (path != nullptr && access(path, R_OK | W_OK) == 0) ? 1 : 0;
}

int32_t OXE_OS_FileRemove(const char* path) {
  return (path != nullptr && remove(path) == 0) ? 1 : 0;
}

int32_t OXE_OS_FileRename(const char* from, const char* to) {
  return (from != nullptr && to != nullptr && rename(from, to) == 0) ? 1 : 0;
}

int32_t OXE_OS_GetCurrentModuleFileName(char* out, uint32_t size) {
  if (out == nullptr || size == 0) {
    return -1;
  }
  // A process on this platform has no documents directory of its own: use
  // the temporary directory rather than litter the user's home.
  const char* base = getenv("TMPDIR");
  if (base == nullptr || base[0] == '\0' || access(base, R_OK | W_OK) != 0) {
    base = "/tmp";
  }
  size_t length = strlen(base);
  // The terminator needs a byte too: "/tmp" requires a size of at least 5. No trailing '/' is
  // added.
  if (length >= size) {
    return -1;
  }
  return strcpy_s(out, size, base) == EOK ? 0 : -1;
}

// ------------------------------------------------------ memory, strings ----

void* OXE_OS_Malloc(size_t size) {
  if (size == 0) {
    return nullptr;
  }
  // Failure gives null instead of an exception. The block must go back through OXE_OS_Free, not
  // the C library's free.
  return ::operator new(size, std::nothrow);
}

void* OXE_OS_Calloc(size_t size) {
  void* block = OXE_OS_Malloc(size);
  if (block != nullptr) {
    memset(block, 0, size);
  }
  return block;
}

void OXE_OS_Free(void* pointer) {
  if (pointer != nullptr) {
    ::operator delete(pointer);
  }
}

int32_t OXE_OS_MemCpy(void* dest, size_t destMax, const void* src, size_t count) {
  // Returning before memcpy_s means the pointers and destMax are not checked when there is nothing
  // to copy.
  if (count == 0) {
    return 0;
  }
  return memcpy_s(dest, destMax, src, count);
}

int32_t OXE_mmset(void* dest, size_t destMax, int32_t value, size_t count) {
  if (count == 0) {
    return 0;
  }
  int32_t rc = memset_s(dest, destMax, value, count);
  if (rc != EOK) {
    OXE_LOG(OXE_LOG_CONF, OXE_LOG_ERR,
            "!!--error -memset_s(errorNo = %d, destmax = %d, c = %d, count = %d)", rc,
            static_cast<int>(destMax), value, static_cast<int>(count));
  }
  return rc;
}

int32_t OXE_mmmove(void* dest, size_t destMax, const void* src, size_t count) {
  if (count == 0) {
    return 0;
  }
  int32_t rc = memmove_s(dest, destMax, src, count);
  if (rc != EOK) {
    OXE_LOG(OXE_LOG_CONF, OXE_LOG_ERR,
            "!!--error OXE_memmove_s(errorNo = %d, destmax = %d, count = %d)", rc,
            static_cast<int>(destMax), static_cast<int>(count));
  }
  return rc;
}

int32_t OXE_memcpy_plc(void* dest, size_t destMax, const void* src, size_t count) {
  if (count == 0) {
    return 0;
  }
  void* temp = OXE_OS_Malloc(count);
  if (temp == nullptr) {
    OXE_LOG(OXE_LOG_CONF, OXE_LOG_ERR, "!!--error OXE_String-OXE_malloc");
    return 0;
  }
  // The source is read completely before the destination is written, so moving 4 bytes from offset
  // 0 to offset 2 of one buffer works, whereas memcpy_s rejects overlapping ranges.
  int32_t rc = memcpy_s(temp, count, src, count);
  if (rc == EOK) {
    rc = memcpy_s(dest, destMax, temp, count);
  }
  // Freed before the result is examined, so success and failure both release it.
  OXE_OS_Free(temp);
  if (rc != EOK) {
    OXE_LOG(OXE_LOG_CONF, OXE_LOG_ERR, "!!--error OXE_String-OXE_memcpy_plc(errorNo = %d)", rc);
  }
  return rc;
}

int32_t OXE_OS_StrCpy(char* dest, size_t destMax, const char* src) {
  return strcpy_s(dest, destMax, src);
}

int32_t OXE_OS_StrNCpy(char* dest, size_t destMax, const char* src, size_t count) {
  // A zero count leaves `dest` untouched; not even a terminator is written.
  if (count == 0) {
    return 0;
  }
  return strncpy_s(dest, destMax, src, count);
}

int32_t OXE_OS_StrCat(char* dest, size_t destMax, const char* src) {
  return strcat_s(dest, destMax, src);
}

// Both strings must be non-null, as strcmp requires; only OXE_OS_StrLen accepts null.
int32_t OXE_OS_StrCmp(const char* a, const char* b) { return strcmp(a, b); }

int32_t OXE_OS_StrNCmp(const char* a, const char* b, size_t count) {
  return strncmp(a, b, count);
}

size_t OXE_OS_StrLen(const char* text) { return text == nullptr ? 0 : strlen(text); }

char* OXE_OS_UIntToStr(uint32_t value, char* buffer, int32_t radix) {
  if (buffer == nullptr) {
    return nullptr;
  }
  const char* format = nullptr;
  if (radix == 10) {
    format = "%u";
  } else if (radix == 16) {
    format = "%x";
  } else {
    return nullptr;
  }
  // The size is fixed, so the caller's buffer must really hold 20 bytes. The longest result,
  // "4294967295", takes 11 with its terminator; 255 gives "255" or "ff".
  if (snprintf_s(buffer, 20, 19, format, value) < 0) {
    return nullptr;
  }
  return buffer;
}

// ---------------------------------------------------------------- misc -----

uint32_t OXE_OS_SetValue(uint32_t* word, uint32_t value) {
  if (word == nullptr) {
    return 0;
  }
  // A plain read followed by a plain write, not an atomic exchange: threads that share the word
  // need their own lock.
  uint32_t previous = *word;
  *word = value;
  return previous;
}

// Draws from the process-wide random() sequence, so a srandom call anywhere in the process
// determines the values.
uint32_t OXE_OS_Random(void) { return static_cast<uint32_t>(random()) & 0x7FFFFFFFu; }

int32_t OXE_OS_IsArm64(void) {
  struct utsname name;
  if (uname(&name) != 0) {
    return 0;
  }
  // Linux reports "aarch64" and Apple systems "arm64". The answer describes the running kernel,
  // not the instruction set this code was built for.
  return (strcmp(name.machine, "aarch64") == 0 || strcmp(name.machine, "arm64") == 0) ? 1 : 0;
}

// Reverses the byte order whatever the host's own order is: 0x11223344 becomes 0x44332211, and a
// second swap restores it.
uint32_t OXE_OS_Swap32(uint32_t value) { return __builtin_bswap32(value); }
