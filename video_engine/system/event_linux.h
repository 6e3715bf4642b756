// POSIX implementation of EventWrapper (see event_wrapper.h): a mutex, a
// condition variable and a state word; the timer runs on its own
// ThreadWrapper and sets the event at each expiry.
#ifndef VIDEO_ENGINE_SYSTEM_EVENT_LINUX_H
#define VIDEO_ENGINE_SYSTEM_EVENT_LINUX_H

#include <pthread.h>
#include <time.h>

#include "video_engine/system/event_wrapper.h"

namespace oxe_engine {

class ThreadWrapper;

class EventLinux : public EventWrapper {
 public:
  EventLinux();
  ~EventLinux() override;

  // Initialises the mutex and the condition; false on failure.
  bool Construct();

  bool Set() override;
  bool Reset() override;
  EventTypeWrapper Wait(unsigned long max_time_ms) override;
  bool StartTimer(bool periodic, unsigned long time_ms) override;
  bool StopTimer() override;

  // Threads blocked in Wait right now (tests).
  int WaitersForTesting();

 private:
  enum State { kUp = 1, kDown = 2 };

  static bool Run(void* obj);
  bool Process();
  // Waits until an absolute wall-clock deadline.
  EventTypeWrapper WaitUntil(const timespec& deadline);
  // Waits with the mutex; null deadline: no limit.
  EventTypeWrapper WaitLocked(const timespec* deadline);

  pthread_cond_t cond_;
  pthread_mutex_t mutex_;
  bool cond_ready_ = false;
  bool mutex_ready_ = false;
  ThreadWrapper* timer_thread_ = nullptr;
  EventLinux* timer_event_ = nullptr;
  timespec created_at_{0, 0};
  bool periodic_ = false;
  unsigned long time_ms_ = 0;
  unsigned long count_ = 0;
  State state_ = kDown;
  // Counts Set calls, so that every waiter released by one Set returns
  // signalled even when another took the state down first.
  unsigned long generation_ = 0;
  int waiters_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_EVENT_LINUX_H
