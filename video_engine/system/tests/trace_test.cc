// The engine trace: filtering by level and trace type, line building and its
// bounds, the two banks and their overflow, delivery in order to the line
// and key-log callbacks (directly and through the writer thread), the report
// callback, masking, and no allocation on the trace call after warm-up.
// Each test builds its own TraceLinux so that it starts with empty banks;
// the tests of the Trace:: entry points use the process-wide instance and
// put back what they changed.
#include <pthread.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/system/system_errors.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"

namespace trace_test {

using oxe_engine::TraceImpl;
using oxe_engine::TraceLinux;

// One delivery as the receiver saw it. The text is copied, because the buffer handed to Print
// belongs to the trace. Entries made by OnKeyLog carry zeros in type, level and length, so only
// their text and flag mean anything.
struct Line {
  int type;
  int level;
  std::string text;
  int length;
  bool flag;
};

// Collects delivered lines; Wait blocks until `count` lines arrived.
class Collector : public oxe_engine::TraceCallback,
                  public oxe_engine::TraceKeyLogCB {
 public:
  void Print(int trace_type, int level, char* text, int length,
             bool flag) override {
    std::lock_guard<std::mutex> hold(lock_);
    // The receiver may terminate the text at its length.
    text[length] = '\0';
    // The copy ends at the first terminator, so a reported length larger than the real text shows
    // up as length != text.size(), which the header test checks.
    lines_.push_back({trace_type, level, std::string(text), length, flag});
    changed_.notify_all();
  }
  void OnKeyLog(bool flag, const char* text) override {
    std::lock_guard<std::mutex> hold(lock_);
    // Key lines go to their own list and do not notify. WaitFor therefore counts Print lines only,
    // and a test waiting for key lines needs another signal.
    key_lines_.push_back({0, 0, std::string(text), 0, flag});
  }
  // False when the lines did not all come within a generous bound.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate is tested before the first sleep, so lines that arrived before the call count,
    // and a spurious wake-up does not end the wait.
    return changed_.wait_for(hold, engine_test_waits::kGenerousWait,
                             [&] { return lines_.size() >= count; });
  }
  // Returns a copy made under the lock, so a test can walk the result while a writer thread is
  // still adding lines.
  std::vector<Line> lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  std::vector<Line> key_lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return key_lines_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Line> lines_;
  std::vector<Line> key_lines_;
};

// A line with its time, thread handle and numbers made comparable: every
// thread handle reads "t:0xH" and every digit '9'.
std::string Normalised(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Handles differ in length from run to run, so all their hex digits collapse into one H. With
    // "t:0x7f3a <", i jumps 4 to the '7', runs on to the blank, then steps back one so that the
    // loop's own ++i lands on the blank again.
    if (text.compare(i, 4, "t:0x") == 0) {
      out += "t:0xH";
      i += 4;
      while (i < text.size() && isxdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
      }
      --i;
    } else {
      // Digits are replaced one for one, so their count still matters: "width=640" becomes
      // "width=999" and does not match "width=99".
      out += isdigit(static_cast<unsigned char>(text[i])) ? '9' : text[i];
    }
  }
  return out;
}

// The attribute stands on a separate declaration because GCC does not accept it on a function
// definition. Its numbers count parameters from 1: the format is the fifth and the checked
// arguments start at the sixth.
void Add(TraceImpl& trace, const char* file, int type, int level_word,
         const char* format, ...) __attribute__((format(printf, 5, 6)));
// The trace call as Trace::AddMessage makes it, on a given object.
void Add(TraceImpl& trace, const char* file, int type, int level_word,
         const char* format, ...) {
  // The filter is asked before the argument list is opened, so a filtered line is neither
  // formatted nor queued. Tests must set the level first, and a callback too if they expect a
  // line.
  if (!trace.Passes(type, level_word)) return;
  va_list args;
  va_start(args, format);
  // The line number and function name are fixed. In normalised headers 42 reads "99", and only the
  // part after the last "::" appears, as "Operation".
  trace.AddMessageV(file, 42, "ns::Owner::Operation", type, level_word,
                    format, args);
  va_end(args);
}

