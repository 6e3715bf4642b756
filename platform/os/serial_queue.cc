#include "platform/os/serial_queue.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/os/step_clock.h"
#include "platform/os/text_cut.h"

namespace platform {

// The task lists are members of SerialQueue, a type every file of the
// library may name: they have names of this file's namespace, not of an
// unnamed one private to a single translation unit.
namespace serial_queue {

constexpr uint32_t kInitialTaskSlots = 16;

struct Task {
  QueueTask run = nullptr;
  void* context = nullptr;
  int64_t due_ms = 0;  // delayed tasks only
};

// A growable array used as a ring (ready tasks) or as an unordered set
// (delayed tasks). It grows by doubling and never shrinks.
struct TaskStore {
  Task* slots = nullptr;
  uint32_t capacity = 0;
  uint32_t head = 0;
  uint32_t count = 0;

  ~TaskStore() { delete[] slots; }

  bool Reserve(uint32_t wanted) {
    if (wanted <= capacity) return true;
    uint32_t grown = capacity == 0 ? kInitialTaskSlots : capacity * 2;
    while (grown < wanted) grown *= 2;
    Task* fresh = new (std::nothrow) Task[grown];
    if (fresh == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) fresh[i] = slots[(head + i) % capacity];
    delete[] slots;
    slots = fresh;
    capacity = grown;
    head = 0;
    return true;
  }
  bool Push(const Task& task) {
    if (!Reserve(count + 1)) return false;
    slots[(head + count) % capacity] = task;
    ++count;
    return true;
  }
  Task Pop() {
    Task task = slots[head];
    head = (head + 1) % capacity;
    --count;
    return task;
  }
  Task& At(uint32_t i) { return slots[(head + i) % capacity]; }
  // Removes entry i by moving the last entry into its place.
  Task TakeAt(uint32_t i) {
    Task task = At(i);
    At(i) = At(count - 1);
    --count;
    return task;
  }
};

}  // namespace serial_queue

namespace {

using serial_queue::kInitialTaskSlots;
using serial_queue::Task;

// The kernel keeps 15 bytes of a thread name.
constexpr size_t kKernelThreadNameMax = 15;

// Queue threads may still end while the process exits: what they touch
// last is never destroyed.
struct ThreadCount {
  std::mutex mutex;
  std::condition_variable changed;
  int32_t live = 0;
};

ThreadCount& Threads() {
  static ThreadCount* threads = new ThreadCount;
  return *threads;
}

}  // namespace

struct SerialQueue {
  std::mutex mutex;
  // A task posted to a sleeping queue is a hand-over a step driver waits for.
  os::ClockCondition wake;
  serial_queue::TaskStore ready;
  serial_queue::TaskStore delayed;
  int32_t references = 1;  // the owner's; the thread holds one more
  uint64_t delayed_posts = 0;  // wakes an idle thread to time a new delayed task
  char label[kQueueLabelMax + 1] = {};
  std::atomic<pthread_t> thread_id{};
  std::atomic<bool> thread_known{false};
};

struct DispatchSemaphore {
  std::mutex mutex;
  std::condition_variable cv;
  int64_t count = 0;
  std::atomic<int32_t> references{1};
};

namespace {

void ThreadEnded() {
  ThreadCount& t = Threads();
  std::lock_guard<std::mutex> lock(t.mutex);
  --t.live;
  t.changed.notify_all();
}

void NameThread(const char* label) {
  char name[kKernelThreadNameMax + 1];
  os::CopyCut(name, label);
  pthread_setname_np(pthread_self(), name);
}

// Moves every delayed task that is due (all of them once the queue is
// released) to the ready list; answers the earliest deadline left.
int64_t PromoteDueTasks(SerialQueue* q, bool releasing) {
  const int64_t now = os::ClockNowMs();
  int64_t earliest = os::kClockNoDeadline;
  for (uint32_t i = 0; i < q->delayed.count;) {
    Task& task = q->delayed.At(i);
    if ((releasing || task.due_ms <= now) && q->ready.Reserve(q->ready.count + 1)) {
      q->ready.Push(q->delayed.TakeAt(i));
      continue;
    }
    if (task.due_ms < earliest) earliest = task.due_ms;
    ++i;
  }
  return earliest;
}

void RunQueue(SerialQueue* q) {
  NameThread(q->label);
  std::unique_lock<std::mutex> lock(q->mutex);
  for (;;) {
    const bool releasing = q->references == 1;
    const int64_t next_due = PromoteDueTasks(q, releasing);
    if (q->ready.count > 0) {
      Task task = q->ready.Pop();
      lock.unlock();
      task.run(task.context);
      lock.lock();
      continue;
    }
    if (releasing) break;
    const uint64_t posts = q->delayed_posts;
    const int64_t due_us =
        next_due >= os::kClockNoDeadline / 1000 ? os::kClockNoDeadline : next_due * 1000;
    q->wake.WaitUntilUs(lock, due_us, [q, posts] {
      return q->ready.count > 0 || q->references == 1 || q->delayed_posts != posts;
    });
  }
  lock.unlock();
  delete q;
  ThreadEnded();
}

int32_t Post(SerialQueue* queue, QueueTask task, void* context, int64_t delay_ms, bool delayed) {
  if (queue == nullptr || task == nullptr) return kQueueBadArgument;
  std::lock_guard<std::mutex> lock(queue->mutex);
  Task entry;
  entry.run = task;
  entry.context = context;
  if (delayed) {
    entry.due_ms = os::ClockNowMs() + (delay_ms > 0 ? delay_ms : 0);
    if (!queue->delayed.Push(entry)) return kQueueNoMemory;
    ++queue->delayed_posts;
  } else if (!queue->ready.Push(entry)) {
    return kQueueNoMemory;
  }
  queue->wake.notify_all();
  return kQueueOk;
}

struct SyncCall {
  QueueTask task = nullptr;
  void* context = nullptr;
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
};

void RunSyncCall(void* context) {
  auto* call = static_cast<SyncCall*>(context);
  call->task(call->context);
  std::lock_guard<std::mutex> lock(call->mutex);
  call->done = true;
  call->cv.notify_all();
}

void NoOp(void*) {}

void* QueueThreadMain(void* argument) {
  auto* queue = static_cast<SerialQueue*>(argument);
  queue->thread_id.store(pthread_self());
  queue->thread_known.store(true);
  RunQueue(queue);
  return nullptr;
}

}  // namespace

SerialQueue* SerialQueueCreate(const char* label) {
  auto* queue = new (std::nothrow) SerialQueue;
  if (queue == nullptr) return nullptr;
  if (label != nullptr) std::strncpy(queue->label, label, kQueueLabelMax);
  if (!queue->ready.Reserve(kInitialTaskSlots)) {
    delete queue;
    return nullptr;
  }
  queue->references = 2;  // the owner's and the thread's
  {
    std::lock_guard<std::mutex> lock(Threads().mutex);
    ++Threads().live;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int created = os::ClockThreadCreate(&thread, &attributes, QueueThreadMain, queue);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    ThreadEnded();
    delete queue;
    return nullptr;
  }
  return queue;
}

void SerialQueueRetain(SerialQueue* queue) {
  if (queue == nullptr) return;
  std::lock_guard<std::mutex> lock(queue->mutex);
  ++queue->references;
}

void SerialQueueRelease(SerialQueue* queue) {
  if (queue == nullptr) return;
  std::lock_guard<std::mutex> lock(queue->mutex);
  if (queue->references > 1) --queue->references;
  // At one the thread holds the last reference: it drains and ends.
  queue->wake.notify_all();
}

int32_t SerialQueueAsync(SerialQueue* queue, QueueTask task, void* context) {
  return Post(queue, task, context, 0, false);
}

int32_t SerialQueueAfter(SerialQueue* queue, int64_t delay_ms, QueueTask task, void* context) {
  return Post(queue, task, context, delay_ms, true);
}

int32_t SerialQueueSync(SerialQueue* queue, QueueTask task, void* context) {
  if (queue == nullptr || task == nullptr) return kQueueBadArgument;
  if (SerialQueueIsCurrent(queue)) {
    task(context);
    return kQueueOk;
  }
  SyncCall call;
  call.task = task;
  call.context = context;
  const int32_t posted = Post(queue, RunSyncCall, &call, 0, false);
  if (posted != kQueueOk) return posted;
  std::unique_lock<std::mutex> lock(call.mutex);
  call.cv.wait(lock, [&call] { return call.done; });
  return kQueueOk;
}

const char* SerialQueueLabel(const SerialQueue* queue) {
  return queue != nullptr ? queue->label : "";
}

bool SerialQueueIsCurrent(const SerialQueue* queue) {
  return queue != nullptr && queue->thread_known.load() &&
         pthread_equal(queue->thread_id.load(), pthread_self()) != 0;
}

void SerialQueueDrain(SerialQueue* queue) { SerialQueueSync(queue, NoOp, nullptr); }

int32_t SerialQueueLiveThreads() {
  ThreadCount& t = Threads();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.live;
}

bool SerialQueueAwaitNoThreads(int64_t real_timeout_ms) {
  ThreadCount& t = Threads();
  std::unique_lock<std::mutex> lock(t.mutex);
  return t.changed.wait_for(lock, std::chrono::milliseconds(real_timeout_ms),
                            [&t] { return t.live == 0; });
}

DispatchSemaphore* DispatchSemaphoreCreate(int32_t initial) {
  if (initial < 0) return nullptr;
  auto* semaphore = new (std::nothrow) DispatchSemaphore;
  if (semaphore != nullptr) semaphore->count = initial;
  return semaphore;
}

void DispatchSemaphoreRetain(DispatchSemaphore* semaphore) {
  if (semaphore != nullptr) semaphore->references.fetch_add(1);
}

void DispatchSemaphoreRelease(DispatchSemaphore* semaphore) {
  if (semaphore != nullptr && semaphore->references.fetch_sub(1) == 1) delete semaphore;
}

void DispatchSemaphoreSignal(DispatchSemaphore* semaphore) {
  if (semaphore == nullptr) return;
  std::lock_guard<std::mutex> lock(semaphore->mutex);
  ++semaphore->count;
  semaphore->cv.notify_all();
}

int32_t DispatchSemaphoreWait(DispatchSemaphore* semaphore, int64_t timeout_ms) {
  if (semaphore == nullptr) return kQueueBadArgument;
  std::unique_lock<std::mutex> lock(semaphore->mutex);
  int64_t deadline = os::kClockNoDeadline;
  if (timeout_ms != os::kClockNoDeadline) {
    const int64_t now = os::ClockNowMs();
    deadline = timeout_ms > os::kClockNoDeadline - now ? os::kClockNoDeadline
                                                       : now + (timeout_ms > 0 ? timeout_ms : 0);
  }
  if (!os::ClockWaitUntilMs(lock, semaphore->cv, deadline,
                         [semaphore] { return semaphore->count > 0; })) {
    return kSemaphoreTimedOut;
  }
  --semaphore->count;
  return kQueueOk;
}

}  // namespace platform
