// Test helper: a VideoLogCallback that keeps every line it is given, and a
// scope that registers two of them (video and data-conference) and a level,
// and clears them again on exit.
#ifndef TRANSPORT_LUMORA_TESTS_LMR_LOG_CAPTURE_H
#define TRANSPORT_LUMORA_TESTS_LMR_LOG_CAPTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/thread/rtc_lock.h"
#include "transport/lumora/lmr_log.h"

namespace lmr_test {

struct LoggedLine {
  uint32_t level;
  std::string text;
  uint32_t length;
};

class CapturingLogSink : public Lumora::VideoLogCallback {
 public:
  void OutputLog(uint32_t level, const char* text, uint32_t length) override {
    rtc_thread::LockHold<rtc_thread::RecursiveMutex> guard(&mutex_);
    lines_.push_back({level, std::string(text), length});
  }
  std::vector<LoggedLine> Lines() const {
    rtc_thread::LockHold<rtc_thread::RecursiveMutex> guard(&mutex_);
    return lines_;
  }
  // Lines whose text contains `needle`.
  size_t Count(const std::string& needle) const {
    size_t n = 0;
    for (const LoggedLine& line : Lines()) {
      n += line.text.find(needle) != std::string::npos ? 1 : 0;
    }
    return n;
  }
  void Clear() {
    rtc_thread::LockHold<rtc_thread::RecursiveMutex> guard(&mutex_);
    lines_.clear();
  }

 private:
  // Destroyed with the sink (a std::mutex is not), so a sink built later at
  // the same address is a new lock to ThreadSanitizer, not an old one.
  mutable rtc_thread::RecursiveMutex mutex_;
  std::vector<LoggedLine> lines_;
};

class ScopedLmrLog {
 public:
  explicit ScopedLmrLog(int32_t level, bool withVideo = true, bool withDataConf = true) {
    Lumora::SetLogLevel(level);
    Lumora::SetVideoLogCallback(withVideo ? &video : nullptr);
    Lumora::SetDataConfLogCallback(withDataConf ? &dataConf : nullptr);
  }
  ~ScopedLmrLog() {
    Lumora::SetVideoLogCallback(nullptr);
    Lumora::SetDataConfLogCallback(nullptr);
    Lumora::SetLogLevel(Lumora::kLmrLogOff);
  }
  ScopedLmrLog(const ScopedLmrLog&) = delete;
  ScopedLmrLog& operator=(const ScopedLmrLog&) = delete;

  CapturingLogSink video;
  CapturingLogSink dataConf;
};

}  // namespace lmr_test

#endif  // TRANSPORT_LUMORA_TESTS_LMR_LOG_CAPTURE_H
