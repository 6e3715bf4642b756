// The data-conference viewer's work per drawn picture: judging it against
// the pushed picture it shows (stamp, cursor, PSNR), each picture a new
// frame or the display's repeat of the last. At 10 pictures a second a
// judgement must take a small share of 100 ms.
#include <vector>

#include <benchmark/benchmark.h>

#include "examples/loopback_call/conf_judge.h"
#include "examples/loopback_call/conf_screen.h"

namespace {

void BM_JudgeDrawnPicture(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const bool repeat = state.range(2) != 0;
  loopback::ScreenSequence sequence(w, h, 10, 1000.0);
  loopback::DrawnJudge judge(10, [&](uint32_t frame, loopback::ScreenPicture* out) { sequence.Draw(frame, out); });
  std::vector<loopback::ScreenPicture> drawn(4);
  for (uint32_t n = 0; n < drawn.size(); ++n) sequence.Draw(50 + n, &drawn[n]);
  size_t i = 0;
  for (auto _ : state) {
    loopback::DrawnVerdict verdict;
    benchmark::DoNotOptimize(judge.Judge(drawn[i], 100, &verdict));
    if (!repeat) i = (i + 1) % drawn.size();
  }
}
// Width, height, and whether the same frame is drawn again (a refresh).
BENCHMARK(BM_JudgeDrawnPicture)
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
