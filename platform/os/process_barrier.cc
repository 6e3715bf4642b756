#include "platform/os/process_barrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

namespace platform {
namespace os {

namespace {

long Membarrier(int command) { return syscall(__NR_membarrier, command, 0); }

std::once_flag g_decided;
bool g_available = false;

void Decide() {
  const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
  if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) {
    return;
  }
  g_available = Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

}  // namespace

bool ProcessBarrierAvailable() {
  std::call_once(g_decided, Decide);
  return g_available;
}

void ProcessBarrier() {
  // Registered: the command cannot fail but for a kernel without it, which
  // ProcessBarrierAvailable ruled out.
  (void)Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
}

}  // namespace os
}  // namespace platform