TEST(EngineTraceFilter, LevelAndTraceType) {
  struct Case {
    const char* label;
    int level;
    int type;
    int level_word;
    bool passes;
  };
  // The low part of the level word picks the severity: 0 error, 1 warning, 2 information, 3 debug.
  // Adding 16 marks the key log and leaves the severity alone, so 17 filters like 1 and 18 like 2.
  const Case cases[] = {
      {"level 0 filters errors too", 0, 4, 0, false},
      {"level 1 passes errors of any type", 1, 2, 0, true},
      {"level 1 passes type 9 errors", 1, 9, 16, true},
      {"level 1 stops warnings", 1, 1, 1, false},
      {"type 2 warning never passes", 4, 2, 1, false},
      {"type 2 debug never passes", 16, 2, 3, false},
      {"type 1 info at level 3", 3, 1, 2, true},
      {"type 4 needs level above 1", 2, 4, 1, true},
      {"type 5 info at level 3", 3, 5, 18, true},
      {"type 4 info not below level 2", 2, 4, 2, false},
      {"type 3 debug at level 4", 4, 3, 3, true},
      {"type 6 to 10 pass", 3, 10, 2, true},
      {"type 11 stops non-errors", 3, 11, 2, false},
      {"type 0 stops non-errors", 3, 0, 1, false},
      {"key-log bits do not change the index", 3, 4, 17, true},
  };
  // Passes is asked directly and no line is added, so one object serves all rows and only its
  // level changes between them.
  TraceLinux trace;
  for (const Case& c : cases) {
    trace.SetLevel(c.level);
    EXPECT_EQ(trace.Passes(c.type, c.level_word), c.passes) << c.label;
  }
}

TEST(EngineTraceLine, HeadersByTraceType) {
  struct Case {
    const char* label;
    int type;
    int level_word;
    const char* expected;  // normalised
  };
  const Case cases[] = {
      {"type 4", 4, 2,
       "I:99-99 99:99:99.999 t:0xH <trace_test.cc:99::Operation>hello 9\n"},
      {"type 1 information", 1, 2,
       "99-99 99:99:99.999 t:0xH <trace_test.cc:99>Call Function:Operation "
       "hello 9\n"},
      {"type 1 warning", 1, 1,
       "W:99-99 99:99:99.999 t:0xH Operation:hello 9\n"},
      {"type 3 word 2", 3, 2, "I:99-99 99:99:99.999  hello 9\n"},
      {"type 3 word 18", 3, 18, "I:99-99 99:99:99.999 t:0xH hello 9\n"},
      {"type 5 debug", 5, 3, "D:99-99 99:99:99.999 t:0xH hello 9\n"},
  };
  for (const Case& c : cases) {
    TraceLinux trace;
    Collector sink;
    // The callback has to be registered before the line is added, since a line made without one is
    // not queued.
    trace.SetTraceCallback(&sink);
    trace.SetLevel(4);
    Add(trace, "/deep/path/trace_test.cc", c.type, c.level_word, "hello %d",
        7);
    trace.DeliverPending();
    const std::vector<Line> lines = sink.lines();
    // Exactly one line is right here because no row is an error; an error of type 4 or 5 would be
    // delivered a second time as type 2.
    ASSERT_EQ(lines.size(), 1u) << c.label;
    EXPECT_EQ(Normalised(lines[0].text), c.expected) << c.label;
    // The length handed to Print includes the closing newline but no terminator, so it must equal
    // the size of the copied text.
    EXPECT_EQ(lines[0].length, static_cast<int>(lines[0].text.size()))
        << c.label;
  }
}

TEST(EngineTraceLine, NoFileNoHeaderNoFormatNothing) {
  TraceLinux trace;
  Collector sink;
  trace.SetTraceCallback(&sink);
  trace.SetLevel(4);
  Add(trace, nullptr, 4, 2, "bare %s", "text");
  Add(trace, "a.cc", 4, 2, nullptr);
  trace.DeliverPending();
  const std::vector<Line> lines = sink.lines();
  ASSERT_EQ(lines.size(), 1u) << "a line without format was queued";
  EXPECT_EQ(lines[0].text, "bare text\n");
}

TEST(EngineTraceLine, LongMessagesStayInTheirSlot) {
  struct Case {
    const char* label;
    size_t file_length;
    size_t message_length;
  };
  const Case cases[] = {
      {"long message", 10, 5000},
      {"long source path fills the header", 5000, 10},
      {"both long", 1000, 1000},
      {"message exactly filling the line", 1, 397},
  };
  for (const Case& c : cases) {
    TraceLinux trace;
    Collector sink;
    trace.SetTraceCallback(&sink);
    trace.SetLevel(4);
    // The leading slash makes the run of f's the file's base name, so a long path really lengthens
    // the header instead of being stripped as a directory.
    const std::string file = "/" + std::string(c.file_length, 'f');
    const std::string message(c.message_length, 'm');
    Add(trace, file.c_str(), 4, 2, "%s", message.c_str());
    // The neighbouring slot must be untouched by the long line.
    Add(trace, nullptr, 4, 2, "next");
    trace.DeliverPending();
    const std::vector<Line> lines = sink.lines();
    ASSERT_EQ(lines.size(), 2u) << c.label;
    // The limit includes the newline. Collector::Print writes a terminator at text[length], so a
    // line of 399 still needs index 399 inside its own slot, or the neighbouring line would lose
    // its first character.
    EXPECT_LE(lines[0].length, 399) << c.label << ": line overran its slot";
    EXPECT_EQ(lines[0].text.back(), '\n') << c.label;
    // The first newline must also be the last character: cutting a long line may neither lose the
    // newline nor leave an extra one in the middle.
    EXPECT_EQ(lines[0].text.find('\n'), lines[0].text.size() - 1) << c.label;
    EXPECT_EQ(lines[1].text, "next\n") << c.label << ": neighbour damaged";
  }
}

