// The video engine's functions, exported a second time with the suffix
// _QEL so the application may drive the engine directly beside the media
// sessions. Each wrapper takes the engine function's arguments unchanged and
// returns its result unchanged. The timed ones measure the engine call on the
// time-taken watchdog (manager 0): a call of 2,000 ms or more reaches the
// application as event 1031 with the 2,328-byte watchdog report.
//
// The engine's records are opaque here; their layouts are the video engine's.
// Until the video engine lands every engine call answers -1 (not available).
//
// Calling back from inside the engine's callbacks (below): the engine's
// rule, stated at the top of its header (video_engine/engine/
// oxe_video_engine.h), holds for the _QEL functions too, and the MEDIA_
// functions may be called there as from the media layer's own callbacks.
// In short: any function may be called and none waits for a callback
// running on another thread; a stop, removal, deletion or callback
// replacement takes effect at once and answers 0, nothing more of what it
// ended arrives once it returned (save the callback the caller is in and
// one already running elsewhere), and the deletion completes on the
// engine's own thread once those have returned; OXE_V_Engine_Init_QEL and
// OXE_V_Engine_Exit_QEL answer OXE_V_ERR_IN_CALLBACK (0xF00011) and
// MEDIA_Uninit MEDIA_ERR_IN_CALLBACK, changing nothing. Outside callbacks
// a stop, removal, deletion or replacement returns only once no callback
// of what it ended runs on any thread. The whole rule: media/README.md
// ("Calling the layer from its callbacks").
#ifndef MEDIA_API_RTC_MEDIA_QEL_H
#define MEDIA_API_RTC_MEDIA_QEL_H

#include <stdint.h>

#include "platform/rtc_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* OXE_V_HANDLE;
typedef int32_t tBOOL;
typedef int32_t OXE_V_CAMERA_TYPE;
typedef int32_t OXE_V_RENDER_MODE;

typedef struct tagOXE_V_INIT_PARAMS OXE_V_INIT_PARAMS;
typedef struct tagOXE_V_CAMERA_INFO OXE_V_CAMERA_INFO;
typedef struct tagOXE_V_CODEC_CAPABILITY OXE_V_CODEC_CAPABILITY;
typedef struct tagOXE_V_ENCODRCREATE_EX_PARAMS OXE_V_ENCODRCREATE_EX_PARAMS;
typedef struct tagOXE_V_ENC_PARAMS OXE_V_ENC_PARAMS;
typedef struct tagOXE_V_ARS_PARAMS OXE_V_ARS_PARAMS;
typedef struct tagOXE_V_H264_PARAMS OXE_V_H264_PARAMS;
typedef struct tagOXE_V_H265_PARAMS OXE_V_H265_PARAMS;
typedef struct tagOXE_V_PRE_PROCESS_PARAMS OXE_V_PRE_PROCESS_PARAMS;
typedef struct tagOXE_V_DEC_PARAMS OXE_V_DEC_PARAMS;
typedef struct tagOXE_V_POST_PROCESS_PARAMS OXE_V_POST_PROCESS_PARAMS;
typedef struct tagOXE_V_RENDERCREATE_EX_PARAMS OXE_V_RENDERCREATE_EX_PARAMS;
typedef struct tagOXE_V_RENDER_PARAMS OXE_V_RENDER_PARAMS;
typedef struct tagOXE_V_CAPTURE_PARAMS OXE_V_CAPTURE_PARAMS;
typedef struct tagOXE_V_EXTERNAL_FRAME OXE_V_EXTERNAL_FRAME;
typedef struct tagOXE_V_CAPABILITY OXE_V_CAPABILITY;
typedef struct tagOXE_V_CAPTURE_ENCODE_PARAMS OXE_V_CAPTURE_ENCODE_PARAMS;
typedef struct tagOXE_V_QM_PARAMS OXE_V_QM_PARAMS;
typedef struct tagOXE_V_ENC_STATISTICS OXE_V_ENC_STATISTICS;
typedef struct tagOXE_V_ENC_CHR_PARAMS OXE_V_ENC_CHR_PARAMS;
typedef struct tagOXE_V_IMAGE_FRAME OXE_V_IMAGE_FRAME;

