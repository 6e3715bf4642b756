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
// error (an empty function restores standard error).
void SetSystemLogObserver(std::function<void(const std::string&)> observer);

}  // namespace os
}  // namespace platform

#endif  // PLATFORM_OS_SYSTEM_LOG_H
