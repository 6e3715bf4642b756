// Test helper: collects the engine trace lines written while a test runs.
//
// It collects exactly the lines queued from its construction on, and Lines()
// answers every line queued before the call. The trace hands lines on in
// the order they were queued, one delivery at a time, but a delivery may be
// in progress on the engine's writer thread when the helper registers
// itself: the lines that delivery still holds, and those queued behind it
// (the test's own set-up calls, an earlier test's teardown), would reach the
// helper afterwards. A mark line queued through the trace and awaited
// separates them: what arrives before the helper's first mark is dropped,
// and a mark awaited in Lines() brings in every line queued before it.
#ifndef VIDEO_ENGINE_VIDEO_CODING_TESTS_TRACE_LINES_H
#define VIDEO_ENGINE_VIDEO_CODING_TESTS_TRACE_LINES_H

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "support/testing/wait_until.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"

namespace vci_testing {

class TraceLines : public oxe_engine::TraceCallback {
 public:
  TraceLines() {
    oxe_engine::TraceImpl::Instance()->DeliverPending();
    oxe_engine::Trace::SetLevel(4);
    oxe_engine::Trace::SetTraceCallback(this);
    // The lines delivered before this mark were queued before the helper
    // existed. If the mark never arrives (a full bank drops lines), they are
    // kept: the helper then collects too much, never too little.
    AwaitMark(QueueMark(true));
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
    uint64_t mark = 0;
    if (IsOwnMark(text, length, &mark)) {
      if (mark > last_mark_seen_) last_mark_seen_ = mark;
      if (mark == clear_at_mark_) {
        lines_.clear();
        levels_.clear();
      }
      return;
    }
    lines_.emplace_back(text, static_cast<size_t>(length));
    levels_.push_back(level);
  }
  // A copy of the lines delivered so far, after every line queued before
  // this call has been delivered (bounded by rtc_testing::kPatienceMs; a
  // mark dropped by a full bank answers what has arrived by then).
  std::vector<std::string> Lines() {
    AwaitMark(QueueMark(false));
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
  // This helper's marks: the prefix names the helper, so a mark of another
  // one is an ordinary line here.
  static std::string MarkPrefix(const TraceLines* helper) {
    char text[64];
    snprintf(text, sizeof(text), "vci_testing::TraceLines %p mark ",
             static_cast<const void*>(helper));
    return text;
  }
  bool IsOwnMark(const char* text, int length, uint64_t* mark) const {
    if (length <= 0 || static_cast<size_t>(length) <= mark_prefix_.size() ||
        strncmp(text, mark_prefix_.c_str(), mark_prefix_.size()) != 0) {
      return false;
    }
    *mark = strtoull(text + mark_prefix_.size(), nullptr, 10);
    return true;
  }
  // Queues the next mark past the level filter, as every producer's line
  // ends, and answers its number. Numbered and queued under the lock, so
  // marks arrive in the order of their numbers. With `clear_before`, the
  // lines delivered before it are dropped when it arrives.
  uint64_t QueueMark(bool clear_before) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t mark = ++marks_queued_;
    if (clear_before) clear_at_mark_ = mark;
    char text[oxe_engine::kTraceLineSize];
    snprintf(text, sizeof(text), "%s%" PRIu64, mark_prefix_.c_str(), mark);
    oxe_engine::TraceImpl::Instance()->QueueLine(text, oxe_engine::kTraceTypeLast,
                                                 oxe_engine::kTraceInfo);
    return mark;
  }
  // Delivers until mark `mark` has arrived, when every line queued before
  // it has been handed on, or until the bound has passed.
  void AwaitMark(uint64_t mark) {
    rtc_testing::WaitUntil([&] {
      // Returns at once while another delivery runs; that one, or the next,
      // hands the mark on.
      oxe_engine::TraceImpl::Instance()->DeliverPending();
      std::lock_guard<std::mutex> lock(mutex_);
      return last_mark_seen_ >= mark;
    });
  }

  const std::string mark_prefix_ = MarkPrefix(this);
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<int> levels_;
  uint64_t marks_queued_ = 0;
  uint64_t last_mark_seen_ = 0;
  // The mark before which every delivered line is dropped.
  uint64_t clear_at_mark_ = 0;
};

}  // namespace vci_testing

#endif  // VIDEO_ENGINE_VIDEO_CODING_TESTS_TRACE_LINES_H
