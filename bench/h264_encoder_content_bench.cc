// H.264 encoder on generated call content, with the call's settings
// (constant rate, Baseline, quality level 2, peak ratio 3, key interval
// 300, one slice thread): pictures per second, and per run the rate
// achieved against the target and the mean luma PSNR, for a 1280x720
// camera-like pan at 800 and 1,500 kbit/s, the same pan as I pictures only
// (key interval 1) at 3,000 kbit/s, and a 640x360 text editor typed into
// and scrolled at 300 and 600 kbit/s. Each iteration codes the next picture
// of one continuous sequence (its generation is not timed), so the rate
// control runs as in a call; the counters `kbps_of_target` (achieved rate
// divided by the target) and `psnr_db` describe the pictures the run coded,
// the IDR picture's burst included: run with --benchmark_min_time=10 or
// more for rate figures (scripts/h264_rate_quality.sh gives 20 s figures
// per 5 s window).
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "codecs/h264_encoder/testing/qz264e_content.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"

namespace {

using qz264e_test::CameraPan;
using qz264e_test::EncoderHarness;
using qz264e_test::Picture;
using qz264e_test::TypingEditor;

constexpr int32_t kFps = 30;
// Pictures of pan scene generated; the sequence repeats after them.
constexpr int32_t kPanPictures = 900;

enum Content : int64_t { kPan = 0, kIntraOnly = 1, kText = 2 };

const CameraPan& Pan() {
  static const CameraPan pan(1280, 720, kPanPictures, 2.6, 0.35, 2.0);
  return pan;
}

const TypingEditor& Editor() {
  static const TypingEditor editor = [] {
    TypingEditor e(640, 360, kFps);
    // The page is rendered once: the text renderer's caches can go.
    qz264e_test::ReleaseTextRendering();
    return e;
  }();
  return editor;
}

// Args: content, target kbit/s.
void BM_EncodeCallContent(benchmark::State& state) {
  const Content content = static_cast<Content>(state.range(0));
  const int32_t kbps = static_cast<int32_t>(state.range(1));
  const bool text = content == kText;
  const int32_t w = text ? 640 : 1280;
  const int32_t h = text ? 360 : 720;
  auto harness = std::make_unique<EncoderHarness>();
  EncoderHarness::Options o;
  o.maxWidth = w;
  o.maxHeight = h;
  if (harness->Create(o) != QZ264E_OK) {
    state.SkipWithError("create failed");
    return;
  }
  harness->keepNals = false;
  harness->keepLogs = false;
  QZ264E_CtrlParam p = qz264e_test::DefaultParams(w, h, 66, 0, 0);
  p.iQuality = 2;
  p.fFrameRate = static_cast<float>(kFps);
  p.iKeyInterval = content == kIntraOnly ? 1 : 300;
  p.eRcType = 0;
  p.iBitRate = kbps;
  p.iMaxBitRate = kbps;
  p.fPeakRatio = 3.0f;
  p.fSkipThresh = 3.0f;
  if (harness->Control(p) != QZ264E_OK) {
    state.SkipWithError("control failed");
    return;
  }
  int32_t t = 0;
  double bits = 0;
  double psnr = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Picture pic = text ? Editor().Frame(t) : Pan().Frame(t % kPanPictures);
    state.ResumeTiming();
    QZ264E_OutArgs out{};
    if (harness->Encode(pic, &out) != QZ264E_OK) {
      state.SkipWithError("encode failed");
      break;
    }
    state.PauseTiming();
    bits += 8.0 * out.iFrmBytes;
    psnr += qz264e_test::LumaPsnr(pic, out);
    ++t;
    state.ResumeTiming();
  }
  if (t == 0) return;
  state.SetItemsProcessed(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["kbps_of_target"] = benchmark::Counter(bits * kFps / t / 1000.0 / kbps);
  state.counters["psnr_db"] = benchmark::Counter(psnr / t);
}
BENCHMARK(BM_EncodeCallContent)
    ->ArgNames({"content", "kbps"})
    ->Args({kPan, 800})
    ->Args({kPan, 1500})
    ->Args({kIntraOnly, 3000})
    ->Args({kText, 300})
    ->Args({kText, 600})
    ->Unit(benchmark::kMillisecond);

}  // namespace
