/*
 * Puts plain C functions over the securec copies, pthread mutexes, clocks, random numbers and host
 * and user lookups, reporting failure through return values. The time query follows a replaceable
 * clock pointer, held in an atomic so that several threads can read it. The documents directory is
 * a static buffer with a flag and no lock. Random numbers take the simulated sequence only when
 * the process clock is virtual; a clock installed for the time query does not switch them.
 */
#include "netate/osbase/oxe_string.h"

#include <errno.h>
#include <pthread.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#include <atomic>
#include <new>

#include "netate/log/netate_log_file.h"
#include "platform/os/secure_random.h"
#include "platform/os/step_clock.h"
#include "support/securec/securec.h"

// Callers hold only its address. It stays at one heap address until destroyed, because a pthread
// mutex must not be copied or moved.
struct NetATE_Mutex {
  pthread_mutex_t mutex;
};

namespace {

std::atomic<const platform::os::Clock*> g_clock{nullptr};
char g_documentDir[512] = {0};
// Tells a stored path, even an empty one, from no path at all; only the latter lets the
// environment variable count.
bool g_documentDirSet = false;

// Pointers are logged as their low 32 bits, as the log lines' formats expect.
uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

extern "C" {

// The zero test comes first so that an empty copy with a null pointer is no error. A negative
// count becomes a huge size_t, which memcpy_s refuses.
int32_t OXE_NETATE_mmcpy(void* dest, int32_t destMax, const void* src, int32_t count) {
  if (count == 0) return 0;
  int32_t ret = memcpy_s(dest, static_cast<size_t>(destMax), src, static_cast<size_t>(count));
  if (ret != 0) {
    NETATE_LOG(NETATE_MOD_NET, 0,
               "!!--error OXE_NetATE_String-NetATE_mmcy(errorNo = %d, dest = %u, destMax = %d, "
               "src = %u, count = %d)",
               ret, Low32(dest), destMax, Low32(src), count);
  }
  return ret;
}

int32_t NetATE_mmset(void* dest, int32_t destMax, int32_t value, int32_t count) {
  if (count == 0) return 0;
  int32_t ret = memset_s(dest, static_cast<size_t>(destMax), value, static_cast<size_t>(count));
  if (ret != 0) {
    NETATE_LOG(NETATE_MOD_NET, 0,
               "!!--error -memset_s(errorNo = %d, dest = %u, destmax = %d, c = %u, count = %d)",
               ret, Low32(dest), destMax, static_cast<uint32_t>(value), count);
  }
  return ret;
}

// Source and destination may overlap, which the RTCP compound packer needs to shift a packet
// within its own buffer.
int32_t NetATE_mmmove(void* dest, int32_t destMax, const void* src, int32_t count) {
  if (count == 0) return 0;
  int32_t ret = memmove_s(dest, static_cast<size_t>(destMax), src, static_cast<size_t>(count));
  if (ret != 0) {
    NETATE_LOG(NETATE_MOD_NET, 0,
               "!!--error OXE_memmove_s(errorNo = %d, dest = %u, destmax = %d, src = %u, count = "
               "%d)",
               ret, Low32(dest), destMax, Low32(src), count);
  }
  return ret;
}

int32_t NetATE_mmcpy(void* dest, int32_t destMax, const void* src, int32_t count) {
  if (count == 0) return 0;
  return memcpy_s(dest, static_cast<size_t>(destMax), src, static_cast<size_t>(count));
}

int32_t NetATE_strcpy(char* dest, int32_t destMax, const char* src) {
  return strcpy_s(dest, static_cast<size_t>(destMax), src);
}

int32_t NetATE_strcat(char* dest, int32_t destMax, const char* src) {
  return strcat_s(dest, static_cast<size_t>(destMax), src);
}

int32_t NetATE_strncpy(char* dest, int32_t destMax, const char* src, int32_t count) {
  if (count == 0 && destMax > 0) return 0;
  return strncpy_s(dest, static_cast<size_t>(destMax), src, static_cast<size_t>(count));
}

int32_t NetATE_strcmp(const char* a, const char* b) { return strcmp(a, b); }

uint32_t NetATE_strlen(const char* text) { return static_cast<uint32_t>(strlen(text)); }

int32_t NetATE_NameCmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return -1;
  return strcmp(a, b);
}

void* NetATE_malloc(uint32_t size) { return size == 0 ? nullptr : malloc(size); }

void NetATE_free(void* block) { free(block); }

NetATE_Mutex* NetATE_MutexCreate(void) {
  NetATE_Mutex* m = new (std::nothrow) NetATE_Mutex;
  if (m == nullptr) return nullptr;
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) {
    delete m;
    return nullptr;
  }
  // The recursive type has to be in the attributes before the mutex is made. If setting it fails,
  // the initialisation is skipped and there is no mutex to destroy.
  int ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
           pthread_mutex_init(&m->mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  if (!ok) {
    delete m;
    return nullptr;
  }
  return m;
}

int32_t NetATE_MutexDestroy(NetATE_Mutex* mutex) {
  // A failed pthread_mutex_destroy, as for a mutex still locked, keeps the block allocated, so the
  // thread holding it can still unlock it.
  if (mutex == nullptr || pthread_mutex_destroy(&mutex->mutex) != 0) return 0;
  delete mutex;
  return 1;
}

int32_t NetATE_MutexLock(NetATE_Mutex* mutex) {
  return mutex != nullptr && pthread_mutex_lock(&mutex->mutex) == 0 ? 1 : 0;
}

int32_t NetATE_MutexUnlock(NetATE_Mutex* mutex) {
  return mutex != nullptr && pthread_mutex_unlock(&mutex->mutex) == 0 ? 1 : 0;
}

uint32_t NetATE_GetTimeMs(void) {
  // Acquire pairs with the release store in NetATE_UseClock, so a thread that sees the pointer
  // also sees the finished clock object.
  const platform::os::Clock* clock = g_clock.load(std::memory_order_acquire);
  if (clock != nullptr) return static_cast<uint32_t>(clock->NowMs());
  if (platform::os::ClockIsVirtual()) {
    return static_cast<uint32_t>(platform::os::ClockNowUs() / 1000);
  }
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // The sum is made in 64 bits and then cut: 1700000000 s gives 1700000000000 ms, answered as
  // 3487918080. The result wraps about every 49.7 days, so intervals need unsigned subtraction.
  return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u +
                               static_cast<uint64_t>(tv.tv_usec) / 1000u);
}

