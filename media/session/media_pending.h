// The session's neighbours that have not landed yet: the auxiliary
// (screen-share) and data objects of a session, its transport connections,
// and the process-wide auxiliary manager of the data conference.
//
// Each is declared here with exactly the operations the session and the
// exported functions call, and implemented in media_pending.cc as a seam
// that answers "not available":
// - the per-session objects are never created (their factories answer null
//   and log once), so every operation of the session takes the path it takes
//   for a member whose allocation failed: the missing-object line and result
//   of the function table;
// - the process-wide entries answer the failure their caller expects from a
//   component that is not there (every auxiliary-manager call -1 or
//   nothing).
// The camera video object, the video SRTP holder and the empty-packet
// sender have landed (media/video/); the session's connections still come
// from here, so the video object gets none yet.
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
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_srtp.h"
#include "support/commonlib/time_taken/time_taken.h"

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
  // Bandwidth estimation start, minimum and maximum (kbit/s).
  void SetBweParams(uint32_t current, uint32_t minimum, uint32_t maximum);
  void SetMutiStreamRTCPType(uint32_t type);
};
class CRTCTroxRecvConnection {
 public:
  static CRTCTroxRecvConnection* Create(CRTCVideo* video);
  static void Destroy(CRTCTroxRecvConnection* connection);
  void SetBweParams(uint32_t current, uint32_t minimum, uint32_t maximum);
  void SetMutiStreamRTCPType(uint32_t type);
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

// ---- the session's audio rate for the video TMMBR ----
// The total audio bit rate of the first session (kbit/s); 0 until the
// session's forwarding lands.
uint32_t GetTotalBitrateAudioDirect();
// Whether the video side subtracted the audio rate from its TMMBR (the aux
// and data-conference down streams then do not subtract it again).
void SetVideoTmmbrAudioDeducted(uint32_t deducted);
uint32_t IsVideoTmmbrAudioDeducted();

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
