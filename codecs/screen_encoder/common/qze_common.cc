/*
 * Shared runtime support for the encoder: leveled logging, choice of the SIMD kernel row, thin
 * pthread wrappers, a tracking allocator, a reusable buffer pool, a bounded blocking queue and a
 * fixed-size thread pool. The wrappers keep an initialised flag in each object, and the containers
 * lean on it so that one teardown routine can also clean up a half-built object. Pool, queue and
 * thread pool each guard their lists with one mutex and recycle list nodes through a spare list,
 * so steady use seldom allocates. Stop all use of an object by other threads before destroying it,
 * since teardown frees the nodes without taking the lock.
 */
#include "codecs/screen_encoder/common/qze_common.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/screen_encoder/qze_codes.h"
#include "support/simd/cpu_features.h"

namespace qze {

namespace {

// Read and written with relaxed order, because each flag stands alone and no other data is
// published through it.
std::atomic<int32_t> g_userSetLogLevel{QZE_LOG_ERROR};
std::atomic<bool> g_vectorRowForced{false};

const char* LevelName(int32_t level) {
  switch (level) {
    case QZE_LOG_ERROR:
      return "error";
    case QZE_LOG_WARNING:
      return "warning";
    case QZE_LOG_INFO:
      return "info";
    case QZE_LOG_DEBUG:
      return "debug";
    default:
      return "unknown";
  }
}

// Equal to 2^31 - 2. It bounds only requests served by malloc; a caller-supplied allocator
// receives the size unchecked.
constexpr uint64_t kSystemAllocLimit = 2147483646u;

}  // namespace

// Stays on the plain row until QZE_InitKernelType runs, so code that reads it earlier gets the
// plain kernels.
std::atomic<uint32_t> g_kernelType{kKernelPlain};

// ------------------------------------------------------------------ logging

void QZE_SetLogLevel(int32_t level) { g_userSetLogLevel.store(level, std::memory_order_relaxed); }

int32_t QZE_GetLogLevel() { return g_userSetLogLevel.load(std::memory_order_relaxed); }

// Returns a pointer into path, not a copy, so it lives only as long as path does. "a/b/c.cc" gives
// "c.cc", a path without a slash comes back whole, and one ending in a slash gives an empty
// string. path must not be null.
const char* QZE_BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/') base = p + 1;
  }
  return base;
}

// Sends the message to the callback if there is one, otherwise to stderr with a level, file and
// line prefix. The callback receives the va_list itself, which is valid only until it returns, so
// it must format or copy the text before then.
void QZE_Log(QZE_LogCallback logCallback, const char* file, int32_t line, int32_t level,
             const char* format, ...) {
  // Larger values are more verbose, and a message passes when its level is at most the set one.
  // Compared as unsigned, a negative message level turns into a huge number and is dropped under
  // any non-negative setting.
  if (static_cast<uint32_t>(QZE_GetLogLevel()) < static_cast<uint32_t>(level)) return;
  va_list args;
  va_start(args, format);
  if (logCallback != nullptr) {
    logCallback(file, line, level, format, args);
  } else {
    std::fprintf(stderr, "QZE [%s]: %s %d: ", LevelName(level), file, line);
    std::vfprintf(stderr, format, args);
  }
  va_end(args);
}

// -------------------------------------------------------------- kernel type

// The NEON row only where the processor executes NEON itself: elsewhere it
// runs through an emulation several times slower than the plain kernels,
// so it is chosen there only when a test asks for it to check it. An
// x86-64 processor takes the x86 row (its kernels need no more than the
// x86-64 baseline). RTC_SIMD=plain keeps either on the plain row.
uint32_t QZE_DetectSimdCapibility() {
  if (g_vectorRowForced.load(std::memory_order_relaxed)) {
    return kKernelNeon;
  }
  const uint32_t features = rtc_simd::SimdFeatures();
  if (rtc_simd::SimdHas(features, rtc_simd::kSimdNeon)) return kKernelNeon;
  if (RTC_SIMD_X86 && rtc_simd::SimdHas(features, rtc_simd::kSimdSse2)) return kKernelX86;
  return kKernelPlain;
}

