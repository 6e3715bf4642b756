// The log writer on private LogManager instances: line layout, header, level
// and size limits, queue limit, handles, rotation with gzip backups, paths and
// file permissions.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/commonlib/loghelper/log_assister.h"
#include "support/commonlib/loghelper/log_writer.h"
#include "support/msg/qarn_os.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace log_writer_test {
namespace {

using rtc_testing::ReadFile;
using rtc_testing::TempDir;

// Upper limit passed to WaitIdle, which answers false when the queue has not drained, so a stuck
// writer fails the test instead of hanging it.
constexpr int32_t kWaitMs = 20000;

// Replaces any existing content. The stream closes on return, so the bytes are in the file before
// a LogManager opens it.
void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Splits at CRLF. A final CRLF adds no empty entry, while an unterminated tail still counts as a
// line: "a\r\nb" gives "a" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Runs a shell command, answering its exit status and its standard output.
int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buf[4096];
  size_t n;
  // Gunzip passes the same string to two commands, so text from the first must not run into the
  // second.
  output->clear();
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) output->append(buf, n);
  // pclose answers a wait status, not the bare exit code: a command that exits with 1 gives 256 on
  // Linux. Callers therefore compare only with 0.
  return pclose(pipe);
}

// The content of a gzip file through zcat, after gzip -t accepted it.
std::string Gunzip(const std::string& path) {
  std::string out;
  // Standard error is merged in so that gzip's complaint shows up in the failure message. EXPECT
  // is used because ASSERT cannot return from a function that has a result.
  EXPECT_EQ(RunCommand("gzip -t '" + path + "' 2>&1", &out), 0) << path << ": " << out;
  EXPECT_EQ(RunCommand("zcat '" + path + "'", &out), 0) << path;
  return out;
}

// A failed ASSERT leaves only this helper; the calling test carries on and fails later on the
// missing or damaged file.
void WriteGzip(const std::string& path, const std::string& content) {
  gzFile gz = gzopen(path.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, content.data(), static_cast<unsigned>(content.size())),
            static_cast<int>(content.size()));
  // Closing writes out the remaining compressed data and the trailer, so its result has to be
  // checked as well as that of gzwrite.
  ASSERT_EQ(gzclose(gz), Z_OK);
}

// The attribute lets the compiler check arguments against the format. Its numbers count from one:
// the format is parameter 7 and its values start at 8, so both must move if a parameter is added
// before them.
void Log(LogManager& mgr, int32_t handle, int32_t level, const char* file, const char* func,
         int32_t line, const char* format, ...) __attribute__((format(printf, 7, 8)));
void Log(LogManager& mgr, int32_t handle, int32_t level, const char* file, const char* func,
         int32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // DoLog takes the function before the file, the reverse of this helper's order. Both are plain C
  // strings, so a mix-up would compile silently.
  mgr.DoLog(handle, level, func, file, line, format, args);
  va_end(args);
}

// The text goes through "%s", so percent signs in it are not read as conversions, and the message
// is exactly as long as the text. The size-limit test depends on that.
void LogText(LogManager& mgr, int32_t handle, const std::string& text) {
  Log(mgr, handle, 2, "w.cc", "F", 1, "%s", text.c_str());
}

// Formats one line straight into a buffer, without a manager or a file. The source line is fixed
// at 7, which is where the ":7 " in the expected texts comes from.
int32_t CallFormat(char* buf, size_t size, const char* func, const char* file, int32_t level,
                   const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t n = FormatLog(buf, size, func, file, 7, level, format, args);
  va_end(args);
  return n;
}

// "YYYYMMDD hh:mm:ss.mmm"
bool IsTimeText(const std::string& t) {
  // Each 'd' stands for any digit and every other character must match itself. Only the shape is
  // checked, so "99999999 99:99:99.999" would pass too.
  const char* shape = "dddddddd dd:dd:dd.ddd";
  if (t.size() != std::strlen(shape)) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != shape[i]) {
      return false;
    }
  }
  return true;
}

