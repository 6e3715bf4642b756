/*
 * Runs the QARN_ wrappers for files, memory, mutexes, semaphores, thread names, time and strings
 * against the real operating system and checks their return codes and side effects. Tests that
 * need files of their own work in a fresh directory from MakeTempDir and remove it at the end.
 * Tests with threads hand results back through variables that the main thread reads after a join
 * or under a lock. No test relies on what another one left behind, so their order does not matter.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/fifo_semaphore.h"
#include "support/msg/qarn_os.h"

namespace {

// mkdtemp rewrites the X characters in place, so the template must be a writable array. The path
// is copied into the returned string before that local array goes away. Failure gives an empty
// string, which callers check first; otherwise a path such as dir + "/src.bin" would land in the
// root directory.
std::string MakeTempDir() {
  char tmpl[] = "/tmp/qarn_os_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir != nullptr ? dir : "";
}

TEST(QarnOs, NullAndEmptyArgumentsFailWithoutCallingTheSystem) {
  // A failing system call overwrites errno, so a marker that survives to the end of the test shows
  // that the refused arguments were turned away before they reached the kernel.
  errno = 12345;
  EXPECT_EQ(QARN_FileExists(nullptr), 0);
  EXPECT_EQ(QARN_FileExists(""), 0);
  EXPECT_EQ(QARN_Access("", F_OK), -1);
  EXPECT_EQ(QARN_OpenDir(nullptr), nullptr);
  EXPECT_EQ(QARN_CloseDir(nullptr), -1);
  EXPECT_EQ(QARN_GetCwd(nullptr, 10), nullptr);
  EXPECT_EQ(QARN_Mkdir("", 0750), -1);
  EXPECT_EQ(QARN_Remove(nullptr), -1);
  EXPECT_EQ(QARN_Rename("a", ""), -1);
  EXPECT_EQ(QARN_Rename(nullptr, "b"), -1);
  EXPECT_EQ(QARN_Fopen("/tmp/x", ""), nullptr) << "an empty mode must not touch the file system";
  EXPECT_EQ(QARN_Fopen(nullptr, "r"), nullptr);
  EXPECT_EQ(QARN_Fflush(nullptr), -1);
  EXPECT_EQ(QARN_Fclose(nullptr), -1);
  char buf[4];
  EXPECT_EQ(QARN_Fread(buf, 1, 4, nullptr), 0u);
  EXPECT_EQ(QARN_Fwrite(nullptr, 1, 4, stdout), 0u);
  EXPECT_EQ(QARN_Fseek(nullptr, 0, SEEK_SET), -1);
  EXPECT_EQ(QARN_Ftell(nullptr), -1);
  QARN_Clearerr(nullptr);
  EXPECT_EQ(QARN_Ferror(nullptr), -1);
  EXPECT_EQ(QARN_Open("", O_RDONLY, 0), -1);
  EXPECT_EQ(QARN_Read(0, nullptr, 4), -1);
  EXPECT_EQ(QARN_Write(1, nullptr, 4), -1);
  EXPECT_EQ(QARN_Chmod(nullptr, 0640), 1);
  EXPECT_EQ(QARN_Chmod("/tmp", 0640), 0);
  EXPECT_EQ(QARN_MutexInit(nullptr, 0), -1);
  EXPECT_EQ(QARN_MutexLock(nullptr), -1);
  EXPECT_EQ(QARN_SemInit(nullptr, 0, 1), -1);
  EXPECT_EQ(QARN_SemPost(nullptr), -1);
  EXPECT_EQ(QARN_PthreadCreate(nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(QARN_PthreadSetName(nullptr), 1);
  EXPECT_EQ(QARN_Strlen(nullptr), 0u);
  EXPECT_EQ(errno, 12345) << "no system call may have run";
}

TEST(QarnOs, FileExistsSeesDirectories) {
  EXPECT_EQ(QARN_FileExists("/tmp"), 1);
  EXPECT_EQ(QARN_FileExists("/no/such/path/at/all"), 0);
}

TEST(QarnOs, CopyFileCopiesBytesAndPermissionBits) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const std::string src = dir + "/src.bin", dst = dir + "/dst.bin";
  std::string content(1300, '\0');
  // 7 and 256 share no factor, so the pattern runs through all 256 byte values, five times over in
  // 1300 bytes. Byte 1 is 10, a newline, and byte 219 is 1536 mod 256 = 0, so a copy that stopped
  // at a zero or translated line ends would differ.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + 3);
  {
    // The inner scope closes the stream and so flushes its buffer; without it the copy below could
    // read a short file.
    std::ofstream out(src, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  // chmod is not subject to the umask, unlike the mode a file is created with, so the source has
  // exactly these bits whatever the environment.
  ASSERT_EQ(chmod(src.c_str(), 0640), 0);

  EXPECT_EQ(QARN_CopyFile(src.c_str(), dst.c_str()), 0);
  std::ifstream in(dst, std::ios::binary);
  std::stringstream copied;
  copied << in.rdbuf();
  EXPECT_EQ(copied.str(), content);
  struct stat st;
  ASSERT_EQ(stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  const std::string missingDst = dir + "/never.bin";
  EXPECT_EQ(QARN_CopyFile((dir + "/missing").c_str(), missingDst.c_str()), -1);
  EXPECT_EQ(QARN_FileExists(missingDst.c_str()), 0) << "a failed copy must create nothing";

  // rmdir accepts only an empty directory, so the files go first.
  remove(src.c_str());
  remove(dst.c_str());
  rmdir(dir.c_str());
}

TEST(QarnOs, FreeAndNullClearsThePointerAndIsSafeTwice) {
  void* block = QARN_MallocAndSet(32, 0xAB, __LINE__, __FILE__);
  ASSERT_NE(block, nullptr);
  // The last of the 32 bytes shows that the fill reached the end of the block.
  EXPECT_EQ(static_cast<unsigned char*>(block)[31], 0xAB);
  QARN_FreeAndNull(&block, __LINE__, __FILE__);
  EXPECT_EQ(block, nullptr);
  QARN_FreeAndNull(&block, __LINE__, __FILE__);
  QARN_FreeAndNull(nullptr, __LINE__, __FILE__);
}

TEST(QarnOs, MutexIsRecursive) {
  QARN_Mutex m;
  ASSERT_EQ(QARN_MutexInit(&m, 0), 0);
  EXPECT_EQ(QARN_MutexLock(&m), 0);
  EXPECT_EQ(QARN_MutexLock(&m), 0) << "the owner must be able to lock again";
  EXPECT_EQ(QARN_MutexUnlock(&m), 0);
  std::atomic<bool> gotIt{false};
  // The try-lock needs a second thread: for the owner of a recursive mutex it would succeed and
  // prove nothing.
  std::thread other([&] {
    // Still held once by the main thread: try-lock must fail.
    gotIt = pthread_mutex_trylock(&m) == 0;
    if (gotIt) pthread_mutex_unlock(&m);
  });
  other.join();
  EXPECT_FALSE(gotIt) << "one unlock per lock: the mutex is still held";
  EXPECT_EQ(QARN_MutexUnlock(&m), 0);
  EXPECT_EQ(QARN_MutexDestroy(&m), 0);
}

// Waiters must be woken in the order they arrived, which Linux sem_t does not
// promise. Each waiter is started only once the previous one is blocked.
TEST(QarnOs, SemaphoreWakesWaitersInArrivalOrder) {
  QARN_Sem sem;
  ASSERT_EQ(QARN_SemInit(&sem, 0, 0), 0);
  auto* impl = static_cast<platform::FifoSemaphore*>(sem.impl);
  constexpr int kWaiters = 6;
  std::mutex orderLock;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = 0; i < kWaiters; ++i) {
    threads.emplace_back([&, i] {
      QARN_SemWait(&sem);
      // Taken after the wait, not before: a waiter that blocked while holding orderLock would keep
      // the others from recording themselves.
      std::lock_guard<std::mutex> g(orderLock);
      order.push_back(i);
    });
    while (impl->Waiters() != static_cast<uint32_t>(i + 1)) std::this_thread::yield();
  }
  for (int i = 0; i < kWaiters; ++i) {
    QARN_SemPost(&sem);
    // Let the woken waiter record itself before the next post.
    for (;;) {
      // The guard lives for one pass of the loop, so the lock is free between two looks and the
      // woken waiter can get in.
      std::lock_guard<std::mutex> g(orderLock);
      if (order.size() == static_cast<size_t>(i + 1)) break;
    }
  }
  for (auto& t : threads) t.join();
  std::vector<int> expected;
  for (int i = 0; i < kWaiters; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(QARN_SemDestroy(&sem), 0);
}

TEST(QarnOs, SemaphoreCountsPostsMadeBeforeWaits) {
  QARN_Sem sem;
  ASSERT_EQ(QARN_SemInit(&sem, 0, 2), 0);
  // The count goes 2, 1, 0, then 1 after the post and 0 again. With a single thread, a lost post
  // would show as a hang in the third wait.
  EXPECT_EQ(QARN_SemWait(&sem), 0);
  EXPECT_EQ(QARN_SemWait(&sem), 0);
  EXPECT_EQ(QARN_SemPost(&sem), 0);
  EXPECT_EQ(QARN_SemWait(&sem), 0);
  EXPECT_EQ(QARN_SemDestroy(&sem), 0);
  EXPECT_EQ(QARN_SemDestroy(&sem), -1) << "a destroyed semaphore is gone";
}

TEST(QarnOs, LongThreadNamesAreCutForTheKernelButKeptForLogs) {
  const char* name = "RTCA-RecvPktProc-Long";
  std::string kernel, kept;
  std::thread t([&] {
    ASSERT_EQ(QARN_PthreadSetName(name), 0);
    kept = QARN_PthreadGetName();
    // Read from inside the thread, because its entry under /proc goes away when the thread ends.
    std::ifstream comm("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/comm");
    std::getline(comm, kernel);
  });
  t.join();
  EXPECT_EQ(kept, name);
  // Linux keeps 16 bytes for a thread name, terminator included, so 15 of these 21 characters
  // remain: RTCA-RecvPktPro.
  EXPECT_EQ(kernel, std::string(name, 15));
}

TEST(QarnOs, WallClockIsSecondsTimesThousandPlusMilliseconds) {
  struct timeval before, after;
  gettimeofday(&before, nullptr);
  uint64_t ms = QARN_GetTimeMs();
  gettimeofday(&after, nullptr);
  auto toMs = [](const timeval& tv) {
    // The seconds are cut to 32 bits and widened again before the multiplication, so the product
    // itself does not wrap at 32 bits. For example, 10 s and 2999 us give 10002.
    return static_cast<uint64_t>(static_cast<uint32_t>(tv.tv_sec)) * 1000u +
           static_cast<uint64_t>(tv.tv_usec) / 1000u;
  };
  EXPECT_LE(toMs(before), ms);
  EXPECT_GE(toMs(after), ms);
  EXPECT_EQ(QARN_Sleep(-5), 0) << "a negative sleep returns at once";
}

TEST(QarnOs, StrErrorWritesIntoTheBuffer) {
  char buf[64];
  EXPECT_EQ(QARN_StrError(buf, sizeof(buf), ENOENT), 0);
  EXPECT_STRNE(buf, "");
  EXPECT_LT(QARN_Strcmp(nullptr, "a"), 0);
  EXPECT_EQ(QARN_Strcmp("a", "a"), 0);
  const char* hay = "abcabc";
  EXPECT_EQ(QARN_Strstr(hay, "ca"), hay + 2);
  const char* text = "a/b/c";
  EXPECT_EQ(QARN_Strrchr(text, '/'), text + 3);
}

}  // namespace

namespace {

// Entries are copied out of the directory stream by their real length: the
// kernel's record for a short name is smaller than a whole struct dirent.
TEST(QarnOs, ReadDirListsEveryEntryByName) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  // Kept in sorted order, because a directory promises no order and the names read back are sorted
  // before the comparison.
  const std::vector<std::string> names = {"a", "bb", "log_0001.txt.gz"};
  for (const std::string& name : names) {
    std::ofstream(dir + "/" + name) << "x";
  }
  DIR* d = QARN_OpenDir(dir.c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> seen;
  struct dirent entry;
  struct dirent* result = nullptr;
  // The end of the directory is a return of 0 with a null result, so the loop has to test both.
  while (QARN_ReadDir(d, &entry, &result) == 0 && result != nullptr) {
    EXPECT_EQ(result, &entry);
    const std::string name = entry.d_name;
    if (name != "." && name != "..") seen.push_back(name);
  }
  EXPECT_EQ(QARN_CloseDir(d), 0);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, names);
  for (const std::string& name : names) remove((dir + "/" + name).c_str());
  rmdir(dir.c_str());
}

}  // namespace
