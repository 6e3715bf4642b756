// The time-taken watchdog on a virtual clock: thresholds, expiry, sub-steps,
// heartbeat counting, table limits and the report record; plus one short
// real-time run of the process-wide check thread.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/commonlib/commlib_trace.h"
#include "support/commonlib/loghelper/log_assister.h"
#include "support/commonlib/time_taken/time_taken.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"

namespace {

// Bound for each wait on the log flush; the fixture expects the flush to succeed, so one that runs
// out of time fails the test.
constexpr int32_t kWaitMs = 20000;

// Guards g_reports. The report callback is a plain function pointer with no context argument, so
// what it captures has to live in globals, and it may run on whichever thread ends a task or makes
// a check.
std::mutex g_reportMutex;
std::vector<TimeTakenReport> g_reports;

void CaptureReport(TimeTakenReport* report) {
  std::lock_guard<std::mutex> lock(g_reportMutex);
  g_reports.push_back(*report);
}

// Swapping empties the global list, so each call returns just the reports made since the previous
// call. The tests rely on this to tie a report to the step before it.
std::vector<TimeTakenReport> TakeReports() {
  std::lock_guard<std::mutex> lock(g_reportMutex);
  std::vector<TimeTakenReport> out;
  out.swap(g_reports);
  return out;
}

// Gives each test a fresh watchdog on a hand-moved clock and a log directory of its own. A test
// checks two outputs: the records a callback receives and the text written to the support log.
class TimeTakenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/timetaken_XXXXXX";
    const char* made = mkdtemp(tmpl);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    // "support" stays registered for the other tests; this only moves it.
    ASSERT_EQ(CommlibSetLogParams(3, 2048, 1, dir_.c_str()), 0);
    // Drops records an earlier test left in the global list.
    TakeReports();
    // Only manager 0 is wired to the capture list here. Tests that use another index register
    // their own callback.
    wd_.SetReport(0, &CaptureReport);
  }
  void TearDown() override {
    // The flush comes before the removal, so that pending lines are written while the directory
    // still exists.
    EXPECT_TRUE(LogFlushForTest(kWaitMs));
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Returns the whole log of this test so far. The flush has to come first, or a line just logged
  // might not be in the file yet.
  std::string SupportLog() {
    EXPECT_TRUE(LogFlushForTest(kWaitMs));
    std::ifstream in(dir_ + "/support.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Declared before wd_, which keeps its address: the clock is built first and destroyed last.
  // Starting well above zero leaves room for the tests that step it backwards.
  platform::os::ManualClock clock_{1000000 * int64_t{1000}};
  TimeTaken wd_{&clock_};
  std::string dir_;
};

TEST_F(TimeTakenTest, ReportsAtTheThreshold) {
  wd_.Start(0, "CMedia::Init", 12, "label", kTimeTakenDefaultThresholdMs);
  clock_.AdvanceMs(1999);
  EXPECT_EQ(wd_.End(0, "CMedia::Init"), 1999u);
  EXPECT_TRUE(TakeReports().empty()) << "1999 ms is below the threshold";

  wd_.Start(0, "CMedia::Init", 12, "label", kTimeTakenDefaultThresholdMs);
  clock_.AdvanceMs(2000);
  EXPECT_EQ(wd_.End(0, "CMedia::Init"), 2000u);
  const std::vector<TimeTakenReport> reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].useTime, 2000u);
  EXPECT_EQ(reports[0].line, 12);
  EXPECT_STREQ(reports[0].subEvent, "label");
  EXPECT_STREQ(reports[0].funcName, "CMedia::Init");
  // A task's record has a count of 0; a heartbeat's count starts at 1, so a callback can tell the
  // two kinds apart.
  EXPECT_EQ(reports[0].blockedCount, 0);
  EXPECT_EQ(reports[0].blockedNotify, 0);

  const std::string log = SupportLog();
  // The label follows the colon, while subEvent in the log is the list of sub-steps, here empty.
  // The record's own subEvent field carries the label instead.
  EXPECT_NE(log.find(" DoTask]TimeTaken[CMedia::Init(12)]:label, use time: 2000, time threshold: "
                     "2000(ms), subEvent: {}\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("use time: 1999"), std::string::npos);
}

TEST_F(TimeTakenTest, ThirtySecondRuleAndExpiry) {
  // The task's own threshold of 60000 ms is not reached at 31000, so the report can come only from
  // the 30-second rule.
  wd_.Start(0, "slow", 1, "", 60000);
  clock_.AdvanceMs(31000);
  EXPECT_EQ(wd_.End(0, "slow"), 31000u);
  EXPECT_EQ(TakeReports().size(), 1u) << "30 s or more is always reported";

  wd_.Start(0, "stuck", 2, "", 60000);
  // A threshold of 0 matters only when the task ends: the periodic check looks at the 30-second
  // expiry alone, so this task stays unreported at 30000 ms just like the one above.
  wd_.Start(0, "zero", 3, "", 0);
  clock_.AdvanceMs(30000);
  wd_.CheckOnce();
  EXPECT_TRUE(TakeReports().empty()) << "30,000 ms exactly is not yet expired";
  clock_.AdvanceMs(1);
  wd_.CheckOnce();
  std::vector<TimeTakenReport> reports = TakeReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_STREQ(reports[0].funcName, "stuck");
  EXPECT_EQ(reports[0].useTime, 30001u);
  wd_.CheckOnce();
  EXPECT_TRUE(TakeReports().empty()) << "reported once and forgotten";
  EXPECT_EQ(wd_.End(0, "stuck"), 0u);

  wd_.Start(0, "zero", 3, "", 0);
  EXPECT_EQ(wd_.End(0, "zero"), 0u);
  EXPECT_EQ(TakeReports().size(), 1u) << "a threshold of 0 reports every ending";
}

TEST_F(TimeTakenTest, OneKeyPerThread) {
  wd_.Start(0, "key", 1, "", 2000);
  clock_.AdvanceMs(10);
  wd_.Start(0, "key", 2, "", 2000);
  EXPECT_EQ(wd_.RunningCount(0), 1u);
  // Measured from the first start. Had the second replaced it, the result would be 0, because the
  // clock has not moved since.
  EXPECT_EQ(wd_.End(0, "key"), 10u) << "the first start is kept";
  EXPECT_NE(SupportLog().find("TimeTaken[key(2)]:; insert error!"), std::string::npos);

  wd_.Start(0, "key", 1, "", 2000);
  uint64_t other = 1;
  // The thread is joined at once, so the two threads take turns and `other` needs no atomic. Both
  // tasks start at the same clock time: this one ends after 3 ms, and the main thread's after 3 +
  // 4 = 7.
  std::thread([&] {
    wd_.Start(0, "key", 1, "", 2000);
    EXPECT_EQ(wd_.RunningCount(0), 2u) << "one key runs on two threads";
    clock_.AdvanceMs(3);
    other = wd_.End(0, "key");
    EXPECT_EQ(wd_.End(0, "key"), 0u) << "ended already";
  }).join();
  EXPECT_EQ(other, 3u);
  clock_.AdvanceMs(4);
  EXPECT_EQ(wd_.End(0, "key"), 7u) << "the main thread's task runs on";
  EXPECT_EQ(wd_.RunningCount(0), 0u);
  EXPECT_EQ(wd_.End(0, "never-started"), 0u);
  EXPECT_EQ(wd_.End(0, nullptr), 0u);
}

TEST_F(TimeTakenTest, SubStepsInReports) {
  // A threshold of 0 makes the ending report whatever the total time, and the empty label lets the
  // sub-steps fill the record's subEvent field.
  wd_.Start(0, "MEDIA_Init", 5, "", 0);
  const struct {
    const char* name;
    uint64_t ms;
  } steps[] = {{"short", 49}, {"MediaAudioInit", 812}, {"edge", 50}};
  // Sub-steps under 50 ms are left out of the report: 49 is dropped, while 50 and 812 are kept in
  // the order they ran.
  for (const auto& s : steps) {
    wd_.SubEventStart(0, "MEDIA_Init", s.name);
    clock_.AdvanceMs(s.ms);
    wd_.SubEventEnd(0, "MEDIA_Init", s.name);
  }
  // A sub-step still open when the task ends is listed as -1. Ending one that never started adds
  // nothing, and neither does a sub-step of a task that is not running.
  wd_.SubEventStart(0, "MEDIA_Init", "open");
  wd_.SubEventEnd(0, "MEDIA_Init", "not-started");
  wd_.SubEventStart(0, "other-task", "ignored");
  clock_.AdvanceMs(1);
  wd_.End(0, "MEDIA_Init");
  std::vector<TimeTakenReport> reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_STREQ(reports[0].subEvent, "{\"MediaAudioInit\":812,\"edge\":50,\"open\":-1}");

  wd_.Start(0, "OXE_V_Engine_Init_QEL", 9, "OXE_V_Engine_Init", 0);
  wd_.SubEventStart(0, "OXE_V_Engine_Init_QEL", "step");
  wd_.End(0, "OXE_V_Engine_Init_QEL");
  reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_STREQ(reports[0].subEvent, "OXE_V_Engine_Init") << "a label wins over the sub-steps";
  EXPECT_NE(SupportLog().find("subEvent: {\"step\":-1}"), std::string::npos);
}

TEST_F(TimeTakenTest, HeartbeatCountsAndNotifies) {
  // For a heartbeat a threshold of 0 selects the 5000 ms default, unlike a task, where 0 reports
  // every ending. The comparison is strict too: 5000 ms is not overdue, 5001 is.
  wd_.AddBlockTask(0, "AUX_MAIN_THREAD", 0);
  clock_.AdvanceMs(5000);
  wd_.CheckOnce();
  EXPECT_TRUE(TakeReports().empty()) << "not above the 5000 ms default";
  clock_.AdvanceMs(1);
  wd_.CheckOnce();
  std::vector<TimeTakenReport> reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].blockedCount, 1);
  EXPECT_EQ(reports[0].blockedNotify, 0);
  EXPECT_EQ(reports[0].useTime, 5001u);
  EXPECT_STREQ(reports[0].funcName, "AUX_MAIN_THREAD");
  EXPECT_STREQ(reports[0].subEvent, "");
  EXPECT_EQ(wd_.BlockCount(0), 0u) << "a reported heartbeat leaves the table";

  std::vector<std::pair<int32_t, int32_t>> seen;  // count, notify
  // The count belongs to the key and outlives the table entry, so each round must add the
  // heartbeat again and carries on from the 1 reported above. Eleven rounds give 2 to 11, the last
  // of these with the notify flag, and then 1.
  for (int i = 0; i < 11; ++i) {
    wd_.AddBlockTask(0, "AUX_MAIN_THREAD", 100);
    clock_.AdvanceMs(101);
    wd_.CheckOnce();
    for (const TimeTakenReport& r : TakeReports()) seen.emplace_back(r.blockedCount, r.blockedNotify);
  }
  ASSERT_EQ(seen.size(), 11u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(seen[i], std::make_pair(i + 2, 0)) << "report " << i + 2;
  }
  EXPECT_EQ(seen[9], std::make_pair(11, 1)) << "the eleventh report notifies";
  EXPECT_EQ(seen[10], std::make_pair(1, 0)) << "counting starts again";

  EXPECT_NE(SupportLog().find("block. key: AUX_MAIN_THREAD time threshold: 100(ms), blocked "
                              "count:11, blocked notify:1"),
            std::string::npos);
}

