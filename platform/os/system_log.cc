#include "platform/os/system_log.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace platform {
namespace os {
namespace {

// An installed observer and the calls of it in flight. A replaced observer
// lives on while its own thread is still inside it (it removed itself) and
// is freed when that call ends.
struct Observer {
  explicit Observer(std::function<void(const std::string&)> fn) : function(std::move(fn)) {}
  std::function<void(const std::string&)> function;
  uint32_t calls = 0;
  bool retired = false;
};

// Static initialisers: usable from any thread, also while the process
// starts or ends.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_callEnded = PTHREAD_COND_INITIALIZER;
Observer* g_observer = nullptr;
int g_removalsWaiting = 0;

// The observer calls in flight on this thread, innermost first: a removal
// does not wait for them.
struct OwnCall {
  const Observer* observer;
  OwnCall* next;
};
thread_local OwnCall* t_ownCalls = nullptr;

uint32_t OwnCallsOf(const Observer* observer) {
  uint32_t own = 0;
  for (const OwnCall* call = t_ownCalls; call != nullptr; call = call->next) {
    if (call->observer == observer) ++own;
  }
  return own;
}

}  // namespace

void SystemLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  pthread_mutex_lock(&g_lock);
  Observer* observer = g_observer;
  if (observer == nullptr) {
    pthread_mutex_unlock(&g_lock);
    std::fprintf(stderr, "%s\n", line);
    return;
  }
  ++observer->calls;
  pthread_mutex_unlock(&g_lock);
  OwnCall own = {observer, t_ownCalls};
  t_ownCalls = &own;
  observer->function(line);
  t_ownCalls = own.next;
  pthread_mutex_lock(&g_lock);
  --observer->calls;
  const bool last_of_retired = observer->retired && observer->calls == 0;
  pthread_cond_broadcast(&g_callEnded);
  pthread_mutex_unlock(&g_lock);
  if (last_of_retired) delete observer;
}

void SetSystemLogObserver(std::function<void(const std::string&)> observer) {
  Observer* fresh = observer ? new Observer(std::move(observer)) : nullptr;
  pthread_mutex_lock(&g_lock);
  Observer* old = g_observer;
  g_observer = fresh;
  bool free_old = false;
  if (old != nullptr) {
    const uint32_t own = OwnCallsOf(old);
    if (old->calls > own) {
      ++g_removalsWaiting;
      while (old->calls > own) pthread_cond_wait(&g_callEnded, &g_lock);
      --g_removalsWaiting;
    }
    // Only this thread's own calls can be left: the last of them frees it.
    free_old = own == 0;
    old->retired = !free_old;
  }
  pthread_mutex_unlock(&g_lock);
  // The function's captures go outside the lock.
  if (free_old) delete old;
}

int SystemLogRemovalsWaiting() {
  pthread_mutex_lock(&g_lock);
  const int waiting = g_removalsWaiting;
  pthread_mutex_unlock(&g_lock);
  return waiting;
}

}  // namespace os
}  // namespace platform
