// The picture conversions the capture, hook and render paths run per frame,
// at 720p and 1080p, in bytes of I420 picture per second beside a plain copy
// of the same bytes (the machine's memory copy rate): NV12 and I420 with and
// without a quarter turn (libyuv), YV12 turned (own kernel), the packed
// 4:2:2 kinds both ways and the table-driven RGB writers.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "video_engine/common_video/vplib/vplib.h"

namespace {


struct Size {
  uint32_t w;
  uint32_t h;
};
const Size kSizes[] = {{1280, 720}, {1920, 1080}};

std::vector<uint8_t> Picture(size_t bytes) {
  std::vector<uint8_t> p(bytes);
  for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(i * 13 + i / 1920);
  return p;
}

size_t I420Bytes(const Size& s) { return static_cast<size_t>(s.w) * s.h * 3 / 2; }

void BM_CopyI420(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  const std::vector<uint8_t> in = Picture(I420Bytes(s));
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * I420Bytes(s));
}
BENCHMARK(BM_CopyI420)->Arg(0)->Arg(1);

// A conversion to I420 of `type` with `rotation`.
void ToI420(benchmark::State& state, int32_t type, int32_t rotation, size_t sourceBytes) {
  const Size s = kSizes[state.range(0)];
  const size_t bytes = sourceBytes != 0 ? sourceBytes : I420Bytes(s);
  const std::vector<uint8_t> in = Picture(bytes);
  std::vector<uint8_t> out(I420Bytes(s));
  for (auto _ : state) {
    const int32_t written = oxe_engine::ConvertVideoTypeToI420(
        type, in.data(), s.w, s.h, out.data(), 0, rotation, static_cast<uint32_t>(in.size()));
    if (written <= 0) {
      state.SkipWithError("conversion refused");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * I420Bytes(s));
}

void BM_NV12ToI420(benchmark::State& state) { ToI420(state, oxe_engine::kNV12, 0, 0); }
void BM_NV12ToI420Rotate90(benchmark::State& state) { ToI420(state, oxe_engine::kNV12, 90, 0); }
void BM_I420Rotate90(benchmark::State& state) { ToI420(state, oxe_engine::kI420, 90, 0); }
void BM_YV12ToI420Rotate90(benchmark::State& state) { ToI420(state, oxe_engine::kYV12, 90, 0); }
void BM_YUY2ToI420(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  ToI420(state, oxe_engine::kYUY2, 0, static_cast<size_t>(s.w) * s.h * 2);
}
BENCHMARK(BM_NV12ToI420)->Arg(0)->Arg(1);
BENCHMARK(BM_NV12ToI420Rotate90)->Arg(0)->Arg(1);
BENCHMARK(BM_I420Rotate90)->Arg(0)->Arg(1);
BENCHMARK(BM_YV12ToI420Rotate90)->Arg(0)->Arg(1);
BENCHMARK(BM_YUY2ToI420)->Arg(0)->Arg(1);

// A conversion from I420 into `type` (`bytesPerPixel` x 2 bytes per pair).
void FromI420(benchmark::State& state, int32_t type, size_t outBytesPerPixel) {
  const Size s = kSizes[state.range(0)];
  const std::vector<uint8_t> in = Picture(I420Bytes(s));
  std::vector<uint8_t> out(static_cast<size_t>(s.w) * s.h * outBytesPerPixel);
  for (auto _ : state) {
    if (oxe_engine::ConvertI420ToVideoType(type, in.data(), s.w, s.h, out.data()) <= 0) {
      state.SkipWithError("conversion refused");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * I420Bytes(s));
}

void BM_I420ToYUY2(benchmark::State& state) { FromI420(state, oxe_engine::kYUY2, 2); }
void BM_I420ToRGB24(benchmark::State& state) { FromI420(state, oxe_engine::kRGB24, 3); }
void BM_I420ToARGB(benchmark::State& state) { FromI420(state, oxe_engine::kARGB, 4); }
void BM_I420ToABGRLibyuv(benchmark::State& state) { FromI420(state, oxe_engine::kABGR, 4); }
BENCHMARK(BM_I420ToYUY2)->Arg(0)->Arg(1);
BENCHMARK(BM_I420ToRGB24)->Arg(0)->Arg(1);
BENCHMARK(BM_I420ToARGB)->Arg(0)->Arg(1);
BENCHMARK(BM_I420ToABGRLibyuv)->Arg(0)->Arg(1);

void BM_MirrorI420LeftRight(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  std::vector<uint8_t> picture = Picture(I420Bytes(s));
  std::vector<uint8_t> out(picture.size());
  for (auto _ : state) {
    oxe_engine::MirrorI420LeftRight(picture.data(), out.data(), static_cast<uint32_t>(out.size()),
                                    s.w, s.h);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * I420Bytes(s));
}
BENCHMARK(BM_MirrorI420LeftRight)->Arg(0)->Arg(1);

}  // namespace
