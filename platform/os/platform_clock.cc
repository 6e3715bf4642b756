#include "platform/os/platform_clock.h"

#include "platform/os/step_clock.h"

namespace platform {

namespace {

int64_t ToUs(int64_t ms) {
  if (ms == kPlatformWaitForever) return os::kClockNoDeadline;
  return ms * 1000;
}

int64_t ToMs(int64_t us) { return us == os::kClockNoDeadline ? kPlatformWaitForever : us / 1000; }

}  // namespace

int64_t PlatformNowMs() { return os::ClockNowMs(); }

bool PlatformWaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                       int64_t deadline_ms, bool (*ready)(void*), void* context) {
  return os::ClockWaitUntilUs(lock, cv, ToUs(deadline_ms), ready, context);
}

void PlatformClockSetVirtual(int64_t start_ms) { os::ResetVirtualClockUs(start_ms * 1000); }

void PlatformClockSetReal() { os::ClearVirtualClock(); }

bool PlatformClockIsVirtual() { return os::ClockIsVirtual(); }

void PlatformClockAdvanceMs(int64_t ms) {
  if (!os::ClockIsVirtual() || ms < 0) return;
  os::SetVirtualClockUs(os::ClockNowUs() + ms * 1000);
}

int32_t PlatformClockSleepers() { return os::ClockSleepers(); }

int64_t PlatformClockNextDeadlineMs() { return ToMs(os::ClockNextDeadlineUs()); }

bool PlatformClockAwaitSleepers(int32_t count, int64_t real_timeout_ms) {
  return os::ClockAwaitSleepers(count, real_timeout_ms);
}

bool PlatformClockAwaitSleeperUntil(int64_t deadline_ms, int64_t real_timeout_ms) {
  return os::ClockAwaitSleeperUntilUs(ToUs(deadline_ms), real_timeout_ms);
}

}  // namespace platform
