// The engine adapter: the one door between the screen-share media objects
// (encoder, decoder, engine render) and the video engine. A process-wide
// singleton without threads of its own. Each media object embeds a
// QELPARAM; the adapter creates, configures, starts, stops and deletes the
// engine's capture, encoder channel, decoder channel and render for it and
// keeps the handles there. Engine messages come back through
// QELMessageCallbackFun; hardware-encoder errors are relayed onto the "NC"
// server engine thread, where a message for an encoder that has since been
// closed or reopened is dropped by its generation number.
//
// Threads: open/close on the role's threads, frames on the ENCODE task,
// engine callbacks on the engine's notification and decoding threads, the
// relay on "NC". The adapter takes no lock of its own; the fields that
// several threads read are atomic.
#ifndef DATACONF_SCREENSHARE_SS_QEL_ADAPTER_H
#define DATACONF_SCREENSHARE_SS_QEL_ADAPTER_H

#include <atomic>
#include <cstdint>

#include "dataconf/mcs/mc_object.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_records.h"

class CSsFrameData;
class CSsDispatcher;
struct SsFrameSlot;

// Result codes of the adapter.
constexpr int32_t SS_QEL_ERR_FAILED = 440000002;
constexpr int32_t SS_QEL_ERR_NO_RECORD = 440000004;
constexpr int32_t SS_QEL_ERR_NO_FRAME = 440000006;
constexpr int32_t SS_QEL_ERR_ENGINE = 440001373;

// Messages handed to the role's msgCallback.
constexpr uint32_t SS_QEL_MSG_IDR_REQUEST = 1;
constexpr uint32_t SS_QEL_MSG_SIZE_CHANGED = 2;
constexpr uint32_t SS_QEL_MSG_SIZE_CHANGED_2 = 4;
constexpr uint32_t SS_QEL_MSG_CHANGE_TO_SOFT = 9;
constexpr uint32_t SS_QEL_MSG_CAMERA_UNPLUGGED = 10;

// The engine's hook id of a decoder channel's picture descriptions: the
// decoded-data hook, the one that writes each picture as planar 4:2:0
// (colour format 100) into the buffer the channel's buffer callback hands
// out, so the ring slot is the decoder's output without a conversion or a
// copy of ours. The I420 hook (13) only describes the engine's own buffer
// and never asks for one; the RGB hook (6) converts to 32 bits first.
constexpr uint32_t SS_QEL_HOOK_DECODER_OUTPUT = 5;
constexpr uint32_t SS_QEL_MAX_DECODERS = 8;
constexpr uint32_t SS_QEL_SURFACE_ID_SIZE = 64;

// The cast-screen device type: capture-card camera path and view update
// methods.
constexpr uint16_t SS_QEL_DEV_TYPE_CAST_SCREEN = 14;

// Configuration store items read by the adapter.
constexpr uint32_t SS_CFG_AUX_MAX_BITRATE = 2;

typedef int32_t (*SsQelMsgCallback)(uint64_t user, uint32_t msg, void* payload);
typedef int32_t (*SsQelOutputProc)(uint64_t user, uint32_t isRtcp, const uint8_t* data,
                                   uint32_t length, uint32_t keyFrame);

// The decoded-picture description the engine hands the decoder's output
// hook (laid out like the capture frame record).
typedef OXE_V_EXTERNAL_FRAME SsQelPicture;

// Where the adapter reports events for the share's event tracking; the
// role installs its tracker (and removes it before the tracker dies).
class ISsQelEventTrack {
 public:
  virtual void TrackTmmbrFeedback(uint32_t tmmbr, uint32_t kind) = 0;
  virtual void TrackFirstEncodeFrame(uint32_t width, uint32_t height) = 0;
  virtual void TrackCodecParams(int32_t codecType, uint32_t width, uint32_t height,
                                uint32_t monitorWidth, uint32_t monitorHeight, uint32_t frameRate,
                                uint32_t shareStrategy) = 0;

 protected:
  ~ISsQelEventTrack() = default;
};

// The sink callback of the component: message, sub-id, value, value, data,
// length.
typedef int32_t (*SsQelReportCallback)(uint32_t msg, uint32_t sub, uint32_t v1, uint32_t v2,
                                       void* data, uint32_t length);

