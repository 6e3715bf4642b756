// Helpers shared by the message-bus tests: a capture of the bus's log
// reports and a one-shot gate for holding a worker inside a handler.
#ifndef SUPPORT_TESTS_MSG_TEST_SUPPORT_H
#define SUPPORT_TESTS_MSG_TEST_SUPPORT_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "support/msg/qarn_msg.h"

namespace msg_test {

struct Report {
  int32_t level;
  std::string errText;
  std::string file;
  int32_t line;
  std::string text;
};

// Collects every report of the bus while installed.
class ReportCapture {
 public:
  ReportCapture() {
    Reset();
    QARN_MSG_SetLogCallback(&ReportCapture::OnLog);
  }
  ~ReportCapture() { QARN_MSG_SetLogCallback(nullptr); }

  static std::vector<Report> Take() {
    std::lock_guard<std::mutex> lock(Mutex());
    std::vector<Report> out = Store();
    Store().clear();
    return out;
  }
  static void Reset() { Take(); }

 private:
  static void OnLog(int32_t level, const char* errText, const char* file, int32_t line,
                    const char* text) {
    std::lock_guard<std::mutex> lock(Mutex());
    Store().push_back(Report{level, errText, file, line, text});
  }
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<Report>& Store() {
    static std::vector<Report> v;
    return v;
  }
};

// A latch that tests open once; waiting is bounded so a fault fails the test
// instead of hanging it (the bound is never what a test asserts).
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = false;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Counts events and lets a test wait for a number of them.
class Counter {
 public:
  void Add() {
    std::lock_guard<std::mutex> lock(m_);
    ++n_;
    cv_.notify_all();
  }
  bool WaitFor(uint32_t n) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return n_ >= n; });
  }
  uint32_t Get() {
    std::lock_guard<std::mutex> lock(m_);
    return n_;
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(m_);
    n_ = 0;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  uint32_t n_ = 0;
};

}  // namespace msg_test

#endif  // SUPPORT_TESTS_MSG_TEST_SUPPORT_H
