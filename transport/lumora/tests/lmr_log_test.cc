/*
 * Checks how log lines are filtered by level, given a prefix, routed to the video or
 * data-conference sink, limited in size and written from reused buffers. All tests but the last
 * install two capturing sinks through ScopedLmrLog, call the print functions and then compare the
 * stored lines. The level and the sinks are shared by the whole process, so each test has to put
 * them back: ScopedLmrLog does so on leaving its scope, and the last test does it by hand. That
 * test and the buffer test register sinks of their own, because they need one that blocks or one
 * that does not allocate.
 */
#include "transport/lumora/lmr_log.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"
#include "transport/lumora/tests/lmr_log_capture.h"

namespace lmr_log_test {
namespace {

using lmr_test::LoggedLine;
using lmr_test::ScopedLmrLog;

TEST(LmrLogTest, LevelFiltersLines) {
  struct Case {
    const char* name;
    int32_t setLevel;
    int32_t lineLevel;
    bool written;
  };
  const Case cases[] = {
      {"nothing before a level is set", Lumora::kLmrLogOff, Lumora::kLmrLogError, false},
      {"info level drops debug", Lumora::kLmrLogInfo, Lumora::kLmrLogDebug, false},
      {"info level writes info", Lumora::kLmrLogInfo, Lumora::kLmrLogInfo, true},
      {"info level writes errors", Lumora::kLmrLogInfo, Lumora::kLmrLogError, true},
      {"debug level writes debug", Lumora::kLmrLogDebug, Lumora::kLmrLogDebug, true},
  };
  // A new scope per case starts with empty sinks, so the line counts do not carry over.
  for (const Case& c : cases) {
    ScopedLmrLog log(c.setLevel);
    Lumora::LogPrint(c.lineLevel, 1, "F", "prefixed");
    Lumora::LogPlain(c.lineLevel, "plain");
    Lumora::LogPlainDataConf(c.lineLevel, "plain dc");
    Lumora::LogPrintWithId(c.lineLevel, 1, "F", 1, 2, false, "with ids");
    // Three of the four calls go to the video sink, LogPrintWithId among them because its isAux
    // argument is false; only LogPlainDataConf writes to the other sink.
    EXPECT_EQ(log.video.Lines().size(), c.written ? 3u : 0u) << c.name;
    EXPECT_EQ(log.dataConf.Lines().size(), c.written ? 1u : 0u) << c.name;
  }
}

// Whether `text` is `head` ('#' standing for a digit), a hexadecimal
// number, then `tail`.
bool HasShape(const std::string& text, const std::string& head, const std::string& tail) {
  // The extra 1 demands at least one hexadecimal digit. The check also keeps the indexing below in
  // range and the subtraction for `end` from wrapping around.
  if (text.size() < head.size() + tail.size() + 1) {
    return false;
  }
  for (size_t i = 0; i < head.size(); ++i) {
    // The cast matters because std::isdigit is undefined for negative values, which a plain char
    // can hold.
    bool ok = head[i] == '#' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                             : head[i] == text[i];
    if (!ok) {
      return false;
    }
  }
  // What lies between the head and `end` must be the hexadecimal number and nothing else.
  size_t end = text.size() - tail.size();
  for (size_t i = head.size(); i < end; ++i) {
    if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
      return false;
    }
  }
  return text.compare(end, tail.size(), tail) == 0;
}

TEST(LmrLogTest, PrefixCarriesTimeThreadFunctionAndLine) {
  ScopedLmrLog log(Lumora::kLmrLogDebug);
  Lumora::LogPrint(Lumora::kLmrLogWarning, 42, "SetRtpParam", "value=%d", 7);
  std::vector<LoggedLine> lines = log.video.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // Time and thread number vary between runs, so only the shape is compared: "[12:34:56.789]
  // t:0x1a2b [SetRtpParam 42]value=7" would match.
  EXPECT_TRUE(HasShape(lines[0].text, "[##:##:##.###] t:0x", " [SetRtpParam 42]value=7"))
      << "line: " << lines[0].text;
  EXPECT_EQ(lines[0].level, 2u);
  // The length counts the characters of the text without a terminating zero.
  EXPECT_EQ(lines[0].length, lines[0].text.size()) << "length must cover the whole line";
}

TEST(LmrLogTest, FunctionNameIsCutToTheQualifiedName) {
  struct Case {
    const char* function;
    const char* shown;
  };
  // The name runs up to the opening parenthesis and starts after the return type, with a leading
  // '*' removed. Spaces inside the argument list must not move the start, as in "(int, char)", and
  // a bare name stays as it is.
  const Case cases[] = {
      {"int32_t Lumora::LmrTroxUpStreamImpl::Start()", "[Lumora::LmrTroxUpStreamImpl::Start 5]"},
      {"virtual void* Lumora::Pool::Get(int, char)", "[Lumora::Pool::Get 5]"},
      {"static Foo *Lumora::Make(int)", "[Lumora::Make 5]"},
      {"Run()", "[Run 5]"},
      {"SetRtpParam", "[SetRtpParam 5]"},
  };
  for (const Case& c : cases) {
    ScopedLmrLog log(Lumora::kLmrLogDebug);
    Lumora::LogPrint(Lumora::kLmrLogInfo, 5, c.function, "x");
    std::vector<LoggedLine> lines = log.video.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.function;
    // The opening bracket in `shown` catches a leftover type or '*' before the name, and the
    // message right behind it catches leftover arguments.
    EXPECT_NE(lines[0].text.find(std::string(c.shown) + "x"), std::string::npos)
        << c.function << " gave: " << lines[0].text;
  }
}

TEST(LmrLogTest, StreamLinesCarryIdsAndGoToTheirSink) {
  struct Case {
    const char* name;
    bool videoSink;
    bool dataConfSink;
    bool isAux;
    size_t videoLines;
    size_t dataConfLines;
  };
  // The video sink is a precondition for both kinds of line: without it an auxiliary line is lost
  // even though the data-conference sink is set. With it, auxiliary lines prefer the
  // data-conference sink and fall back to video.
  const Case cases[] = {
      {"main stream line to the video sink", true, true, false, 1, 0},
      {"auxiliary stream line to the data-conference sink", true, true, true, 0, 1},
      {"auxiliary line falls back to the video sink", true, false, true, 1, 0},
      {"nothing without a video sink", false, true, true, 0, 0},
  };
  for (const Case& c : cases) {
    ScopedLmrLog log(Lumora::kLmrLogDebug, c.videoSink, c.dataConfSink);
    Lumora::LogPrintWithId(Lumora::kLmrLogInfo, 9, "Start", 3, 2, c.isAux, "started");
    EXPECT_EQ(log.video.Lines().size(), c.videoLines) << c.name;
    EXPECT_EQ(log.dataConf.Lines().size(), c.dataConfLines) << c.name;
    // At most one line exists per case; merging both sinks lets one check cover it wherever it
    // went.
    std::vector<LoggedLine> all = log.video.Lines();
    for (const LoggedLine& line : log.dataConf.Lines()) {
      all.push_back(line);
    }
    for (const LoggedLine& line : all) {
      // The ids follow the message in argument order, connection 3 and then stream 2. Only the end
      // is compared because the time and thread before it vary.
      const std::string tail = "[Start 9]started connectionId:3 streamId:2";
      EXPECT_EQ(line.text.substr(line.text.size() - tail.size()), tail) << c.name;
    }
  }
}

TEST(LmrLogTest, TransportLinesAreRouted) {
  ScopedLmrLog log(Lumora::kLmrLogDebug);
  OXE_TroxLog(1, "bad", 3);
  OXE_TroxLog(3, "info", 4);
  // A null text must produce no line at all, which the count of two below confirms.
  OXE_TroxLog(4, nullptr, 0);
  std::vector<LoggedLine> video = log.video.Lines();
  ASSERT_EQ(video.size(), 2u) << "one line per non-null transport text";
  EXPECT_NE(video[0].text.find("[OXE_TroxLog "), std::string::npos) << video[0].text;
  EXPECT_NE(video[0].text.find("]trox_log:bad"), std::string::npos) << video[0].text;
  EXPECT_EQ(video[0].level, 1u);
  // This line has no prefix, so the whole text can be compared exactly.
  EXPECT_EQ(video[1].text, "trox_log:info") << "other levels go plain";
  EXPECT_EQ(video[1].level, 3u) << "other levels are written at info";

  // Emptying the sink makes the later count cover the data-conference calls alone.
  log.video.Clear();
  // Level 1 goes to both sinks, plain to data-conference and prefixed to video; level 2 goes to
  // data-conference only. That gives two lines there and one here.
  OXE_TroxLog_DataConf(1, "dc bad", 6);
  OXE_TroxLog_DataConf(2, "dc warn", 7);
  std::vector<LoggedLine> dc = log.dataConf.Lines();
  ASSERT_EQ(dc.size(), 2u);
  EXPECT_EQ(dc[0].text, "trox_log:dc bad");
  EXPECT_EQ(dc[1].text, "trox_log:dc warn");
  video = log.video.Lines();
  ASSERT_EQ(video.size(), 1u) << "an error line of a data-conference connection is written twice";
  EXPECT_NE(video[0].text.find("[OXE_TroxLog_DataConf "), std::string::npos) << video[0].text;
  EXPECT_NE(video[0].text.find("]trox_log_dataconf:dc bad"), std::string::npos) << video[0].text;
}

TEST(LmrLogTest, LinesThatDoNotFitAreDroppedNotCut) {
  ScopedLmrLog log(Lumora::kLmrLogDebug);
  // The line size includes the terminating zero, so size - 1 characters is the longest line that
  // fits and `tooLong` is over by exactly one.
  const std::string fits(Lumora::kLmrLogLineSize - 1, 'a');
  const std::string tooLong(Lumora::kLmrLogLineSize, 'b');
  Lumora::LogPlain(Lumora::kLmrLogInfo, "%s", fits.c_str());
  Lumora::LogPlain(Lumora::kLmrLogInfo, "%s", tooLong.c_str());
  // The same text that just fitted as a plain line is too long once the prefix is added.
  Lumora::LogPrint(Lumora::kLmrLogInfo, 1, "F", "%s", fits.c_str());
  // Cutting 60 characters leaves 963, so the line is dropped because prefix and ids together need
  // more than the 60 that remain.
  Lumora::LogPrintWithId(Lumora::kLmrLogInfo, 1, "F", 1, 1, false, "%s",
                         fits.substr(60).c_str());
  std::vector<LoggedLine> lines = log.video.Lines();
  ASSERT_EQ(lines.size(), 1u) << "only the 1023-character plain line fits";
  EXPECT_EQ(lines[0].text, fits);
  EXPECT_EQ(lines[0].length, fits.size());
}

// Counts lines without allocating.
class CountingSink : public Lumora::VideoLogCallback {
 public:
  void OutputLog(uint32_t, const char*, uint32_t) override { ++lines; }
  std::atomic<int> lines{0};
};

TEST(LmrLogTest, SpareBuffersAreReusedAndBounded) {
  ScopedLmrLog log(Lumora::kLmrLogDebug);
  std::vector<std::thread> threads;
  // 8 threads with 200 lines each give the 1600 lines expected below.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        Lumora::LogPrintWithId(Lumora::kLmrLogInfo, 1, "Worker", 1, 1, false, "n=%d", i);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // Read after the joins, when no line is being written and the buffers in use have been given
  // back.
  EXPECT_LE(Lumora::LogSpareBufferCount(), Lumora::kLmrLogSpareBuffers);
  EXPECT_GE(Lumora::LogSpareBufferCount(), 1u);
  EXPECT_EQ(log.video.Lines().size(), 1600u) << "no line may be lost to buffer recycling";

  // The capturing sink builds a string for each line, which would be counted as an allocation, so
  // a sink that only counts replaces it.
  CountingSink counting;
  Lumora::SetVideoLogCallback(&counting);
  // This line runs before the counting scope so that a spare buffer is ready and first-use costs
  // are not measured.
  Lumora::LogPrint(Lumora::kLmrLogInfo, 1, "Warm", "up");
  {
    rtc_testing::AllocScope scope;
    Lumora::LogPrint(Lumora::kLmrLogInfo, 1, "Steady", "a line %d", 1);
    Lumora::LogPlain(Lumora::kLmrLogInfo, "a plain line");
    Lumora::LogPrintWithId(Lumora::kLmrLogInfo, 1, "Steady", 1, 2, false, "ids");
    EXPECT_EQ(scope.Count(), 0u) << "a line in the steady state must reuse a spare buffer";
  }
  // The warm-up line and the three lines in the scope make four; without this check, lines that
  // were never written would pass as free of allocations.
  EXPECT_EQ(counting.lines.load(), 4) << "the steady-state lines were not written";
}

// A sink that holds its first line until released, so a test can clear it
// while a line is being written to it.
class BlockingSink : public Lumora::VideoLogCallback {
 public:
  // Announces that a line is inside, then blocks until Release. The wait gives up the mutex, so
  // Release and Finished can lock it. `finished_` is set as the last step, so it is false for as
  // long as the line is held.
  void OutputLog(uint32_t, const char*, uint32_t) override {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    finished_ = true;
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool Finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
  bool finished_ = false;
};

TEST(LmrLogTest, ClearingASinkWaitsForTheLineBeingWritten) {
  Lumora::SetLogLevel(Lumora::kLmrLogDebug);
  BlockingSink sink;
  Lumora::SetVideoLogCallback(&sink);
  std::thread writer([] { Lumora::LogPlain(Lumora::kLmrLogInfo, "held"); });
  // The line must be inside the sink before the clear starts; otherwise the clear would have
  // nothing to wait for.
  sink.WaitEntered();
  // What the clear saw when it returned decides, whatever the order in
  // which the threads ran: the line must have left the sink by then.
  std::atomic<bool> finishedWhenCleared{false};
  // The latch shows that the clearing thread is running before the line is released. It is counted
  // down before the clear, because the clear itself does not return until the release.
  rtc_testing::Latch clearing(1);
  std::thread clearer([&] {
    clearing.CountDown();
    Lumora::SetVideoLogCallback(nullptr);
    // Sampled on the clearing thread straight after the call returns; a later look from the test's
    // thread could see a line that finished after the clear.
    finishedWhenCleared = sink.Finished();
  });
  ASSERT_TRUE(clearing.Wait(rtc_testing::kPatienceMs));
  // Releasing must come before the join, since the clearing thread waits for the held line.
  sink.Release();
  clearer.join();
  EXPECT_TRUE(finishedWhenCleared.load()) << "the sink was cleared while a line was still in it";
  writer.join();
  // The sink is already cleared, so only the level is left to restore.
  Lumora::SetLogLevel(Lumora::kLmrLogOff);
}

}  // namespace
}  // namespace lmr_log_test