TEST(EngineTraceQueue, ErrorsAreQueuedTwiceAsTypeTwo) {
  struct Case {
    const char* label;
    int type;
    int level_word;
    std::vector<int> delivered_types;
  };
  // Errors of type 2, 4 and 5 come out twice, first under their own type and then as type 2. Type
  // 6 errors and warnings come out once. Tests that count lines therefore use levels below error.
  const Case cases[] = {
      {"type 2 error", 2, 0, {2, 2}},
      {"type 4 error", 4, 0, {4, 2}},
      {"type 5 key error", 5, 16, {5, 2}},
      {"type 6 error once", 6, 0, {6}},
      {"type 4 warning once", 4, 1, {4}},
  };
  for (const Case& c : cases) {
    TraceLinux trace;
    Collector sink;
    trace.SetTraceCallback(&sink);
    trace.SetLevel(4);
    Add(trace, nullptr, c.type, c.level_word, "x");
    trace.DeliverPending();
    std::vector<int> types;
    for (const Line& line : sink.lines()) types.push_back(line.type);
    EXPECT_EQ(types, c.delivered_types) << c.label;
  }
}

TEST(EngineTraceQueue, NothingQueuedWithoutLineCallback) {
  TraceLinux trace;
  trace.SetLevel(4);
  // An error at level 4 passes the filter, so the missing callback is the only thing left that can
  // keep the count at 0.
  Add(trace, "a.cc", 4, 0, "lost");
  EXPECT_EQ(trace.PendingLines(), 0);
}

TEST(EngineTraceQueue, FullBankKeepsWarningAndDropsTheRest) {
  TraceLinux trace;
  Collector sink;
  trace.SetTraceCallback(&sink);
  trace.SetLevel(4);
  for (int i = 0; i < 1200; ++i) {
    Add(trace, nullptr, 4, 2, "line %d", i);
  }
  EXPECT_EQ(trace.PendingLines(), oxe_engine::kTraceSlotsPerBank);
  trace.DeliverPending();
  // After the swap the other bank takes lines again.
  Add(trace, nullptr, 4, 2, "after swap");
  trace.DeliverPending();
  const std::vector<Line> lines = sink.lines();
  // 1001 is the full bank of 999 lines plus the warning, and then the one line added after the
  // swap.
  ASSERT_EQ(lines.size(), 1001u);
  for (int i = 0; i < 999; ++i) {
    ASSERT_EQ(lines[i].text, "line " + std::to_string(i) + "\n")
        << "slot " << i;
  }
  EXPECT_EQ(lines[999].text, oxe_engine::kTraceMissingMessages);
  EXPECT_EQ(lines[999].type, 0);
  EXPECT_EQ(lines[999].length, 31);
  EXPECT_EQ(lines[1000].text, "after swap\n");
}

TEST(EngineTraceDelivery, KeyLogAndFlags) {
  struct Case {
    const char* label;
    int type;
    int level_word;
    bool key_log;
    bool key_flag;
    int print_level;
    bool print_flag;
  };
  // Print receives the level without the key-log mark: 16 arrives as 0, 17 as 1, 18 as 2. The mark
  // alone does not reach the key log, since information with it (18) stays out. The key log's flag
  // is true for the error row and false for the warning row.
  const Case cases[] = {
      {"key error type 4", 4, 16, true, true, 0, true},
      {"key warning type 1", 1, 17, true, false, 1, false},
      {"routine information", 4, 18, false, false, 2, true},
      {"plain information", 3, 2, false, false, 2, true},
      {"type 2 line", 2, 0, false, false, 0, false},
  };
  for (const Case& c : cases) {
    TraceLinux trace;
    Collector sink;
    trace.SetTraceCallback(&sink);
    trace.SetKeyLogCallback(&sink);
    trace.SetLevel(4);
    Add(trace, nullptr, c.type, c.level_word, "k");
    trace.DeliverPending();
    const std::vector<Line> lines = sink.lines();
    // At least one, not exactly one: the type 4 error is delivered again as type 2. Index 0 is the
    // copy under its own type, which is the one the row describes.
    ASSERT_GE(lines.size(), 1u) << c.label;
    EXPECT_EQ(lines[0].level, c.print_level) << c.label;
    EXPECT_EQ(lines[0].flag, c.print_flag) << c.label;
    const std::vector<Line> keys = sink.key_lines();
    if (c.key_log) {
      ASSERT_GE(keys.size(), 1u) << c.label << ": missing from the key log";
      EXPECT_EQ(keys[0].flag, c.key_flag) << c.label;
      EXPECT_EQ(keys[0].text, "k\n") << c.label;
    } else {
      EXPECT_TRUE(keys.empty()) << c.label << ": reached the key log";
    }
  }
}

