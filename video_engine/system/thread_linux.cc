#include "video_engine/system/thread_linux.h"

#include <pthread.h>

#include <new>

#include "video_engine/system/trace.h"

namespace oxe_engine {
namespace {

// The engine's texts differ from the product's in one word.
rtc_thread::ThreadTexts EngineThreadTexts() {
  rtc_thread::ThreadTexts t = rtc_thread::StandardThreadTexts();
  t.stackSize = "pthread_attr_setstacksize result1=%d";
  return t;
}

void WriteEngineThreadLine(void*, rtc_thread::ThreadLogLevel level, const char* step,
                           const char* line) {
  const int traceLevel = level == rtc_thread::kThreadLogError ? kTraceKeyError : kTraceRoutineInfo;
  Trace::AddMessage(__FILE__, __LINE__, step, kTraceTypeModule, traceLevel, -1, "%s", line);
}

}  // namespace

const rtc_thread::ThreadLog* ThreadLinux::Log() {
  static const rtc_thread::ThreadTexts texts = EngineThreadTexts();
  static const rtc_thread::ThreadLog log = [] {
    rtc_thread::ThreadLog l;
    l.write = &WriteEngineThreadLine;
    l.texts = &texts;
    return l;
  }();
  return &log;
}

ThreadWrapper* ThreadWrapper::Create(ThreadRunFunction func, void* obj,
                                     int priority, const char* name) {
  ThreadLinux* thread = new (std::nothrow) ThreadLinux(func, obj, priority,
                                                       name);
  if (thread == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyWarning, -1, "Create thread failed");
    return nullptr;
  }
  if (!thread->Construct()) {
    delete thread;
    return nullptr;
  }
  return thread;
}

ThreadLinux::ThreadLinux(ThreadRunFunction func, void* obj, int priority,
                         const char* name)
    : thread_(func, obj, priority, name, Log()) {}

bool ThreadLinux::Construct() {
  if (pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr) != 0) {
    Trace::AddMessage(__FILE__, __LINE__, "Construct", kTraceTypeModule,
                      kTraceKeyError, -1,
                      "Immediate set thread cancellation failed ");
    return false;
  }
  // The engine asks for asynchronous cancellation of the calling thread.
  // Asynchronous cancellation of a thread that holds locks or allocates
  // corrupts the process, so the calling thread keeps deferred cancellation
  // here. No thread is ever cancelled: a loop that does not end in time is
  // left to finish its work.
  int old_type = 0;
  if (pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &old_type) != 0) {
    Trace::AddMessage(__FILE__, __LINE__, "Construct", kTraceTypeModule,
                      kTraceKeyError, -1, "Immediate set thread type failed ");
    return false;
  }
  return true;
}

bool ThreadLinux::Start(unsigned int& /*id*/) { return thread_.Start(); }

bool ThreadLinux::SetAffinity(const int*, unsigned int) { return false; }

bool ThreadLinux::Reserved() { return false; }

}  // namespace oxe_engine
