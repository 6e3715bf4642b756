// Test helper: collects the engine trace lines written while a test runs.
#ifndef VIDEO_ENGINE_VIDEO_CODING_TESTS_TRACE_LINES_H
#define VIDEO_ENGINE_VIDEO_CODING_TESTS_TRACE_LINES_H

#include <mutex>
#include <string>
#include <vector>

#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"

namespace vci_testing {

class TraceLines : public oxe_engine::TraceCallback {
 public:
  TraceLines() {
    oxe_engine::TraceImpl::Instance()->DeliverPending();
    oxe_engine::Trace::SetLevel(4);
    oxe_engine::Trace::SetTraceCallback(this);
  }
  ~TraceLines() override {
    oxe_engine::TraceImpl::Instance()->DeliverPending();
    oxe_engine::Trace::SetTraceCallback(nullptr);
    oxe_engine::Trace::SetLevel(0);
  }
  // Lines arrive on whichever thread delivers them (the test's, or the
  // trace's writer thread when another test started it).
  void Print(int, int level, char* text, int length, bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(text, static_cast<size_t>(length));
    levels_.push_back(level);
  }
  // A copy of the lines delivered so far (queued lines are delivered first).
  std::vector<std::string> Lines() {
    oxe_engine::TraceImpl::Instance()->DeliverPending();
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  int Count(const std::string& needle) {
    int n = 0;
    for (const std::string& line : Lines()) {
      if (line.find(needle) != std::string::npos) ++n;
    }
    return n;
  }
  bool Saw(const std::string& needle) { return Count(needle) > 0; }
  void Clear() {
    Lines();
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    levels_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<int> levels_;
};

}  // namespace vci_testing

#endif  // VIDEO_ENGINE_VIDEO_CODING_TESTS_TRACE_LINES_H
