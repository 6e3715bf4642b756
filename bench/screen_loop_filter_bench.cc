// The screen encoder's in-loop filters over one 1920x1080 picture: for every
// CTU in raster order what the row encoder runs after the CTU's search (the
// copy of its reconstruction, deblocking with the strength derivation, the
// SAO decision and the SAO filtering of the CTUs that became ready), on a
// desktop picture coded as 8x8 or 16x16 CUs of mixed kinds. "fps" is the
// number of pictures per second one row thread filters.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "codecs/screen_encoder/testing/filter_picture.h"

namespace {

void BM_LoopFilters1080p(benchmark::State& state) {
  qze_testing::FilterPicture::Options o;
  o.width = 1920;
  o.height = 1080;
  o.cuSize = static_cast<int32_t>(state.range(0));
  o.sao = state.range(1) != 0;
  o.qp = 32;
  qze_testing::FilterPicture pic(o);
  for (auto _ : state) {
    pic.FilterPictureOnce();
    benchmark::DoNotOptimize(pic.saoParams().data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Arguments: CU size, SAO on.
BENCHMARK(BM_LoopFilters1080p)->Args({8, 1})->Args({16, 1})->Args({16, 0})->Unit(benchmark::kMillisecond);

}  // namespace