TEST(EngineTraceWriter, FlushesEveryProducerInOrder) {
  TraceLinux trace;
  Collector sink;
  trace.SetTraceCallback(&sink);
  trace.SetLevel(4);
  ASSERT_TRUE(trace.CreateWriterThread());
  // Asking for a writer that already runs answers true, so callers need not track whether one was
  // started.
  EXPECT_TRUE(trace.CreateWriterThread()) << "second start refused";
  constexpr int kProducers = 3;
  // 3 producers with 200 lines make 600, which fits in one bank of 999 usable slots. Nothing can
  // be dropped even if the writer gets no turn until all producers are done.
  constexpr int kLines = 200;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&trace, p] {
      for (int i = 0; i < kLines; ++i) {
        Add(trace, nullptr, 4, 2, "%d %d", p, i);
      }
    });
  }
  // The producers are joined before the first assertion that can leave the test, because
  // destroying a joinable std::thread terminates the process.
  for (std::thread& t : producers) t.join();
  ASSERT_TRUE(sink.WaitFor(kProducers * kLines)) << "the writer did not deliver every line";
  // Holds the number expected next from each producer. Lines of different producers may interleave
  // freely, but a gap, a repeat or a swap within one producer breaks the sequence.
  int next[kProducers] = {0, 0, 0};
  for (const Line& line : sink.lines()) {
    int p = -1;
    int i = -1;
    ASSERT_EQ(sscanf(line.text.c_str(), "%d %d", &p, &i), 2) << line.text;
    ASSERT_TRUE(p >= 0 && p < kProducers);
    EXPECT_EQ(i, next[p]) << "producer " << p << " out of order";
    next[p] = i + 1;
  }
  for (int p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kLines);
  // The destructor stops the writer before the banks go.
}

// Bound of a wait for queued reports: far above any real delivery.
constexpr unsigned long kFlushMs = 20000;

// Records reports without a lock. That holds as long as one thread delivers at a time and the test
// reads the lists only after WaitForDelivered, after the writer has stopped, or after delivering
// on its own thread.
class Reports : public oxe_engine::TraceReportCallback {
 public:
  void OnOpsMsg(const char* name, const char* text) override {
    ops.push_back(std::string(name) + "|" + text);
    threads.push_back(pthread_self());
    // Counted after both lists are written: a thread that sees the new count also sees the
    // entries. Counting first would let it read a vector while it is growing.
    delivered.fetch_add(1);
  }
  void OnDotMsg(const char* id, const char* json) override {
    dots.push_back(std::string(id) + "|" + json);
    threads.push_back(pthread_self());
    delivered.fetch_add(1);
  }
  // Another thread's deliveries are read once this count reached theirs.
  bool WaitForDelivered(int count) {
    return engine_test_waits::WaitUntil([&]() { return delivered.load() >= count; });
  }
  std::vector<std::string> ops;
  std::vector<std::string> dots;
  std::vector<pthread_t> threads;
  std::atomic<int> delivered{0};
};

// Reports are queued: they reach the callback at the next delivery, in
// order, and only the callback they were made for.
TEST(EngineTraceReport, ReachesTheRegisteredCallbackAtDeliveryOnly) {
  TraceLinux trace;
  Reports reports;
  EXPECT_EQ(trace.DeliverOpsMsg("HW", "failed"), oxe_engine::kSysErrorNoCallback);
  trace.SetReportCallback(&reports);
  EXPECT_EQ(trace.DeliverOpsMsg("HW", "failed"), oxe_engine::kSysOk);
  EXPECT_EQ(trace.DeliverDotMsg("4001", "{\"a\":1}"), oxe_engine::kSysOk);
  EXPECT_EQ(trace.DeliverOpsMsg("HW", "again"), oxe_engine::kSysOk);
  EXPECT_TRUE(reports.ops.empty()) << "a report reached the callback on the reporting thread";
  // Two ops reports and one dot report share the queue, hence 3, although the callback sorts them
  // into two lists.
  EXPECT_EQ(trace.PendingReports(), 3);
  trace.DeliverPending();
  EXPECT_EQ(trace.PendingReports(), 0);
  EXPECT_EQ(reports.ops, (std::vector<std::string>{"HW|failed", "HW|again"}));
  EXPECT_EQ(reports.dots, std::vector<std::string>{"4001|{\"a\":1}"});

  // Queued for one callback, not handed to the next one.
  EXPECT_EQ(trace.DeliverOpsMsg("OLD", "x"), oxe_engine::kSysOk);
  Reports next;
  trace.SetReportCallback(&next);
  trace.SetReportCallback(nullptr);
  EXPECT_EQ(trace.DeliverDotMsg("4002", "{}"), oxe_engine::kSysErrorNoCallback);
  trace.SetReportCallback(&next);
  // No writer thread was created for this object, so the flush has to succeed without one.
  EXPECT_TRUE(trace.FlushReports(kFlushMs));
  EXPECT_TRUE(next.ops.empty()) << "a report reached a callback registered after it";
  EXPECT_EQ(reports.ops.size(), 2u) << "a replaced callback got a report";
  trace.SetReportCallback(nullptr);

  // Through the process-wide entry points.
  EXPECT_EQ(oxe_engine::Trace::SetTraceReportCallback(&reports),
            oxe_engine::kSysOk);
  EXPECT_EQ(oxe_engine::Trace::DeliverOpsMsg("N", "T"), oxe_engine::kSysOk);
  EXPECT_TRUE(TraceImpl::Instance()->FlushReports(kFlushMs));
  // The callback is cleared while the local object still exists, because the process-wide instance
  // outlives this test. The flush comes first, since a report still queued at the clearing would
  // not reach its callback.
  oxe_engine::Trace::SetTraceReportCallback(nullptr);
  EXPECT_EQ(reports.ops.back(), "N|T");
}