TEST_F(TimeTakenTest, RemovingAHeartbeat) {
  // Answered in time: the count starts again.
  wd_.AddBlockTask(0, "hb", 10);
  clock_.AdvanceMs(11);
  wd_.CheckOnce();
  wd_.AddBlockTask(0, "hb", 10);
  // Removed while still waiting, which counts as an answer and clears the count of 1 from the
  // first report. Without this call the next report would carry 2.
  wd_.DelBlockTask(0, "hb");
  wd_.AddBlockTask(0, "hb", 10);
  clock_.AdvanceMs(11);
  wd_.CheckOnce();
  std::vector<TimeTakenReport> reports = TakeReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].blockedCount, 1);

  // Removed after it was reported: the count stays.
  wd_.DelBlockTask(0, "hb");
  // The report had already taken the entry out of the table, so the removal above found nothing
  // waiting and the count goes on from 1 to 2.
  wd_.AddBlockTask(0, "hb", 10);
  clock_.AdvanceMs(11);
  wd_.CheckOnce();
  reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].blockedCount, 2);

  // Adding a waiting key again does not refresh its time.
  wd_.AddBlockTask(0, "hb2", 100);
  clock_.AdvanceMs(60);
  // Neither the start time nor the new threshold is taken over: 60 + 41 = 101 ms exceeds the first
  // threshold of 100. A refreshed entry would be only 41 ms old and go unreported.
  wd_.AddBlockTask(0, "hb2", 1000);
  clock_.AdvanceMs(41);
  wd_.CheckOnce();
  reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].useTime, 101u);
  wd_.DelBlockTask(0, nullptr);
  wd_.AddBlockTask(0, nullptr, 10);
  EXPECT_EQ(wd_.BlockCount(0), 0u);
}

