// Annotation through the exports, on the real controller and "MAIN" with the
// recording conference logic and a recording document-share component:
// - StrokeUpdate: a 500-point stroke drawn from an application thread, one
//   wuj_conf_annotation_create_update per point between create_start and
//   create_done, with the engines in pace mode 2 ("NC" idle 3 ms, so a call
//   waits at most one short idle for its pass on "MAIN"). The distribution
//   of the per-call latency: median (target below 5 ms), 90th percentile
//   and maximum, and the calls that missed their 300 ms wait.
//
//   build/release/bench/dataconf_annotation_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/testing/fake_components.h"

namespace {

constexpr uint32_t kStrokePoints = 500;
constexpr uint32_t kPaceFast = 2;

double Percentile(std::vector<double>& samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[index];
}

// The library initialised with one joined conference whose document-share
// component is the recording fake.
class WhiteboardConference {
 public:
  WhiteboardConference() : wb_(&components_) {
    script_.components[IID_COMPONENT_WB] = wb_.base();
    if (wuj_conf_init(nullptr) != WUJ_CONF_OK) return;
    const WujConfInfo info = dc_testing::ConfInfo(91);
    if (wuj_conf_new(dc_testing::IgnoreConfMsg, &info, 5189, &handle_) != WUJ_CONF_OK) return;
    if (wuj_conf_join(handle_) != WUJ_CONF_OK) return;
    WujConfSessionInfo session;
    std::memset(&session, 0, sizeof(session));
    session.channelId = 4;
    if (wuj_conf_init_session(handle_, &session) != WUJ_CONF_OK) return;
    std::shared_ptr<CConfProxy> proxy = CConfController::Instance().GetConfProxy(handle_);
    if (proxy == nullptr) return;
    proxy->SetEnginePace(kPaceFast);
    ready_ = true;
  }
  ~WhiteboardConference() { wuj_conf_uninit(); }

  bool ready() const { return ready_; }
  uint64_t handle() const { return handle_; }

 private:
  dc_testing::FakeLogicScript script_;
  dc_testing::FakeComponentScript components_;
  dc_testing::FakeDsComponent wb_;
  uint64_t handle_ = 0;
  bool ready_ = false;
};

void BM_StrokeUpdate(benchmark::State& state) {
  WhiteboardConference conference;
  if (!conference.ready()) {
    state.SkipWithError("no joined conference");
    return;
  }
  const uint64_t handle = conference.handle();
  std::vector<double> samples;
  samples.reserve(kStrokePoints);
  uint32_t missed = 0;
  for (auto _ : state) {
    wuj_conf_annotation_create_start(handle, 0, IID_COMPONENT_WB, 1, 1, 1, 0, WujConfPoint{0, 0});
    for (uint32_t i = 0; i < kStrokePoints; ++i) {
      const WujConfPoint point = {static_cast<int32_t>(i), static_cast<int32_t>(i / 2)};
      const auto start = std::chrono::steady_clock::now();
      const uint32_t result = wuj_conf_annotation_create_update(handle, 0, IID_COMPONENT_WB, &point);
      const auto end = std::chrono::steady_clock::now();
      if (result != WUJ_CONF_OK) ++missed;
      samples.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    uint32_t annot_id = 0;
    wuj_conf_annotation_create_done(handle, 0, IID_COMPONENT_WB, 0, &annot_id);
  }
  state.counters["median_ms"] = Percentile(samples, 0.5);
  state.counters["p90_ms"] = Percentile(samples, 0.9);
  state.counters["max_ms"] = Percentile(samples, 1.0);
  state.counters["missed"] = missed;
}
BENCHMARK(BM_StrokeUpdate)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
