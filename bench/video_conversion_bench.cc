// Every picture conversion and rotation of the engine's conversion module
// (vplib.h) at 720p and 1080p, beside a plain memcpy of the same bytes and
// beside libyuv's own calls alone, so a conversion's cost reads as a ratio
// to the copy and to the fastest thing libyuv itself does on this machine.
//
// Each conversion carries the counter "copy_bytes": the larger of its source
// and destination pictures. BM_Copy measures memcpy at every such size
// (BM_Copy/<bytes>), and scripts/conversion_bench.sh runs this program
// pinned to one core, repeats it, keeps each minimum and prints the table
// of ratios. Buffers are made before the timed loop, so nothing allocates
// while it runs.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/rotate.h>

#include "video_engine/common_video/vplib/vplib.h"

namespace video_conversion_bench {
namespace {

using namespace oxe_engine;  // NOLINT: the layout names read best bare here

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

size_t Area(const Size& s) { return static_cast<size_t>(s.w) * s.h; }
size_t I420Bytes(const Size& s) { return Area(s) * 3 / 2; }

// Bytes per pixel times two of each layout's picture (I420 is 3: 1.5 x 2).
size_t TwiceBytesPerPixel(int32_t type) {
  switch (type) {
    case kRGB24:
      return 6;
    case kARGB:
    case kABGR:
    case kARGBLibyuv:
      return 8;
    case kARGB4444:
    case kRGB565:
    case kARGB1555:
    case kYUY2:
    case kUYVY:
      return 4;
    default:
      return 3;
  }
}

size_t PictureBytes(const Size& s, int32_t type) { return Area(s) * TwiceBytesPerPixel(type) / 2; }

void Finish(benchmark::State& state, size_t copyBytes) {
  state.counters["copy_bytes"] = static_cast<double>(copyBytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * copyBytes));
}

// memcpy of `bytes`, the yardstick of every ratio.
void BM_Copy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> in = Picture(bytes);
  std::vector<uint8_t> out(bytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), bytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Finish(state, bytes);
}
BENCHMARK(BM_Copy)->Apply([](benchmark::internal::Benchmark* b) {
  for (const Size& s : kSizes) {
    for (size_t twice : {3, 4, 6, 8}) b->Arg(static_cast<int64_t>(Area(s) * twice / 2));
  }
});

