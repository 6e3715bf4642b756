// The session's neighbours that have not landed yet: the camera video,
// auxiliary (screen-share) and data objects of a session with their SRTP,
// empty-packet sender and transport connections, and the
// process-wide auxiliary manager of the data conference.
//
// Each is declared here with exactly the operations the session and the
// exported functions call, and implemented in media_pending.cc as a seam
// that answers "not available":
// - the per-session objects are never created (their factories answer null
//   and log once), so every operation of the session takes the path it takes
//   for a member whose allocation failed: the "m_pVideo is null." line and
//   the missing-object result of the function table;
// - the process-wide entries answer the failure their caller expects from a
//   component that is not there (video load -1, video unload 0, every
//   auxiliary-manager call -1 or nothing).
// When a neighbour lands, its real header replaces its section here (same
// class and operation names) and its section of media_pending.cc goes; the
// session code and the exported functions stay as they are.
#ifndef MEDIA_SESSION_MEDIA_PENDING_H
#define MEDIA_SESSION_MEDIA_PENDING_H

#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/common/media_utils.h"
#include "media/session/media_codes.h"
#include "media/strategy/strategy_interface.h"
#include "media/video/rtc_empty_packet.h"
#include "media/video/rtc_video_srtp.h"
#include "support/commonlib/time_taken/time_taken.h"


class CRTCVideoSrtp;

// The video engine's load record.
struct RtcVideoLoadParams {
  char acLogDir[256];
  uint32_t uiLogLevel;
  uint32_t uiLogSizeMB;
  const char* pcAppVersion;
};

// ---- camera video object ----
class CRTCVideo {
 public:
  // Null until the video streams land.
  static CRTCVideo* Create(uint32_t sessionId);
  static int32_t LoadVideo(const RtcVideoLoadParams* params);
  static int32_t UnloadVideo();
  static void RTCSetLogPath(uint32_t sizeMB, const char* directory, int32_t level);
  static int32_t RTCSetOxeMediaConfig(const char* config);
  static void SetDataFolder(const char* folder);
  static int32_t RegisterExtCodecEngine(void* engine);
  static int32_t UnRegisterExtCodecEngine();
  static int32_t ReInitVideoDirect(uint32_t mode);
  static int32_t UpdateCpuLevel(uint32_t level);
  static void GetAlgoInfo(void* info);
  static uint32_t GetAbilityMask();
  static int32_t GetMaxCapture(void* value, int32_t iValue);
  // Nothing to do on this platform: 1.
  static int32_t SetGlobalCameraMode(uint32_t mode);
  // Frees what GetVideoCaps allocated in a caps record.
  static void FreeVideoCaps(void* caps);

  void Release();
  void SetEventCbCallback(uint32_t sessionId, MediaEventFunc callback);
  void SetStreamCallbacks(uint32_t sessionId, MediaEventFunc callback, MEDIA_SEND_PACKET_FUNC send);
  void SetMediaSrtpPtr(CRTCVideoSrtp* srtp);
  void SetStreamBandwidthStatistic(uint32_t bandwidth);
  int32_t OpenStream(const MEDIA_STREAM_PARAMS* params);
  int32_t CloseStream();
  int32_t EnableVideoSRTP(const MEDIA_SRTP_PARAMS* params);
  int32_t DisableVideoSRTP();
  int32_t UpdateDownStreams(const void* record);
  void SetAdvancedEncoderConfig(uint32_t setting);
  void UpdateCameraCapability();
  uint32_t IsStreamClosed();
  int32_t UpdatePacketLossMode(uint32_t mode);
  void SetVideoDotConfig(const MEDIA_DOT_CFG* config);
  void RecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length);
  int32_t ReInitVideoProcess(uint32_t mode);
  int32_t CaptureInput(void* frame);
  int32_t EncoderInput(void* frame);
  int32_t SendKeyFrame();
  int32_t OpenCapture(void* params);
  int32_t CameraCheck(uint32_t isStart);
  int32_t UpdateCapture(void* params);
  int32_t CloseCapture(uint32_t flag);
  uint32_t IsCaptureClosed();
  int32_t AdjustTmmbr(void* request, uint32_t* status);
  int32_t UpdateRmoteStreamStatus(const void* status);
  void SetScreenModeAndRecvBandwidth(const void* watchParam);
  int32_t UpdateDownStreamCameraStatus(int32_t status, int32_t ssrc);
  void SetWindowResolution(void* resolution);
  int32_t OpenNoCaptureEncoder(void* params);
  void SetMutiStreamRTCPType(uint32_t type);
  void SendKeepalivePacket();
  int32_t GetVideoCaps(void* caps);
  // What the strategy's decisions are applied through.
  void SetUpStreamBandwidthStatistic(uint32_t bandwidth);
  int32_t UpdateUpStream(const MediaSvcResolutionTable* table);
  int32_t UpdateUpStreamTmmbr(const SvcUpTmmbrTable* table);
  int32_t UpdateDownStreamTmmbr(const SvcDownTmmbrTable* table);
  void SetDataTmmbrStatistic(uint32_t tmmbr);
  void SetVideoTmmbrStatistic(uint32_t tmmbr);
};

// ---- auxiliary (screen-share) object ----
class CRTCAux {
 public:
  static CRTCAux* Create(uint32_t sessionId);
  void Release();
  void RecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length);
  int32_t CloseStream();
  int32_t DisableDataSRTP();
  int32_t UpdateUpStream(const void* table);
  int32_t UpdateDownStream(const void* record);
  void SetAdvancedEncoderConfig(uint32_t setting);
  uint32_t IsStreamClosed();
  int32_t CaptureInput(void* frame);
  int32_t AdjustTmmbr(void* request, uint32_t* status);
  void SetDownStreamTmmbrStatistic(uint32_t tmmbr);
  int32_t UpdateDownStreamTmmbr(uint32_t tmmbr);
  void SetDataTmmbrStatistic(uint32_t tmmbr);
  uint32_t GetSendBandwidth();
  uint32_t GetRecvBandwidth();
  // The auxiliary capture's frame rate; 0 without a capture object.
  uint32_t GetCaptureFrameRate();
};

