// The channel functions of the engine's flat interface: encoder, decoder,
// capture and render channels behind opaque handles. Each answers 0 or a
// code of oxe_video_errors.h (some pass an engine last error through, as
// their entries say in the sources); none throws. What may be called from
// inside the engine's callbacks, and when a stop or deletion made there
// completes: the top of oxe_video_engine.h.
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_CHANNEL_API_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_CHANNEL_API_H

#include <cstdint>

#include "video_engine/engine/oxe_video_records.h"

extern "C" {

// ---- encoder channels ----
int32_t OXE_V_Encoder_Create(OXE_V_HANDLE* phEncHandle);
int32_t OXE_V_Encoder_CreateEx(OXE_V_HANDLE* phEncHandle, OXE_V_ENCODRCREATE_EX_PARAMS* params);
int32_t OXE_V_Encoder_Delete(OXE_V_HANDLE hEncHandle);
int32_t OXE_V_Encoder_Start(OXE_V_HANDLE hEncHandle);
int32_t OXE_V_Encoder_Stop(OXE_V_HANDLE hEncHandle);
int32_t OXE_V_Encoder_SetDataCallBack(OXE_V_HANDLE hEncHandle, uint64_t uiUserID,
                                      OXE_V_ENC_DATA_CALLBACK fxnDataCallback);
// Asks for a key frame next. Takes no lock (network threads call it per
// request): the caller must not delete the encoder while this runs on
// another thread; the handle check answers 0xF00002 only for one already
// deleted (see the top of oxe_video_engine.h).
int32_t OXE_V_Encoder_SetKeyFrame(OXE_V_HANDLE hEncHandle);
int32_t OXE_V_Encoder_SetBitrate(OXE_V_HANDLE hEncHandle, uint32_t bitrate);
// Drops the next frame. Takes no lock, with SetKeyFrame's precondition:
// never beside the encoder's deletion on another thread.
int32_t OXE_V_Encoder_DropFrame(OXE_V_HANDLE hEncHandle);
int32_t OXE_V_Encoder_SetPreProcessParams(OXE_V_HANDLE hEncHandle,
                                          OXE_V_PRE_PROCESS_PARAMS* pstParams);
int32_t OXE_V_Encoder_InputData(OXE_V_HANDLE hEncHandle, OXE_V_ENC_INPUT_FRAME* pstFrame);
int32_t OXE_V_Encoder_SetForceHardEncode(uint32_t on);
int32_t OXE_V_Encoder_SetParams(OXE_V_HANDLE hEncHandle, OXE_V_ENC_PARAMS* pstParams);
int32_t OXE_V_Encoder_SetArsParams(OXE_V_HANDLE hEncHandle, tBOOL bEnable,
                                   OXE_V_ARS_PARAMS* pstParams);
int32_t OXE_V_Encoder_GetArsParams(OXE_V_HANDLE hEncHandle, tBOOL* pbEnable,
                                   OXE_V_ARS_PARAMS* pstParams);

// ---- decoder channels ----
int32_t OXE_V_Decoder_Create(OXE_V_HANDLE* phDecHandle);
int32_t OXE_V_Decoder_Create_Ex(OXE_V_HANDLE* phDecHandle, OXE_V_DEC_CREATE_EX_PARAMS* params);
int32_t OXE_V_Decoder_Delete(OXE_V_HANDLE hDecHandle);
int32_t OXE_V_Decoder_Start(OXE_V_HANDLE hDecHandle);
int32_t OXE_V_Decoder_Stop(OXE_V_HANDLE hDecHandle);
int32_t OXE_V_Decoder_SetParams(OXE_V_HANDLE hDecHandle, OXE_V_DEC_PARAMS* pstParams);
int32_t OXE_V_Decoder_GetParams(OXE_V_HANDLE hDecHandle, OXE_V_DEC_PARAMS* pstParams);
int32_t OXE_V_Decoder_InputData(OXE_V_HANDLE hDecHandle, OXE_V_DEC_INPUT_FRAME* pstFrame);
int32_t OXE_V_Decoder_InputData_Ex(OXE_V_HANDLE hDecHandle, OXE_V_DEC_INPUT_FRAME* pstFrame,
                                   OXE_V_DEC_FRAME_EXT_INFO* pstExtInfo);
int32_t OXE_V_Decoder_SetForceHardDecode(uint32_t on);

// ---- capture channels ----
int32_t OXE_V_Capture_Create(OXE_V_HANDLE* phCapHandle, OXE_V_CAMERA_INFO* pstCameraInfo,
                             OXE_V_CAMERA_TYPE eCameraType);
int32_t OXE_V_Capture_Delete(OXE_V_HANDLE hCapHandle);
int32_t OXE_V_Capture_Start(OXE_V_HANDLE hCapHandle);
int32_t OXE_V_Capture_Stop(OXE_V_HANDLE hCapHandle);
int32_t OXE_V_Capture_SetParams(OXE_V_HANDLE hCapHandle, OXE_V_CAPTURE_PARAMS* pstCapParams);
int32_t OXE_V_Capture_GetParams(OXE_V_HANDLE hCapHandle, OXE_V_CAPTURE_PARAMS* pstCapParams);
int32_t OXE_V_Capture_Connect(OXE_V_HANDLE hCapHandle, OXE_V_HANDLE hEncHandle);
int32_t OXE_V_Capture_Disconnect(OXE_V_HANDLE hCapHandle, OXE_V_HANDLE hEncHandle);
int32_t OXE_V_Capture_InputData(OXE_V_HANDLE hCapHandle, OXE_V_EXTERNAL_FRAME* pstFrame);
// A camera channel's preview view (external channels: 0xF00002).
int32_t OXE_V_Capture_SetVideoPreview(OXE_V_HANDLE hCapHandle, void* pView);
// What a camera that encodes by itself should produce; an external
// channel answers 0 and changes nothing.
int32_t OXE_V_Capture_SetEncodeParams(OXE_V_HANDLE hCapHandle,
                                      OXE_V_CAPTURE_ENCODE_PARAMS* pstCapEncodeParams);
// Denoise, contrast, beauty, background and detection switches; a
// background picture directory (modes 2 and 3) must resolve to a path of
// under 472 bytes (0xF0000D).
int32_t OXE_V_Capture_SetProcessParams(OXE_V_HANDLE hCapHandle,
                                       OXE_V_CAPTURE_PROCESS_PARAMS* pstParams);
// A started camera channel's statistics (0xF00002 external, 0xF00008 not
// started).
int32_t OXE_V_Capture_GetChrStatistics(OXE_V_HANDLE hCapHandle,
                                       OXE_V_CAPTURE_STATISTICS* pstCapStatistics);
// The camera's over-time report interval (external channels: 0xF00002).
int32_t OXE_V_Capture_SetChrParams(OXE_V_HANDLE hCapHandle, OXE_V_CAPTURE_CHR_PARAMS* pstCapParams);

// ---- camera enumeration ----
int32_t OXE_V_Engine_GetCameraCount(uint32_t* puiCount);
int32_t OXE_V_Engine_EnumCamera(uint32_t uiIndex, OXE_V_CAMERA_INFO* pstCamera);
int32_t OXE_V_Engine_GetCapabilityCount(OXE_V_CAMERA_INFO* pstCamera,
                                        uint32_t* piCapabilityCount);
int32_t OXE_V_Engine_EnumCapability(OXE_V_CAMERA_INFO* pstCameraInfo, uint32_t iIndex,
                                    OXE_V_CAPABILITY* pstCaptureCapbility);
int32_t OXE_V_Engine_GetOrientation(OXE_V_CAMERA_INFO* pstCamera, int32_t* piOrientation);

// ---- render channels ----
// Modes 32 and 33 make a render without a render module until a capture
// stream that needs one comes (any capture for 32, the set-top box's YUV
// camera "STB_V4L2_YUV" for 33). Its decoder stream draws into the window
// by itself: the render hands the decoder the window and the display
// parameters (those set before the stream too), and its snapshot is the
// decoder's last decoded picture. No decoder of this platform draws, so
// nothing appears in such a window; the decode channel keeps the settings.
// Every decoder stream is given the render's window, and loses it when the
// stream is removed or the render deleted.
int32_t OXE_V_Render_Create(OXE_V_HANDLE* phRenHandle, void* pWnd, OXE_V_RENDER_MODE eMode);
int32_t OXE_V_Render_CreateEx(OXE_V_HANDLE* phRenHandle, void* pWnd, OXE_V_RENDER_MODE eMode,
                              OXE_V_RENDERCREATE_EX_PARAMS* params);
int32_t OXE_V_Render_Delete(OXE_V_HANDLE hRenHandle);
int32_t OXE_V_Render_AddStream(OXE_V_HANDLE hRenHandle, OXE_V_HANDLE hHandle);
int32_t OXE_V_Render_AddStream_Ex(OXE_V_HANDLE hRenHandle, OXE_V_HANDLE hHandle,
                                  OXE_V_RENDER_ADDSTREAM_EX_PARAMS* params);
int32_t OXE_V_Render_RemoveStream(OXE_V_HANDLE hRenHandle);
int32_t OXE_V_Render_Start(OXE_V_HANDLE hRenHandle);
int32_t OXE_V_Render_Stop(OXE_V_HANDLE hRenHandle);
int32_t OXE_V_Render_SetWindowResolution_Ex(OXE_V_HANDLE hRenHandle,
                                            OXE_V_RENDER_MERGE_PARAMS* pMergeParams);
// Display parameters: rotation 0/90/180/270, display mode 0, 1, 2 or 6,
// frame rate 1-30 (each else 0xF00001); GetParams reads the stored copy.
// Without a render module only the display mode (0, 1, 2, 3, 6) and data
// type (0, 1) are checked; the copy is kept whole, and 0xF00001 answers a
// stream the decoder interface refuses (a capture's).
int32_t OXE_V_Render_SetParams(OXE_V_HANDLE hRenHandle, OXE_V_RENDER_PARAMS* pstParams);
int32_t OXE_V_Render_GetParams(OXE_V_HANDLE hRenHandle, OXE_V_RENDER_PARAMS* pstParams);
// 20 where the device has a GPU device, else 21.
int32_t OXE_V_Render_GetOptimalMode(void);
// Draws a caller's I420 or 32-bit picture (at most 8192 a side) into the
// render's window through its stream; `pExtra` must not be null.
int32_t OXE_V_Render_DisplayImage_Ex(OXE_V_HANDLE hRenHandle, OXE_V_IMAGE_FRAME* pstFrame,
                                     void* pExtra);
int32_t OXE_V_Render_DisplayImage(OXE_V_HANDLE hRenHandle, OXE_V_IMAGE_FRAME* pstFrame);
// The last presented picture into the caller's buffer (I420 raw, or JPEG
// for the other formats): 0 with the frame unchanged on a render not
// started, -1 with zero sizes before the first picture, 0xF00001 for a
// buffer too small.
int32_t OXE_V_Render_GetSnapshot(OXE_V_HANDLE hRenHandle, OXE_V_IMAGE_FRAME* pstFrame);
// OXE_V_RENDER_NEED_REMAIN_FRAME or OXE_V_RENDER_DEV_ORITATION, the switch
// one byte at `pInParam`.
int32_t OXE_V_Render_SetHighExtAttribute(OXE_V_HANDLE hRenHandle, uint32_t enType,
                                         void* pInParam);
int32_t OXE_V_Render_GetRenderStatistics(OXE_V_HANDLE hRenHandle,
                                         OXE_V_RENDER_STATISTICS* pstStatistics);
// Desktop-only settings: 0xF00004 here, without a lock.
int32_t OXE_V_Render_SetRegion(OXE_V_HANDLE hRenHandle, uint32_t uiX, uint32_t uiY,
                               uint32_t uiWidth, uint32_t uiHeight);
int32_t OXE_V_Render_GetRegion(OXE_V_HANDLE hRenHandle, uint32_t* puiX, uint32_t* puiY,
                               float* pfScale);
int32_t OXE_V_Render_SetStartImage(OXE_V_HANDLE hRenHandle, OXE_V_IMAGE_FRAME* pstFrame);
int32_t OXE_V_Render_SetD3DCacheDeviceNum(uint32_t uiNum);

}  // extern "C"

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_CHANNEL_API_H