TEST_F(TimeTakenTest, AnsweredHeartbeatsAllocateNothingAfterTheFirst) {
  // Keys past the short-string size too: the kept entry's text is reused.
  for (const char* key : {"AUX_MAIN_THREAD", "a heartbeat key longer than a short string"}) {
    // This first pair is left outside the counted scope, because it may allocate the entry that
    // later rounds reuse.
    wd_.AddBlockTask(4, key, 3000);
    wd_.DelBlockTask(4, key);
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 100; ++i) {
      // The clock moves between a removal and the next add, so no heartbeat ages here and nothing
      // becomes overdue.
      clock_.AdvanceMs(5000);
      wd_.AddBlockTask(4, key, 3000);
      wd_.DelBlockTask(4, key);
    }
    EXPECT_EQ(scope.Count(), 0u) << key;
  }
  // The kept entry serves another key, and keeps the rules of a new one.
  wd_.AddBlockTask(4, "other", 10);
  clock_.AdvanceMs(11);
  wd_.CheckOnce();
  EXPECT_EQ(wd_.BlockCount(4), 0u) << "reported and removed";
  // Manager 4 had no callback until now, yet the overdue heartbeat was still removed and counted.
  // That is why the first record captured below shows a count of 2.
  wd_.SetReport(4, &CaptureReport);
  wd_.AddBlockTask(4, "other", 10);
  clock_.AdvanceMs(11);
  wd_.CheckOnce();
  const std::vector<TimeTakenReport> reports = TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_STREQ(reports[0].funcName, "other");
  EXPECT_EQ(reports[0].blockedCount, 2);
  EXPECT_EQ(reports[0].useTime, 11u);
}

