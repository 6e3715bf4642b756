// The two data paths of the engine's flat interface as a caller meets them:
// OXE_V_Decoder_InputData on a started decoder channel (the frame's two
// shared locks, the scan of the 29-entry table, the interface's channel
// lookup and the channel's entry; an empty frame, so no decoding is
// measured) and OXE_V_Capture_InputData on a started external capture
// channel (the same frame around the capturer's entry, with a 96x96 I420
// picture the capturer takes into its frame slot). Target for what the
// interface adds: under 2 us a call, no allocation after warm-up. The
// allocations per call are counted process-wide (the engine's threads
// included) and reported as mallocs_per_packet, single-threaded runs only.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"

#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_engine.h"

namespace {

struct Channels {
  OXE_V_HANDLE decoder = nullptr;
  OXE_V_HANDLE capture = nullptr;
};

Channels* StartEngine() {
  static Channels channels;
  static bool started = [] {
    OXE_V_INIT_PARAMS params;
    memset(&params, 0, sizeof(params));
    char pattern[] = "/tmp/oxe_channel_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    snprintf(params.szLogDirectory, sizeof(params.szLogDirectory), "%s", dir ? dir : "/tmp");
    params.eLogLevel = 1;
    if (OXE_V_Engine_Init(&params) != 0) return false;
    OXE_V_DEC_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.eCodecType = OXE_V_DECODER_H264_SW;
    p.uiPayloadType = 96;
    p.uiMaxWidth = 640;
    p.uiMaxHeight = 360;
    return OXE_V_Decoder_Create(&channels.decoder) == 0 &&
           OXE_V_Decoder_SetParams(channels.decoder, &p) == 0 &&
           OXE_V_Decoder_Start(channels.decoder) == 0 &&
           OXE_V_Capture_Create(&channels.capture, nullptr, 0) == 0 &&
           OXE_V_Capture_Start(channels.capture) == 0;
  }();
  return started ? &channels : nullptr;
}

void BM_DecoderInputData(benchmark::State& state) {
  Channels* channels = StartEngine();
  if (channels == nullptr) {
    state.SkipWithError("engine did not start");
    return;
  }
  // An access-unit delimiter: a frame the channel hands to its coding
  // module, which holds no picture to decode from it.
  uint8_t delimiter[6] = {0, 0, 0, 1, 9, 0xF0};
  OXE_V_DEC_INPUT_FRAME frame;
  memset(&frame, 0, sizeof(frame));
  frame.pcData = delimiter;
  frame.uiLength = sizeof(delimiter);
  frame.uiFrameType = 1;
  frame.ucFrameFlag = 96;
  if (state.threads() == 1) {
    audio_bench::RunPerPacket(state, "decoder input refused", [&] {
      return OXE_V_Decoder_InputData(channels->decoder, &frame) == 0;
    });
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(OXE_V_Decoder_InputData(channels->decoder, &frame));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecoderInputData)->ThreadRange(1, 4)->UseRealTime();

void BM_CaptureInputData(benchmark::State& state) {
  Channels* channels = StartEngine();
  if (channels == nullptr) {
    state.SkipWithError("engine did not start");
    return;
  }
  std::vector<uint8_t> picture(96 * 96 * 3 / 2, 128);
  OXE_V_EXTERNAL_FRAME frame;
  memset(&frame, 0, sizeof(frame));
  frame.eVideoFormat = 100;
  frame.uiWidth = 96;
  frame.uiHeight = 96;
  frame.pData = picture.data();
  frame.uiDataLen = static_cast<uint32_t>(picture.size());
  audio_bench::RunPerPacket(state, "capture input refused", [&] {
    return OXE_V_Capture_InputData(channels->capture, &frame) == 0;
  });
}
BENCHMARK(BM_CaptureInputData)->UseRealTime();

}  // namespace
