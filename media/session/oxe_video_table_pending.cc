// The entries of the engine table whose engine functions are not built yet:
// one list, here. When the engine offers a function, its entry in
// oxe_video_table.cc points at it and its stand-in below goes.
//
// What a session sees meanwhile:
// - setters on the way a video stream opens (the H.264/H.265 coding
//   parameters, the encoder's report intervals, the render parameters)
//   answer 0: the engine keeps its own defaults (High profile
//   with CABAC for H.264; the render's own display, rotation and frame
//   rate), with which the stream runs; a -1 there would abort the open;
// - the optimal render mode answers 21, what the engine answers on a system
//   without a Metal device (this one);
// - everything else (statistics, long-term reference information, freeze
//   time, post-processing, buffer callbacks, capture process, report and
//   encode parameters, run-time log settings, the storage callback, start
//   image, regions, snapshots, displayed images, extended attributes) answers
//   "not available" (-1), and the caller logs or reports it.
#include "media/session/media_codes.h"
#include "media/session/oxe_video_table.h"

namespace {

// No Metal device on this platform: the engine's answer for that case.
constexpr int32_t kRenderModeWithoutMetal = 21;

// Accepted; the engine's defaults stand.
int32_t KeepDefaultH264(OXE_V_HANDLE, OXE_V_H264_PARAMS*) { return 0; }
int32_t KeepDefaultH265(OXE_V_HANDLE, OXE_V_H265_PARAMS*) { return 0; }
int32_t KeepDefaultEncoderChr(OXE_V_HANDLE, OXE_V_ENC_CHR_PARAMS*) { return 0; }
int32_t KeepDefaultRenderParams(OXE_V_HANDLE, OXE_V_RENDER_PARAMS*) { return 0; }
int32_t RenderModeWithoutMetal() { return kRenderModeWithoutMetal; }

// Not available.
int32_t NoEngineSetParams(OXE_V_INIT_PARAMS*) { return kMediaNotAvailable; }
int32_t NoStorageCallback(void*, OXE_V_STORAGE_CALLBACK) { return kMediaNotAvailable; }
int32_t NoPostProcess(OXE_V_HANDLE, OXE_V_POST_PROCESS_PARAMS*) { return kMediaNotAvailable; }
int32_t NoStartImage(OXE_V_HANDLE, OXE_V_IMAGE_FRAME*) { return kMediaNotAvailable; }
int32_t NoHighExtAttribute(OXE_V_HANDLE, uint32_t, void*) { return kMediaNotAvailable; }
int32_t NoRenderStatistics(OXE_V_HANDLE, OXE_V_RENDER_STATISTICS*) { return kMediaNotAvailable; }
int32_t NoD3DCache(uint32_t) { return kMediaNotAvailable; }
int32_t NoCaptureEncodeParams(OXE_V_HANDLE, OXE_V_CAPTURE_ENCODE_PARAMS*) {
  return kMediaNotAvailable;
}
int32_t NoEncoderStatistics(OXE_V_HANDLE, uint32_t, OXE_V_ENC_STATISTICS*) {
  return kMediaNotAvailable;
}
int32_t NoBufPtrCallback(OXE_V_HANDLE, uint64_t, OXE_V_GET_BUF_PTR_CALLBACK) {
  return kMediaNotAvailable;
}
int32_t NoSetRegion(OXE_V_HANDLE, uint32_t, uint32_t, uint32_t, uint32_t) {
  return kMediaNotAvailable;
}
int32_t NoGetRegion(OXE_V_HANDLE, uint32_t*, uint32_t*, float*) { return kMediaNotAvailable; }
int32_t NoRenderGetParams(OXE_V_HANDLE, OXE_V_RENDER_PARAMS*) { return kMediaNotAvailable; }
int32_t NoDisplayImage(OXE_V_HANDLE, OXE_V_IMAGE_FRAME*) { return kMediaNotAvailable; }
int32_t NoSnapshot(OXE_V_HANDLE, OXE_V_IMAGE_FRAME*) { return kMediaNotAvailable; }
int32_t NoCaptureChr(OXE_V_HANDLE, OXE_V_CAPTURE_CHR_PARAMS*) { return kMediaNotAvailable; }
int32_t NoCaptureProcess(OXE_V_HANDLE, OXE_V_CAPTURE_PROCESS_PARAMS*) {
  return kMediaNotAvailable;
}
int32_t NoGetH264Params(OXE_V_HANDLE, OXE_V_H264_PARAMS*) { return kMediaNotAvailable; }
int32_t NoLtrfInfo(OXE_V_HANDLE, uint64_t, uint32_t) { return kMediaNotAvailable; }
int32_t NoDecoderStatistics(OXE_V_HANDLE, uint32_t, OxeDecChrStatistics*) {
  return kMediaNotAvailable;
}
int32_t NoFreezeTime(OXE_V_HANDLE, uint32_t) { return kMediaNotAvailable; }

}  // namespace

void OxeVideoFillPendingEntries(OxeVideoEngineApi* table) {
  table->Encoder_SetH264Params = KeepDefaultH264;
  table->Encoder_SetH265Params = KeepDefaultH265;
  table->Encoder_SetChrParams = KeepDefaultEncoderChr;
  table->Render_SetParams = KeepDefaultRenderParams;
  table->Render_GetOptimalMode = RenderModeWithoutMetal;

  table->Engine_SetParams = NoEngineSetParams;
  table->Engine_SetStorageCallback = NoStorageCallback;
  table->Decoder_SetPostProcessParams = NoPostProcess;
  table->Render_SetStartImage = NoStartImage;
  table->Render_SetHighExtAttribute = NoHighExtAttribute;
  table->Render_GetRenderStatistics = NoRenderStatistics;
  table->Render_SetD3DCacheDeviceNum = NoD3DCache;
  table->Capture_SetEncodeParams = NoCaptureEncodeParams;
  table->Encoder_GetStatistics = NoEncoderStatistics;
  table->Decoder_SetBufPtrCallback = NoBufPtrCallback;
  table->Render_SetRegion = NoSetRegion;
  table->Render_GetRegion = NoGetRegion;
  table->Render_GetParams = NoRenderGetParams;
  table->Render_DisplayImage = NoDisplayImage;
  table->Render_GetSnapshot = NoSnapshot;
  table->Capture_SetChrParams = NoCaptureChr;
  table->Capture_SetProcessParams = NoCaptureProcess;
  table->Encoder_GetH264Params = NoGetH264Params;
  table->Encoder_SetLtrfInfo = NoLtrfInfo;
  table->Decoder_GetStatistics = NoDecoderStatistics;
  table->Decoder_EnableCaculateFreezeTime = NoFreezeTime;
}
