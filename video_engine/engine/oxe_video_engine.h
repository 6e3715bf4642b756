// The video engine's flat interface: OXE_V_ functions with C linkage, the
// records they take, and the engine-wide operations (life cycle,
// configuration, codec list, algorithms, message and hook registration).
// Every function answers 0 or a code of oxe_video_errors.h; no exception
// crosses this interface.
//
// The channel families (capture, encoder, decoder, render) build on the
// frame in oxe_video_engine_frame.h; their functions join this header with
// them.
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_ENGINE_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_ENGINE_H

#include <cstdint>

#include "video_engine/engine/oxe_video_errors.h"

typedef void* OXE_V_HANDLE;
typedef int32_t tBOOL;
// Message callback: (user value, message type, payload); the result is not
// read. Data-hook callback: (user value, length or kind word, data record).
typedef int32_t (*OXE_V_MSG_CALLBACK)(uint64_t user, uint32_t msgType, void* payload);
typedef int32_t (*OXE_V_DATA_HOOK_CALLBACK)(uint64_t user, uint64_t kind, void* data);
// The storage callback (user value, request record).
typedef int32_t (*OXE_V_STORAGE_CALLBACK)(void* user, uint32_t* request);

// The start-up record, copied whole.
typedef struct tagOXE_V_INIT_PARAMS {
  uint32_t eLogLevel;  // 0 to 4; another value becomes 3
  uint32_t uiLogSize;  // bytes for the log files, 8 MiB to 512 MiB
  char szLogDirectory[472];
  uint32_t bEnableOnlineDebug;     // forced to 0
  uint32_t uiCpuLoadOptimization;  // 0, 1, 2, 4, 8 or 16; another value becomes 0
  uint32_t uiCpuLoadThreshold;
  uint32_t bEnableAutoTestLog;
  char szExtProcessDirectory[472];
  char appVersion[32];
} OXE_V_INIT_PARAMS;

typedef struct tagOXE_V_CODEC_CAPABILITY {
  uint32_t eCodecType;
  uint32_t uiMaxWidth;
  uint32_t uiMaxHeight;
  uint32_t uiMaxFps;
  uint32_t uiMaxInstanceNum;
  uint32_t uiMaxHierarchicalLayer;
  // The caller's own fields; the engine does not write them.
  uint8_t aucHwCapability[364];
  uint8_t aucHwExtCapability[16];
  uint32_t bExternalResample;
  uint32_t bExternalStreamCtrl;
  uint32_t uiHwExtValue;
  uint32_t uiReserved;
  uint64_t ulReserved;
} OXE_V_CODEC_CAPABILITY;

typedef struct OXE_V_ALGO_ABILITY {
  uint32_t uiAlgoMask;
  uint32_t uiSuperResolutionAbilityMask;
  uint32_t uiBackgroundProcessAbilityMask;
  uint32_t uiGestureControlAbilityMask;
} OXE_V_ALGO_ABILITY;

typedef struct OXE_V_ALGO_INFO {
  uint32_t uiAlgoMask;
  char szVersion[32];
  char szName[32];
} OXE_V_ALGO_INFO;

typedef struct OXE_V_ALGO_INIT_PARAMS {
  uint32_t uiAlgoMask;  // 2 background processing, 8 quality assessment
  uint8_t uiSRAbilityMask;
  char pszSRModelDirectory[472];
  uint8_t uiMaxSupportSRCnt;
  uint32_t uiBPAbilityMask;  // inference-mode bits 0xE0
  char pszBPModelDirectory[512];
  char pszSegProcDirectory[512];
  char pszSegDumpDirectory[512];
  char pszVqaModelDirectory[472];
} OXE_V_ALGO_INIT_PARAMS;

// Message types of OXE_V_Engine_SetMsgCallback.
constexpr uint32_t OXE_V_MSG_CAMERA_CHANGED = 100;
constexpr uint32_t OXE_V_MSG_CAMERA_FIRSTFRAME = 101;
constexpr uint32_t OXE_V_MSG_CAPTURE_FAIL_V2 = 105;
constexpr uint32_t OXE_V_MSG_HARD_ENCODER_ERROR = 302;
constexpr uint32_t OXE_V_MSG_SUPPORT_HARD_CODEC = 304;
constexpr uint32_t OXE_V_MSG_DECODE_SIZE_CHANGED = 400;
constexpr uint32_t OXE_V_MSG_IDR_REQUEST = 401;
constexpr uint32_t OXE_V_MSG_DECODE_PT_CHANGED = 410;
constexpr uint32_t OXE_V_MSG_RECV_KEY_FRAME = 412;
constexpr uint32_t OXE_V_MSG_DECODE_SUPER_FAILED = 415;
constexpr uint32_t OXE_V_MSG_RENDER_SIZE_CHANGED = 500;
constexpr uint32_t OXE_V_MSG_RENDER_FAIL = 501;
constexpr uint32_t OXE_V_MSG_RENDER_DOWNGRADE = 502;
constexpr uint32_t OXE_V_MSG_BP_RESULT = 630;
constexpr uint32_t OXE_V_MSG_AI_ABILITY = 631;
constexpr uint32_t OXE_V_MSG_LOG_REPORT = 700;
constexpr uint32_t OXE_V_MSG_KEY_LOG = 701;
constexpr uint32_t OXE_V_MSG_LOG_REPORT_WITH_ARGS = 702;

extern "C" {

int32_t OXE_V_Engine_Init(OXE_V_INIT_PARAMS* pstInitParams);
int32_t OXE_V_Engine_Exit(void);
int32_t OXE_V_Engine_Exit_Light(void);
int32_t OXE_V_Engine_SetCameraMode(int32_t mode);
int32_t OXE_V_Engine_ExternalConfig(const char* configs, uint32_t configsLength);
int32_t OXE_V_Engine_SetAndroidObjects(void* objects);
// The codec list, the video algorithms and the engine-wide switches
// (oxe_video_codec_algo.cc).
int32_t OXE_V_Engine_GetCodecCount(uint32_t* puiCount);
int32_t OXE_V_Engine_EnumCodec(uint32_t uiIndex, OXE_V_CODEC_CAPABILITY* pstCodec);
int32_t OXE_V_Engine_GetAlgoAbility(OXE_V_ALGO_ABILITY* pstAlgoAbility);
// The module's result; 0xF0000C for background processing without an
// inference mode, 0xF00001 for a directory that does not resolve.
int32_t OXE_V_Engine_AlgoInit(OXE_V_ALGO_INIT_PARAMS* pstAlgoInitParams);
int32_t OXE_V_Engine_AlgoUninit(uint32_t uiAlgoMask);
// The module's result, or 1 when the call cannot be made.
int32_t OXE_V_Engine_GetAlgoInfo(OXE_V_ALGO_INFO* pstAlgoInfo);
int32_t OXE_V_Engine_SetOptimalFlowEnable(int32_t bEnableOptimalFlow);
int32_t OXE_V_Engine_RegisterCodecEngine(void* extCodecEngine);
int32_t OXE_V_Engine_UnRegisterCodecEngine(void);
int32_t OXE_V_Engine_SetMsgCallback(uint64_t uiUserID, uint32_t eType, OXE_V_HANDLE hHandle,
                                    OXE_V_MSG_CALLBACK fxnMsg);
int32_t OXE_V_DFX_SetHookCallback(OXE_V_HANDLE hHandle, uint64_t uiUserID, uint32_t ePID,
                                  OXE_V_DATA_HOOK_CALLBACK fxnHook);
int32_t OXE_V_Hook_Enable(void);

}  // extern "C"

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_ENGINE_H