// The engine's message callback (user value, message type, payload words);
// the engine ignores its result. Inside it: the rule above. A capture
// deleted from its own failure notice (the camera unplugged) answers 0 at
// once, no further notice of it comes, and its deletion completes once the
// notice has returned; the same for a render deleted, or its stream
// removed, from its size message.
typedef int32_t (*OXE_V_MSG_CALLBACK)(uint64_t user, uint32_t msgType, void* payload);
// A data hook (user value, length or kind word, data record). Inside it:
// the rule above. A decoder's hooks run inside the caller's
// OXE_V_Decoder_InputData_QEL for a software decoder: there
// OXE_V_Decoder_Stop_QEL then OXE_V_Decoder_Start_QEL of the own channel
// work, as does OXE_V_Decoder_Delete_QEL (completed once the input call
// has returned), and the decoder calls that need the decoder family to themselves
// (Create, SetParams, SetPostProcessParams, SetBufPtrCallback) answer
// OXE_V_ERR_IN_CALLBACK.
typedef int32_t (*OXE_V_DATA_HOOK_CALLBACK)(uint64_t user, uint64_t kind, void* data);
// The decoder's output-buffer supplier (user value, request) -> buffer,
// on the decoding thread; inside it the same as inside a decoder's hook.
typedef void* (*OXE_V_GET_BUF_PTR_CALLBACK)(uint64_t user, void* request);

