// The engine's log files on a clock of the test's: backups are named after
// the clock's local date, and the "all" file's idle flush follows the
// clock's milliseconds.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "video_engine/engine/oxe_video_utility.h"

namespace oxe_engine {
namespace {

constexpr int32_t kErrorLog = 2;
constexpr int32_t kAllLog = 4;

// A manual clock whose local date the test sets (or makes unreadable).
class DatedClock : public platform::os::ManualClock {
 public:
  bool LocalTime(platform::os::ClockLocalTime* out) const override {
    if (!readable) return false;
    *out = date;
    return true;
  }
  platform::os::ClockLocalTime date;
  bool readable = true;
};

class OxeLogFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/oxe_log_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    OxeLogFiles::SetClockForTesting(&clock_);
  }
  void TearDown() override {
    OxeLogFiles::Instance().CloseAll();
    OxeLogFiles::SetClockForTesting(nullptr);
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
  // Every kind gets `total` bytes with backups and `per_file` per file.
  void Configure(uint32_t total, uint32_t per_file) {
    OxeLogBudget budget;
    for (int32_t k = 1; k < kOxeLogKinds; ++k) {
      budget.total[k] = total;
      budget.per_file[k] = per_file;
    }
    ASSERT_EQ(OxeLogFiles::Instance().Configure(dir_.c_str(), budget, false), 0);
  }
  void Write(int32_t kind, const std::string& text, bool flush) {
    OxeLogFiles::Instance().Write(kind, static_cast<int32_t>(text.size()), text.c_str(), flush);
  }
  // What the file holds on disk (not what waits in the writer's buffer).
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) {
    struct stat st;
    return stat((dir_ + "/" + name).c_str(), &st) == 0;
  }

  std::string dir_;
  DatedClock clock_;
};

TEST_F(OxeLogFilesTest, BackupIsNamedAfterTheClocksLocalDate) {
  struct Case {
    const char* name;
    bool readable;
    const char* backup;
  };
  const Case cases[] = {
      {"readable date", true, "oxe_v_log_error.txt.bak_20250102_030405.bak"},
      // The file still rotates, into the name that sorts first.
      {"unreadable date", false, "oxe_v_log_error.txt.bak_00000000_000000.bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_.readable = c.readable;
    clock_.date = {};
    clock_.date.year = 2025;
    clock_.date.month = 1;
    clock_.date.day = 2;
    clock_.date.hour = 3;
    clock_.date.minute = 4;
    clock_.date.second = 5;
    Configure(4000, 1000);
    const std::string first(600, 'a');
    const std::string second(600, 'b');
    Write(kErrorLog, first, true);
    Write(kErrorLog, second, true);  // would pass the file's size: rotates first
    EXPECT_EQ(Read(c.backup), first) << "the full file was not kept under the clock's date";
    EXPECT_EQ(Read("oxe_v_log_error.txt"), second);
    OxeLogFiles::Instance().CloseAll();
    ASSERT_EQ(unlink((dir_ + "/" + c.backup).c_str()), 0);
    ASSERT_EQ(unlink((dir_ + "/oxe_v_log_error.txt").c_str()), 0);
  }
}

TEST_F(OxeLogFilesTest, IdleAllFileIsFlushedAfterFiveSecondsOfTheClock) {
  Configure(1u << 20, 1u << 19);
  // The pacing state is the process's (other tests wrote before): single
  // characters, no line end, go to the "all" file until one of them
  // completes a flush by count (one in 21 writes at most). Then nothing
  // waits in the buffer and the last flush was at this instant.
  const int64_t start_ms = 1000;
  clock_.SetMs(start_ms);
  std::string written;
  do {
    Write(kAllLog, "a", false);
    written += 'a';
  } while (Read("oxe_v_log_all.txt") != written && written.size() <= 21);
  ASSERT_EQ(Read("oxe_v_log_all.txt"), written) << "no flush after 21 writes";
  // No line end: the text waits in the buffer until a flush.
  Write(kAllLog, "c", false);
  struct Step {
    int64_t at_ms;
    const char* flushed;  // of the text after `written`
  };
  const Step steps[] = {
      {start_ms + 4999, ""},
      {start_ms + 5000, ""},  // exactly five seconds: not yet
      {start_ms + 5001, "c"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at_ms - start_ms);
    clock_.SetMs(s.at_ms);
    Write(kErrorLog, "y\n", true);
    EXPECT_EQ(Read("oxe_v_log_all.txt"), written + s.flushed)
        << "the idle \"all\" file was not flushed on the clock's five seconds";
  }
}

}  // namespace
}  // namespace oxe_engine
