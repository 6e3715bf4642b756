// The image scaler: a 3840 x 2160 24-bit picture to 1920 x 1080 with each
// of the four contribution filters (megapixels of source per second).
#include <cmath>
#include <cstdint>
#include <cstring>

#include <benchmark/benchmark.h>

#include "dataconf/docformat/mge_image.h"
#include "dataconf/docformat/mge_scale.h"

namespace {

// The picture is built on the first call and kept for the life of the process, so filling it stays
// outside the timed loop and all four filter runs scale the same pixels.
CMgeImage* Source() {
  static CMgeImage* image = [] {
    auto* made = new CMgeImage();
    made->Create(3840, 2160, 24);
    for (int y = 0; y < 2160; ++y) {
      uint8_t* row = made->GetLineArray()[y];
      for (int x = 0; x < 3840; ++x) {
        // The wave stays between 28 and 228, so it fits a byte; the next channel wraps instead,
        // row 300 giving 44.
        row[3 * x] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.01));
        row[3 * x + 1] = static_cast<uint8_t>(y);
        row[3 * x + 2] = static_cast<uint8_t>(x ^ y);
      }
    }
    return made;
  }();
  return image;
}

void BM_Scale4kTo1080p(benchmark::State& state) {
  MgeParameter entries[3];
  entries[0].name.SetText("width");
  entries[0].value.m_nType = MUF_VT_INT32_B;
  entries[0].value.m_value.i32 = 1920;
  entries[1].name.SetText("height");
  entries[1].value.m_nType = MUF_VT_INT32_B;
  entries[1].value.m_value.i32 = 1080;
  entries[2].name.SetText("type");
  entries[2].value.m_nType = MUF_VT_INT32_B;
  entries[2].value.m_value.i32 = static_cast<int32_t>(state.range(0));
  MgeParameterList list{3, entries};
  CMgeImage* source = Source();
  for (auto _ : state) {
    // Reset on each pass so that a call which delivers no picture leaves null and skips the
    // release.
    CMgeImage* out = nullptr;
    source->ApplyFilter(&out, kMgeFilterScale, &list);
    benchmark::DoNotOptimize(out);
    if (out != nullptr) out->Release();
  }
  // Source pixels are counted, 8,294,400 per pass, whatever the output size.
  state.SetItemsProcessed(state.iterations() * 3840LL * 2160LL);
}
// 1 bilinear, 2 box, 3 Gaussian, 4 Hamming.
BENCHMARK(BM_Scale4kTo1080p)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

}  // namespace
