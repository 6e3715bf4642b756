/*
 * Runs encoder jobs on worker threads by passing a fixed set of job records around three locked
 * lists. Running a job takes a record from the free list and queues it; a worker removes the
 * oldest queued record, calls its function and puts it on the finished list. Waiting finds the
 * finished record by its argument, returns the result and frees the record, so each run needs a
 * matching wait. Deletion stops and joins the workers before it destroys the lists. A separate
 * function at the end publishes a thread's progress value.
 */
#include "codecs/h264_encoder/frame/qz264e_threadpool.h"

#include <cstdint>

#include "codecs/h264_encoder/interface/qz264e_context.h"

using namespace qz264e;

// The array has one entry more than the capacity, because the shifts that close a gap also read
// the entry after the last one.
int32_t qz264_sync_frame_list_init(QZ264ENCODER* enc, QZ264E_SyncList* list, int32_t capacity) {
  list->iCapacity = capacity;
  list->iCount = 0;
  list->bReady = 0;
  list->ppItems = static_cast<void**>(
      QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>((capacity + 1) * sizeof(void*)), 16));
  if (list->ppItems == nullptr) return -1;
  if (pthread_mutex_init(&list->stMutex, nullptr) != 0) return -1;
  if (pthread_cond_init(&list->stAdded, nullptr) != 0) {
    pthread_mutex_destroy(&list->stMutex);
    return -1;
  }
  if (pthread_cond_init(&list->stRemoved, nullptr) != 0) {
    pthread_cond_destroy(&list->stAdded);
    pthread_mutex_destroy(&list->stMutex);
    return -1;
  }
  // Set only when the mutex and both conditions exist. The failure paths above undo their own
  // work, so deletion can skip a list that is not ready.
  list->bReady = 1;
  return 0;
}

// Blocks while the list is full. The broadcast wakes all waiters because those on the finished
// list look for different jobs, and a single wakeup could reach the wrong one.
void qz264_sync_frame_list_push(QZ264E_SyncList* list, void* item) {
  pthread_mutex_lock(&list->stMutex);
  while (list->iCount == list->iCapacity) pthread_cond_wait(&list->stRemoved, &list->stMutex);
  list->ppItems[list->iCount++] = item;
  pthread_mutex_unlock(&list->stMutex);
  pthread_cond_broadcast(&list->stAdded);
}

// Blocks until an item exists and takes the newest, unlike the worker, which takes the oldest.
void* qz264_sync_frame_list_pop(QZ264E_SyncList* list) {
  pthread_mutex_lock(&list->stMutex);
  while (list->iCount == 0) pthread_cond_wait(&list->stAdded, &list->stMutex);
  void* item = list->ppItems[--list->iCount];
  list->ppItems[list->iCount] = nullptr;
  pthread_cond_broadcast(&list->stRemoved);
  pthread_mutex_unlock(&list->stMutex);
  return item;
}

void qz264_sync_frame_list_delete(QZ264E_SyncList* list) {
  // The flag makes a second call harmless. The item array is not released here.
  if (!list->bReady) return;
  pthread_mutex_destroy(&list->stMutex);
  pthread_cond_destroy(&list->stAdded);
  pthread_cond_destroy(&list->stRemoved);
  list->bReady = 0;
}

// Needs a null after the last item and the list's mutex held; the caller lowers the count. Items
// a, b, null return a and leave b, null, null.
void* qz264_frame_shift(void** items) {
  void* first = items[0];
  if (first == nullptr) return nullptr;
  int32_t i = 0;
  for (; items[i] != nullptr; ++i) items[i] = items[i + 1];
  return first;
}

void* qz264_threadpool_thread(void* arg) {
  QZ264E_ThreadPool* pool = static_cast<QZ264E_ThreadPool*>(arg);
  if (pool->pfStart != nullptr) pool->pfStart(pool->pStartArg);
  QZ264E_SyncList* queued = &pool->stQueued;
  for (;;) {
    pthread_mutex_lock(&queued->stMutex);
    while (!pool->bExit && queued->iCount == 0) pthread_cond_wait(&queued->stAdded, &queued->stMutex);
    // Exit wins over waiting work: jobs still queued at that moment are not run.
    const bool exit = pool->bExit != 0;
    QZ264E_Job* job = nullptr;
    if (!exit && queued->iCount > 0) {
      // First in, first out.
      job = static_cast<QZ264E_Job*>(qz264_frame_shift(queued->ppItems));
      --queued->iCount;
    }
    pthread_mutex_unlock(&queued->stMutex);
    if (exit) break;
    if (job == nullptr) continue;
    // Runs without the lock, so other workers can fetch jobs meanwhile.
    job->pResult = job->pfFunc(job->pArg);
    qz264_sync_frame_list_push(&pool->stFinished, job);
  }
  return nullptr;
}