TEST(LogWriterTest, FileStartsWithHeaderAndLineHasTheLayout) {
  // The directory is declared before the manager here and in the other tests. Locals are destroyed
  // in reverse order, so the manager goes first, while its directory object still exists.
  TempDir dir;
  LogManager mgr;
  const std::string path = dir.File("qel_media.txt");
  const int32_t handle = mgr.OpenLog(path.c_str(), 0, 1, 3, nullptr);
  ASSERT_NE(handle, 0);

  unsigned long long tid = 0;
  // The name and thread id in a line belong to the thread that logs, not to the writer. Logging
  // from a named worker makes the two distinguishable.
  std::thread worker([&] {
    QARN_PthreadSetName("rtc_m_a");
    tid = static_cast<unsigned long long>(pthread_self());
    Log(mgr, handle, 1, "/src/media/rtc_media.cpp", "CMedia::OpenStream", 92, "opened %d/%s", 5,
        "x");
  });
  // The join also makes the worker's write to tid visible here; reading tid earlier would be a
  // data race.
  worker.join();
  ASSERT_TRUE(mgr.WaitIdle(kWaitMs));

  const std::string text = ReadFile(path);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 2u) << text;
  char pid[32];
  snprintf(pid, sizeof(pid), "%llX", static_cast<unsigned long long>(getpid()));
  const std::string head = "Wendle(v3.0) Begin Time:";
  // 21 is the length of the time text. This guard stops the test before substr could be called
  // with a start beyond the end of a short line, which would throw.
  ASSERT_GT(lines[0].size(), head.size() + 21);
  EXPECT_EQ(lines[0].substr(0, head.size()), head);
  EXPECT_TRUE(IsTimeText(lines[0].substr(head.size(), 21))) << lines[0];
  EXPECT_EQ(lines[0].substr(head.size() + 21), std::string(" P:") + pid);

  ASSERT_GT(lines[1].size(), 23u);
  EXPECT_EQ(lines[1][0], '[');
  EXPECT_TRUE(IsTimeText(lines[1].substr(1, 21))) << lines[1];
  // Index 0 holds the opening bracket and 1 to 21 the time, so the rest starts at 22. The path and
  // ".cpp" are gone from the file name, "CMedia::" is gone from the function, and level 1 appears
  // as [W].
  EXPECT_EQ(lines[1].substr(22), "][" + std::to_string(tid) +
                                     "/N:rtc_m_a][W][rtc_media:92 OpenStream]opened 5/x");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(LogWriterTest, LevelTags) {
  struct Case {
    int32_t level;
    const char* tag;
  };
  const Case cases[] = {{0, "][E][w:7 F]m"}, {1, "][W][w:7 F]m"}, {2, "][w:7 F]m"},
                        {3, "][D][w:7 F]m"}};
  // A positive result is the length of the finished line, CRLF included, and is used below to
  // build the string. Zero means the line was refused.
  for (const Case& c : cases) {
    char buf[300];
    const int32_t n = CallFormat(buf, sizeof(buf), "F", "w.cc", c.level, "m");
    ASSERT_GT(n, 0);
    const std::string line(buf, static_cast<size_t>(n));
    EXPECT_NE(line.find(std::string(c.tag) + "\r\n"), std::string::npos)
        << "level " << c.level << ": " << line;
  }
}

