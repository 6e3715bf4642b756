// Stand-in for the platform's system log (the console log that a few
// platform-facing functions write to instead of the module logs): one line
// per call, formatted printf-style, written to standard error. Tests install
// an observer that receives every line instead.
//
// Any thread may log; the observer runs on the logging thread, outside the
// log's lock.
#ifndef PLATFORM_OS_SYSTEM_LOG_H
#define PLATFORM_OS_SYSTEM_LOG_H

#include <functional>
#include <string>

namespace platform {
namespace os {

void SystemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Test control: every later line goes to `observer` instead of standard
// error (an empty function restores standard error). Returns once no call
// of the observer it replaced is running on another thread, so what that
// observer used may be freed right after. It does not wait for the calling
// thread's own call: an observer may remove or replace itself from inside;
// it is then freed when that call ends. The caller must not hold a lock that
// a running observer waits for.
void SetSystemLogObserver(std::function<void(const std::string&)> observer);

// Test control: how many SetSystemLogObserver calls are waiting now for a
// replaced observer's calls on other threads.
int SystemLogRemovalsWaiting();

}  // namespace os
}  // namespace platform

#endif  // PLATFORM_OS_SYSTEM_LOG_H
