// The video engine's entry points as the timed wrappers reach them: one
// table, filled by field name. Until the video engine lands the default
// table answers -1 (not available) from every entry, except the forced
// hardware switches, which do nothing on this platform and answer 0. Tests
// install a table of their own.
#ifndef MEDIA_SESSION_OXE_VIDEO_PENDING_H
#define MEDIA_SESSION_OXE_VIDEO_PENDING_H

#include <cstdint>

#include "media/api/rtc_media_qel.h"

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
};

// The table in use (never null).
const OxeVideoEngineApi* OxeVideoEngine();
const OxeVideoEngineApi* OxeVideoDefaultEngine();
// Null restores the default table.
void OxeVideoSetEngineForTesting(const OxeVideoEngineApi* api);

#endif  // MEDIA_SESSION_OXE_VIDEO_PENDING_H
