// The network-adaptation library's thin base layer: bounded copies that log
// their failures, string helpers, recursive mutexes, the millisecond clock,
// local time, random numbers, byte order and the host and user names that the
// RTP CNAME is made of. Every other unit of the library reaches the operating
// system only through these functions.
//
// The clock is injectable: tests install a clock of their own with
// NetATE_UseClock so every timed rule runs on virtual time.
//
// The application's documents directory (used for the optional log files) has
// no platform service on this system: it is taken from the setter
// NetATE_SetDocumentDirPath, or else from the environment variable
// "NETATE_DOCUMENTS_DIR".
#ifndef NETATE_OSBASE_OXE_STRING_H
#define NETATE_OSBASE_OXE_STRING_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>

namespace platform {
namespace os {
class Clock;
}  // namespace os
}  // namespace platform

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NetATE_Mutex NetATE_Mutex;

typedef struct NetATE_LocalTime {
  uint16_t usYear;
  uint16_t usMonth;  // 1..12
  uint16_t usWeekDay;
  uint16_t usDay;
  uint16_t usHour;
  uint16_t usMinute;
  uint16_t usSecond;
  uint16_t usMilliSecond;
} NetATE_LocalTime;

// Bounded copies: count 0 copies nothing and answers 0 (even for a null
// destination); otherwise the securec result. The OXE_ variant and the set and
// move helpers log a failure at level 0 on "NetATE_Net".
int32_t OXE_NETATE_mmcpy(void* dest, int32_t destMax, const void* src, int32_t count);
int32_t NetATE_mmset(void* dest, int32_t destMax, int32_t value, int32_t count);
int32_t NetATE_mmmove(void* dest, int32_t destMax, const void* src, int32_t count);
int32_t NetATE_mmcpy(void* dest, int32_t destMax, const void* src, int32_t count);
int32_t NetATE_strcpy(char* dest, int32_t destMax, const char* src);
int32_t NetATE_strcat(char* dest, int32_t destMax, const char* src);
// count 0 with destMax above 0 writes nothing and answers 0.
int32_t NetATE_strncpy(char* dest, int32_t destMax, const char* src, int32_t count);
int32_t NetATE_strcmp(const char* a, const char* b);
uint32_t NetATE_strlen(const char* text);
// -1 when either text is missing, else strcmp.
int32_t NetATE_NameCmp(const char* a, const char* b);

// size 0 gives null; blocks come from the C heap.
void* NetATE_malloc(uint32_t size);
void NetATE_free(void* block);

// Recursive mutexes. Create answers null when it cannot make one; Destroy
// answers 1 when destroyed and freed, 0 for null or a failed destruction (the
// mutex then stays allocated); Lock/Unlock answer 1 on success, 0 for null or
// failure. Any thread.
NetATE_Mutex* NetATE_MutexCreate(void);
int32_t NetATE_MutexDestroy(NetATE_Mutex* mutex);
int32_t NetATE_MutexLock(NetATE_Mutex* mutex);
int32_t NetATE_MutexUnlock(NetATE_Mutex* mutex);

// The library's only clock: the installed clock's milliseconds, or the
// process clock's while it is virtual, else wall-clock milliseconds
// (seconds * 1000 + microseconds / 1000); truncated to 32 bits.
uint32_t NetATE_GetTimeMs(void);
// Installs `clock` (it must outlive its use; null restores the default).
// Tests only: install before the library's threads read the clock.
void NetATE_UseClock(const platform::os::Clock* clock);

// Local time; nothing is written when it cannot be had (or for null).
void NetATE_GetLocalTime(NetATE_LocalTime* out);
// A 31-bit random number from the system's secure generator (on a virtual
// clock, platform/os/step_clock.h, the low 31 bits of the fixed sequence
// NetATE_XorShiftNext draws from the seed 0x2545F491: a simulated call
// repeats).
uint32_t NetATE_Random(void);
// 1 when the path exists and is readable and writable, else 0.
int32_t NetATE_PathUsable(const char* path);

// The documents directory (see the file comment): 0 with it copied into
// `buffer`, -1 when none is set or its length is not below `size`.
int32_t NetATE_GetDocumentDir(char* buffer, uint32_t size);
// Sets (or with null, clears) the documents directory. Not thread-safe; call
// before the fronts are initialised.
void NetATE_SetDocumentDirPath(const char* path);

// 0 with the host name; otherwise the buffer is emptied and errno returned.
int32_t NetATE_GetHostName(char* buffer, uint32_t size);
// 1 with the user's name and *size = its length + 1; 0 with *size = 0 when it
// does not fit; 0 when the password database has no entry.
int32_t NetATE_GetUserName(char* buffer, uint32_t* size);

uint32_t NetATE_Swap32(uint32_t value);
uint16_t NetATE_Swap16(uint16_t value);
// Reverses `length` bytes in place; fewer than 2 stay as they are.
void NetATE_ReverseBytes(uint8_t* buffer, uint32_t length);
int32_t NetATE_Min(int32_t a, int32_t b);
int32_t NetATE_Max(int32_t a, int32_t b);

// Big-endian field access used by the packers and parsers.
static inline uint16_t NetATE_Read16(const uint8_t* p) {
  return (uint16_t)(((uint32_t)p[0] << 8) | p[1]);
}
static inline uint32_t NetATE_Read32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
static inline void NetATE_Write16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 8);
  p[1] = (uint8_t)v;
}
static inline void NetATE_Write32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

#ifdef __cplusplus
}  // extern "C"
#endif

// The library's one generator of fixed sequences, for what a call
// simulated on a virtual clock draws (sequence and timestamp starts,
// CNAMEs): every run from one seed repeats, wire bytes included. Marsaglia's
// xorshift32 (shifts 13, 17, 5). Each use keeps a state of its own, so
// drawing for one leaves the others' sequences as they were.
//
// One step; a non-zero state never becomes 0.
constexpr uint32_t NetATE_XorShift32(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}
// Moves `state` one step and answers the new value; threads drawing at
// once each get a value of their own, in some order.
uint32_t NetATE_XorShiftNext(std::atomic<uint32_t>* state);

#endif  // NETATE_OSBASE_OXE_STRING_H
