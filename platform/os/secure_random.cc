#include "platform/os/secure_random.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <sys/random.h>

namespace platform {

namespace {
std::atomic<bool> g_failing{false};
}

int SecureRandomBytes(void* buf, size_t len) {
  if (g_failing.load() || (buf == nullptr && len != 0)) {
    return -1;
  }
  uint8_t* out = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < len) {
    ssize_t n = getrandom(out + done, len - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

void SecureRandomSetFailing(bool failing) { g_failing.store(failing); }

}  // namespace platform
