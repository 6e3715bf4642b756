// The module registry and the log call on the process-wide writer: level
// mapping, modes, registration rules, ordering under concurrent writers, the
// "support" module, LogStream and the local-time text.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/commonlib/commlib_trace.h"
#include "support/commonlib/loghelper/log_assister.h"
#include "support/commonlib/loghelper/log_privacy.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace log_assister_test {
namespace {

using rtc_testing::ReadFile;
using rtc_testing::TempDir;

// Upper bound in milliseconds for the writer to finish what is queued; a flush that takes longer
// fails the check.
constexpr int32_t kWaitMs = 20000;

// "YYYYMMDD hh:mm:ss.mmm"
bool IsTimeText(const std::string& t) {
  // 'd' stands for a digit; the other characters must match exactly.
  const std::string shape = "dddddddd dd:dd:dd.ddd";
  if (t.size() != shape.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    // The cast matters because std::isdigit is undefined for negative values, which a plain char
    // above 0x7F can have.
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != shape[i]) {
      return false;
    }
  }
  return true;
}

// The line of `text` that contains `what`, without its CR LF.
std::string LineWith(const std::string& text, const std::string& what) {
  // Works on the first match and gives an empty string when there is none. In "a\r\nb]x\r\n" a
  // search for "]x" finds position 4, the newline before it at 2 and the line's end at 6, so the
  // result is "b]x". A first line starts at 0, and a line without CR LF runs to the end of the
  // text.
  const size_t pos = text.find(what);
  if (pos == std::string::npos) return std::string();
  const size_t start = text.rfind('\n', pos);
  const size_t end = text.find("\r\n", pos);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

bool Contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// A macro so that the function, file and line recorded are those of the calling test; the checks
// on "TestBody" and "log_assister_test" depend on it.
#define LOG_TO(module, level, mode, ...) \
  DoLog(module, level, mode, __FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)

// Registers `module` on a fresh file and forgets it at the end.
class ScopedModule {
 public:
  // Declare it after its TempDir: locals go in reverse order, so the module is unregistered before
  // its directory is removed.
  ScopedModule(const TempDir& dir, const char* module, int32_t level)
      : module_(module), path_(dir.File(std::string(module) + ".txt")) {
    // InitLog keeps an existing registration, so one left under the same name would send the
    // records to an old file.
    UnInitLog(module);
    InitLog(module, path_.c_str(), 0, 1, level);
  }
  ~ScopedModule() { UnInitLog(module_); }
  std::string Text() const {
    // Records may still be on their way to the file, so reading waits for the writer. This is
    // EXPECT and not ASSERT because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(LogFlushForTest(kWaitMs));
    return ReadFile(path_);
  }

 private:
  // Holds the caller's pointer, not a copy, so the name must outlive this object.
  const char* module_;
  std::string path_;
};

TEST(LogAssisterTest, LevelMapping) {
  const struct {
    int32_t in;
    // Levels 0 to 3 stay as they are; values on either side become 2, information.
    int32_t out;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 2}, {7, 2}, {-1, 2}, {INT32_MIN, 2}};
  for (const auto& c : cases) EXPECT_EQ(MapLogLevel(c.in), c.out) << c.in;
}

TEST(LogAssisterTest, OutOfRangeRecordLevelIsWrittenAsInformation) {
  TempDir dir;
  ScopedModule info(dir, "lvl_info", 2);
  ScopedModule warn(dir, "lvl_warn", 1);
  LOG_TO("lvl_info", 7, 0, "seven");
  LOG_TO("lvl_warn", 7, 0, "seven");
  LOG_TO("lvl_info", -3, 0, "minus-three");
  const std::string text = info.Text();
  const std::string line = LineWith(text, "]seven");
  // Information records carry no level tag, so the source name follows the preceding bracket
  // directly; a debug record has "[D]" in between.
  EXPECT_NE(line.find("][log_assister_test:"), std::string::npos) << "no tag for level 2: " << line;
  // "TestBody]seven" is 14 characters long.
  EXPECT_EQ(line.substr(line.size() - 14), "TestBody]seven") << line;
  EXPECT_TRUE(Contains(text, "]minus-three\r\n"));
  EXPECT_FALSE(Contains(warn.Text(), "seven")) << "a warning module drops level 2";
}

