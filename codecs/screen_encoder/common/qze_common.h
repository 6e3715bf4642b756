// Runtime services of the screen-content encoder: the log function with its
// process-wide threshold, the process-wide kernel type that picks the plain
// or the vector row of every kernel table, a memory manager that records
// every block one encoder allocates and releases them all at once, pools of
// reusable buffers, thin wrappers over POSIX mutexes, conditions and
// threads, a bounded blocking queue and a thread pool with a job list.
//
// Only the buffers and pictures of an encoder come from its memory manager
// (the caller's allocation functions when it gave them). The list nodes of
// pools, queues and thread pools come from the system allocator; each keeps
// its spent nodes on a spare list, so after the first picture none of them
// allocates again.
//
// Threads: the log threshold and the kernel type are atomics (the last
// encoder created sets them for the process); every pool, queue and thread
// pool guards itself with its own mutex.
#ifndef CODECS_SCREEN_ENCODER_COMMON_QZE_COMMON_H
#define CODECS_SCREEN_ENCODER_COMMON_QZE_COMMON_H

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "codecs/screen_encoder/qze_callbacks.h"

namespace qze {

enum QzeLogLevel : int32_t {
  QZE_LOG_ERROR = 1,
  QZE_LOG_WARNING = 2,
  QZE_LOG_INFO = 3,
  QZE_LOG_DEBUG = 4,
};

// Kernel types: the row of every kernel dispatch table.
constexpr uint32_t kKernelPlain = 0;
constexpr uint32_t kKernelNeon = 1;
constexpr uint32_t kKernelX86 = 2;

// ------------------------------------------------------------------ logging

void QZE_SetLogLevel(int32_t level);
int32_t QZE_GetLogLevel();
// Drops the line when the process-wide threshold is below level (unsigned
// comparison, so level 0 always passes). With a log callback the line goes
// there and nowhere else; otherwise to standard error behind
// "QZE [<level name>]: <file> <line>: ".
void QZE_Log(QZE_LogCallback logCallback, const char* file, int32_t line, int32_t level,
             const char* format, ...) __attribute__((format(printf, 5, 6)));
// The base name of a source path (what the log lines name).
const char* QZE_BaseName(const char* path);

#define QZE_LOG(cb, level, ...) \
  ::qze::QZE_Log((cb), ::qze::QZE_BaseName(__FILE__), __LINE__, (level), __VA_ARGS__)
#define QZE_LOGE(cb, ...) QZE_LOG(cb, ::qze::QZE_LOG_ERROR, __VA_ARGS__)
#define QZE_LOGW(cb, ...) QZE_LOG(cb, ::qze::QZE_LOG_WARNING, __VA_ARGS__)
#define QZE_LOGD(cb, ...) QZE_LOG(cb, ::qze::QZE_LOG_DEBUG, __VA_ARGS__)

// -------------------------------------------------------------- kernel type

// Kernel type 0 when disableSimd is non-zero, else the detected capability.
void QZE_InitKernelType(uint32_t disableSimd);
// Read once per kernel call in the searches: inline, a plain load.
extern std::atomic<uint32_t> g_kernelType;
inline uint32_t QZE_GetKernelType() { return g_kernelType.load(std::memory_order_relaxed); }
// The NEON row where the processor executes NEON natively, the x86 row on
// x86-64, else the plain row (RTC_SIMD=plain: the plain row everywhere).
uint32_t QZE_DetectSimdCapibility();
// Tests: the detected capability is the vector row whatever the processor
// (through the NEON emulation off ARM), so both rows can be compared here.
void QZE_ForceVectorRowForTesting(bool on);
// 1 for a chroma plane of 4:2:0 input (pixelFormat 0), else 0; the same in
// both directions.
uint32_t QZE_GetPlaneScaleShfit(uint32_t plane, uint32_t pixelFormat, uint32_t horizontal);

// ---------------------------------------------------- synchronisation wrappers

// Each wrapper carries a leading byte that is 1 after a successful init and
// 0 after destroy; an operation on a wrapper that is not initialised does
// nothing and answers -1.
struct QZE_Mutex {
  uint8_t initialised;
  pthread_mutex_t mutex;
};
struct QZE_Cond {
  uint8_t initialised;
  pthread_cond_t cond;
};
struct QZE_Thread {
  uint8_t initialised;
  pthread_t thread;
};

int32_t QZE_PthreadMutexInit(QZE_Mutex* m);
int32_t QZE_PthreadMutexLock(QZE_Mutex* m);
int32_t QZE_PthreadMutexUnLock(QZE_Mutex* m);
int32_t QZE_PthreadMutexDestroy(QZE_Mutex* m);
int32_t QZE_PthreadCondInit(QZE_Cond* c);
int32_t QZE_PthreadCondDestroy(QZE_Cond* c);
int32_t QZE_PthreadCondWait(QZE_Cond* c, QZE_Mutex* m);
int32_t QZE_PthreadCondSignal(QZE_Cond* c);
int32_t QZE_PthreadCondNoticeAll(QZE_Cond* c);
int32_t QZE_PthreadCreate(QZE_Thread* t, void* (*func)(void*), void* arg);
int32_t QZE_PthreadJoin(QZE_Thread* t);

// ------------------------------------------------------------ memory manager

constexpr uint64_t kQzeMaxMemoryEntries = 65535;

struct QZE_MemoryInfo {
  uint64_t index;
  uint8_t inUse;
  uint64_t size;
  void* addr;
};

struct QZE_MemoryManager {
  uint64_t maxCount;
  uint64_t usedCount;
  uint64_t freedCount;
  uint32_t userValue;
  QZE_MemAllocFunc memAlloc;
  QZE_MemFreeFunc memFree;
  QZE_Mutex mutex;
  QZE_MemoryInfo* memoryInfoArray;  // kQzeMaxMemoryEntries entries
};

// Makes the manager (system allocator). 0; 2 when it cannot be allocated;
// 1 when its mutex cannot be initialised.
int32_t QZE_InitMemoryManager(QZE_MemoryManager** manager, uint32_t channelId,
                              QZE_MemAllocFunc memAlloc, QZE_MemFreeFunc memFree,
                              QZE_LogCallback logCallback);
// One block (not zeroed) from the caller's allocator or the system's; null
// when the table is full (the 65536th request) or the allocator has none.
// Every request is recorded, a failed one with a null block.
void* QZE_MemAlloc(QZE_MemoryManager* manager, uint64_t size, QZE_LogCallback logCallback);
// QZE_MemAlloc followed by zero fill; null on failure.
void* QZE_MemAllocZero(QZE_MemoryManager* manager, uint64_t size, QZE_LogCallback logCallback);
// Releases every recorded block and then the manager. 1 (manager kept) when
// a recorded block is null or misplaced.
int32_t QZE_FreeMemory(QZE_MemoryManager* manager, QZE_LogCallback logCallback);

// -------------------------------------------------------- buffer constructor

typedef void* (*QZE_BufferCtorFunc)(void* userValue);

struct QZE_BufferNode {
  void* buffer;
  QZE_BufferNode* next;
};

struct QZE_BufferCtor {
  QZE_BufferCtorFunc ctor;
  void* userValue;
  QZE_BufferNode* head;
  QZE_BufferNode* tail;
  QZE_BufferNode* spare;  // nodes kept for later returns
  int32_t freeCount;
  QZE_Mutex mutex;
};

// A pool with count buffers made at once; null for a null constructor, a
// count of 0 or a failure. The pool never owns the buffers' memory.
QZE_BufferCtor* QZE_CreateBufferCtor(QZE_BufferCtorFunc ctor, void* userValue, int32_t count);
// The oldest free buffer, or a new one from the constructor; null when
// neither exists.
void* QZE_AcquireBuffer(QZE_BufferCtor* pool);
// Appends a buffer to the free list (first in, first out).
void QZE_ReturnBuffer(QZE_BufferCtor* pool, void* buffer);
// Free buffers; -1 for a null pool.
int32_t QZE_GetBufferSize(QZE_BufferCtor* pool);
void QZE_DestroyBufferCtor(QZE_BufferCtor* pool);

// ------------------------------------------------------------- bounded queue

struct QZE_QueueNode {
  void* item;
  QZE_QueueNode* next;
};

struct QZE_Queue {
  QZE_QueueNode* head;
  QZE_QueueNode* tail;
  QZE_QueueNode* spare;
  int32_t size;
  int32_t capacity;
  QZE_Mutex mutex;
  QZE_Cond notEmpty;
  QZE_Cond notFull;
};

// An empty queue with room for capacity items (the nodes are made at once);
// null for capacity 0 or a failure.
QZE_Queue* QZE_CreateQueue(int32_t capacity);
// Waits while the queue is full, then appends. 0; 1 for a null queue or when
// no node could be made (the item is then not queued).
int32_t QZE_QueuePush(QZE_Queue* queue, void* item);
// Waits while the queue is empty, then removes the head (null for a null
// queue).
void* QZE_QueuePop(QZE_Queue* queue);
int32_t QZE_QueueSize(QZE_Queue* queue);
void QZE_DestroyQueue(QZE_Queue* queue);

// --------------------------------------------------------------- thread pool

typedef void (*QZE_JobFunc)(void* arg);

struct QZE_Job {
  QZE_JobFunc func;
  void* arg;
  QZE_Job* next;
};

struct QZE_ThreadPoolShared {
  QZE_Job* head;
  QZE_Job* tail;
  QZE_Job* spare;
  int32_t pending;
  QZE_Mutex mutex;
  QZE_Cond jobAvailable;
  QZE_Cond queueEmpty;
  QZE_Cond allDone;
  int32_t stopping;
};

struct QZE_ThreadPool {
  QZE_ThreadPoolShared* shared;
  int32_t threadCount;
  int32_t running;
  QZE_Thread* threads;
  int32_t shutdown;
};

// threadCount threads waiting for jobs; null for 0, for more than 134217727
// or when a thread cannot be started (those started are joined).
QZE_ThreadPool* QZE_CreateThreadPool(int32_t threadCount);
// Queues a job. 0; 1 for a null pool or function, a pool that is stopping,
// or a job record that could not be made (the job is then not queued).
int32_t QZE_ThreadPoolPushJob(QZE_ThreadPool* pool, QZE_JobFunc func, void* arg);
// Returns when the job list is empty and no job is running any more.
void QZE_ThreadPoolWaitAllJobDone(QZE_ThreadPool* pool);
// Runs every queued job, stops and joins the threads, frees the pool.
void QZE_DestroyThreadPool(QZE_ThreadPool* pool);
void QZE_FreeJobList(QZE_Job* job);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_COMMON_QZE_COMMON_H
