// The screen share's picture paths around the codecs, at 1080p:
// - EncodeFrame: a frame-ring slot described and handed to the engine
//   capture (the engine call itself is a stub, so only the encoder's own
//   work is timed), with the allocations per frame counted;
// - a decoded picture written into a frame-ring slot: the buffer callback
//   hands out the slot's own memory (checked: no copy of the picture) and
//   the output callback describes and commits it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dataconf/screenshare/ss_decoder.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_encoder.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/testing/ss_i420_slot.h"
#include "support/testing/alloc_counter.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr uint32_t kI420Bytes = kWidth * kHeight * 3 / 2;

int32_t Ok1(OXE_V_HANDLE) { return 0; }
int32_t CreateHandle(OXE_V_HANDLE* handle) {
  static int anchor;
  *handle = &anchor;
  return 0;
}

// An engine that accepts everything and codes nothing.
SsQelEngineApi StubEngine() {
  SsQelEngineApi api = SsQelRealEngineApi();
  api.Engine_SetMsgCallback = [](uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) -> int32_t { return 0; };
  api.DFX_SetHookCallback = [](OXE_V_HANDLE, uint64_t, uint32_t, OXE_V_DATA_HOOK_CALLBACK) -> int32_t { return 0; };
  api.Capture_Create = [](OXE_V_HANDLE* h, OXE_V_CAMERA_INFO*, OXE_V_CAMERA_TYPE) { return CreateHandle(h); };
  api.Capture_Delete = Ok1;
  api.Capture_Start = Ok1;
  api.Capture_Stop = Ok1;
  api.Capture_Connect = [](OXE_V_HANDLE, OXE_V_HANDLE) -> int32_t { return 0; };
  api.Capture_Disconnect = [](OXE_V_HANDLE, OXE_V_HANDLE) -> int32_t { return 0; };
  api.Capture_InputData = [](OXE_V_HANDLE, OXE_V_EXTERNAL_FRAME* f) -> int32_t {
    benchmark::DoNotOptimize(f->pData);
    return 0;
  };
  api.Encoder_Create = CreateHandle;
  api.Encoder_Delete = Ok1;
  api.Encoder_Start = Ok1;
  api.Encoder_Stop = Ok1;
  api.Encoder_SetParams = [](OXE_V_HANDLE, OXE_V_ENC_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetQulityModeParams = [](OXE_V_HANDLE, tBOOL, OXE_V_QM_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetChrParams = [](OXE_V_HANDLE, OXE_V_ENC_CHR_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetH264Params = [](OXE_V_HANDLE, OXE_V_H264_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetH265Params = [](OXE_V_HANDLE, OXE_V_H265_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetPreProcessParams = [](OXE_V_HANDLE, OXE_V_PRE_PROCESS_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetArsParams = [](OXE_V_HANDLE, tBOOL, OXE_V_ARS_PARAMS*) -> int32_t { return 0; };
  api.Encoder_GetArsParams = [](OXE_V_HANDLE, tBOOL*, OXE_V_ARS_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetKeyFrame = Ok1;
  api.Decoder_Create = CreateHandle;
  api.Decoder_Delete = Ok1;
  api.Decoder_Start = Ok1;
  api.Decoder_Stop = Ok1;
  api.Decoder_SetParams = [](OXE_V_HANDLE, OXE_V_DEC_PARAMS*) -> int32_t { return 0; };
  api.Decoder_SetPostProcessParams = [](OXE_V_HANDLE, OXE_V_POST_PROCESS_PARAMS*) -> int32_t { return 0; };
  api.Decoder_SetBufPtrCallback = [](OXE_V_HANDLE, uint64_t, OXE_V_GET_BUF_PTR_CALLBACK) -> int32_t { return 0; };
  return api;
}

void BM_EncodeFrameOverhead1080p(benchmark::State& state) {
  static const SsQelEngineApi api = StubEngine();
  SsSetQelEngineApi(&api);
  CSsFrameData ring;
  const SsFrameSlot tmpl = ss_testing::I420Slot(kWidth, kHeight, kI420Bytes);
  ring.InitBuffer(nullptr, nullptr, tmpl, true);
  CSsDispatcher dispatcher(nullptr);
  SsCodecCapability codec{};
  codec.eType = 4;
  codec.ucPT = 125;
  SsEncoderRateInfo rate{2000, kWidth, kHeight, {0, 0}, 4096, 64};
  SsEncoderInitParam param{};
  param.codecDesc = &codec;
  param.rateInfo = &rate;
  param.frameRate = 15;
  SsEncoderCaptureDesc capture{kWidth, kHeight, 15, 0, 0, nullptr};
  CSsEncoderQel encoder;
  if (encoder.Init(&capture, &param, &ring, &dispatcher, 1, 0, 0, 0, 0) != 0) {
    state.SkipWithError("Init failed");
    SsSetQelEngineApi(nullptr);
    return;
  }
  std::vector<uint8_t> pixels(kI420Bytes, 0x80);
  SsFrameSlot frame = tmpl;
  frame.pBuffer = pixels.data();
  encoder.EncodeFrame(&frame, 0, 0, 0);  // warm-up
  size_t allocations = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    benchmark::DoNotOptimize(encoder.EncodeFrame(&frame, 0, 0, 0));
    allocations += scope.Count();
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  encoder.Uninit();
  SsSetQelEngineApi(nullptr);
}
BENCHMARK(BM_EncodeFrameOverhead1080p);

void BM_DecodedPictureIntoRingSlot1080p(benchmark::State& state) {
  CSsFrameData ring;
  const SsFrameSlot tmpl = ss_testing::I420Slot(kWidth, kHeight, kI420Bytes);
  ring.InitBuffer(nullptr, nullptr, tmpl, false);
  CSsDecoderQel decoder;
  QELPARAM* param = decoder.GetQelParam();
  param->pFrameData = &ring;
  param->pDecoder = &decoder;
  param->decMaxWidth = kWidth;
  param->decMaxHeight = kHeight;
  const uint64_t user = reinterpret_cast<uintptr_t>(param);
  size_t allocations = 0;
  size_t copies = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    uint32_t size = kI420Bytes;
    uint8_t* buffer = static_cast<uint8_t*>(GetPtrCallbackQel(user, &size));
    // The engine writes here: the slot's own memory, not a staging copy.
    copies += (buffer == nullptr || buffer != param->currentFrameSlot->pBuffer) ? 1 : 0;
    SsQelPicture picture{};
    picture.eVideoFormat = SS_DEC_COLOR_I420;
    picture.uiWidth = kWidth;
    picture.uiHeight = kHeight;
    picture.pData = buffer;
    picture.uiDataLen = kI420Bytes;
    CSsDecoderQel::DecoderOutputDataCallbackQel(user, 1, &picture);
    SsFrameSlot* shown = ring.GetFrameToHandle();
    if (shown != nullptr) ring.SetFrameHandled(shown);
    allocations += scope.Count();
  }
  state.counters["allocs_per_picture"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["picture_copies"] = static_cast<double>(copies);
}
BENCHMARK(BM_DecodedPictureIntoRingSlot1080p);

}  // namespace
