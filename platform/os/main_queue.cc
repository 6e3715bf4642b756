#include "platform/os/main_queue.h"

#include <pthread.h>

#include <utility>

namespace platform {
namespace os {

MainQueue::MainQueue() {
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "main queue");
    Run();
  });
}

MainQueue::~MainQueue() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  // Work that will never run is not waited for either.
  for (const Item& item : items_) {
    if (item.handOver) handOvers_.ServedOne();
  }
}

void MainQueue::Async(std::function<void()> work) { AsyncAfter(0, std::move(work)); }

void MainQueue::AsyncAfter(uint32_t delayMs, std::function<void()> work) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    Item item{Clock::now() + std::chrono::milliseconds(delayMs), std::move(work), delayMs == 0};
    if (item.handOver) handOvers_.Posted();
    auto at = items_.end();
    while (at != items_.begin() && (at - 1)->due > item.due) --at;
    items_.insert(at, std::move(item));
  }
  changed_.notify_all();
}

void MainQueue::FireDelayed() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    const Clock::time_point now = Clock::now();
    for (Item& item : items_) {
      if (item.due > now) item.due = now;
    }
  }
  changed_.notify_all();
}

void MainQueue::Drain() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] {
    return !running_ && (items_.empty() || items_.front().due > Clock::now());
  });
}

size_t MainQueue::DelayedCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return items_.size();
}

bool MainQueue::NextDue(Item* out) {
  if (items_.empty() || items_.front().due > Clock::now()) return false;
  *out = std::move(items_.front());
  items_.pop_front();
  return true;
}

void MainQueue::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stop_) {
    Item item;
    if (NextDue(&item)) {
      running_ = true;
      hold.unlock();
      item.work();
      // Anything the work handed over was counted before this is.
      if (item.handOver) handOvers_.ServedOne();
      hold.lock();
      running_ = false;
      changed_.notify_all();
      continue;
    }
    if (items_.empty()) {
      changed_.wait(hold);
    } else {
      changed_.wait_until(hold, items_.front().due);
    }
  }
}

MainQueue& Main() {
  // Never destroyed: observers may post from static destructors' threads.
  static MainQueue* queue = new MainQueue();
  return *queue;
}

}  // namespace os
}  // namespace platform
