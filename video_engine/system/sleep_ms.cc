#include "video_engine/system/sleep_ms.h"

#include <atomic>

#include "platform/os/step_clock.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {
namespace {

// A sleep this much longer than asked counts as an overrun.
constexpr int64_t kOverrunSlackMs = 10;
// Overruns traced: the first and every 200th after it.
constexpr uint32_t kOverrunTraceEvery = 200;

std::atomic<uint32_t> g_overruns{0};

}  // namespace

bool SleepOverrunShouldTrace(int requested_ms, int64_t measured_ms) {
  if (measured_ms <= static_cast<int64_t>(requested_ms) + kOverrunSlackMs) {
    return false;
  }
  const uint32_t count = g_overruns.fetch_add(1);
  return count % kOverrunTraceEvery == 0;
}

uint32_t SleepOverrunCount() { return g_overruns.load(); }

void SleepMS(int ms) {
  const int64_t before = platform::os::ClockNowMs();
  platform::os::ClockSleepUs(static_cast<int64_t>(ms) * 1000);
  const int64_t measured = platform::os::ClockNowMs() - before;
  if (SleepOverrunShouldTrace(ms, measured)) {
    OXEV_TRACE(kTraceTypeError, kTraceError, -1,
               "SleepMs Exception, Need sleep time :%d but Real Sleep time "
               ":%lld",
               ms, static_cast<long long>(measured));
  }
}

}  // namespace oxe_engine
