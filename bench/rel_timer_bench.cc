// Relative-timer wheel benchmarks.
//
// BM_WheelMinute runs the timer thread's loop for one minute of virtual
// monotonic time: after each round the clock advances by the wait the wheel
// asked for plus a modelled oversleep of the scheduler (a few ms, with rare
// long stalls), and callbacks cost virtual time too. It checks that the wheel
// has processed exactly one step per 10 ms of clock when the minute ends
// (no drift: lateness does not accumulate) and reports how late steps and a
// 1 s periodic timer ran. One iteration is a whole virtual minute, so even
// the smoke run covers it in well under a millisecond of real time.
//
// BM_WheelStep measures one 10 ms step with N periodic timers armed, the
// timer thread's steady-state cost.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/os/step_clock.h"
#include "support/msg/rel_timer.h"

namespace {

// Deterministic xorshift, so every run models the same scheduler.
struct Noise {
  uint64_t s = 0x243F6A8885A308D3ull;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 32);
  }
};

struct MinuteRun {
  platform::os::ManualClock clock{int64_t{1000000} * 1000};
  uint64_t NowMs() const { return static_cast<uint64_t>(clock.NowMs()); }
  Noise noise;
  uint32_t callbackCostMaxMs = 0;
  std::vector<uint64_t> secondFires;
};

void OnSecond(void* user) {
  MinuteRun* run = static_cast<MinuteRun*>(user);
  run->secondFires.push_back(run->NowMs());
}

void OnBusy(void* user) {
  MinuteRun* run = static_cast<MinuteRun*>(user);
  if (run->callbackCostMaxMs > 0) {
    run->clock.AdvanceMs(run->noise.Next() % (run->callbackCostMaxMs + 1));
  }
}

// Args: maximum oversleep per wait (ms), stall chance per round (1/N, 0 none),
// maximum callback cost (ms).
void BM_WheelMinute(benchmark::State& state) {
  const uint32_t oversleepMax = static_cast<uint32_t>(state.range(0));
  const uint32_t stallOneIn = static_cast<uint32_t>(state.range(1));
  const uint32_t callbackCost = static_cast<uint32_t>(state.range(2));
  constexpr uint64_t kMinuteMs = 60000;
  int64_t worstEndDrift = 0;
  uint64_t worstStepLag = 0;
  uint64_t worstTimerLate = 0;
  uint64_t secondFires = 0;
  for (auto _ : state) {
    MinuteRun run;
    run.callbackCostMaxMs = callbackCost;
    run.secondFires.reserve(128);
    RelTimerWheel wheel(&run.clock);
    wheel.MarkStarted();
    const uint64_t start = run.NowMs();
    QARN_RelTimer* second = wheel.Create(&OnSecond, QARN_RELTIMER_PERIODIC, "second");
    QARN_RelTimer* busy = wheel.Create(&OnBusy, QARN_RELTIMER_PERIODIC, "busy");
    wheel.Start(second, 1000, &run);
    wheel.Start(busy, 50, &run);
    while (run.NowMs() - start < kMinuteMs) {
      const uint32_t waitMs = wheel.Poll();
      // Lateness of the wheel right after a round: clock time not yet
      // covered by processed steps. Below one step means it kept up.
      const uint64_t covered = start + wheel.StepsProcessed() * RelTimerWheel::kStepMs;
      worstStepLag = std::max(worstStepLag, run.NowMs() - covered);
      uint32_t over = oversleepMax > 0 ? run.noise.Next() % (oversleepMax + 1) : 0;
      if (stallOneIn > 0 && run.noise.Next() % stallOneIn == 0) over += 25;
      run.clock.AdvanceMs(waitMs + over);
    }
    wheel.Poll();
    const int64_t endDrift = static_cast<int64_t>(run.NowMs() - start) -
                             static_cast<int64_t>(wheel.StepsProcessed() * RelTimerWheel::kStepMs);
    worstEndDrift = std::max(worstEndDrift, endDrift < 0 ? -endDrift : endDrift);
    for (size_t i = 0; i < run.secondFires.size(); ++i) {
      const uint64_t ideal = start + (i + 1) * 1000;
      if (run.secondFires[i] > ideal) worstTimerLate = std::max(worstTimerLate, run.secondFires[i] - ideal);
    }
    secondFires = run.secondFires.size();
    wheel.Free(second);
    wheel.Free(busy);
  }
  if (worstEndDrift >= static_cast<int64_t>(RelTimerWheel::kStepMs)) {
    state.SkipWithError("the wheel drifted: steps processed lag the monotonic clock by a step or more");
  }
  state.counters["end_drift_ms"] = static_cast<double>(worstEndDrift);
  state.counters["worst_step_lag_ms"] = static_cast<double>(worstStepLag);
  state.counters["1s_timer_worst_late_ms"] = static_cast<double>(worstTimerLate);
  state.counters["1s_timer_fires"] = static_cast<double>(secondFires);
}
// Punctual thread; typical scheduler noise; noisy with stalls and slow callbacks.
BENCHMARK(BM_WheelMinute)->Args({0, 0, 0})->Args({2, 0, 1})->Args({5, 100, 3})->Unit(benchmark::kMicrosecond);

void OnNothing(void*) {}

void BM_WheelStep(benchmark::State& state) {
  platform::os::ManualClock clock;
  RelTimerWheel wheel(&clock);
  wheel.MarkStarted();
  const int64_t timers = state.range(0);
  std::vector<QARN_RelTimer*> armed;
  for (int64_t i = 0; i < timers; ++i) {
    QARN_RelTimer* t = wheel.Create(&OnNothing, QARN_RELTIMER_PERIODIC, "bench");
    wheel.Start(t, static_cast<uint32_t>(10 + (i * 37) % 3000), nullptr);
    armed.push_back(t);
  }
  for (auto _ : state) {
    clock.AdvanceMs(RelTimerWheel::kStepMs);
    benchmark::DoNotOptimize(wheel.Poll());
  }
  for (QARN_RelTimer* t : armed) wheel.Free(t);
}
BENCHMARK(BM_WheelStep)->Arg(16)->Arg(256)->Arg(4096);

}  // namespace
