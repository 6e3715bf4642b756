/*
 * Tests the engine log end to end: what a line looks like, which levels and modules pass, how
 * files are created, rotated and moved, and how key lines reach an installed function. The fixture
 * stops time with a fake clock and logs into a temporary directory, so whole files can be compared
 * with text built from kBanner and Header. Lines of the media engine module are read back right
 * after the call, while those of other modules are read only after OXE_Log_Uninit has stopped the
 * writer thread. Key lines arrive on that writer thread, so the tests collect them under a mutex
 * and wait for a known last line.
 */
#include "audio_engine/utility/oxe_log.h"

#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/testing/oxe_test_support.h"

namespace {

using oxe_test::CountOf;
using oxe_test::FileExists;
using oxe_test::ReadFile;

// Opens a newly created log file. The date is the fake clock's fixed local time, the same one
// Header spells out.
const char kBanner[] = "\r\n-------start 2024-03-05 07:08:09 -------\r\n\r\n";

// Rebuilds the prefix of a log line. The thread id is the caller's, so this must run on the thread
// that logged the line; that holds for queued lines too, which carry the id of the logging thread
// and not the writer's.
std::string Header(uint32_t levelShown, const char* file, int line, const char* function) {
  char header[256];
  snprintf(header, sizeof(header), "2024-03-05 07:08:09(012)  [%u] (level %x)--[%s:%d][%s] ",
           static_cast<unsigned>(syscall(SYS_gettid)), levelShown, file, line, function);
  return header;
}

// Order matters in SetUp: the clock goes in first so that no line gets a real time, and the log
// must be initialised before OXE_Log_SetPath, which otherwise answers 3. TearDown stops the log
// before the clock is removed and before dir_ is deleted.
class OxeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.Install();
    ASSERT_EQ(OXE_Log_CreateLogWriteThread(), 0);
    ASSERT_EQ(OXE_Log_SetPath(dir_.path().c_str()), 0);
    OXE_Log_Enable(1);
  }
  void TearDown() override {
    OXE_Log_Uninit();
    OXE_Log_Enable(0);
    oxe_test::FakeClock::Uninstall();
  }
  std::string Path(const char* name) const { return dir_.File(name); }
  // Lines logged here show up as Header(level, "unit.cc", 42, "Fn"), since the directory part of
  // the source path is dropped.
  void Write(uint32_t module, uint32_t level, const char* text) {
    OXE_Log_Write(module, level, OXE_Log_Format("%s", text), "/src/engine/unit.cc", 42, "Fn");
  }

  oxe_test::TempDir dir_;
  oxe_test::FakeClock clock_;
};

TEST_F(OxeLogTest, LineFormatIsExact) {
  OXE_Log_Write(OXE_LOG_MEDIAENGINE, OXE_LOG_API, OXE_Log_Format("value %d and %s", 5, "text"),
                "/a/b/source_file.cc", 77, "OXE_Something");
  std::string expected = std::string(kBanner) + Header(2, "source_file.cc", 77, "OXE_Something") +
                         "value 5 and text\r\n";
  EXPECT_EQ(ReadFile(Path("OXE_MediaEngine.txt")), expected);
}

// The six level words collapse to two shown values, 1 for errors and 2 for info and API, with or
// without the key flag. The default mask holds back only the detail level, for which
// OXE_Log_LevelFiltered returns 1.
TEST_F(OxeLogTest, LevelWordsAgainstTheDefaultMask) {
  struct Case {
    uint32_t level;
    bool written;
    uint32_t shown;
  };
  const Case cases[] = {{OXE_LOG_ERR, true, 1},      {OXE_LOG_INFO, true, 2},
                        {OXE_LOG_DETAIL, false, 0},  {OXE_LOG_ERR_KEY, true, 1},
                        {OXE_LOG_INFO_KEY, true, 2}, {OXE_LOG_API, true, 2}};
  std::string expected = kBanner;
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_Log_LevelFiltered(c.level), c.written ? 0 : 1) << "level " << c.level;
    std::string text = "level word " + std::to_string(c.level);
    // The expected header is built with __LINE__ - 2, so this call must stay on one line, exactly
    // two lines above that expression.
    OXE_LOG_FN(OXE_LOG_MEDIAENGINE, c.level, "Fn", "%s", text.c_str());
    if (c.written) {
      expected += Header(c.shown, "oxe_log_test.cc", __LINE__ - 2, "Fn") + text + "\r\n";
    }
  }
  EXPECT_EQ(ReadFile(Path("OXE_MediaEngine.txt")), expected);
}

