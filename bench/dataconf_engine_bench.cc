// The data conference's engines: post and pump per message, schedule and
// expire per timer (with heap allocations counted after warm-up), the CPU an
// idle attached engine burns per second of wall time, and a log line built
// in a text stream against snprintf of the same line.
//
//   build/release/bench/dataconf_engine_bench --benchmark_min_time=10
//       --benchmark_filter=Idle        (the idle figures over 10 s)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/mcs/mc_text_stream.h"
#include "support/testing/alloc_counter.h"

namespace {

class BenchActor : public MC_Object {
 public:
  void on_post_message(uint32_t, void*) override { ++messages; }
  void on_schedule(uint32_t, uint64_t, uint32_t) override { ++timers; }
  uint64_t messages = 0;
  uint64_t timers = 0;
};

void BM_PostAndPump(benchmark::State& state) {
  platform::os::ManualClock clock(1000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  MC_Attached_Server_Engine engine("BENCH_POST");
  engine.set_timeout(50, 0);
  BenchActor* actor = new BenchActor();
  engine.post_message(actor, 1, nullptr);  // a standing message keeps the pool warm
  engine.post_message(actor, 1, nullptr);
  engine.pump_out_messages(1);
  rtc_testing::AllocScope scope;
  for (auto _ : state) {
    engine.post_message(actor, 2, nullptr);
    engine.pump_out_messages(1);
  }
  state.counters["allocs_per_msg"] =
      benchmark::Counter(static_cast<double>(scope.Count()) / static_cast<double>(state.iterations()));
  engine.pump_out_messages(MC_INFINITE);
  actor->release_reference();
}
BENCHMARK(BM_PostAndPump);

void BM_ScheduleAndExpire(benchmark::State& state) {
  platform::os::ManualClock clock(1000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  MC_Attached_Server_Engine engine("BENCH_TIMER");
  engine.set_timeout(50, 0);
  BenchActor* actor = new BenchActor();
  engine.schedule_timer(actor, 0xFFFFFFF, 0, 1);  // a standing timer keeps the pool warm
  engine.schedule_timer(actor, 1, 0, 1);
  clock.AdvanceMs(1);
  engine.heartbeat();
  rtc_testing::AllocScope scope;
  for (auto _ : state) {
    engine.schedule_timer(actor, 1, 0, 1);
    clock.AdvanceMs(1);
    engine.heartbeat();
  }
  state.counters["allocs_per_timer"] =
      benchmark::Counter(static_cast<double>(scope.Count()) / static_cast<double>(state.iterations()));
  engine.schedule_cancel_all();
  actor->release_reference();
}
BENCHMARK(BM_ScheduleAndExpire);

double CpuSeconds() {
  struct rusage usage = {};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One heartbeat per iteration of an engine with nothing to do, on the real
// clock: the CPU spent per second of wall time.
void BM_AttachedIdle(benchmark::State& state) {
  mc_use_clock(nullptr);
  MC_Attached_Server_Engine engine("BENCH_IDLE");
  engine.set_timeout(50, static_cast<uint32_t>(state.range(0)));
  engine.heartbeat();
  const uint32_t wall_start = get_tick_count();
  const double cpu_start = CpuSeconds();
  for (auto _ : state) engine.heartbeat();
  const double cpu = CpuSeconds() - cpu_start;
  const double wall = static_cast<double>(get_tick_count() - wall_start) / 1000.0;
  state.counters["cpu_percent_of_core"] = benchmark::Counter(wall > 0 ? 100.0 * cpu / wall : 0.0);
}
BENCHMARK(BM_AttachedIdle)->Arg(45)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TextStreamLine(benchmark::State& state) {
  for (auto _ : state) {
    char storage[MC_LOG_LINE_CAPACITY];
    MC_Text_Stream line(storage, sizeof(storage), MC_TEXT_STREAM_GROW_STEP);
    line << "[MC_Server_Engine_" << "RQMX" << "] pump_out_messages pumpMsgCount=" << 32u
         << ",count=" << 40u << " actor=" << "obj_12345" << " elapsed=" << 1234567u
         << " tag=" << 65535u << " state=ok";
    benchmark::DoNotOptimize(line.text());
  }
}
BENCHMARK(BM_TextStreamLine);

void BM_SnprintfLine(benchmark::State& state) {
  for (auto _ : state) {
    char line[MC_LOG_LINE_CAPACITY];
    snprintf(line, sizeof(line), "[MC_Server_Engine_%s] pump_out_messages pumpMsgCount=%u,count=%u actor=%s elapsed=%u tag=%u state=ok",
             "RQMX", 32u, 40u, "obj_12345", 1234567u, 65535u);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_SnprintfLine);

}  // namespace
