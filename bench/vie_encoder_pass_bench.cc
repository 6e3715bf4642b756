// The encoder object's two passes of a picture, each with the
// application's receivers registered and doing nothing: on the frame's
// thread a 640x360 I420 picture handed to DeliverFrame (the pause check,
// the pre-processing at the send size, the input hook; no send codec is
// started, so the coding module takes nothing), and on the encoding thread
// one 1200-byte encoded picture handed to SendData (the output hook, then
// the data callback). The figures are what the encoder object adds per
// picture around the application's functions; mallocs per picture are
// reported too (they must stay 0).
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "platform/os/step_clock.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_coding/codec_list.h"
#include "video_engine/video_coding/encoded_image.h"
#include "video_engine/video_coding/generic_encoder.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_engine/data_hook_impl.h"
#include "video_engine/video_engine/vie_encoder.h"

namespace {

using namespace oxe_engine;

constexpr uint32_t kW = 640;
constexpr uint32_t kH = 360;

uint64_t g_calls = 0;
void CountHook(void*, int32_t, void*) { ++g_calls; }
void CountData(void*, EncodedDataCallbackRecord*) { ++g_calls; }

VideoCodec SendCodec() {
  VideoCodec codec;
  VCMCodecList::Codec(0, &codec);
  codec.codecType = kVideoCodecH264;
  codec.plType = 96;
  codec.width = kW;
  codec.height = kH;
  codec.maxFramerate = 30;
  codec.startBitrate = 800;
  codec.maxBitrate = 800;
  codec.keyInterval = 30;
  return codec;
}

// One picture's pass after a warm-up one, timed and its allocations
// counted.
template <typename OnePicture>
void MeasurePictures(benchmark::State& state, OnePicture& one) {
  one();
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    one();
    benchmark::DoNotOptimize(g_calls);
  }
  audio_bench::ReportPerPacket(state, mallocs);
}

void BM_PictureIntoTheEncoder(benchmark::State& state) {
  platform::os::ManualClock clock(1000000000);
  ViEEncoder encoder(1, 0, 2, nullptr, &clock);
  DataHookImpl hook(&encoder, &CountHook, 2, nullptr);
  encoder.RegisterEncInputDataHook(&hook);
  if (encoder.SetEncoder(SendCodec(), 0) != 0) {
    state.SkipWithError("the send codec was refused");
    return;
  }
  std::vector<uint8_t> picture(kW * kH * 3 / 2, 0x80);
  VideoFrame frame;
  VideoFrame extra;
  frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size()));
  frame.width = kW;
  frame.height = kH;
  frame.rawType = kRawTypeI420;
  int32_t motion = 0;
  auto one = [&] {
    clock.AdvanceMs(33);
    frame.renderTimeMs = clock.NowMs();
    encoder.DeliverFrame(4097, frame, extra, 0, 0, &motion);
  };
  MeasurePictures(state, one);
  encoder.DeregisterEncInputDataHook();
}
BENCHMARK(BM_PictureIntoTheEncoder);

void BM_EncodedPictureToTheApplication(benchmark::State& state) {
  platform::os::ManualClock clock(1000000000);
  ViEEncoder encoder(1, 0, 2, nullptr, &clock);
  DataHookImpl hook(&encoder, &CountHook, 3, nullptr);
  encoder.RegisterEncOutputDataHook(&hook);
  encoder.SetDataCallBack(nullptr, &CountData);
  std::vector<uint8_t> payload(1200, 0);
  EncodedFrameInfo info;
  info.frameType = kEngineFrameDelta;
  info.width = kW;
  info.height = kH;
  auto one = [&] {
    info.length = static_cast<int32_t>(payload.size());
    encoder.SendData(payload.data(), static_cast<uint32_t>(payload.size()), &info);
  };
  MeasurePictures(state, one);
  encoder.SetDataCallBack(nullptr, nullptr);
  encoder.DeregisterEncOutputDataHook();
}
BENCHMARK(BM_EncodedPictureToTheApplication);

}  // namespace