RTC_EXPORT int32_t OXE_V_Engine_Init_QEL(OXE_V_INIT_PARAMS* p0);
RTC_EXPORT int32_t OXE_V_Engine_GetCameraCount_QEL(uint32_t* p0);
RTC_EXPORT int32_t OXE_V_Engine_EnumCamera_QEL(uint32_t p0, OXE_V_CAMERA_INFO* p1);
RTC_EXPORT int32_t OXE_V_Engine_GetCodecCount_QEL(uint32_t* p0);
RTC_EXPORT int32_t OXE_V_Engine_EnumCodec_QEL(uint32_t p0, OXE_V_CODEC_CAPABILITY* p1);
RTC_EXPORT int32_t OXE_V_Capture_Create_QEL(OXE_V_HANDLE* p0, OXE_V_CAMERA_INFO* p1, OXE_V_CAMERA_TYPE p2);
RTC_EXPORT int32_t OXE_V_Capture_Delete_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Capture_Start_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Capture_Stop_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Encoder_Create_QEL(OXE_V_HANDLE* p0);
RTC_EXPORT int32_t OXE_V_Encoder_CreateEx_QEL(OXE_V_HANDLE* p0, OXE_V_ENCODRCREATE_EX_PARAMS* p1);
RTC_EXPORT int32_t OXE_V_Encoder_Delete_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Encoder_Start_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Encoder_Stop_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Encoder_SetParams_QEL(OXE_V_HANDLE p0, OXE_V_ENC_PARAMS* p1);
RTC_EXPORT int32_t OXE_V_Encoder_SetArsParams_QEL(OXE_V_HANDLE p0, tBOOL p1, OXE_V_ARS_PARAMS* p2);
RTC_EXPORT int32_t OXE_V_Encoder_GetArsParams_QEL(OXE_V_HANDLE p0, tBOOL* p1, OXE_V_ARS_PARAMS* p2);
RTC_EXPORT int32_t OXE_V_Encoder_SetH264Params_QEL(OXE_V_HANDLE p0, OXE_V_H264_PARAMS* p1);
RTC_EXPORT int32_t OXE_V_Encoder_SetH265Params_QEL(OXE_V_HANDLE p0, OXE_V_H265_PARAMS* p1);
RTC_EXPORT int32_t OXE_V_Encoder_SetPreProcessParams_QEL(OXE_V_HANDLE p0, OXE_V_PRE_PROCESS_PARAMS* p1);
RTC_EXPORT int32_t OXE_V_Decoder_Create_QEL(OXE_V_HANDLE* p0);
RTC_EXPORT int32_t OXE_V_Decoder_Delete_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Decoder_Start_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Decoder_Stop_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Decoder_SetParams_QEL(OXE_V_HANDLE p0, OXE_V_DEC_PARAMS* p1);
RTC_EXPORT int32_t OXE_V_Decoder_SetPostProcessParams_QEL(OXE_V_HANDLE p0, OXE_V_POST_PROCESS_PARAMS* p1);
RTC_EXPORT int32_t OXE_V_Render_Create_QEL(OXE_V_HANDLE* p0, void* p1, OXE_V_RENDER_MODE p2);
RTC_EXPORT int32_t OXE_V_Render_CreateEx_QEL(OXE_V_HANDLE* p0, void* p1, OXE_V_RENDER_MODE p2, OXE_V_RENDERCREATE_EX_PARAMS* p3);
RTC_EXPORT int32_t OXE_V_Render_Delete_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Render_AddStream_QEL(OXE_V_HANDLE p0, OXE_V_HANDLE p1);
RTC_EXPORT int32_t OXE_V_Render_RemoveStream_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Render_Start_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Render_Stop_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Render_SetParams_QEL(OXE_V_HANDLE p0, OXE_V_RENDER_PARAMS* p1);
RTC_EXPORT int32_t OXE_V_Capture_SetParams_QEL(OXE_V_HANDLE p0, OXE_V_CAPTURE_PARAMS* p1);
RTC_EXPORT int32_t OXE_V_Capture_Connect_QEL(OXE_V_HANDLE p0, OXE_V_HANDLE p1);
RTC_EXPORT int32_t OXE_V_Capture_Disconnect_QEL(OXE_V_HANDLE p0, OXE_V_HANDLE p1);
RTC_EXPORT int32_t OXE_V_Capture_InputData_QEL(OXE_V_HANDLE p0, OXE_V_EXTERNAL_FRAME* p1);
RTC_EXPORT int32_t OXE_V_Engine_GetCapabilityCount_QEL(OXE_V_CAMERA_INFO* p0, uint32_t* p1);
RTC_EXPORT int32_t OXE_V_Engine_EnumCapability_QEL(OXE_V_CAMERA_INFO* p0, uint32_t p1, OXE_V_CAPABILITY* p2);
// From inside any callback of the layer: OXE_V_ERR_IN_CALLBACK, nothing
// changed (as OXE_V_Engine_Init_QEL).
RTC_EXPORT int32_t OXE_V_Engine_Exit_QEL(void);
// The engine refuses this on this platform (it is the mobile platform's).
RTC_EXPORT int32_t OXE_V_Engine_SetAndroidObjects_QEL(void* p0);
RTC_EXPORT int32_t OXE_V_Engine_SetMsgCallback_QEL(uint64_t p0, uint32_t p1, OXE_V_HANDLE p2, OXE_V_MSG_CALLBACK p3);
RTC_EXPORT int32_t OXE_V_Engine_SetCameraMode_QEL(int32_t p0);
RTC_EXPORT int32_t OXE_V_Capture_SetEncodeParams_QEL(OXE_V_HANDLE p0, OXE_V_CAPTURE_ENCODE_PARAMS* p1);
RTC_EXPORT int32_t OXE_V_Encoder_SetQulityModeParams_QEL(OXE_V_HANDLE p0, tBOOL p1, OXE_V_QM_PARAMS* p2);
RTC_EXPORT int32_t OXE_V_Encoder_GetStatistics_QEL(OXE_V_HANDLE p0, uint32_t p1, OXE_V_ENC_STATISTICS* p2);
RTC_EXPORT int32_t OXE_V_Encoder_SetChrParams_QEL(OXE_V_HANDLE p0, OXE_V_ENC_CHR_PARAMS* p1);
// Takes no lock of the engine's, as OXE_V_Encoder_SetKeyFrame: never
// beside the encoder's deletion on another thread (the handle check answers
// 0xF00002 only for one already deleted; see the top of oxe_video_engine.h).
RTC_EXPORT int32_t OXE_V_Encoder_SetKeyFrame_QEL(OXE_V_HANDLE p0);
RTC_EXPORT int32_t OXE_V_Decoder_SetBufPtrCallback_QEL(OXE_V_HANDLE p0, uint64_t p1, OXE_V_GET_BUF_PTR_CALLBACK p2);
RTC_EXPORT int32_t OXE_V_Render_SetRegion_QEL(OXE_V_HANDLE p0, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
RTC_EXPORT int32_t OXE_V_Render_GetRegion_QEL(OXE_V_HANDLE p0, uint32_t* p1, uint32_t* p2, float* p3);
RTC_EXPORT int32_t OXE_V_Render_GetParams_QEL(OXE_V_HANDLE p0, OXE_V_RENDER_PARAMS* p1);
RTC_EXPORT int32_t OXE_V_Render_DisplayImage_QEL(OXE_V_HANDLE p0, OXE_V_IMAGE_FRAME* p1);
RTC_EXPORT int32_t OXE_V_Render_GetSnapshot_QEL(OXE_V_HANDLE p0, OXE_V_IMAGE_FRAME* p1);
RTC_EXPORT int32_t OXE_V_DFX_SetHookCallback_QEL(OXE_V_HANDLE p0, uint64_t p1, uint32_t p2, OXE_V_DATA_HOOK_CALLBACK p3);
RTC_EXPORT int32_t OXE_V_Hook_Enable_QEL(void);
// Answers 0 and does nothing.
RTC_EXPORT int32_t OXE_V_Recorder_Stop_QEL(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // MEDIA_API_RTC_MEDIA_QEL_H
