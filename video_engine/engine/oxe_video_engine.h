// The video engine's flat interface: OXE_V_ functions with C linkage, the
// records they take, and the engine-wide operations (life cycle,
// configuration, codec list, algorithms, message and hook registration).
// Every function answers 0 or a code of oxe_video_errors.h; no exception
// crosses this interface.
//
// The channel families (capture, encoder, decoder, render) build on the
// frame in oxe_video_engine_frame.h; their functions join this header with
// them.
//
// Calling the engine from its callbacks. The engine calls the application
// (the message callbacks and data hooks registered here, the encoder's
// data callback, the decoder's output-buffer callback, the storage
// callback) synchronously, on its own threads or on the caller's thread
// inside one of its calls (a software decoder's pictures, inside
// OXE_V_Decoder_InputData), and holds none of the locks the OXE_V_
// functions take while it does, save those the caller's own call holds
// shared (the engine's and its family's). A decoded picture's render
// callbacks (the size callback and render hook on a decode channel's render
// thread) hold none either: that channel's OXE_V_Decoder_InputData goes on
// while one runs. From inside any of them:
// - any OXE_V_ function may be called, and none waits for the engine's
//   callbacks running on other threads;
// - a stop, a stream's removal, a deletion or a callback's replacement or
//   removal (of the object whose callback this is, or of any other) takes
//   effect at once and answers 0 (or the code it answers outside a
//   callback): nothing more of what it ended reaches the application once
//   it returned, save the callback the caller is in and one already
//   running on another thread. A deleted handle answers 0xF00002 from
//   then on; the deletion completes (the channel's threads joined, its
//   memory and the replaced callbacks' records freed) on the engine's own
//   thread once the callbacks in flight, the caller's included, have
//   returned;
// - OXE_V_Engine_Init, OXE_V_Engine_Exit and OXE_V_Engine_Exit_Light answer
//   OXE_V_ERR_IN_CALLBACK (0xF00011) at once and change nothing: start and
//   shut down from the application's own thread;
// - inside a callback raised from inside the application's own call, the
//   calls that need that call's family to themselves answer
//   OXE_V_ERR_IN_CALLBACK. In the callbacks a decoder raises from
//   OXE_V_Decoder_InputData (its frame hooks, its output-buffer callback,
//   its decoded-size and key-frame messages) these are
//   OXE_V_Decoder_Create(_Ex), SetParams, SetPostProcessParams and
//   SetBufPtrCallback, and OXE_V_DFX_SetHookCallback and
//   OXE_V_Engine_SetMsgCallback with a decoder's handle (a decoder's hooks
//   and messages are replaced or removed from outside its input, or by a
//   stop or deletion there); OXE_V_Decoder_Start and OXE_V_Decoder_Delete work
//   there (stop, then start again on a size the application does not
//   take; delete, completed once InputData returned).
// Outside any callback a stop, removal, deletion or replacement returns
// only once no callback of what it ended is running on any thread, so the
// application may free what that callback used as soon as it returned.
// The media layer's README states the same rule for the whole interface.
//
// Any function may be called from any thread, with these exceptions, which
// take no lock of the engine's:
// - OXE_V_Encoder_SetKeyFrame, OXE_V_Encoder_SetLtrfInfo and
//   OXE_V_Encoder_DropFrame (the network's threads call them per report
//   and must not wait behind a channel's change) check the handle and go
//   straight to its channel. The check reads the handle table atomically,
//   so other channels made or deleted meanwhile are no concern; it tells a
//   deleted handle (0xF00002)
//   from a live one, not one being deleted meanwhile: deleting the encoder
//   while one of them runs on another thread is the caller's to avoid (the
//   call may read the channel after it was freed). The media layer holds
//   its encoder through a gate of its own while it calls them; an
//   application calling them (or their _QEL forms) from a network thread
//   must order them before its OXE_V_Encoder_Delete the same way.
// - OXE_V_Engine_SetParams changes the engine's settings in place: call it
//   from the thread that starts and stops the engine, never while
//   OXE_V_Engine_Init, OXE_V_Engine_Exit(_Light) or another
//   OXE_V_Engine_SetParams runs.
// - OXE_V_Engine_SetCameraMode and OXE_V_Engine_SetOptimalFlowEnable store
//   one word each and need no lock; OXE_V_Engine_SetAndroidObjects,
//   OXE_V_Hook_Enable, OXE_V_Encoder_SetForceHardEncode,
//   OXE_V_Decoder_SetForceHardDecode, OXE_V_Render_SetRegion,
//   OXE_V_Render_GetRegion, OXE_V_Render_SetStartImage and
//   OXE_V_Render_SetD3DCacheDeviceNum touch nothing on this platform (they
//   answer 0 or 0xF00004 at once).
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_ENGINE_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_ENGINE_H

