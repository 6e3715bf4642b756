// POSIX implementation of ThreadWrapper (see thread_wrapper.h): the
// engine's name over the product's one thread (support/thread/rtc_thread.h),
// writing the engine's trace texts.
#ifndef VIDEO_ENGINE_SYSTEM_THREAD_LINUX_H
#define VIDEO_ENGINE_SYSTEM_THREAD_LINUX_H

#include "support/thread/rtc_thread.h"
#include "video_engine/system/thread_wrapper.h"

namespace oxe_engine {

class ThreadLinux : public ThreadWrapper {
 public:
  ThreadLinux(ThreadRunFunction func, void* obj, int priority,
              const char* name);
  ~ThreadLinux() override = default;

  // Prepares the calling thread's cancellation; false on failure.
  bool Construct();

  void SetNotAlive() override { thread_.SetNotAlive(); }
  bool Start(unsigned int& id) override;
  bool SetAffinity(const int* processor_numbers,
                   unsigned int amount_of_processors) override;
  bool Reserved() override;
  bool Stop() override { return thread_.Stop(); }

  const char* Name() const { return thread_.Name(); }

  // Where the engine's threads (event timers included) write their lines.
  static const rtc_thread::ThreadLog* Log();

 private:
  rtc_thread::Thread thread_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_THREAD_LINUX_H
