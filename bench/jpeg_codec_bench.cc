// JPEG pictures of 1280x720 in memory: encoding a snapshot from I420 and
// decoding a start or time-out picture back to I420. The decoder and its
// picture buffer are kept between iterations, as a caller that reuses them
// would; the decode reports the heap allocations it makes per picture after
// the first (mallocs_per_decode, in builds without a sanitizer).
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "video_engine/common_video/jpeg/jpeg.h"
#include "video_engine/system/codec_memory.h"

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;

std::vector<uint8_t> Scene() {
  std::vector<uint8_t> p(kWidth * kHeight * 3 / 2, 128);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      p[y * kWidth + x] = static_cast<uint8_t>(120 + 60 * std::sin(x / 50.0) * std::cos(y / 40.0));
    }
  }
  return p;
}

void BM_JpegEncode720p(benchmark::State& state) {
  const std::vector<uint8_t> scene = Scene();
  std::vector<uint8_t> buffer(scene.size());
  oxe_engine::JpegEncoder encoder;
  uint32_t length = 0;
  for (auto _ : state) {
    buffer = scene;  // the stream replaces the picture in its buffer
    oxe_engine::ImageBuffer image;
    image.width = kWidth;
    image.height = kHeight;
    image.buffer = buffer.data();
    image.size = static_cast<uint32_t>(buffer.size());
    if (encoder.EncodeYuv(image) != oxe_engine::kJpegOk) {
      state.SkipWithError("encode");
      break;
    }
    length = image.size;
  }
  state.counters["jpeg_bytes"] = length;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JpegEncode720p)->Unit(benchmark::kMillisecond);

void BM_JpegDecode720p(benchmark::State& state) {
  std::vector<uint8_t> jpeg = Scene();
  oxe_engine::JpegEncoder encoder;
  oxe_engine::ImageBuffer image;
  image.width = kWidth;
  image.height = kHeight;
  image.buffer = jpeg.data();
  image.size = static_cast<uint32_t>(jpeg.size());
  if (encoder.EncodeYuv(image) != oxe_engine::kJpegOk) {
    state.SkipWithError("encode");
    return;
  }
  oxe_engine::EncodedImage encoded(jpeg.data(), image.size, image.size);
  oxe_engine::JpegDecoder decoder;
  oxe_engine::ImageBuffer picture;
  std::optional<audio_bench::MallocScope> mallocs;
  for (auto _ : state) {
    if (decoder.Decode(encoded, picture) != oxe_engine::kJpegOk) {
      state.SkipWithError("decode");
      break;
    }
    benchmark::DoNotOptimize(picture.buffer);
    if (!mallocs) mallocs.emplace();  // the first picture warms up
  }
  oxe_engine::CodecAlignedFree(picture.buffer);
  state.SetItemsProcessed(state.iterations());
  if (mallocs && audio_bench::Counting() && state.iterations() > 1) {
    state.counters["mallocs_per_decode"] =
        static_cast<double>(mallocs->Count()) / static_cast<double>(state.iterations() - 1);
  }
}
BENCHMARK(BM_JpegDecode720p)->Unit(benchmark::kMillisecond);

}  // namespace