// The source name is what lies between the last slash or backslash and the last dot, so
// "C:\src\a.b.cc" gives "a.b". The function name is what follows the last "::". A path that leaves
// an empty name, through a trailing slash or a leading dot, refuses the whole line.
TEST(LogWriterTest, SourceBaseAndFunctionNames) {
  struct Case {
    const char* file;
    const char* func;
    const char* expected;  // null: the line is refused
  };
  const Case cases[] = {
      {"/src/media/rtc_media.cpp", "Init", "[rtc_media:7 Init]"},
      {"rtc_media", "Init", "[rtc_media:7 Init]"},
      {"C:\\src\\a.b.cc", "ns::C::Run", "[a.b:7 Run]"},
      {"/src/media/", "Init", nullptr},
      {"/src/.hidden", "Init", nullptr},
  };
  for (const Case& c : cases) {
    char buf[300];
    const int32_t n = CallFormat(buf, sizeof(buf), c.func, c.file, 2, "m");
    if (c.expected == nullptr) {
      EXPECT_EQ(n, 0) << c.file;
      continue;
    }
    ASSERT_GT(n, 0) << c.file;
    EXPECT_NE(std::string(buf, static_cast<size_t>(n)).find(c.expected), std::string::npos)
        << c.file << " -> " << buf;
  }
  char buf[300];
  EXPECT_EQ(CallFormat(buf, sizeof(buf), nullptr, "a.cc", 2, "m"), 0) << "no function";
  EXPECT_EQ(CallFormat(buf, sizeof(buf), "F", nullptr, 2, "m"), 0) << "no file";
  // A line that does not fit is refused whole, not cut off: 100 characters of message alone exceed
  // the 40 bytes.
  EXPECT_EQ(CallFormat(buf, 40, "F", "a.cc", 2, "%s", std::string(100, 'x').c_str()), 0)
      << "line longer than its buffer";
}

TEST(LogWriterTest, LevelFilterAndUpdates) {
  TempDir dir;
  LogManager mgr;
  const std::string path = dir.File("lv.txt");
  const int32_t handle = mgr.OpenLog(path.c_str(), 0, 1, 2, nullptr);
  Log(mgr, handle, 3, "w.cc", "F", 1, "debug-dropped");
  Log(mgr, handle, 2, "w.cc", "F", 1, "info-written");
  // Raising the limit does not bring back the debug line dropped above: a line is judged by the
  // level in force when it was logged. There is no wait in between, so this also holds while
  // earlier lines may still be queued.
  mgr.UpdateLogLevel(handle, 9);
  Log(mgr, handle, 3, "w.cc", "F", 1, "debug-after-9");
  // A level of -1 lies below every message level, so even errors, level 0, are shut out.
  mgr.UpdateLogLevel(handle, -1);
  Log(mgr, handle, 0, "w.cc", "F", 1, "error-silenced");
  // 0 is what OpenLog answers on failure, so callers may end up logging with it. Such a line, like
  // one for a handle that was never given out, has to vanish without disturbing the open log.
  Log(mgr, 0, 0, "w.cc", "F", 1, "handle-0");
  Log(mgr, handle + 100, 0, "w.cc", "F", 1, "unknown-handle");
  ASSERT_TRUE(mgr.WaitIdle(kWaitMs));
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.find("debug-dropped"), std::string::npos);
  EXPECT_NE(text.find("][w:1 F]info-written\r\n"), std::string::npos) << "info has no tag";
  EXPECT_NE(text.find("[D][w:1 F]debug-after-9"), std::string::npos);
  EXPECT_EQ(text.find("error-silenced"), std::string::npos);
  EXPECT_EQ(text.find("handle-0"), std::string::npos);
  EXPECT_EQ(text.find("unknown-handle"), std::string::npos);
}

