// The share role base's hot paths: a received 1200-byte screen PDU through
// the ring (insert, take, release) with the allocations it costs after
// warm-up; event-track record formatting; and the DECODE task's idle
// wake-ups (about 200 a second) with the CPU time they cost.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_event_track.h"
#include "dataconf/screenshare/testing/ss_fake_role.h"
#include "support/testing/alloc_counter.h"

namespace {

constexpr uint32_t kPduBytes = 1200;

void BM_PduInsertGetRelease(benchmark::State& state) {
  ss_testing::FakeRole role;
  std::vector<uint8_t> pdu(kPduBytes, 0x5A);
  // Warm-up: two laps give every slot and the spare their buffers.
  for (uint32_t i = 0; i < 2 * SS_PDU_RING_SLOTS; ++i) {
    role.HandleMspData(5, pdu.data(), kPduBytes);
    role.ReleasePdu(role.GetPdu());
  }
  size_t allocs = 0;
  {
    rtc_testing::AllocScope scope;
    for (auto _ : state) {
      role.HandleMspData(5, pdu.data(), kPduBytes);
      SsPduSlot* slot = role.GetPdu();
      benchmark::DoNotOptimize(slot->pBuffer[kPduBytes - 1]);
      role.ReleasePdu(slot);
    }
    allocs = scope.Count();
  }
  state.counters["allocs_per_pdu"] =
      benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPduBytes);
}
BENCHMARK(BM_PduInsertGetRelease);

uint32_t Swallow(uint32_t, uint64_t, uint64_t, uint64_t, void*, uint64_t) { return 0; }

// Control-data records are the frequent kind (application only, no log);
// Start records also go to the log.
void BM_EventTrackRecord(benchmark::State& state) {
  SsComponentCallback callback = &Swallow;
  CSsEventTrack track(1, &callback);
  track.SetShareTokenId("abcdefghijklmnopqrstuvwx");
  const bool logged = state.range(0) != 0;
  uint32_t n = 0;
  for (auto _ : state) {
    if (logged) {
      track.Start(0, 0, 1, nullptr, 0x120034, 0x120000);
    } else {
      track.TrackControlData(2, ++n, 3, 4);
    }
  }
}
BENCHMARK(BM_EventTrackRecord)->Arg(0)->Arg(1);

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One iteration: the DECODE task of an idle role runs for half a second of
// real time; counts its passes and the process CPU time meanwhile.
void BM_IdleDecodeWakeups(benchmark::State& state) {
  double wakeups = 0;
  double cpu = 0;
  double seconds = 0;
  for (auto _ : state) {
    ss_testing::FakeRole role;
    role.SetTaskState(SS_TASK_STATE_RUNNING);
    const double cpu_before = ProcessCpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    if (role.StartDecodeHandler() != 0) {
      state.SkipWithError("DECODE task did not start");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    role.SetTaskState(SS_TASK_STATE_NULL);
    role.StopDecodeHandler();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    cpu += ProcessCpuSeconds() - cpu_before;
    wakeups += role.decode_calls.load();
  }
  state.counters["wakeups_per_s"] = benchmark::Counter(wakeups / seconds);
  state.counters["cpu_us_per_wakeup"] = benchmark::Counter(wakeups > 0 ? cpu * 1e6 / wakeups : 0);
  state.counters["cpu_percent"] = benchmark::Counter(100.0 * cpu / seconds);
}
BENCHMARK(BM_IdleDecodeWakeups)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