// The OXE_LOG macro tests the level before it evaluates its arguments, so a side effect in an
// argument is lost when the line is filtered. Level mask 15 lets the detail level through.
TEST_F(OxeLogTest, FilteredMessageIsNotEvenFormatted) {
  int formatted = 0;
  auto count = [&formatted] { return ++formatted; };
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_DETAIL, "%d", count());
  EXPECT_EQ(formatted, 0);
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO, "%d", count());
  EXPECT_EQ(formatted, 1);
  ASSERT_EQ(OXE_Log_SetLevel(15), 0);
  OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_DETAIL, "%d", count());
  EXPECT_EQ(formatted, 2);
}

// Files are created by the first line that is really written: a disabled log, module eight, an
// unknown module and a null text leave no file behind, not even one with just a banner.
TEST_F(OxeLogTest, NothingIsWrittenWhileDisabledOrForModuleEight) {
  OXE_Log_Enable(0);
  EXPECT_EQ(OXE_Log_LevelFiltered(OXE_LOG_ERR), 1);
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "disabled");
  EXPECT_FALSE(FileExists(Path("OXE_MediaEngine.txt")));
  OXE_Log_Enable(1);
  Write(OXE_LOG_NONE, OXE_LOG_ERR, "module eight");
  Write(99, OXE_LOG_ERR, "no such module");
  OXE_Log_Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, nullptr, "f", 1, "g");
  EXPECT_FALSE(FileExists(Path("OXE_MediaEngine.txt")));
}

TEST_F(OxeLogTest, QueuedModulesReachTheirFilesThroughTheWriter) {
  const char* files[] = {"OXE_MediaEngine.txt", "OXE_Net.txt",  "OXE_Audev.txt",
                         "OXE_Stream.txt",      "OXE_Conf.txt", "OXE_VQM.txt",
                         "OXE_KeyInfo.txt",     "OXE_Dot.txt"};
  // The loop index is used both as module number and as index into files[], so the array must keep
  // the order of the module constants.
  for (uint32_t module = 0; module < OXE_LOG_MODULE_NUM; ++module) {
    Write(module, OXE_LOG_ERR, files[module]);
  }
  // Stopping the writer drains what is still queued.
  OXE_Log_Uninit();
  for (uint32_t module = 0; module < OXE_LOG_MODULE_NUM; ++module) {
    std::string expected =
        std::string(kBanner) + Header(1, "unit.cc", 42, "Fn") + files[module] + "\r\n";
    EXPECT_EQ(ReadFile(Path(files[module])), expected) << files[module];
  }
}

// The two cuts have different results. A header cut at 255 plus 200 characters of message is too
// long for a line, and only the line end is written. A message cut at 255 behind a header of about
// 60 characters still fits and is written whole.
TEST_F(OxeLogTest, TooLongLineBecomesAnEmptyLine) {
  std::string function(300, 'f');  // the header alone is cut at 255
  std::string message(200, 'm');
  OXE_Log_Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, OXE_Log_Format("%s", message.c_str()), "x.cc",
                1, function.c_str());
  std::string longMessage(400, 'z');
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, longMessage.c_str());  // text cut at 255
  std::string expected = std::string(kBanner) + "\r\n" + Header(1, "unit.cc", 42, "Fn") +
                         std::string(255, 'z') + "\r\n";
  EXPECT_EQ(ReadFile(Path("OXE_MediaEngine.txt")), expected);
}

