// Screen-share signals: serialising each signal into a fresh stream (one
// allocation, the stream's grow step) and rebuilding it from received
// bytes read in place (no allocation), and the settings' rate decisions
// per call.
#include <benchmark/benchmark.h>

#include <vector>

#include "dataconf/mcs/mc_system.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_signal.h"
#include "support/testing/alloc_counter.h"

namespace {

const SsCursorPos kBenchHistory[3] = {{1, 2, 1, 1, 10}, {3, 4, 1, 2, 20}, {5, 6, 1, 3, 30}};

// Signal 0 cursor move, 1 key event x6, 2 mouse event x6, 3 core command,
// 4 key frame.
template <typename Fn>
void WithSignal(int which, Fn fn) {
  switch (which) {
    case 0: {
      CSsSharerCursorMovePDUSignal s;
      s.Create(2, kBenchHistory);
      fn(&s, s, false);
      break;
    }
    case 1: {
      std::vector<SsKeyEventEntry> entries(6, SsKeyEventEntry{65, 1, 0, 0});
      CSsCoreKeyEventPDUSignal s;
      s.Create(6, entries.data(), true);
      fn(&s, s, true);
      break;
    }
    case 2: {
      std::vector<SsMouseEventEntry> entries(6, SsMouseEventEntry{1, 2, 3, 0, 0, 0});
      CSsCoreMouseEventPDUSignal s;
      s.Create(6, entries.data(), false);
      fn(&s, s, true);
      break;
    }
    case 3: {
      CSsCoreCmdPDUSignal s;
      s.Set(1, 2, 3, 4, 5);
      fn(&s, s, false);
      break;
    }
    default: {
      CSsCoreKeyFramePDUSignal s;
      fn(&s, s, false);
      break;
    }
  }
}

void SignalSerialize(benchmark::State& state) {
  size_t allocations = 0;
  WithSignal(static_cast<int>(state.range(0)), [&](CSsSessionSignal* signal, auto&, bool) {
    for (auto _ : state) {
      rtc_testing::AllocScope scope;
      CSsStream stream(nullptr, 0, SS_STREAM_GROW_STEP);
      CSsSessionSignal::HandleSerialize(signal, &stream);
      benchmark::DoNotOptimize(stream.GetBuffer());
      allocations += scope.Count();
    }
  });
  state.counters["allocs_per_signal"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(SignalSerialize)->DenseRange(0, 4);

void SignalDeserialize(benchmark::State& state) {
  size_t allocations = 0;
  WithSignal(static_cast<int>(state.range(0)), [&](CSsSessionSignal* signal, auto& typed, bool prefix) {
    CSsStream stream(nullptr, 0, SS_STREAM_GROW_STEP);
    CSsSessionSignal::HandleSerialize(signal, &stream);
    const std::vector<uint8_t> wire(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
    std::remove_reference_t<decltype(typed)> received;
    for (auto _ : state) {
      rtc_testing::AllocScope scope;
      const uint8_t type = CSsSessionData::ReadType(wire.data(), static_cast<uint32_t>(wire.size()), prefix);
      CSsSessionData::DeserializeData(&received, wire.data(), static_cast<uint32_t>(wire.size()));
      benchmark::DoNotOptimize(type);
      allocations += scope.Count();
    }
  });
  state.counters["allocs_per_signal"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(SignalDeserialize)->DenseRange(0, 4);

void RateDecisions(benchmark::State& state) {
  SetCustomCpuLevel(12);
  CSsSetting setting;
  SsCodecCapability entries[1] = {{24, 3, 8355840, 8 * 8355840, 124, 4, 15, 3, 1}};
  SsDecodersInfo peer = {32, 1, 1, entries, 1920, 1, 0, 0, 0, 0};
  setting.SetDecoderInfoRemote(&peer);
  uint32_t sum = 0;
  for (auto _ : state) {
    sum += setting.GetMaxFrameRate(3, 2560, 1440, true, false);
    sum += setting.GetFrameRateForBitRate();
    SsEncodeParam param;
    sum += setting.GetEncodeParams(3, &param, 0);
  }
  benchmark::DoNotOptimize(sum);
  SetCustomCpuLevel(MC_CPU_LEVEL_NONE);
}
BENCHMARK(RateDecisions);

}  // namespace