TEST(LogAssisterTest, UpdateLogLevelIsUnmapped) {
  TempDir dir;
  ScopedModule mod(dir, "lvl_upd", 0);
  LOG_TO("lvl_upd", 3, 0, "debug-before");
  // The value is stored as given. Mapped, 9 would become 2 and the debug record after it would be
  // dropped; as 9 it lets level 3 through. In the same way -1 stops even errors, level 0.
  UpdateLogLevel("lvl_upd", 9);
  LOG_TO("lvl_upd", 3, 0, "debug-after-9");
  UpdateLogLevel("lvl_upd", -1);
  LOG_TO("lvl_upd", 0, 0, "error-after-minus-1");
  UpdateLogLevel("never_registered", 3);  // ignored
  const std::string text = mod.Text();
  EXPECT_FALSE(Contains(text, "debug-before"));
  EXPECT_TRUE(Contains(text, "[D][log_assister_test:"));
  EXPECT_TRUE(Contains(text, "debug-after-9"));
  EXPECT_FALSE(Contains(text, "error-after-minus-1"));
}

TEST(LogAssisterTest, UnregisteredModulesWriteNothingAndNeverFail) {
  TempDir dir;
  LOG_TO("no_such_module", 0, 0, "x %d", 1);
  LOG_TO("no_such_module", 0, 1, "x %d", 1);
  LOG_TO(nullptr, 0, 2, "x");
  // The function and file names may be null too.
  DoLog("no_such_module", 0, 0, nullptr, nullptr, 0, "x");
  {
    ScopedModule mod(dir, "short_lived", 3);
    LOG_TO("short_lived", 2, 0, "while-registered");
  }
  // The inner block has ended and with it the registration, but the file stays until `dir` goes
  // and can still be read below.
  LOG_TO("short_lived", 2, 0, "after-uninit");
  EXPECT_TRUE(LogFlushForTest(kWaitMs));
  const std::string text = ReadFile(dir.File("short_lived.txt"));
  EXPECT_TRUE(Contains(text, "while-registered"));
  EXPECT_FALSE(Contains(text, "after-uninit"));
  UnInitLog("no_such_module");
  UpdateLogPath("no_such_module", dir.File("x.txt").c_str());
  UpdateLogConfig("no_such_module", dir.File("x.txt").c_str(), 10, 3);
  // Without this wait the missing file would prove little, as the writer might just not have
  // created it yet.
  EXPECT_TRUE(LogFlushForTest(kWaitMs));
  EXPECT_NE(access(dir.File("x.txt").c_str(), F_OK), 0);
}

TEST(LogAssisterTest, SecondInitLogKeepsTheFirstRegistration) {
  TempDir dir;
  const std::string first = dir.File("first.txt");
  const std::string second = dir.File("second.txt");
  // Clears a registration of this name that may exist already. ScopedModule is not used because
  // the test needs two InitLog calls on one name with no UnInitLog between them.
  UnInitLog("twice");
  InitLog("twice", first.c_str(), 0, 1, 1);
  InitLog("twice", second.c_str(), 0, 1, 3);
  LOG_TO("twice", 1, 0, "warning");
  LOG_TO("twice", 3, 0, "debug");
  EXPECT_TRUE(LogFlushForTest(kWaitMs));
  UnInitLog("twice");
  const std::string text = ReadFile(first);
  EXPECT_TRUE(Contains(text, "warning"));
  EXPECT_FALSE(Contains(text, "debug")) << "the first level stays";
  EXPECT_NE(access(second.c_str(), F_OK), 0);
}

TEST(LogAssisterTest, UpdateLogConfigMovesAndResets) {
  TempDir dir;
  ScopedModule mod(dir, "cfg", 0);
  // The "moved" directory does not exist yet, so the update has to create it.
  const std::string moved = dir.File("moved/cfg2.txt");
  // The module starts at level 0, so the information record gets through only if the update also
  // replaced the level.
  UpdateLogConfig("cfg", moved.c_str(), 100, 7);  // 7 maps to 2
  LOG_TO("cfg", 2, 0, "info-after-move");
  LOG_TO("cfg", 3, 0, "debug-after-move");
  EXPECT_TRUE(LogFlushForTest(kWaitMs));
  const std::string text = ReadFile(moved);
  EXPECT_TRUE(Contains(text, "info-after-move"));
  EXPECT_FALSE(Contains(text, "debug-after-move"));
}