TEST(LogWriterTest, MessageSizeLimitsAndPooling) {
  TempDir dir;
  LogManager mgr;
  const std::string path = dir.File("size.txt");
  const int32_t handle = mgr.OpenLog(path.c_str(), 0, 1, 3, nullptr);
  // The first message may allocate things that later ones reuse. Sending one and waiting for it to
  // finish lets the counts below show only the cost of a single message.
  LogText(mgr, handle, "warm-up");
  ASSERT_TRUE(mgr.WaitIdle(kWaitMs));

  // Both strings are built before counting starts, so their own allocations stay out of the
  // scopes.
  const std::string m739(739, 'a');
  const std::string m740(740, 'b');
  {
    rtc_testing::AllocScope scope;
    LogText(mgr, handle, m739);
    EXPECT_EQ(scope.Count(), 0u) << "a 739-character message uses a pooled buffer";
  }
  {
    rtc_testing::AllocScope scope;
    LogText(mgr, handle, m740);
    EXPECT_GT(scope.Count(), 0u) << "a 740-character message gets a buffer of its own";
  }
  // The two lengths sit on either side of the upper limit. The longer message must leave no trace:
  // searching for "dddd" would also catch a truncated copy.
  LogText(mgr, handle, std::string(16124, 'c'));
  LogText(mgr, handle, std::string(16125, 'd'));
  ASSERT_TRUE(mgr.WaitIdle(kWaitMs));

  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("]" + m739 + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("]" + m740 + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("]" + std::string(16124, 'c') + "\r\n"), std::string::npos)
      << "16,124 characters are written";
  EXPECT_EQ(text.find("dddd"), std::string::npos) << "16,125 characters are dropped";
  EXPECT_EQ(mgr.FreePooledTaskCount(), mgr.PooledTaskCount()) << "pooled tasks come back";
}

TEST(LogWriterTest, QueueLimitDropsUntilTheWriterTakesTheQueue) {
  TempDir dir;
  LogManager mgr;
  const std::string path = dir.File("queue.txt");
  const int32_t handle = mgr.OpenLog(path.c_str(), 0, 1, 3, nullptr);
  // Without this wait the open task could still occupy a place in the queue, and fewer than 40000
  // lines would fit.
  ASSERT_TRUE(mgr.WaitIdle(kWaitMs));  // the open task is taken

  // With the writer paused nothing leaves the queue, so the 40000 lines fill it exactly and the
  // next one must be dropped, not waited for.
  mgr.SetWriterPaused(true);
  for (int i = 0; i < 40000; ++i) Log(mgr, handle, 2, "q.cc", "F", 1, "r%d", i);
  Log(mgr, handle, 2, "q.cc", "F", 1, "over-the-limit");
  mgr.SetWriterPaused(false);
  ASSERT_TRUE(mgr.WaitIdle(60000));
  Log(mgr, handle, 2, "q.cc", "F", 1, "after-drain");
  ASSERT_TRUE(mgr.WaitIdle(kWaitMs));

  const std::string text = ReadFile(path);
  // One header, the 40000 queued lines and "after-drain". Counting from r0, r39999 is the last
  // line accepted.
  EXPECT_EQ(Lines(text).size(), 1u + 40000u + 1u);
  EXPECT_NE(text.find("]r39999\r\n"), std::string::npos);
  EXPECT_EQ(text.find("over-the-limit"), std::string::npos);
  EXPECT_NE(text.find("after-drain"), std::string::npos);
  // The pool stays capped although four times as many tasks were waiting at once.
  EXPECT_LE(mgr.PooledTaskCount(), 10000u);
}

TEST(LogWriterTest, HandlesAndPathTable) {
  TempDir dir;
  LogManager mgr;
  EXPECT_EQ(mgr.OpenLog("", 0, 1, 2, nullptr), 0);
  EXPECT_EQ(mgr.OpenLog(nullptr, 0, 1, 2, nullptr), 0);
  const std::string path = dir.File("same.txt");
  const int32_t first = mgr.OpenLog(path.c_str(), 0, 1, 2, nullptr);
  // Opens the same path with other settings. Level 0 would block the level 2 line below, so
  // finding that line shows that the first open's level stays in force.
  const int32_t second = mgr.OpenLog(path.c_str(), 10, 3, 0, nullptr);
  EXPECT_EQ(first, second) << "one path, one handle";
  Log(mgr, second, 2, "w.cc", "F", 1, "level-of-first-open");
  mgr.CloseLog(first);
  Log(mgr, first, 0, "w.cc", "F", 1, "after-close");
  // A new number after reopening means that a caller still holding the old handle cannot write
  // into the new log.
  const int32_t reopened = mgr.OpenLog(path.c_str(), 0, 1, 2, nullptr);
  EXPECT_GT(reopened, first) << "handles are never reused";
  ASSERT_TRUE(mgr.WaitIdle(kWaitMs));
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("level-of-first-open"), std::string::npos);
  EXPECT_EQ(text.find("after-close"), std::string::npos);

  // 1000 distinct paths at most (one is open already).
  int32_t last = 0;
  // The loop adds 999 paths to the reopened one, which makes 1000. The next open fails, and
  // closing any one log frees its place at once, without waiting for the writer.
  for (int i = 1; i < 1000; ++i) {
    last = mgr.OpenLog(dir.File("m" + std::to_string(i) + ".txt").c_str(), 0, 1, 2, nullptr);
    ASSERT_NE(last, 0) << i;
  }
  EXPECT_EQ(mgr.OpenLog(dir.File("one-too-many.txt").c_str(), 0, 1, 2, nullptr), 0);
  mgr.CloseLog(last);
  EXPECT_NE(mgr.OpenLog(dir.File("one-too-many.txt").c_str(), 0, 1, 2, nullptr), 0);
}