#include <cstdint>

#include "video_engine/engine/oxe_video_errors.h"

typedef void* OXE_V_HANDLE;
typedef int32_t tBOOL;
// Message callback: (user value, message type, payload); the result is not
// read. Data-hook callback: (user value, length or kind word, data record).
// What each may call, and when a close made inside completes: see the top
// of this header; the thread each runs on is given with its message type
// or hook id.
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

// Message types of OXE_V_Engine_SetMsgCallback. Where each is raised: 100
// on the engine's process thread; 101 on the capture's thread; 103 to 105
// on the cameras' session queue (103 and 105 reach every camera made after
// their registration); 300 and the render's 500 on the capture's (or the
// decoder's render) thread, inside the delivery of a picture; 302 and 303
// on the encoder's threads; 305, 400, 401, 407, 410, 412 and 415 on the
// decoding thread (the caller's, inside OXE_V_Decoder_InputData, for a
// software decoder); 501 and 502 on the render queue; 700 to 702 on the
// trace's writer thread "OXEV_Trace", in the order they were made, after
// (or while) the call that made them returns: a report is often made under
// a channel's locks, so it is queued there and handed on with no engine
// lock held. Reports queued when OXE_V_Engine_Exit begins reach the
// callback before it returns. A capture deleted from its own failure
// notice (the camera unplugged, 103 or 105) answers 0 at once: no further
// notice of that camera is delivered, and the capture completes its
// deletion once the notice returned. The same holds for a render deleted,
// or its stream removed, from its size callback (500) or render hook (10).
constexpr uint32_t OXE_V_MSG_CAMERA_CHANGED = 100;
constexpr uint32_t OXE_V_MSG_CAMERA_FIRSTFRAME = 101;
// Payloads: 103 the failure reason itself in the pointer argument; 104 two
// floats (the exposure point); 105 an int32 reason and the camera's id
// (1024 bytes, terminated).
constexpr uint32_t OXE_V_MSG_CAPTURE_FAIL = 103;
constexpr uint32_t OXE_V_MSG_CAMERA_EXPOSURE = 104;
constexpr uint32_t OXE_V_MSG_CAPTURE_FAIL_V2 = 105;
// The encoder's request for a larger picture (no payload).
constexpr uint32_t OXE_V_MSG_UP_RESAMPLE = 300;
// The encoder's events: the record is one int32 error code (302), or three
// uint32 (303): moving (1) or still (0), then the picture's width and height.
constexpr uint32_t OXE_V_MSG_HARD_ENCODER_ERROR = 302;
constexpr uint32_t OXE_V_MSG_ENCODER_MOTION = 303;
constexpr uint32_t OXE_V_MSG_SUPPORT_HARD_CODEC = 304;
constexpr uint32_t OXE_V_MSG_DECODE_SIZE_CHANGED = 400;
constexpr uint32_t OXE_V_MSG_IDR_REQUEST = 401;
// 305: the decoder's handle; 407: the uint32 time since the last decoded
// picture (ms); 410: one byte, the new payload type; 412: three uint32,
// the key frame's RTP time stamp, width and height; 415: no payload.
constexpr uint32_t OXE_V_MSG_HARD_DECODE_ERROR = 305;
constexpr uint32_t OXE_V_MSG_DECODE_FREEZE = 407;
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