// ConvertVideoTypeToI420 of `type` turned by `rotation`.
void ToI420(benchmark::State& state, int32_t type, int32_t rotation) {
  const Size s = kSizes[state.range(0)];
  const std::vector<uint8_t> in = Picture(PictureBytes(s, type));
  std::vector<uint8_t> out(I420Bytes(s));
  for (auto _ : state) {
    if (ConvertVideoTypeToI420(type, in.data(), s.w, s.h, out.data(), 0, rotation,
                               static_cast<uint32_t>(in.size())) <= 0) {
      state.SkipWithError("conversion refused");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, in.size() > out.size() ? in.size() : out.size());
}

// ConvertI420ToVideoType into `type`.
void FromI420(benchmark::State& state, int32_t type) {
  const Size s = kSizes[state.range(0)];
  const std::vector<uint8_t> in = Picture(I420Bytes(s));
  std::vector<uint8_t> out(PictureBytes(s, type));
  for (auto _ : state) {
    if (ConvertI420ToVideoType(type, in.data(), s.w, s.h, out.data()) <= 0) {
      state.SkipWithError("conversion refused");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, in.size() > out.size() ? in.size() : out.size());
}

#define SIZES ->Arg(0)->Arg(1)
BENCHMARK_CAPTURE(ToI420, I420, kI420, 0) SIZES;
BENCHMARK_CAPTURE(ToI420, I420_rot90, kI420, 90) SIZES;
BENCHMARK_CAPTURE(ToI420, I420_rot180, kI420, 180) SIZES;
BENCHMARK_CAPTURE(ToI420, I420_rot270, kI420, -90) SIZES;
BENCHMARK_CAPTURE(ToI420, NV12, kNV12, 0) SIZES;
BENCHMARK_CAPTURE(ToI420, NV12_rot90, kNV12, 90) SIZES;
BENCHMARK_CAPTURE(ToI420, NV12_rot180, kNV12, 180) SIZES;
BENCHMARK_CAPTURE(ToI420, NV12_rot270, kNV12, -90) SIZES;
BENCHMARK_CAPTURE(ToI420, NV21, kNV21, 0) SIZES;
BENCHMARK_CAPTURE(ToI420, NV21_rot90, kNV21, 90) SIZES;
BENCHMARK_CAPTURE(ToI420, YV12, kYV12, 0) SIZES;
BENCHMARK_CAPTURE(ToI420, YV12_rot90, kYV12, 90) SIZES;
BENCHMARK_CAPTURE(ToI420, YV12_rot180, kYV12, 180) SIZES;
BENCHMARK_CAPTURE(ToI420, YV12_rot270, kYV12, -90) SIZES;
BENCHMARK_CAPTURE(ToI420, ABGR, kABGR, 0) SIZES;
BENCHMARK_CAPTURE(ToI420, RGB24, kRGB24, 0) SIZES;
BENCHMARK_CAPTURE(ToI420, RGB565, kRGB565, 0) SIZES;
BENCHMARK_CAPTURE(ToI420, YUY2, kYUY2, 0) SIZES;
BENCHMARK_CAPTURE(ToI420, UYVY, kUYVY, 0) SIZES;

BENCHMARK_CAPTURE(FromI420, I420, kI420) SIZES;
BENCHMARK_CAPTURE(FromI420, RGB24, kRGB24) SIZES;
BENCHMARK_CAPTURE(FromI420, ARGB, kARGB) SIZES;
BENCHMARK_CAPTURE(FromI420, ARGB4444, kARGB4444) SIZES;
BENCHMARK_CAPTURE(FromI420, RGB565, kRGB565) SIZES;
BENCHMARK_CAPTURE(FromI420, ARGB1555, kARGB1555) SIZES;
BENCHMARK_CAPTURE(FromI420, YUY2, kYUY2) SIZES;
BENCHMARK_CAPTURE(FromI420, UYVY, kUYVY) SIZES;
BENCHMARK_CAPTURE(FromI420, YV12, kYV12) SIZES;
BENCHMARK_CAPTURE(FromI420, ABGR, kABGR) SIZES;
BENCHMARK_CAPTURE(FromI420, ARGBLibyuv, kARGBLibyuv) SIZES;

// The kernels other parts of the engine call directly.
enum class Kernel { kNv12Split, kMirrorLeftRight, kMirrorUpDown, kPlanarRgb, kPackedRgb, kHalve };

void Kernels(benchmark::State& state, Kernel kernel) {
  const Size s = kSizes[state.range(0)];
  const bool rgbIn = kernel == Kernel::kPlanarRgb || kernel == Kernel::kPackedRgb;
  const std::vector<uint8_t> in = Picture(rgbIn ? Area(s) * 3 : I420Bytes(s));
  std::vector<uint8_t> out(I420Bytes(s));
  std::vector<uint8_t> frame = Picture(I420Bytes(s));
  const uint32_t outBytes = static_cast<uint32_t>(out.size());
  for (auto _ : state) {
    int32_t result = 0;
    switch (kernel) {
      case Kernel::kNv12Split:
        result = ConvertNV12ToI420(in.data(), in.data() + Area(s), out.data(), s.w, s.h);
        break;
      case Kernel::kMirrorLeftRight:
        result = MirrorI420LeftRight(in.data(), out.data(), outBytes, s.w, s.h);
        break;
      case Kernel::kMirrorUpDown:
        result = MirrorI420UpDown(in.data(), out.data(), s.w, s.h);
        break;
      case Kernel::kPlanarRgb:
        result = ConvertPlanarRGBToI420(in.data(), out.data(), s.w, s.h);
        break;
      case Kernel::kPackedRgb:
        result = ConvertRGBToI420(in.data(), out.data(), s.w, s.h);
        break;
      case Kernel::kHalve:
        // In place: later rounds halve what the earlier ones left, which
        // costs the same.
        result = HalveI420Frame(s.w, s.h, frame.data());
        break;
    }
    if (result < 0) {
      state.SkipWithError("kernel refused");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(frame.data());
  }
  Finish(state, in.size() > out.size() ? in.size() : out.size());
}
BENCHMARK_CAPTURE(Kernels, NV12Split, Kernel::kNv12Split) SIZES;
BENCHMARK_CAPTURE(Kernels, MirrorLeftRight, Kernel::kMirrorLeftRight) SIZES;
BENCHMARK_CAPTURE(Kernels, MirrorUpDown, Kernel::kMirrorUpDown) SIZES;
BENCHMARK_CAPTURE(Kernels, PlanarRGBToI420, Kernel::kPlanarRgb) SIZES;
BENCHMARK_CAPTURE(Kernels, RGBToI420, Kernel::kPackedRgb) SIZES;
BENCHMARK_CAPTURE(Kernels, HalveI420Frame, Kernel::kHalve) SIZES;

// libyuv's own calls alone, on the same pictures: what its fastest path on
// this processor costs, whatever its rounding.
enum class Libyuv { kToArgb, kToRaw, kToRgb565, kRgb24ToI420, kRotate90, kRotate270, kRotate180 };

void LibyuvAlone(benchmark::State& state, Libyuv call) {
  const Size s = kSizes[state.range(0)];
  const int w = static_cast<int>(s.w);
  const int h = static_cast<int>(s.h);
  const std::vector<uint8_t> in = Picture(Area(s) * 4);
  std::vector<uint8_t> out(Area(s) * 4);
  const uint8_t* y = in.data();
  const uint8_t* u = y + Area(s);
  const uint8_t* v = u + Area(s) / 4;
  uint8_t* oy = out.data();
  uint8_t* ou = oy + Area(s);
  uint8_t* ov = ou + Area(s) / 4;
  size_t copyBytes = I420Bytes(s);
  for (auto _ : state) {
    switch (call) {
      case Libyuv::kToArgb:
        libyuv::I420ToARGB(y, w, u, w / 2, v, w / 2, oy, w * 4, w, h);
        copyBytes = Area(s) * 4;
        break;
      case Libyuv::kToRaw:  // R, G, B bytes bottom-up, the layout kRGB24 writes
        libyuv::I420ToRAW(y, w, u, w / 2, v, w / 2, oy, w * 3, w, -h);
        copyBytes = Area(s) * 3;
        break;
      case Libyuv::kToRgb565:
        libyuv::I420ToRGB565(y, w, u, w / 2, v, w / 2, oy, w * 2, w, -h);
        copyBytes = Area(s) * 2;
        break;
      case Libyuv::kRgb24ToI420:
        libyuv::RGB24ToI420(y, w * 3, oy, w, ou, w / 2, ov, w / 2, w, h);
        copyBytes = Area(s) * 3;
        break;
      case Libyuv::kRotate90:
      case Libyuv::kRotate270:
        libyuv::I420Rotate(y, w, u, w / 2, v, w / 2, oy, h, ou, h / 2, ov, h / 2, w, h,
                           call == Libyuv::kRotate90 ? libyuv::kRotate90 : libyuv::kRotate270);
        break;
      case Libyuv::kRotate180:
        libyuv::I420Rotate(y, w, u, w / 2, v, w / 2, oy, w, ou, w / 2, ov, w / 2, w, h,
                           libyuv::kRotate180);
        break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, copyBytes);
}
BENCHMARK_CAPTURE(LibyuvAlone, I420ToARGB, Libyuv::kToArgb) SIZES;
BENCHMARK_CAPTURE(LibyuvAlone, I420ToRAW_flip, Libyuv::kToRaw) SIZES;
BENCHMARK_CAPTURE(LibyuvAlone, I420ToRGB565_flip, Libyuv::kToRgb565) SIZES;
BENCHMARK_CAPTURE(LibyuvAlone, RGB24ToI420, Libyuv::kRgb24ToI420) SIZES;
BENCHMARK_CAPTURE(LibyuvAlone, I420Rotate90, Libyuv::kRotate90) SIZES;
BENCHMARK_CAPTURE(LibyuvAlone, I420Rotate180, Libyuv::kRotate180) SIZES;
BENCHMARK_CAPTURE(LibyuvAlone, I420Rotate270, Libyuv::kRotate270) SIZES;

}  // namespace
}  // namespace video_conversion_bench