// Logs numbered lines "seq-N" until the live file has rotated `rotations`
// times; answers the next number.
int WriteUntilRotated(LogManager& mgr, int32_t handle, const std::string& path, int rotations,
                      int seq) {
  int seen = 0;
  std::string last = ReadFile(path);
  // The guard ends the loop if the file never rotates. The function then returns early, and the
  // caller's checks on the backups report the failure.
  for (int guard = 0; seen < rotations && guard < 100000; ++guard) {
    Log(mgr, handle, 2, "r.cc", "F", 1, "seq-%06d %s", seq++, std::string(60, 'z').c_str());
    // Waiting after each line means that every reading differs from the last by one line, so no
    // rotation can slip by unseen between two readings.
    EXPECT_TRUE(mgr.WaitIdle(kWaitMs));
    const std::string now = ReadFile(path);
    // Every file begun by a rotation carries the rename line. Its first appearance marks the first
    // rotation; from then on it is always present, and only a file smaller than at the last
    // reading reveals a new one.
    if (now.find("Rename result==> ") != std::string::npos &&
        (last.find("Rename result==> ") == std::string::npos || now.size() < last.size())) {
      ++seen;
    }
    last = now;
  }
  return seq;
}

// Sequence numbers of the "seq-N" lines of a text, in order.
std::vector<int> SeqNumbers(const std::string& text) {
  std::vector<int> out;
  // The search starts with the bracket that closes the line's prefix. "]seq-" has 5 characters, so
  // pos + 5 is the first digit, and atoi stops at the space after the number.
  for (size_t pos = text.find("]seq-"); pos != std::string::npos; pos = text.find("]seq-", pos + 1)) {
    out.push_back(std::atoi(text.c_str() + pos + 5));
  }
  return out;
}

TEST(LogWriterTest, RotationKeepsNumberedGzipBackups) {
  TempDir dir;
  LogManager mgr;
  const std::string path = dir.File("qel_media.txt");
  // A size of 1 means 1024 bytes, and 2 is the number of backups to keep.
  const int32_t handle = mgr.OpenLog(path.c_str(), 1, 2, 3, &CompressLogFileToZip);
  int seq = WriteUntilRotated(mgr, handle, path, 1, 0);
  ASSERT_TRUE(Exists(dir.File("qel_media_1.zip")));
  EXPECT_FALSE(Exists(dir.File("qel_media_1.txt"))) << "the raw backup is removed";
  const std::string first = Gunzip(dir.File("qel_media_1.zip"));
  // rfind with position 0 can match only at the start, so it serves as a prefix test here and
  // below.
  EXPECT_EQ(first.rfind("Wendle(v3.0) Begin Time:", 0), 0u) << "backup 1 holds the old file whole";
  EXPECT_GE(first.size(), 1024u);

  // With the first rotation this makes four, enough to push the two oldest files out of the two
  // backup places.
  seq = WriteUntilRotated(mgr, handle, path, 3, seq);
  EXPECT_TRUE(Exists(dir.File("qel_media_1.zip")));
  EXPECT_TRUE(Exists(dir.File("qel_media_2.zip")));
  EXPECT_FALSE(Exists(dir.File("qel_media_3.zip"))) << "only two backups are kept";

  // Oldest to newest, the lines run on without a gap up to the last one.
  const std::string all = Gunzip(dir.File("qel_media_2.zip")) +
                          Gunzip(dir.File("qel_media_1.zip")) + ReadFile(path);
  // The numbers need not start at 0, since the oldest lines were deleted with their backups. What
  // must hold is that no line is lost or repeated where one file ends and the next begins.
  const std::vector<int> numbers = SeqNumbers(all);
  ASSERT_FALSE(numbers.empty());
  for (size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1);
  EXPECT_EQ(numbers.back(), seq - 1);

  const std::vector<std::string> live = Lines(ReadFile(path));
  ASSERT_GE(live.size(), 2u);
  EXPECT_EQ(live[0].rfind("Wendle(v3.0) Begin Time:", 0), 0u);
  // The renames appear in the order they are carried out. Backup 1 moves to 2 before the live file
  // takes number 1, and compression comes last; any other order would overwrite a backup.
  EXPECT_EQ(live[1].rfind("Rename result==> oldName:[qel_media_1.zip], newName:[qel_media_2.zip]; "
                          "oldName:[qel_media.txt], newName:[qel_media_1.txt]; "
                          "oldName:[qel_media_1.txt], newName:[qel_media_1.zip]; ",
                          0),
            0u)
      << live[1];
}

