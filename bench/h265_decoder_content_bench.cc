// The H.265 decoder on streams of the project's own screen encoder: a
// 1920x1080 screen-sharing session (typing, a window dragged, scrolling, a
// slide change, then a still screen; quality set 4 with the screen-content
// tools) and a 1280x720 camera-like sequence (moving gradients and blobs
// with sensor noise; quality set 2), both coded with wavefront rows so that
// thread type 1 has rows to spread over its two workers. The streams are
// encoded once, before timing; each iteration decodes the whole sequence
// from its IDR picture on the caller's thread (thread type 0) or on the
// worker pool (thread type 1). Items are pictures; "us_per_ctu" sets the
// figure against the real-time line of about 65 us per 64x64 CTU at 1080p30
// on one core.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace {

using qze_testing::Yuv420;

void* BenchMalloc(uint32_t, uint32_t size) { return std::malloc(size); }
void BenchFree(uint32_t, void* block) { std::free(block); }
void BenchLog(uint32_t, uint32_t, const char*, ...) {}

constexpr int kPictures = 8;

struct Sequence {
  int width = 0;
  int height = 0;
  bool scc = false;
  std::vector<std::vector<uint8_t>> units;  // one access unit per picture
  bool ok = false;
};

// A camera-like picture: a diagonal gradient drifting right, two soft
// blobs moving in opposite directions, and noise on every sample.
Yuv420 CameraPicture(int w, int h, int t) {
  Yuv420 p(w, h);
  qze_testing::Lcg rng(static_cast<uint32_t>(1 + t));
  const int bx0 = (w / 4 + 6 * t) % w;
  const int by0 = h / 3 + 2 * t;
  const int bx1 = (3 * w / 4 - 5 * t + w) % w;
  const int by1 = 2 * h / 3 - 3 * t;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int v = 40 + ((x + 3 * t) * 120 / w) + (y * 60 / h);
      const int d0 = (x - bx0) * (x - bx0) + (y - by0) * (y - by0);
      const int d1 = (x - bx1) * (x - bx1) + (y - by1) * (y - by1);
      if (d0 < 80 * 80) v += (80 * 80 - d0) / 128;
      if (d1 < 60 * 60) v -= (60 * 60 - d1) / 128;
      v += static_cast<int>(rng.Next() % 9) - 4;
      p.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      const size_t i = static_cast<size_t>(y) * (w / 2) + x;
      p.u[i] = static_cast<uint8_t>(110 + (x + t) * 30 / (w / 2) + static_cast<int>(rng.Next() % 5) - 2);
      p.v[i] = static_cast<uint8_t>(140 - y * 25 / (h / 2) + static_cast<int>(rng.Next() % 5) - 2);
    }
  }
  return p;
}

Sequence Encode(int w, int h, uint32_t qualitySet, bool camera) {
  Sequence s;
  s.width = w;
  s.height = h;
  s.scc = qualitySet >= 3;
  qze_testing::EncoderDriver enc;
  QZE_CreateParams p = qze_testing::EncoderDriver::Defaults(w, h);
  p.qualitySet = qualitySet;
  p.wppThreadNum = 4;
  p.disableSimd = 0;
  p.rcParam.initQP = camera ? 30 : 27;
  if (enc.Open(p) != 0) {
    return s;
  }
  const qze_testing::ScreenSession session(w, h, kPictures);
  for (int i = 0; i < kPictures; ++i) {
    const Yuv420 pic = camera ? CameraPicture(w, h, i) : session.Picture(i);
    if (enc.Encode(pic) != 0) {
      return s;
    }
  }
  for (const qze_testing::CodedPicture& c : enc.pictures) {
    s.units.push_back(c.bytes);
  }
  s.ok = s.units.size() == static_cast<size_t>(kPictures);
  return s;
}

const Sequence& Screen1080p() {
  static const Sequence s = Encode(1920, 1080, 4, false);
  return s;
}

const Sequence& Camera720p() {
  static const Sequence s = Encode(1280, 720, 2, true);
  return s;
}

void DecodeSequence(benchmark::State& state, const Sequence& s) {
  if (!s.ok) {
    state.SkipWithError("encoding the sequence failed");
    return;
  }
  IQZ265D_InitParam p{};
  p.iMaxWidth = static_cast<uint32_t>(s.width);
  p.iMaxHeight = static_cast<uint32_t>(s.height);
  p.iMaxRefNum = 2;
  p.iMaxVPSNum = 1;
  p.iMaxSPSNum = 1;
  p.iMaxPPSNum = 1;
  p.iBitDepth = 8;
  p.bSccEnable = s.scc ? 1 : 0;
  p.eThreadType = state.range(0) != 0 ? IH265D_MULTI_THREAD : IH265D_SINGLE_THREAD;
  p.eOutputOrder = IH265D_DISPLAY_ORDER;
  p.MallocFxn = BenchMalloc;
  p.FreeFxn = BenchFree;
  p.LogFxn = BenchLog;
  IQZ265D_Handle h = nullptr;
  if (IQZ265D_Create(&h, &p) != QZ265D_OK) {
    state.SkipWithError("create failed");
    return;
  }
  size_t largest = 0;
  for (const std::vector<uint8_t>& u : s.units) {
    largest = u.size() > largest ? u.size() : largest;
  }
  std::vector<uint8_t> work(largest);
  bool failed = false;
  for (auto _ : state) {
    for (const std::vector<uint8_t>& u : s.units) {
      // The decoder may rewrite the unit in place; each call gets a fresh copy.
      std::memcpy(work.data(), u.data(), u.size());
      IQZ265D_InArgs in{};
      in.pStream = work.data();
      in.uiStreamLen = static_cast<uint32_t>(u.size());
      IQZ265D_OutArgs out{};
      if (IQZ265D_Decode(h, &in, &out) != QZ265D_OK || out.uiDecodeStatus != 0) {
        failed = true;
        break;
      }
      benchmark::DoNotOptimize(out.pY);
    }
    if (failed) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  const double pictures = static_cast<double>(state.iterations()) * static_cast<double>(s.units.size());
  const int ctus = ((s.width + 63) / 64) * ((s.height + 63) / 64);
  state.SetItemsProcessed(static_cast<int64_t>(pictures));
  state.counters["fps"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
  state.counters["us_per_ctu"] =
      benchmark::Counter(pictures * ctus * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  IQZ265D_Delete(h);
}

void BM_H265DecodeScreenSession1080p(benchmark::State& state) { DecodeSequence(state, Screen1080p()); }
void BM_H265DecodeCamera720p(benchmark::State& state) { DecodeSequence(state, Camera720p()); }

// Argument: the decoder's thread type (1: the two-worker row pool).
BENCHMARK(BM_H265DecodeScreenSession1080p)->ArgName("thread_type")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_H265DecodeCamera720p)->ArgName("thread_type")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