struct QELPARAM {
  OXE_V_HANDLE hCapture;
  uint32_t captureConnected;
  OXE_V_HANDLE hEncChannel;
  uint32_t encChannelMode;  // 0 RTP and RTCP (sharer), 2 no encoder work (viewer)
  uint32_t encodeType;      // 0 H.264 family, 2 H.265 family
  uint32_t frameRate;
  uint32_t targetFrameRate;
  uint32_t minFrameRate;
  uint32_t bitRate;     // kbit/s
  uint32_t minBitRate;  // kbit/s
  uint32_t maxBandwidth;
  uint32_t encodeWidth;
  uint32_t encodeHeight;
  uint32_t payloadType;
  SsQelOutputProc outputProc;
  uint32_t bEnableHardEncoder;
  uint32_t bEnableBandWidthRiseCtrl;
  uint32_t transformSkip;
  uint32_t sccQualityLevel;
  uint32_t sccHierarchical;
  uint32_t threadNum;
  uint32_t customThreadType;
  uint32_t decMaxWidth;
  uint32_t decMaxHeight;
  OXE_V_HANDLE hDecChannel;
  uint32_t decChannelMode;  // 2 RTCP-only (sharer), 0 decoding (viewer)
  uint16_t decoderCount;
  uint16_t decPayloadTypes[SS_QEL_MAX_DECODERS];
  uint32_t decKinds[SS_QEL_MAX_DECODERS];  // 0 H.264, 2 or 3 H.265
  OXE_V_DATA_HOOK_CALLBACK decOutputHook;
  SsQelMsgCallback msgCallback;
  OXE_V_GET_BUF_PTR_CALLBACK bufPtrCallback;
  uint64_t msgUserData;
  uint32_t bDering;
  uint32_t bCooperateDetect;
  uint32_t renderMethod;
  uint32_t surfaceViewHandle;
  OXE_V_HANDLE hRender;
  char surfaceId[SS_QEL_SURFACE_ID_SIZE];
  uint32_t keyInterval;
  uint32_t harqId;
  uint32_t redundancyMode;
  CSsFrameData* pFrameData;
  CSsDispatcher* pDispatcher;
  SsFrameSlot* currentFrameSlot;  // engine decoding thread only
  uint32_t bSkipStaticFrameOn;
  void* pEncoder;
  void* pDecoder;
  uint32_t shareStrategy;
  OXE_V_CAPTURE_PARAMS capParams;
  uint32_t bExternalCapHandle;
  uint64_t streamId;
  int32_t region[4];
  uint32_t shareType;
  // The generation of the encoder record (set by EncoderOpen); the relay
  // matches a hardware-encoder error against it.
  uint32_t encoderGeneration;
};

// The relay onto "NC": hardware-encoder errors (type 9) for the newest open
// encoder, and TMMBR values (type 6), which are only logged.
class MC_Message_QEL : public MC_Object {
 public:
  MC_Message_QEL() = default;
  void on_post_message(uint32_t msg_type, void* data) override;

  std::atomic<QELPARAM*> m_pCurrentEncodeQELParam{nullptr};
  std::atomic<uint32_t> s_newestInstCounter{0};

 protected:
  ~MC_Message_QEL() override = default;
};

// Allocated by the message callback, freed by the relay.
struct relayMessage {
  QELPARAM* param;
  uint32_t counter;
  uint32_t value;
};

