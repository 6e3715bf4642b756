// Collects the lines the data conference's log glue writes, for tests that
// check what was logged. One capture at a time; lines from every thread.
#ifndef DATACONF_MCS_TESTING_MC_LOG_CAPTURE_H
#define DATACONF_MCS_TESTING_MC_LOG_CAPTURE_H

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_log.h"
#include "support/thread/rtc_lock.h"

namespace mc_testing {

struct CapturedLine {
  std::string module;
  int32_t level;
  std::string text;
};

class LogCapture {
 public:
  LogCapture() { mc_set_log_observer(&LogCapture::Observe, this); }
  ~LogCapture() { mc_set_log_observer(nullptr, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<CapturedLine> Lines() {
    rtc_thread::LockHold<rtc_thread::RecursiveMutex> hold(&mutex_);
    return lines_;
  }
  // Lines whose text contains `part`.
  std::vector<CapturedLine> Matching(const std::string& part) {
    std::vector<CapturedLine> found;
    for (const CapturedLine& line : Lines()) {
      if (line.text.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }
  size_t Count(const std::string& part) { return Matching(part).size(); }
  void Clear() {
    rtc_thread::LockHold<rtc_thread::RecursiveMutex> hold(&mutex_);
    lines_.clear();
  }

 private:
  static void Observe(void* self, const char* module, int32_t level, const char* text) {
    LogCapture* capture = static_cast<LogCapture*>(self);
    rtc_thread::LockHold<rtc_thread::RecursiveMutex> hold(&capture->mutex_);
    capture->lines_.push_back({module != nullptr ? module : "", level, text != nullptr ? text : ""});
  }

  // Destroyed with the capture (a std::mutex is not), so a capture or any
  // other lock built later at the same stack address is a new lock to
  // ThreadSanitizer, not this one with its lock order.
  rtc_thread::RecursiveMutex mutex_;
  std::vector<CapturedLine> lines_;
};

}  // namespace mc_testing

#endif  // DATACONF_MCS_TESTING_MC_LOG_CAPTURE_H
