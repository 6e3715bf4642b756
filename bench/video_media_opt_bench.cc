// Per-frame work of the send side's media optimisation (frame offered, drop
// decision, encoded-frame accounting, sent bit rate), the loss-protection
// logic's packet samples, and the receive side's decode timer per picture.
// Virtual time; heap allocations are counted after the first frame.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "platform/os/step_clock.h"
#include "video_engine/video_coding/loss_protection_logic.h"
#include "video_engine/video_coding/media_optimization.h"
#include "video_engine/video_coding/timing.h"

namespace {

using namespace oxe_engine;

// One sent frame at 30 fps, 800 kbit/s, with FEC enabled.
void BM_MediaOptPerFrame(benchmark::State& state) {
  platform::os::ManualClock clock(1700000000000000);
  VCMMediaOptimization opt(1, &clock);
  opt.SetEncodingData(6, 0, 30, 800, 640, 480, 0, 0);
  opt.EnableFec(true);
  for (int w = 0; w < 100; ++w) {  // warm-up: the dropper's first trace lines
    clock.AdvanceMs(33);
    opt.UpdateIncomingFrameRate();
    opt.DropFrame();
    opt.UpdateWithEncodedData(w % 30 == 0 ? 60000 : 8000, w % 30 == 0 ? 3 : 4, 6);
  }
  uint32_t i = 0;
  int32_t window = 0;
  audio_bench::RunPerPacket(state, "", [&] {
    clock.AdvanceMs(33);
    opt.UpdateIncomingFrameRate();
    if (!opt.DropFrame()) {
      const bool key = (i % 300) == 0;
      opt.UpdateWithEncodedData(key ? 30000 : 3000 + static_cast<int32_t>((i * 7919u) % 2000u),
                                key ? 3 : 4, 6);
    }
    benchmark::DoNotOptimize(opt.SentBitRate(VCMMediaOptimization::kCurrent, &window));
    ++i;
    return true;
  });
}
BENCHMARK(BM_MediaOptPerFrame);

// The packet samples the logic receives per encoded frame.
void BM_LossProtectionSamples(benchmark::State& state) {
  platform::os::ManualClock clock(1700000000000000);
  VCMLossProtectionLogic logic(1, &clock);
  uint32_t i = 0;
  audio_bench::RunPerPacket(state, "", [&] {
    clock.AdvanceMs(33);
    if (i % 300 == 0) {
      benchmark::DoNotOptimize(logic.AddKeyPacketsSample(20.0f));
      logic.SetKeyFrameBytes(28800.0f);
    } else {
      benchmark::DoNotOptimize(logic.AddDeltaPacketsSample(2.0f + (i % 5) * 0.5f));
    }
    ++i;
    return true;
  });
}
BENCHMARK(BM_LossProtectionSamples);

// One FEC recomputation (per protection change, not per frame): for scale.
void BM_FecUpdateParameters(benchmark::State& state) {
  VCMFecMethod fec(1);
  VCMProtectionInputs in;
  in.bitRate = 800.0f;
  in.frameRate = 30.0f;
  uint32_t i = 0;
  audio_bench::RunPerPacket(state, "", [&] {
    in.lossPr = static_cast<float>(i++ % 100) / 200.0f;
    benchmark::DoNotOptimize(fec.UpdateParameters(&in));
    return true;
  });
}
BENCHMARK(BM_FecUpdateParameters);

// One decoded picture: the decode timer stops and the requirement is read.
void BM_DecodeTimingPerPicture(benchmark::State& state) {
  platform::os::ManualClock clock(1700000000000000);
  VCMDecodeTiming timing(1, 1, nullptr, &clock);
  timing.Reset();
  int64_t now = 1700000000000;
  uint32_t i = 0;
  audio_bench::RunPerPacket(state, "", [&] {
    now += 33;
    benchmark::DoNotOptimize(timing.StopDecodeTimer(i * 3000u, now - 5 - (i % 11), now));
    benchmark::DoNotOptimize(timing.MaxDecodeTimeMs());
    ++i;
    return true;
  });
}
BENCHMARK(BM_DecodeTimingPerPicture);

}  // namespace