void QZE_ForceVectorRowForTesting(bool on) { g_vectorRowForced.store(on, std::memory_order_relaxed); }

// A non-zero disableSimd wins over everything, including the row forced for testing. The forced
// flag is read only during detection, so changing it has no effect on g_kernelType until this runs
// again.
void QZE_InitKernelType(uint32_t disableSimd) {
  g_kernelType.store(disableSimd != 0 ? kKernelPlain : QZE_DetectSimdCapibility(),
                     std::memory_order_relaxed);
}


// The shift is 1 only for planes other than 0 when pixelFormat is 0: a width of 1920 shifted by it
// becomes 960. The direction is ignored, so both get the same shift.
uint32_t QZE_GetPlaneScaleShfit(uint32_t plane, uint32_t pixelFormat, uint32_t /*horizontal*/) {
  return (plane != 0 && pixelFormat == 0) ? 1u : 0u;
}

// ---------------------------------------------------- synchronisation wrappers

int32_t QZE_PthreadMutexInit(QZE_Mutex* m) {
  if (m == nullptr) return -1;
  const int32_t rc = pthread_mutex_init(&m->mutex, nullptr);
  // The flag records success, and every other mutex wrapper tests it first. A cleanup path can
  // therefore destroy a mutex whose init failed or never ran: the call just returns -1, a value
  // distinct from the positive pthread error codes.
  m->initialised = rc == 0 ? 1 : 0;
  return rc;
}

int32_t QZE_PthreadMutexLock(QZE_Mutex* m) {
  if (m == nullptr || m->initialised == 0) return -1;
  return pthread_mutex_lock(&m->mutex);
}

int32_t QZE_PthreadMutexUnLock(QZE_Mutex* m) {
  if (m == nullptr || m->initialised == 0) return -1;
  return pthread_mutex_unlock(&m->mutex);
}

int32_t QZE_PthreadMutexDestroy(QZE_Mutex* m) {
  if (m == nullptr || m->initialised == 0) return -1;
  // Cleared before the destroy, so a second call returns -1 instead of touching a dead mutex.
  m->initialised = 0;
  return pthread_mutex_destroy(&m->mutex);
}

int32_t QZE_PthreadCondInit(QZE_Cond* c) {
  if (c == nullptr) return -1;
  const int32_t rc = pthread_cond_init(&c->cond, nullptr);
  c->initialised = rc == 0 ? 1 : 0;
  return rc;
}

int32_t QZE_PthreadCondDestroy(QZE_Cond* c) {
  if (c == nullptr || c->initialised == 0) return -1;
  c->initialised = 0;
  return pthread_cond_destroy(&c->cond);
}

// The caller must hold m, which is released during the wait and held again on return. A wakeup may
// be spurious, so call it in a loop that tests the condition again. With an uninitialised object
// it returns -1 at once, without waiting.
int32_t QZE_PthreadCondWait(QZE_Cond* c, QZE_Mutex* m) {
  if (c == nullptr || m == nullptr || c->initialised == 0 || m->initialised == 0) return -1;
  return pthread_cond_wait(&c->cond, &m->mutex);
}

int32_t QZE_PthreadCondSignal(QZE_Cond* c) {
  if (c == nullptr || c->initialised == 0) return -1;
  return pthread_cond_signal(&c->cond);
}

int32_t QZE_PthreadCondNoticeAll(QZE_Cond* c) {
  if (c == nullptr || c->initialised == 0) return -1;
  return pthread_cond_broadcast(&c->cond);
}

int32_t QZE_PthreadCreate(QZE_Thread* t, void* (*func)(void*), void* arg) {
  if (t == nullptr) return -1;
  const int32_t rc = pthread_create(&t->thread, nullptr, func, arg);
  t->initialised = rc == 0 ? 1 : 0;
  return rc;
}

