// The video engine's entry points as the timed wrappers reach them: one
// table, filled by field name. Until the video engine lands the default
// table answers -1 (not available) from every entry, except the forced
// hardware switches, which do nothing on this platform and answer 0. Tests
// install a table of their own.
//
// The engine-level entries that loading and unloading the engine need
// (exit, message and storage callbacks, parameters, configuration text,
// algorithm queries, external codec engines) are in the table too, with the
// records they take; those records move to the engine's own header when it
// lands.
#ifndef MEDIA_SESSION_OXE_VIDEO_PENDING_H
#define MEDIA_SESSION_OXE_VIDEO_PENDING_H

#include <cstdint>

#include "media/api/rtc_media_qel.h"

// The engine's start-up record (copied whole by the engine).
struct tagOXE_V_INIT_PARAMS {
  uint32_t eLogLevel;
  uint32_t uiLogSize;  // bytes for the engine's log files
  char szLogDirectory[472];
  uint32_t bEnableOnlineDebug;
  uint32_t uiCpuLoadOptimization;
  uint32_t uiCpuLoadThreshold;
  uint32_t bEnableAutoTestLog;
  char szExtProcessDirectory[472];
  char appVersion[32];
};

// Algorithm ability query: the mask in, the three ability masks out.
struct OXE_V_ALGO_ABILITY {
  uint32_t uiAlgoMask;
  uint32_t uiSuperResolutionAbilityMask;
  uint32_t uiBackgroundProcessAbilityMask;
  uint32_t uiGestureControlAbilityMask;
};

// Algorithm information: the mask in, version and name texts out.
struct OXE_V_ALGO_INFO {
  uint32_t uiAlgoMask;
  char szVersion[32];
  char szName[32];
};

// Engine message types the media layer registers for.
constexpr uint32_t OXE_V_MSG_CAMERA_CHANGED = 100;
constexpr uint32_t OXE_V_MSG_CAPTURE_FAIL_V2 = 105;
constexpr uint32_t OXE_V_MSG_SUPPORT_HARD_CODEC = 304;
constexpr uint32_t OXE_V_MSG_BP_ABILITY = 631;
constexpr uint32_t OXE_V_MSG_LOG_REPORT = 700;
constexpr uint32_t OXE_V_MSG_LOG_REPORT_WITH_ARGS = 702;

// The engine's message callback (user value, message type, payload words);
// its result is ignored.
typedef int32_t (*OXE_V_MSG_CALLBACK)(uint64_t user, uint32_t msgType, void* payload);
// The engine's storage callback (user value, request record).
typedef int32_t (*OXE_V_STORAGE_CALLBACK)(void* user, uint32_t* request);

// ---- Decoder channels: records and entries the receive tracks use ----
// Decoder parameters, one payload type per call (40 bytes).
struct tagOXE_V_DEC_PARAMS {
  uint32_t bDataChannel;
  uint32_t eCodecType;      // OXE_V_DECODER_*
  uint32_t eCodecDataType;  // 0 to 3
  uint32_t uiPayloadType;   // 1 to 127
  uint32_t uiMaxWidth;
  uint32_t uiMaxHeight;
  uint32_t uiLtrMaxNum;
  uint32_t uiReserved;
  void* sharedContext;
};
constexpr uint32_t OXE_V_DECODER_H264_SW = 2000;
constexpr uint32_t OXE_V_DECODER_H264_HW = 2001;
constexpr uint32_t OXE_V_DECODER_H265_SW = 2030;

// The create record of OXE_V_Decoder_Create_Ex.
struct OXE_V_DEC_CREATE_EX_PARAMS {
  uint32_t uiMergeEnable;
  uint32_t uiReserved;
  uint64_t ulStreamId;
};

// One encoded frame for a decoder channel (48 bytes). Frame types 0, 1, 2
// are the engine's key and two non-key kinds; 3 is "other".
struct OXE_V_DEC_INPUT_FRAME {
  uint8_t* pcData;
  uint32_t uiLength;
  uint32_t uiTimeStamp;
  uint8_t ucFrameFlag;
  uint8_t aucPad[3];
  uint32_t uiFrameType;
  uint32_t auiUnread[4];
  uint64_t ulTimeValue;
};
static_assert(sizeof(OXE_V_DEC_INPUT_FRAME) == 48, "the decoder input frame is 48 bytes");

// The place of a stream inside a merged picture (left, top, width, height).
struct OXE_V_DEC_FRAME_EXT_INFO {
  uint32_t uiLeft;
  uint32_t uiTop;
  uint32_t uiWidth;
  uint32_t uiHeight;
};

// Decoder statistics (306 words; the engine clears it first).
constexpr uint32_t kOxeDecStatisticsWords = 306;
struct OxeDecChrStatistics {
  uint32_t uiMaxWidth;
  uint32_t uiMaxHeight;
  uint32_t uiDecodedWidth;
  uint32_t uiDecodedHeight;
  float fDecodedFrameRate;
  uint32_t uiVqaScore;
  uint32_t auiRest[kOxeDecStatisticsWords - 6];
};

// Data hooks of a decoder channel.
constexpr uint32_t OXE_V_HOOK_DECODER_OUTPUT = 5;
constexpr uint32_t OXE_V_HOOK_DECODER_OUTPUT_I420 = 13;
constexpr uint32_t OXE_V_HOOK_DECODER_OUTPUT_RGBA = 14;
constexpr uint32_t OXE_V_HOOK_DECODER_OUTPUT_BGRA = 16;
// A data hook: user value, length or kind word, data record.
typedef int32_t (*OXE_V_HOOK_CALLBACK)(uint64_t user, uint64_t kind, void* data);

// Decoder messages.
constexpr uint32_t OXE_V_MSG_DECODE_SIZE_CHANGED = 400;
constexpr uint32_t OXE_V_MSG_IDR_REQUEST = 401;
constexpr uint32_t OXE_V_MSG_DECODE_PT_CHANGED = 410;
constexpr uint32_t OXE_V_MSG_RECV_KEY_FRAME = 412;
constexpr uint32_t OXE_V_MSG_DECODE_SUPER_FAILED = 415;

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
  // Decoder channels of the receive tracks.
  int32_t (*Decoder_Create_Ex)(OXE_V_HANDLE* handle, OXE_V_DEC_CREATE_EX_PARAMS* params);
  int32_t (*Decoder_GetParams)(OXE_V_HANDLE handle, OXE_V_DEC_PARAMS* params);
  int32_t (*Decoder_InputData)(OXE_V_HANDLE handle, OXE_V_DEC_INPUT_FRAME* frame);
  int32_t (*Decoder_InputData_Ex)(OXE_V_HANDLE handle, OXE_V_DEC_INPUT_FRAME* frame,
                                  OXE_V_DEC_FRAME_EXT_INFO* extInfo);
  int32_t (*Decoder_GetStatistics)(OXE_V_HANDLE handle, uint32_t type,
                                   OxeDecChrStatistics* statistics);
  int32_t (*Decoder_EnableCaculateFreezeTime)(OXE_V_HANDLE handle, uint32_t enable);
  int32_t (*DFX_SetHookCallback)(OXE_V_HANDLE handle, uint64_t user, uint32_t hookType,
                                 OXE_V_HOOK_CALLBACK callback);
};

// The table in use (never null).
const OxeVideoEngineApi* OxeVideoEngine();
const OxeVideoEngineApi* OxeVideoDefaultEngine();
// Null restores the default table.
void OxeVideoSetEngineForTesting(const OxeVideoEngineApi* api);

#endif  // MEDIA_SESSION_OXE_VIDEO_PENDING_H
