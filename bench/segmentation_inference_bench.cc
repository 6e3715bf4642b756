// One person-segmentation inference of a 192x192 picture per captured
// frame, on the inference stand-in (OpenCV's DNN module on one CPU thread):
// a software figure, not the device's GPU. Two generated models: the tests'
// small graph (1x1 convolutions and two recurrent feature pairs), and one
// with two 8-channel 3x3 convolutions in front of the mask, closer to the
// work of a small segmentation network's first layers.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/testing/temp_dir.h"
#include "video_engine/video_processing/background_segment_apple.h"
#include "video_engine/video_processing/mnn_manager_apple.h"
#include "video_engine/video_processing/testing/onnx_test_model.h"

namespace {

void RunInference(benchmark::State& state, int conv_layers) {
  rtc_testing::TempDir dir("seg_bench");
  onnx_test_model::ModelOptions options;
  options.conv_layers = conv_layers;
  const std::string path = dir.File("segment_model.onnx");
  onnx_test_model::WriteFile(path, onnx_test_model::BuildModel(options));
  if (oxe_engine::LoadSegResources(path.c_str(), dir.path().c_str(),
                                   oxe_engine::kSegModeCpuOnly) != 0) {
    state.SkipWithError("model not loaded");
    return;
  }
  oxe_engine::BackgroundSegmentApple seg;
  seg.Init();
  std::vector<uint8_t> input(oxe_engine::kSegInputBytes);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * 31);
  for (auto _ : state) {
    const float* masks = nullptr;
    benchmark::DoNotOptimize(seg.Process(input.data(), input.size(), &masks, nullptr, nullptr));
    benchmark::DoNotOptimize(masks);
  }
  oxe_engine::UnloadSegResources();
}

void BM_SegmentationTestModel(benchmark::State& state) { RunInference(state, 0); }
void BM_SegmentationConvModel(benchmark::State& state) { RunInference(state, 2); }

BENCHMARK(BM_SegmentationTestModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentationConvModel)->Unit(benchmark::kMillisecond);

}  // namespace