TEST(LogWriterTest, RotationShiftsExistingBackups) {
  // Prepares what an earlier run could have left: a live file of 2019 bytes, already over the 1 KB
  // limit, compressed backups and one raw one. The last two names differ in number or base name
  // and must not be touched.
  TempDir dir;
  const std::string old_live = "old live content " + std::string(2000, 'o') + "\r\n";
  WriteFile(dir.File("qel_media.txt"), old_live);
  WriteGzip(dir.File("qel_media_1.zip"), "backup-1");
  WriteFile(dir.File("qel_media_2.txt"), "raw-backup-2");
  WriteGzip(dir.File("qel_media_3.zip"), "backup-3");
  WriteGzip(dir.File("qel_media_4.zip"), "backup-4");
  WriteFile(dir.File("qel_media_x.zip"), "not ours");
  WriteFile(dir.File("other_1.zip"), "not ours either");

  LogManager mgr;
  const std::string path = dir.File("qel_media.txt");
  const int32_t handle = mgr.OpenLog(path.c_str(), 1, 4, 3, &CompressLogFileToZip);
  Log(mgr, handle, 2, "r.cc", "F", 1, "first");   // measures the old 2 KB file
  Log(mgr, handle, 2, "r.cc", "F", 1, "second");  // finds it full
  ASSERT_TRUE(mgr.WaitIdle(kWaitMs));

  const std::string backup1 = Gunzip(dir.File("qel_media_1.zip"));
  EXPECT_EQ(backup1.rfind(old_live, 0), 0u) << "the old content stays first";
  EXPECT_NE(backup1.find("]first\r\n"), std::string::npos);
  // Each backup has moved up by one: 1 to 2, raw 2 to a compressed 3, and 3 to 4. The former 4 is
  // beyond the limit of four and is gone.
  EXPECT_EQ(Gunzip(dir.File("qel_media_2.zip")), "backup-1");
  EXPECT_EQ(Gunzip(dir.File("qel_media_3.zip")), "raw-backup-2") << "a raw backup is compressed";
  EXPECT_EQ(Gunzip(dir.File("qel_media_4.zip")), "backup-3");
  EXPECT_FALSE(Exists(dir.File("qel_media_5.zip"))) << "the fourth backup is deleted";
  EXPECT_FALSE(Exists(dir.File("qel_media_2.txt")));
  EXPECT_EQ(ReadFile(dir.File("qel_media_x.zip")), "not ours");
  EXPECT_EQ(ReadFile(dir.File("other_1.zip")), "not ours either");

  const std::vector<std::string> live = Lines(ReadFile(path));
  // The header, the rename line and "second", the line that set off the rotation and is written
  // only after it.
  ASSERT_EQ(live.size(), 3u);
  EXPECT_EQ(live[0].rfind("Wendle(v3.0) Begin Time:", 0), 0u);
  EXPECT_EQ(live[1].rfind("Rename result==> ", 0), 0u);
  EXPECT_NE(live[2].find("]second"), std::string::npos);
}