int32_t QZE_PthreadJoin(QZE_Thread* t) {
  if (t == nullptr || t->initialised == 0) return -1;
  // A thread may be joined only once; clearing the flag first makes a repeated call return -1. The
  // thread's return value is discarded.
  t->initialised = 0;
  return pthread_join(t->thread, nullptr);
}

// ------------------------------------------------------------ memory manager

int32_t QZE_InitMemoryManager(QZE_MemoryManager** manager, uint32_t channelId,
                              QZE_MemAllocFunc memAlloc, QZE_MemFreeFunc memFree,
                              QZE_LogCallback logCallback) {
  // The table is allocated once at its full size and never grows. *manager is written only on
  // success, and every failure path releases what was made before it.
  QZE_MemoryManager* m = new (std::nothrow) QZE_MemoryManager();
  QZE_MemoryInfo* table =
      m == nullptr ? nullptr : new (std::nothrow) QZE_MemoryInfo[kQzeMaxMemoryEntries]();
  if (m == nullptr || table == nullptr) {
    QZE_LOGE(logCallback, "memoryManager malloc failed!\n");
    delete m;
    return QZE_NO_MEMORY;
  }
  m->maxCount = kQzeMaxMemoryEntries;
  m->userValue = channelId;
  m->memAlloc = memAlloc;
  m->memFree = memFree;
  m->memoryInfoArray = table;
  if (QZE_PthreadMutexInit(&m->mutex) != 0) {
    QZE_LOGE(logCallback, "Init mutex failed.\n");
    delete[] table;
    delete m;
    return QZE_FAIL;
  }
  *manager = m;
  return QZE_OK;
}

// Allocates a block and records it in the next table slot, so that QZE_FreeMemory can release
// everything in one pass. There is no call to free a single block.
void* QZE_MemAlloc(QZE_MemoryManager* manager, uint64_t size, QZE_LogCallback logCallback) {
  if (manager == nullptr) return nullptr;
  QZE_PthreadMutexLock(&manager->mutex);
  // usedCount only ever grows, so maxCount limits the total number of allocations over the
  // manager's life, not the number live at one moment.
  if (manager->usedCount >= manager->maxCount) {
    QZE_PthreadMutexUnLock(&manager->mutex);
    QZE_LOGE(logCallback, "Don't enough memory[max:%d, used:%d]!\n",
             static_cast<int32_t>(manager->maxCount), static_cast<int32_t>(manager->usedCount));
    return nullptr;
  }
  void* block = nullptr;
  if (manager->memAlloc != nullptr) {
    // Runs with the manager's mutex held, so the callback must not allocate from the same manager:
    // the mutex is not recursive.
    block = manager->memAlloc(manager->userValue, size);
  } else if (size >= 1 && size <= kSystemAllocLimit) {
    block = std::malloc(size);
  }
  QZE_MemoryInfo& entry = manager->memoryInfoArray[manager->usedCount];
  entry.index = manager->usedCount;
  entry.inUse = 1;
  entry.size = size;
  entry.addr = block;
  ++manager->usedCount;
  QZE_PthreadMutexUnLock(&manager->mutex);
  return block;
}

