// The audio engine's only door to the operating system: recursive locks,
// events, threads, time, files, memory and bounded string copies.
//
// Everything above this layer (pools, log files, the run loop, the interface)
// relies on the behaviour fixed here: every engine thread gets a 2 MiB stack,
// system contention scope and the SCHED_RR policy with a priority clamped into
// the policy's range; events keep their signals in a state word so that a set
// given while nobody waits is not lost; memory and string copies go through
// the bounded functions of support/securec and log their failures.
//
// Linux facts absorbed here rather than by the callers:
// - An unprivileged process may be refused SCHED_RR. The thread is then started
//   with the default policy; the refusal is logged once per process and the
//   start never fails because of it.
// - Kernel thread names hold 15 bytes. The name is cut for the kernel; the full
//   name stays readable through OXE_OS_Thread_GetName for log lines.
// - Timed waits measure their deadline on the monotonic clock, so a step of the
//   wall clock can neither stretch nor cut a wait.
//
// Time is injectable: OXE_OS_UseClock replaces the engine clock (milliseconds)
// and the local time for everything above, so tests run on virtual time.
#ifndef AUDIO_ENGINE_UTILITY_OXE_OS_H
#define AUDIO_ENGINE_UTILITY_OXE_OS_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------- locks ----

// A recursive mutex in its own heap block.
typedef struct OXE_OS_CriticalSection OXE_OS_CriticalSection;

// A new unlocked recursive mutex, or null when allocation or set-up fails.
OXE_OS_CriticalSection* OXE_OS_CriticalSection_Create(void);
// 1 when destroyed and freed; 0 for null or a failed destroy (block kept).
int32_t OXE_OS_CriticalSection_Destroy(OXE_OS_CriticalSection* lock);
// 1 when locked; 0 for a null lock or a lock failure. Recursive.
int32_t OXE_OS_CriticalSection_Enter(OXE_OS_CriticalSection* lock);
// 1 when acquired without waiting; 0 otherwise.
int32_t OXE_OS_CriticalSection_TryEnter(OXE_OS_CriticalSection* lock);
// 1 when unlocked; 0 for a null lock.
int32_t OXE_OS_CriticalSection_Leave(OXE_OS_CriticalSection* lock);

// --------------------------------------------------------------- events ----

// A mutex, a condition and a 32-bit state word. Set ORs bits into the word and
// wakes one waiter; every wait hands the word out and sets it back to the
// caller's reset value, so signals given while nobody waits are consumed by the
// next wait.
typedef struct OXE_OS_Event OXE_OS_Event;

// A new event whose state word starts at `initial`, or null.
OXE_OS_Event* OXE_OS_Event_Create(uint32_t initial);
// ORs `bits` into the state and signals one waiter: 1, or 0 for a null event
// or a lock failure.
int32_t OXE_OS_Event_Set(OXE_OS_Event* event, uint32_t bits);
// Waits while the state equals `reset`; stores the state in *out, sets it back
// to `reset`. 0, or -1 when the wait failed (after the same store and reset).
// A null event or out returns 0 at once.
int32_t OXE_OS_Event_Wait(OXE_OS_Event* event, uint32_t* out, uint32_t reset);
// As OXE_OS_Event_Wait with a limit of `ms` milliseconds: 0 when the state
// changed, 1 on time-out, -1 on another wait error; *out and the reset happen
// in every case. A null event or out, or a lock or clock failure, returns 0 at
// once without waiting.
int32_t OXE_OS_Event_TimedWait(OXE_OS_Event* event, uint32_t* out, uint32_t reset,
                               uint32_t ms);
// 1 when destroyed and freed, 0 when a destroy failed or the event is null.
int32_t OXE_OS_Event_Destroy(OXE_OS_Event* event);

// Adds `ms` to an absolute deadline, carrying nanoseconds into seconds.
void OXE_OS_TimeAddMs(struct timespec* deadline, uint32_t ms);

// -------------------------------------------------------------- threads ----

typedef pthread_t OXE_OS_ThreadHandle;
typedef void* (*OXE_OS_ThreadFunc)(void* arg);

#define OXE_OS_THREAD_STACK_SIZE (2u * 1024u * 1024u)

// The priority the log writer runs at: the SCHED_RR minimum plus one.
int32_t OXE_OS_ThreadPriLow(void);
#define OXE_SYS_THREAD_PRI_LOW (OXE_OS_ThreadPriLow())

// `priority` clamped into [sched_get_priority_min, sched_get_priority_max] of
// `policy`.
int32_t OXE_OS_ClampPriority(int32_t policy, int32_t priority);

// Starts `func(arg)` on a thread with a 2 MiB stack, system scope, SCHED_RR and
// the clamped priority; falls back to the default policy when the real-time
// policy is refused. 1 and *out (when out is not null) on success, 0 on failure.
int32_t OXE_OS_Thread_Create(OXE_OS_ThreadFunc func, void* arg, int32_t priority,
                             OXE_OS_ThreadHandle* out);
