// The screen encoder's intra pictures at 1920x1080 (desktop-like content:
// gradient, windows, glyph strokes), one forced IDR picture per iteration,
// per quality set and number of wavefront row threads. Screen sharing runs
// at 1 to 30 pictures per second; the counter "fps" is the figure to hold
// against that pace.
//
// And the picture a sharer waits longest for: a slide change at 1280x720,
// a new page of dense text after a still picture, coded as the meeting's
// wrapper sets the encoder up (quality set 4, three temporal layers,
// constant quality at 2000 kbit/s, 10 pictures a second), on 1 and 2 row
// threads, coded as an I picture (scene-cut intra pictures on, as the
// wrapper has them) or as a base-layer P picture. At 10 pictures a second
// each picture has 100 ms.
#include <time.h>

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

int32_t CountBytes(uint32_t, void* user, QZE_OutputFrame* out) {
  *static_cast<uint64_t*>(user) += out->outData.dataLen;
  return 0;
}

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_SlideChange720p(benchmark::State& state) {
  const int w = 1280;
  const int h = 720;
  QZE_CreateParams p = qze_testing::EncoderDriver::Defaults(w, h);
  p.qualitySet = 4;
  p.isHierarchical = 1;
  p.temporallayerNum = 3;
  p.fpsNum = 10;
  p.rcParam.rcMode = QZE_RC_CRF;
  p.rcParam.initQP = 32;
  p.intraPeriod = 160000;
  p.enableSAO = 0;
  p.wppThreadNum = static_cast<uint32_t>(state.range(0));
  p.enableSceneCutIntra = static_cast<uint32_t>(state.range(1));
  p.disableSimd = 0;
  p.logLevel = 0;
  QZE_Handle enc = nullptr;
  uint64_t bytes = 0;
  if (QZE_Create(&enc, &p) != 0 || QZE_RegisterEncodeDoneCallback(enc, &bytes, CountBytes) != 0) {
    state.SkipWithError("encoder creation failed");
    return;
  }
  ControlParams c = qze_testing::EncoderDriver::Control(w, h);
  c.bitRate = 2000;
  c.frameRateArg = 10;
  c.hierarchyRatioMode = 1;
  c.crf = 28;
  c.useOldIframeCrfMode = 1;
  c.adaptRcModeOn = 1;
  QZE_Control(enc, &c);
  const qze_testing::Yuv420 pages[2] = {qze_testing::MakeTextPage(w, h, 1), qze_testing::MakeTextPage(w, h, 2)};
  int64_t pts = 0;
  auto code = [&](const qze_testing::Yuv420& page) {
    QZE_InputFrame in = qze_testing::InputOf(page);
    in.isHierarchical = 1;
    in.temporallayerNum = 3;
    pts += 9000;
    in.pts = in.dts = pts;
    return QZE_Process(enc, &in) == 0;
  };
  // The first page as the IDR picture, then still pictures.
  for (int i = 0; i < 4; ++i) {
    if (!code(pages[0])) {
      state.SkipWithError("warm-up failed");
      QZE_Delete(&enc);
      return;
    }
  }
  int shown = 0;
  uint64_t cutBytes = 0;
  double cutCpuMs = 0;
  for (auto _ : state) {
    // A still picture of the page on screen, then the next page.
    state.PauseTiming();
    const bool still = code(pages[shown]);
    shown ^= 1;
    const uint64_t before = bytes;
    const double cpu = ProcessCpuMs();
    state.ResumeTiming();
    if (!still || !code(pages[shown])) {
      state.SkipWithError("picture failed");
      break;
    }
    state.PauseTiming();
    cutCpuMs += ProcessCpuMs() - cpu;
    cutBytes += bytes - before;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = n > 0 ? cutCpuMs / n : 0.0;
  state.counters["kbit"] = n > 0 ? 8.0 * static_cast<double>(cutBytes) / 1000.0 / n : 0.0;
  QZE_Delete(&enc);
}

// Arguments: row threads, scene cuts as I pictures.
BENCHMARK(BM_SlideChange720p)
    ->ArgNames({"threads", "intra"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
