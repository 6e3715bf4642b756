// Calls onto the data conference's "MAIN" thread, timed on the real clock
// with the real node controller, core and conference logic:
// - CallRoundTrip: a no-op conference call (type 148) made from this thread
//   and awaited, with "NC" idle 45 ms (default) and 3 ms (fast mode). "MAIN"
//   sleeps only in the node controller's heartbeat, so a call waits at most
//   one idle time for its pass: the median should stay within idle + 1 ms.
//   Reported as the distribution's median, 90th percentile and maximum.
// - MainPacingIdle: the CPU the whole process uses per second of wall time
//   while one conference sits idle (getrusage), as a percentage of one core,
//   and the shares of "MAIN" and "RQMX" in it (each wakes once per idle
//   time; the rest is this program's own thread).
//
//   build/release/bench/dataconf_call_bench --benchmark_min_time=10
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/mcs/mc_server_engine.h"

namespace {

void IgnoreMsg(uint64_t, uint32_t, uint32_t, int64_t, const void*, uint32_t) {}

// A started controller with one conference, the engines at `idle_ms`.
class OneConference {
 public:
  explicit OneConference(uint32_t idle_ms) {
    controller_.InitController(0);
    WujConfInfo info;
    memset(&info, 0, sizeof(info));
    info.conf_id = 77;
    info.userid = 42;
    uint64_t handle = 0;
    controller_.NewConfProxy(IgnoreMsg, &info, 0, &handle);
    proxy_ = controller_.GetConfProxy(handle);
    // As the sink side's engine modes do: (50, 45) normally, (5, 3) fast.
    for (const char* name : {"NC", "RQMX"}) {
      MC_Server_Engine* engine = MC_Svr_Find_Engine(name);
      if (engine != nullptr) engine->set_timeout(idle_ms == 3 ? 5 : 50, idle_ms);
    }
  }
  ~OneConference() {
    proxy_.reset();
    controller_.ExitController();
  }
  CConfProxy* proxy() { return proxy_.get(); }

 private:
  CConfController controller_;
  std::shared_ptr<CConfProxy> proxy_;
};

double Percentile(std::vector<double>& samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[index];
}

void BM_CallRoundTrip(benchmark::State& state) {
  const uint32_t idle_ms = static_cast<uint32_t>(state.range(0));
  OneConference conference(idle_ms);
  if (conference.proxy() == nullptr) {
    state.SkipWithError("no conference");
    return;
  }
  std::vector<double> samples;
  for (auto _ : state) {
    CConfCallMsg* msg = new CConfCallMsg(CALL_CONF_TEXT);
    const auto start = std::chrono::steady_clock::now();
    const uint32_t result = conference.proxy()->CallAndWait(msg, TC_CALL_WAIT_MS);
    const auto end = std::chrono::steady_clock::now();
    msg->Release();
    if (result != TC_OK) state.SkipWithError("the call failed");
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1000.0);
  }
  state.counters["median_ms"] = Percentile(samples, 0.5);
  state.counters["p90_ms"] = Percentile(samples, 0.9);
  state.counters["max_ms"] = Percentile(samples, 1.0);
}
BENCHMARK(BM_CallRoundTrip)->Arg(45)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

double ProcessCpuSeconds() {
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Seconds the threads named `name` have run (the scheduler's own account,
// in nanoseconds).
double ThreadCpuSeconds(const std::string& name) {
  double seconds = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string dir = std::string("/proc/self/task/") + entry->d_name;
    std::ifstream comm(dir + "/comm");
    std::string line;
    if (!std::getline(comm, line) || line != name) continue;
    std::ifstream schedstat(dir + "/schedstat");
    double run_ns = 0;
    if (schedstat >> run_ns) seconds += run_ns / 1e9;
  }
  closedir(tasks);
  return seconds;
}

// Each iteration is one second of wall time with nothing to do; the
// process's CPU and the shares of "MAIN" and "RQMX" in it.
void BM_MainPacingIdle(benchmark::State& state) {
  OneConference conference(static_cast<uint32_t>(state.range(0)));
  double cpu = 0;
  double main_cpu = 0;
  double rqmx_cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const double cpu_start = ProcessCpuSeconds();
    const double main_start = ThreadCpuSeconds("MEETING_MAIN");
    const double rqmx_start = ThreadCpuSeconds("MEETING_RQMX");
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += ProcessCpuSeconds() - cpu_start;
    main_cpu += ThreadCpuSeconds("MEETING_MAIN") - main_start;
    rqmx_cpu += ThreadCpuSeconds("MEETING_RQMX") - rqmx_start;
  }
  if (wall <= 0) return;
  state.counters["process_pct_of_core"] = 100.0 * cpu / wall;
  state.counters["main_pct"] = 100.0 * main_cpu / wall;
  state.counters["rqmx_pct"] = 100.0 * rqmx_cpu / wall;
}
BENCHMARK(BM_MainPacingIdle)->Arg(45)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
