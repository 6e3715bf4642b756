// A module of the engine that does periodic work on the shared module
// process thread ("OXEV_MainProc"): the thread asks TimeUntilNextProcess
// and calls Process when it answers 0 or less. Both run on the process
// thread without its module lock, so a module may take its own locks there
// and may register or deregister modules (itself included) from them.
#ifndef VIDEO_ENGINE_SYSTEM_MODULE_H
#define VIDEO_ENGINE_SYSTEM_MODULE_H

#include <cstdint>

namespace oxe_engine {

class Module {
 public:
  // Milliseconds until the module wants Process; 0 or less means now.
  virtual int32_t TimeUntilNextProcess() = 0;
  virtual int32_t Process() = 0;
  // A constant name of the module's class for traces; may be null.
  virtual const char* ModuleName() { return nullptr; }

  virtual ~Module() {}
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_MODULE_H