TEST(LogAssisterTest, ModesAndMessageLengths) {
  TempDir dir;
  ScopedModule mod(dir, "modes", 3);
  // The filter is shared by the whole process, so the keyword is removed again before other
  // records are written. No flush precedes that, so the test counts on the filter being applied
  // within the log call.
  LogPrivacyFilter::Instance().AddKeyword("hunter2", "<hidden>");
  LOG_TO("modes", 2, 0, "mode0 %s", "hunter2");
  // The keyword was added as "hunter2"; this spelling shows that matching ignores case.
  LOG_TO("modes", 2, 1, "mode1 %s", "Hunter2");
  LOG_TO("modes", 2, 2, "mode2 %s", "hunter2");
  LogPrivacyFilter::Instance().ClearKeywords();
  // The letter brings the lengths to 16,000 and 20,000 characters and tells the modes apart, upper
  // case for the records that are kept and lower case for those dropped.
  for (int mode = 0; mode <= 2; ++mode) {
    LOG_TO("modes", 2, mode, "%c%s", static_cast<char>('A' + mode), std::string(15999, 'w').c_str());
    LOG_TO("modes", 2, mode, "%c%s", static_cast<char>('a' + mode), std::string(19999, 'v').c_str());
  }
  const std::string text = mod.Text();
  EXPECT_TRUE(Contains(text, "]mode0 hunter2\r\n")) << "mode 0 is not filtered";
  EXPECT_TRUE(Contains(text, "]mode1 <hidden>\r\n")) << "mode 1 applies the keyword filter";
  EXPECT_TRUE(Contains(text, "]mode2 hunter2\r\n"));
  for (int mode = 0; mode <= 2; ++mode) {
    EXPECT_TRUE(Contains(text, "]" + std::string(1, static_cast<char>('A' + mode)) +
                                   std::string(15999, 'w') + "\r\n"))
        << "16,000 characters are written whole in mode " << mode;
  }
  // A short run of the filler is searched for, so a record cut down to fit would fail here as well
  // as one written whole.
  EXPECT_FALSE(Contains(text, "vvvv")) << "20,000 characters are dropped in every mode";
}

TEST(LogAssisterTest, OrdinaryRecordsAllocateNothingOnceWarm) {
  TempDir dir;
  // Too long for std::string's internal buffer, so a temporary string made from the name during a
  // log call would allocate and be counted.
  const char kLongName[] = "a_module_name_longer_than_small_strings";
  ScopedModule mod(dir, kLongName, 2);
  // Lets buffers that are set up on first use be allocated before the counting starts.
  LOG_TO(kLongName, 2, 0, "warm-up %d", 0);
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 100; ++i) LOG_TO(kLongName, 2, 0, "record %d %s", i, "text");
    // Records that are dropped, by level or for want of a module, must not allocate either.
    LOG_TO(kLongName, 3, 0, "filtered by level");
    LOG_TO("unregistered_module_name_that_is_long", 0, 0, "dropped");
    EXPECT_EQ(scope.Count(), 0u);
  }
  EXPECT_TRUE(Contains(mod.Text(), "]record 99 text\r\n"));
}

TEST(LogAssisterTest, EachThreadsRecordsStayInCallOrder) {
  TempDir dir;
  ScopedModule mod(dir, "order", 3);
  constexpr int kThreads = 8;
  constexpr int kRecords = 1500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Cycles through the three modes, so the order has to hold across them and not just within
      // one.
      for (int i = 0; i < kRecords; ++i) LOG_TO("order", 2, i % 3, "T%d #%d", t, i);
    });
  }
  for (std::thread& th : threads) th.join();
  const std::string text = mod.Text();
  std::vector<int> next(kThreads, 0);
  // Each message starts right after a ']', so "]T" finds the candidates; matches that do not have
  // the full "T<thread> #<number>" form are skipped.
  for (size_t pos = text.find("]T"); pos != std::string::npos; pos = text.find("]T", pos + 1)) {
    int t = -1;
    int i = -1;
    if (std::sscanf(text.c_str() + pos, "]T%d #%d", &t, &i) != 2) continue;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    // `next[t]` is the number due from thread t. A lost, repeated or swapped record breaks the
    // sequence here; records lost at the end show in the final count of 1500 per thread.
    ASSERT_EQ(i, next[t]) << "thread " << t;
    ++next[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kRecords) << "thread " << t;
}

TEST(LogAssisterTest, LogStreamWritesOnceAtTheEnd) {
  TempDir dir;
  ScopedModule mod(dir, "stream", 3);
  {
    // The pieces are collected and written as one record when the stream goes at the end of the
    // block. The record shows the file name without directory or extension and the function
    // without its class.
    LogStream s = CreateLogStream("stream", 1, 0, "/x/stream_src.cc", "Cls::Fn", 12);
    s << "value=" << 42 << ' ' << 1.5;
  }
  LogStream early = CreateLogStream("stream", 2, 0, "a.cc", "Early", 3);
  early << "early";
  // Ends the record before the object goes. What is streamed afterwards is discarded.
  DestroyLogStream(early);
  early << "ignored";
  {
    // A name of 256 characters is too long to be kept; the stream then has an empty module name
    // and its text appears in no file of this test.
    const std::string longName(256, 'm');
    LogStream s = CreateLogStream(longName.c_str(), 2, 0, "a.cc", "F", 1);
    s << "to an empty module name";
  }
  const std::string text = mod.Text();
  EXPECT_TRUE(Contains(text, "[W][stream_src:12 Fn]value=42 1.5\r\n")) << text;
  EXPECT_TRUE(Contains(text, "[a:3 Early]early\r\n"));
  EXPECT_FALSE(Contains(text, "ignored"));
  EXPECT_FALSE(Contains(text, "empty module name"));
}

