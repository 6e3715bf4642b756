// The engine's module process thread: one thread per engine instance,
// "OXEV_MainProc", that calls each registered module's Process when the
// module says it is due, waiting in between for the earliest due time but
// never longer than 100 ms. In the foreground a registration or Stop ends
// the wait at once; in the background the thread sleeps through its wait.
#ifndef VIDEO_ENGINE_SYSTEM_PROCESS_THREAD_H
#define VIDEO_ENGINE_SYSTEM_PROCESS_THREAD_H

#include <cstdint>

namespace oxe_engine {

class Module;

class ProcessThread {
 public:
  static ProcessThread* CreateProcessThread();
  // Deletes the object (null allowed); the owner calls Stop first.
  static void DestroyProcessThread(ProcessThread* thread);

  // 0, or -1 when the thread already runs or cannot be started.
  virtual int32_t Start() = 0;
  // 0 when stopped (or never started); -1 when the thread did not end.
  virtual int32_t Stop() = 0;
  // 0, or -1 for a null module or one already registered. Registered
  // modules are called until DeRegisterModule returns.
  virtual int32_t RegisterModule(Module* module) = 0;
  // 0, or -1 for a module that is not registered. Waits for a call of the
  // module that is under way on the process thread (unless made from inside
  // that call), so the caller must not hold a lock the module's calls take.
  virtual int32_t DeRegisterModule(const Module* module) = 0;

  virtual ~ProcessThread() {}
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_PROCESS_THREAD_H