// From inside a callback of the engine these three answer
// OXE_V_ERR_IN_CALLBACK and change nothing.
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
// A new callback replaces the one registered for the type (and handle);
// null removes it. Outside a callback of the engine both return once the
// replaced callback is running on no thread; from inside one they return
// at once, and the replaced callback is called no more (save a call
// already running on another thread).
int32_t OXE_V_Engine_SetMsgCallback(uint64_t uiUserID, uint32_t eType, OXE_V_HANDLE hHandle,
                                    OXE_V_MSG_CALLBACK fxnMsg);
// Data hooks: 1, 11, 12 and 15 of a capture run on its capture thread; 2
// (the encoder's input) inside the capture's picture delivery; 3 on the
// encoder's threads; 9 and 10 (a render's input and drawn pictures) inside
// the delivery of its stream's picture: the capture's thread, the decode
// channel's render thread ("DeliverToRender"), or for a merged render the
// merge thread ("DeliverMergeFrameToRender"); the decoder's hooks (5, 13, 14, 16) on its decoding
// thread, for a software decoder the caller's inside
// OXE_V_Decoder_InputData (see the top of this header for the calls that
// answer OXE_V_ERR_IN_CALLBACK there).
int32_t OXE_V_DFX_SetHookCallback(OXE_V_HANDLE hHandle, uint64_t uiUserID, uint32_t ePID,
                                  OXE_V_DATA_HOOK_CALLBACK fxnHook);
int32_t OXE_V_Hook_Enable(void);

// ---- engine settings at run time (oxe_video_engine_params.cc) ----
// Changes the log settings of the running engine (the start-up record's
// rules: level 5 and above become 3, the size is clamped to 8 MiB..512 MiB);
// 0xF00001 for a null record or a log directory that does not resolve or
// cannot be read, 0xF00003 while the engine is stopped. Takes no lock: only
// from the thread that starts and stops the engine, never beside
// OXE_V_Engine_Init, OXE_V_Engine_Exit(_Light) or another call of this one
// (see the top of this header).
int32_t OXE_V_Engine_SetParams(OXE_V_INIT_PARAMS* pstInitParams);
// Stores the process-wide storage callback and its user value; 0, or
// 0xF00003 while the engine is stopped.
int32_t OXE_V_Engine_SetStorageCallback(void* user, OXE_V_STORAGE_CALLBACK callback);

}  // extern "C"

// Records of the encoder and decoder functions below (defined in
// oxe_video_records.h).
typedef struct tagOXE_V_H264_PARAMS OXE_V_H264_PARAMS;
typedef struct tagOXE_V_H265_PARAMS OXE_V_H265_PARAMS;
typedef struct tagOXE_V_QM_PARAMS OXE_V_QM_PARAMS;
typedef struct tagOXE_V_ENC_STATISTICS OXE_V_ENC_STATISTICS;
typedef struct tagOXE_V_ENC_CHR_PARAMS OXE_V_ENC_CHR_PARAMS;
typedef struct tagOXE_V_POST_PROCESS_PARAMS OXE_V_POST_PROCESS_PARAMS;
struct OxeDecChrStatistics;
// The decoder's output-buffer callback: (user value, request) -> buffer.
// The request points at the uint32 byte count the decoder needs; the
// callback answers a buffer of at least that many bytes, which stays the
// caller's, or null to skip the copy. It runs on the decoding thread, with
// the decoder's frame hooks (the caller's, inside OXE_V_Decoder_InputData,
// for a software decoder): the calls that answer OXE_V_ERR_IN_CALLBACK
// there are listed at the top of this header.
typedef void* (*OXE_V_GET_BUF_PTR_CALLBACK)(uint64_t user, void* request);