// The ring is bounded and the reporting thread never waits for the writer:
// what does not fit is dropped and counted, and queueing allocates nothing.
TEST(EngineTraceReport, AFullRingDropsAndCountsWithoutAllocating) {
  TraceLinux trace;
  Reports reports;
  trace.SetReportCallback(&reports);
  // One character under the record size leaves room for the terminator, so this is the longest
  // text that fits. The next string is one character longer and must be refused.
  const std::string longest(oxe_engine::kTraceReportTextSize - 1, 'j');
  const std::string too_long(oxe_engine::kTraceReportTextSize, 'k');
  const std::string long_name(200, 'n');
  size_t allocations = 0;
  {
    // The strings above are built before the scope opens, so that their own allocations are not
    // charged to the queueing calls.
    rtc_testing::AllocScope scope;
    EXPECT_EQ(trace.DeliverDotMsg(long_name.c_str(), longest.c_str()), oxe_engine::kSysOk);
    // Starts at 1 because the long dot report already took a slot; the loop fills the rest
    // exactly, and the next report finds the ring full.
    for (int i = 1; i < oxe_engine::kTraceReportSlots; ++i) {
      EXPECT_EQ(trace.DeliverOpsMsg("R", "r"), oxe_engine::kSysOk) << "report " << i;
    }
    EXPECT_EQ(trace.DeliverOpsMsg("R", "over"), oxe_engine::kSysError);
    allocations = scope.Count();
  }
  EXPECT_EQ(allocations, 0u) << "queueing a report allocated";
  EXPECT_EQ(trace.DroppedReports(), 1u);
  EXPECT_EQ(trace.PendingReports(), oxe_engine::kTraceReportSlots);
  trace.DeliverPending();
  ASSERT_EQ(reports.dots.size(), 1u);
  EXPECT_EQ(reports.dots[0],
            long_name.substr(0, oxe_engine::kTraceReportNameSize - 1) + "|" + longest)
      << "the largest report was not carried whole (its name cut to the record)";
  EXPECT_EQ(reports.ops.size(), static_cast<size_t>(oxe_engine::kTraceReportSlots - 1));
  // Room again once delivered; a text longer than a record is refused.
  EXPECT_EQ(trace.DeliverOpsMsg("R", "after"), oxe_engine::kSysOk);
  // There is room in the ring now, so the length alone causes this refusal. It is counted as a
  // drop too, which takes the total from 1 to 2. A long name is cut instead, but a long text is
  // not.
  EXPECT_EQ(trace.DeliverDotMsg("4001", too_long.c_str()), oxe_engine::kSysError);
  EXPECT_EQ(trace.DroppedReports(), 2u);
  trace.DeliverPending();
  EXPECT_EQ(reports.ops.back(), "R|after");
  trace.SetReportCallback(nullptr);
}