int32_t qz264_threadpool_init(QZ264ENCODER* enc, QZ264E_ThreadPool** out, int32_t count, QZ264E_JobFxn start,
                              void* startArg) {
  QZ264E_ThreadPool* pool =
      static_cast<QZ264E_ThreadPool*>(QZ264E_MmMalloc(&enc->stMM, sizeof(QZ264E_ThreadPool), 16));
  *out = pool;
  if (count <= 0 || pool == nullptr) return -1;
  pool->pfStart = start;
  pool->pStartArg = startArg;
  pool->iThreadCount = count;
  pool->pThreads =
      static_cast<pthread_t*>(QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>(count * sizeof(pthread_t)), 16));
  pool->pbStarted =
      static_cast<int32_t*>(QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>(count * sizeof(int32_t)), 16));
  if (pool->pThreads == nullptr || pool->pbStarted == nullptr) return -1;
  // Each list can hold all the jobs, so a push of one never waits for room. That is why the worker
  // and qz264_threadpool_wait can remove items without signalling stRemoved.
  if (qz264_sync_frame_list_init(enc, &pool->stFree, count) != 0) return -1;
  if (qz264_sync_frame_list_init(enc, &pool->stQueued, count) != 0) return -1;
  if (qz264_sync_frame_list_init(enc, &pool->stFinished, count) != 0) return -1;
  QZ264E_Job* jobs =
      static_cast<QZ264E_Job*>(QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>(count * sizeof(QZ264E_Job)), 16));
  if (jobs == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) qz264_sync_frame_list_push(&pool->stFree, &jobs[i]);
  // Entry 0 gets no thread: a count of 4 makes four jobs and three workers.
  for (int32_t i = 1; i < count; ++i) {
    if (pthread_create(&pool->pThreads[i], nullptr, qz264_threadpool_thread, pool) != 0) return -1;
    pool->pbStarted[i] = 1;
  }
  return 0;
}

void qz264_threadpool_run(QZ264E_ThreadPool* pool, QZ264E_JobFxn func, void* arg) {
  // Blocks when all jobs are in use, until a wait gives one back.
  QZ264E_Job* job = static_cast<QZ264E_Job*>(qz264_sync_frame_list_pop(&pool->stFree));
  if (job == nullptr) return;
  job->pfFunc = func;
  job->pArg = arg;
  job->pResult = nullptr;
  qz264_sync_frame_list_push(&pool->stQueued, job);
}

// Jobs are told apart only by their argument pointer, so pass the one given to
// qz264_threadpool_run and keep it distinct among outstanding jobs.
void* qz264_threadpool_wait(QZ264E_ThreadPool* pool, void* arg) {
  QZ264E_SyncList* done = &pool->stFinished;
  pthread_mutex_lock(&done->stMutex);
  for (;;) {
    for (int32_t i = 0; i < done->iCount; ++i) {
      QZ264E_Job* job = static_cast<QZ264E_Job*>(done->ppItems[i]);
      if (job->pArg != arg) continue;
      for (int32_t k = i; k < done->iCount; ++k) done->ppItems[k] = done->ppItems[k + 1];
      --done->iCount;
      pthread_mutex_unlock(&done->stMutex);
      // Read before the job is freed, since the next run may take the record and clear its result.
      void* result = job->pResult;
      qz264_sync_frame_list_push(&pool->stFree, job);
      return result;
    }
    pthread_cond_wait(&done->stAdded, &done->stMutex);
  }
}

void qz264_threadpool_delete(QZ264E_ThreadPool* pool) {
  if (pool == nullptr) return;
  if (pool->stQueued.bReady) {
    pthread_mutex_lock(&pool->stQueued.stMutex);
    // Setting the flag under the queue's mutex keeps a worker from missing the wakeup between its
    // test and its wait.
    pool->bExit = 1;
    pthread_cond_broadcast(&pool->stQueued.stAdded);
    pthread_mutex_unlock(&pool->stQueued.stMutex);
  }
  for (int32_t i = 1; i < pool->iThreadCount && pool->pbStarted != nullptr; ++i) {
    // A busy worker finishes its job and pushes it to the finished list before it sees the flag,
    // so the lists must outlive the join.
    if (pool->pbStarted[i]) pthread_join(pool->pThreads[i], nullptr);
    pool->pbStarted[i] = 0;
  }
  qz264_sync_frame_list_delete(&pool->stFree);
  qz264_sync_frame_list_delete(&pool->stQueued);
  qz264_sync_frame_list_delete(&pool->stFinished);
}

void qz264_threadslice_cond_broadcast(QZ264ENCODER* thread, int32_t value) {
  if (!thread->bProgressReady) return;
  pthread_mutex_lock(&thread->stProgressMutex);
  thread->iProgress = value;
  // A value of 0 or less is stored without waking waiters.
  if (value > 0) pthread_cond_broadcast(&thread->stProgressCond);
  pthread_mutex_unlock(&thread->stProgressMutex);
}
