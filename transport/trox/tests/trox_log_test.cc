/*
 * Checks the transport log from the inside out: cutting function names, writing the prefix,
 * filtering by level, choosing a sink, handing out buffers and suppressing repeated lines. Most
 * tests install ScopedLogCapture, write through the macros or print functions, and read the stored
 * lines back. Level, sinks and buffer ring are shared by the process, so a test that calls LogInit
 * itself also resets it at the end. The memory for limited lines belongs to a thread, which is why
 * those tests run in threads of their own.
 */
#include "transport/trox/trox_log.h"

#include <stdlib.h>
#include <time.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "transport/trox/tests/trox_log_capture.h"

namespace trox {
namespace {

using trox_test::CapturedLine;
using trox_test::ScopedLogCapture;

// The cut drops the return type and everything from the parameter list on. The spaces inside
// "(anonymous namespace)" and its bracket must not be taken for either boundary, and text without
// a parameter list, such as "a b c", stays whole.
TEST(TroxLogTest, FunctionNameIsCutFromTheSignature) {
  struct Case {
    const char* function;
    const char* expected;
  };
  const Case cases[] = {
      {"virtual TroxStream *trox::TroxConnectionImpl::CreateStream(uint32_t, "
       "bool, TroxStreamEnabled &)",
       "trox::TroxConnectionImpl::CreateStream"},
      {"int32_t trox::PacingSender::Process()", "trox::PacingSender::Process"},
      {"static void* Pool::Get(int)", "Pool::Get"},
      {"void* Pool::Get(int)", "Pool::Get"},
      {"Process()", "Process"},
      {"ShortName", "ShortName"},
      {"a b c", "a b c"},
      {"", ""},
      {"(void)", ""},
      // The unnamed namespace as gcc and clang spell it.
      {"void {anonymous}::Run(int)", "{anonymous}::Run"},
      {"void (anonymous namespace)::Run(int)", "(anonymous namespace)::Run"},
      {"int (anonymous namespace)::Pool::Get(int)",
       "(anonymous namespace)::Pool::Get"},
      {"void (anonymous namespace)::Tick()", "(anonymous namespace)::Tick"},
  };
  for (const Case& c : cases) {
    size_t length = 0;
    // The result points to a stretch of text given by a separate length, so the string has to be
    // built from both.
    const char* start = CutFunctionName(c.function, &length);
    EXPECT_EQ(std::string(start, length), c.expected) << "from: " << c.function;
  }
  // Starting from 7 shows that a null name really writes 0 to the length.
  size_t length = 7;
  CutFunctionName(nullptr, &length);
  EXPECT_EQ(length, 0u);
}

TEST(TroxLogTest, PrefixCarriesLevelLocalTimeThreadAndPlace) {
  const char* oldTz = getenv("TZ");
  std::string saved = oldTz != nullptr ? oldTz : "";
  // The prefix prints local time, so the zone is pinned to UTC to make the expected text the same
  // on every machine. tzset makes the C library pick up the change.
  setenv("TZ", "UTC0", 1);
  tzset();
  // One day, one hour and 61 seconds after the epoch give 01:01:01 on January 2. The 7999
  // microseconds print as .007, so the fraction is cut and not rounded.
  struct timeval when = {86400 + 3600 + 61, 7999};  // 1970-01-02 01:01:01.007
  char prefix[256];
  int32_t length = WriteLogPrefix(
      prefix, sizeof(prefix), kLogWarn,
      "virtual int trox::JitterBuffer::Process(uint64_t)", 42, when,
      reinterpret_cast<const void*>(0x1234));
  EXPECT_EQ(std::string(prefix),
            "Wran 1970-01-02 01:01:01.007 t:0x1234 [trox::JitterBuffer::Process 42]");
  EXPECT_EQ(length, static_cast<int32_t>(std::string(prefix).size()));
  // Level names; out-of-range levels print none.
  const struct {
    uint32_t level;
    const char* name;
  } names[] = {{0, " "}, {1, "Error "}, {2, "Wran "}, {3, "Info "}, {4, "Debug "}, {9, " "}};
  for (const auto& n : names) {
    WriteLogPrefix(prefix, sizeof(prefix), n.level, "f", 1, when, nullptr);
    // rfind with position 0 is a starts-with test. For levels 0 and 9 the prefix has to start with
    // the space that otherwise follows the name.
    EXPECT_EQ(std::string(prefix).rfind(n.name, 0), 0u) << n.level << ": " << prefix;
  }
  // A prefix that does not fit fails.
  EXPECT_EQ(WriteLogPrefix(prefix, 20, kLogInfo, "f", 1, when, nullptr), -1);
  // An unset TZ and an empty one are different settings, so the variable is removed again if it
  // was not there before.
  if (oldTz != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(TroxLogTest, LevelFilterPassesLinesAtOrBelowTheLevel) {
  for (int32_t logLevel = 1; logLevel <= 4; ++logLevel) {
    ScopedLogCapture log(logLevel);
    for (uint32_t level = 1; level <= 4; ++level) {
      // A line dropped by the level still returns 0; filtering does not count as a failure.
      EXPECT_EQ(LogPrint(level, "F", 1, "line %u", level), 0);
    }
    std::vector<CapturedLine> lines = ScopedLogCapture::Lines();
    // With log level 2, for example, levels 1 and 2 are stored and 3 and 4 are dropped, so the
    // number of lines equals the log level.
    ASSERT_EQ(lines.size(), static_cast<size_t>(logLevel)) << "log level " << logLevel;
    for (const CapturedLine& line : lines) {
      EXPECT_LE(line.level, static_cast<uint32_t>(logLevel));
    }
  }
}

TEST(TroxLogTest, LineIsPrefixThenMessage) {
  ScopedLogCapture log(kLogDebug);
  TROX_LOG(kLogInfo, "value %d of %s", 7, "x");
  std::vector<CapturedLine> lines = ScopedLogCapture::Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string& text = lines[0].text;
  EXPECT_EQ(text.rfind("Info ", 0), 0u) << text;
  EXPECT_NE(text.find(" t:"), std::string::npos) << text;
  // The test name shows up because gtest makes it part of the class whose member function is the
  // test body.
  EXPECT_NE(text.find("LineIsPrefixThenMessage"), std::string::npos) << text;
  // The message follows the closing bracket of the prefix directly, with no space between them.
  const std::string tail = "]value 7 of x";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  EXPECT_FALSE(lines[0].dataConf);
}

// Stream -1 and connection 0xFFFFFFFF mean that there is no such id, and their part of the suffix
// is left out. Zero is an ordinary id and is printed, as the last case shows.
TEST(TroxLogTest, IdsCloseTheMessageStreamBeforeConnection) {
  struct Case {
    TroxPacketId id;
    const char* tail;
  };
  const Case cases[] = {
      {{5, 3, false}, "]msg 1, stream 3, connection 5"},
      {{5, -1, false}, "]msg 1, connection 5"},
      {{0xFFFFFFFFu, -1, false}, "]msg 1"},
      {{0xFFFFFFFFu, 2, false}, "]msg 1, stream 2"},
      {{0, 0, false}, "]msg 1, stream 0, connection 0"},
  };
  for (const Case& c : cases) {
    ScopedLogCapture log(kLogDebug);
    TROX_LOG_ID(kLogInfo, c.id, "msg %d", 1);
    std::vector<CapturedLine> lines = ScopedLogCapture::Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& text = lines[0].text;
    std::string tail = c.tail;
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    // The first match must also be the one at the end, so the message and its suffix appear only
    // once in the line.
    EXPECT_EQ(text.find(tail), text.size() - tail.size()) << text;
  }
}

// The message is formatted to "loss 12%" before the ids follow it. If that text were used as a
// format string again, the percent sign and the comma after it would be read as a conversion.
TEST(TroxLogTest, PercentSignsInTheMessageSurviveTheIdSuffix) {
  ScopedLogCapture log(kLogDebug);
  TroxPacketId id{9, 1, false};
  TROX_LOG_ID(kLogInfo, id, "loss %u%%", 12u);
  std::vector<CapturedLine> lines = ScopedLogCapture::Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("]loss 12%, stream 1, connection 9"), std::string::npos)
      << lines[0].text;
}

TEST(TroxLogTest, SinkIsChosenByTheDataConferenceFlag) {
  {
    ScopedLogCapture log(kLogDebug);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // initialiser at its commas into several macro arguments.
    TROX_LOG_ID(kLogInfo, (TroxPacketId{1, 2, true}), "conf");
    TROX_LOG_ID(kLogInfo, (TroxPacketId{1, 2, false}), "video");
    TROX_LOG(kLogInfo, "plain");
    std::vector<CapturedLine> lines = ScopedLogCapture::Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].dataConf);
    EXPECT_FALSE(lines[1].dataConf);
    EXPECT_FALSE(lines[2].dataConf);
  }
  {
    // No data-conference sink: its lines vanish even with a video sink.
    ScopedLogCapture log(kLogDebug, true, false);
    // A line without a sink is dropped quietly: the result is 0, as for a line that was written.
    EXPECT_EQ(TROX_LOG_ID(kLogInfo, (TroxPacketId{1, 2, true}), "conf"), 0);
    EXPECT_TRUE(ScopedLogCapture::Lines().empty());
  }
  {
    // No video sink: plain lines vanish, data-conference lines still go.
    ScopedLogCapture log(kLogDebug, false, true);
    EXPECT_EQ(TROX_LOG(kLogInfo, "plain"), 0);
    TROX_LOG_ID(kLogInfo, (TroxPacketId{1, 2, true}), "conf");
    EXPECT_EQ(ScopedLogCapture::Lines().size(), 1u);
  }
}

TEST(TroxLogTest, NothingIsWrittenBeforeInit) {
  // Debug is the most verbose level, so it is the null sinks and not the filter that keep these
  // lines from being written.
  LogInit(kLogDebug, nullptr, nullptr);
  EXPECT_EQ(TROX_LOG(kLogError, "x"), 0);
  EXPECT_EQ(TROX_LOG_ID(kLogError, TroxPacketId{}, "x"), 0);
  LogInit(kLogError, nullptr, nullptr);
}

TEST(TroxLogTest, OverlongMessageIsCutToTheBuffer) {
  ScopedLogCapture log(kLogDebug);
  std::string big(3000, 'z');
  EXPECT_EQ(TROX_LOG(kLogInfo, "%s", big.c_str()), 0);
  TROX_LOG_ID(kLogInfo, (TroxPacketId{1, 1, false}), "%s", big.c_str());
  std::vector<CapturedLine> lines = ScopedLogCapture::Lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const CapturedLine& line : lines) {
    // The last byte of the buffer is left for the terminator. For the second line the cut message
    // uses up all the room, so it ends in 'z' and the ids are missing.
    EXPECT_EQ(line.text.size(), kLogBufferSize - 1);
    EXPECT_EQ(line.text.back(), 'z');
  }
}