// Backups shift by one and the oldest is dropped: 1 becomes 2, 2 becomes 3, 3 becomes 4, and the
// old 4 disappears instead of becoming 5.
TEST_F(OxeLogTest, RotationShiftsBackupsAndStartsWithTheBanner) {
  for (int n = 1; n <= 4; ++n) {
    oxe_test::WriteFile(Path(("OXE_MediaEngine_" + std::to_string(n) + ".txt").c_str()),
                        "backup " + std::to_string(n));
  }
  ASSERT_EQ(OXE_Log_SetThreshHold(1), 0);     // 1,024 bytes
  ASSERT_EQ(OXE_Log_SetThreshHold(4096), 0);  // limits are never raised
  std::string line = Header(1, "unit.cc", 42, "Fn") + std::string(100, 'a') + "\r\n";
  std::string current = kBanner;
  // The size is checked before a write, so the line that crosses the limit still goes into the old
  // file and the next one rotates. With a five-digit thread id a line has 164 bytes: 46 for the
  // banner + 6 * 164 = 1030, so the seventh line would rotate.
  while (current.size() < 1024) {
    Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, std::string(100, 'a').c_str());
    current += line;
  }
  ASSERT_EQ(ReadFile(Path("OXE_MediaEngine.txt")), current);
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "after rotation");
  EXPECT_EQ(ReadFile(Path("OXE_MediaEngine.txt")),
            std::string(kBanner) + Header(1, "unit.cc", 42, "Fn") + "after rotation\r\n");
  EXPECT_EQ(ReadFile(Path("OXE_MediaEngine_1.txt")), current);
  EXPECT_EQ(ReadFile(Path("OXE_MediaEngine_2.txt")), "backup 1");
  EXPECT_EQ(ReadFile(Path("OXE_MediaEngine_3.txt")), "backup 2");
  EXPECT_EQ(ReadFile(Path("OXE_MediaEngine_4.txt")), "backup 3");
  EXPECT_FALSE(FileExists(Path("OXE_MediaEngine_5.txt")));
}

// The log has to notice that the name is gone: writing on through a handle to the unlinked file
// would lose the line. The new file holds the second line alone.
TEST_F(OxeLogTest, FileRemovedFromOutsideIsRecreatedWithoutBanner) {
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "first");
  ASSERT_EQ(unlink(Path("OXE_MediaEngine.txt").c_str()), 0);
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "second");
  EXPECT_EQ(ReadFile(Path("OXE_MediaEngine.txt")), Header(1, "unit.cc", 42, "Fn") + "second\r\n");
}

// Clean-up goes module by module: creating one module's file removes the .log files with that
// module's name and leaves the others.
TEST_F(OxeLogTest, LeftoverLogFilesAreRemovedAtCreation) {
  oxe_test::WriteFile(Path("OXE_MediaEngine.log"), "old");
  oxe_test::WriteFile(Path("OXE_MediaEngine_2.log"), "old");
  oxe_test::WriteFile(Path("OXE_Net_2.log"), "kept until OXE_Net is created");
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "x");
  EXPECT_FALSE(FileExists(Path("OXE_MediaEngine.log")));
  EXPECT_FALSE(FileExists(Path("OXE_MediaEngine_2.log")));
  EXPECT_TRUE(FileExists(Path("OXE_Net_2.log")));
}

// OXE_Log_SetPath logs a line of its own, which already lands in the new directory, so the new
// file is searched for its parts instead of compared whole.
TEST_F(OxeLogTest, ChangingTheDirectoryMovesTheFiles) {
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "in the first");
  oxe_test::TempDir other;
  ASSERT_EQ(OXE_Log_SetPath(other.dir().c_str()), 0);
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, "in the second");
  EXPECT_EQ(CountOf(ReadFile(Path("OXE_MediaEngine.txt")), "in the second"), 0u);
  std::string second = ReadFile(other.File("OXE_MediaEngine.txt"));
  EXPECT_EQ(second.rfind(kBanner, 0), 0u) << second;
  EXPECT_EQ(CountOf(second, ". OXE_Log_SetPath szSrcFilePath:" + other.dir()), 1u) << second;
  EXPECT_EQ(CountOf(second, Header(1, "unit.cc", 42, "Fn") + "in the second\r\n"), 1u)
      << second;
  OXE_Log_Uninit();  // closes the file before the directory goes
  OXE_Log_Enable(0);  // no line may reach the fallback directory
  // `other` is deleted at the end of this body, before TearDown runs, hence the stop above; the
  // restart gives TearDown an initialised log again.
  ASSERT_EQ(OXE_Log_CreateLogWriteThread(), 0);
}

