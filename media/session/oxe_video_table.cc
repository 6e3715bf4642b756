#include "media/session/oxe_video_pending.h"

#include <atomic>

#include "media/session/media_codes.h"

namespace {

int32_t MissingEngine_Init(OXE_V_INIT_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingEngine_GetCameraCount(uint32_t*) { return kMediaNotAvailable; }
int32_t MissingEngine_EnumCamera(uint32_t, OXE_V_CAMERA_INFO*) { return kMediaNotAvailable; }
int32_t MissingEngine_GetCodecCount(uint32_t*) { return kMediaNotAvailable; }
int32_t MissingEngine_EnumCodec(uint32_t, OXE_V_CODEC_CAPABILITY*) { return kMediaNotAvailable; }
int32_t MissingCapture_Create(OXE_V_HANDLE*, OXE_V_CAMERA_INFO*, OXE_V_CAMERA_TYPE) { return kMediaNotAvailable; }
int32_t MissingCapture_Delete(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingCapture_Start(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingCapture_Stop(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingEncoder_Create(OXE_V_HANDLE*) { return kMediaNotAvailable; }
int32_t MissingEncoder_CreateEx(OXE_V_HANDLE*, OXE_V_ENCODRCREATE_EX_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingEncoder_Delete(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingEncoder_Start(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingEncoder_Stop(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingEncoder_SetParams(OXE_V_HANDLE, OXE_V_ENC_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingEncoder_SetArsParams(OXE_V_HANDLE, tBOOL, OXE_V_ARS_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingEncoder_GetArsParams(OXE_V_HANDLE, tBOOL*, OXE_V_ARS_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingEncoder_SetH264Params(OXE_V_HANDLE, OXE_V_H264_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingEncoder_SetH265Params(OXE_V_HANDLE, OXE_V_H265_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingEncoder_SetPreProcessParams(OXE_V_HANDLE, OXE_V_PRE_PROCESS_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingDecoder_Create(OXE_V_HANDLE*) { return kMediaNotAvailable; }
int32_t MissingDecoder_Delete(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingDecoder_Start(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingDecoder_Stop(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingDecoder_SetParams(OXE_V_HANDLE, OXE_V_DEC_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingDecoder_SetPostProcessParams(OXE_V_HANDLE, OXE_V_POST_PROCESS_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingRender_Create(OXE_V_HANDLE*, void*, OXE_V_RENDER_MODE) { return kMediaNotAvailable; }
int32_t MissingRender_CreateEx(OXE_V_HANDLE*, void*, OXE_V_RENDER_MODE, OXE_V_RENDERCREATE_EX_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingRender_Delete(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingRender_AddStream(OXE_V_HANDLE, OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingRender_RemoveStream(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingRender_Start(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingRender_Stop(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingRender_SetParams(OXE_V_HANDLE, OXE_V_RENDER_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingCapture_SetParams(OXE_V_HANDLE, OXE_V_CAPTURE_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingCapture_Connect(OXE_V_HANDLE, OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingCapture_Disconnect(OXE_V_HANDLE, OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingCapture_InputData(OXE_V_HANDLE, OXE_V_EXTERNAL_FRAME*) { return kMediaNotAvailable; }
int32_t MissingEngine_GetCapabilityCount(OXE_V_CAMERA_INFO*, uint32_t*) { return kMediaNotAvailable; }
int32_t MissingEngine_EnumCapability(OXE_V_CAMERA_INFO*, uint32_t, OXE_V_CAPABILITY*) { return kMediaNotAvailable; }
int32_t NoForceHardEncode(uint32_t) { return 0; }
int32_t MissingEngine_Exit() { return kMediaNotAvailable; }
int32_t MissingEngine_Exit_Light() { return kMediaNotAvailable; }
int32_t MissingEngine_SetParams(OXE_V_INIT_PARAMS*) { return kMediaNotAvailable; }
// A switch without an engine behind it: nothing to refuse.
int32_t NoOptimalFlow(int32_t) { return 0; }
int32_t MissingEngine_SetMsgCallback(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) {
  return kMediaNotAvailable;
}
int32_t MissingEngine_SetStorageCallback(void*, OXE_V_STORAGE_CALLBACK) { return kMediaNotAvailable; }
int32_t MissingEngine_ExternalConfig(const char*, uint32_t) { return kMediaNotAvailable; }
int32_t MissingEngine_GetAlgoAbility(OXE_V_ALGO_ABILITY*) { return kMediaNotAvailable; }
int32_t MissingEngine_GetAlgoInfo(OXE_V_ALGO_INFO*) { return kMediaNotAvailable; }
int32_t MissingEngine_RegisterCodecEngine(void*) { return kMediaNotAvailable; }
int32_t MissingEngine_UnRegisterCodecEngine() { return kMediaNotAvailable; }
int32_t MissingRender_GetOptimalMode() { return kMediaNotAvailable; }
int32_t NoForceHardDecode(uint32_t) { return 0; }
int32_t MissingRender_AddStream_Ex(OXE_V_HANDLE, OXE_V_HANDLE, OXE_V_RENDER_ADDSTREAM_EX_PARAMS*) {
  return kMediaNotAvailable;
}
int32_t MissingRender_SetWindowResolution_Ex(OXE_V_HANDLE, OXE_V_RENDER_MERGE_PARAMS*) {
  return kMediaNotAvailable;
}
int32_t MissingRender_SetStartImage(OXE_V_HANDLE, OXE_V_IMAGE_FRAME*) { return kMediaNotAvailable; }
int32_t MissingRender_SetHighExtAttribute(OXE_V_HANDLE, uint32_t, void*) { return kMediaNotAvailable; }
int32_t MissingRender_GetRenderStatistics(OXE_V_HANDLE, OXE_V_RENDER_STATISTICS*) {
  return kMediaNotAvailable;
}
int32_t MissingRender_SetD3DCacheDeviceNum(uint32_t) { return kMediaNotAvailable; }
int32_t MissingEngine_SetAndroidObjects(void*) { return kMediaNotAvailable; }
int32_t MissingEngine_SetCameraMode(int32_t) { return kMediaNotAvailable; }
int32_t MissingCapture_SetEncodeParams(OXE_V_HANDLE, OXE_V_CAPTURE_ENCODE_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingEncoder_SetQulityModeParams(OXE_V_HANDLE, tBOOL, OXE_V_QM_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingEncoder_GetStatistics(OXE_V_HANDLE, uint32_t, OXE_V_ENC_STATISTICS*) { return kMediaNotAvailable; }
int32_t MissingEncoder_SetChrParams(OXE_V_HANDLE, OXE_V_ENC_CHR_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingEncoder_SetKeyFrame(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingDecoder_SetBufPtrCallback(OXE_V_HANDLE, uint64_t, OXE_V_GET_BUF_PTR_CALLBACK) {
  return kMediaNotAvailable;
}
int32_t MissingRender_SetRegion(OXE_V_HANDLE, uint32_t, uint32_t, uint32_t, uint32_t) { return kMediaNotAvailable; }
int32_t MissingRender_GetRegion(OXE_V_HANDLE, uint32_t*, uint32_t*, float*) { return kMediaNotAvailable; }
int32_t MissingRender_GetParams(OXE_V_HANDLE, OXE_V_RENDER_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingRender_DisplayImage(OXE_V_HANDLE, OXE_V_IMAGE_FRAME*) { return kMediaNotAvailable; }
int32_t MissingRender_GetSnapshot(OXE_V_HANDLE, OXE_V_IMAGE_FRAME*) { return kMediaNotAvailable; }
int32_t MissingDFX_SetHookCallback(OXE_V_HANDLE, uint64_t, uint32_t, OXE_V_DATA_HOOK_CALLBACK) {
  return kMediaNotAvailable;
}
int32_t MissingHook_Enable() { return kMediaNotAvailable; }
int32_t MissingCapture_GetParams(OXE_V_HANDLE, OXE_V_CAPTURE_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingCapture_SetChrParams(OXE_V_HANDLE, OXE_V_CAPTURE_CHR_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingCapture_SetProcessParams(OXE_V_HANDLE, OXE_V_CAPTURE_PROCESS_PARAMS*) {
  return kMediaNotAvailable;
}
int32_t MissingEngine_GetOrientation(OXE_V_CAMERA_INFO*, int32_t*) { return kMediaNotAvailable; }
int32_t MissingEncoder_SetDataCallBack(OXE_V_HANDLE, uint64_t, OXE_V_ENC_DATA_CALLBACK) {
  return kMediaNotAvailable;
}
int32_t MissingEncoder_GetH264Params(OXE_V_HANDLE, OXE_V_H264_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingEncoder_SetLtrfInfo(OXE_V_HANDLE, uint64_t, uint32_t) { return kMediaNotAvailable; }
int32_t MissingEncoder_SetBitrate(OXE_V_HANDLE, uint32_t) { return kMediaNotAvailable; }
int32_t MissingEncoder_DropFrame(OXE_V_HANDLE) { return kMediaNotAvailable; }
int32_t MissingEncoder_InputData(OXE_V_HANDLE, OXE_V_ENC_INPUT_FRAME*) { return kMediaNotAvailable; }
int32_t MissingEngine_AlgoInit(OXE_V_ALGO_INIT_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingEngine_AlgoUninit(uint32_t) { return kMediaNotAvailable; }
int32_t MissingDecoder_Create_Ex(OXE_V_HANDLE*, OXE_V_DEC_CREATE_EX_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingDecoder_GetParams(OXE_V_HANDLE, OXE_V_DEC_PARAMS*) { return kMediaNotAvailable; }
int32_t MissingDecoder_InputData(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME*) { return kMediaNotAvailable; }
int32_t MissingDecoder_InputData_Ex(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME*, OXE_V_DEC_FRAME_EXT_INFO*) {
  return kMediaNotAvailable;
}
int32_t MissingDecoder_GetStatistics(OXE_V_HANDLE, uint32_t, OxeDecChrStatistics*) { return kMediaNotAvailable; }
int32_t MissingDecoder_EnableCaculateFreezeTime(OXE_V_HANDLE, uint32_t) { return kMediaNotAvailable; }

const OxeVideoEngineApi kDefaultEngine = {
    .Engine_Init = MissingEngine_Init,
    .Engine_GetCameraCount = MissingEngine_GetCameraCount,
    .Engine_EnumCamera = MissingEngine_EnumCamera,
    .Engine_GetCodecCount = MissingEngine_GetCodecCount,
    .Engine_EnumCodec = MissingEngine_EnumCodec,
    .Capture_Create = MissingCapture_Create,
    .Capture_Delete = MissingCapture_Delete,
    .Capture_Start = MissingCapture_Start,
    .Capture_Stop = MissingCapture_Stop,
    .Encoder_Create = MissingEncoder_Create,
    .Encoder_CreateEx = MissingEncoder_CreateEx,
    .Encoder_Delete = MissingEncoder_Delete,
    .Encoder_Start = MissingEncoder_Start,
    .Encoder_Stop = MissingEncoder_Stop,
    .Encoder_SetParams = MissingEncoder_SetParams,
    .Encoder_SetArsParams = MissingEncoder_SetArsParams,
    .Encoder_GetArsParams = MissingEncoder_GetArsParams,
    .Encoder_SetH264Params = MissingEncoder_SetH264Params,
    .Encoder_SetH265Params = MissingEncoder_SetH265Params,
    .Encoder_SetPreProcessParams = MissingEncoder_SetPreProcessParams,
    .Decoder_Create = MissingDecoder_Create,
    .Decoder_Delete = MissingDecoder_Delete,
    .Decoder_Start = MissingDecoder_Start,
    .Decoder_Stop = MissingDecoder_Stop,
    .Decoder_SetParams = MissingDecoder_SetParams,
    .Decoder_SetPostProcessParams = MissingDecoder_SetPostProcessParams,
    .Render_Create = MissingRender_Create,
    .Render_CreateEx = MissingRender_CreateEx,
    .Render_Delete = MissingRender_Delete,
    .Render_AddStream = MissingRender_AddStream,
    .Render_RemoveStream = MissingRender_RemoveStream,
    .Render_Start = MissingRender_Start,
    .Render_Stop = MissingRender_Stop,
    .Render_SetParams = MissingRender_SetParams,
    .Capture_SetParams = MissingCapture_SetParams,
    .Capture_Connect = MissingCapture_Connect,
    .Capture_Disconnect = MissingCapture_Disconnect,
    .Capture_InputData = MissingCapture_InputData,
    .Engine_GetCapabilityCount = MissingEngine_GetCapabilityCount,
    .Engine_EnumCapability = MissingEngine_EnumCapability,
    .Encoder_SetForceHardEncode = NoForceHardEncode,
    .Decoder_SetForceHardDecode = NoForceHardDecode,
    .Engine_Exit = MissingEngine_Exit,
    .Engine_Exit_Light = MissingEngine_Exit_Light,
    .Engine_SetParams = MissingEngine_SetParams,
    .Engine_SetOptimalFlowEnable = NoOptimalFlow,
    .Engine_SetMsgCallback = MissingEngine_SetMsgCallback,
    .Engine_SetStorageCallback = MissingEngine_SetStorageCallback,
    .Engine_ExternalConfig = MissingEngine_ExternalConfig,
    .Engine_GetAlgoAbility = MissingEngine_GetAlgoAbility,
    .Engine_GetAlgoInfo = MissingEngine_GetAlgoInfo,
    .Engine_RegisterCodecEngine = MissingEngine_RegisterCodecEngine,
    .Engine_UnRegisterCodecEngine = MissingEngine_UnRegisterCodecEngine,
    .Render_GetOptimalMode = MissingRender_GetOptimalMode,
    .Render_AddStream_Ex = MissingRender_AddStream_Ex,
    .Render_SetWindowResolution_Ex = MissingRender_SetWindowResolution_Ex,
    .Render_SetStartImage = MissingRender_SetStartImage,
    .Render_SetHighExtAttribute = MissingRender_SetHighExtAttribute,
    .Render_GetRenderStatistics = MissingRender_GetRenderStatistics,
    .Render_SetD3DCacheDeviceNum = MissingRender_SetD3DCacheDeviceNum,
    .Engine_SetAndroidObjects = MissingEngine_SetAndroidObjects,
    .Engine_SetCameraMode = MissingEngine_SetCameraMode,
    .Capture_SetEncodeParams = MissingCapture_SetEncodeParams,
    .Encoder_SetQulityModeParams = MissingEncoder_SetQulityModeParams,
    .Encoder_GetStatistics = MissingEncoder_GetStatistics,
    .Encoder_SetChrParams = MissingEncoder_SetChrParams,
    .Encoder_SetKeyFrame = MissingEncoder_SetKeyFrame,
    .Decoder_SetBufPtrCallback = MissingDecoder_SetBufPtrCallback,
    .Render_SetRegion = MissingRender_SetRegion,
    .Render_GetRegion = MissingRender_GetRegion,
    .Render_GetParams = MissingRender_GetParams,
    .Render_DisplayImage = MissingRender_DisplayImage,
    .Render_GetSnapshot = MissingRender_GetSnapshot,
    .DFX_SetHookCallback = MissingDFX_SetHookCallback,
    .Hook_Enable = MissingHook_Enable,
    .Capture_GetParams = MissingCapture_GetParams,
    .Capture_SetChrParams = MissingCapture_SetChrParams,
    .Capture_SetProcessParams = MissingCapture_SetProcessParams,
    .Engine_GetOrientation = MissingEngine_GetOrientation,
    .Encoder_SetDataCallBack = MissingEncoder_SetDataCallBack,
    .Encoder_GetH264Params = MissingEncoder_GetH264Params,
    .Encoder_SetLtrfInfo = MissingEncoder_SetLtrfInfo,
    .Encoder_SetBitrate = MissingEncoder_SetBitrate,
    .Encoder_DropFrame = MissingEncoder_DropFrame,
    .Encoder_InputData = MissingEncoder_InputData,
    .Engine_AlgoInit = MissingEngine_AlgoInit,
    .Engine_AlgoUninit = MissingEngine_AlgoUninit,
    .Decoder_Create_Ex = MissingDecoder_Create_Ex,
    .Decoder_GetParams = MissingDecoder_GetParams,
    .Decoder_InputData = MissingDecoder_InputData,
    .Decoder_InputData_Ex = MissingDecoder_InputData_Ex,
    .Decoder_GetStatistics = MissingDecoder_GetStatistics,
    .Decoder_EnableCaculateFreezeTime = MissingDecoder_EnableCaculateFreezeTime,
};

std::atomic<const OxeVideoEngineApi*> g_engine{&kDefaultEngine};

}  // namespace

const OxeVideoEngineApi* OxeVideoEngine() { return g_engine.load(); }
const OxeVideoEngineApi* OxeVideoDefaultEngine() { return &kDefaultEngine; }
void OxeVideoSetEngineForTesting(const OxeVideoEngineApi* api) {
  g_engine = api != nullptr ? api : &kDefaultEngine;
}
