// The screen encoder's intra pictures at 1920x1080 (desktop-like content:
// gradient, windows, glyph strokes), one forced IDR picture per iteration,
// per quality set and number of wavefront row threads. Screen sharing runs
// at 1 to 30 pictures per second; the counter "fps" is the figure to hold
// against that pace.
#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"

namespace {

int32_t Discard(uint32_t, void*, QZE_OutputFrame* out) {
  benchmark::DoNotOptimize(out->outData.dataLen);
  return 0;
}

void BM_IntraPicture1080p(benchmark::State& state) {
  const int w = 1920;
  const int h = 1080;
  const uint32_t qualitySet = static_cast<uint32_t>(state.range(0));
  const uint32_t threads = static_cast<uint32_t>(state.range(1));
  QZE_CreateParams p = qze_testing::EncoderDriver::Defaults(w, h);
  p.qualitySet = qualitySet;
  p.wppThreadNum = threads;
  p.disableSimd = 0;
  p.rcParam.initQP = 30;
  QZE_Handle enc = nullptr;
  static int user = 0;
  if (QZE_Create(&enc, &p) != 0 || QZE_RegisterEncodeDoneCallback(enc, &user, Discard) != 0) {
    state.SkipWithError("encoder creation failed");
    return;
  }
  ControlParams c = qze_testing::EncoderDriver::Control(w, h);
  QZE_Control(enc, &c);
  const qze_testing::Yuv420 src = qze_testing::MakeDesktop(w, h, 4, 17);
  QZE_InputFrame in = qze_testing::InputOf(src);
  in.isForceIdr = 1;
  int64_t pts = 0;
  for (auto _ : state) {
    in.pts = pts++;
    if (QZE_Process(enc, &in) != 0) {
      state.SkipWithError("picture failed");
      break;
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  QZE_Delete(&enc);
}

// Arguments: quality set, row threads.
BENCHMARK(BM_IntraPicture1080p)
    ->Args({2, 1})
    ->Args({2, 4})
    ->Args({3, 1})
    ->Args({4, 1})
    ->Args({4, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