void* QZE_MemAllocZero(QZE_MemoryManager* manager, uint64_t size, QZE_LogCallback logCallback) {
  void* block = QZE_MemAlloc(manager, size, logCallback);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

// Releases every recorded block, then the table and the manager itself, after which the pointer is
// dead. The manager is deleted only if every slot was freed and the mutex was destroyed; on
// QZE_FAIL it stays allocated. It takes no lock, so no other thread may be allocating.
int32_t QZE_FreeMemory(QZE_MemoryManager* manager, QZE_LogCallback logCallback) {
  if (manager == nullptr) {
    QZE_LOGE(logCallback, "memoryHandle is NULL!\n");
    return QZE_FAIL;
  }
  for (uint64_t i = 0; i < manager->usedCount; ++i) {
    QZE_MemoryInfo& entry = manager->memoryInfoArray[i];
    if (entry.inUse == 0) continue;
    // Slot i was stored with index i, so a mismatch means the entry was overwritten. Its address
    // is then not passed to free, and the slot shows up in the count check below.
    if (entry.index != i) {
      QZE_LOGE(logCallback, "Memory lack, idx is %d.\n", static_cast<int32_t>(i));
    } else if (entry.addr == nullptr) {
      QZE_LOGE(logCallback, "Memory addr is null.\n");
    } else {
      if (manager->memFree != nullptr) {
        manager->memFree(manager->userValue, entry.addr);
      } else {
        std::free(entry.addr);
      }
      entry.addr = nullptr;
      // Marks the slot as done, so another call after a failure skips it and does not free the
      // block twice.
      entry.inUse = 0;
      ++manager->freedCount;
    }
  }
  if (manager->freedCount != manager->usedCount) {
    QZE_LOGE(logCallback, "Memory leak[free:%d, used:%d]!\n",
             static_cast<int32_t>(manager->freedCount), static_cast<int32_t>(manager->usedCount));
    return QZE_FAIL;
  }
  if (QZE_PthreadMutexDestroy(&manager->mutex) != 0) {
    QZE_LOGE(logCallback, "Destroy mutex failed.\n");
    return QZE_FAIL;
  }
  delete[] manager->memoryInfoArray;
  delete manager;
  return QZE_OK;
}

// -------------------------------------------------------- buffer constructor

QZE_BufferCtor* QZE_CreateBufferCtor(QZE_BufferCtorFunc ctor, void* userValue, int32_t count) {
  if (ctor == nullptr || count <= 0) return nullptr;
  QZE_BufferCtor* pool = new (std::nothrow) QZE_BufferCtor();
  if (pool == nullptr) return nullptr;
  pool->ctor = ctor;
  pool->userValue = userValue;
  for (int32_t i = 0; i < count; ++i) {
    void* buffer = ctor(userValue);
    QZE_BufferNode* node = buffer == nullptr ? nullptr : new (std::nothrow) QZE_BufferNode();
    if (node == nullptr) {
      for (QZE_BufferNode* n = pool->head; n != nullptr;) {
        QZE_BufferNode* next = n->next;
        delete n;
        n = next;
      }
      delete pool;
      return nullptr;
    }
    node->buffer = buffer;
    if (pool->tail == nullptr) {
      pool->head = node;
    } else {
      pool->tail->next = node;
    }
    pool->tail = node;
    ++pool->freeCount;
  }
  if (QZE_PthreadMutexInit(&pool->mutex) != 0) {
    // The destroy routine copes with the mutex that failed to initialise, because its flag is
    // still 0.
    QZE_DestroyBufferCtor(pool);
    return nullptr;
  }
  return pool;
}

// Hands out the oldest free buffer, or makes a new one with ctor when none is free, so it does not
// wait for a return. The pool can thus grow: created with 2 buffers, with 3 acquired and all
// returned, it holds 3.
void* QZE_AcquireBuffer(QZE_BufferCtor* pool) {
  if (pool == nullptr) return nullptr;
  QZE_PthreadMutexLock(&pool->mutex);
  void* buffer = nullptr;
  if (pool->freeCount > 0 && pool->head != nullptr) {
    QZE_BufferNode* node = pool->head;
    pool->head = node->next;
    // QZE_ReturnBuffer takes a null tail to mean an empty list, so tail must be cleared together
    // with head; otherwise the next buffer would be linked behind a node that is now on the spare
    // list.
    if (pool->head == nullptr) pool->tail = nullptr;
    --pool->freeCount;
    buffer = node->buffer;
    // The emptied node is kept for a later return, which then needs no allocation.
    node->buffer = nullptr;
    node->next = pool->spare;
    pool->spare = node;
  } else {
    pool->head = nullptr;
    pool->tail = nullptr;
    pool->freeCount = 0;
    // Called under the pool's mutex, so ctor must not use this pool itself.
    buffer = pool->ctor(pool->userValue);
  }
  QZE_PthreadMutexUnLock(&pool->mutex);
  return buffer;
}

// Appends at the tail while acquiring takes from the head, so buffers are reused in first-in,
// first-out order. Contents are left as they were, and returning the same buffer twice would let
// two users acquire it.
void QZE_ReturnBuffer(QZE_BufferCtor* pool, void* buffer) {
  if (pool == nullptr || buffer == nullptr) return;
  QZE_PthreadMutexLock(&pool->mutex);
  QZE_BufferNode* node = pool->spare;
  if (node != nullptr) {
    pool->spare = node->next;
  } else {
    node = new (std::nothrow) QZE_BufferNode();
  }
  if (node != nullptr) {
    node->buffer = buffer;
    node->next = nullptr;
    if (pool->tail == nullptr) {
      pool->head = node;
    } else {
      pool->tail->next = node;
    }
    pool->tail = node;
    ++pool->freeCount;
  }
  QZE_PthreadMutexUnLock(&pool->mutex);
}

int32_t QZE_GetBufferSize(QZE_BufferCtor* pool) {
  if (pool == nullptr) return -1;
  QZE_PthreadMutexLock(&pool->mutex);
  const int32_t n = pool->freeCount;
  QZE_PthreadMutexUnLock(&pool->mutex);
  return n;
}

// Deletes the nodes of both lists and the pool, but not the buffers they point to.
void QZE_DestroyBufferCtor(QZE_BufferCtor* pool) {
  if (pool == nullptr) return;
  QZE_BufferNode* lists[2] = {pool->head, pool->spare};
  for (QZE_BufferNode* n : lists) {
    while (n != nullptr) {
      QZE_BufferNode* next = n->next;
      delete n;
      n = next;
    }
  }
  QZE_PthreadMutexDestroy(&pool->mutex);
  delete pool;
}

// ------------------------------------------------------------- bounded queue

namespace {

void FreeQueueNodes(QZE_QueueNode* n) {
  while (n != nullptr) {
    QZE_QueueNode* next = n->next;
    delete n;
    n = next;
  }
}

}  // namespace

// Makes one node per place in the queue up front. Nodes then only move between the queued and
// spare lists, so their total stays equal to capacity.
QZE_Queue* QZE_CreateQueue(int32_t capacity) {
  if (capacity <= 0) return nullptr;
  QZE_Queue* q = new (std::nothrow) QZE_Queue();
  if (q == nullptr) return nullptr;
  q->capacity = capacity;
  bool ok = true;
  for (int32_t i = 0; i < capacity && ok; ++i) {
    QZE_QueueNode* node = new (std::nothrow) QZE_QueueNode();
    if (node == nullptr) {
      ok = false;
      break;
    }
    node->next = q->spare;
    q->spare = node;
  }
  ok = ok && QZE_PthreadMutexInit(&q->mutex) == 0;
  ok = ok && QZE_PthreadCondInit(&q->notEmpty) == 0;
  ok = ok && QZE_PthreadCondInit(&q->notFull) == 0;
  if (!ok) {
    // Works at any stage of construction: the lists may be partly filled, and conditions or a
    // mutex not yet initialised are skipped by their flags.
    QZE_DestroyQueue(q);
    return nullptr;
  }
  return q;
}

// Blocks while the queue is full, with no timeout, so some other thread must be popping. The queue
// stores the pointer as given; the item must stay valid until its consumer is finished with it.
int32_t QZE_QueuePush(QZE_Queue* queue, void* item) {
  if (queue == nullptr) return QZE_FAIL;
  QZE_PthreadMutexLock(&queue->mutex);
  // A loop, not an if: the wakeup can be spurious, or another producer may have taken the free
  // place before this thread regained the mutex.
  while (queue->size >= queue->capacity) {
    QZE_PthreadCondWait(&queue->notFull, &queue->mutex);
  }
  // size is below capacity here, so at least one of the nodes made at creation is on the spare
  // list.
  QZE_QueueNode* node = queue->spare;
  if (node != nullptr) {
    queue->spare = node->next;
  } else {
    node = new (std::nothrow) QZE_QueueNode();
  }
  if (node == nullptr) {
    QZE_PthreadMutexUnLock(&queue->mutex);
    return QZE_FAIL;
  }
  node->item = item;
  node->next = nullptr;
  if (queue->tail == nullptr) {
    queue->head = node;
  } else {
    queue->tail->next = node;
  }
  queue->tail = node;
  ++queue->size;
  // One item can satisfy one consumer, so waking a single waiter is enough.
  QZE_PthreadCondSignal(&queue->notEmpty);
  QZE_PthreadMutexUnLock(&queue->mutex);
  return QZE_OK;
}

// Blocks until an item arrives and returns items in the order they were pushed. Null comes back
// for a null queue but also for a null item that was pushed, so a caller that pushes null as a
// marker must know its queue is valid.
void* QZE_QueuePop(QZE_Queue* queue) {
  if (queue == nullptr) return nullptr;
  QZE_PthreadMutexLock(&queue->mutex);
  while (queue->size == 0) {
    QZE_PthreadCondWait(&queue->notEmpty, &queue->mutex);
  }
  QZE_QueueNode* node = queue->head;
  queue->head = node->next;
  if (queue->head == nullptr) queue->tail = nullptr;
  --queue->size;
  void* item = node->item;
  node->item = nullptr;
  node->next = queue->spare;
  queue->spare = node;
  if (queue->size < queue->capacity) QZE_PthreadCondSignal(&queue->notFull);
  QZE_PthreadMutexUnLock(&queue->mutex);
  return item;
}

// A snapshot: other threads may change the size as soon as the mutex is released.
int32_t QZE_QueueSize(QZE_Queue* queue) {
  if (queue == nullptr) return 0;
  QZE_PthreadMutexLock(&queue->mutex);
  const int32_t n = queue->size;
  QZE_PthreadMutexUnLock(&queue->mutex);
  return n;
}

// Items still queued are dropped, not freed. No thread may be blocked in push or pop, since
// nothing here wakes it.
void QZE_DestroyQueue(QZE_Queue* queue) {
  if (queue == nullptr) return;
  FreeQueueNodes(queue->head);
  FreeQueueNodes(queue->spare);
  QZE_PthreadCondDestroy(&queue->notEmpty);
  QZE_PthreadCondDestroy(&queue->notFull);
  QZE_PthreadMutexDestroy(&queue->mutex);
  delete queue;
}

// --------------------------------------------------------------- thread pool

namespace {

// Equal to 2^27 - 1, which keeps the job record count in QZE_CreateThreadPool within int32_t: 2 *
// 134217727 + 2 = 268435456.
constexpr int32_t kMaxPoolThreads = 134217727;

// The pool's threads would otherwise carry the name of whichever thread
// created the encoder, and their time (the wavefront rows: most of a
// picture's coding) would be counted as that thread's work.
constexpr char kPoolThreadName[] = "H265EncWorker";

// Main loop of each worker. The mutex is held everywhere except inside the job function and while
// waiting, so pending, running and the lists always change together. pending counts queued jobs
// not yet taken; running counts jobs being executed.
void* ThreadPoolWorker(void* arg) {
  // Linux limits a thread name to 16 bytes with its terminator, and a longer one is refused; the
  // 13 characters used here fit.
  pthread_setname_np(pthread_self(), kPoolThreadName);
  QZE_ThreadPool* pool = static_cast<QZE_ThreadPool*>(arg);
  QZE_ThreadPoolShared* s = pool->shared;
  QZE_PthreadMutexLock(&s->mutex);
  for (;;) {
    if (s->pending == 0) {
      if (pool->shutdown != 0) break;
      QZE_PthreadCondWait(&s->jobAvailable, &s->mutex);
      continue;
    }
    if (pool->shutdown != 0) break;
    QZE_Job* job = s->head;
    // A count without a job behind it is reset to 0 and the waiters are woken, as they would
    // otherwise wait for a job that no worker can take.
    if (job == nullptr) {
      s->pending = 0;
      QZE_PthreadCondNoticeAll(&s->queueEmpty);
      continue;
    }
    s->head = job->next;
    if (s->head == nullptr) s->tail = nullptr;
    // pending drops and running rises under one hold of the mutex, so QZE_ThreadPoolWaitAllJobDone
    // can't see both at zero while this job is between queue and execution.
    if (--s->pending == 0) QZE_PthreadCondNoticeAll(&s->queueEmpty);
    ++pool->running;
    // Copied out first, because the record goes to the spare list before the job runs and a push
    // may refill it at once.
    QZE_JobFunc func = job->func;
    void* jobArg = job->arg;
    job->func = nullptr;
    job->arg = nullptr;
    job->next = s->spare;
    s->spare = job;
    QZE_PthreadMutexUnLock(&s->mutex);
    // Run without the mutex, so that other workers can proceed in parallel and the job can itself
    // push further jobs.
    func(jobArg);
    QZE_PthreadMutexLock(&s->mutex);
    if (--pool->running == 0) QZE_PthreadCondNoticeAll(&s->allDone);
  }
  QZE_PthreadMutexUnLock(&s->mutex);
  return nullptr;
}

// Lets every queued job reach a worker, then stops and joins the threads.
void StopThreadPool(QZE_ThreadPool* pool) {
  QZE_ThreadPoolShared* s = pool->shared;
  QZE_PthreadMutexLock(&s->mutex);
  // A repeated stop returns at once, so the threads are joined only by the first caller.
  if (pool->shutdown != 0 || s->stopping != 0) {
    QZE_PthreadMutexUnLock(&s->mutex);
    return;
  }
  // From here pushes are refused, so pending can only fall and the wait below ends once the
  // workers have taken what is queued.
  s->stopping = 1;
  while (s->pending != 0) QZE_PthreadCondWait(&s->queueEmpty, &s->mutex);
  pool->shutdown = 1;
  QZE_PthreadMutexUnLock(&s->mutex);
  // Notifying after the unlock loses no wakeup: a worker tests shutdown under the mutex before it
  // waits. Jobs still running are finished, since a worker sees shutdown only after its job
  // returns, and the joins wait for that.
  QZE_PthreadCondNoticeAll(&s->jobAvailable);
  for (int32_t i = 0; i < pool->threadCount; ++i) QZE_PthreadJoin(&pool->threads[i]);
}

// Call only when no worker is alive: after StopThreadPool, or before the first thread was created.
// The mutex and conditions check their flags, so a partly initialised pool is fine here.
void DestroyPoolShared(QZE_ThreadPool* pool) {
  QZE_ThreadPoolShared* s = pool->shared;
  QZE_PthreadCondDestroy(&s->jobAvailable);
  QZE_PthreadCondDestroy(&s->queueEmpty);
  QZE_PthreadCondDestroy(&s->allDone);
  QZE_PthreadMutexDestroy(&s->mutex);
  QZE_FreeJobList(s->head);
  QZE_FreeJobList(s->spare);
  delete s;
  delete[] pool->threads;
  delete pool;
}

}  // namespace

void QZE_FreeJobList(QZE_Job* job) {
  while (job != nullptr) {
    QZE_Job* next = job->next;
    delete job;
    job = next;
  }
}

QZE_ThreadPool* QZE_CreateThreadPool(int32_t threadCount) {
  if (threadCount <= 0 || threadCount > kMaxPoolThreads) return nullptr;
  QZE_ThreadPool* pool = new (std::nothrow) QZE_ThreadPool();
  if (pool == nullptr) return nullptr;
  pool->shared = new (std::nothrow) QZE_ThreadPoolShared();
  pool->threads = new (std::nothrow) QZE_Thread[threadCount]();
  if (pool->shared == nullptr || pool->threads == nullptr) {
    delete pool->shared;
    delete[] pool->threads;
    delete pool;
    return nullptr;
  }
  QZE_ThreadPoolShared* s = pool->shared;
  // Job records for as many jobs as can be outstanding at once (callers
  // keep at most one per thread queued), made now so that how quickly the
  // workers take jobs never decides whether a push allocates.
  for (int32_t i = 0; i < 2 * threadCount + 2; ++i) {
    QZE_Job* job = new (std::nothrow) QZE_Job();
    if (job == nullptr) break;
    job->next = s->spare;
    s->spare = job;
  }
  bool ok = QZE_PthreadMutexInit(&s->mutex) == 0;
  ok = ok && QZE_PthreadCondInit(&s->jobAvailable) == 0;
  ok = ok && QZE_PthreadCondInit(&s->queueEmpty) == 0;
  ok = ok && QZE_PthreadCondInit(&s->allDone) == 0;
  if (!ok) {
    DestroyPoolShared(pool);
    return nullptr;
  }
  for (int32_t i = 0; i < threadCount; ++i) {
    if (QZE_PthreadCreate(&pool->threads[i], ThreadPoolWorker, pool) != 0) {
      StopThreadPool(pool);
      DestroyPoolShared(pool);
      return nullptr;
    }
    // Counts only the threads that really started, so that if a later creation fails,
    // StopThreadPool joins just those.
    pool->threadCount = i + 1;
  }
  return pool;
}

// Queues a job and returns without waiting for it. QZE_OK means queued, not done; on QZE_FAIL the
// job will not run, and arg is still the caller's to deal with.
int32_t QZE_ThreadPoolPushJob(QZE_ThreadPool* pool, QZE_JobFunc func, void* arg) {
  if (pool == nullptr || func == nullptr) return QZE_FAIL;
  QZE_ThreadPoolShared* s = pool->shared;
  QZE_PthreadMutexLock(&s->mutex);
  if (pool->shutdown != 0 || s->stopping != 0) {
    QZE_PthreadMutexUnLock(&s->mutex);
    return QZE_FAIL;
  }
  QZE_Job* job = s->spare;
  if (job != nullptr) {
    s->spare = job->next;
  } else {
    job = new (std::nothrow) QZE_Job();
  }
  if (job == nullptr) {
    QZE_PthreadMutexUnLock(&s->mutex);
    return QZE_FAIL;
  }
  job->func = func;
  job->arg = arg;
  job->next = nullptr;
  if (s->tail == nullptr) {
    s->head = job;
  } else {
    s->tail->next = job;
  }
  s->tail = job;
  // Sent before pending is raised, which is harmless as the mutex is still held: a woken worker
  // can't test pending until the unlock below.
  QZE_PthreadCondNoticeAll(&s->jobAvailable);
  ++s->pending;
  QZE_PthreadMutexUnLock(&s->mutex);
  return QZE_OK;
}

// Waits first until the queue is empty, then until no job is running, so every job pushed before
// the call has finished on return. Never call it from a job of the same pool: that job counts as
// running and would wait for itself.
void QZE_ThreadPoolWaitAllJobDone(QZE_ThreadPool* pool) {
  if (pool == nullptr) return;
  QZE_ThreadPoolShared* s = pool->shared;
  QZE_PthreadMutexLock(&s->mutex);
  while (s->pending != 0) QZE_PthreadCondWait(&s->queueEmpty, &s->mutex);
  while (pool->running != 0) QZE_PthreadCondWait(&s->allDone, &s->mutex);
  QZE_PthreadMutexUnLock(&s->mutex);
}

// Jobs already queued are still run to the end before the threads are joined, so what their
// arguments point to must stay valid until this returns. It must not be called from one of the
// pool's own workers, which would have to join itself.
void QZE_DestroyThreadPool(QZE_ThreadPool* pool) {
  if (pool == nullptr) return;
  StopThreadPool(pool);
  DestroyPoolShared(pool);
}

}  // namespace qze
