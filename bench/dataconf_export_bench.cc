// The exported data path per packet, against the core alone, on one
// conference of the real logic and core whose session is attached
// (components: the recording fakes):
// - RecvPackage/export: wuj_conf_data_recv_package of one framed 1,140-byte
//   data PDU, decrypted by the registered function and delivered;
//   RecvPackage/core: the same frame handed to the core's domain directly.
//   allocs_per_packet: what one packet costs the heap (the core's packet
//   and its copy of the bytes; the export adds nothing).
// - AddT120Header/export and /core: framing a 1,400-byte buffer in place;
//   allocs_per_frame: none (the frame is built in the caller's buffer).
// - PostedExport: one waited export (wuj_conf_update_share) with "NC" idle
//   45 ms and 3 ms; the median and 90th percentile of its round trip.
//
//   build/release/bench/dataconf_export_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "bench/dataconf_export_fixture.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "support/testing/alloc_counter.h"

namespace {

using export_bench::Fixture;
using export_bench::TheFixture;
using export_bench::kFrameBuffer;
using export_bench::kFramedBytes;

void BM_RecvPackage(benchmark::State& state) {
  const bool through_export = state.range(0) == 1;
  Fixture& fixture = TheFixture();
  const std::vector<uint8_t> frame = fixture.Frame();
  if (frame.empty() || fixture.domain() == nullptr) {
    state.SkipWithError("no attached conference or frame");
    return;
  }
  const uint32_t length = static_cast<uint32_t>(frame.size());
  size_t allocations = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    const int result = through_export ? static_cast<int>(wuj_conf_data_recv_package(fixture.handle(), frame.data(), length))
                                      : imcc_data_recv_package(fixture.domain(), frame.data(), length);
    allocations += scope.Count();
    if (result != 0) state.SkipWithError("a frame was refused");
  }
  state.SetLabel(through_export ? "export" : "core");
  state.counters["allocs_per_packet"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}
BENCHMARK(BM_RecvPackage)->ArgName("export")->Arg(1)->Arg(0);

void BM_AddT120Header(benchmark::State& state) {
  const bool through_export = state.range(0) == 1;
  Fixture& fixture = TheFixture();
  if (fixture.domain() == nullptr) {
    state.SkipWithError("no attached conference");
    return;
  }
  std::vector<uint8_t> buffer(kFrameBuffer, 0x33);
  size_t allocations = 0;
  for (auto _ : state) {
    uint32_t length = kFramedBytes;
    rtc_testing::AllocScope scope;
    const int result = through_export
                           ? static_cast<int>(wuj_conf_data_add_t120_header(fixture.handle(), 0, buffer.data(), &length,
                                                                            kFrameBuffer))
                           : imcc_data_add_t120_header(fixture.domain(), 0, buffer.data(), &length, kFrameBuffer);
    allocations += scope.Count();
    if (result != 0 || length == kFramedBytes) state.SkipWithError("framing failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetLabel(through_export ? "export" : "core");
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AddT120Header)->ArgName("export")->Arg(1)->Arg(0);

double Percentile(std::vector<double>& samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5)];
}

void BM_PostedExport(benchmark::State& state) {
  const uint32_t idle_ms = static_cast<uint32_t>(state.range(0));
  Fixture& fixture = TheFixture();
  if (fixture.handle() == 0) {
    state.SkipWithError("no conference");
    return;
  }
  for (const char* name : {"NC", "RQMX"}) {
    MC_Server_Engine* engine = MC_Svr_Find_Engine(name);
    if (engine != nullptr) engine->set_timeout(idle_ms == 3 ? 5 : 50, idle_ms);
  }
  // A pass already asleep with the previous idle time ends first.
  wuj_conf_update_share(fixture.handle());
  wuj_conf_update_share(fixture.handle());
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Posted and awaited; screen share answers it as missing.
    wuj_conf_update_share(fixture.handle());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1000.0);
  }
  state.counters["median_ms"] = Percentile(samples, 0.5);
  state.counters["p90_ms"] = Percentile(samples, 0.9);
}
BENCHMARK(BM_PostedExport)->ArgName("idle_ms")->Arg(45)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
