// What the scripted parts of a data-conference endpoint (the whiteboard,
// the annotation over the shared screen, the sharer's pushes) share: a
// record of what happened, written whole after every line (a viewer may be
// killed partway), a wait for a condition that the script's stop request
// ends at once, and the pace of the pushes.
#ifndef EXAMPLES_LOOPBACK_CALL_CONF_SCRIPT_H
#define EXAMPLES_LOOPBACK_CALL_CONF_SCRIPT_H

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace loopback {

// Monotonic microseconds, comparable between the processes of one host.
inline int64_t ScriptNowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Adds `line` to `record` and writes the whole record to `path`.
// Writes `text` as the whole of `path`, whole or not at all: records are
// rewritten as they grow, and a process killed mid-write (the demo kills
// one viewer) or a reader in another process must never see a truncated
// file.
inline void WriteWhole(const std::string& path, const std::string& text) {
  const std::string part = path + ".part";
  if (std::FILE* f = std::fopen(part.c_str(), "w")) {
    const bool written = std::fputs(text.c_str(), f) >= 0;
    if (std::fclose(f) == 0 && written) std::rename(part.c_str(), path.c_str());
  }
}

inline void NoteLine(const std::string& path, std::string* record, const std::string& line) {
  *record += line + "\n";
  WriteWhole(path, *record);
}

// True once `done` is; false at `untilUs` or when `stop` is set.
inline bool WaitUntilOrStop(const std::atomic<bool>& stop, int64_t untilUs, const std::function<bool()>& done) {
  while (!stop.load()) {
    if (done()) return true;
    if (ScriptNowUs() >= untilUs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// When the sharer pushes its next picture at `intervalUs` a picture, the
// one just pushed having been due at `dueUs` and pushed at `nowUs`: one
// interval on, or one interval from now when the push came more than half
// an interval late. A sharer held up (a push call that blocked, a loaded
// machine) goes on at its pace instead of pushing the pictures it is late
// with back to back: a screen shows each picture for its time, and
// pictures a few milliseconds apart are coded once or never and skipped by
// a viewer that draws at its own pace, which its records cannot tell from
// a loss.
inline int64_t NextPushUs(int64_t dueUs, int64_t nowUs, int64_t intervalUs) {
  return (nowUs - dueUs > intervalUs / 2 ? nowUs : dueUs) + intervalUs;
}

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CONF_SCRIPT_H
