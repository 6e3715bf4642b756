// The application's main thread as the render channels see it: one
// process-wide serial queue ("RenderMainQueue") on which the channels
// prepare their views and, for the OpenGL ES channel, create their GL
// context and draw. Work runs one item at a time in the order it was
// queued, so a clean-up queued by a destructor runs after every draw queued
// before it.
//
// Work that may outlive the object that queued it holds a RenderMainToken:
// a reference-counted record with a lock and a destroyed flag. The owner
// sets the flag under the lock when it goes; queued work takes the lock,
// sees the flag and leaves the owner alone. Queuing allocates nothing (the
// queue reuses its task storage and the token is counted in place).
#ifndef VIDEO_ENGINE_VIDEO_RENDER_RENDER_MAIN_QUEUE_H
#define VIDEO_ENGINE_VIDEO_RENDER_RENDER_MAIN_QUEUE_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/os/serial_queue.h"

namespace oxe_engine {

// Each channel holds the queue from its construction to its destruction:
// the first holder makes it, and the last waits for what is still queued
// (clean-ups included) as it lets go; the thread then ends, so no thread
// is left behind when no channel exists. Acquire answers null when the queue
// cannot be made; Release takes a queue Acquire gave (null is ignored).
platform::SerialQueue* AcquireRenderMainQueue();
void ReleaseRenderMainQueue(platform::SerialQueue* queue);
// The queue while it is held, else null.
platform::SerialQueue* RenderMainQueue();
// Queues `task` on the queue while it is held, keeping the queue alive
// for the post; false when no queue is held or the post fails (the task
// then does not run).
bool PostToRenderMainQueue(platform::QueueTask task, void* context);
// Test control: returns once every item queued before the call has run.
// Never from the queue itself.
void DrainRenderMainQueue();

// Shared between an owner and the work it queued. Created with one
// reference (the owner's).
class RenderMainToken {
 public:
  // A new token with one reference, or null.
  static RenderMainToken* Create(void* owner);
  void Retain() { refs_.fetch_add(1); }
  // Deletes the token with its last reference.
  void Release();

  // Under lock(): the owner while it lives, null once it is destroyed.
  std::mutex& lock() { return lock_; }
  void* OwnerLocked() const { return destroyed_ ? nullptr : owner_; }
  // The owner whatever its state (for clean-up work that frees what the
  // owner left to the queue).
  void* Owner() const { return owner_; }
  bool DestroyedLocked() const { return destroyed_; }
  // Called by the owner's destructor with lock() held.
  void MarkDestroyedLocked() { destroyed_ = true; }

 private:
  explicit RenderMainToken(void* owner) : owner_(owner) {}
  ~RenderMainToken() = default;

  std::atomic<int32_t> refs_{1};
  std::mutex lock_;
  void* const owner_;
  bool destroyed_ = false;
};

template <void (*Task)(RenderMainToken*)>
void RunRenderMainTask(void* context) {
  RenderMainToken* token = static_cast<RenderMainToken*>(context);
  Task(token);
  token->Release();
}

// Queues `Task` with `token` (retained for the task, released after it):
// the task is called with the token and reads its owner under the lock.
// False when nothing could be queued (the token is then not retained).
template <void (*Task)(RenderMainToken*)>
bool PostToRenderMain(RenderMainToken* token) {
  platform::SerialQueue* queue = RenderMainQueue();
  if (token == nullptr || queue == nullptr) return false;
  token->Retain();
  if (platform::SerialQueueAsync(queue, &RunRenderMainTask<Task>, token) != platform::kQueueOk) {
    token->Release();
    return false;
  }
  return true;
}

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_RENDER_MAIN_QUEUE_H