// The engine functions the adapter calls: the engine's own by default; tests
// may install a table that scripts failures. Filled by field name.
struct SsQelEngineApi {
  int32_t (*Engine_Init)(OXE_V_INIT_PARAMS*);
  int32_t (*Engine_SetCameraMode)(int32_t);
  int32_t (*Engine_GetCameraCount)(uint32_t*);
  int32_t (*Engine_EnumCamera)(uint32_t, OXE_V_CAMERA_INFO*);
  int32_t (*Engine_SetMsgCallback)(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK);
  int32_t (*DFX_SetHookCallback)(OXE_V_HANDLE, uint64_t, uint32_t, OXE_V_DATA_HOOK_CALLBACK);
  int32_t (*Capture_Create)(OXE_V_HANDLE*, OXE_V_CAMERA_INFO*, OXE_V_CAMERA_TYPE);
  int32_t (*Capture_Delete)(OXE_V_HANDLE);
  int32_t (*Capture_Start)(OXE_V_HANDLE);
  int32_t (*Capture_Stop)(OXE_V_HANDLE);
  int32_t (*Capture_SetParams)(OXE_V_HANDLE, OXE_V_CAPTURE_PARAMS*);
  int32_t (*Capture_Connect)(OXE_V_HANDLE, OXE_V_HANDLE);
  int32_t (*Capture_Disconnect)(OXE_V_HANDLE, OXE_V_HANDLE);
  int32_t (*Capture_InputData)(OXE_V_HANDLE, OXE_V_EXTERNAL_FRAME*);
  int32_t (*Encoder_Create)(OXE_V_HANDLE*);
  int32_t (*Encoder_Delete)(OXE_V_HANDLE);
  int32_t (*Encoder_Start)(OXE_V_HANDLE);
  int32_t (*Encoder_Stop)(OXE_V_HANDLE);
  int32_t (*Encoder_SetParams)(OXE_V_HANDLE, OXE_V_ENC_PARAMS*);
  int32_t (*Encoder_SetQulityModeParams)(OXE_V_HANDLE, tBOOL, OXE_V_QM_PARAMS*);
  int32_t (*Encoder_SetChrParams)(OXE_V_HANDLE, OXE_V_ENC_CHR_PARAMS*);
  int32_t (*Encoder_SetH264Params)(OXE_V_HANDLE, OXE_V_H264_PARAMS*);
  int32_t (*Encoder_SetH265Params)(OXE_V_HANDLE, OXE_V_H265_PARAMS*);
  int32_t (*Encoder_SetPreProcessParams)(OXE_V_HANDLE, OXE_V_PRE_PROCESS_PARAMS*);
  int32_t (*Encoder_SetArsParams)(OXE_V_HANDLE, tBOOL, OXE_V_ARS_PARAMS*);
  int32_t (*Encoder_GetArsParams)(OXE_V_HANDLE, tBOOL*, OXE_V_ARS_PARAMS*);
  int32_t (*Encoder_SetKeyFrame)(OXE_V_HANDLE);
  int32_t (*Decoder_Create)(OXE_V_HANDLE*);
  int32_t (*Decoder_Delete)(OXE_V_HANDLE);
  int32_t (*Decoder_Start)(OXE_V_HANDLE);
  int32_t (*Decoder_Stop)(OXE_V_HANDLE);
  int32_t (*Decoder_SetParams)(OXE_V_HANDLE, OXE_V_DEC_PARAMS*);
  int32_t (*Decoder_SetPostProcessParams)(OXE_V_HANDLE, OXE_V_POST_PROCESS_PARAMS*);
  int32_t (*Decoder_SetBufPtrCallback)(OXE_V_HANDLE, uint64_t, OXE_V_GET_BUF_PTR_CALLBACK);
  int32_t (*Render_Create)(OXE_V_HANDLE*, void*, OXE_V_RENDER_MODE);
  int32_t (*Render_Delete)(OXE_V_HANDLE);
  int32_t (*Render_AddStream)(OXE_V_HANDLE, OXE_V_HANDLE);
  int32_t (*Render_RemoveStream)(OXE_V_HANDLE);
  int32_t (*Render_Start)(OXE_V_HANDLE);
  int32_t (*Render_Stop)(OXE_V_HANDLE);
  int32_t (*Render_SetParams)(OXE_V_HANDLE, OXE_V_RENDER_PARAMS*);
};
// The engine's own functions.
const SsQelEngineApi& SsQelRealEngineApi();
// `api` must outlive its use; null returns to the engine's own functions.
void SsSetQelEngineApi(const SsQelEngineApi* api);

// The engine's message callback; `uiUserID` is the QELPARAM.
int32_t QELMessageCallbackFun(uint64_t uiUserID, uint32_t eMsg, void* payload);
// The engine's output-buffer callback; `uiUserID` is the QELPARAM and
// `request` the uint32 byte count the engine needs.
void* GetPtrCallbackQel(uint64_t uiUserID, void* request);

class CSsQELAdapter {
 public:
  // The singleton, made on first use; null when memory is short (the next
  // call tries again). Any thread.
  static CSsQELAdapter* GetInstance();
  // The singleton when it exists, without making it.
  static CSsQELAdapter* PeekInstance();

  // Initialises the engine once; a failed initialisation is retried by the
  // next call. Also resets the TMMBR control. The argument is not read.
  void InitQEL(const void* initData);
  bool CanUseH265HardEncoder() const;
  bool IsEngineInited() const { return bEngineInited.load(); }
  // Tests: forget a previous initialisation, as after a failed one.
  void ForgetEngineInitForTesting() { bEngineInited = false; }

