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

#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/export_conference.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/alloc_counter.h"

namespace {

constexpr uint32_t kPduBytes = 1140;
constexpr uint32_t kFrameBuffer = 1500;
constexpr uint32_t kFramedBytes = 1400;

std::mutex g_frame_mutex;
std::vector<uint8_t> g_frame;  // the first framed PDU of kPduBytes
std::atomic<uint64_t> g_handle{0};
std::atomic<uint32_t> g_data_bytes{0};  // what the next beat sends, 0: nothing
std::atomic<uint32_t> g_last_pdu{0};     // the length of the last PDU sent

int32_t KeepFrame(uint32_t, uint32_t, const uint8_t* data, uint32_t length, uint32_t) {
  g_last_pdu.store(length);
  if (length != kPduBytes) return 0;
  std::vector<uint8_t> frame(data, data + length);
  frame.resize(kFrameBuffer);
  uint32_t framed = length;
  if (wuj_conf_data_add_t120_header(g_handle.load(), 0, frame.data(), &framed, kFrameBuffer) != WUJ_CONF_OK) return -1;
  frame.resize(framed);
  std::lock_guard<std::mutex> hold(g_frame_mutex);
  if (g_frame.empty()) g_frame = frame;
  return 0;
}

int32_t Accept(uint8_t*, uint32_t*, uint32_t, uint8_t) { return 0; }

void SendData(dc_testing::ExportSession* session) {
  const uint32_t bytes = g_data_bytes.exchange(0);
  if (bytes == 0) return;
  std::vector<uint8_t> data(bytes, 0x5A);
  imcc_send_data_request(session->get_user_handle(), 0, 4, 1, 1, 1, 1, 5, 0, 0, nullptr, data.data(), bytes);
}

// The library, one attached conference and a 1,140-byte frame of it.
class Fixture {
 public:
  Fixture() : conference_(&components_) {
    if (wuj_conf_init(nullptr) != WUJ_CONF_OK) return;
    conference_.on_beat = SendData;
    dc_testing::ExportConferenceOptions options;
    options.send = KeepFrame;
    options.decrypt = Accept;
    handle_ = conference_.Open(options);
    g_handle.store(handle_);
    if (handle_ == 0 || !conference_.Attach()) return;
    // A data request's PDU is its bytes and a header: measured on a small
    // one, then the frame is made of the size that gives kPduBytes.
    constexpr uint32_t kProbe = 100;
    Send(kProbe, [] { return g_last_pdu.load() > kProbe; });
    const uint32_t header = g_last_pdu.load() - kProbe;
    if (header < kPduBytes) Send(kPduBytes - header, [this] { return !Frame().empty(); });
  }
  template <typename Predicate>
  void Send(uint32_t bytes, Predicate sent) {
    g_data_bytes.store(bytes);
    conference_.BeatUntil([] { return g_data_bytes.load() == 0; });
    conference_.BeatUntil(sent);
  }
  ~Fixture() {
    conference_.CloseSession();
    wuj_conf_uninit();
    // Gone, with its thread-local state, before the process's clean-up.
    rtc_testing::WaitUntil([] { return dc_testing::ThreadsNamed("MEETING_", true) == 0; });
  }
  std::vector<uint8_t> Frame() {
    std::lock_guard<std::mutex> hold(g_frame_mutex);
    return g_frame;
  }
  uint64_t handle() const { return handle_; }
  IMCC_Domain_Handle domain() { return conference_.domain(); }

 private:
  dc_testing::FakeComponentScript components_;
  dc_testing::ExportConference conference_;
  uint64_t handle_ = 0;
};

// Made on first use, ended at exit (before the crypto library's own
// clean-up, registered while the conference opened).
Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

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