TEST(TroxLogTest, OverlongFunctionNameLosesTheLine) {
  ScopedLogCapture log(kLogDebug);
  std::string function(3000, 'f');
  // Unlike a long message, a prefix that does not fit is not cut. The call returns a negative
  // value and no sink sees the line.
  EXPECT_LT(LogPrint(kLogInfo, function.c_str(), 1, "x"), 0);
  EXPECT_LT(LogPrintWithId(kLogInfo, function.c_str(), 1, TroxPacketId{}, "x"), 0);
  EXPECT_TRUE(ScopedLogCapture::Lines().empty());
  // The buffers went back: the next line is written.
  EXPECT_EQ(TROX_LOG(kLogInfo, "x"), 0);
  EXPECT_EQ(ScopedLogCapture::Lines().size(), 1u);
}

TEST(TroxLogTest, RingHandsOutFiveBuffersFromTheCursor) {
  // Init frees the slots and puts the search back at slot 0, so the expected order does not depend
  // on earlier tests.
  LogInit(kLogError, nullptr, nullptr);
  std::vector<int32_t> taken;
  for (uint32_t i = 0; i < kLogBufferCount; ++i) {
    taken.push_back(AcquireLogBuffer());
  }
  EXPECT_EQ(taken, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  // With all five slots taken the call returns -1 at once and does not wait for a release.
  EXPECT_EQ(AcquireLogBuffer(), -1);
  ReleaseLogBuffer(2);
  EXPECT_EQ(AcquireLogBuffer(), 2);
  ReleaseLogBuffer(0);
  ReleaseLogBuffer(4);
  // Slot 2 was taken last, so the search looks at 3, which is busy, then finds 4. The next search
  // wraps round to 0.
  EXPECT_EQ(AcquireLogBuffer(), 4) << "the search starts after the last slot taken";
  EXPECT_EQ(AcquireLogBuffer(), 0);
  // Neither -1 nor 5 is a slot of the ring; -1 is also what a failed acquire returns.
  ReleaseLogBuffer(-1);
  ReleaseLogBuffer(5);
  LogInit(kLogError, nullptr, nullptr);
  EXPECT_EQ(AcquireLogBuffer(), 0) << "init frees every slot";
  // Slot 0 is still held from the check above, so the ring is cleared once more for the tests that
  // follow.
  LogInit(kLogError, nullptr, nullptr);
}

// A sink that holds every caller until released, to keep buffers busy.
struct BlockingSink {
  // Guards the three fields below; the condition variable signals both a new caller inside and the
  // opening of the gate.
  std::mutex mutex;
  std::condition_variable changed;
  // Callers waiting in the sink right now, while calls only grows and also counts those that have
  // left.
  int inside = 0;
  int calls = 0;
  bool open = false;
};
BlockingSink g_blocking;

// Waiting releases the mutex, so further writers can enter while the first ones are held. Once
// open is set, later callers pass straight through.
void BlockingSinkFn(uint32_t, const char*, uint32_t) {
  std::unique_lock<std::mutex> lock(g_blocking.mutex);
  ++g_blocking.calls;
  ++g_blocking.inside;
  g_blocking.changed.notify_all();
  g_blocking.changed.wait(lock, [] { return g_blocking.open; });
  --g_blocking.inside;
}

TEST(TroxLogTest, SixthConcurrentLineIsLostAndTheRingRecovers) {
  {
    // The state is global, so it is reset here in case the test runs more than once in a process.
    std::lock_guard<std::mutex> lock(g_blocking.mutex);
    g_blocking.inside = 0;
    g_blocking.calls = 0;
    g_blocking.open = false;
  }
  LogInit(kLogDebug, &BlockingSinkFn, nullptr);
  std::vector<std::thread> writers;
  for (uint32_t i = 0; i < kLogBufferCount; ++i) {
    writers.emplace_back([] { TROX_LOG(kLogInfo, "busy"); });
  }
  {
    // Waits until all five writers are inside the sink. Only then is each ring buffer known to be
    // in use; logging the sixth line earlier would depend on thread timing.
    std::unique_lock<std::mutex> lock(g_blocking.mutex);
    g_blocking.changed.wait(lock, [] {
      return g_blocking.inside == static_cast<int>(kLogBufferCount);
    });
  }
  // This must fail without blocking: if the line reached the sink, this thread would wait there
  // for a gate that only it can open.
  EXPECT_LT(TROX_LOG(kLogInfo, "sixth"), 0);
  {
    std::lock_guard<std::mutex> lock(g_blocking.mutex);
    EXPECT_EQ(g_blocking.calls, static_cast<int>(kLogBufferCount));
    g_blocking.open = true;
  }
  g_blocking.changed.notify_all();
  for (std::thread& writer : writers) {
    // Joining makes sure that the writers have left the log and given back their buffers before
    // the next line is written. It also lets calls be read below without the lock.
    writer.join();
  }
  EXPECT_EQ(TROX_LOG(kLogInfo, "after"), 0);
  EXPECT_EQ(g_blocking.calls, static_cast<int>(kLogBufferCount) + 1);
  LogInit(kLogError, nullptr, nullptr);
}

// Logs one limited line with `key` from a fixed call site.
int32_t LimitedAt(const char* key, uint32_t level = kLogInfo) {
  return LogPrintLimited(level, "void Site()", 77, TroxPacketId{1, 2, false}, key,
                         "frame %s", key);
}

TEST(TroxLogTest, LimitedLogsEachKeyOncePerThread) {
  // Fresh threads, so that no earlier test's keys are remembered.
  std::thread([] {
    ScopedLogCapture log(kLogDebug);
    LimitedAt("1000");
    LimitedAt("1000");
    LimitedAt("2000");
    EXPECT_EQ(ScopedLogCapture::Count("]frame 1000, stream 2, connection 1"), 1u);
    EXPECT_EQ(ScopedLogCapture::Count("]frame 2000"), 1u);
    // The same key at another line or function is another key.
    LogPrintLimited(kLogInfo, "void Site()", 78, TroxPacketId{}, "1000", "other line");
    LogPrintLimited(kLogInfo, "void Else()", 77, TroxPacketId{}, "1000",
                    "other function");
    EXPECT_EQ(ScopedLogCapture::Count("other line"), 1u);
    EXPECT_EQ(ScopedLogCapture::Count("other function"), 1u);
    // Another thread has its own memory.
    std::thread([] {
      LimitedAt("1000");
      LimitedAt("1000");
    }).join();
    // The capture is shared by all threads, so the count is 2: one line from the outer thread and
    // one from the inner.
    EXPECT_EQ(ScopedLogCapture::Count("]frame 1000"), 2u);
  }).join();
}

TEST(TroxLogTest, LimitedForgetsItsOldestHalfPast100Keys) {
  std::thread([] {
    ScopedLogCapture log(kLogDebug);
    LimitedAt("first");
    // Together with "first" these keys, "0" to "98", fill the memory to exactly 100 entries.
    for (int i = 0; i < 99; ++i) {
      LimitedAt(std::to_string(i).c_str());
    }
    LimitedAt("first");
    EXPECT_EQ(ScopedLogCapture::Count("]frame first"), 1u) << "100 keys fit";
    LimitedAt("one more");  // the 101st: the oldest 50 go, "first" with them
    LimitedAt("first");
    EXPECT_EQ(ScopedLogCapture::Count("]frame first"), 2u);
    // The trim removed "first" and "0" to "48", so "49" to "98" remain and "60" is still
    // suppressed.
    LimitedAt("60");  // newer than the trimmed half: still remembered
    EXPECT_EQ(ScopedLogCapture::Count("]frame 60"), 1u);
  }).join();
}

TEST(TroxLogTest, LimitedRemembersKeysTheLevelDropped) {
  std::thread([] {
    ScopedLogCapture log(kLogError);
    // The level filter drops this line, yet its key is stored. After the level is raised the same
    // key counts as a repeat, so nothing is ever written for it.
    EXPECT_EQ(LimitedAt("quiet", kLogDebug), 0);
    SetLogLevel(kLogDebug);
    LimitedAt("quiet", kLogDebug);
    EXPECT_EQ(ScopedLogCapture::Count("quiet"), 0u);
  }).join();
}

}  // namespace
}  // namespace trox
