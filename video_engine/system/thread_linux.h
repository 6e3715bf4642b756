// POSIX implementation of ThreadWrapper (see thread_wrapper.h).
#ifndef VIDEO_ENGINE_SYSTEM_THREAD_LINUX_H
#define VIDEO_ENGINE_SYSTEM_THREAD_LINUX_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "video_engine/system/thread_wrapper.h"

namespace oxe_engine {

class EventWrapper;

class ThreadLinux : public ThreadWrapper {
 public:
  ThreadLinux(ThreadRunFunction func, void* obj, int priority,
              const char* name);
  ~ThreadLinux() override;

  // Prepares cancellation and the attribute block; false on failure.
  bool Construct();

  void SetNotAlive() override;
  bool Start(unsigned int& id) override;
  bool SetAffinity(const int* processor_numbers,
                   unsigned int amount_of_processors) override;
  bool Reserved() override;
  bool Stop() override;
  bool Kill() override;

  const char* Name() const { return name_; }

 private:
  static void* StartThread(void* lp_parameter);
  void Run();
  void ApplyScheduling();

  ThreadRunFunction run_function_;
  void* obj_;
  std::atomic<int32_t> alive_{0};
  std::atomic<int32_t> dead_{1};
  int32_t priority_;
  EventWrapper* event_;
  char name_[kThreadMaxNameLength + 1];
  bool set_thread_name_;
  pthread_attr_t attr_;
  bool attr_ready_ = false;
  pthread_t thread_ = 0;
  // What the new thread's scheduling setting answered (written before the
  // start event is set, read by Start after it).
  int sched_result_ = 0;
  int sched_min_ = 0;
  int sched_max_ = 0;
  int sched_priority_ = 0;
  bool has_thread_ = false;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_THREAD_LINUX_H
