// Stand-in for the platform's serial dispatch queues and dispatch
// semaphores: what the hardware codec wrappers and the codec sessions use of
// them.
//
// A serial queue is one named thread and a first-in, first-out list of tasks
// (a function and its context): tasks run one at a time, in the order they
// were posted. Async posts and returns; Sync runs the task on the queue's
// thread and waits for it (called from the queue's own thread it runs the
// task at once, where the platform would deadlock); After posts a task that
// becomes due a number of milliseconds later on the platform clock.
//
// Queues are reference counted. Releasing the last reference lets the
// thread run every task still queued (delayed ones included, at once) and
// end; a queue whose thread is stuck in a task therefore lives on until that
// task returns, as on the platform, and its owner may simply make a new one.
// Task storage grows when needed and is then reused: a queue that is not
// flooded allocates nothing per task.
//
// A dispatch semaphore is a counting semaphore whose wait takes a time limit
// on the process clock (step_clock.h), so tests drive the limit in
// virtual time. Also reference counted, so a task abandoned by a timed-out
// waiter may still signal it.
//
// All functions may be called from any thread.
#ifndef PLATFORM_OS_SERIAL_QUEUE_H
#define PLATFORM_OS_SERIAL_QUEUE_H

#include <cstdint>

namespace platform {

constexpr int32_t kQueueOk = 0;
constexpr int32_t kQueueNoMemory = -1;
constexpr int32_t kQueueBadArgument = -2;
constexpr int32_t kSemaphoreTimedOut = -3;

// Longest queue label kept (the thread's kernel name holds its first 15
// bytes).
constexpr int32_t kQueueLabelMax = 63;

typedef void (*QueueTask)(void* context);

struct SerialQueue;

// A new queue with one reference and its running thread, or null.
SerialQueue* SerialQueueCreate(const char* label);
void SerialQueueRetain(SerialQueue* queue);
void SerialQueueRelease(SerialQueue* queue);
// Null queue or task: kQueueBadArgument; kQueueNoMemory when the task list
// cannot grow.
int32_t SerialQueueAsync(SerialQueue* queue, QueueTask task, void* context);
int32_t SerialQueueSync(SerialQueue* queue, QueueTask task, void* context);
int32_t SerialQueueAfter(SerialQueue* queue, int64_t delay_ms, QueueTask task, void* context);
const char* SerialQueueLabel(const SerialQueue* queue);
// True on the queue's own thread.
bool SerialQueueIsCurrent(const SerialQueue* queue);

// Test controls: waits until every task posted before the call has run
// (delayed tasks not yet due excepted); threads of all queues still running.
void SerialQueueDrain(SerialQueue* queue);
int32_t SerialQueueLiveThreads();
// Blocks at most `real_timeout_ms` of real time until no queue thread runs.
bool SerialQueueAwaitNoThreads(int64_t real_timeout_ms);

struct DispatchSemaphore;

// A semaphore with `initial` units and one reference, or null.
DispatchSemaphore* DispatchSemaphoreCreate(int32_t initial);
void DispatchSemaphoreRetain(DispatchSemaphore* semaphore);
void DispatchSemaphoreRelease(DispatchSemaphore* semaphore);
void DispatchSemaphoreSignal(DispatchSemaphore* semaphore);
// Takes one unit, waiting at most `timeout_ms` of platform time
// (os::kClockNoDeadline: no limit): kQueueOk, or kSemaphoreTimedOut.
int32_t DispatchSemaphoreWait(DispatchSemaphore* semaphore, int64_t timeout_ms);

}  // namespace platform

#endif  // PLATFORM_OS_SERIAL_QUEUE_H