void NetATE_UseClock(const platform::os::Clock* clock) {
  g_clock.store(clock, std::memory_order_release);
}

void NetATE_GetLocalTime(NetATE_LocalTime* out) {
  platform::os::ClockLocalTime t;
  // Asks the process clock; one installed with NetATE_UseClock has no effect here.
  if (out == nullptr || !platform::os::Clock::Process()->LocalTime(&t)) return;
  out->usYear = static_cast<uint16_t>(t.year);
  out->usMonth = static_cast<uint16_t>(t.month);
  out->usWeekDay = static_cast<uint16_t>(t.weekDay);
  out->usDay = static_cast<uint16_t>(t.day);
  out->usHour = static_cast<uint16_t>(t.hour);
  out->usMinute = static_cast<uint16_t>(t.minute);
  out->usSecond = static_cast<uint16_t>(t.second);
  out->usMilliSecond = static_cast<uint16_t>(t.millisecond);
}

uint32_t NetATE_Random(void) {
  uint32_t value = 0;
  if (platform::os::ClockIsVirtual()) {
    // A call simulated on a virtual clock must repeat from its seed: its
    // sequence and timestamp starts come from a fixed sequence (the machine's
    // clock is never virtual in a real call).
    static std::atomic<uint32_t> simulated{0x2545F491u};
    return NetATE_XorShiftNext(&simulated) & 0x7FFFFFFFu;
  }
  if (platform::SecureRandomBytes(&value, sizeof(value)) != 0) {
    // The generator failing leaves a value that is still unpredictable enough
    // for a sequence start but never a fixed constant.
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    // The multiplier is odd, so different microsecond counts give different products modulo 2^32
    // before the seconds are mixed in.
    value = static_cast<uint32_t>(tv.tv_usec) * 2654435761u ^ static_cast<uint32_t>(tv.tv_sec);
  }
  return value & 0x7FFFFFFFu;
}

int32_t NetATE_PathUsable(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  return access(path, R_OK | W_OK) == 0 ? 1 : 0;
}

void NetATE_SetDocumentDirPath(const char* path) {
  // Clearing first means a path of 512 characters or more leaves no directory stored, not a cut
  // one.
  g_documentDirSet = false;
  g_documentDir[0] = '\0';
  if (path != nullptr && strcpy_s(g_documentDir, sizeof(g_documentDir), path) == 0) {
    g_documentDirSet = true;
  }
}

int32_t NetATE_GetDocumentDir(char* buffer, uint32_t size) {
  const char* dir = g_documentDirSet ? g_documentDir : getenv("NETATE_DOCUMENTS_DIR");
  // An empty stored path ends here with -1 instead of falling back to the environment. The
  // terminator needs a byte too: size 16 takes at most 15 characters.
  if (buffer == nullptr || dir == nullptr || dir[0] == '\0' || strlen(dir) >= size) return -1;
  return strcpy_s(buffer, size, dir) == 0 ? 0 : -1;
}

int32_t NetATE_GetHostName(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return EINVAL;
  if (gethostname(buffer, size) != 0) {
    int32_t err = errno;
    buffer[0] = '\0';
    return err;
  }
  // gethostname may leave a cut name without a terminator, so the last byte is forced to zero.
  buffer[size - 1] = '\0';
  return 0;
}

int32_t NetATE_GetUserName(char* buffer, uint32_t* size) {
  if (buffer == nullptr || size == nullptr) return 0;
  struct passwd entry;
  struct passwd* found = nullptr;
  char scratch[1024];
  // The name found points into scratch, so it must be copied out before the function returns.
  if (getpwuid_r(getuid(), &entry, scratch, sizeof(scratch), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr) {
    return 0;
  }
  uint32_t length = static_cast<uint32_t>(strlen(found->pw_name));
  if (length + 1 > *size) {
    *size = 0;
    return 0;
  }
  memcpy_s(buffer, *size, found->pw_name, length + 1);
  *size = length + 1;
  return 1;
}

uint32_t NetATE_Swap32(uint32_t value) { return __builtin_bswap32(value); }

uint16_t NetATE_Swap16(uint16_t value) { return __builtin_bswap16(value); }

void NetATE_ReverseBytes(uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr || length < 2) return;
  for (uint32_t i = 0, j = length - 1; i < j; ++i, --j) {
    uint8_t t = buffer[i];
    buffer[i] = buffer[j];
    buffer[j] = t;
  }
}

int32_t NetATE_Min(int32_t a, int32_t b) { return a < b ? a : b; }

int32_t NetATE_Max(int32_t a, int32_t b) { return a > b ? a : b; }

}  // extern "C"

uint32_t NetATE_XorShiftNext(std::atomic<uint32_t>* state) {
  uint32_t x = state->load();
  // A failed exchange reloads x with the current state, and the step is worked out again. After
  // success x still holds the old state, so the step below gives the value stored.
  while (!state->compare_exchange_weak(x, NetATE_XorShift32(x))) {
  }
  return NetATE_XorShift32(x);
}