TEST_F(OxeLogTest, PathLengthLimit) {
  // Build directories whose text is exactly 228 and 229 characters long.
  std::string base = dir_.path() + "/";
  // The count is unsigned, so the temporary path with its '/' must not be longer than 228
  // characters, or the subtraction wraps.
  std::string d228 = base + std::string(228 - base.size(), 'p');
  std::string d229 = d228 + "q";
  ASSERT_EQ(mkdir(d228.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(d229.c_str(), 0755), 0);
  ASSERT_EQ(d229.size(), 229u);
  EXPECT_EQ(OXE_Log_SetPath(d229.c_str()), 1) << "229 characters plus its '/' is too long";
  EXPECT_EQ(OXE_Log_SetPath((d228 + "/").c_str()), 0) << "229 with the '/' is accepted";
  EXPECT_EQ(OXE_Log_SetPath(d228.c_str()), 0) << "the '/' is appended";
  EXPECT_EQ(OXE_Log_SetPath(""), 1);
  EXPECT_EQ(OXE_Log_SetPath(nullptr), 1);
  EXPECT_EQ(OXE_Log_SetPath(dir_.File("missing").c_str()), 1);
}

// Collects the key lines the writer thread hands over; logs one more key line
// from inside the function when it receives "outer".
struct KeyLines {
  // Guards `texts`, which the writer thread fills while the test thread reads it.
  std::mutex lock;
  std::vector<std::string> texts;
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> hold(lock);
    return texts;
  }
  // Waits until `last` arrived (lines come in order, so whatever was logged
  // before it has been handled too) and takes what came.
  std::vector<std::string> TakeUpTo(const std::string& last) {
    // Only the newest line is compared, so `last` must be the final key line logged so far; one
    // arriving behind it could hide it from the poll until the wait gives up. The swap leaves
    // `texts` empty for the next round.
    EXPECT_TRUE(oxe_test::WaitUntil([&] {
      std::vector<std::string> now = Texts();
      return !now.empty() && now.back() == last;
    })) << "waiting for \"" << last << "\"";
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::string> taken;
    taken.swap(texts);
    return taken;
  }
};
void CollectKeyLine(void* user, const char* text) {
  KeyLines* lines = static_cast<KeyLines*>(user);
  {
    std::lock_guard<std::mutex> hold(lines->lock);
    lines->texts.push_back(text);
  }
  // Logged after the lock is released: if this line were handed straight back, the function would
  // otherwise lock the same non-recursive mutex twice.
  if (std::string(text) == "outer") {
    OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY, "%s", "logged by the key-line function");
  }
}

TEST_F(OxeLogTest, KeyLinesReachTheKeyLineFunctionOnTheWriterThread) {
  KeyLines lines;
  OXE_Log_SetKeyLineFunc(&lines, CollectKeyLine);
  struct Case {
    uint32_t level;
    uint32_t module;
    bool passed;
  };
  const Case cases[] = {
      {OXE_LOG_ERR, OXE_LOG_MEDIAENGINE, false},     {OXE_LOG_INFO, OXE_LOG_STREAM, false},
      {OXE_LOG_API, OXE_LOG_MEDIAENGINE, false},     {OXE_LOG_ERR_KEY, OXE_LOG_MEDIAENGINE, true},
      {OXE_LOG_INFO_KEY, OXE_LOG_KEYINFO, true},     {OXE_LOG_INFO_KEY, OXE_LOG_NONE, false},
      {OXE_LOG_ERR_KEY, OXE_LOG_STREAM, true},
  };
  // The last case must be one that passes, because its arrival proves that the lines before it
  // have been dealt with.
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    std::string text = "line " + std::to_string(c.level) + " of module " + std::to_string(c.module);
    Write(c.module, c.level, text.c_str());
    if (c.passed) expected.push_back(text);
  }
  EXPECT_EQ(lines.TakeUpTo(expected.back()), expected)
      << "key levels only, in order, as the message text without the header";
  EXPECT_NE(ReadFile(Path("OXE_MediaEngine.txt")).find("line 9 of module 0"), std::string::npos)
      << "the key line is still written to the engine's own log";

  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY, "outer");
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY, "marker 1");
  EXPECT_EQ(lines.TakeUpTo("marker 1"), (std::vector<std::string>{"outer", "marker 1"}))
      << "a key line logged by the function is not handed back to it";
  // No wait is needed: the nested line is written while "outer" is being handled, and "marker 1"
  // is handed over only after that.
  EXPECT_NE(ReadFile(Path("OXE_MediaEngine.txt")).find("logged by the key-line function"),
            std::string::npos);

  OXE_Log_Enable(0);
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY, "while disabled");
  OXE_Log_Enable(1);
  OXE_Log_SetKeyLineFunc(&lines, nullptr);
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY, "while removed");
  OXE_Log_SetKeyLineFunc(&lines, CollectKeyLine);
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY, "marker 2");
  EXPECT_EQ(lines.TakeUpTo("marker 2"), std::vector<std::string>{"marker 2"})
      << "nothing is kept while logging is off or no function is installed";
  // Removed while `lines` still exists, since the log holds a pointer to this local object.
  OXE_Log_SetKeyLineFunc(nullptr, nullptr);
}

