/*
 * Finds out whether the process's other threads have gone quiet, from the states Linux shows under
 * /proc. WaitUntilIdle polls BusyThreads, which takes each thread's state letter from its stat
 * line through StatState.
 */
#include "examples/loopback_call/process_idle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace loopback {

namespace {

int64_t MonotonicUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void SleepUs(int64_t us) {
  timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
  nanosleep(&ts, nullptr);
}

}  // namespace

char StatState(const char* line, size_t len) {
  const char* close = nullptr;
  for (size_t i = 0; i < len; ++i) {
    // The thread's name stands in parentheses and may itself contain ')', so the last one counts:
    // "7 (a) b) R 1" gives 'R'.
    if (line[i] == ')') close = line + i;
  }
  if (close == nullptr || close + 2 >= line + len || close[1] != ' ') return 0;
  return close[2];
}

int32_t BusyThreads() {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  const long self = syscall(SYS_gettid);
  int32_t busy = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    // The calling thread is running while it reads, so counting it would keep the result above
    // zero.
    if (std::strtol(entry->d_name, nullptr, 10) == self) continue;
    char path[300];  // a directory entry name holds up to 255 bytes
    std::snprintf(path, sizeof(path), "/proc/self/task/%s/stat", entry->d_name);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // the thread ended meanwhile
    char line[512];
    const ssize_t got = read(fd, line, sizeof(line));
    close(fd);
    if (got > 0 && StatState(line, static_cast<size_t>(got)) == 'R') ++busy;
  }
  closedir(dir);
  return busy;
}

bool WaitUntilIdle(int64_t boundUs, int64_t pollUs) {
  const int64_t deadline = MonotonicUs() + boundUs;
  int quiet = 0;
  while (true) {
    const int32_t busy = BusyThreads();
    if (busy < 0) return false;
    // A scan reads the threads one by one, so work can move to a thread already read. Two quiet
    // scans in a row are required, and a busy one restarts the count.
    quiet = busy == 0 ? quiet + 1 : 0;
    if (quiet >= 2) return true;
    if (MonotonicUs() >= deadline) return false;
    SleepUs(pollUs);
  }
}

}  // namespace loopback
