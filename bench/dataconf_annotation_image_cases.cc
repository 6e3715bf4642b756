// The screen-share exports' three image conversions on a 1920 x 1080
// picture, beside a memory copy of the bytes each one writes: the
// conversions should stay within 3x of the copy. Bytes per second count the
// destination's bytes in every case, so the rates compare directly.
// Part of dataconf_annotation_bench (bench/CMakeLists.txt adds this file).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/apiproxy/wuj_conf_api.h"

namespace {

// Each conversion is timed by allocating and filling its buffers once, then repeating a single
// export call on them, so setup stays out of the measured time. ImageMemcpy gives the baseline and
// is registered once for each destination size, next to the conversions that write that many
// bytes. Nothing carries over between benchmarks, because each one owns its pictures.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kArgbBytes = size_t{kWidth} * kHeight * 4;
// A full-size Y plane plus U and V planes of a quarter each: 2,073,600 * 3 / 2 = 3,110,400 bytes.
constexpr size_t kI420Bytes = size_t{kWidth} * kHeight * 3 / 2;
constexpr int kRotate90 = 90;

// A screen-like NV12 picture: luma gradients, slowly varying chroma.
struct Nv12Picture {
  // The UV plane interleaves U and V at half resolution both ways, so its rows are as long as the
  // luma rows but there are half as many.
  Nv12Picture() : y(size_t{kWidth} * kHeight), uv(size_t{kWidth} * kHeight / 2) {
    for (int row = 0; row < kHeight; ++row) {
      // The remainder is at most 219, which keeps luma within 16 to 235.
      for (int col = 0; col < kWidth; ++col) y[static_cast<size_t>(row) * kWidth + static_cast<size_t>(col)] = static_cast<uint8_t>(16 + (col + row) % 220);
    }
    for (size_t i = 0; i < uv.size(); ++i) uv[i] = static_cast<uint8_t>(64 + (i / 64) % 128);
  }
  std::vector<uint8_t> y;
  std::vector<uint8_t> uv;
};

void ImageArgbRotate90(benchmark::State& state) {
  std::vector<uint8_t> src(kArgbBytes, 0x5A), dst(kArgbBytes);
  for (auto _ : state) {
    // A quarter turn swaps the sides: destination rows hold 1080 pixels, so their stride is 4,320
    // bytes against the source's 7,680. Width and height remain the source's.
    const int32_t result =
        wuj_conf_as_argb_rotate(0, src.data(), kWidth * 4, dst.data(), kHeight * 4, kWidth, kHeight, kRotate90);
    if (result != 0) state.SkipWithError("refused");
    // Together these two calls make the compiler treat the output as used, so the writes stay in
    // the loop.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kArgbBytes));
}

void ImageNv12ToArgb(benchmark::State& state) {
  Nv12Picture picture;
  std::vector<uint8_t> dst(kArgbBytes);
  for (auto _ : state) {
    const int32_t result = wuj_conf_as_nv12_to_argb(0, picture.y.data(), kWidth, picture.uv.data(), kWidth,
                                                    dst.data(), kWidth * 4, kWidth, kHeight);
    if (result != 0) state.SkipWithError("refused");
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kArgbBytes));
}

void ImageNv12ToI420Rotate90(benchmark::State& state) {
  Nv12Picture picture;
  std::vector<uint8_t> dst(kI420Bytes);
  uint8_t* dst_y = dst.data();
  // The three planes lie back to back: U starts at byte 2,073,600, V at 2,592,000, and V ends
  // exactly at kI420Bytes.
  uint8_t* dst_u = dst_y + size_t{kWidth} * kHeight;
  uint8_t* dst_v = dst_u + size_t{kWidth} * kHeight / 4;
  for (auto _ : state) {
    // After the turn a luma row is 1080 bytes and a chroma row 540, hence the strides.
    const int32_t result =
        wuj_conf_as_nv12_to_i420_rotate(0, picture.y.data(), kWidth, picture.uv.data(), kWidth, dst_y, kHeight, dst_u,
                                        kHeight / 2, dst_v, kHeight / 2, kWidth, kHeight, kRotate90);
    if (result != 0) state.SkipWithError("refused");
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kI420Bytes));
}

// The reference: copying the same number of bytes.
void ImageMemcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> src(bytes, 0x5A), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

}  // namespace

BENCHMARK(ImageArgbRotate90)->Unit(benchmark::kMicrosecond);
BENCHMARK(ImageNv12ToArgb)->Unit(benchmark::kMicrosecond);
// Baseline for both ARGB conversions, which write 8,294,400 bytes each.
BENCHMARK(ImageMemcpy)->Arg(static_cast<int64_t>(kArgbBytes))->Unit(benchmark::kMicrosecond);
BENCHMARK(ImageNv12ToI420Rotate90)->Unit(benchmark::kMicrosecond);
BENCHMARK(ImageMemcpy)->Arg(static_cast<int64_t>(kI420Bytes))->Unit(benchmark::kMicrosecond);
