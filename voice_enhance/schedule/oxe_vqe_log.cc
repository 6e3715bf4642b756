/*
 * Formats log records and hands them to one output function, and raises notifications through one
 * callback. The mask, output, callback and howling state are separate process-wide atomics, so
 * each load or store is whole but no two of them change together. A log call tests the mask,
 * formats the caller's message, wraps it in a line with time, thread and source position, and
 * calls the output on the logging thread. No lock is held during either callback, so both may run
 * on several threads at once.
 */
#include "voice_enhance/schedule/oxe_vqe_log.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "support/securec/securec.h"

namespace {

constexpr size_t kMessageBytes = 1024;
constexpr size_t kLineBytes = 256;

void DefaultOutput(uint32_t level, const char* line) { std::printf("log :%u %s", level, line); }

std::atomic<int32_t> g_mask{0};
std::atomic<OXE_VqeLogOutput> g_output{DefaultOutput};
std::atomic<OXE_VqeNotifyCallback> g_notify{nullptr};
std::atomic<int32_t> g_howlingState{0};

// Returns a pointer into `path`, not a copy: "a/b/log.cc" gives "log.cc", and a path without a
// slash comes back whole.
const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

void AudioVqeVoiceLogSetConfig(int32_t mask, OXE_VqeLogOutput output) {
  // Stored before the mask, the reverse of the writer's load order, so a writer that sees the new
  // mask also sees the new output.
  g_output.store(output != nullptr ? output : DefaultOutput);
  g_mask.store(mask);
}

void AudioVqeVoiceLogFormatMessage(char* message, const char* format, va_list args) {
  const int r = vsnprintf_s(message, kMessageBytes, kMessageBytes - 1, format, args);
  // The formatter keeps a cut text (and answers -1) when the count is below
  // the buffer size; mark such a message so the reader sees it was cut.
  if ((r < 0 || r >= static_cast<int>(kMessageBytes)) &&
      std::strlen(message) == kMessageBytes - 1) {
    // Fills indexes 1019 to 1022, leaving index 1023 for the terminator.
    std::memcpy(message + kMessageBytes - 5, "...\n", 4);
    message[kMessageBytes - 1] = '\0';
  }
}

void AudioVqeVoiceLogWrite(uint32_t level, const char* file, int line, const char* function,
                           const char* format, ...) {
  // Levels are bits: mask 4 passes level 4 but stops level 2. Stopped records cost no formatting.
  if ((static_cast<uint32_t>(g_mask.load()) & level) == 0) return;
  const OXE_VqeLogOutput output = g_output.load();
  if (output == nullptr) return;

  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  const unsigned tid = static_cast<unsigned>(syscall(SYS_gettid));

  char message[kMessageBytes];
  message[0] = '\0';
  va_list args;
  va_start(args, format);
  AudioVqeVoiceLogFormatMessage(message, format, args);
  va_end(args);

  char text[kLineBytes];
  const int r = snprintf_s(text, kLineBytes, kLineBytes - 1,
                           "%u-%02u-%02u %02u:%02u:%02u(%03u)  [%u]  ---- [%s:%d][%s] %s",
                           static_cast<unsigned>(local.tm_year + 1900),
                           static_cast<unsigned>(local.tm_mon + 1),
                           static_cast<unsigned>(local.tm_mday),
                           static_cast<unsigned>(local.tm_hour),
                           static_cast<unsigned>(local.tm_min),
                           static_cast<unsigned>(local.tm_sec),
                           static_cast<unsigned>(now.tv_nsec / 1000000), tid, BaseName(file),
                           line, function, message);
  if (r < 0) return;
  output(level, text);
}

int32_t AudioVqeVoiceNotify(uint32_t type, void* value) {
  if (type < 1 || type > 8) return -2;
  // Loaded once, so the pointer tested is the pointer called even if another thread replaces it
  // meanwhile.
  const OXE_VqeNotifyCallback cb = g_notify.load();
  if (cb == nullptr) return -3;
  // Lives on this stack frame, so a callback must copy whatever it needs after returning.
  const OXE_VqeNotify record = {type, value};
  cb(&record);
  return 0;
}

void AudioVqeVoiceSetNotifyCallback(OXE_VqeNotifyCallback callback) { g_notify.store(callback); }

int32_t AudioVqeVoiceHowlingState() { return g_howlingState.load(); }

void AudioVqeVoiceSetHowlingState(int32_t value) { g_howlingState.store(value); }
