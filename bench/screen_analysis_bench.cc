// The screen encoder's picture change analysis and block classification per
// 1920x1080 picture, per quality set: "P" pictures alternate between two
// screens that differ by a moving window (change detection, region,
// statistics, texture measure, region reclassification, CTU types); "I"
// pictures classify the whole picture; "scroll" P pictures alternate
// between a document and the same document 6 rows further, a large change
// in every picture (which also looks for the region's rows in the
// previous picture, to tell a scroll from new content). Quality set 2
// measures only the texture of every picture. Runs before every coded
// picture, so it must stay a small part of the 33 ms a picture has at 30
// per second.
#include <cstdint>
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include "codecs/screen_encoder/common/qze_common.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/preprocess.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

void BM_ChangeAnalysis1080p(benchmark::State& state) {
  const uint32_t qualitySet = static_cast<uint32_t>(state.range(0));
  const bool intra = state.range(1) != 0;
  const bool scroll = state.range(2) != 0;
  qze::QZE_InitKernelType(0);
  qze::QZE_MemoryManager* mm = nullptr;
  qze::QZE_InitMemoryManager(&mm, 0, nullptr, nullptr, nullptr);
  std::unique_ptr<qze::Qz265EncoderObject> enc(new qze::Qz265EncoderObject());
  std::unique_ptr<qze::FrameEncCtx> frame(new qze::FrameEncCtx());
  enc->memoryManager = mm;
  enc->params.picMaxWidth = kW;
  enc->params.picMaxHeight = kH;
  enc->params.enableSceneCutIntra = 0;
  enc->maxCtuCols = (kW + 63) / 64;
  enc->maxCtuRows = (kH + 63) / 64;
  enc->maxCtuCount = enc->maxCtuCols * enc->maxCtuRows;
  qze::H265E_SetPictureSize(enc.get(), kW, kH);
  enc->tools.effectiveQualitySet = qualitySet;
  // Set 2 has no screen-content tools: only the texture measure runs.
  enc->tools.paletteOn = qualitySet >= 3 ? 1 : 0;
  enc->tools.sccCurPicRefOn = qualitySet >= 3 ? 1 : 0;
  frame->enc = enc.get();
  frame->isCu16Static = static_cast<uint8_t*>(qze::EncAlloc(enc.get(), enc->maxCtuCount * 16 + 3, "IsCu16Static"));
  if (frame->isCu16Static == nullptr || qze::MallocForPreProcess(enc.get()) != 0) {
    state.SkipWithError("buffers failed");
    qze::QZE_FreeMemory(mm, nullptr);
    return;
  }
  qze_testing::Yuv420 pics[2] = {qze_testing::MakeDesktop(kW, kH, 4, 17), qze_testing::MakeDesktop(kW, kH, 4, 17)};
  qze_testing::FillRect(&pics[1], 600, 300, 640, 400, 230, 128, 128);
  if (scroll) {
    const qze_testing::Yuv420 doc = qze_testing::ScreenSession::MakeDocument(kW, kH + 6);
    for (int k = 0; k < 2; ++k) {
      std::memcpy(pics[k].y.data(), &doc.y[static_cast<size_t>(6 * k) * kW], pics[k].y.size());
      std::memset(pics[k].u.data(), 128, pics[k].u.size());
      std::memset(pics[k].v.data(), 128, pics[k].v.size());
    }
  }
  qze::EncFrameBuffer input{};
  frame->encFrame = &input;
  int64_t n = 0;
  for (auto _ : state) {
    const qze_testing::Yuv420& p = pics[n & 1];
    input.origin[0] = p.y.data();
    input.origin[1] = p.u.data();
    input.origin[2] = p.v.data();
    input.stride[0] = kW;
    input.stride[1] = input.stride[2] = kW / 2;
    frame->frameType = (intra || n == 0) ? qze::kFrameIdr : qze::kFrameP;
    frame->poc = static_cast<int32_t>(n);
    frame->prevPts = frame->pts;
    frame->pts = n * 3000;
    qze::PreProcessingAndBlockClassificationToCurFrame(enc.get(), frame.get());
    std::memset(frame->isCu16Static, 1, static_cast<size_t>(enc->maxCtuCount) * 16 + 3);
    benchmark::DoNotOptimize(enc->preState->changedBlockRatio);
    ++n;
  }
  state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  qze::QZE_FreeMemory(mm, nullptr);
}
BENCHMARK(BM_ChangeAnalysis1080p)
    ->ArgNames({"qualitySet", "intra", "scroll"})
    ->Args({2, 0, 0})
    ->Args({3, 0, 0})
    ->Args({4, 0, 0})
    ->Args({3, 1, 0})
    ->Args({4, 1, 0})
    ->Args({4, 0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