// With the writer running, reports reach the callback on the writer thread,
// in the order they were made (the test thread delivers none itself).
TEST(EngineTraceReport, TheWriterDeliversReportsInOrder) {
  TraceLinux trace;
  Reports reports;
  trace.SetReportCallback(&reports);
  ASSERT_TRUE(trace.CreateWriterThread());
  constexpr int kReports = 40;
  for (int i = 0; i < kReports; ++i) {
    const std::string text = std::to_string(i);
    // Even numbers go out as ops reports and odd ones as dot reports, so entry i must hold 2i or
    // 2i + 1: ops[3] is "O|6" and dots[3] is "D|7".
    ASSERT_EQ(i % 2 == 0 ? trace.DeliverOpsMsg("O", text.c_str())
                         : trace.DeliverDotMsg("D", text.c_str()),
              oxe_engine::kSysOk);
  }
  ASSERT_TRUE(reports.WaitForDelivered(kReports)) << "the writer did not deliver every report";
  // The writer is stopped before the lists are read, so that no delivery can touch them while the
  // checks run.
  trace.StopWriterThread();
  ASSERT_EQ(reports.ops.size() + reports.dots.size(), static_cast<size_t>(kReports));
  for (size_t i = 0; i < reports.ops.size(); ++i) {
    EXPECT_EQ(reports.ops[i], "O|" + std::to_string(2 * i));
    EXPECT_EQ(reports.dots[i], "D|" + std::to_string(2 * i + 1));
  }
  for (pthread_t t : reports.threads) {
    EXPECT_FALSE(pthread_equal(t, pthread_self())) << "a report was delivered on the reporter";
  }
  // Queued while no writer runs: kept for the next one.
  ASSERT_EQ(trace.DeliverOpsMsg("O", "later"), oxe_engine::kSysOk);
  // Stopping the writer does not discard the queue or block new reports: this one waits until a
  // second writer is created on the same object.
  EXPECT_EQ(trace.PendingReports(), 1);
  ASSERT_TRUE(trace.CreateWriterThread());
  EXPECT_TRUE(reports.WaitForDelivered(kReports + 1)) << "the next writer did not deliver it";
  trace.StopWriterThread();
  EXPECT_EQ(reports.ops.back(), "O|later");
  EXPECT_FALSE(pthread_equal(reports.threads.back(), pthread_self()));
  // The reports object is declared after the trace and so is destroyed before it; the callback is
  // taken off while it is still valid.
  trace.SetReportCallback(nullptr);
}

// A line sink that runs `on_print` inside each Print and counts its lines.
class ScriptedSink : public oxe_engine::TraceCallback {
 public:
  void Print(int, int, char*, int, bool) override {
    // Counted before the script runs, so that on_print can recognise the first Print by lines ==
    // 1.
    ++lines;
    if (on_print) on_print();
  }
  std::function<void()> on_print;
  std::atomic<int> lines{0};
};

TEST(EngineTraceSinks, ASinkMayReplaceOrClearItselfFromItsPrint) {
  struct Case {
    const char* label;
    bool hand_over;  // replace itself by a second sink, else clear
  };
  const Case cases[] = {{"clears itself", false}, {"hands over to a second sink", true}};
  for (const Case& c : cases) {
    TraceLinux trace;
    ScriptedSink first;
    ScriptedSink second;
    // The setter is called from inside the Print it replaces, on the delivering thread. It must
    // not wait for that Print to finish, as a setter on another thread does, or it would wait for
    // itself.
    first.on_print = [&]() {
      if (first.lines == 1) trace.SetTraceCallback(c.hand_over ? &second : nullptr);
    };
    trace.SetTraceCallback(&first);
    trace.SetLevel(4);
    for (int i = 0; i < 3; ++i) Add(trace, nullptr, 4, 2, "line %d", i);
    trace.DeliverPending();
    EXPECT_EQ(first.lines.load(), 1) << c.label << ": lines reached a sink after it left";
    EXPECT_EQ(second.lines.load(), c.hand_over ? 2 : 0) << c.label;
  }
}

// The application frees its sink once clearing returns: clearing must wait
// for a Print that is running on the writer.
TEST(EngineTraceSinks, ClearingWaitsForAPrintInFlight) {
  TraceLinux trace;
  ScriptedSink sink;
  engine_test_waits::Latch printing;
  engine_test_waits::Latch finish_print;
  std::atomic<bool> cleared{false};
  std::atomic<bool> cleared_during_print{false};
  // The Print is held open until the test lets it go, then looks whether the clearing has already
  // returned. That makes the overlap certain instead of a matter of timing.
  sink.on_print = [&]() {
    printing.Open();
    EXPECT_TRUE(finish_print.Wait());
    if (cleared.load()) cleared_during_print = true;
  };
  trace.SetTraceCallback(&sink);
  trace.SetLevel(4);
  Add(trace, nullptr, 4, 2, "in flight");
  std::thread writer([&]() { trace.DeliverPending(); });
  ASSERT_TRUE(printing.Wait());
  std::thread clearer([&]() {
    trace.SetTraceCallback(nullptr);
    cleared = true;
  });
  // Either outcome ends the wait: a setter seen waiting is the expected one, and a clearing that
  // already returned is the failure. Releasing the Print earlier could let the test pass without
  // the two ever overlapping.
  EXPECT_TRUE(engine_test_waits::WaitUntil(
      [&]() { return trace.SettersWaitingForTesting() == 1 || cleared.load(); }));
  finish_print.Open();
  clearer.join();
  writer.join();
  EXPECT_FALSE(cleared_during_print.load()) << "clearing returned while Print still ran";
  Add(trace, nullptr, 4, 2, "after");
  trace.DeliverPending();
  EXPECT_EQ(sink.lines.load(), 1) << "a cleared sink got a line";
}