// ---- data channel ----
class CRTCData {
 public:
  static CRTCData* Create(uint32_t sessionId);
  static void Destroy(CRTCData* data);
  void RecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length);
  int32_t InitDataEncrypt(uint32_t srtpEnable, uint32_t encryptMouse,
                          const MEDIA_SRTP_PARAMS* params);
  void SetSendPktCallback(MEDIA_SEND_PACKET_FUNC send);
  void SetIsStart(uint32_t start);
  void SetKeepaliveEnable(uint32_t enable);
  void SetSendPktType(uint32_t type);
  void SendKeepalivePacket();
  int32_t SendDataPacket(uint32_t value, const uint8_t* data, uint32_t length);
  void RegRecvDataPacket(void* callback, uintptr_t user);
  void RegSendKeepAlive(void* send);
  void SetSendPacketFunc(MEDIA_SEND_PACKET_FUNC send);
  int32_t SendPacket(uint32_t value1, uint32_t value2, uint32_t value3);
  void SetDataSocket(int32_t socket);
};

// ---- empty-packet and keep-alive sender: media/video/rtc_empty_packet.h ----

// ---- video SRTP contexts (media/video/rtc_video_srtp.h) and transport
// connections ----
class CRTCTroxSendConnection {
 public:
  static CRTCTroxSendConnection* Create(CRTCVideo* video);
  static void Destroy(CRTCTroxSendConnection* connection);
};
class CRTCTroxRecvConnection {
 public:
  static CRTCTroxRecvConnection* Create(CRTCVideo* video);
  static void Destroy(CRTCTroxRecvConnection* connection);
};
// Hands the session's connections to its video or auxiliary object (null:
// detach).
void RtcVideoSetConnection(CRTCVideo* video, CRTCTroxSendConnection* send,
                           CRTCTroxRecvConnection* recv);
void RtcAuxSetConnection(CRTCAux* aux, CRTCTroxSendConnection* send, CRTCTroxRecvConnection* recv);

// ---- engine device tests of the audio side (record and loopback test,
// volume notification) ----
int32_t RtcAudioRecordDeviceTest(uint32_t upSwitch, uint32_t downSwitch);
int32_t RtcAudioDeviceVolNotify(uint32_t on, uint32_t intervalMs);
void RtcAudioSetDevTestType(uint32_t record, uint32_t loopPlay, uint32_t filePlay);

// ---- process-wide auxiliary manager of the data conference ----
class CRTCAuxManager {
 public:
  static CRTCAuxManager* GetInstance();
  static void AuxMainThreadTimeoutNotify(TimeTakenReport* report);
  void AuxInit();
  void AuxUninit();
  void AuxSetLogParams(const MEDIA_LOG_PARAMS* params);
  void SetAuxUpStreamSsrc(uint32_t ssrc);
  int32_t UpdateSendRtpCallback(MEDIA_SEND_PACKET_FUNC send);
  int32_t UpdateAntiType(uint32_t antiType);
  int32_t UpdateSrtpParam(uint32_t enable, const MEDIA_SRTP_PARAMS* params);
  int32_t AuxRecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length);
  int32_t DataRecvPackage(const uint8_t* data, uint32_t length);
  int32_t NotifyCommonTrack(uint32_t kind, const void* record, uint32_t length);
  // Share session and conference of the auxiliary fronts.
  int32_t UpdateUpStream(const void* request);
  void UpdateDownStream(const void* request);
  void UnInitSession(uint32_t value);
  void AuxStopHeartBeatTimer();
  void LeaveConf();
};

// The auxiliary side's media logs.
class CMediaAux {
 public:
  static int32_t OpenMediaLog(const void* config);
};

// ---- data-conference media sessions ----
class CMediaDataConf {
 public:
  static int32_t OpenMediaLog(const void* config);
  // 0 with the new id in `sessionId`, else non-zero.
  static int32_t CreateMediaObject(uint32_t* sessionId);
  static int32_t DeleteMediaObject(uint32_t sessionId);
  // The session with its use count raised (DecRef when done), or null.
  static CMediaDataConf* GetMediaObject(uint32_t sessionId);
  void DecRef();
  int32_t OpenUpStream(const void* params);
  int32_t CloseUpStream();
  int32_t OpenDownStream(const void* params);
  int32_t CloseDownStream();
  int32_t RecvPacket(uint32_t kind, const uint8_t* data, uint32_t length, uint32_t value);
  int32_t UpStreamChrStatistics(void* out);
  int32_t DownStreamChrStatistics(void* out);
  int32_t UpdateMaxRecvBandwidth(const uint32_t* bandwidthAndMaxBitrate);
  int32_t SetDownStreamAssignedTMMBR(uint32_t tmmbr);
  int32_t DownStreamSendIdrRequest();
  int32_t DownStreamSendExpectFrameRateRequest(uint32_t frameRate);
  int32_t DownStreamGetDecodeFrameTimeTaken(uint32_t* out);
  int32_t SetUpStreamHighExtAttribute(int32_t type, void* data);
  int32_t SetDownStreamHighExtAttribute(int32_t type, void* data);
  int32_t SetMsgCallback(uint32_t direction, void* user, uint32_t value);
};

#endif  // MEDIA_SESSION_MEDIA_PENDING_H
