// A named pipe standing where a frame-dump recorder writes its file, so a
// test can hold the recorder inside a write: the writer blocks once the
// pipe is full, the test learns that the write is under way when the first
// bytes arrive, and lets it go on by draining the rest. The reader sees the
// end of the file when the recorder closes it.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_TESTS_DUMP_PIPE_H
#define VIDEO_ENGINE_VIDEO_ENGINE_TESTS_DUMP_PIPE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "support/testing/wait_until.h"

namespace dump_pipe_testing {

// More than a pipe holds (64 KiB on Linux), so a write of it cannot end
// before the reader drained most of it.
constexpr size_t kFrameLargerThanThePipe = 256 * 1024;

class DumpPipe {
 public:
  // Makes the pipe at `path` (where the recorder will open its dump).
  explicit DumpPipe(std::string path) : path_(std::move(path)) {
    made_ = mkfifo(path_.c_str(), 0600) == 0;
  }
  // A reader still waiting for a writer is let go first, so the thread ends.
  ~DumpPipe() {
    if (reader_.joinable()) {
      Drain();
      ReleaseWaitingReader();
      reader_.join();
    }
  }
  DumpPipe(const DumpPipe&) = delete;
  DumpPipe& operator=(const DumpPipe&) = delete;

  bool Made() const { return made_; }

  // Starts the reader: it opens the pipe (waiting for the recorder to open
  // its end), reads the first bytes, and reads the rest once drained.
  void StartReading() {
    reader_ = std::thread([this] {
      const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        first_.CountDown();
        end_.CountDown();
        return;
      }
      char chunk[4096];
      ssize_t got = read(fd, chunk, sizeof(chunk));
      if (got > 0) bytes_.fetch_add(static_cast<size_t>(got));
      first_.CountDown();
      drain_.Wait(rtc_thread::kWaitForever);
      while (got > 0) {
        got = read(fd, chunk, sizeof(chunk));
        if (got > 0) bytes_.fetch_add(static_cast<size_t>(got));
      }
      close(fd);
      end_.CountDown();
    });
  }
  // True once the recorder wrote into the pipe (it is inside the write of
  // a frame larger than the pipe until Drain).
  bool WaitForFirstBytes() { return first_.Wait(rtc_testing::kPatienceMs) && bytes_.load() > 0; }
  void Drain() { drain_.CountDown(); }
  // True once the recorder closed its file and everything was read.
  bool WaitForEnd() { return end_.Wait(rtc_testing::kPatienceMs); }
  size_t BytesRead() const { return bytes_.load(); }

 private:
  // A reader still waiting in open() (no recorder ever opened the file)
  // gets a writer that closes at once, so its open returns and it reads the
  // end of the file.
  void ReleaseWaitingReader() {
    rtc_testing::WaitUntil([this] {
      if (first_.IsReleased()) return true;
      // Refused until the reader is in open(): tried again until it is.
      const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
      return false;
    });
  }

  std::string path_;
  bool made_ = false;
  std::thread reader_;
  rtc_testing::Latch first_{1};
  rtc_testing::Latch drain_{1};
  rtc_testing::Latch end_{1};
  std::atomic<size_t> bytes_{0};
};

}  // namespace dump_pipe_testing

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_TESTS_DUMP_PIPE_H