TEST_F(TimeTakenTest, TableLimits) {
  for (int i = 0; i < 202; ++i) wd_.Start(1, ("task" + std::to_string(i)).c_str(), i, "l", 2000);
  EXPECT_EQ(wd_.RunningCount(1), kTimeTakenMaxRunning);
  // The table holds 21 heartbeats, so of these 22 the last, block21, is refused and the log gives
  // the size as 21.
  for (int i = 0; i < 22; ++i) wd_.AddBlockTask(1, ("block" + std::to_string(i)).c_str(), 10);
  EXPECT_EQ(wd_.BlockCount(1), kTimeTakenMaxBlock);
  const std::string log = SupportLog();
  EXPECT_NE(log.find("TimeTaken[task201(201)]:l; timeTakenMgr full"), std::string::npos);
  EXPECT_NE(log.find("BlockTask. blockTaskMgr full. key:block21, size:21"), std::string::npos);
  EXPECT_EQ(wd_.RunningCount(0), 0u) << "managers are independent";
}

TEST_F(TimeTakenTest, ManagerIndexAboveFiveDoesNothing) {
  wd_.SetReport(6, &CaptureReport);
  // With a threshold of 0 this task would be reported at its end if it had been stored, so the
  // empty report list shows that the index was rejected.
  wd_.Start(6, "k", 1, "", 0);
  wd_.SubEventStart(6, "k", "s");
  EXPECT_EQ(wd_.End(6, "k"), 0u);
  wd_.AddBlockTask(6, "k", 1);
  clock_.AdvanceMs(10);
  wd_.CheckOnce();
  EXPECT_TRUE(TakeReports().empty());
  EXPECT_EQ(wd_.RunningCount(6), 0u);
  // The process-wide functions apply the same index limit as a watchdog object.
  TimeTakenStart(6, "k", 1, "");
  EXPECT_EQ(TimeTakenEnd(6, "k"), 0u);
}