// The ARS and encoder bit rates of OXE_V_Encoder_SetBitrate_Ext (kbit/s).
typedef struct tagOXE_V_BITRATE_PARAMS {
  uint32_t uiArsBitrate;
  uint32_t uiEncBitrate;
} OXE_V_BITRATE_PARAMS;

// Words of OXE_V_ENC_STATISTICS: the sent bit rate (kbit/s), the configured
// size, the input size, the adaptive send size and frame rate, encoded
// frames in the last period and its window (ms), the encoder's counters
// since its start, the protocol class (1 H.264, 2 H.265) and, for type
// 1032, the encoder in use (1 software, 2 hardware).
constexpr uint32_t OXE_V_ENC_STAT_BITRATE = 0;
constexpr uint32_t OXE_V_ENC_STAT_WIDTH = 1;
constexpr uint32_t OXE_V_ENC_STAT_HEIGHT = 2;
constexpr uint32_t OXE_V_ENC_STAT_INPUT_WIDTH = 3;
constexpr uint32_t OXE_V_ENC_STAT_INPUT_HEIGHT = 4;
constexpr uint32_t OXE_V_ENC_STAT_ARS_WIDTH = 5;
constexpr uint32_t OXE_V_ENC_STAT_ARS_HEIGHT = 6;
constexpr uint32_t OXE_V_ENC_STAT_ARS_FRAME_RATE = 7;
constexpr uint32_t OXE_V_ENC_STAT_FRAME_RATE = 8;
constexpr uint32_t OXE_V_ENC_STAT_WINDOW_MS = 9;
constexpr uint32_t OXE_V_ENC_STAT_ENCODED_FRAMES = 10;
constexpr uint32_t OXE_V_ENC_STAT_KEY_FRAMES = 11;
constexpr uint32_t OXE_V_ENC_STAT_BYTES_LOW = 12;
constexpr uint32_t OXE_V_ENC_STAT_BYTES_HIGH = 13;
constexpr uint32_t OXE_V_ENC_STAT_FRAMES_TO_ENCODER = 14;
constexpr uint32_t OXE_V_ENC_STAT_ENCODE_TIME_AVG_MS = 15;
constexpr uint32_t OXE_V_ENC_STAT_ENCODE_TIME_MAX_MS = 16;
constexpr uint32_t OXE_V_ENC_STAT_PROTOCOL = 38;
constexpr uint32_t OXE_V_ENC_STAT_AUTO_ENCODER = 39;
// Words of OxeDecChrStatistics::auiRest: frame rates, delays (ms), decoded
// frames, decode errors, key and delta frames, and the freezes (counts and
// total ms of little 201..600 ms, middle and long freezes, and the part the
// network caused) counted while freeze accounting is on.
constexpr uint32_t OXE_V_DEC_STAT_FRAME_RATE = 0;
constexpr uint32_t OXE_V_DEC_STAT_OUTPUT_FRAME_RATE = 1;
constexpr uint32_t OXE_V_DEC_STAT_DECODE_DELAY_MS = 2;
constexpr uint32_t OXE_V_DEC_STAT_RENDER_QUEUE_DELAY_MS = 3;
constexpr uint32_t OXE_V_DEC_STAT_DECODED_FRAMES = 4;
constexpr uint32_t OXE_V_DEC_STAT_DECODE_ERRORS = 5;
constexpr uint32_t OXE_V_DEC_STAT_KEY_FRAMES = 6;
constexpr uint32_t OXE_V_DEC_STAT_DELTA_FRAMES = 7;
constexpr uint32_t OXE_V_DEC_STAT_LITTLE_FREEZES = 8;
constexpr uint32_t OXE_V_DEC_STAT_MIDDLE_FREEZES = 9;
constexpr uint32_t OXE_V_DEC_STAT_LONG_FREEZES = 10;
constexpr uint32_t OXE_V_DEC_STAT_LITTLE_FREEZE_MS = 11;
constexpr uint32_t OXE_V_DEC_STAT_MIDDLE_FREEZE_MS = 12;
constexpr uint32_t OXE_V_DEC_STAT_LONG_FREEZE_MS = 13;
constexpr uint32_t OXE_V_DEC_STAT_NETWORK_FREEZE_MS = 14;