  // Capture and encoder operations (sharing side).
  int32_t CaptureOpen(QELPARAM* param);
  int32_t CaptureStart(const QELPARAM* param) const;
  int32_t CaptureStop(const QELPARAM* param) const;
  int32_t CaptureClose(QELPARAM* param) const;
  int32_t CaptureInput(const QELPARAM* param, OXE_V_EXTERNAL_FRAME* frame);
  int32_t CaptureInputTextureId(const OXE_V_HANDLE* hCapture, OXE_V_EXTERNAL_FRAME* frame) const;
  int32_t CaptureConnect(QELPARAM* param) const;
  int32_t CaptureDisconnect(QELPARAM* param) const;
  int32_t EncoderOpen(QELPARAM* param);
  int32_t EncoderSetBasicParams(QELPARAM* param, uint32_t errorCode);
  int32_t EncoderSetH264Params(const QELPARAM* param) const;
  int32_t EncoderSetH265Params(const QELPARAM* param) const;
  int32_t EncoderSetPreProcessParams(const QELPARAM* param) const;
  int32_t EncoderSetARSParams(const QELPARAM* param) const;
  int32_t EncoderStart(const QELPARAM* param, bool start) const;
  int32_t EncoderStop(const QELPARAM* param);
  int32_t EncoderClose(QELPARAM* param);
  int32_t EncoderForceKeyFrame(const QELPARAM* param) const;
  int32_t GetEncoderStatistics(const QELPARAM*, void*) const { return 0; }
  int32_t SetHookEnable(const QELPARAM*, uint32_t, uint32_t) const { return 0; }
  int32_t InputData(const QELPARAM*, const uint8_t*, uint32_t, uint32_t, uint32_t) const {
    return 0;
  }

  // Decoder and render operations.
  int32_t DecoderOpen(QELPARAM* param);
  int32_t DecoderRegisterCallback(QELPARAM* param) const;
  int32_t DecoderDeRegisterCallback(QELPARAM* param) const;
  int32_t DecoderSetBasicParams(QELPARAM* param) const;
  int32_t DecoderRegisterMsgCallback(QELPARAM* param) const;
  int32_t DecoderStart(const QELPARAM* param, bool skip) const;
  int32_t DecoderStop(const QELPARAM* param) const;
  int32_t DecoderClose(QELPARAM* param) const;
  int32_t RenderStart(QELPARAM* param) const;
  int32_t RenderStop(QELPARAM* param) const;
  int32_t RenderGetSnapshot(const QELPARAM* param, void* argument) const;
  int32_t GetDecoderStatistics(const QELPARAM*, void*) const { return 0; }
  int32_t UpdateMaxResolution() const { return 0; }

  // Reports to the role's event tracker, when one is installed.
  void TrackTmmbrFeedback(uint32_t tmmbr, uint32_t kind);

  // Counts of engine failures the adapter reports as success because no
  // caller acts on them (capture disconnect, encoder delete, key frame).
  uint32_t GetIgnoredFailureCount() const { return m_ignoredFailures.load(); }

  // Fields written directly by the role and the component.
  std::atomic<ISsQelEventTrack*> eventTrack{nullptr};
  std::atomic<SsQelReportCallback> reportCallback{nullptr};
  std::atomic<uint16_t> devType{0};
  std::atomic<uint32_t> viewUpdateMethod{0};
  OXE_V_CAMERA_INFO* m_pCameraInfo = nullptr;
  std::atomic<uint32_t> externalCameraType{0};
  std::atomic<uint32_t> externalCameraId{0};
  std::atomic<uint32_t> lastErrCode{0};
  std::atomic<bool> firstFrameTracked{false};
  MC_Message_QEL* m_qelMessage = nullptr;

 private:
  CSsQELAdapter();
  int32_t SearchShareCameraInfo();
  void GetShareExternalCameraName(char* buffer, uint32_t size) const;
  void ChooseEncoderTypeH265(const QELPARAM* param, OXE_V_ENC_PARAMS* params,
                             uint32_t errorCode) const;

  std::atomic<bool> bEngineInited{false};
  mutable std::atomic<uint32_t> m_ignoredFailures{0};
};

// The engine functions in use (the installed table or the engine's own).
const SsQelEngineApi& SsQelApi();

// The record behind an engine user value.
inline QELPARAM* QelParamOf(uint64_t user) {
  return reinterpret_cast<QELPARAM*>(static_cast<uintptr_t>(user));
}
// Handles and records are logged by their low 16 bits: enough to tell them
// apart in one log, without writing the process's addresses out.
inline unsigned short SsQelLogHandle(const void* p) {
  return static_cast<unsigned short>(reinterpret_cast<uintptr_t>(p));
}

#endif  // DATACONF_SCREENSHARE_SS_QEL_ADAPTER_H
