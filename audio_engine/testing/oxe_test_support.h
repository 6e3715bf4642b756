// Helpers shared by the audio engine's tests: a temporary directory, file
// reading, a settable engine clock, and a condition wait with a generous
// deadline for results produced on engine threads.
#ifndef AUDIO_ENGINE_TESTING_OXE_TEST_SUPPORT_H
#define AUDIO_ENGINE_TESTING_OXE_TEST_SUPPORT_H

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/utility/oxe_os.h"
#include "platform/os/step_clock.h"
#include "support/testing/temp_dir.h"

namespace oxe_test {

using rtc_testing::TempDir;
using rtc_testing::ReadFile;
using rtc_testing::WriteFile;

// Points $TMPDIR (the engine's fallback base directory) somewhere else and
// puts the old value back.
class TmpDirVariable {
 public:
  void Point(const std::string& path) {
    const char* old = getenv("TMPDIR");
    hadOld_ = old != nullptr;
    old_ = hadOld_ ? old : "";
    setenv("TMPDIR", path.c_str(), 1);
  }
  void Restore() {
    if (hadOld_) {
      setenv("TMPDIR", old_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

inline bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

inline size_t CountOf(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// A fixed local time and a settable millisecond clock for the engine.
class FakeClock : public platform::os::ManualClock {
 public:
  FakeClock() : ManualClock(1000 * 1000) {
    time_.year = 2024;
    time_.month = 3;
    time_.weekDay = 2;
    time_.day = 5;
    time_.hour = 7;
    time_.minute = 8;
    time_.second = 9;
    time_.millisecond = 12;
  }
  void Install() { OXE_OS_UseClock(this); }
  static void Uninstall() { OXE_OS_UseClock(nullptr); }
  bool LocalTime(platform::os::ClockLocalTime* out) const override {
    *out = time_;
    return true;
  }

 private:
  platform::os::ClockLocalTime time_;
};

// Waits until `done` holds, giving up after a deadline far beyond any normal
// run; the verdict never depends on how fast the machine is.
inline bool WaitUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The names of this process's threads as the kernel keeps them.
inline std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) {
    return names;
  }
  while (dirent* entry = readdir(dir)) {
    std::string tid = entry->d_name;
    if (tid == "." || tid == "..") {
      continue;
    }
    std::string comm = ReadFile("/proc/self/task/" + tid + "/comm");
    while (!comm.empty() && comm.back() == '\n') {
      comm.pop_back();
    }
    names.push_back(comm);
  }
  closedir(dir);
  return names;
}

inline size_t ThreadsNamed(const std::string& name) {
  size_t count = 0;
  for (const std::string& each : ThreadNames()) {
    count += each == name ? 1 : 0;
  }
  return count;
}

}  // namespace oxe_test

#endif  // AUDIO_ENGINE_TESTING_OXE_TEST_SUPPORT_H
