// The video engine's entry points as the media layer reaches them: one
// table of function pointers, filled by field name. The default table
// points at the engine's own OXE_V_ functions, so the timed wrappers and the
// session's video objects drive the real engine. Tests install a table of
// their own to watch or refuse engine calls.
//
// The engine-level entries that loading and unloading the engine need
// (exit, message and storage callbacks, parameters, configuration text,
// algorithm queries, external codec engines) are in the table too; the
// records the engine already defines come from its header.
#ifndef MEDIA_SESSION_OXE_VIDEO_TABLE_H
#define MEDIA_SESSION_OXE_VIDEO_TABLE_H

#include <cstdint>

#include "media/api/rtc_media_qel.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_records.h"

struct OxeVideoEngineApi {
  int32_t (*Engine_Init)(OXE_V_INIT_PARAMS* p0);
  int32_t (*Engine_GetCameraCount)(uint32_t* p0);
  int32_t (*Engine_EnumCamera)(uint32_t p0, OXE_V_CAMERA_INFO* p1);
  int32_t (*Engine_GetCodecCount)(uint32_t* p0);
  int32_t (*Engine_EnumCodec)(uint32_t p0, OXE_V_CODEC_CAPABILITY* p1);
  int32_t (*Capture_Create)(OXE_V_HANDLE* p0, OXE_V_CAMERA_INFO* p1, OXE_V_CAMERA_TYPE p2);
  int32_t (*Capture_Delete)(OXE_V_HANDLE p0);
  int32_t (*Capture_Start)(OXE_V_HANDLE p0);
  int32_t (*Capture_Stop)(OXE_V_HANDLE p0);
  int32_t (*Encoder_Create)(OXE_V_HANDLE* p0);
  int32_t (*Encoder_CreateEx)(OXE_V_HANDLE* p0, OXE_V_ENCODRCREATE_EX_PARAMS* p1);
  int32_t (*Encoder_Delete)(OXE_V_HANDLE p0);
  int32_t (*Encoder_Start)(OXE_V_HANDLE p0);
  int32_t (*Encoder_Stop)(OXE_V_HANDLE p0);
  int32_t (*Encoder_SetParams)(OXE_V_HANDLE p0, OXE_V_ENC_PARAMS* p1);
  int32_t (*Encoder_SetArsParams)(OXE_V_HANDLE p0, tBOOL p1, OXE_V_ARS_PARAMS* p2);
  int32_t (*Encoder_GetArsParams)(OXE_V_HANDLE p0, tBOOL* p1, OXE_V_ARS_PARAMS* p2);
  int32_t (*Encoder_SetH264Params)(OXE_V_HANDLE p0, OXE_V_H264_PARAMS* p1);
  int32_t (*Encoder_SetH265Params)(OXE_V_HANDLE p0, OXE_V_H265_PARAMS* p1);
  int32_t (*Encoder_SetPreProcessParams)(OXE_V_HANDLE p0, OXE_V_PRE_PROCESS_PARAMS* p1);
  int32_t (*Decoder_Create)(OXE_V_HANDLE* p0);
  int32_t (*Decoder_Delete)(OXE_V_HANDLE p0);
  int32_t (*Decoder_Start)(OXE_V_HANDLE p0);
  int32_t (*Decoder_Stop)(OXE_V_HANDLE p0);
  int32_t (*Decoder_SetParams)(OXE_V_HANDLE p0, OXE_V_DEC_PARAMS* p1);
  int32_t (*Decoder_SetPostProcessParams)(OXE_V_HANDLE p0, OXE_V_POST_PROCESS_PARAMS* p1);
  int32_t (*Render_Create)(OXE_V_HANDLE* p0, void* p1, OXE_V_RENDER_MODE p2);
  int32_t (*Render_CreateEx)(OXE_V_HANDLE* p0, void* p1, OXE_V_RENDER_MODE p2, OXE_V_RENDERCREATE_EX_PARAMS* p3);
  int32_t (*Render_Delete)(OXE_V_HANDLE p0);
  int32_t (*Render_AddStream)(OXE_V_HANDLE p0, OXE_V_HANDLE p1);
  int32_t (*Render_RemoveStream)(OXE_V_HANDLE p0);
  int32_t (*Render_Start)(OXE_V_HANDLE p0);
  int32_t (*Render_Stop)(OXE_V_HANDLE p0);
  int32_t (*Render_SetParams)(OXE_V_HANDLE p0, OXE_V_RENDER_PARAMS* p1);
  int32_t (*Capture_SetParams)(OXE_V_HANDLE p0, OXE_V_CAPTURE_PARAMS* p1);
  int32_t (*Capture_Connect)(OXE_V_HANDLE p0, OXE_V_HANDLE p1);
  int32_t (*Capture_Disconnect)(OXE_V_HANDLE p0, OXE_V_HANDLE p1);
  int32_t (*Capture_InputData)(OXE_V_HANDLE p0, OXE_V_EXTERNAL_FRAME* p1);
  int32_t (*Engine_GetCapabilityCount)(OXE_V_CAMERA_INFO* p0, uint32_t* p1);
  int32_t (*Engine_EnumCapability)(OXE_V_CAMERA_INFO* p0, uint32_t p1, OXE_V_CAPABILITY* p2);
  int32_t (*Encoder_SetForceHardEncode)(uint32_t on);
  int32_t (*Decoder_SetForceHardDecode)(uint32_t on);
  int32_t (*Engine_Exit)();
  int32_t (*Engine_Exit_Light)();
  int32_t (*Engine_SetParams)(OXE_V_INIT_PARAMS* params);
  int32_t (*Engine_SetOptimalFlowEnable)(int32_t on);
  int32_t (*Engine_SetMsgCallback)(uint64_t user, uint32_t msgType, OXE_V_HANDLE handle,
                                   OXE_V_MSG_CALLBACK callback);
  int32_t (*Engine_SetStorageCallback)(void* user, OXE_V_STORAGE_CALLBACK callback);
  int32_t (*Engine_ExternalConfig)(const char* text, uint32_t length);
  int32_t (*Engine_GetAlgoAbility)(OXE_V_ALGO_ABILITY* ability);
  int32_t (*Engine_GetAlgoInfo)(OXE_V_ALGO_INFO* info);
  int32_t (*Engine_RegisterCodecEngine)(void* engine);
  int32_t (*Engine_UnRegisterCodecEngine)();
  int32_t (*Render_GetOptimalMode)();
  int32_t (*Render_AddStream_Ex)(OXE_V_HANDLE render, OXE_V_HANDLE stream,
                                 OXE_V_RENDER_ADDSTREAM_EX_PARAMS* params);
  int32_t (*Render_SetWindowResolution_Ex)(OXE_V_HANDLE render, OXE_V_RENDER_MERGE_PARAMS* params);
  int32_t (*Render_SetStartImage)(OXE_V_HANDLE render, OXE_V_IMAGE_FRAME* image);
  int32_t (*Render_SetHighExtAttribute)(OXE_V_HANDLE render, uint32_t type, void* param);
  int32_t (*Render_GetRenderStatistics)(OXE_V_HANDLE render, OXE_V_RENDER_STATISTICS* stats);
  int32_t (*Render_SetD3DCacheDeviceNum)(uint32_t number);
  int32_t (*Engine_SetAndroidObjects)(void* objects);
  int32_t (*Engine_SetCameraMode)(int32_t mode);
  int32_t (*Capture_SetEncodeParams)(OXE_V_HANDLE handle, OXE_V_CAPTURE_ENCODE_PARAMS* params);
  int32_t (*Encoder_SetQulityModeParams)(OXE_V_HANDLE handle, tBOOL enable, OXE_V_QM_PARAMS* params);
  int32_t (*Encoder_GetStatistics)(OXE_V_HANDLE handle, uint32_t type, OXE_V_ENC_STATISTICS* stat);
  int32_t (*Encoder_SetChrParams)(OXE_V_HANDLE handle, OXE_V_ENC_CHR_PARAMS* params);
  int32_t (*Encoder_SetKeyFrame)(OXE_V_HANDLE handle);
  int32_t (*Decoder_SetBufPtrCallback)(OXE_V_HANDLE handle, uint64_t user, OXE_V_GET_BUF_PTR_CALLBACK callback);
  int32_t (*Render_SetRegion)(OXE_V_HANDLE handle, uint32_t x, uint32_t y, uint32_t p3, uint32_t p4);
  int32_t (*Render_GetRegion)(OXE_V_HANDLE handle, uint32_t* x, uint32_t* y, float* scale);
  int32_t (*Render_GetParams)(OXE_V_HANDLE handle, OXE_V_RENDER_PARAMS* params);
  int32_t (*Render_DisplayImage)(OXE_V_HANDLE handle, OXE_V_IMAGE_FRAME* frame);
  int32_t (*Render_GetSnapshot)(OXE_V_HANDLE handle, OXE_V_IMAGE_FRAME* frame);
  int32_t (*DFX_SetHookCallback)(OXE_V_HANDLE handle, uint64_t user, uint32_t hookId,
                                 OXE_V_DATA_HOOK_CALLBACK callback);
  int32_t (*Hook_Enable)();
  // Capture
  int32_t (*Capture_GetParams)(OXE_V_HANDLE handle, OXE_V_CAPTURE_PARAMS* params);
  int32_t (*Capture_SetChrParams)(OXE_V_HANDLE handle, OXE_V_CAPTURE_CHR_PARAMS* params);
  int32_t (*Capture_SetProcessParams)(OXE_V_HANDLE handle, OXE_V_CAPTURE_PROCESS_PARAMS* params);
  int32_t (*Capture_GetChrStatistics)(OXE_V_HANDLE handle, OXE_V_CAPTURE_STATISTICS* statistics);
  int32_t (*Engine_GetOrientation)(OXE_V_CAMERA_INFO* camera, int32_t* orientation);
  // Encoder channel controls.
  int32_t (*Encoder_SetDataCallBack)(OXE_V_HANDLE handle, uint64_t user,
                                     OXE_V_ENC_DATA_CALLBACK callback);
  int32_t (*Encoder_GetH264Params)(OXE_V_HANDLE handle, OXE_V_H264_PARAMS* params);
  int32_t (*Encoder_SetLtrfInfo)(OXE_V_HANDLE handle, uint64_t info, uint32_t useFlag);
  int32_t (*Encoder_SetBitrate)(OXE_V_HANDLE handle, uint32_t bitrate);
  int32_t (*Encoder_DropFrame)(OXE_V_HANDLE handle);
  int32_t (*Encoder_InputData)(OXE_V_HANDLE handle, OXE_V_ENC_INPUT_FRAME* frame);
  // Algorithm resources (background processing, super resolution, quality
  // assessment): load from the record's model directories, unload by mask.
  int32_t (*Engine_AlgoInit)(OXE_V_ALGO_INIT_PARAMS* params);
  int32_t (*Engine_AlgoUninit)(uint32_t algoMask);
  // Decoder channels of the receive tracks.
  int32_t (*Decoder_Create_Ex)(OXE_V_HANDLE* handle, OXE_V_DEC_CREATE_EX_PARAMS* params);
  int32_t (*Decoder_GetParams)(OXE_V_HANDLE handle, OXE_V_DEC_PARAMS* params);
  int32_t (*Decoder_InputData)(OXE_V_HANDLE handle, OXE_V_DEC_INPUT_FRAME* frame);
  int32_t (*Decoder_InputData_Ex)(OXE_V_HANDLE handle, OXE_V_DEC_INPUT_FRAME* frame,
                                  OXE_V_DEC_FRAME_EXT_INFO* extInfo);
  int32_t (*Decoder_GetStatistics)(OXE_V_HANDLE handle, uint32_t type,
                                   OxeDecChrStatistics* statistics);
  int32_t (*Decoder_EnableCaculateFreezeTime)(OXE_V_HANDLE handle, uint32_t enable);
  // Encoder and adaptive-rate bit rates apart (the data-conference streams).
  int32_t (*Encoder_SetBitrate_Ext)(OXE_V_HANDLE handle, OXE_V_BITRATE_PARAMS* bitrate);
};

// The table in use (never null). Any thread.
const OxeVideoEngineApi* OxeVideoEngine();
// The table of the engine itself.
const OxeVideoEngineApi* OxeVideoDefaultEngine();
// Installs a test's table (kept by pointer, must outlive its use); null
// restores the default table.
void OxeVideoSetEngineForTesting(const OxeVideoEngineApi* api);

#endif  // MEDIA_SESSION_OXE_VIDEO_TABLE_H