TEST_F(OxeLogTest, KeyLinesBeyondTheRingAreDroppedWhileTheFunctionIsBusy) {
  // The function holds the writer on its first line until released, so the
  // lines logged meanwhile pile up in the ring.
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    KeyLines lines;
  };
  // A lambda converts to a plain function pointer only without captures, so it reaches the gate
  // through this static pointer.
  static Gate* gate = nullptr;
  Gate g;
  gate = &g;
  OXE_Log_SetKeyLineFunc(nullptr, [](void*, const char* text) {
    std::unique_lock<std::mutex> hold(gate->lock);
    gate->entered = true;
    gate->changed.notify_all();
    gate->changed.wait(hold, [] { return gate->open; });
    hold.unlock();
    CollectKeyLine(&gate->lines, text);
  });
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY, "first");
  {
    std::unique_lock<std::mutex> hold(g.lock);
    // Waiting for `entered` makes the count exact: "first" has left the ring, so all 32 places are
    // free. Of the 40 lines, 0 to 31 are kept and the newest eight are dropped.
    ASSERT_TRUE(g.changed.wait_for(hold, std::chrono::seconds(20), [&] { return g.entered; }));
  }
  for (int i = 0; i < 40; ++i) {
    Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY, ("queued " + std::to_string(i)).c_str());
  }
  {
    std::lock_guard<std::mutex> hold(g.lock);
    g.open = true;
  }
  g.changed.notify_all();
  std::vector<std::string> got = g.lines.TakeUpTo("queued 31");
  ASSERT_EQ(got.size(), 33u) << "the line being handed over and a full ring of 32";
  EXPECT_EQ(got.front(), "first");
  Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR_KEY, "after the burst");
  EXPECT_EQ(g.lines.TakeUpTo("after the burst"), std::vector<std::string>{"after the burst"})
      << "lines 32 to 39 found the ring full and were dropped";
  OXE_Log_SetKeyLineFunc(nullptr, nullptr);
  gate = nullptr;
}

// Runs without the fixture, so no log is initialised. Calls with a status answer 3, OXE_Log_Format
// gives null, and writing or stopping does nothing harmful.
TEST(OxeLogUninitialised, CallsAnswerNotInitialised) {
  EXPECT_EQ(OXE_Log_LevelFiltered(OXE_LOG_ERR), 3);
  EXPECT_EQ(OXE_Log_SetLevel(3), 3);
  EXPECT_EQ(OXE_Log_SetThreshHold(1), 3);
  EXPECT_EQ(OXE_Log_SetPath("/tmp"), 3);
  EXPECT_EQ(OXE_Log_Format("x"), nullptr);
  OXE_Log_Write(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR, nullptr, "f", 1, "g");
  OXE_Log_Uninit();
}

// Unsigned subtraction carries the cost across the tick's wrap: 0xFFFFFFFB is 5 ms before zero,
// and now is 5 ms after it, which gives 10.
TEST(OxeLogCost, ElapsedWrapsInThirtyTwoBits) {
  oxe_test::FakeClock clock;
  clock.Install();
  clock.SetMs(5);
  EXPECT_EQ(OXE_GetCostTime(0xFFFFFFFBu), 10u);
  oxe_test::FakeClock::Uninstall();
}

}  // namespace