extern "C" {

// ---- encoder channels: codec parameters, runtime controls, statistics ----
// (oxe_video_encoder_params.cc, oxe_video_encoder.cc). Each answers 0 or a
// code; the checks that correct the caller's record leave the corrected
// values in it.
int32_t OXE_V_Encoder_SetH264Params(OXE_V_HANDLE hEncHandle, OXE_V_H264_PARAMS* pstParams);
// The stored H.264 record, or the defaults the encoder uses without one.
int32_t OXE_V_Encoder_GetH264Params(OXE_V_HANDLE hEncHandle, OXE_V_H264_PARAMS* pstParams);
int32_t OXE_V_Encoder_SetH265Params(OXE_V_HANDLE hEncHandle, OXE_V_H265_PARAMS* pstParams);
// The stored H.265 record (zeros with the defaults' peak ratio 5 and one
// thread when none was set).
int32_t OXE_V_Encoder_GetH265Params(OXE_V_HANDLE hEncHandle, OXE_V_H265_PARAMS* pstParams);
// Per-level quality-mode bit-rate ranges; bEnable 0 changes nothing.
int32_t OXE_V_Encoder_SetQulityModeParams(OXE_V_HANDLE hEncHandle, tBOOL bEnable,
                                          OXE_V_QM_PARAMS* pstParams);
int32_t OXE_V_Encoder_SetChrParams(OXE_V_HANDLE hEncHandle, OXE_V_ENC_CHR_PARAMS* pstEncParams);
// eType 0 current, 1 average, 2 minimum, 3 maximum; the channel must be
// started (0xF00008).
int32_t OXE_V_Encoder_GetStatistics(OXE_V_HANDLE hEncHandle, uint32_t eType,
                                    OXE_V_ENC_STATISTICS* pstStat);
// Long-term reference feedback: the low 32 bits of `info` are the frame's
// time stamp, the high 32 bits the round trip (ms); bit 0 of the flag
// counts. Takes no lock (network threads call it): the caller must not
// delete the encoder while this runs on another thread (see the top of
// this header).
int32_t OXE_V_Encoder_SetLtrfInfo(OXE_V_HANDLE hEncHandle, uint64_t info, uint32_t useFlag);
int32_t OXE_V_Encoder_SetBitrate_Ext(OXE_V_HANDLE hEncHandle, OXE_V_BITRATE_PARAMS* pstBitrate);

// ---- decoder channels: post-processing, output buffers, statistics ----
// (oxe_video_decoder.cc).
int32_t OXE_V_Decoder_SetPostProcessParams(OXE_V_HANDLE hDecHandle,
                                           OXE_V_POST_PROCESS_PARAMS* pstParams);
// A callback replaces the previous one; null removes it (0 without one).
int32_t OXE_V_Decoder_SetBufPtrCallback(OXE_V_HANDLE hDecHandle, uint64_t uiUserID,
                                        OXE_V_GET_BUF_PTR_CALLBACK fxnCallback);
// eType as the encoder's; the channel must be started (0xF00008).
int32_t OXE_V_Decoder_GetStatistics(OXE_V_HANDLE hDecHandle, uint32_t eType,
                                    OxeDecChrStatistics* pstStat);
int32_t OXE_V_Decoder_EnableCaculateFreezeTime(OXE_V_HANDLE hDecHandle, uint32_t enable);

}  // extern "C"

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_ENGINE_H
