// The hand-over of an assembled video frame to the decoder, per frame: the
// network layer's frame callback on a receive track's glue, the engine
// frame record, the decoder wrapper's frame-skip decision and the engine
// entry (a fake engine that only counts). Plain streams, streams placed in
// a combined render (the extended entry with the frame's place), and the
// half-rate skip mode. Nothing is allocated after warm-up
// (rtc_video_trox_down_stream_test.cc counts it).
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "media/session/oxe_video_table.h"
#include "media/video/rtc_video_decoder.h"
#include "media/video/rtc_video_trox_down_stream.h"

namespace {

uint64_t g_engineFrames = 0;
int g_handle = 0;

int32_t CreateEx(OXE_V_HANDLE* handle, OXE_V_DEC_CREATE_EX_PARAMS*) {
  *handle = &g_handle;
  return 0;
}
int32_t Input(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME*) {
  ++g_engineFrames;
  return 0;
}
int32_t InputEx(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME*, OXE_V_DEC_FRAME_EXT_INFO*) {
  ++g_engineFrames;
  return 0;
}

// range(0): 0 plain, 1 combined, 2 skip every other non-key frame.
void BM_FrameToDecoder(benchmark::State& state) {
  OxeVideoEngineApi api = *OxeVideoDefaultEngine();
  api.Decoder_Create_Ex = CreateEx;
  api.Decoder_InputData = Input;
  api.Decoder_InputData_Ex = InputEx;
  OxeVideoSetEngineForTesting(&api);
  CRTCVideoDecoder* decoder = CRTCVideoDecoder::CreateDecoder(state.range(0) == 1 ? 1 : 0, 7);
  RtcVideoStreamPlace combine = {};
  combine.isCombine = state.range(0) == 1 ? 1 : 0;
  decoder->SetCombineInfo(combine);
  decoder->SetDropMode(state.range(0) == 2 ? kRtcDecoderDropHalf : 0);
  CRTCVideoTroxDownStream glue(nullptr, nullptr);
  glue.ConnectDecoder(decoder);
  std::vector<uint8_t> payload(6000, 0x11);
  Lumora::LmrProcessedFrame frame;
  frame.data = payload.data();
  frame.length = static_cast<uint32_t>(payload.size());
  uint32_t i = 0;
  g_engineFrames = 0;
  for (auto _ : state) {
    frame.frameType = (i % 60 == 0) ? Lumora::LMR_FRAME_KEY : Lumora::LMR_FRAME_NON_KEY_1;
    frame.timestamp = i * 3000;
    glue.OnProcessedData(frame);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["engine_share"] =
      benchmark::Counter(static_cast<double>(g_engineFrames) / static_cast<double>(i > 0 ? i : 1));
  delete decoder;
  OxeVideoSetEngineForTesting(nullptr);
}

}  // namespace

BENCHMARK(BM_FrameToDecoder)->Arg(0)->Arg(1)->Arg(2);