// A report sink that takes its own lock inside its call, while another
// thread holding that lock reports too: a report delivered on the reporting
// thread, or queued behind a waiting delivery, would make each thread wait
// for the other (here until the sink gives up its bounded wait).
TEST(EngineTraceSinks, ReportSinkTakingItsOwnLockDoesNotBlockOtherReporters) {
  class LockingReports : public oxe_engine::TraceReportCallback {
   public:
    void OnOpsMsg(const char*, const char*) override {
      // Opened before the lock is tried, so the other thread knows that a delivery is inside the
      // sink while it still holds the lock the sink wants.
      entered.Open();
      if (lock.LockWithin()) {
        ++ops;
        lock.Unlock();
      }
    }
    void OnDotMsg(const char*, const char*) override {
      engine_test_waits::BoundedLock::Hold hold(lock);
      ++dots;
    }
    engine_test_waits::BoundedLock lock;
    engine_test_waits::Latch entered;
    std::atomic<int> ops{0};
    std::atomic<int> dots{0};
  } reports;
  TraceLinux trace;
  trace.SetReportCallback(&reports);
  engine_test_waits::Latch holding;
  engine_test_waits::Latch second_done;
  std::thread second([&]() {
    engine_test_waits::BoundedLock::Hold hold(reports.lock);
    holding.Open();
    EXPECT_TRUE(reports.entered.Wait());
    trace.DeliverDotMsg("4001", "{}");
    second_done.Open();
  });
  ASSERT_TRUE(holding.Wait());
  // Queued after the other thread has the lock, so the sink is sure to find it taken. The order is
  // then: the sink enters and waits for the lock, the other thread queues its report, returns and
  // unlocks, and the sink goes on.
  trace.DeliverOpsMsg("A", "a");
  std::thread writer([&]() { trace.DeliverPending(); });
  EXPECT_TRUE(second_done.Wait()) << "a report waited for another report's sink";
  second.join();
  writer.join();
  // The dot report is made while the writer's pass is running and may come too late for it; the
  // flush delivers whatever is left, so both counts end at 1.
  EXPECT_TRUE(trace.FlushReports(kFlushMs));
  EXPECT_EQ(reports.ops.load(), 1);
  EXPECT_EQ(reports.dots.load(), 1);
  trace.SetReportCallback(nullptr);
}

TEST(EngineTraceMask, MasksBracedPartOrSecondHalf) {
  struct Case {
    const char* label;
    const char* source;
    size_t size;
    const char* expected;  // null: destination untouched
  };
  // With an opening brace before a closing one, the part between the first '{' and the last '}' is
  // masked. Otherwise the first half is kept, rounded down: "12345" keeps 5 / 2 = 2 characters.
  // "a}b{c" has its braces the wrong way round and follows the half rule, giving "a}****". Four
  // stars stand for any length, so "x{}" grows from 3 characters to 7.
  const Case cases[] = {
      {"10 characters need 16 bytes", "abcdefghij", 15, nullptr},
      {"10 characters in 16 bytes", "abcdefghij", 16, "abcde****"},
      {"8 characters keep 4", "12345678", 64, "1234****"},
      {"odd length drops the remainder", "12345", 64, "12****"},
      {"outermost braces", "id{a{b}c}tail", 64, "id{****}tail"},
      {"close before open", "a}b{c", 64, "a}****"},
      {"empty braces", "x{}", 64, "x{****}"},
      {"empty source", "", 64, "****"},
  };
  for (const Case& c : cases) {
    char dst[64];
    // The fill makes any write visible. A refused call must leave all 63 marks, so a partly
    // written or emptied destination fails too. The first row is refused at 15 bytes although its
    // masked text would take only 10.
    memset(dst, '#', sizeof(dst));
    dst[63] = '\0';
    oxe_engine::GetMaskStr(c.source, dst, c.size);
    if (c.expected == nullptr) {
      EXPECT_EQ(std::string(dst), std::string(63, '#')) << c.label;
    } else {
      EXPECT_STREQ(dst, c.expected) << c.label;
    }
  }
  char dst[8] = "keep";
  oxe_engine::GetMaskStr(nullptr, dst, sizeof(dst));
  EXPECT_STREQ(dst, "keep");
  // There is nothing to compare here; the call just has to return with a null destination.
  oxe_engine::GetMaskStr("abc", nullptr, 8);
}

// The process-wide entry points: restore the instance's state afterwards.
class EngineTraceGlobal : public ::testing::Test {
 protected:
  void SetUp() override {
    oxe_engine::Trace::SetTraceCallback(&sink_);
    oxe_engine::Trace::SetLevel(4);
    // Delivered twice because one delivery empties one of the two banks.
    TraceImpl::Instance()->DeliverPending();
    TraceImpl::Instance()->DeliverPending();
  }
  void TearDown() override {
    // The callback goes first: sink_ dies with the fixture, and lines drained afterwards must not
    // reach it. Level 0 then filters even errors until the next test sets its own level.
    oxe_engine::Trace::SetTraceCallback(nullptr);
    oxe_engine::Trace::SetLevel(0);
    TraceImpl::Instance()->DeliverPending();
    TraceImpl::Instance()->DeliverPending();
  }
  // Returns everything collected since SetUp, not just the lines of this delivery, so a count
  // taken after a second call includes the earlier lines.
  std::vector<Line> Drain() {
    TraceImpl::Instance()->DeliverPending();
    return sink_.lines();
  }
  Collector sink_;
};