TEST(LogAssisterTest, LocalTimeText) {
  const char* first = GetLocalTimeString();
  const char* second = GetLocalTimeString();
  // Compares addresses, not texts. A second call on the same thread reuses the buffer, so a caller
  // that needs the earlier time must copy it first.
  EXPECT_EQ(first, second) << "one buffer per thread";
  EXPECT_TRUE(IsTimeText(first)) << first;
  const char* other = nullptr;
  std::thread([&] { other = GetLocalTimeString(); }).join();
  // Only the address is compared; the text is not read because the buffer belonged to a thread
  // that has ended.
  EXPECT_NE(other, first);
}

TEST(LogAssisterTest, CommlibSetLogParams) {
  // Whichever call comes first in the process opens the module; every later
  // one moves it. Tests leave "support" registered for one another.
  TempDir dir;
  // Refused in turn: levels above and below 0 to 3, an empty path, a null path and one of 229
  // characters. Each must fail without opening the module, which the missing file confirms.
  EXPECT_EQ(CommlibSetLogParams(4, 100, 1, dir.path().c_str()), -1);
  EXPECT_EQ(CommlibSetLogParams(-1, 100, 1, dir.path().c_str()), -1);
  EXPECT_EQ(CommlibSetLogParams(2, 100, 1, ""), -1);
  EXPECT_EQ(CommlibSetLogParams(2, 100, 1, nullptr), -1);
  EXPECT_EQ(CommlibSetLogParams(2, 100, 1, ("/" + std::string(228, 'd')).c_str()), -1);
  EXPECT_TRUE(LogFlushForTest(kWaitMs));
  EXPECT_NE(access(dir.File("support.txt").c_str(), F_OK), 0) << "refusals change nothing";

  ASSERT_EQ(CommlibSetLogParams(2, 100, 1, dir.path().c_str()), 0);
  COMMLIB_LOG(kLogInfo, "support record %d", 1);
  COMMLIB_LOG(kLogDebug, "support debug dropped");
  EXPECT_TRUE(LogFlushForTest(kWaitMs));
  std::string text = ReadFile(dir.File("support.txt"));
  EXPECT_TRUE(Contains(text, "support record 1"));
  EXPECT_FALSE(Contains(text, "support debug dropped"));

  // Later calls move the file, cap its size at 2048 KB and keep the backups.
  TempDir moved;
  // The size asked for, 4096, is above the cap. The path ends in '/' here and did not in the call
  // above; both forms must lead to support.txt inside the directory.
  ASSERT_EQ(CommlibSetLogParams(3, 4096, 5, (moved.path() + "/").c_str()), 0);
  EXPECT_TRUE(LogFlushForTest(kWaitMs));
  // The change is announced in the old file, its outcome in the new one.
  text = ReadFile(dir.File("support.txt"));
  // The announcement is made at error level, 0, so it is written at whichever accepted level the
  // module has.
  EXPECT_TRUE(Contains(text, "[E][commlib_trace:")) << text;
  EXPECT_TRUE(Contains(text, " CommlibUpdateLogParams]log params is changed to [level:3, maxsizeKB:2048 KB]"));
  text = ReadFile(moved.File("support.txt"));
  EXPECT_TRUE(Contains(text, " CommlibUpdateLogParams]log params is changed to [pathLen:")) << text;

  // 140 records of 16,000 characters are 2,240,000, past 2 MiB (2,097,152) but far short of 4 MiB.
  // An archive that appears within the loop therefore shows that the cap was applied. The flush
  // after each record lets the loop see it and stop at the first rotation.
  const std::string chunk(16000, 's');
  for (int i = 0; i < 140 && access(moved.File("support_1.zip").c_str(), F_OK) != 0; ++i) {
    COMMLIB_LOG(kLogInfo, "%s", chunk.c_str());
    EXPECT_TRUE(LogFlushForTest(kWaitMs));
  }
  struct stat st;
  ASSERT_EQ(stat(moved.File("support_1.zip").c_str(), &st), 0) << "rotated at 2 MiB, not 4 MiB";
  EXPECT_NE(access(moved.File("support_2.zip").c_str(), F_OK), 0);
  // The module stays registered on a path in `moved`, so pending records are written out before
  // that directory is removed.
  EXPECT_TRUE(LogFlushForTest(kWaitMs));
}

}  // namespace
}  // namespace log_assister_test
