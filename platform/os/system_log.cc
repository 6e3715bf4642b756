#include "platform/os/system_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform {
namespace os {
namespace {

std::mutex g_lock;
std::function<void(const std::string&)>* g_observer = nullptr;

}  // namespace

void SystemLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_observer != nullptr) observer = *g_observer;
  }
  if (observer) {
    observer(line);
  } else {
    std::fprintf(stderr, "%s\n", line);
  }
}

void SetSystemLogObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> hold(g_lock);
  delete g_observer;
  g_observer = observer ? new std::function<void(const std::string&)>(std::move(observer))
                        : nullptr;
}

}  // namespace os
}  // namespace platform