// Joins the thread; always 1.
int32_t OXE_OS_Thread_Join(OXE_OS_ThreadHandle handle);
// Does nothing; 1. Threads end by returning from their function.
int32_t OXE_OS_Thread_Close(OXE_OS_ThreadHandle handle);
void OXE_OS_Thread_Exit(void);
// Names the calling thread (the handle is not used): the kernel keeps the
// first 15 bytes, the full name stays available to OXE_OS_Thread_GetName.
// 0 on success, -1 for a null name or a refusal.
int32_t OXE_OS_Thread_SetName(OXE_OS_ThreadHandle handle, const char* name);
// The full name the calling thread gave itself, "" when none.
const char* OXE_OS_Thread_GetName(void);
OXE_OS_ThreadHandle OXE_OS_Thread_Self(void);
// Keeps the thread's policy, clamps `priority` into its range and applies it.
// 1 on success, 0 on failure.
int32_t OXE_OS_Thread_SetPriority(OXE_OS_ThreadHandle handle, int32_t priority);
// Keeps the thread's parameters and applies `policy`; 1 on success.
int32_t OXE_OS_Thread_SetPolicy(OXE_OS_ThreadHandle handle, int32_t policy);
void OXE_OS_Sleep(uint32_t ms);

// ----------------------------------------------------------------- time ----

typedef struct OXE_OS_LocalTime {
  uint32_t uiYear;  // full year
  uint32_t uiMonth;  // 1..12
  uint32_t uiWeekDay;
  uint32_t uiDay;
  uint32_t uiHour;
  uint32_t uiMinute;
  uint32_t uiSecond;
  uint32_t uiMilliSecond;
} OXE_OS_LocalTime;

// Engine clock in milliseconds, wrapping in 32 bits: the installed clock's
// (OXE_OS_UseClock), else the process clock while it is virtual (step mode)
// and the wall clock otherwise, the base the network adaptation stamps
// packet arrivals in for the jitter buffer.
uint32_t OXE_OS_GetTickMs(void);
// Fills `out` with the local time (the installed clock's, else the
// machine's); leaves it untouched when conversion fails.
void OXE_OS_GetLocalTime(OXE_OS_LocalTime* out);

// ---------------------------------------------------------------- files ----

// Opens `path` only when it contains a '/' and its directory part (shorter
// than 259 bytes) resolves to an existing directory; otherwise null.
FILE* OXE_OS_FileOpen(const char* path, const char* mode);
int32_t OXE_OS_FileClose(FILE* file);
int32_t OXE_OS_FileFlush(FILE* file);
int32_t OXE_OS_FilePuts(const char* text, FILE* file);
size_t OXE_OS_FileRead(void* buffer, size_t size, size_t count, FILE* file);
size_t OXE_OS_FileWrite(const void* buffer, size_t size, size_t count, FILE* file);
int32_t OXE_OS_FileSeek(FILE* file, long offset, int32_t whence);
long OXE_OS_FileTell(FILE* file);
// 1 when `path` exists and is readable and writable.
int32_t OXE_OS_FileAccessible(const char* path);
// 1 when removed; 0 otherwise (null path included).
int32_t OXE_OS_FileRemove(const char* path);
// 1 when renamed.
int32_t OXE_OS_FileRename(const char* from, const char* to);
// Writes the writable base directory the engine falls back to for its files
// ($TMPDIR when it is readable and writable, else /tmp) into `out` when it is
// shorter than `size`: 0, or -1.
int32_t OXE_OS_GetCurrentModuleFileName(char* out, uint32_t size);

// ------------------------------------------------------ memory, strings ----

// Blocks come from operator new (nothrow) so allocation counters see them.
void* OXE_OS_Malloc(size_t size);  // null for 0
void* OXE_OS_Calloc(size_t size);  // zero-filled, null on failure
void OXE_OS_Free(void* pointer);

// memcpy_s; a zero count copies nothing and returns 0.
int32_t OXE_OS_MemCpy(void* dest, size_t destMax, const void* src, size_t count);
// memset_s; failures are logged; a zero count does nothing.
int32_t OXE_mmset(void* dest, size_t destMax, int32_t value, size_t count);
// memmove_s; failures are logged; a zero count does nothing.
int32_t OXE_mmmove(void* dest, size_t destMax, const void* src, size_t count);
// Copy through a temporary block so the ranges may overlap: 0, the copy's
// error, or 0 after logging a failed allocation.
int32_t OXE_memcpy_plc(void* dest, size_t destMax, const void* src, size_t count);
int32_t OXE_OS_StrCpy(char* dest, size_t destMax, const char* src);
int32_t OXE_OS_StrNCpy(char* dest, size_t destMax, const char* src, size_t count);
int32_t OXE_OS_StrCat(char* dest, size_t destMax, const char* src);
int32_t OXE_OS_StrCmp(const char* a, const char* b);
int32_t OXE_OS_StrNCmp(const char* a, const char* b, size_t count);
size_t OXE_OS_StrLen(const char* text);
// "%u" (radix 10) or "%x" (radix 16) into a 20-byte buffer; returns the buffer,
// null for any other radix or a null buffer.
char* OXE_OS_UIntToStr(uint32_t value, char* buffer, int32_t radix);

// ---------------------------------------------------------------- misc -----

// Stores `value` in *word and returns the previous value; 0 for a null word.
uint32_t OXE_OS_SetValue(uint32_t* word, uint32_t value);
// A 31-bit random number.
uint32_t OXE_OS_Random(void);
// 1 on a 64-bit ARM machine.
int32_t OXE_OS_IsArm64(void);
uint32_t OXE_OS_Swap32(uint32_t value);

#ifdef __cplusplus
}

namespace platform {
namespace os {
class Clock;
}  // namespace os
}  // namespace platform

// Installs `clock` as the engine clock and local time (null restores the
// default). Meant for tests; install before starting engine threads. Any
// engine thread reads it at any time: it must outlive its installation.
void OXE_OS_UseClock(const platform::os::Clock* clock);
#endif

#endif  // AUDIO_ENGINE_UTILITY_OXE_OS_H
