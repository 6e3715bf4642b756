// The slice-thread pool of an encoder: a fixed set of POSIX worker threads
// created with the handle, fed through three bounded, lock-guarded lists of
// job records (free, queued, finished). The caller's thread queues one job
// per extra slice band, codes band 0 itself, then collects each job by its
// argument. No thread is created per picture.
//
// Locks: every list has its own mutex and no code holds two at once; a
// condition is always waited on in a loop under its list's mutex. The pool
// and its records come from the handle's memory manager.
#ifndef CODECS_H264_ENCODER_FRAME_QZ264E_THREADPOOL_H
#define CODECS_H264_ENCODER_FRAME_QZ264E_THREADPOOL_H

#include <pthread.h>

#include <cstdint>

struct QZ264ENCODER;

namespace qz264e {

typedef void* (*QZ264E_JobFxn)(void* arg);

// A bounded list: capacity + 1 item slots keep it null-terminated.
struct QZ264E_SyncList {
  void** ppItems;
  int32_t iCapacity;
  int32_t iCount;
  pthread_mutex_t stMutex;
  pthread_cond_t stAdded;    // broadcast after an item is added
  pthread_cond_t stRemoved;  // broadcast after an item is removed
  int32_t bReady;            // the mutex and conditions exist
};

struct QZ264E_Job {
  QZ264E_JobFxn pfFunc;
  void* pArg;
  void* pResult;
};

struct QZ264E_ThreadPool {
  int32_t bExit;  // read and written under the queued list's mutex
  int32_t iThreadCount;
  pthread_t* pThreads;  // entry 0 unused: band 0 runs on the caller's thread
  int32_t* pbStarted;   // which entries hold a running thread
  QZ264E_JobFxn pfStart;
  void* pStartArg;
  QZ264E_SyncList stFree;
  QZ264E_SyncList stQueued;
  QZ264E_SyncList stFinished;
};

}  // namespace qz264e

// Creates the pool with `count` job records and count - 1 worker threads;
// 0, or -1 when anything failed (what was created is released by delete).
int32_t qz264_threadpool_init(QZ264ENCODER* enc, qz264e::QZ264E_ThreadPool** pool, int32_t count,
                              qz264e::QZ264E_JobFxn start, void* startArg);
// Queues func(arg).
void qz264_threadpool_run(qz264e::QZ264E_ThreadPool* pool, qz264e::QZ264E_JobFxn func, void* arg);
// Waits for the job queued with `arg` and returns its result.
void* qz264_threadpool_wait(qz264e::QZ264E_ThreadPool* pool, void* arg);
// Stops and joins the workers (a queued job that has not started is
// dropped) and destroys the lists' locks. The memory stays with the handle.
void qz264_threadpool_delete(qz264e::QZ264E_ThreadPool* pool);
void* qz264_threadpool_thread(void* pool);

int32_t qz264_sync_frame_list_init(QZ264ENCODER* enc, qz264e::QZ264E_SyncList* list, int32_t capacity);
// Appends item, waiting while the list is full.
void qz264_sync_frame_list_push(qz264e::QZ264E_SyncList* list, void* item);
// Takes the last item, waiting while the list is empty.
void* qz264_sync_frame_list_pop(qz264e::QZ264E_SyncList* list);
void qz264_sync_frame_list_delete(qz264e::QZ264E_SyncList* list);
// The first item of a null-terminated list, removed by moving the rest up.
void* qz264_frame_shift(void** items);

// Progress word of a slice-thread clone: set under its mutex, broadcast
// when positive. Nothing in the encoder waits on it.
void qz264_threadslice_cond_broadcast(QZ264ENCODER* thread, int32_t value);

#endif  // CODECS_H264_ENCODER_FRAME_QZ264E_THREADPOOL_H
