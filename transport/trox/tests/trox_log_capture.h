// Test helper: routes the transport log into memory for the lifetime of a
// scope, so tests can assert on the lines the library wrote. Header-only;
// process-wide (one capture at a time).
#ifndef TRANSPORT_TROX_TESTS_TROX_LOG_CAPTURE_H
#define TRANSPORT_TROX_TESTS_TROX_LOG_CAPTURE_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "transport/trox/trox_log.h"

namespace trox_test {

struct CapturedLine {
  uint32_t level;
  std::string text;
  bool dataConf;
};

class ScopedLogCapture {
 public:
  // `videoSink`/`dataConfSink` false leave that sink unset.
  explicit ScopedLogCapture(int32_t level, bool videoSink = true,
                            bool dataConfSink = true) {
    Reset();
    trox::LogInit(level, videoSink ? &VideoSink : nullptr,
                  dataConfSink ? &DataConfSink : nullptr);
  }
  ~ScopedLogCapture() { trox::LogInit(trox::kLogError, nullptr, nullptr); }

  static std::vector<CapturedLine> Lines() {
    std::lock_guard<std::mutex> guard(Mutex());
    return Store();
  }
  // Lines whose text contains `needle`.
  static size_t Count(const std::string& needle) {
    size_t n = 0;
    for (const CapturedLine& line : Lines()) {
      if (line.text.find(needle) != std::string::npos) {
        ++n;
      }
    }
    return n;
  }
  static void Reset() {
    std::lock_guard<std::mutex> guard(Mutex());
    Store().clear();
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<CapturedLine>& Store() {
    static std::vector<CapturedLine> lines;
    return lines;
  }
  static void Append(uint32_t level, const char* text, uint32_t length,
                     bool dataConf) {
    std::lock_guard<std::mutex> guard(Mutex());
    Store().push_back({level, std::string(text, length), dataConf});
  }
  static void VideoSink(uint32_t level, const char* text, uint32_t length) {
    Append(level, text, length, false);
  }
  static void DataConfSink(uint32_t level, const char* text, uint32_t length) {
    Append(level, text, length, true);
  }
};

}  // namespace trox_test

#endif  // TRANSPORT_TROX_TESTS_TROX_LOG_CAPTURE_H
