// The sharer's ENCODE pass without the codec: the capture copies the newest
// pushed 1080p screen into the frame ring, the black-screen check reads it
// and the slot goes to an encoder that takes it without work; allocations
// per pass after warm-up are counted (target: under 5 ms a pass, none
// allocated). Then the ENCODE task's pacing on the real clock: 10 s at
// 15 frames a second, the drift of the passes against the loop's interval
// (target: within one frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/screenshare/testing/ss_screen_scenes.h"
#include "dataconf/screenshare/testing/ss_sharer_fakes.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"

namespace {

constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;

// A sharer over a capture, ring and encoder the benchmark owns.
class BenchSharer : public CSsRoleSharer {
 public:
  void Use(CSsCapture* capture, CSsEncoder* encoder, CSsFrameData* ring) {
    m_pCap = capture;
    m_pEncoder = encoder;
    m_pFrameData = ring;
  }
  ~BenchSharer() override {
    SetTaskState(SS_TASK_STATE_NULL);
    StopEncodeHandler();
    Use(nullptr, nullptr, nullptr);
  }
};

void BM_EncodePass1080p(benchmark::State& state) {
  const bool black = state.range(0) != 0;
  CapMgr_DestroyMonitor();
  CapMgr_GenerateMonitor(kW, kH, 32);
  CSsCapExternal capture;
  CSsFrameData ring;
  ss_testing::FakeEncoder encoder;
  encoder.record = false;
  SsFrameSlot tmpl{};
  capture.Init(0, 0, &tmpl, 0, SS_STRATEGY_CLEAR, 0);
  if (ring.InitBuffer(nullptr, nullptr, tmpl, true) != SS_OK || capture.StartCap(&ring, 0) != SS_OK) {
    state.SkipWithError("capture did not start");
    return;
  }
  std::vector<uint8_t> screen = ss_testing::SceneI420(kW, kH, ss_testing::kTextPage, 1);
  if (black) {
    memset(screen.data(), 0, kW * kH);
    memset(screen.data() + kW * kH, 128, kW * kH / 2);
  }
  const uint32_t luma = kW * kH;
  const uint8_t* planes[3] = {screen.data(), screen.data() + luma, screen.data() + luma * 5 / 4};
  const uint32_t lengths[3] = {luma, luma / 4, luma / 4};
  const uint32_t rows[3] = {kW, kW / 2, kW / 2};
  const uint32_t pixels[3] = {1, 1, 1};
  capture.UpdateYuvData(kW, kH, planes, lengths, rows, pixels, 3);
  BenchSharer sharer;
  sharer.Use(&capture, &encoder, &ring);
  sharer.SetTaskState(SS_TASK_STATE_RUNNING);
  for (int i = 0; i < 20; ++i) sharer.Encode();  // warm-up
  size_t allocs = 0;
  {
    rtc_testing::AllocScope scope;
    if (state.range(1) != 0) {
      // The capture's copy alone, for comparison.
      for (auto _ : state) {
        benchmark::DoNotOptimize(capture.CapFrame());
        ring.SetFrameHandled(ring.GetFrameToHandle());
      }
    } else {
      for (auto _ : state) benchmark::DoNotOptimize(sharer.Encode());
    }
    allocs = scope.Count();
  }
  sharer.SetTaskState(SS_TASK_STATE_NULL);
  capture.StopCap();
  state.counters["allocs_per_pass"] =
      benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
  state.counters["encoded_per_pass"] =
      benchmark::Counter(static_cast<double>(encoder.framesFed.load()) / static_cast<double>(state.iterations() + 20));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * luma * 3 / 2);
  CapMgr_DestroyMonitor();
}
// (black screen, capture copy only)
BENCHMARK(BM_EncodePass1080p)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

// The ENCODE task at 15 frames a second for `seconds` of real time.
void BM_EncodePacing(benchmark::State& state) {
  const uint32_t ms = static_cast<uint32_t>(state.range(0));
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    CSsFrameData ring;
    SsFrameSlot tmpl{};
    ss_testing::FakeCapture* capture = new ss_testing::FakeCapture(320, 240);
    ss_testing::FakeEncoder* encoder = new ss_testing::FakeEncoder();
    capture->maxRate = 15;
    capture->curRate = 15;
    capture->Init(0, 0, &tmpl, 0, 0, 0);
    ring.InitBuffer(nullptr, nullptr, tmpl, true);
    capture->StartCap(&ring, 0);
    std::mutex lock;
    std::vector<Clock::time_point> at;
    encoder->onEncode = [&] {
      std::lock_guard<std::mutex> hold(lock);
      at.push_back(Clock::now());
    };
    {
      BenchSharer sharer;
      sharer.Use(capture, encoder, &ring);
      sharer.SetTaskState(SS_TASK_STATE_RUNNING);
      sharer.StartEncodeHandler();
      rtc_testing::WaitUntil([] { return false; }, ms);
      sharer.SetTaskState(SS_TASK_STATE_NULL);
      sharer.StopEncodeHandler();
      sharer.Use(nullptr, nullptr, nullptr);
    }
    std::lock_guard<std::mutex> hold(lock);
    if (at.size() < 3) {
      state.SkipWithError("the loop did not run");
      delete capture;
      delete encoder;
      return;
    }
    const double interval = 1000.0 / 15;  // integer division in the loop: 66 ms
    const double loopInterval = 66.0;
    const double span = std::chrono::duration<double, std::milli>(at.back() - at.front()).count();
    const double passes = static_cast<double>(at.size() - 1);
    double worst = 0.0;
    for (size_t i = 1; i < at.size(); ++i) {
      const double period = std::chrono::duration<double, std::milli>(at[i] - at[i - 1]).count();
      worst = std::max(worst, std::fabs(period - loopInterval));
    }
    state.counters["frames"] = static_cast<double>(at.size());
    state.counters["drift_vs_loop_ms"] = span - passes * loopInterval;
    state.counters["drift_vs_15fps_frames"] = (span - passes * interval) / interval;
    state.counters["worst_period_error_ms"] = worst;
    delete capture;
    delete encoder;
  }
}
BENCHMARK(BM_EncodePacing)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
