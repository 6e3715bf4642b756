// The application's audio data callbacks per 10 ms frame: what the layer
// does between the engine handing it a block and the application's function
// being called, and after it returns. One benchmark per way a block arrives:
// a session's hook point (before the encoder, after it, before the decoder)
// through the stream manager's hook callback, the speaker mix through the
// play-data tap, and a capture node through its tap. The application's
// function is empty, so the figures are the layer's own; allocations per
// frame are counted in builds without sanitizers and must stay 0.
#include <atomic>
#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_defs.h"
#include "media/audio/rtc_audio_engine.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/audio/testing/rtc_audio_fake_control.h"
#include "media/common/media_call_out.h"

namespace {

constexpr int32_t kSamples = 160;  // 10 ms at 16 kHz
constexpr int32_t kRate = 16000;

std::atomic<uint64_t> g_seen{0};

int32_t AppCallback(int32_t, void* frame) {
  benchmark::DoNotOptimize(frame);
  g_seen.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// Installs AppCallback for the callback-mask bits of `mask` process-wide
// (the engine's taps go to the fake control), and clears them again.
class ProcessCallbacks {
 public:
  explicit ProcessCallbacks(uint32_t mask) : mask_(mask) { Set(AppCallback); }
  ~ProcessCallbacks() { Set(nullptr); }
  ProcessCallbacks(const ProcessCallbacks&) = delete;
  ProcessCallbacks& operator=(const ProcessCallbacks&) = delete;

 private:
  void Set(RtcAudioAppCallback callback) {
    RTC_AUDIO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.uiCapsMask = kCapsCallbacks;
    caps.uiCallbackMask = mask_;
    for (uint32_t bit = 0; bit < 8; ++bit) {
      if ((mask_ & (1u << bit)) != 0) caps.apfnCallbacks[bit] = callback;
    }
    RTCAudioSetDataCallback(&caps);
  }
  rtc_audio_fake_control::ScopedFakeControl control_;
  uint32_t mask_;
};

// What a session's hook holds while it runs, counted as the session's
// references are (a take unless the count is 0, a drop).
class SessionLikeHolder : public IRTCAudioDeliveryHolder {
 public:
  bool HoldForDelivery() override {
    int32_t count = refs_.load();
    while (count > 0 && !refs_.compare_exchange_weak(count, count + 1)) {
    }
    return count > 0;
  }
  void ReleaseAfterDelivery() override { refs_.fetch_sub(1); }

 private:
  std::atomic<int32_t> refs_{1};
};

// A session's hook point: the engine's block reaches the application's
// function through the stream manager, whose streams still deliver, held
// by its session.
void BM_SessionHookFrame(benchmark::State& state) {
  const int32_t point = static_cast<int32_t>(state.range(0));
  MediaDeliveryMark deliveries;
  SessionLikeHolder holder;
  CRTCAudioStreamMgr manager;
  manager.SetDeliveries(&deliveries);
  manager.SetDeliveryHolder(&holder);
  manager.RTCAudioSetDataCallBack(point == RTC_AUDIO_HOOK_BEFORE_ENCODE ? AppCallback : nullptr,
                                  point == RTC_AUDIO_HOOK_AFTER_ENCODE ? AppCallback : nullptr,
                                  point == RTC_AUDIO_HOOK_BEFORE_DECODE ? AppCallback : nullptr);
  int16_t samples[kSamples] = {};
  const uint64_t before = g_seen.load();
  audio_bench::RunPerPacket(state, "hook", [&] {
    RTCAudioHookRecord block = {};
    block.iHookPoint = point;
    block.pUser = &manager;
    block.iSamples = kSamples;
    block.iSampleRate = kRate;
    block.iMono = 1;
    block.psData = samples;
    block.uiDataLen = sizeof(samples);
    block.uiBufferLen = sizeof(samples);
    CRTCAudioStreamMgr::RTCAudioDataHookCallBack(&block);
    return block.uiDataLen == sizeof(samples);
  });
  if (g_seen.load() - before < static_cast<uint64_t>(state.iterations())) {
    state.SkipWithError("the application's function was not called for every frame");
  }
}
BENCHMARK(BM_SessionHookFrame)
    ->Arg(RTC_AUDIO_HOOK_BEFORE_ENCODE)
    ->Arg(RTC_AUDIO_HOOK_AFTER_ENCODE)
    ->Arg(RTC_AUDIO_HOOK_BEFORE_DECODE);

// The speaker mix (play-data position 0) to the post-process callback.
void BM_PlayTapFrame(benchmark::State& state) {
  ProcessCallbacks callbacks(1u << kRtcAudioCallbackPostProcess);
  int16_t samples[kSamples] = {};
  const uint64_t before = g_seen.load();
  audio_bench::RunPerPacket(state, "play tap", [&] {
    RtcAudioPlayRecord record = {};
    record.iPosition = 0;
    record.iSamples = kSamples;
    record.psData = samples;
    record.iLength = static_cast<int32_t>(sizeof(samples));
    record.iSampleRate = kRate;
    record.iBitsPerSample = 16;
    RTCAudioPlayDataCallBack(&record);
    return true;
  });
  if (g_seen.load() - before < static_cast<uint64_t>(state.iterations())) {
    state.SkipWithError("the application's function was not called for every frame");
  }
}
BENCHMARK(BM_PlayTapFrame);

// The processed capture (node position 0) to the specified-node callback.
void BM_NodeTapFrame(benchmark::State& state) {
  ProcessCallbacks callbacks(1u << kRtcAudioCallbackNodeVqe);
  int16_t samples[kSamples] = {};
  const uint64_t before = g_seen.load();
  audio_bench::RunPerPacket(state, "node tap", [&] {
    RtcAudioNodeRecord record = {};
    record.iSampleRate = kRate;
    record.iBitsPerSample = 16;
    record.iChannels = 1;
    record.pData = samples;
    record.iLength = static_cast<int32_t>(sizeof(samples));
    RTCAudioSpecifyNodesVQEDataCallBack(&record);
    return true;
  });
  if (g_seen.load() - before < static_cast<uint64_t>(state.iterations())) {
    state.SkipWithError("the application's function was not called for every frame");
  }
}
BENCHMARK(BM_NodeTapFrame);

}  // namespace
