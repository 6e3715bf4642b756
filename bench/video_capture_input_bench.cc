// One application frame through an external capture (the per-frame path of
// a session fed by the application) against an engine that only counts. The
// figure is the capture's own cost per frame; the engine's copy and encode
// come on top.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "media/session/oxe_video_table.h"
#include "media/video/rtc_video_capture.h"

namespace {

uint64_t g_frames = 0;
int32_t CountInput(OXE_V_HANDLE, OXE_V_EXTERNAL_FRAME* frame) {
  g_frames += frame->uiDataLen != 0 ? 1 : 0;
  return 0;
}
int32_t Create(OXE_V_HANDLE* handle, OXE_V_CAMERA_INFO*, OXE_V_CAMERA_TYPE) {
  *handle = reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(1));
  return 0;
}
int32_t Ok(OXE_V_HANDLE) { return 0; }
int32_t Params(OXE_V_HANDLE, OXE_V_CAPTURE_PARAMS*) { return 0; }
int32_t Msg(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) { return 0; }

void BM_CaptureExternalFrame(benchmark::State& state) {
  OxeVideoEngineApi api = *OxeVideoDefaultEngine();
  api.Capture_Create = Create;
  api.Capture_Start = Ok;
  api.Capture_Stop = Ok;
  api.Capture_Delete = Ok;
  api.Capture_GetParams = Params;
  api.Capture_SetParams = Params;
  api.Capture_InputData = CountInput;
  api.Engine_SetMsgCallback = Msg;
  OxeVideoSetEngineForTesting(&api);
  {
    CRTCVideoCapture capture;
    RtcCaptureInfo info = {};
    info.uiCaptureType = kRtcCaptureTypeExternal;
    info.usMaxFrameRate = 30;
    capture.SetCaptureInfo(&info);
    capture.EnableCapture();
    static uint8_t pixels[1280 * 720 * 3 / 2];
    OXE_V_EXTERNAL_FRAME frame = {};
    frame.eVideoFormat = kRtcVideoTypeI420;
    frame.uiWidth = 1280;
    frame.uiHeight = 720;
    frame.pData = pixels;
    frame.uiDataLen = sizeof(pixels);
    capture.InputExternData(&frame);
    audio_bench::MallocScope mallocs;
    for (auto _ : state) {
      benchmark::DoNotOptimize(capture.InputExternData(&frame));
    }
    audio_bench::ReportPerPacket(state, mallocs);
    capture.DisableCapture();
  }
  OxeVideoSetEngineForTesting(nullptr);
}
BENCHMARK(BM_CaptureExternalFrame);

}  // namespace