TEST(LogWriterTest, RotationWithoutBackupsOrCompression) {
  struct Case {
    const char* name;
    int32_t backups;
    LogCompressFunc compress;
    const char* kept;     // backup expected afterwards, or null
    const char* absent;
  };
  const Case cases[] = {
      {"no backups delete the full file", 0, &CompressLogFileToZip, nullptr, "a_1.zip"},
      {"without compression backups stay raw", 1, nullptr, "a_1.txt", "a_1.zip"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // 1502 bytes, over the 1 KB limit. As in the test above, "one" still joins the old file and
    // "two" triggers the rotation.
    WriteFile(dir.File("a.txt"), std::string(1500, 'p') + "\r\n");
    LogManager mgr;
    const int32_t handle = mgr.OpenLog(dir.File("a.txt").c_str(), 1, c.backups, 3, c.compress);
    Log(mgr, handle, 2, "r.cc", "F", 1, "one");
    Log(mgr, handle, 2, "r.cc", "F", 1, "two");
    ASSERT_TRUE(mgr.WaitIdle(kWaitMs));
    if (c.kept != nullptr) {
      EXPECT_EQ(ReadFile(dir.File(c.kept)).rfind(std::string(1500, 'p'), 0), 0u) << c.name;
    }
    EXPECT_FALSE(Exists(dir.File(c.absent))) << c.name;
    const std::string live = ReadFile(dir.File("a.txt"));
    EXPECT_EQ(live.find("pppp"), std::string::npos) << c.name;
    EXPECT_NE(live.find("]two\r\n"), std::string::npos) << c.name;
  }
}

TEST(LogWriterTest, SizeZeroRotatesBeforeEveryLine) {
  TempDir dir;
  LogManager mgr;
  const std::string path = dir.File("z.txt");
  const int32_t handle = mgr.OpenLog(path.c_str(), 0, 3, 3, &CompressLogFileToZip);
  Log(mgr, handle, 2, "r.cc", "F", 1, "l1");
  // Only this call makes zero mean rotation before every line. Zero given to OpenLog does not: the
  // queue test opens with it and finds its 40000 lines in one file.
  mgr.UpdateLogSize(handle, 0);
  Log(mgr, handle, 2, "r.cc", "F", 1, "l2");
  Log(mgr, handle, 2, "r.cc", "F", 1, "l3");
  ASSERT_TRUE(mgr.WaitIdle(kWaitMs));
  // When l2 arrives, l1 moves to backup 1; when l3 arrives, l1 moves on to 2 and l2 takes 1.
  EXPECT_NE(Gunzip(dir.File("z_2.zip")).find("]l1\r\n"), std::string::npos);
  EXPECT_NE(Gunzip(dir.File("z_1.zip")).find("]l2\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(path).find("]l3\r\n"), std::string::npos);
}

TEST(LogWriterTest, PathChangeContinuesWithoutHeader) {
  TempDir dir;
  LogManager mgr;
  const std::string path = dir.File("p.txt");
  const std::string moved = dir.File("sub/deeper/p2.txt");
  const int32_t handle = mgr.OpenLog(path.c_str(), 0, 1, 3, nullptr);
  Log(mgr, handle, 2, "r.cc", "F", 1, "before");
  // The new directories do not exist yet and must be created. No wait separates the calls, so the
  // change has to keep its place among the queued lines: "before" belongs to the old file and
  // "after" to the new one.
  mgr.UpdateLogPath(handle, moved.c_str());
  Log(mgr, handle, 2, "r.cc", "F", 1, "after");
  mgr.UpdateLogPath(handle, "");  // ignored
  Log(mgr, handle, 2, "r.cc", "F", 1, "still-there");
  ASSERT_TRUE(mgr.WaitIdle(kWaitMs));
  EXPECT_NE(ReadFile(path).find("before"), std::string::npos);
  const std::string text = ReadFile(moved);
  EXPECT_EQ(text.find("Wendle"), std::string::npos) << "no header after a path change";
  EXPECT_NE(text.find("]after\r\n"), std::string::npos);
  EXPECT_NE(text.find("]still-there\r\n"), std::string::npos);
}

TEST(LogWriterTest, RelativePathResolvesAgainstWorkingDirectory) {
  TempDir dir;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  // The working directory belongs to the whole process and has to be restored for later tests.
  // That is why the block below uses EXPECT: a failing ASSERT would return before the chdir back.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  {
    LogManager mgr;
    const int32_t handle = mgr.OpenLog("./logs/../logs/rel.txt", 0, 1, 3, nullptr);
    Log(mgr, handle, 2, "r.cc", "F", 1, "relative");
    EXPECT_TRUE(mgr.WaitIdle(kWaitMs));
  }
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_NE(ReadFile(dir.File("logs/rel.txt")).find("relative"), std::string::npos);
}

TEST(LogWriterTest, FilesAreNotWorldReadable) {
  TempDir dir;
  // With an empty mask the modes on disk are the ones the writer asked for. A mask of 027, for
  // instance, would turn 0666 into 0640 and hide a file created with too many rights.
  const mode_t old_mask = umask(0);
  {
    LogManager mgr;
    const std::string path = dir.File("perm/m.txt");
    const int32_t handle = mgr.OpenLog(path.c_str(), 0, 1, 3, &CompressLogFileToZip);
    Log(mgr, handle, 2, "r.cc", "F", 1, "x");
    // Forces a rotation at "y", so that the compressed backup exists and its mode can be checked
    // too.
    mgr.UpdateLogSize(handle, 0);
    Log(mgr, handle, 2, "r.cc", "F", 1, "y");
    EXPECT_TRUE(mgr.WaitIdle(kWaitMs));
  }
  umask(old_mask);
  struct Case {
    const char* name;
    mode_t mode;
  };
  const Case cases[] = {{"perm", 0750}, {"perm/m.txt", 0640}, {"perm/m_1.zip", 0640}};
  for (const Case& c : cases) {
    struct stat st;
    ASSERT_EQ(stat(dir.File(c.name).c_str(), &st), 0) << c.name;
    // st_mode also holds the file type, so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, c.mode) << c.name;
  }
}

TEST(LogWriterTest, CompressLogFileToZip) {
  TempDir dir;
  EXPECT_FALSE(CompressLogFileToZip(nullptr, dir.File("a.zip").c_str(), "a.txt"));
  EXPECT_FALSE(CompressLogFileToZip(dir.File("missing.txt").c_str(), dir.File("b.zip").c_str(),
                                    "a.txt"));
  // A failed call must not leave a target file behind that could pass for a backup.
  EXPECT_FALSE(Exists(dir.File("b.zip")));
  WriteFile(dir.File("empty.txt"), "");
  EXPECT_FALSE(CompressLogFileToZip(dir.File("empty.txt").c_str(), dir.File("c.zip").c_str(),
                                    "a.txt"));
  // The explicit length of 8 keeps the NUL and what follows it; built from the bare literal, the
  // string would end after "with".
  const std::string content = std::string("with\0nul", 8) + "\r\nline 2\r\n";
  WriteFile(dir.File("full.txt"), content);
  EXPECT_TRUE(CompressLogFileToZip(dir.File("full.txt").c_str(), dir.File("d.zip").c_str(),
                                   "a.txt"));
  EXPECT_EQ(Gunzip(dir.File("d.zip")), content) << "the whole file, NUL bytes included";

  std::string big;
  // The multiplier varies the digits from line to line, so a chunk that is lost, repeated or
  // swapped changes the text and fails the comparison.
  for (int i = 0; big.size() < 300 * 1024; ++i) big += "line " + std::to_string(i * 7919) + "\r\n";
  WriteFile(dir.File("big.txt"), big);
  EXPECT_TRUE(CompressLogFileToZip(dir.File("big.txt").c_str(), dir.File("big.zip").c_str(),
                                   "big.txt"));
  EXPECT_EQ(Gunzip(dir.File("big.zip")), big) << "larger than one read chunk";
}

}  // namespace
}  // namespace log_writer_test