TEST_F(TimeTakenTest, ClockBehindTheStartDropsWithoutReport) {
  wd_.Start(0, "task", 1, "", 0);
  // The elapsed time is unsigned, so a start later than now must be caught before subtracting, or
  // it would wrap to a huge value and be reported. The task is dropped and 0 returned.
  clock_.AdvanceMs(-5);
  EXPECT_EQ(wd_.End(0, "task"), 0u);
  wd_.Start(0, "task", 1, "", 0);
  wd_.AddBlockTask(0, "hb", 1);
  // The periodic check follows the same rule for both tables: the task and the heartbeat are
  // removed without a report.
  clock_.AdvanceMs(-5);
  wd_.CheckOnce();
  EXPECT_EQ(wd_.RunningCount(0), 0u);
  EXPECT_EQ(wd_.BlockCount(0), 0u);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(TimeTakenTest, ReportRecordLayout) {
  // Static, because the callback is a plain function and cannot capture a local variable. The
  // record is copied whole, so the bytes behind the strings can be checked as well.
  static TimeTakenReport raw;
  struct Local {
    static void Keep(TimeTakenReport* r) { std::memcpy(&raw, r, sizeof(raw)); }
  };
  wd_.SetReport(2, &Local::Keep);
  wd_.Start(2, "LayoutKey", 0x01020304, "", 0);
  clock_.AdvanceMs(7);
  wd_.End(2, "LayoutKey");
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&raw);
  int32_t i32;
  uint64_t u64;
  // Reads by byte offset, so that a reordered or resized field fails the test: time at 8, line at
  // 16, subEvent at 20 with 2048 bytes, funcName at 2068 with 260.
  std::memcpy(&i32, bytes + 16, 4);
  EXPECT_EQ(i32, 0x01020304);
  std::memcpy(&u64, bytes + 8, 8);
  EXPECT_EQ(u64, 7u);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 20), "{}");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 2068), "LayoutKey");
  // "{}" and its terminator take 3 bytes, and "LayoutKey" with its own takes 10. The rest of both
  // fields must be zero, not leftover memory.
  for (size_t i = 20 + 3; i < 2068; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i << " is zero";
  for (size_t i = 2068 + 10; i < 2328; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i << " is zero";

  // A key too long for its field leaves it empty and is logged.
  const std::string longKey(300, 'k');
  wd_.Start(2, longKey.c_str(), 1, "", 0);
  wd_.End(2, longKey.c_str());
  // The earlier record left "LayoutKey" here, so an empty name also proves that the report for the
  // long key was delivered.
  EXPECT_STREQ(raw.funcName, "");
  EXPECT_NE(SupportLog().find("strcpy_s failed! ret: "), std::string::npos);
}

TimeTaken* g_reentrant = nullptr;

TEST_F(TimeTakenTest, CallbackMayCallTheWatchdog) {
  struct Local {
    static void Report(TimeTakenReport* r) {
      // The clock stands still during the callback, so a heartbeat added here is 0 ms old and not
      // overdue in the same pass. A lock held across the callback would block this call.
      g_reentrant->AddBlockTask(3, r->funcName, 5);
      // Limits the nesting to one level: the report for "inner" comes back into this function, and
      // without the test it would start another "inner" without end.
      if (std::strcmp(r->funcName, "outer") == 0) {
        g_reentrant->Start(3, "inner", 1, "", 0);
        g_reentrant->End(3, "inner");
      }
    }
  };
  g_reentrant = &wd_;
  wd_.SetReport(3, &Local::Report);
  wd_.AddBlockTask(3, "outer", 5);
  clock_.AdvanceMs(6);
  wd_.CheckOnce();
  EXPECT_EQ(wd_.BlockCount(3), 2u);  // "outer" again, and "inner" from the task report
  g_reentrant = nullptr;
}

// Atomic, because the check thread increments it while the test thread polls it.
std::atomic<int> g_realReports{0};

TEST_F(TimeTakenTest, CheckThreadRunsEverySecond) {
  struct Local {
    static void Report(TimeTakenReport* r) {
      if (std::strcmp(r->funcName, "real-time-heartbeat") == 0) ++g_realReports;
    }
  };
  g_realReports.store(0);
  TimeTakenRegisterReport(5, &Local::Report);
  TimeTakenAddBlockTask(5, "real-time-heartbeat", 1);
  rtc_testing::WaitUntil([] { return g_realReports.load() != 0; });
  // Answered, so a later run of this test (or of any other) starts without it.
  TimeTakenDelBlockTask(5, "real-time-heartbeat");
  // Exactly one is expected even if more passes have run, since a reported heartbeat leaves the
  // table and is not added again.
  EXPECT_EQ(g_realReports.exchange(0), 1) << "the check thread reports an overdue heartbeat once a pass";
  static bool first = true;  // the thread starts once per process
  // On a repeated run in one process the thread is already running, and the fresh log directory
  // would not contain its start line.
  if (first) {
    EXPECT_NE(SupportLog().find("CheckThread start!"), std::string::npos);
  }
  first = false;
}

std::atomic<int> g_ownReports{0};

TEST_F(TimeTakenTest, OwnWatchdogsCheckThreadStopsWhenItIsDestroyed) {
  struct Local {
    static void Report(TimeTakenReport*) { ++g_ownReports; }
  };
  g_ownReports.store(0);
  {
    // Declared before the watchdog so that it is destroyed after it: the check thread may read the
    // clock until the watchdog's destructor has finished waiting for it.
    platform::os::ManualClock clock(1000000 * int64_t{1000});  // read by the check thread
    TimeTaken own(&clock);
    own.SetReport(1, &Local::Report);
    own.StartCheckThread();
    own.StartCheckThread();  // already running: no second thread
    own.AddBlockTask(1, "own-heartbeat", 5);
    clock.AdvanceMs(6);  // read by the check thread on its next pass
    rtc_testing::WaitUntil([] { return g_ownReports.load() != 0; });
    EXPECT_GE(g_ownReports.load(), 1) << "the watchdog's own check thread never ran a pass";
  }  // the destructor stops the thread and waits for it; ASan flags any later use
}

}  // namespace