TEST_F(EngineTraceGlobal, ApiLinesBypassTheLevel) {
  oxe_engine::Trace::SetLevel(0);
  oxe_engine::Trace::TraceFxnIn("Engine::Init");
  oxe_engine::Trace::TraceFxnOut("Engine::Init");
  oxe_engine::Trace::TraceStatFxnOut("Stats::Get");
  oxe_engine::Trace::TraceApiIn(1, "width=%d", 640);
  oxe_engine::Trace::TraceApiIn(0, "next");
  oxe_engine::Trace::TraceApiOut(1, "ret=%d", 0);
  oxe_engine::Trace::TraceApiConf(0, "conf");
  oxe_engine::Trace::TraceStatIn(1, "s");
  // The counterpart to the calls above: level 0 stops even an error here, so the count stays at 8.
  OXEV_TRACE(4, oxe_engine::kTraceError, oxe_engine::ViETraceId(1),
             "filtered at level 0");
  const std::vector<Line> lines = Drain();
  ASSERT_EQ(lines.size(), 8u);
  // A first argument of 1 writes the tag and 0 a continuation line, indented by 16 blanks. That is
  // the width of "99:99:99.999 In:" and of "Out:" with its 12 blanks, so the texts line up. The
  // stat form pads "In:" to 8 instead.
  const std::string expected[] = {
      std::string(86, '-') + "\r\n99-99 99:99:99.999 t:0xH Fxn IN: Init\n",
      "99-99 99:99:99.999 t:0xH Fxn Out: Init\n",
      "99-99 99:99:99.999 Fxn Out: Get\n",
      "99:99:99.999 In:width=999\n",
      std::string(16, ' ') + "next\n",
      "Out:" + std::string(12, ' ') + "ret=9\n",
      std::string(16, ' ') + "conf\n",
      "In:" + std::string(5, ' ') + "s\n",
  };
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(Normalised(lines[i].text), expected[i]) << "line " << i;
    EXPECT_EQ(lines[i].level, oxe_engine::kTraceInfo) << "line " << i;
  }
  EXPECT_EQ(lines[0].type, oxe_engine::kTraceTypeApi);
  EXPECT_EQ(lines[2].type, oxe_engine::kTraceTypeStat);
}

TEST_F(EngineTraceGlobal, TraceCallAllocatesNothingAfterWarmUp) {
  const int id = oxe_engine::ViETraceId(3, 2);
  // Warm-up: the instance, the time zone, the first line.
  OXEV_TRACE(4, oxe_engine::kTraceInfo, id, "warm %d", 1);
  Drain();
  size_t filtered = 0;
  size_t written = 0;
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 100; ++i) {
      // A type 2 warning is filtered at any level, so this measures the rejected path while the
      // fixture's level stays at 4.
      OXEV_TRACE(2, oxe_engine::kTraceWarning, id, "filtered %d", i);
    }
    filtered = scope.Count();
  }
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 100; ++i) {
      // 100 lines fit in one bank, so each takes the normal path and none is dropped. Delivery
      // stays outside the scope because the Collector allocates for the lines it stores.
      OXEV_TRACE(4, oxe_engine::kTraceInfo, id, "frame %d of %s", i,
                 "stream");
    }
    written = scope.Count();
  }
  EXPECT_EQ(filtered, 0u) << "a filtered trace call allocated";
  EXPECT_EQ(written, 0u) << "a written trace call allocated";
  // The warm-up line is still in the collector, so 1 + 100 are expected; none of the filtered
  // lines may appear.
  EXPECT_EQ(Drain().size(), 101u);
}

TEST(EngineTraceIds, InstanceAndChannel) {
  struct Case {
    const char* label;
    int32_t value;
    int32_t expected;
  };
  // The instance sits in the upper 16 bits and the channel in the lower 16: instance 2 with
  // channel 5 is 131072 + 5 = 131077. No channel and channel -1 both give 0xFFFF below, so the two
  // cannot be told apart in a trace.
  const Case cases[] = {
      {"engine-wide", oxe_engine::ViETraceId(2), 2 * 65536 + 0xFFFF},
      {"channel -1", oxe_engine::ViETraceId(2, -1), 2 * 65536 + 0xFFFF},
      {"channel 5", oxe_engine::ViETraceId(2, 5), 2 * 65536 + 5},
      {"coding module", oxe_engine::VCMTraceId(7), 7 * 65536},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.label;
}

}  // namespace trace_test
