#include "video_engine/video_render/render_main_queue.h"

#include <new>

namespace oxe_engine {

namespace {

struct MainQueueHolder {
  std::mutex lock;
  platform::SerialQueue* queue = nullptr;
  int32_t holders = 0;
};

MainQueueHolder& Holder() {
  static MainQueueHolder holder;
  return holder;
}

}  // namespace

platform::SerialQueue* AcquireRenderMainQueue() {
  MainQueueHolder& holder = Holder();
  std::lock_guard<std::mutex> hold(holder.lock);
  if (holder.queue == nullptr) {
    holder.queue = platform::SerialQueueCreate("RenderMainQueue");
    if (holder.queue == nullptr) return nullptr;
  }
  ++holder.holders;
  return holder.queue;
}

void ReleaseRenderMainQueue(platform::SerialQueue* queue) {
  if (queue == nullptr) return;
  MainQueueHolder& holder = Holder();
  platform::SerialQueue* last = nullptr;
  {
    std::lock_guard<std::mutex> hold(holder.lock);
    if (queue != holder.queue || holder.holders == 0) return;
    if (--holder.holders != 0) return;
    last = holder.queue;
    holder.queue = nullptr;
  }
  // The last holder waits for what is queued (clean-ups that free GL
  // objects among it), so no GL work is still running when, for example,
  // the process goes on to exit. Never waits on itself, and not under the
  // holder's lock: queued work may look the queue up (a report a channel
  // queues, a channel a downgrade makes) and then finds none or a new one.
  if (!platform::SerialQueueIsCurrent(last)) platform::SerialQueueDrain(last);
  platform::SerialQueueRelease(last);
}

platform::SerialQueue* RenderMainQueue() {
  MainQueueHolder& holder = Holder();
  std::lock_guard<std::mutex> hold(holder.lock);
  return holder.queue;
}

bool PostToRenderMainQueue(platform::QueueTask task, void* context) {
  platform::SerialQueue* queue = nullptr;
  {
    MainQueueHolder& holder = Holder();
    std::lock_guard<std::mutex> hold(holder.lock);
    queue = holder.queue;
    if (queue != nullptr) platform::SerialQueueRetain(queue);
  }
  if (queue == nullptr) return false;
  const bool posted = platform::SerialQueueAsync(queue, task, context) == platform::kQueueOk;
  platform::SerialQueueRelease(queue);
  return posted;
}

void DrainRenderMainQueue() {
  platform::SerialQueue* queue = nullptr;
  {
    MainQueueHolder& holder = Holder();
    std::lock_guard<std::mutex> hold(holder.lock);
    queue = holder.queue;
    if (queue != nullptr) platform::SerialQueueRetain(queue);
  }
  if (queue == nullptr) return;
  platform::SerialQueueDrain(queue);
  platform::SerialQueueRelease(queue);
}

RenderMainToken* RenderMainToken::Create(void* owner) {
  return new (std::nothrow) RenderMainToken(owner);
}

void RenderMainToken::Release() {
  if (refs_.fetch_sub(1) == 1) delete this;
}

}  // namespace oxe_engine
